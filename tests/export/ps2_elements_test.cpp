// The PostScript element list of a profile's mapping and the element writers: which mappings
// procedures can express, the curve forms of both targets, the dispatch on element types and
// the colour space heads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/ps2.h"
#include "export/ps2_test_util.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/create_fixtures.h"

using namespace orx;
using namespace orx::test;

namespace {

// Tests how a profile's mapping becomes PostScript, in two stages. The list tests run
// PreparePSElementList on crafted monitors, a printer and a gray profile, and check the connection
// space, the needs and the flags it reports. The element tests skip profiles: they fill a
// MappingElement or curve parameters by hand and compare the text the writers produce for the
// colour space array and for the rendering dictionary. Helpers copy each result into a plain value
// and free the library's memory at once, so live block counts can be checked around every call.
IccProfile MatrixMonitor(int32_t wx, int32_t wy, int32_t wz) {
  // A curve with a single entry is a gamma in 8.8 fixed point, so 0x01CD is 461 / 256, about 1.8.
  // The white point is the caller's choice, because the list depends on its distance from D50.
  return MatrixTrcMonitor(CurveBody({0x01CD}), XyzBody(wx, wy, wz));
}

IccProfile LutPrinter() {
  IccProfile p(Sig4("prtr"), Sig4("CMYK"), Sig4("Lab "));
  // Both table directions are present, as the colour space needs device to Lab and the rendering
  // dictionary Lab to device.
  p.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D))
      .Tag("A2B0", Lut16Body(4, 3, 3, 2, 2))
      .Tag("B2A0", Lut16Body(3, 4, 3, 2, 2));
  return p;
}

IccProfile GrayLab() {
  IccProfile p(Sig4("mntr"), Sig4("GRAY"), Sig4("Lab "));
  p.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D)).Tag("kTRC", CurveBody({0x01CD}));
  return p;
}

struct Prepared {
  OrxStatus status;
  uint32_t needA = 0, needB = 0, flags = 0;
  uint32_t inputSpace = 0, outputSpace = 0;
};

// The spaces are copied before the list is freed, and stay 0 when no list came back. After the
// call the context should hold what it held before.
Prepared Prepare(Context* ctx, ProfileRecord* profile, uint32_t direction) {
  Prepared r;
  ElementList* list = nullptr;
  r.status = PreparePSElementList(ctx, profile, 1, &list, direction, &r.needA, &r.needB, &r.flags);
  if (list != nullptr) {
    r.inputSpace = list->inputSpace;
    r.outputSpace = list->outputSpace;
    FreeElementList(ctx, list);
  }
  return r;
}

