// The matrix/TRC, gray and neutral-tail elements: crafted profiles for each curve kind and
// direction, the refusals, and every matrix/TRC and gray profile Debian installs, its
// expected elements worked out from the file's own bytes.
#include "xform/matrix_trc_elements.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "profile/tag_loaders.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/connection_join.h"
#include "xform/white_points.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr uint32_t kGray = Sig4("GRAY");
// The signatures are four characters long, so "RGB ", "Lab " and "XYZ " need their trailing blank.
// The sweeps over installed files compare them with big-endian words read straight from the
// header.
constexpr uint32_t kRgb = Sig4("RGB ");
constexpr uint32_t kCmyk = Sig4("CMYK");
constexpr uint32_t kLab = Sig4("Lab ");
constexpr uint32_t kXyz = Sig4("XYZ ");

// Gives a straight line from 0 to 65535 in n steps. Ramp(2) is {0, 65535}, and Ramp(256) rises by
// 65535 / 255 = 257 per entry. n must be at least 2, because the divisor is n - 1; a one-entry
// curve is made by Gamma instead.
std::vector<uint16_t> Ramp(uint32_t n) {
  std::vector<uint16_t> r;
  for (uint32_t i = 0; i < n; ++i) r.push_back(static_cast<uint16_t>(i * 65535ull / (n - 1)));
  return r;
}
Bytes Curv(uint32_t entries) { return CurveBody(Ramp(entries)); }
// A single-entry 'curv': the gamma as u8Fixed8.
Bytes Gamma(uint16_t u8f8) { return CurveBody({u8f8}); }
// In u8Fixed8 the value is divided by 256, so 512 stands for a gamma of 2.0. The way back is then
// expected to show 1 / 2 = 0.5.
constexpr uint16_t kGamma2 = 512;
// Builds a 'para' body with g first and then as many of the fixed values as the function type
// takes. Type 0 has one parameter and gets g alone; type 3 has five and gets 0.9, 0.1, 0.08 and
// 0.04 as well; type 4 has seven and uses the whole list.
Bytes Para(uint16_t type, double g) {
  std::vector<int32_t> p = {S15Fixed16(g)};
  for (double v : {0.9, 0.1, 0.08, 0.04, 0.01, 0.02}) {
    // Once the vector has the length the type asks for, the remaining values are passed over, so
    // the body never holds surplus parameters.
    if (p.size() < icc::ParametricParameterCount(type)) p.push_back(S15Fixed16(v));
  }
  return ParametricBody(type, p);
}

// Colorants whose sum is the D50 illuminant of the header.
IccProfile RgbProfile(const Bytes& r, const Bytes& g, const Bytes& b) {
  IccProfile p(Sig4("mntr"), kRgb, kXyz);
  p.Tag("rXYZ", XyzBody(S15Fixed16(0.4361), S15Fixed16(0.2225), S15Fixed16(0.0139)))
      .Tag("gXYZ", XyzBody(S15Fixed16(0.3851), S15Fixed16(0.7169), S15Fixed16(0.0971)))
      .Tag("bXYZ", XyzBody(S15Fixed16(0.1431), S15Fixed16(0.0606), S15Fixed16(0.7141)))
      .Tag("rTRC", r)
      .Tag("gTRC", g)
      .Tag("bTRC", b);
  return p;
}
// One curve serves all three channels, so their entry counts agree. Curves of unequal counts are
// refused, which the Refusals test covers with a profile of its own.
Bytes Rgb(const Bytes& trc) { return RgbProfile(trc, trc, trc).Build(); }
Bytes Gray(const Bytes& trc, uint32_t pcs) {
  return IccProfile(Sig4("mntr"), kGray, pcs).Tag("kTRC", trc).Build();
}

// Selects the function under test, not the direction. kGamut is the form that writes the gamut
// matrix element, and it can be run in directions 2, 3 and 5; direction 5 can likewise be run
// through kMatrixTrc.
enum class Appender { kMatrixTrc, kGamut, kPostScript, kGrayTrc };

// Builds the smallest view the appenders need. The directions used in these tests are 1 natural, 2
// to the connection space, 3 from it, 4 preview and 5 gamut check. The PostScript appender shares
// the method of the plain matrix/TRC one, so only the function called tells those two apart.
MappingView ViewFor(Appender a, uint32_t direction) {
  MappingView v{};
  v.direction = direction;
  v.tableIntent = 1;
  v.method = a == Appender::kGamut ? kMethodMatrixTrcGamut
             : a == Appender::kGrayTrc ? kMethodGrayCurve
                                    : kMethodMatrixTrc;
  return v;
}

// Gives the four appenders one signature so that the case tables can drive them alike. The colour
// spaces `in` and `out` reach the gray appender only; for the others they are ignored, which is
// why they default to 0.
OrxStatus Append(Context* c, ElementList* list, int32_t* index, ProfileRecord* p, Appender a,
                 uint32_t direction, uint32_t in = 0, uint32_t out = 0) {
  const MappingView v = ViewFor(a, direction);
  switch (a) {
    case Appender::kMatrixTrc:
      // No white points and no preset matrix are passed. That suits the ordinary path, taken when
      // the slot at *index has no connection subtype set.
      return AppendMatrixTrcElements(c, list, index, p, v, 0, nullptr, nullptr, 0, nullptr);
    case Appender::kGamut:
      return AppendMatrixTrcGamutElements(c, list, index, p, v, 0);
    case Appender::kPostScript:
      return AppendMatrixTrcElementsPs(c, list, index, p, v, 0);
    case Appender::kGrayTrc:
      return AppendGrayTrcElements(c, list, index, p, v, 0, in, out);
  }
  // Reached only by a value outside the enumeration, as each enumerator returns from the switch.
  return ORX_ERR_BAD_ARGUMENT;
}

