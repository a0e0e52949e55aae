// Profile classification and the lookup-table, colorant and tone-curve loaders, on crafted
// profiles and on the profiles Debian installs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "profile/tag_loaders.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// The fields not set here stay zero. The crafted table and the walk over installed profiles both
// build the header this way, so classification has only these three signatures to work from.
ProfileHeader HeaderOf(uint32_t deviceClass, uint32_t colorSpace, uint32_t connectionSpace) {
  ProfileHeader h{};
  h.deviceClass = deviceClass;
  h.colorSpace = colorSpace;
  h.connectionSpace = connectionSpace;
  return h;
}

}  // namespace

TEST(ClassifyProfile, KindsAndRefusals) {
  // The connection space is kept as a number while the other two are text, so a row can give 0 for
  // it, as the "XYZ " abstract row does.
  const uint32_t xyz = Sig4("XYZ "), lab = Sig4("Lab ");
  const struct {
    const char* deviceClass;
    const char* space;
    uint32_t pcs;
    OrxStatus status;
    uint32_t kind;
  } cases[] = {
      {"scnr", "GRAY", xyz, ORX_OK, 1},
      {"scnr", "RGB ", lab, ORX_OK, 2},
      {"scnr", "3CLR", xyz, ORX_OK, 2},
      {"scnr", "CMYK", lab, ORX_OK, 3},
      {"scnr", "4CLR", xyz, ORX_OK, 11},
      {"scnr", "9CLR", xyz, ORX_OK, 11},
      {"scnr", "ACLR", xyz, ORX_OK, 11},
      {"mntr", "GRAY", xyz, ORX_OK, 4},
      {"mntr", "RGB ", xyz, ORX_OK, 5},
      {"mntr", "3CLR", xyz, ORX_OK, 5},
      {"mntr", "4CLR", lab, ORX_OK, 11},
      {"prtr", "GRAY", lab, ORX_OK, 6},
      {"prtr", "RGB ", lab, ORX_OK, 7},
      {"prtr", "CMY ", lab, ORX_OK, 7},
      {"prtr", "CMYK", lab, ORX_OK, 7},
      {"prtr", "3CLR", lab, ORX_OK, 7},
      {"prtr", "6CLR", lab, ORX_OK, 7},
      {"prtr", "ACLR", lab, ORX_OK, 7},
      {"spac", "YCbr", xyz, ORX_OK, 8},
      {"spac", "Lab ", lab, ORX_OK, 8},
      {"link", "CMYK", Sig4("RGB "), ORX_OK, 9},
      {"abst", "Lab ", lab, ORX_OK, 10},
      {"abst", "HSV ", xyz, ORX_OK, 10},
      {"abst", "XYZ ", 0, ORX_OK, 10},
      // Refused: spaces outside the class's row, n-colour ones as not supported.
      {"scnr", "CMY ", lab, ORX_ERR_BAD_PROFILE, 0},
      {"scnr", "FCLR", lab, ORX_ERR_NOT_SUPPORTED, 0},
      {"scnr", "Lab ", lab, ORX_ERR_BAD_PROFILE, 0},
      {"mntr", "5CLR", xyz, ORX_ERR_NOT_SUPPORTED, 0},
      {"mntr", "CMYK", xyz, ORX_ERR_BAD_PROFILE, 0},
      {"prtr", "BCLR", lab, ORX_ERR_NOT_SUPPORTED, 0},
      {"prtr", "2CLR", lab, ORX_ERR_NOT_SUPPORTED, 0},
      {"prtr", "Luv ", lab, ORX_ERR_BAD_PROFILE, 0},
      {"abst", "HSV ", Sig4("Luv "), ORX_ERR_BAD_PROFILE, 0},
      {"nmcl", "RGB ", lab, ORX_ERR_NOT_SUPPORTED, 0},
      {"cenc", "RGB ", lab, ORX_ERR_DEVICE_CLASS, 0},
  };
  // A row names its class and space in text, and Sig4 packs the four characters into the number
  // the header holds, so the trailing blank in "RGB " or "CMY " counts.
  for (const auto& c : cases) {
    const ProfileHeader h = HeaderOf(Sig4(c.deviceClass), Sig4(c.space), c.pcs);
    // 99 is not a kind in the table. A refused profile must leave the caller's variable untouched,
    // so those rows expect 99 back and their own kind column of 0 is never compared.
    uint32_t kind = 99;
    EXPECT_EQ(ClassifyProfile(&h, &kind), c.status) << c.deviceClass << " " << c.space;
    EXPECT_EQ(kind, c.status == ORX_OK ? c.kind : 99u) << c.deviceClass << " " << c.space;
  }
}

// ---- LoadLutTag: which tag --------------------------------------------------------------