TEST(PsElementList, WhichMappingsProceduresCanExpress) {
  const uint32_t kAll = 0xFFFFFFFF;
  const uint32_t kXyz = Sig4("XYZ "), kLab = Sig4("Lab ");
  const struct {
    const char* what;
    Bytes image;
    uint32_t direction;
    OrxStatus status;
    uint32_t needA, needB;
    // Expected as XYZ for the monitors with a D50 white and as Lab for the D65 one and the
    // printer, which also report all bits set in needB.
    uint32_t connection;  // the list's connection end
    uint32_t flagsSet, flagsClear;
  } kRows[] = {
      {"D50 matrix/TRC, no private information", MatrixMonitor(0xF6D6, 0x10000, 0xD32D).Build(),
       kPsColorSpace, ORX_OK, 0, 0, kXyz, kXformPrivateWhites, 0},
      {"... rendering", MatrixMonitor(0xF6D6, 0x10000, 0xD32D).Build(), kPsColorRendering, ORX_OK,
       0, 0, kXyz, kXformPrivateWhites, 0},
      // |95.05 - 96.42| + 0 + |108.9 - 82.49| = 27.78, no adaptation named.
      {"D65 matrix/TRC", MatrixMonitor(S15Fixed16(0.9505), 0x10000, S15Fixed16(1.089)).Build(),
       kPsColorSpace, ORX_OK, 0, kAll, kLab, kXformPrivateWhites, 0},
      {"table printer", LutPrinter().Build(), kPsColorSpace, ORX_OK, 0, kAll, kLab, 0, 0},
      {"table printer rendering", LutPrinter().Build(), kPsColorRendering, ORX_OK, 0, kAll, kLab, 0,
       0},
      {"gray TRC with Lab connection", GrayLab().Build(), kPsColorSpace, ORX_ERR_NOT_SUPPORTED, 0,
       0, 0, 0, 0},
      // Private words of a version before per-direction words change nothing ...
      {"version 1.4 words",
       MatrixMonitor(0xF6D6, 0x10000, 0xD32D)
           .Tag("qtmI", PrivateInfoTag(0x01040000, {{15, 0x30}}))
           .Build(),
       kPsColorSpace, ORX_OK, 0, 0, kXyz, 0, kXformDenseGrid | kXform11Bit},
      // ... from version 1.5 on word 15 + table intent - 1 sets 32 (and 16, which the 8-bit
      // elements may clear).
      {"version 1.5 words",
       MatrixMonitor(0xF6D6, 0x10000, 0xD32D)
           .Tag("qtmI", PrivateInfoTag(0x01050000, {{15, 0x30}}))
           .Build(),
       kPsColorSpace, ORX_OK, 0, 0, kXyz, kXformDenseGrid, 0},
  };
  for (const auto& row : kRows) {
    TestContext ctx;
    OpenedProfile profile(ctx, row.image, ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK) << row.what;
    const size_t opened = ctx.liveBlocks();
    const Prepared r = Prepare(ctx, profile, row.direction);
    EXPECT_EQ(r.status, row.status) << row.what;
    EXPECT_EQ(ctx.liveBlocks(), opened) << row.what;
    // For a refused mapping the status and the block count are the whole check.
    if (row.status != ORX_OK) continue;
    EXPECT_EQ(r.needA, row.needA) << row.what;
    EXPECT_EQ(r.needB, row.needB) << row.what;
    // The connection space is where a colour space array ends and where a rendering dictionary
    // starts, so the direction decides which end to compare.
    const uint32_t end = row.direction == kPsColorSpace ? r.outputSpace : r.inputSpace;
    EXPECT_EQ(end, row.connection) << row.what;
    // All bits of flagsSet must be present and none of flagsClear. A bit named in neither is left
    // open, as with 16 in the version 1.5 row.
    EXPECT_EQ(r.flags & row.flagsSet, row.flagsSet) << row.what;
    EXPECT_EQ(r.flags & row.flagsClear, 0u) << row.what;
  }
}

TEST(PsElementList, RefusalsAndFailingAllocations) {
  TestContext ctx;
  OpenedProfile printer(ctx, LutPrinter().Build(), ORX_MODE_READ_ONLY);
  OpenedProfile monitor(ctx, MatrixMonitor(0xF6D6, 0x10000, 0xD32D).Build(), ORX_MODE_READ_ONLY);
  uint32_t a = 0, b = 0, f = 0;
  // Starts as a non-null junk pointer, so the null check shows that even a call without a context
  // clears the output.
  ElementList* list = reinterpret_cast<ElementList*>(&a);
  EXPECT_EQ(PreparePSElementList(nullptr, monitor, 1, &list, 1, &a, &b, &f), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(list, nullptr);
  // The mapping's refusal is passed on.
  ProfileMapping* none = nullptr;
  // Compared with the mapping call's own answer to the same null profile, so the test fixes that
  // the status is passed through and not which status it is.
  EXPECT_EQ(PreparePSElementList(ctx, nullptr, 1, &list, 1, &a, &b, &f),
            ORX_GetMappingFromProfile(ctx, nullptr, 2, 1, &none));
  for (ProfileRecord* p : {printer.get(), monitor.get()}) {
    for (uint32_t direction : {1u, 2u}) {
      // Run for table and matrix profiles in both directions, since each pair takes its own path.
      // A failed call must leave the list null, and the free that follows runs on that null as
      // well.
      ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
        uint32_t needA = 0, needB = 0, flags = 0;
        ElementList* l = nullptr;
        const OrxStatus s = PreparePSElementList(c, p, 1, &l, direction, &needA, &needB, &flags);
        if (s != ORX_OK) {
          EXPECT_EQ(l, nullptr);
        }
        FreeElementList(c, l);
        return s;
      });
    }
  }
}

// Returns either the procedure text or "status" and the number, so one string comparison covers
// both outcomes.
std::string CurveText(uint32_t kind, uint32_t target) {
  // Each value is a distinct binary fraction, which a float holds exactly. A parameter used in the
  // wrong place therefore shows in the text, and no rounding blurs the result.
  const float params[6] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.75f, 0.375f};
  TestContext ctx;
  PsPiece piece;
  const OrxStatus status = BuildPsPieceWith(
      ctx, [&](PsText& t) { return WritePSCurveProc(t, kind, 2.0f, params, target); }, &piece);
  if (status != ORX_OK) return "status " + std::to_string(status);
  std::string s(reinterpret_cast<char*>(piece.text), piece.length);
  Release(ctx, piece.text);
  return s;
}