// Counts and marks the elements before `end`, so that the list's clean-up frees their tables.
void Adopt(ElementList* list, int32_t end) {
  // The tests call this with the index the appender left behind. Without it the holder would see
  // no elements in use, and the curve tables would not be freed with the list.
  list->count = static_cast<uint16_t>(end);
  // Marking starts at slot 0, not at the slot where the appender began, so slots a test left empty
  // at the front are marked as well. They are all zero and hold no table.
  for (int32_t i = 0; i < end; ++i) list->active[i] = kElementActive;
}

// The fields every matrix element of these appenders shares.
void ExpectPlainMatrixFields(const MatrixPayload& m) {
  // -1 is exact in a float, so plain equality is enough here.
  for (float g : m.gamma) EXPECT_EQ(g, -1.0f);
  EXPECT_EQ(m.curveTable, nullptr);
  EXPECT_EQ(m.encoding, kMatrixPlainAdjustable);
  EXPECT_EQ(m.pendingScale, 0u);
  EXPECT_EQ(m.followsTable, 0u);
  EXPECT_EQ(m.connectionSubtype, 0u);
}

// One line per element: type, bits, channels and what the curve holds. Gammas and curve
// types are those of the first channel.
std::string Describe(const ElementList& list, int32_t from, int32_t to, bool gammas = true) {
  std::string out;
  char text[96];
  for (int32_t i = from; i < to; ++i) {
    const MappingElement& e = list.elements[i];
    const ElementPayload& p = e.payload;
    switch (e.type) {
      case ElementType::kMatrix:
      case ElementType::kMatrixGamut:
        // The fields missing from the text are checked here instead, so each Describe call also
        // verifies them.
        ExpectPlainMatrixFields(p.matrix);
        // The type is printed as a number, which tells the two matrix kinds apart: M0 is the plain
        // matrix and M22 the gamut one.
        std::snprintf(text, sizeof text, "M%u %u-%u c%u", static_cast<unsigned>(e.type),
                      p.matrix.inputPrecision, p.matrix.outputPrecision,
                      p.matrix.curvePrecision);
        break;
      case ElementType::kCurveTables:
        EXPECT_NE(p.curves.table, nullptr);
        EXPECT_EQ(p.curves.bytesPerEntry, 2u);
        EXPECT_EQ(p.curves.xyzOutput, 0u);
        EXPECT_EQ(p.curves.gamutMarker, 0u);
        std::snprintf(text, sizeof text, "C %u-%u x%u n%u i%u", p.curves.inputBits,
                      p.curves.outputBits, p.curves.channels, p.curves.entries,
                      p.curves.invert);
        break;
      case ElementType::kParametricCurves:
        if (gammas) {
          // The curve type is in hexadecimal so that the inverse flag stands out: t3 is function
          // type 3 run forwards, t8003 the same type with kInverseCurve set.
          std::snprintf(text, sizeof text, "P %u-%u x%u g%g t%x", p.parametric.inputBits,
                        p.parametric.outputBits, p.parametric.channels,
                        double{p.parametric.gamma[0]}, p.parametric.curveType[0]);
        } else {
          std::snprintf(text, sizeof text, "P %u-%u x%u", p.parametric.inputBits,
                        p.parametric.outputBits, p.parametric.channels);
        }
        break;
      case ElementType::kGrayConversion:
      case ElementType::kGrayExpand:
        // The letter gives the element type, E for an expansion and G for a conversion, and the
        // number after it is the mode. "G3 3>1 8-8" is a conversion in mode 3 from three channels
        // to one.
        std::snprintf(text, sizeof text, "%s%u %u>%u %u-%u",
                      e.type == ElementType::kGrayExpand ? "E" : "G", p.gray.mode,
                      p.gray.inputChannels, p.gray.outputChannels, p.gray.inputBits,
                      p.gray.outputBits);
        break;
      default:
        // An element of an unexpected type yields a text that no table row contains, so the
        // comparison fails and shows the type number.
        std::snprintf(text, sizeof text, "?%u", static_cast<unsigned>(e.type));
    }
    if (!out.empty()) out += " | ";
    out += text;
  }
  return out;
}

// Counts separators and adds one, so "M0 8-8 c8" gives 1 and two joined parts give 2. An empty
// text means no elements and has to be handled first, or it would count as one.
size_t ElementCount(const std::string& description) {
  if (description.empty()) return 0;
  size_t n = 1;
  for (size_t at = description.find(" | "); at != std::string::npos;
       at = description.find(" | ", at + 1)) {
    ++n;
  }
  return n;
}

// Compares the raw bytes of the whole slot. Looking at the type alone would not do, because the
// plain matrix has type 0 and an untouched slot would pass for one.
bool SlotIsZero(const ElementList& list, int32_t i) {
  static const MappingElement kZero{};
  return std::memcmp(&list.elements[i], &kZero, sizeof kZero) == 0;
}

}  // namespace