namespace {

// The outcome of one load after its body has been released, so table rows can compare plain values
// and have nothing to free.
struct Loaded {
  OrxStatus status;
  uint8_t grid;  // tells the tags of the fixtures apart
};

// Runs LoadLutTag once and checks its output contract on the way: a body on success, and a null
// pointer on failure. The caller gets grid 0 for a failed load, which is what the refused rows of
// the tables expect.
Loaded Load(Context* ctx, ProfileRecord* profile, uint32_t direction, uint32_t intent,
            uint32_t abstractTag = 0) {
  uint8_t* body = nullptr;
  uint32_t size = 0;
  const OrxStatus s =
      LoadLutTag(ctx, profile, direction, intent, abstractTag, 1, 2, 3, 4, &body, &size);
  Loaded l{s, 0};
  if (s == 0) {
    EXPECT_NE(body, nullptr);
    // Byte 10 of an 'mft1' body is its number of grid points, the third argument of Lut8Body. It
    // is a single byte, so it reads the same whatever the byte order. It has to be copied before
    // the release.
    l.grid = body[10];
    Release(ctx, body);
  } else {
    EXPECT_EQ(body, nullptr);
  }
  return l;
}

}  // namespace

TEST(LoadLutTag, ChoosesTheTagByDirectionAndIntentWithFallbacks) {
  TestContext ctx;
  // Each tag gets its own grid size, 2 to 6, so the size read back names the tag that was chosen.
  // 'A2B1', 'A2B2', 'B2A1', 'B2A3', 'pre1' and 'pre2' are left out on purpose to force the
  // fallbacks.
  const std::vector<uint8_t> printer = IccProfile(Sig4("prtr"), Sig4("CMYK"), Sig4("Lab "))
                                           .Tag(Sig4("A2B0"), Lut8Body(4, 3, 2))
                                           .Tag(Sig4("B2A0"), Lut8Body(3, 4, 3))
                                           .Tag(Sig4("B2A2"), Lut8Body(3, 4, 4))
                                           .Tag(Sig4("pre0"), Lut8Body(3, 3, 5))
                                           .Tag(Sig4("gamt"), Lut8Body(3, 1, 6))
                                           .Build();
  OpenedProfile profile(ctx, ImageLocation(printer), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  // Intent n asks for the tag whose digit is n - 1. Direction 3 with intent 3 finds 'B2A2' and so
  // grid 4, while intent 2 wants the absent 'B2A1' and ends at 'B2A0' with grid 3. Directions 2
  // and 3 refuse intents outside 1 to 4, and direction 5 accepts 0 and 9.
  const struct {
    uint32_t direction, intent;
    OrxStatus status;
    uint8_t grid;
  } cases[] = {
      {2, 1, ORX_OK, 2},
      {2, 2, ORX_OK, 2},  // no 'A2B1': 'A2B0'
      {3, 3, ORX_OK, 4},
      {3, 2, ORX_OK, 3},
      {3, 4, ORX_OK, 3},  // 'B2A3' absent too
      {4, 1, ORX_OK, 5},
      {4, 3, ORX_OK, 5},
      {5, 0, ORX_OK, 6},
      {5, 9, ORX_OK, 6},  // the gamut tag has no intent
      {1, 1, ORX_OK, 2},
      {7, 2, ORX_OK, 2},  // any other direction as 2
      {2, 0, ORX_ERR_BAD_ARGUMENT, 0},
      {3, 5, ORX_ERR_BAD_ARGUMENT, 0},
  };
  for (const auto& c : cases) {
    const Loaded l = Load(ctx, profile, c.direction, c.intent);
    EXPECT_EQ(l.status, c.status) << c.direction << "/" << c.intent;
    EXPECT_EQ(l.grid, c.grid) << c.direction << "/" << c.intent;
  }

  // Only 'A2B1' is present, without the 'A2B0' that serves as the fallback. A direct hit must
  // therefore work on its own, and a direction with neither its tag nor a fallback must report a
  // missing tag.
  const std::vector<uint8_t> monitor =
      IccProfile(Sig4("mntr"), Sig4("RGB ")).Tag(Sig4("A2B1"), Lut8Body(3, 3, 2)).Build();
  OpenedProfile noGamut(ctx, ImageLocation(monitor), ORX_MODE_READ_ONLY);
  EXPECT_EQ(Load(ctx, noGamut, 5, 1).status, ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(Load(ctx, noGamut, 3, 2).status, ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(Load(ctx, noGamut, 2, 2).grid, 2);

  // An abstract profile: the tag the caller names, without a fallback.
  const std::vector<uint8_t> abstract = IccProfile(Sig4("abst"), Sig4("Lab "), Sig4("Lab "))
                                            .Tag(Sig4("A2B0"), Lut8Body(3, 3, 2))
                                            .Tag(Sig4("A2B2"), Lut8Body(3, 3, 7))
                                            .Build();
  OpenedProfile abst(ctx, ImageLocation(abstract), ORX_MODE_READ_ONLY);
  // Intent 9 would be out of range for directions 2 and 3 on the printer profile. Here it passes
  // and grid 7 comes back, because the named tag decides and neither direction nor intent is
  // consulted.
  EXPECT_EQ(Load(ctx, abst, 3, 9, Sig4("A2B2")).grid, 7);
  // 'A2B0' is in the profile and would be the fallback in other classes, so this result shows that
  // a named tag is looked up exactly.
  EXPECT_EQ(Load(ctx, abst, 2, 1, Sig4("A2B1")).status, ORX_ERR_TAG_NOT_FOUND);

  // Both images do hold a well-formed 'A2B0', so the refusal comes from the device class and not
  // from a missing tag. The statuses match those ClassifyProfile gives for the same classes.
  for (const char* cls : {"nmcl", "cenc"}) {
    const std::vector<uint8_t> image =
        IccProfile(Sig4(cls), Sig4("RGB "))
            .Tag(Sig4("A2B0"), Lut8Body(3, 3, 2))
            .Build();
    OpenedProfile other(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
    EXPECT_EQ(Load(ctx, other, 2, 1).status,
              cls[0] == 'n' ? ORX_ERR_NOT_SUPPORTED : ORX_ERR_DEVICE_CLASS);
  }
  uint8_t* body = nullptr;
  uint32_t size = 0;
  ExpectNoContext(
      [&](Context* none) { return LoadLutTag(none, profile, 2, 1, 0, 0, 0, 0, 0, &body, &size); });
  // A missing profile has its own status, distinct from the one for a bad direction or intent.
  EXPECT_EQ(LoadLutTag(ctx, nullptr, 2, 1, 0, 0, 0, 0, 0, &body, &size), ORX_ERR_MISSING_DATA);
}

// ---- LoadLutTag: bodies measured against their fields ----------------------------------

namespace {

// Describes one crafted body for LutABBody. The defaults give a well-formed 'mAB ' with 3 inputs,
// 3 outputs and a 16-bit grid, so a test changes just the fields that its case is about.
struct LutAB {
  bool aToB = true;
  uint8_t in = 3, out = 3;
  // Bytes per grid value: 1 or 2 in a valid table. Other numbers are written into the body as they
  // are, with the grid laid out as for 2.
  uint8_t precision = 2;
  // A curve takes 12 bytes plus 2 per entry: 5 entries make 22 bytes, padded to 24, while 4
  // entries make 20 and need no padding.
  uint16_t aEntries = 5;  // odd: each A curve is followed by 2 bytes of alignment
  const char* firstACurve = "curv";  // the type written into each A curve
  // Puts four stray bytes where the second A curve should start, so it shows only when there are
  // at least two A curves.
  bool junkAfterACurve = false;
  // Replaces the B curve offset in the head without moving the curves themselves; 0 keeps the true
  // offset.
  uint32_t bOffsetOverride = 0;
  bool allOffsetsZero = false;
};

// An 'mAB ' or 'mBA ' in file order, elements in the usual order (B, matrix, M, CLUT, A) and
// no bytes after the last curve.
std::vector<uint8_t> LutABBody(const LutAB& o) {
  // A curves belong to the device side and B curves, matrix and M curves to the connection side.
  // In an 'mAB ' the device side is the input, in an 'mBA ' the output, hence the swapped counts.
  const uint8_t aCount = o.aToB ? o.in : o.out;
  const uint8_t bmCount = o.aToB ? o.out : o.in;
  ByteWriter w;
  // The head is 32 bytes: 12 for type and channel counts, then 20 zero bytes reserved for the five
  // offsets, which are known only once the elements have been written. With the defaults the B
  // curves start at 32, the matrix at 68, the M curves at 116, the grid at 212 and the A curves at
  // 280.
  w.sig(o.aToB ? "mAB " : "mBA ").u32(0).u8(o.in).u8(o.out).u16(0).zeros(20);
  const uint32_t b = static_cast<uint32_t>(w.size());
  // A curve without entries is 12 bytes, already a multiple of 4, so these need no alignment
  // between them.
  for (int i = 0; i < bmCount; ++i) w.bytes(CurveBody({}));
  const uint32_t matrix = static_cast<uint32_t>(w.size());
  // Twelve fixed-point numbers, where 0x10000 is 1.0. Indexes 0, 4 and 8 are the diagonal of the
  // 3x3 part and the last three are the offsets, so this is the identity with nothing added.
  for (int i = 0; i < 12; ++i) w.u32(i % 4 == 0 ? 0x10000 : 0);
  const uint32_t m = static_cast<uint32_t>(w.size());
  for (int i = 0; i < bmCount; ++i) w.bytes(ParametricBody(3, {0x10000, 0x8000, 0, 0x4000, 0}));
  const uint32_t clut = static_cast<uint32_t>(w.size());
  // The list of grid sizes has 16 places whatever the channel count, and the unused ones are 0.
  // Two points per input keep the table small: 3 inputs give 8 points.
  for (int i = 0; i < 16; ++i) w.u8(i < o.in ? 2 : 0);
  w.u8(o.precision).zeros(3);
  uint32_t points = 1;
  for (int i = 0; i < o.in; ++i) points *= 2;
  // With the defaults this is 8 points of 3 outputs at 2 bytes, 48 bytes in all.
  w.zeros(size_t{points} * o.out * (o.precision == 1 ? 1 : 2)).alignTo(4);
  const uint32_t a = static_cast<uint32_t>(w.size());
  for (int i = 0; i < aCount; ++i) {
    // Alignment goes before each curve but the first, never after the last one. The default body
    // thus ends at byte 350 on the last curve entry, and cutting a single byte removes real data
    // instead of padding.
    if (i > 0) w.alignTo(4);
    if (o.junkAfterACurve && i == 1) w.u32(0x12345678);
    std::vector<uint8_t> curve = CurveBody(std::vector<uint16_t>(o.aEntries, 0x1000));
    // Overwrites only the type signature; the count and entries stay those of a valid curve, so
    // the type alone is wrong.
    std::memcpy(curve.data(), o.firstACurve, 4);
    w.bytes(curve);
  }
  std::vector<uint8_t> body = w.data();
  const uint32_t offsets[5] = {o.bOffsetOverride != 0 ? o.bOffsetOverride : b, matrix, m, clut, a};
  for (int i = 0; i < 5; ++i) {
    const uint32_t v = o.allOffsetsZero ? 0 : offsets[i];
    // Writes each offset big-endian into its place, from byte 12 on, in the order B, matrix, M,
    // grid, A. The default grid offset 212 is 0xD4 and lands in byte 27, with bytes 24 to 26 zero.
    for (int k = 0; k < 4; ++k) body[12 + 4 * i + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  }
  return body;
}

// The argument is taken by value, so the caller's body stays whole and can serve several rows. The
// cut must not exceed the body's size.
std::vector<uint8_t> Shorter(std::vector<uint8_t> body, size_t by) {
  body.resize(body.size() - by);
  return body;
}

// Takes the size to keep, where Shorter takes the number of bytes to drop.
std::vector<uint8_t> Truncated(std::vector<uint8_t> body, size_t size) {
  body.resize(size);
  return body;
}

// Changes one field and leaves the length alone, so the body no longer matches the size its fields
// call for. An index past the end throws through at().
std::vector<uint8_t> WithByte(std::vector<uint8_t> body, size_t at, uint8_t value) {
  body.at(at) = value;
  return body;
}

}  // namespace

TEST(LoadLutTag, BodiesAreMeasuredAgainstTheirFields) {
  const std::vector<uint8_t> lut16 = Lut16Body(3, 3, 3, 256, 256);
  LutAB junk;
  junk.junkAfterACurve = true;
  LutAB textFirst;
  textFirst.firstACurve = "text";
  LutAB precision3;
  precision3.precision = 3;
  LutAB sixteen;
  // The builder really writes all 2^16 grid points and 16 A curves, so the body is long enough and
  // the expected refusal concerns the channel count, not missing bytes.
  sixteen.in = 16;
  LutAB noElements;
  noElements.allOffsetsZero = true;
  LutAB bPastEnd;
  // 65536 lies far behind the 350 bytes of the default body.
  bPastEnd.bOffsetOverride = 0x10000;
  LutAB toA;
  toA.aToB = false;
  // One output means one A curve in this direction, while B and M curves follow the 3 inputs.
  toA.out = 1;
  LutAB eightBit;
  eightBit.precision = 1;
  LutAB even;
  even.aEntries = 4;

  const struct {
    const char* what;
    std::vector<uint8_t> body;
    // The two errors are kept apart: a body that ends before what its fields call for is too
    // short, and one whose fields or element types are unacceptable is a bad profile.
    OrxStatus status;
  } cases[] = {
      {"mft1 complete", Lut8Body(3, 3, 9), ORX_OK},
      {"mft1 one byte short", Shorter(Lut8Body(3, 3, 9), 1), ORX_ERR_TAG_TOO_SHORT},
      {"mft1 of 52 bytes", Truncated(Lut8Body(1, 1, 2), 52), ORX_ERR_TAG_TOO_SHORT},
      // 16^8 grid points are 2^32: a 32-bit product would wrap to 0 and pass.
      {"mft1 grid of 2^32 points", WithByte(Lut8Body(8, 1, 2), 10, 16), ORX_ERR_TAG_TOO_SHORT},
      {"mft2 complete", lut16, ORX_OK},
      {"mft2 output tables short by one entry", Shorter(lut16, 2), ORX_ERR_TAG_TOO_SHORT},
      {"mft2 of 56 bytes", Truncated(Lut16Body(1, 1, 1, 2, 1), 56), ORX_ERR_TAG_TOO_SHORT},
      {"mft2 grid of 2^32 points", WithByte(Lut16Body(8, 1, 2, 2, 2), 10, 16),
       ORX_ERR_TAG_TOO_SHORT},
      {"mAB complete, curves aligned", LutABBody({}), ORX_OK},
      {"mAB curves of even counts", LutABBody(even), ORX_OK},
      {"mAB one byte short", Shorter(LutABBody({}), 1), ORX_ERR_TAG_TOO_SHORT},
      {"mAB 8-bit grid", LutABBody(eightBit), ORX_OK},
      {"mAB no curve after the alignment", LutABBody(junk), ORX_ERR_BAD_PROFILE},
      {"mAB A curves of another type", LutABBody(textFirst), ORX_ERR_BAD_PROFILE},
      {"mAB precision 3", LutABBody(precision3), ORX_ERR_BAD_PROFILE},
      {"mAB 16 inputs", LutABBody(sixteen), ORX_ERR_BAD_PROFILE},
      {"mAB without elements", LutABBody(noElements), ORX_ERR_BAD_PROFILE},
      {"mAB B curves beyond the body", LutABBody(bPastEnd), ORX_ERR_TAG_TOO_SHORT},
      {"mAB shorter than its head", Truncated(LutABBody({}), 28), ORX_ERR_TAG_TOO_SHORT},
      {"mBA complete", LutABBody(toA), ORX_OK},
      {"mBA one byte short", Shorter(LutABBody(toA), 1), ORX_ERR_TAG_TOO_SHORT},
      {"a tone curve", CurveBody({1, 2, 3}), ORX_ERR_BAD_PROFILE},
  };
  TestContext ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The profile is CMYK although most bodies have 3 inputs and still load, so the loader
    // measures a body against its own fields and not against the profile's colour space.
    const std::vector<uint8_t> image =
        IccProfile(Sig4("prtr"), Sig4("CMYK"), Sig4("Lab ")).Tag(Sig4("A2B0"), c.body).Build();
    OpenedProfile profile(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    uint8_t* body = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(LoadLutTag(ctx, profile, 2, 1, 0, 0, 0, 0, 0, &body, &size), c.status);
    if (c.status == ORX_OK) {
      // The size is that of the tag as stored, with the last curve unpadded, so 350 for the
      // default 'mAB '.
      EXPECT_EQ(size, c.body.size());
      ASSERT_NE(body, nullptr);
      // A loaded body has its multi-byte numbers in the machine's byte order, while the crafted
      // one is big-endian. Comparing through the two readers proves the conversion, at the
      // signature and at a 32-bit field further in.
      EXPECT_EQ(GetNative32(body), GetBe32(c.body, 0));
      EXPECT_EQ(GetNative32(body + 12), GetBe32(c.body, 12));
      Release(ctx, body);
    }
  }
}

// ---- Colorant and tone-curve loaders -----------------------------------------------------

TEST(ColorantAndCurveLoaders, CraftedShortAndMistypedTags) {
  using Tags = std::vector<std::pair<const char*, std::vector<uint8_t>>>;
  // Only the first letter of the space is looked at: 'G' selects gray and anything else RGB.
  auto image = [](const Tags& tags, const char* space = "RGB ") {
    IccProfile i(Sig4("mntr"), space[0] == 'G' ? Sig4("GRAY") : Sig4("RGB "));
    for (const auto& [sig, body] : tags) {
      i.Tag(Sig4(sig), body);
    }
    return i.Build();
  };
  // A curve with one entry holds a gamma with 8 fractional bits: 0x233 is 563, and 563 / 256 is
  // about 2.2.
  const std::vector<uint8_t> gamma = CurveBody({0x233});
  // Nine different values, so a number stored in the wrong place of the result could not pass for
  // the right one.
  const std::vector<uint8_t> red = XyzBody(1, 2, 3), green = XyzBody(4, 5, 6), blue = XyzBody(7, 8, 9);
  // Both loaders run on each image, and the two statuses are independent. The cuts fall inside the
  // data: 16 of a colorant's 20 bytes lose its Z, and 16 of the 20 bytes of a four-entry curve
  // keep two entries. A type 4 function needs 12 + 7 * 4 = 40 bytes, and six parameters give 36.
  const struct {
    const char* what;
    std::vector<uint8_t> image;
    OrxStatus colorants;
    int32_t firstRed;  // written before any failing tag
    OrxStatus curves;
  } cases[] = {
      {"complete",
       image({{"rXYZ", red}, {"gXYZ", green}, {"bXYZ", blue}, {"rTRC", gamma},
              {"gTRC", CurveBody({0, 0x8000, 0xFFFF})},
              {"bTRC", ParametricBody(4, {1, 2, 3, 4, 5, 6, 7})}}),
       ORX_OK, 1, ORX_OK},
      {"blue missing", image({{"rXYZ", red}, {"gXYZ", green}, {"rTRC", gamma}, {"gTRC", gamma}}),
       ORX_ERR_TAG_NOT_FOUND, 1, ORX_ERR_TAG_NOT_FOUND},
      {"green short",
       image({{"rXYZ", red}, {"gXYZ", Truncated(green, 16)}, {"bXYZ", blue}, {"rTRC", gamma},
              {"gTRC", Truncated(CurveBody({1, 2, 3, 4}), 16)}, {"bTRC", gamma}}),
       ORX_ERR_TAG_TOO_SHORT, 1, ORX_ERR_TAG_TOO_SHORT},
      {"mistyped",
       image({{"rXYZ", red}, {"gXYZ", CurveBody({1, 2, 3, 4})}, {"bXYZ", blue}, {"rTRC", gamma},
              {"gTRC", XyzBody(1, 2, 3)}, {"bTRC", gamma}}),
       ORX_ERR_BAD_PROFILE, 1, ORX_ERR_BAD_PROFILE},
      {"parametric short of its parameters",
       image({{"rTRC", gamma}, {"gTRC", gamma}, {"bTRC", ParametricBody(4, {1, 2, 3, 4, 5, 6})}}),
       ORX_ERR_TAG_NOT_FOUND, 0, ORX_ERR_TAG_TOO_SHORT},
      // A function type without a layout is measured as type + 3 parameters.
      {"parametric type 5 with its 8 parameters",
       image({{"rTRC", gamma}, {"gTRC", CurveBody({0, 0x8000, 0xFFFF})},
              {"bTRC", ParametricBody(5, {1, 2, 3, 4, 5, 6, 7, 8})}}),
       ORX_ERR_TAG_NOT_FOUND, 0, 0},
      {"parametric type 5 with 7 parameters",
       image({{"rTRC", gamma}, {"gTRC", gamma},
              {"bTRC", ParametricBody(5, {1, 2, 3, 4, 5, 6, 7})}}),
       ORX_ERR_TAG_NOT_FOUND, 0, ORX_ERR_TAG_TOO_SHORT},
      // An empty tag reads as 0 bytes: too short for a colorant or a curve.
      {"empty colorant and curve",
       image({{"rXYZ", {}}, {"gXYZ", green}, {"bXYZ", blue}, {"rTRC", {}}, {"gTRC", gamma},
              {"bTRC", gamma}}),
       ORX_ERR_TAG_TOO_SHORT, 0, ORX_ERR_TAG_NOT_FOUND},
      {"gray without kTRC", image({{"rTRC", gamma}}, "GRAY"), ORX_ERR_TAG_NOT_FOUND, 0,
       ORX_ERR_TAG_NOT_FOUND},
      {"gray", image({{"kTRC", gamma}}, "GRAY"), ORX_ERR_TAG_NOT_FOUND, 0, ORX_OK},
  };
  TestContext ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenedProfile profile(ctx, ImageLocation(c.image), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    // Zeroed so that an expected first value of 0 means that nothing was written.
    int32_t colorants[9] = {};
    EXPECT_EQ(ReadColorantTags(ctx, profile, colorants), c.colorants);
    // Checked after failures too: the colorants are stored one by one, so red is already in place
    // when green or blue is refused.
    EXPECT_EQ(colorants[0], c.firstRed);
    uint8_t* curves[3] = {nullptr, nullptr, nullptr};
    // Counted after the profile is open, so its own blocks are part of the baseline and only what
    // ReadTrcTags leaves behind can change the number.
    const size_t live = ctx.liveBlocks();
    EXPECT_EQ(ReadTrcTags(ctx, profile, curves), c.curves);
    if (c.curves != ORX_OK) {
      EXPECT_EQ(ctx.liveBlocks(), live);  // every body read before the failure is freed
      EXPECT_EQ(curves[0], nullptr);
      continue;
    }
    ASSERT_NE(curves[0], nullptr);
    EXPECT_EQ(GetNative32(curves[0]), Sig4("curv"));
    // In every row that reaches this point the first curve is the one-entry gamma, whose entry
    // follows the 12-byte head.
    EXPECT_EQ(GetNative16(curves[0] + 12), 0x233);
    // The row's name is the switch here, so renaming that row would send it to the checks for
    // three curves.
    if (std::string(c.what) == "gray") {
      EXPECT_EQ(curves[1], nullptr);
      EXPECT_EQ(curves[2], nullptr);
    } else {
      // Entry 1 of the green curve sits at 12 + 2. The blue curve's seventh parameter sits at 12 +
      // 6 * 4 and is 7 in both the type 4 and the type 5 row.
      EXPECT_EQ(GetNative16(curves[1] + 14), 0x8000);
      EXPECT_EQ(GetNative32(curves[2] + 12 + 24), 7u);
    }
    for (uint8_t* curve : curves) Release(ctx, curve);
  }
}

namespace {

// The numbers of a tone curve as stored in the file, independently of the library.
std::vector<uint32_t> FileCurveNumbers(const std::vector<uint8_t>& body) {
  // The list begins with the type signature, then the entry count or function type, then the
  // values. A type 3 function gives 7 numbers: signature, type and 5 parameters. Comparing whole
  // lists catches a wrong type or count as well as wrong values.
  std::vector<uint32_t> n{GetBe32(body, 0)};
  if (n[0] == Sig4("curv")) {
    const uint32_t count = GetBe32(body, 8);
    n.push_back(count);
    for (uint32_t i = 0; i < count; ++i) n.push_back(GetBe16(body, 12 + 2 * i));
  } else {
    const uint16_t type = GetBe16(body, 8);
    const uint32_t params[] = {1, 3, 4, 5, 7};
    n.push_back(type);
    for (uint32_t i = 0; i < params[type]; ++i) n.push_back(GetBe32(body, 12 + 4 * i));
  }
  return n;
}

// The counterpart of FileCurveNumbers for a body in the machine's byte order. Both must list the
// same numbers in the same order, so a change to one has to be made in the other.
std::vector<uint32_t> LoadedCurveNumbers(const uint8_t* body) {
  std::vector<uint32_t> n{GetNative32(body)};
  if (n[0] == Sig4("curv")) {
    const uint32_t count = GetNative32(body + 8);
    n.push_back(count);
    for (uint32_t i = 0; i < count; ++i) n.push_back(GetNative16(body + 12 + 2 * i));
  } else {
    const uint16_t type = GetNative16(body + 8);
    const uint32_t params[] = {1, 3, 4, 5, 7};
    n.push_back(type);
    for (uint32_t i = 0; i < params[type]; ++i) n.push_back(GetNative32(body + 12 + 4 * i));
  }
  return n;
}

}  // namespace

TEST(ColorantAndCurveLoaders, EveryMatrixTrcProfileDebianInstalls) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no profiles under /usr/share/color/icc or argyll/ref";
  TestContext ctx;
  int matrixProfiles = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const IccFileView view(ReadFileBytes(path));
    const Bytes& file = view.bytes;
    // The size test comes first so that the colour space at bytes 16 to 19 is read only if the
    // file reaches that far.
    const bool gray = file.size() > 20 && GetBe32(file, 16) == Sig4("GRAY");
    const char* rgbTags[] = {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
    bool matrixTrc = !gray;
    // One absent or empty tag among the six is enough to rule the profile out, since the loaders
    // are expected to succeed on whatever gets past the filter.
    for (const char* t : rgbTags) matrixTrc = matrixTrc && !view.Body(Sig4(t)).empty();
    const bool grayTrc = gray && !view.Body(Sig4("kTRC")).empty();
    if (!matrixTrc && !grayTrc) continue;

    // The library opens the file by its path, while the expected numbers come from the test's own
    // view of the bytes, so the two readings are separate.
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    if (matrixTrc) {
      ++matrixProfiles;
      int32_t colorants[9];
      ASSERT_EQ(ReadColorantTags(ctx, profile, colorants), ORX_OK);
      for (int c = 0; c < 3; ++c) {
        const std::vector<uint8_t> xyz = view.Body(Sig4(rgbTags[c]));
        for (int k = 0; k < 3; ++k) {
          // Each tag has 8 bytes of head and then X, Y and Z. For the Y of blue, c is 2 and k is
          // 1: element 7 is compared with bytes 12 to 15 of 'bXYZ'. The cast is needed because the
          // stored numbers are signed.
          EXPECT_EQ(colorants[3 * c + k], static_cast<int32_t>(GetBe32(xyz, 8 + 4 * k)));
        }
      }
    }
    uint8_t* curves[3] = {nullptr, nullptr, nullptr};
    ASSERT_EQ(ReadTrcTags(ctx, profile, curves), ORX_OK);
    for (int c = 0; c < (gray ? 1 : 3); ++c) {
      ASSERT_NE(curves[c], nullptr);
      // The curve tags follow the three colorant tags in the array, hence the step of 3.
      const std::vector<uint8_t> body = view.Body(Sig4(gray ? "kTRC" : rgbTags[3 + c]));
      EXPECT_EQ(LoadedCurveNumbers(curves[c]), FileCurveNumbers(body));
    }
    if (gray) {
      EXPECT_EQ(curves[1], nullptr);
    }
    for (uint8_t* curve : curves) Release(ctx, curve);
  }
  // Without this the test would pass even if the filter had skipped every file.
  EXPECT_GT(matrixProfiles, 0);
}

TEST(LoadLutTag, EveryLookupTableOfTheDebianProfiles) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no profiles under /usr/share/color/icc or argyll/ref";
  TestContext ctx;
  int loaded = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const IccFileView view(ReadFileBytes(path));
    const Bytes& file = view.bytes;
    // A profile header is 128 bytes, so shorter files have no complete header to classify.
    if (file.size() < 128) continue;
    const ProfileHeader header = HeaderOf(GetBe32(file, 12), GetBe32(file, 16), GetBe32(file, 20));
    uint32_t kind;
    // The kind is looked at only after a successful status, which is why it needs no starting
    // value. Abstract profiles are left out because their tag must be named by the caller, and the
    // loop below passes 0 for it.
    if (ClassifyProfile(&header, &kind) != 0 || kind == kKindAbstract) continue;
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    // Each direction and intent leads straight to the tag beside it. As absent tags are skipped
    // first, no fallback can put another table in its place.
    const struct {
      const char* tag;
      uint32_t direction, intent;
    } tables[] = {{"A2B0", 2, 1}, {"A2B1", 2, 2}, {"B2A0", 3, 1}, {"B2A2", 3, 3}, {"gamt", 5, 1}};
    for (const auto& t : tables) {
      const std::vector<uint8_t> stored = view.Body(Sig4(t.tag));
      if (stored.empty()) continue;
      uint8_t* body = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(LoadLutTag(ctx, profile, t.direction, t.intent, 0, 0, 0, 0, 0, &body, &size),
                ORX_OK)
          << t.tag;
      EXPECT_EQ(size, stored.size());
      EXPECT_EQ(GetNative32(body), GetBe32(stored, 0));
      // Byte 8 is the number of input channels, a single byte that the conversion must leave as it
      // is.
      EXPECT_EQ(body[8], stored[8]);
      Release(ctx, body);
      ++loaded;
    }
  }
  // At least one table must have been compared, or the loop has shown nothing.
  EXPECT_GT(loaded, 0);
}

TEST(ColorantAndCurveLoaders, LoadersAreCleanUnderAllocationFailures) {
  TestContext ctx;
  const std::vector<uint8_t> image = IccProfile(Sig4("mntr"), Sig4("RGB "))
                                         .Tag(Sig4("rXYZ"), XyzBody(1, 2, 3))
                                         .Tag(Sig4("gXYZ"), XyzBody(1, 2, 3))
                                         .Tag(Sig4("bXYZ"), XyzBody(1, 2, 3))
                                         .Tag(Sig4("rTRC"), CurveBody({1, 2}))
                                         .Tag(Sig4("gTRC"), CurveBody({3, 4}))
                                         .Tag(Sig4("bTRC"), ParametricBody(0, {0x20000}))
                                         .Tag(Sig4("A2B0"), LutABBody({}))
                                         .Build();
  // Opened once outside the lambda, so the lambda holds the work of the three loaders and not that
  // of opening.
  OpenedProfile profile(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    uint8_t* body = nullptr;
    uint32_t size;
    // Intent 2 asks for 'A2B1', which this profile lacks, so the route through the fallback to
    // 'A2B0' is exercised as well.
    OrxStatus s = LoadLutTag(c, profile, 2, 2, 0, 0, 0, 0, 0, &body, &size);
    // Returns without a release, relying on a failed load to leave nothing with the caller. The
    // same holds for the curves below.
    if (s != 0) return s;
    Release(c, body);
    uint8_t* curves[3] = {};
    if ((s = ReadTrcTags(c, profile, curves)) != 0) return s;
    for (uint8_t* curve : curves) Release(c, curve);
    int32_t colorants[9];
    // The colorants go into an array of the caller, so there is nothing to release after this
    // call.
    return ReadColorantTags(c, profile, colorants);
  });
}