// The break of forward kinds 1 and 2 is -b / a = -0.25 / 0.5 = -0.5, while kinds 3 and 4 break at
// d.
TEST(PsElements, CurveFormsOfBothTargets) {
  // g 2, a 0.5, b 0.25, c 0.125, d 0.0625, e 0.75, f 0.375.
  const char* kForward[5] = {
      "{ 2.0 exp } bind ",
      "{ dup -0.5 ge { 0.5 mul 0.25 add 2.0 exp  }{ 0.0 exch pop }  ifelse } bind ",
      "{ dup -0.5 ge { 0.5 mul 0.25 add 2.0 exp 0.125 add  }{ 0.125 exch pop } ifelse } bind ",
      "{ dup 0.0625 ge { 0.5 mul 0.25 add 2.0 exp  }{ 0.125 mul } ifelse } bind ",
      "{ dup 0.0625 ge { 0.5 mul 0.25 add 2.0 exp 0.75 add  }{ 0.125 mul 0.375 add } ifelse } "
      "bind ",
  };
  // The steps of the forward form are undone in reverse order, and the break is the forward value
  // at the old one. The exponent is written as given, 2.0 here as in the forward text, so whoever
  // asks for an inverse must pass the reciprocal gamma. Kind 0 clamps negative input first,
  // because a fractional power of it is undefined.
  const char* kInverse[5] = {
      "{ dup 0.0 lt { pop 0.0 } if 2.0 exp } bind ",
      "{ dup 0.0 lt { pop 0.0 } if 2.0 exp 0.25 sub 0.5 div } bind ",
      "{ dup 0.125 ge { 0.125 sub 2.0 exp 0.25 sub 0.5 div  }{ 0.0 exch pop }  ifelse } bind ",
      // c * d = 0.0078125 and c * d + f = 0.3828125, truncated.
      "{ dup 0.00781 ge { 2.0 exp 0.25 sub 0.5 div  }{ 0.125 div } ifelse } bind ",
      "{ dup 0.38281 ge { 0.75 sub 2.0 exp 0.25 sub 0.5 div  }{ 0.375 sub 0.125 div } ifelse } "
      "bind ",
  };
  for (uint32_t kind = 0; kind < 5; ++kind) {
    EXPECT_EQ(CurveText(kind, kPsColorSpaceArray), kForward[kind]) << kind;
    EXPECT_EQ(CurveText(kind, kPsRendering), kInverse[kind]) << kind;
  }
  EXPECT_EQ(CurveText(5, kPsColorSpaceArray), "status 1020");
  EXPECT_EQ(CurveText(5, kPsRendering), "status 1020");
}

// Each call has its own context, so the zero block count at the end covers this element alone. A
// refused element gives an empty string; entries is passed through, as the writer adds to it.
std::string ElementText(const MappingElement& e, uint32_t target, OrxStatus* status,
                        uint32_t* entries) {
  TestContext ctx;
  PsPiece piece;
  *status = WritePSElement(ctx, &e, &piece, entries, target);
  std::string s = piece.text != nullptr
                      ? std::string(reinterpret_cast<char*>(piece.text), piece.length)
                      : std::string();
  Release(ctx, piece.text);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
  return s;
}

TEST(PsElements, DispatchOnElementTypes) {
  for (uint32_t type = 0; type <= 40; ++type) {
    MappingElement e{};
    e.type = static_cast<ElementType>(type);
    // The rest of the payload is zero, so a type whose writer needs a table or other data finds
    // none.
    e.payload.parametric.channels = 3;
    OrxStatus status = 0;
    uint32_t entries = 0;
    (void)ElementText(e, kPsColorSpaceArray, &status, &entries);
    // Three outcomes: types 0, 3 and 18 succeed on this payload, 9, 19 to 22 and everything above
    // 26 have no PostScript form, and the others fail for lack of data.
    OrxStatus expected = ORX_ERR_CANNOT_COMPLETE;
    if (type == 9 || (type >= 19 && type <= 22) || type > 26) {
      expected = ORX_ERR_UNSUPPORTED_VARIANT;
    }
    if (type == 0 || type == 3 || type == 18) expected = ORX_OK;
    EXPECT_EQ(status, expected) << "type " << type;  // type 4 without a table: 1200
  }
}