TEST(MatrixTrcElements, ElementsByCurveKindAndDirection) {
  const Bytes curv1024 = Rgb(Curv(1024));
  const Bytes curv256 = Rgb(Curv(256));
  const Bytes gamma2 = Rgb(Gamma(kGamma2));
  // A gamma of 0 counts as no curve: the rows using it expect the matrix, or for gray the
  // conversion, to stand alone.
  const Bytes gamma0 = Rgb(Gamma(0));
  const Bytes para3 = Rgb(Para(3, 2.5));
  const Bytes grayLab = Gray(Curv(256), kLab);
  const Bytes grayXyz = Gray(Curv(256), kXyz);
  const Bytes grayGamma = Gray(Gamma(kGamma2), kLab);
  const Bytes grayGamma0 = Gray(Gamma(0), kLab);
  constexpr Appender kMt = Appender::kMatrixTrc;
  constexpr Appender kGm = Appender::kGamut;
  constexpr Appender kPs = Appender::kPostScript;
  constexpr Appender kGr = Appender::kGrayTrc;
  // Neighbouring elements must agree on the precision between them. For "curv 256, from PCS" the
  // matrix goes 8 to 80 and the curve 80 to 8. On the way back a table is marked with invert
  // 65535, while a gamma of 2 becomes 0.5 with the inverse flag. A gamut check through kMatrixTrc
  // inverts the table too but leaves the gamma at 2.
  const struct {
    const char* name;
    Bytes image;
    Appender appender;
    uint32_t direction;
    const char* elements;
    uint32_t in = 0, out = 0;
  } cases[] = {
      // Towards the connection space the curve comes first and runs forwards.
      {"curv 1024, natural", curv1024, kMt, 1, "C 8-120 x3 n1024 i0 | M0 120-8 c120"},
      {"curv 1024, to PCS", curv1024, kMt, 2, "C 8-120 x3 n1024 i0 | M0 120-8 c120"},
      {"gamma, to PCS", gamma2, kMt, 2, "P 8-120 x3 g2 t0 | M0 120-8 c120"},
      {"para 3, to PCS", para3, kMt, 2, "P 8-120 x3 g2.5 t3 | M0 120-8 c120"},
      // Back from it the precision follows the first curve's entry count.
      {"curv 1024, from PCS", curv1024, kMt, 3, "M0 8-100 c8 | C 100-8 x3 n1024 i65535"},
      {"curv 2, from PCS", Rgb(Curv(2)), kMt, 3, "M0 8-80 c8 | C 80-8 x3 n2 i65535"},
      {"curv 256, from PCS", curv256, kMt, 3, "M0 8-80 c8 | C 80-8 x3 n256 i65535"},
      {"curv 257, from PCS", Rgb(Curv(257)), kMt, 3, "M0 8-100 c8 | C 100-8 x3 n257 i65535"},
      {"curv 1025, from PCS", Rgb(Curv(1025)), kMt, 3, "M0 8-120 c8 | C 120-8 x3 n1025 i65535"},
      {"gamma, from PCS", gamma2, kMt, 3, "M0 8-120 c8 | P 120-8 x3 g0.5 t8000"},
      {"identity curv, from PCS", Rgb(CurveBody({})), kMt, 3, "M0 8-120 c8 | P 120-8 x3 g1 t8000"},
      // A 'para' holds its function type where a 'curv' holds its count.
      {"para 3, from PCS", para3, kMt, 3, "M0 8-120 c8 | P 120-8 x3 g0.4 t8003"},
      {"para 4, from PCS", Rgb(Para(4, 2.5)), kMt, 3, "M0 8-120 c8 | P 120-8 x3 g0.4 t8004"},
      {"para 0, from PCS", Rgb(Para(0, 2.5)), kMt, 3, "M0 8-120 c8 | P 120-8 x3 g0.4 t8000"},
      {"curv 1024, gamut", curv1024, kMt, 5, "M0 80-80 c80 | C 80-80 x3 n1024 i65535"},
      {"gamma, gamut", gamma2, kMt, 5, "M0 80-80 c80 | P 80-80 x3 g2 t0"},
      {"gamma 0, to PCS", gamma0, kMt, 2, "M0 120-8 c120"},
      {"gamma 0, from PCS", gamma0, kMt, 3, "M0 8-120 c8"},
      // Gamut-check and PostScript forms: every precision 8.
      {"gamut form, to PCS", curv1024, kGm, 2, "C 8-8 x3 n1024 i0 | M22 8-8 c8"},
      {"gamut form, from PCS", curv1024, kGm, 3, "M22 8-8 c8 | C 8-8 x3 n1024 i65535"},
      {"gamut form gamma, from PCS", gamma2, kGm, 3, "M22 8-8 c8 | P 8-8 x3 g0.5 t8000"},
      // A gamut check answers from the matrix alone.
      {"gamut form gamma, gamut", gamma2, kGm, 5, "M22 8-8 c8"},
      {"gamut form curv 1024, gamut", curv1024, kGm, 5, "M22 8-8 c8"},
      {"gamut form gamma 0", gamma0, kGm, 5, "M22 8-8 c8"},
      {"PostScript, natural", curv256, kPs, 1, "C 8-8 x3 n256 i0 | M0 8-8 c8"},
      {"PostScript, from PCS", curv1024, kPs, 3, "M0 8-8 c8 | C 8-8 x3 n1024 i65535"},
      // Gray.
      {"gray Lab, to PCS", grayLab, kGr, 2, "C 8-8 x1 n256 i0 | G1 1>3 8-8", kGray, kLab},
      {"gray Lab, from PCS", grayLab, kGr, 3, "G3 3>1 8-8 | C 8-8 x1 n256 i65535", kLab, kGray},
      {"gray XYZ, natural", grayXyz, kGr, 1, "C 8-8 x1 n256 i0 | G0 1>3 8-11", kGray, kXyz},
      {"gray XYZ, from PCS", grayXyz, kGr, 3, "G2 3>1 11-8 | C 8-8 x1 n256 i65535", kXyz, kGray},
      // A printer's natural direction runs from the connection space: the curve follows the
      // conversion, inverted, as from the connection space.
      {"gray XYZ, natural from PCS", grayXyz, kGr, 1, "G2 3>1 11-8 | C 8-8 x1 n256 i65535", kXyz,
       kGray},
      {"gray gamma, natural from PCS", grayGamma, kGr, 1, "G3 3>1 8-8 | P 8-8 x1 g0.5 t8000", kLab,
       kGray},
      {"gray gamma, to PCS", grayGamma, kGr, 2, "P 8-8 x1 g2 t0 | G1 1>3 8-8", kGray, kLab},
      {"gray gamma, from PCS", grayGamma, kGr, 3, "G3 3>1 8-8 | P 8-8 x1 g0.5 t8000", kLab, kGray},
      {"gray gamma, gamut", grayGamma, kGr, 5, "G3 3>1 8-8 | P 8-8 x1 g2 t0", kLab, kGray},
      {"gray gamma 0", grayGamma0, kGr, 2, "G1 1>3 8-8", kGray, kLab},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh context for each row keeps the allocations of one case out of the next.
    TestContext ctx;
    {
      OpenedProfile profile(ctx, c.image, ORX_MODE_READ_ONLY);
      ASSERT_EQ(profile.status(), ORX_OK);
      ElementListHolder list(ctx, NewElementList(ctx));
      ASSERT_TRUE(list);
      // Starting at 2 shows that the appender writes at the index it is given; an appender that
      // began at 0 would disturb the slots checked below.
      constexpr int32_t kStart = 2;
      int32_t index = kStart;
      // A fatal check, because after a failure there is no chain to describe. It ends the whole
      // test, so later rows are not run.
      ASSERT_EQ(Append(ctx, list.get(), &index, profile, c.appender, c.direction, c.in, c.out),
                ORX_OK);
      EXPECT_EQ(Describe(*list.get(), kStart, index), c.elements);
      EXPECT_EQ(static_cast<size_t>(index - kStart), ElementCount(c.elements));
      // The slots on both sides of the chain must be untouched. The one at `index` would reveal an
      // element written but not counted.
      EXPECT_TRUE(SlotIsZero(*list.get(), 0) && SlotIsZero(*list.get(), 1) && SlotIsZero(*list.get(), index));
      Adopt(list.get(), index);
    }
  }
}