TEST(PsElements, ParametricCurveElements) {
  MappingElement e{};
  e.type = ElementType::kParametricCurves;
  ParametricCurvesParams& p = e.payload.parametric;
  p.channels = 1;
  p.gamma[0] = 2.2f;
  OrxStatus status = 0;
  // Starts at 3 to show that the writer adds to the count instead of setting it: 4 after the
  // colour space text, 5 after the rendering text, and still 5 after the refusals below.
  uint32_t entries = 3;
  EXPECT_EQ(ElementText(e, kPsColorSpaceArray, &status, &entries),
            "/DecodeA { 2.2 exp } bind def \r");
  EXPECT_EQ(entries, 4u);
  // The rendering form of one channel fills all three procedures.
  p.curveType[0] = kInverseCurve;
  p.gamma[0] = 0.5f;
  const std::string inverse = "{ dup 0.0 lt { pop 0.0 } if 0.5 exp } bind ";
  EXPECT_EQ(ElementText(e, kPsRendering, &status, &entries),
            "/EncodeABC [ " + inverse + inverse + inverse + "] def \r");
  // Inverse kinds are the rendering form's only, forward kinds the colour space's.
  EXPECT_EQ(ElementText(e, kPsColorSpaceArray, &status, &entries), "");
  EXPECT_EQ(status, ORX_ERR_BAD_PROFILE);
  p.curveType[0] = 0;
  EXPECT_EQ(ElementText(e, kPsRendering, &status, &entries), "");
  EXPECT_EQ(status, ORX_ERR_BAD_PROFILE);
  p.channels = 3;
  p.curveType[0] = p.curveType[1] = 0;
  // One bad kind in the last channel refuses the whole element, and no text for the two good
  // channels is left over.
  p.curveType[2] = 7;
  EXPECT_EQ(ElementText(e, kPsColorSpaceArray, &status, &entries), "");
  EXPECT_EQ(status, ORX_ERR_BAD_PROFILE);
  EXPECT_EQ(entries, 5u);
}

TEST(PsElements, SampledCurveElements) {
  std::vector<uint16_t> table(3 * 256);
  for (int c = 0; c < 3; ++c) {
    // Falling values shifted by the channel number, so that a wrong table or wrong order shows.
    // Just the low byte is written: channel 0 starts 255, 254 as ff, fe, and channel 1 starts 256,
    // 255 as 00, ff.
    for (int i = 0; i < 256; ++i) table[c * 256 + i] = static_cast<uint16_t>((255 - i) + c);
  }
  MappingElement e{};
  e.type = ElementType::kCurveTables;
  CurveTablePayload& p = e.payload.curves;
  p.table = table.data();
  p.inputBits = 8;
  p.channels = 3;
  OrxStatus status = 0;
  uint32_t entries = 0;
  const std::string three = ElementText(e, kPsRendering, &status, &entries);
  ASSERT_EQ(status, ORX_OK);
  EXPECT_EQ(three.size(), 2486u);
  EXPECT_EQ(three.substr(0, 14), "/EncodeABC [ \r");
  EXPECT_NE(three.find("< \rfffefdfc"), std::string::npos);  // channel 0
  EXPECT_NE(three.find("< \r00fffefd"), std::string::npos);  // channel 1: low bytes
  ExpectPlainText(three);
  p.channels = 1;
  const std::string one = ElementText(e, kPsColorSpaceArray, &status, &entries);
  ASSERT_EQ(status, ORX_OK);
  // "/DecodeA " is 9 characters and "def \r" is 5, which leaves 821 for the procedure itself.
  EXPECT_EQ(one.size(), 9u + 821u + 5u);
  EXPECT_EQ(one.substr(0, 10), "/DecodeA \r");
  EXPECT_EQ(one.substr(one.size() - 16), "div } bind def \r");
  // As long as the three-channel text, because the single curve is written for all three
  // components. Each success adds one entry, so the count is 3 after three calls.
  EXPECT_EQ(ElementText(e, kPsRendering, &status, &entries).size(), 2486u);
  EXPECT_EQ(entries, 3u);
  // Fewer than 256 entries a channel, or none.
  p.inputBits = 7;
  EXPECT_EQ(ElementText(e, kPsRendering, &status, &entries), "");
  EXPECT_EQ(status, ORX_ERR_BAD_PROFILE);
  p.inputBits = 8;
  p.table = nullptr;
  EXPECT_EQ(ElementText(e, kPsRendering, &status, &entries), "");
  EXPECT_EQ(status, ORX_ERR_CANNOT_COMPLETE);
}

TEST(PsElements, MatrixElementsWithFoldedCurves) {
  MappingElement e{};
  e.type = ElementType::kMatrix;
  MatrixPayload& m = e.payload.matrix;
  // Entries 1/8 to 9/8 by rows. PostScript takes /MatrixABC by columns, so the text begins with
  // entries 0, 3 and 6: 0.125 0.5 0.875.
  for (int i = 0; i < 9; ++i) m.matrix[i] = static_cast<float>(i + 1) / 8.0f;
  // A gamma of -1 stands for no curve, so no /DecodeABC is written and the element counts two
  // entries, the matrix and its range.
  m.gamma[0] = m.gamma[1] = m.gamma[2] = -1.0f;
  OrxStatus status = 0;
  uint32_t entries = 0;
  const std::string range = "/RangeLMN [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def \r";
  const std::string matrix =
      "/MatrixABC [ 0.125 0.5 0.875 0.25 0.625 1.0 0.375 0.75 1.125 ] def \r";
  EXPECT_EQ(ElementText(e, kPsColorSpaceArray, &status, &entries), matrix + range);
  EXPECT_EQ(entries, 2u);
  m.gamma[0] = m.gamma[1] = m.gamma[2] = 1.8f;
  // Numbers are cut after five decimals, not rounded. The float nearest 1.8 is slightly below it
  // and prints as 1.79999, while 2.2f is slightly above 2.2 and prints as 2.2.
  const std::string curve = "{ 1.79999 exp } bind ";
  EXPECT_EQ(ElementText(e, kPsColorSpaceArray, &status, &entries),
            "/DecodeABC [ " + curve + curve + curve + "] def \r" + matrix + range);
  EXPECT_EQ(entries, 5u);
  std::vector<uint16_t> table(3 * 256, 0x1234);
  // With the first gamma at -1 and a table present, the sampled curves are written, although the
  // other two gammas are still 1.8. The low byte of 0x1234 appears as 34.
  m.gamma[0] = -1.0f;
  m.curveTable = table.data();
  m.inputPrecision = 8;
  const std::string sampled = ElementText(e, kPsColorSpaceArray, &status, &entries);
  ASSERT_EQ(status, ORX_OK);
  EXPECT_EQ(sampled.substr(0, 14), "/DecodeABC [ \r");
  EXPECT_NE(sampled.find("< \r343434"), std::string::npos);
  // 4 bits would be 16 entries a channel, refused like the short tables of a curve element.
  m.inputPrecision = 4;
  EXPECT_EQ(ElementText(e, kPsColorSpaceArray, &status, &entries), "");
  EXPECT_EQ(status, ORX_ERR_BAD_PROFILE);
}

TEST(PsElements, ColourSpaceHeads) {
  // Without a table there are families for one and three channels, with one for one, three and
  // four. Other pairs must be refused.
  const struct {
    uint32_t sampled;
    uint16_t channels;
    const char* family;
  } kCases[] = {{0, 1, "/CIEBasedA "},   {0, 3, "/CIEBasedABC "},  {1, 1, "/CIEBasedA "},
                {1, 3, "/CIEBasedDEF "}, {1, 4, "/CIEBasedDEFG "}, {0, 4, nullptr},
                {1, 2, nullptr}};
  for (const auto& c : kCases) {
    TestContext ctx;
    PsPiece piece;
    // The dictionary is sized one above the 5 entries passed, which makes room for the /WhitePoint
    // this call writes itself. With null as the second argument that white is D50.
    const OrxStatus s = WritePSColorSpaceHeader(ctx, nullptr, &piece, 5, c.sampled, c.channels);
    if (c.family == nullptr) {
      EXPECT_EQ(s, ORX_ERR_UNSUPPORTED_VARIANT);
      continue;
    }
    ASSERT_EQ(s, ORX_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(piece.text), piece.length),
              std::string("[ ") + c.family +
                  "6 dict dup begin \r/WhitePoint [ 0.9642 1.0 0.8249 "
                  "] def \r");
    Release(ctx, piece.text);
  }
}

}  // namespace