// Gives the channels different function types and gammas, so that parameters taken from the wrong
// channel or shared between channels would show.
TEST(MatrixTrcElements, ParametricCurvesKeepEachChannel) {
  // Three function types with their parameters: the way back inverts each channel in place.
  TestContext ctx;
  OpenedProfile profile(ctx, RgbProfile(Para(3, 2.5), Para(4, 2.0), Para(1, 0.5)).Build(),
                        ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  const float g[3] = {2.5f, 2.0f, 0.5f};
  const uint16_t types[3] = {3, 4, 1};
  for (uint32_t direction : {2u, 3u, 5u}) {
    SCOPED_TRACE(direction);
    ElementListHolder list(ctx, NewElementList(ctx));
    int32_t index = 0;
    ASSERT_EQ(Append(ctx, list.get(), &index, profile, Appender::kMatrixTrc, direction), ORX_OK);
    ASSERT_EQ(index, 2);
    // The curve element comes first only towards the connection space. In directions 3 and 5 the
    // matrix takes slot 0 and the curve slot 1.
    const ParametricCurvesParams& p = list->elements[direction == 2 ? 0 : 1].payload.parametric;
    // Direction 5 also places the curve after the matrix but keeps it forwards, so the position
    // alone does not tell whether it is inverted.
    const bool inverted = direction == 3;
    for (int i = 0; i < 3; ++i) {
      // Inverting replaces gammas 2.5, 2 and 0.5 by 0.4, 0.5 and 2.
      EXPECT_FLOAT_EQ(p.gamma[i], inverted ? 1.0f / g[i] : g[i]);
      EXPECT_EQ(p.curveType[i], inverted ? (types[i] | kInverseCurve) : types[i]);
      // The count without the gamma, which is held apart: 4 for type 3, 6 for type 4 and 2 for
      // type 1.
      const uint32_t n = icc::ParametricParameterCount(types[i]) - 1;
      const float expected[6] = {0.9f, 0.1f, 0.08f, 0.04f, 0.01f, 0.02f};
      for (uint32_t k = 0; k < 6; ++k) {
        // The parameters are the same in all three directions; the inverse shows only in the gamma
        // and the flag. Places beyond the type's own parameters must be 0. The tolerance covers
        // rounding to s15Fixed16, whose step is 1/65536, about 0.000015.
        EXPECT_NEAR(p.params[i][k], k < n ? expected[k] : 0.0f, 1e-4) << i << " " << k;
      }
    }
    Adopt(list.get(), index);
  }
}

TEST(MatrixTrcElements, MatrixIsTheColorantMatrixWithTheWriterVersion) {
  ByteWriter info = BE();
  // The same version word is written twice, so the check on dataVersion below shows that it comes
  // from this tag but not from which of the two words.
  info.sig("qtmI").u32(0).u32(64).u32(0x01070000).u32(0x01070000).zeros(56);
  for (const bool withInfo : {false, true}) {
    SCOPED_TRACE(withInfo);
    TestContext ctx;
    IccProfile builder = RgbProfile(Curv(256), Curv(256), Curv(256));
    if (withInfo) builder.Tag("qtmI", info);
    OpenedProfile profile(ctx, builder.Build(), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    for (uint32_t direction : {2u, 3u}) {
      ElementListHolder list(ctx, NewElementList(ctx));
      int32_t index = 0;
      ASSERT_EQ(Append(ctx, list.get(), &index, profile, Appender::kMatrixTrc, direction),
                ORX_OK);
      // Towards the connection space the curve holds slot 0 and the matrix follows; on the way
      // back the matrix leads.
      const MatrixPayload& m = list->elements[direction == 2 ? 1 : 0].payload.matrix;
      float expected[9], offsets[3];
      // The expected matrix is worked out with the same view, since the direction is part of it.
      // This test therefore shows that the appender hands the result on unchanged, not that the
      // numbers themselves are right.
      ASSERT_EQ(GetColorantMatrix(ctx, profile, ViewFor(Appender::kMatrixTrc, direction),
                                  expected, offsets, 0),
                ORX_OK);
      // Exact equality is meant: both sides come from the same calculation, so a difference in the
      // last bit would mean the matrix was altered on the way.
      for (int i = 0; i < 9; ++i) EXPECT_EQ(m.matrix[i], expected[i]) << i;
      for (float o : m.offset) EXPECT_EQ(o, 0.0f);
      EXPECT_EQ(m.dataVersion, withInfo ? 0x01070000u : 0u);
      Adopt(list.get(), index);
    }
  }
}

TEST(MatrixTrcElements, GrayConversionRecordsSpacesAndWhite) {
  TestContext ctx;
  OpenedProfile profile(ctx, Gray(Curv(256), kLab), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  ElementListHolder list(ctx, NewElementList(ctx));
  int32_t index = 0;
  // From the connection space the conversion precedes the curve, so it is found in slot 0.
  ASSERT_EQ(Append(ctx, list.get(), &index, profile, Appender::kGrayTrc, 3, kLab, kGray), ORX_OK);
  const GrayConversionPayload& g = list->elements[0].payload.gray;
  EXPECT_EQ(g.inputSpace, kLab);
  EXPECT_EQ(g.outputSpace, kGray);
  // The header's D50 illuminant on the scale where Y is 100.
  EXPECT_NEAR(g.white[0], 96.42f, 0.01f);
  EXPECT_NEAR(g.white[1], 100.0f, 0.01f);
  EXPECT_NEAR(g.white[2], 82.49f, 0.01f);
  Adopt(list.get(), index);
}

TEST(MatrixTrcElements, Refusals) {
  const Bytes table = Rgb(Curv(256));
  const Bytes noTrc = IccProfile(Sig4("mntr"), kRgb, kXyz)
                          .Tag("rXYZ", XyzBody(0x6FA2, 0x38F5, 0x0390))
                          .Tag("gXYZ", XyzBody(0x6299, 0xB785, 0x18DA))
                          .Tag("bXYZ", XyzBody(0x24A0, 0x0F84, 0xB6CF))
                          .Build();
  const Bytes noColorants = IccProfile(Sig4("mntr"), kRgb, kXyz)
                                .Tag("rTRC", Curv(256))
                                .Tag("gTRC", Curv(256))
                                .Tag("bTRC", Curv(256))
                                .Build();
  // The first curve has 256 entries and the second 1024. One table element has a single entry
  // count for its three channels, so such a profile cannot be expressed and is refused.
  const Bytes mixedCounts = RgbProfile(Curv(256), Curv(1024), Curv(256)).Build();
  const Bytes gray = Gray(Curv(256), kLab);
  // The gray rows tell two refusals apart. With gray on one side and a space other than Lab or XYZ
  // on the other, the variant is unsupported; with gray on neither side the appender cannot
  // complete.
  const struct {
    const char* name;
    Bytes image;
    Appender appender;
    uint32_t direction;
    OrxStatus status;
    uint32_t in = 0, out = 0;
  } cases[] = {
      {"preview", table, Appender::kMatrixTrc, 4, ORX_ERR_UNSUPPORTED_VARIANT},
      {"gamut form, preview", table, Appender::kGamut, 4, ORX_ERR_UNSUPPORTED_VARIANT},
      {"PostScript, preview", table, Appender::kPostScript, 4, ORX_ERR_UNSUPPORTED_VARIANT},
      {"gray, preview", gray, Appender::kGrayTrc, 4, ORX_ERR_UNSUPPORTED_VARIANT, kGray, kLab},
      {"no TRC tags", noTrc, Appender::kMatrixTrc, 2, ORX_ERR_TAG_NOT_FOUND},
      {"gamut form, no TRC tags", noTrc, Appender::kGamut, 5, ORX_ERR_TAG_NOT_FOUND},
      {"no colorants", noColorants, Appender::kMatrixTrc, 3, ORX_ERR_TAG_NOT_FOUND},
      {"curves of unequal counts", mixedCounts, Appender::kMatrixTrc, 2, ORX_ERR_CANNOT_COMPLETE},
      {"gray to RGB", gray, Appender::kGrayTrc, 2, ORX_ERR_UNSUPPORTED_VARIANT, kGray, kRgb},
      {"RGB to gray", gray, Appender::kGrayTrc, 3, ORX_ERR_UNSUPPORTED_VARIANT, kRgb, kGray},
      {"neither side gray", gray, Appender::kGrayTrc, 3, ORX_ERR_CANNOT_COMPLETE, kLab, kRgb},
      {"gray from PCS into Lab", gray, Appender::kGrayTrc, 1, ORX_ERR_CANNOT_COMPLETE, kLab, kLab},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    OpenedProfile profile(ctx, c.image, ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    ElementListHolder list(ctx, NewElementList(ctx));
    // Starting at 1 makes a reset of the index to 0 visible, which a start at 0 would hide.
    int32_t index = 1;
    EXPECT_EQ(Append(ctx, list.get(), &index, profile, c.appender, c.direction, c.in, c.out),
              c.status);
    EXPECT_EQ(index, 1);
    // These are the two slots a successful call would have filled. As nothing may be left in them,
    // the list is not adopted here.
    EXPECT_TRUE(SlotIsZero(*list.get(), 1) && SlotIsZero(*list.get(), 2));
  }

  TestContext ctx;
  OpenedProfile profile(ctx, table, ORX_MODE_READ_ONLY);
  ElementListHolder list(ctx, NewElementList(ctx));
  int32_t index = 0;
  for (Appender a : {Appender::kMatrixTrc, Appender::kGamut, Appender::kPostScript,
                     Appender::kGrayTrc}) {
    ExpectNoContext(
        [&](Context* none) { return Append(none, list.get(), &index, profile, a, 2, kGray, kLab); },
        [&] { EXPECT_EQ(index, 0); });
  }
}

TEST(MatrixTrcElements, FullListFreesTheCurves) {
  // Every element's slot must be free before anything is written: a failure leaves no table
  // in the list, and nothing allocated.
  const Bytes table = Rgb(Curv(256));
  const Bytes gamma0 = Rgb(Gamma(0));
  const Bytes gray = Gray(Curv(256), kLab);
  // The list has 35 slots, 0 to 34. A curve and matrix pair fits at 33 but not at 34, where one
  // slot is left; a matrix alone, from a gamma of 0 or a gamut check, still fits at 34. A negative
  // index is reported as a full list as well.
  const struct {
    const char* name;
    Bytes image;
    Appender appender;
    uint32_t direction;
    int32_t index;
    OrxStatus status;
    uint32_t in = 0, out = 0;
  } cases[] = {
      {"curve and matrix at 34", table, Appender::kMatrixTrc, 2, 34, ORX_ERR_LIST_FULL},
      {"matrix and curve at 34", table, Appender::kMatrixTrc, 3, 34, ORX_ERR_LIST_FULL},
      {"both at 33", table, Appender::kMatrixTrc, 3, 33, ORX_OK},
      {"matrix alone at 35", gamma0, Appender::kMatrixTrc, 3, 35, ORX_ERR_LIST_FULL},
      {"matrix alone at 34", gamma0, Appender::kMatrixTrc, 3, 34, ORX_OK},
      {"negative index", table, Appender::kMatrixTrc, 3, -1, ORX_ERR_LIST_FULL},
      {"gamut form from PCS at 34", table, Appender::kGamut, 3, 34, ORX_ERR_LIST_FULL},
      {"gamut check at 35", table, Appender::kGamut, 5, 35, ORX_ERR_LIST_FULL},
      {"gamut check at 34", table, Appender::kGamut, 5, 34, ORX_OK},
      {"PostScript at 34", table, Appender::kPostScript, 1, 34, ORX_ERR_LIST_FULL},
      {"gray at 34", gray, Appender::kGrayTrc, 3, 34, ORX_ERR_LIST_FULL, kLab, kGray},
      {"gray at 33", gray, Appender::kGrayTrc, 3, 33, ORX_OK, kLab, kGray},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    OpenedProfile profile(ctx, c.image, ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    ElementListHolder list(ctx, NewElementList(ctx));
    int32_t index = c.index;
    EXPECT_EQ(Append(ctx, list.get(), &index, profile, c.appender, c.direction, c.in, c.out),
              c.status);
    if (c.status == ORX_OK) {
      // The successful rows are chosen to end exactly at the limit: 33 + 2 and 34 + 1 both give
      // 35.
      EXPECT_EQ(index, kMaxElements);
      Adopt(list.get(), index);
    } else {
      EXPECT_EQ(index, c.index);
      // Covers the last two slots, so a pair that was half written before the lack of room was
      // noticed would be found.
      for (int32_t i = 33; i < kMaxElements; ++i) EXPECT_TRUE(SlotIsZero(*list.get(), i)) << i;
    }
  }
}

TEST(MatrixTrcElements, ConnectionSubtypeTakesThePresetPath) {
  // A slot marked with a connection subtype is the preset appender's, with no context and no
  // profile needed; an unmarked slot without a context is refused.
  const float whiteA[3] = {96.42f, 100.0f, 82.49f};
  const float whiteB[3] = {95.05f, 100.0f, 108.91f};
  const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Both lists get the same mark in slot 4 before the call, because the appender reads the subtype
  // from the slot it is about to fill.
  for (uint16_t subtype = 1; subtype <= 6; ++subtype) {
    SCOPED_TRACE(subtype);
    ElementList viaMatrixTrc{};
    ElementList direct{};
    viaMatrixTrc.elements[4].payload.matrix.connectionSubtype = subtype;
    direct.elements[4].payload.matrix.connectionSubtype = subtype;
    int32_t index = 4;
    int32_t directIndex = 4;
    // Context and profile are null on purpose: the preset path must be chosen before either is
    // needed.
    const OrxStatus status = AppendMatrixTrcElements(nullptr, &viaMatrixTrc, &index, nullptr,
                                                     ViewFor(Appender::kMatrixTrc, 3), 0,
                                                     whiteA, whiteB, -1, matrix);
    // The status is compared with that of the direct call instead of a fixed value, so the test
    // asks for equal behaviour, whatever the preset appender answers for a subtype.
    EXPECT_EQ(status,
              AppendConnectionPresetElement(&direct, &directIndex, whiteA, whiteB, -1, matrix));
    EXPECT_NE(status, ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(index, directIndex);
    // Comparing the lists as a whole also catches a change to the count, the marks or a slot other
    // than 4.
    EXPECT_EQ(std::memcmp(&viaMatrixTrc, &direct, sizeof direct), 0);
  }
  ElementList unmarked{};
  int32_t index = 4;
  EXPECT_EQ(AppendMatrixTrcElements(nullptr, &unmarked, &index, nullptr,
                                    ViewFor(Appender::kMatrixTrc, 3), 0, whiteA, whiteB, -1,
                                    matrix),
            ORX_ERR_NO_CONTEXT);
}

TEST(NeutralTailElements, ExpandThenCurve) {
  // The tail ends in one curve channel for CMYK and in three for RGB. With no table given, a
  // parametric curve of gamma 1 stands in, forwards in each direction tried; a given table is
  // marked inverted in both direction 1 and direction 3.
  const struct {
    const char* name;
    bool table;
    uint32_t direction;
    uint32_t out;
    const char* elements;
  } cases[] = {
      {"no table, RGB", false, 3, kRgb, "E0 3>1 8-8 | P 8-8 x3 g1 t0"},
      {"no table, CMYK", false, 1, kCmyk, "E0 3>1 8-8 | P 8-8 x1 g1 t0"},
      {"no table, gamut", false, 5, kRgb, "E0 3>1 8-8 | P 8-8 x3 g1 t0"},
      {"table, CMYK", true, 3, kCmyk, "E0 3>1 8-8 | C 8-8 x1 n256 i65535"},
      {"table, RGB", true, 1, kRgb, "E0 3>1 8-8 | C 8-8 x3 n256 i65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    ElementListHolder list(ctx, NewElementList(ctx));
    // Room for three channels of 256 entries at 2 bytes each, 1536 bytes. The CMYK row describes
    // just one channel of it.
    void* table = c.table ? Allocate(ctx, 3 * 256 * 2) : nullptr;
    int32_t index = 5;
    // The profile is null: the tail is built from the spaces and the table passed in, not from
    // tags.
    ASSERT_EQ(AppendNeutralTailElements(ctx, list.get(), &index, nullptr,
                                        ViewFor(Appender::kMatrixTrc, c.direction), 0, kLab,
                                        c.out, table, 256, 2),
              ORX_OK);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(Describe(*list.get(), 5, 7), c.elements);
    EXPECT_EQ(list->elements[5].payload.gray.inputSpace, kLab);
    EXPECT_EQ(list->elements[5].payload.gray.outputSpace, c.out);
    if (c.table) {
      // The element holds the very pointer passed in, not a copy. From here on the table belongs
      // to the list, so the test must not release it and relies on Adopt below.
      EXPECT_EQ(list->elements[6].payload.curves.table, table);
    }
    Adopt(list.get(), index);
  }
}

// The appender takes charge of the table even when it refuses, so a caller must not free it after
// an error that was given with a context.
TEST(NeutralTailElements, FailuresFreeTheTable) {
  const struct {
    const char* name;
    uint32_t direction;
    int32_t index;
    OrxStatus status;
  } cases[] = {
      {"to PCS", 2, 0, ORX_ERR_UNSUPPORTED_VARIANT},
      {"preview", 4, 0, ORX_ERR_UNSUPPORTED_VARIANT},
      {"room for one", 3, 34, ORX_ERR_LIST_FULL},
      {"no room", 3, 35, ORX_ERR_LIST_FULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each refusal is also run without a table, where there is nothing to free.
    for (const bool withTable : {false, true}) {
      TestContext ctx;
      ElementListHolder list(ctx, NewElementList(ctx));
      int32_t index = c.index;
      // The pointer is not kept by the test, so after a failure nobody but the appender can free
      // the table.
      EXPECT_EQ(AppendNeutralTailElements(ctx, list.get(), &index, nullptr,
                                          ViewFor(Appender::kMatrixTrc, c.direction), 0, kLab,
                                          kRgb, withTable ? Allocate(ctx, 512) : nullptr, 256,
                                          2),
                c.status);
      EXPECT_EQ(index, c.index);
      // Slot 34 is the one still free in the "room for one" row; the expansion must not be written
      // there when the curve has no place.
      EXPECT_TRUE(SlotIsZero(*list.get(), 34));
    }
  }
  // Without a context the table cannot be freed: it stays the caller's.
  TestContext ctx;
  ElementListHolder list(ctx, NewElementList(ctx));
  void* table = Allocate(ctx, 512);
  int32_t index = 0;
  ExpectNoContext([&](Context* none) {
    return AppendNeutralTailElements(none, list.get(), &index, nullptr,
                                     ViewFor(Appender::kMatrixTrc, 3), 0, kLab, kRgb, table,
                                     256, 2);
  });
  EXPECT_TRUE(ctx.allocator().IsLive(table));
  EXPECT_EQ(index, 0);
  // Ownership did not pass, so the test has to release the table itself.
  Release(ctx, table);
}

TEST(MatrixTrcElements, CleanUnderAllocationFailures) {
  const Bytes table = Rgb(Curv(1024));
  const Bytes para = Rgb(Para(3, 2.5));
  const Bytes gray = Gray(Curv(256), kXyz);
  const struct {
    const char* name;
    Bytes image;
    Appender appender;
    uint32_t direction;
    uint32_t in = 0, out = 0;
  } cases[] = {
      {"table, to PCS", table, Appender::kMatrixTrc, 2},
      {"table, from PCS", table, Appender::kMatrixTrc, 3},
      {"para, gamut", para, Appender::kMatrixTrc, 5},
      {"gamut form", table, Appender::kGamut, 5},
      {"PostScript", table, Appender::kPostScript, 3},
      {"gray, to PCS", gray, Appender::kGrayTrc, 2, kGray, kXyz},
      {"gray, from PCS", gray, Appender::kGrayTrc, 3, kXyz, kGray},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    // The profile is opened before the failures are provoked, so they fall on the appender's work
    // and not on the opening.
    OpenedProfile profile(ctx, c.image, ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    ElementListHolder list(ctx, NewElementList(ctx));
    EXPECT_GT(ExpectCleanUnderAllocationFailures(
                  ctx,
                  [&](Context* cx) {
                    // The index is local to the call, because the function may be run repeatedly
                    // and each run has to start at slot 0.
                    int32_t index = 0;
                    const OrxStatus s = Append(cx, list.get(), &index, profile, c.appender,
                                               c.direction, c.in, c.out);
                    // A run that succeeds has to give back its tables at once, or they would be
                    // lost when the next run writes the same slots. They are adopted first, since
                    // only counted and marked elements are freed.
                    if (s == ORX_OK) {
                      Adopt(list.get(), index);
                      FreeElementData(cx, list.get(), 0);
                      // Sets the count back to 0, so the next run, and the holder at the end, find
                      // an empty list.
                      Adopt(list.get(), 0);
                    }
                    return s;
                  }),
              0u);
  }
}

namespace {

// What a curve tag of an installed file gives: no curve, a gamma curve or a table of entries.
struct FileCurve {
  bool present = false;
  bool table = false;
  uint32_t entries = 0;
  // The default of 120 stands for 'para' curves, whose branch returns without setting it.
  uint16_t backwardPrecision = 120;  // of the way back from the connection space
};

// Reads the tag's bytes directly instead of using the library's loaders, so a loader error cannot
// slip into the expected values as well.
FileCurve CurveOfFile(const IccFileView& file, uint32_t signature) {
  const Bytes body = file.Body(signature);
  FileCurve c;
  // The entry count of a 'curv' ends at byte 12; a shorter body cannot hold one and is treated as
  // no curve.
  if (body.size() < 12) return c;
  const uint32_t type = GetBe32(body, 0);
  if (type == Sig4("para")) {
    // The gamma follows the 12-byte head as a signed s15Fixed16, hence the cast: zero and negative
    // values both count as no curve.
    c.present = static_cast<int32_t>(GetBe32(body, 12)) > 0;
    return c;
  }
  const uint32_t count = GetBe32(body, 8);
  c.entries = count;
  // A 'curv' count of 0 is the identity and 1 a single gamma; both become parametric curves.
  // Tables begin at 2 entries.
  c.table = count >= 2;
  // The entry is looked at only when the count is 1, as it is a gamma only then. A table starting
  // with 0 is still a curve.
  c.present = count != 1 || GetBe16(body, 12) != 0;
  // The same steps as in the crafted cases: 256 entries give 80, 257 and 1024 give 100, 1025 gives
  // 120. Counts 0 and 1 also give 120.
  c.backwardPrecision = count >= 2 && count <= 256 ? 80 : count >= 257 && count <= 1024 ? 100 : 120;
  return c;
}

// Writes the text Describe gives with `gammas` false; the two formats have to change together.
// `after` says the curve follows the matrix or conversion, which for a table means inverted. A
// parametric curve shows no direction here.
std::string CurveShape(const FileCurve& c, unsigned in, unsigned out, unsigned channels,
                       bool after) {
  char text[64];
  if (!c.present) return "";
  if (c.table) {
    std::snprintf(text, sizeof text, "C %u-%u x%u n%u i%u", in, out, channels, c.entries,
                  after ? 65535u : 0u);
  } else {
    std::snprintf(text, sizeof text, "P %u-%u x%u", in, out, channels);
  }
  return text;
}

// Leaves out the separator when one side is empty, so a file whose curve is absent is expected to
// give the matrix or conversion alone.
std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " | " + b;
}

}  // namespace

TEST(MatrixTrcElements, EveryInstalledMatrixTrcProfile) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no profiles installed";
  size_t swept = 0;
  for (const std::string& path : paths) {
    const IccFileView file(ReadFileBytes(path));
    // Byte 16 of the header holds the data colour space. RGB profiles lacking a red colorant or
    // curve, such as those built on lookup tables alone, are passed over.
    if (!file.ok || GetBe32(file.bytes, 16) != kRgb || file.Find(Sig4("rXYZ")) == nullptr ||
        file.Find(Sig4("rTRC")) == nullptr) {
      continue;
    }
    SCOPED_TRACE(path);
    TestContext ctx;
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    // Files the library does not open are left out without failing; the count at the end makes
    // sure that at least one was really tested.
    if (profile.status() != ORX_OK) continue;
    ++swept;
    // Only the red curve is read. That is enough for the expected text, because the three curves
    // must have equal counts for the append to succeed.
    const FileCurve curve = CurveOfFile(file, Sig4("rTRC"));
    const unsigned p = curve.backwardPrecision;
    char matrixBack[32];
    std::snprintf(matrixBack, sizeof matrixBack, "M0 8-%u c8", p);
    // The precision p applies to direction 3 only, where it is both the matrix's output and the
    // curve's input. A gamut check uses 80 throughout, whatever the entry count, and its gamut
    // form has no curve.
    const struct {
      Appender appender;
      uint32_t direction;
      std::string elements;
    } runs[] = {
        {Appender::kMatrixTrc, 2, Join(CurveShape(curve, 8, 120, 3, false), "M0 120-8 c120")},
        {Appender::kMatrixTrc, 3, Join(matrixBack, CurveShape(curve, p, 8, 3, true))},
        {Appender::kMatrixTrc, 5, Join("M0 80-80 c80", CurveShape(curve, 80, 80, 3, true))},
        {Appender::kGamut, 5, "M22 8-8 c8"},
    };
    for (const auto& r : runs) {
      SCOPED_TRACE(r.direction);
      ElementListHolder list(ctx, NewElementList(ctx));
      int32_t index = 0;
      ASSERT_EQ(Append(ctx, list.get(), &index, profile, r.appender, r.direction), ORX_OK);
      // Gammas and curve types are left out, as the expected text is made without them.
      EXPECT_EQ(Describe(*list.get(), 0, index, false), r.elements);
      Adopt(list.get(), index);
    }
  }
  // With profiles installed but none of this kind opened, the test fails instead of passing
  // without having checked anything.
  EXPECT_GT(swept, 0u);
}

TEST(MatrixTrcElements, EveryInstalledGrayProfile) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no profiles installed";
  size_t swept = 0;
  for (const std::string& path : paths) {
    const IccFileView file(ReadFileBytes(path));
    if (!file.ok || GetBe32(file.bytes, 16) != kGray || file.Find(Sig4("kTRC")) == nullptr) {
      continue;
    }
    SCOPED_TRACE(path);
    TestContext ctx;
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    if (profile.status() != ORX_OK) continue;
    ++swept;
    // Byte 20 of the header holds the connection space.
    const uint32_t pcs = GetBe32(file.bytes, 20);
    const bool lab = pcs == kLab;
    const FileCurve curve = CurveOfFile(file, Sig4("kTRC"));
    // The mode depends on space and direction: 0 and 1 lead to XYZ and Lab, 2 and 3 lead back from
    // them. The XYZ side is expected at 11 and the Lab side at 8. A connection space other than
    // Lab is taken to be XYZ.
    const std::string toPcs = lab ? "G1 1>3 8-8" : "G0 1>3 8-11";
    const std::string fromPcs = lab ? "G3 3>1 8-8" : "G2 3>1 11-8";
    const struct {
      uint32_t direction, in, out;
      std::string elements;
    } runs[] = {
        {2, kGray, pcs, Join(CurveShape(curve, 8, 8, 1, false), toPcs)},
        {3, pcs, kGray, Join(fromPcs, CurveShape(curve, 8, 8, 1, true))},
    };
    for (const auto& r : runs) {
      SCOPED_TRACE(r.direction);
      ElementListHolder list(ctx, NewElementList(ctx));
      int32_t index = 0;
      ASSERT_EQ(Append(ctx, list.get(), &index, profile, Appender::kGrayTrc, r.direction, r.in,
                       r.out),
                ORX_OK);
      EXPECT_EQ(Describe(*list.get(), 0, index, false), r.elements);
      Adopt(list.get(), index);
    }
  }
  EXPECT_GT(swept, 0u);
}
