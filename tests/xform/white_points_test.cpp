// White points, viewing conditions and colorant matrices of a join's sides: every installed
// matrix/TRC profile against a double-precision computation from its own bytes, crafted
// private records and viewing-condition tags, and the matrices of table tags.
#include "xform/white_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "profile/tag_loaders.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

using Mat = std::array<double, 9>;
using Vec = std::array<double, 3>;

// Matrices here are row-major: row r, column c sits at 3 * r + c. Columns belong to the device
// colorants and rows to X, Y and Z, so entry 2 is blue's X and entry 8 is blue's Z.
constexpr Mat kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The published sRGB primaries relative to D65.
constexpr Mat kSrgbD65 = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                          0.0722, 0.0193, 0.1192, 0.9505};

// Returns a times b, so applying the product to a vector applies b first and then a. The product
// starts zeroed because the loops add into it.
Mat Mul(const Mat& a, const Mat& b) {
  Mat p{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) p[3 * r + c] += a[3 * r + k] * b[3 * k + c];
  return p;
}

Vec Apply(const Mat& a, const Vec& v) {
  Vec p{};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) p[r] += a[3 * r + k] * v[k];
  return p;
}

// Divides the adjugate by the determinant. The entries of cof are already in transposed order, so
// they are copied straight across, and the determinant reuses the first column of cof. The
// determinant is not tested for 0, so m has to be regular.
Mat Inverse(const Mat& m) {
  const Mat cof = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                   m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                   m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  const double det = m[0] * cof[0] + m[1] * cof[3] + m[2] * cof[6];
  Mat inv;
  for (int i = 0; i < 9; ++i) inv[i] = cof[i] / det;
  return inv;
}

// Multiplies row r by factors[r], which scales one output component, X, Y or Z, for all three
// colorants alike.
Mat ScaleRows(const Mat& m, const Vec& factors) {
  Mat out = m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] *= factors[r];
  return out;
}

// The row sums equal the matrix applied to (1, 1, 1), that is, the XYZ that full device white
// reaches.
Vec RowSums(const Mat& m) {
  return {m[0] + m[1] + m[2], m[3] + m[4] + m[5], m[6] + m[7] + m[8]};
}

// Reads a big-endian s15Fixed16 number. The cast to a signed type has to come before the division:
// the word 0xFFFFC000 becomes -16384 and gives -0.25, where the unsigned value would give nearly
// 65536.
double Fixed(const Bytes& b, uint64_t at) {
  return static_cast<int32_t>(GetBe32(b, at)) / 65536.0;
}
// Takes the offset of X itself. For an XYZ tag body that is 8, past the type signature and the
// reserved word.
Vec XyzAt(const Bytes& b, uint64_t at) {
  return {Fixed(b, at), Fixed(b, at + 4), Fixed(b, at + 8)};
}
Mat MatAt(const Bytes& b, uint64_t at) {
  Mat m;
  for (int i = 0; i < 9; ++i) m[i] = Fixed(b, at + 4 * i);
  return m;
}
// A white as the store hands it out: one whose Y is below 2 is a fraction of 100.
Vec Percent(Vec v) {
  // A white with Y 1.0 becomes Y 100, while one already stored with Y 100 passes unchanged. The
  // test looks at Y alone and then scales all three components, which keeps the chromaticity.
  if (v[1] < 2.0) {
    for (double& x : v) x *= 100.0;
  }
  return v;
}

// Widening float to double is exact, so tests may compare the result with == where the expected
// values fit a float.
Mat ToMat(const float m[9]) {
  Mat out;
  for (int i = 0; i < 9; ++i) out[i] = m[i];
  return out;
}

// The tolerance is absolute for expected entries up to 1 in size and relative above that. With
// 1e-3, an expected 0.5 allows 0.001 and an expected 4 allows 0.004.
void ExpectNear(const Mat& actual, const Mat& expected, double tolerance) {
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i])))
        << "entry " << i;
  }
}

// For whites the tolerance is absolute in the unit of the values, which is percent in the tests
// below.
void ExpectNear(const float actual[3], const Vec& expected, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Red, green, blue: the index into both arrays is also the column of the colorant matrix.
constexpr uint32_t kColorants[3] = {Sig4("rXYZ"), Sig4("gXYZ"), Sig4("bXYZ")};
constexpr uint32_t kCurves[3] = {Sig4("rTRC"), Sig4("gTRC"), Sig4("bTRC")};

bool IsMatrixTrc(const IccFileView& file) {
  for (int i = 0; i < 3; ++i) {
    const Bytes colorant = file.Body(kColorants[i]);
    // An XYZ body needs 8 bytes of signature and reserved word plus three 4-byte numbers, hence
    // 20. The size is tested first because the signature read needs at least 4 bytes.
    if (colorant.size() < 20 || GetBe32(colorant, 0) != Sig4("XYZ ")) return false;
    if (file.Body(kCurves[i]).empty()) return false;
  }
  return true;
}

// The white a matrix/TRC profile's device white is to reach: the connection's illuminant, or
// with private whites the media white its chad adapts from the illuminant, else its wtpt.
Vec TargetWhite(const IccFileView& file, uint32_t flags) {
  // The ICC header holds the illuminant of the connection space as three s15Fixed16 numbers from
  // byte 68.
  const Vec illuminant = XyzAt(file.bytes, 68);
  const Bytes chad = file.Body(Sig4("chad")), wtpt = file.Body(Sig4("wtpt"));
  Vec white = Percent(illuminant);
  // A chad body is 8 bytes of header plus nine 4-byte numbers, hence 44. It is tested before wtpt,
  // so a profile with both takes its white from the chad.
  if ((flags & kXformPrivateWhites) != 0 && chad.size() >= 44) {
    // The chad maps the original white to the illuminant, so its inverse takes the illuminant back
    // to that white.
    white = Apply(Inverse(MatAt(chad, 8)), Percent(illuminant));
  } else if ((flags & kXformPrivateWhites) != 0 && wtpt.size() >= 20) {
    white = Percent(XyzAt(wtpt, 8));
  }
  // Percent brought the stored forms to one scale. Dividing by 100 returns to Y near 1, the scale
  // of the colorants whose row sums are compared with this white.
  for (double& w : white) w /= 100.0;
  return white;
}

// Each colorant tag fills one column. Reading them as rows would give the transpose, whose row
// sums are not the white.
Mat StoredColorants(const IccFileView& file) {
  Mat m;
  for (int c = 0; c < 3; ++c) {
    const Vec column = XyzAt(file.Body(kColorants[c]), 8);
    for (int r = 0; r < 3; ++r) m[3 * r + c] = column[r];
  }
  return m;
}

// Leaves the remaining fields zero, so the view names no table tag and the matrix has to come from
// the colorants.
MappingView ColorantView(uint32_t direction) {
  MappingView view{};
  view.direction = direction;
  view.method = kMethodMatrixTrc;
  return view;
}

// Names the table by its signature. The intent stays 1 whatever tag is passed, so the signature
// alone tells two of these views apart when their direction is the same.
MappingView TableView(uint32_t tag, uint32_t direction = kDeviceToConnection) {
  MappingView view{};
  view.direction = direction;
  view.tableIntent = 1;
  view.tagSignature = tag;
  view.method = kMethodLut;
  return view;
}

struct ColorantResult {
  OrxStatus status;
  Mat matrix;
  Vec offsets;
};

ColorantResult Colorants(Context* ctx, ProfileRecord* profile, MappingView view, uint32_t flags) {
  float m[9], offsets[3];
  // Fills the outputs with 7 before the call, a value that none of the expected matrices or
  // offsets contains. An output left unwritten then shows as 7 instead of passing by chance as an
  // expected 0.
  std::fill(m, m + 9, 7.0f);
  std::fill(offsets, offsets + 3, 7.0f);
  const OrxStatus status = GetColorantMatrix(ctx, profile, view, m, offsets, flags);
  return {status, ToMat(m), {offsets[0], offsets[1], offsets[2]}};
}

}  // namespace

TEST(ColorantMatrix, InstalledMatrixTrcProfilesAgainstTheirBytes) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no profiles installed";
  TestContext ctx;
  int profiles = 0, withChad = 0;
  for (const std::string& path : paths) {
    const IccFileView file(ReadFileBytes(path));
    // Files that do not parse, lack the colorants or curves, or carry a 'qtmI' tag are passed
    // over, since the expectation below is computed from the plain colorant, chad and wtpt tags.
    if (!file.ok || !IsMatrixTrc(file) || !file.Body(Sig4("qtmI")).empty()) continue;
    SCOPED_TRACE(path);
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    ++profiles;
    if (file.Body(Sig4("chad")).size() >= 44) ++withChad;
    for (uint32_t callerVersion : {ORX_INTERFACE_VERSION, 0x02000000u}) {
      // The version is changed on the context after the profile is open, so one opened profile
      // answers for both callers.
      ctx->interfaceVersion = callerVersion;
      for (uint32_t flags : {0u, uint32_t{kXformPrivateWhites}}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags << " caller " << std::hex
                                        << callerVersion);
        // Set by the first direction and used by the other two, so kDeviceToConnection has to stay
        // first in the list. With another order the products would be taken with a zero matrix.
        Mat forward{};
        for (uint32_t direction : {kDeviceToConnection, kConnectionToDevice, kGamutCheck}) {
          SCOPED_TRACE(direction);
          const ColorantResult got = Colorants(ctx, profile, ColorantView(direction), flags);
          ASSERT_EQ(got.status, ORX_OK);
          for (double o : got.offsets) EXPECT_EQ(o, 0.0);
          if (direction == kDeviceToConnection) {
            // Device white reaches the white the flags choose, however the colorants are
            // adapted.
            forward = got.matrix;
            const Vec sums = RowSums(forward), white = TargetWhite(file, flags);
            // The row sums are tested, not the single entries, because every way of adapting the
            // colorants must bring device white to the same point while the entries differ between
            // methods.
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(sums[r], white[r], 2e-4) << "row " << r;
          } else {
            // Both other directions must return the inverse of the forward matrix, so multiplying
            // the two gives the identity. This also covers the gamut check, which takes the same
            // matrix as the way to the device.
            ExpectNear(Mul(got.matrix, forward), kIdentity, 1e-5);
          }
        }
      }
    }
    // Restores the current version so that the next profile is opened under it.
    ctx->interfaceVersion = ORX_INTERFACE_VERSION;
  }
  // These counts keep the test from passing when the installed files include no matrix/TRC
  // profile, or none whose chad decides the white.
  EXPECT_GT(profiles, 0);
  EXPECT_GT(withChad, 0);
}

// A version 4 profile's chad undoes the adaptation of its colorants to D50.
TEST(ColorantMatrix, ChadOfTheSrgbProfileGivesThePublishedD65Matrix) {
  const std::string path = "/usr/share/color/icc/colord/sRGB.icc";
  const Bytes bytes = ReadFileBytes(path);
  if (bytes.empty()) GTEST_SKIP() << path << " not installed";
  TestContext ctx;
  OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  const ColorantResult got =
      Colorants(ctx, profile, ColorantView(kDeviceToConnection), kXformPrivateWhites);
  ASSERT_EQ(got.status, ORX_OK);
  ExpectNear(got.matrix, kSrgbD65, 1e-3);
  // Without flag 8 the colorants stay relative to D50.
  const ColorantResult d50 = Colorants(ctx, profile, ColorantView(kDeviceToConnection), 0);
  ASSERT_EQ(d50.status, ORX_OK);
  // Entry 8 is blue's Z, where the two whites differ most: about 0.71 for colorants relative to
  // D50 against the published 0.9505. The gap of about 0.24 is well above the 0.1 asked for.
  EXPECT_GT(std::fabs(d50.matrix[8] - kSrgbD65[8]), 0.1);
}

// The reference sRGB profile is version 2 with D50 colorants and a D65 'wtpt': its header's
// signatures choose Bradford even for callers older than the version rule.
TEST(ColorantMatrix, SrgbSignaturesChooseBradford) {
  const std::string path = "/usr/share/color/argyll/ref/sRGB.icm";
  const Bytes bytes = ReadFileBytes(path);
  if (bytes.empty()) GTEST_SKIP() << path << " not installed";
  // Bytes 48 and 52 of an ICC header hold the device manufacturer and the device model. The
  // asserts make sure that the file has the pair this test depends on.
  ASSERT_EQ(GetBe32(bytes, 48), Sig4("IEC "));
  ASSERT_EQ(GetBe32(bytes, 52), Sig4("sRGB"));
  Bytes renamed = bytes;
  // Changes the manufacturer and leaves the model, so the two profiles differ in one word and any
  // difference in their matrices comes from it.
  PutBe32(renamed, 48, Sig4("none"));
  TestContext ctx;
  // An old caller version is needed here. Under the current version both profiles would take
  // Bradford, as the last step shows, and the signatures would make no difference.
  ctx->interfaceVersion = 0x02000000;
  OpenedProfile named(ctx, bytes, ORX_MODE_READ_ONLY);
  OpenedProfile unnamed(ctx, renamed, ORX_MODE_READ_ONLY);
  ASSERT_EQ(named.status(), ORX_OK);
  ASSERT_EQ(unnamed.status(), ORX_OK);
  const MappingView view = ColorantView(kDeviceToConnection);
  const ColorantResult bradford = Colorants(ctx, named, view, kXformPrivateWhites);
  ASSERT_EQ(bradford.status, ORX_OK);
  ExpectNear(bradford.matrix, kSrgbD65, 1e-3);
  // Without the signatures the rows are only rescaled to the white.
  const ColorantResult rows = Colorants(ctx, unnamed, view, kXformPrivateWhites);
  ASSERT_EQ(rows.status, ORX_OK);
  // Entry 2 is blue's X. Rescaling the rows leaves it near 0.1431 * 0.9505 / 0.9643 = 0.141, while
  // Bradford gives the published 0.1805, so a limit of 0.01 separates the two methods.
  EXPECT_GT(std::fabs(rows.matrix[2] - kSrgbD65[2]), 0.01);
  const IccFileView file(renamed);
  const Mat stored = StoredColorants(file);
  const Vec white = TargetWhite(file, kXformPrivateWhites), sums = RowSums(stored);
  // The expected matrix multiplies each stored row by target white over row sum. Every row then
  // adds up to the white, but the proportions of the colorants within a row stay as stored.
  ExpectNear(rows.matrix,
             ScaleRows(stored, {white[0] / sums[0], white[1] / sums[1], white[2] / sums[2]}), 2e-5);
  // A caller of the current interface takes Bradford for any profile of version 2.1 or later.
  ctx->interfaceVersion = ORX_INTERFACE_VERSION;
  // The same opened profile is asked again after just the caller's version changed, so the switch
  // to Bradford cannot come from the profile.
  const ColorantResult versioned = Colorants(ctx, unnamed, view, kXformPrivateWhites);
  ASSERT_EQ(versioned.status, ORX_OK);
  ExpectNear(versioned.matrix, kSrgbD65, 1e-3);
}

namespace {

// A matrix/TRC profile with D50 colorants (rows summing to the builder's header illuminant).
IccProfile ColorantProfile() {
  // A curve with no entries is the identity in ICC, so the curves add nothing to what the matrix
  // does.
  const Bytes curve = CurveBody({});
  // Returns the builder, not the finished bytes, so that a test can add its own tags before Build.
  // The X row adds up to 0.4361 + 0.3851 + 0.1431 = 0.9643, the Y row to 1.0 and the Z row to
  // 0.8249.
  return IccProfile(Sig4("mntr"), Sig4("RGB "))
      .Tag("rXYZ", XyzBody(S15Fixed16(0.4361), S15Fixed16(0.2225), S15Fixed16(0.0139)))
      .Tag("gXYZ", XyzBody(S15Fixed16(0.3851), S15Fixed16(0.7169), S15Fixed16(0.0971)))
      .Tag("bXYZ", XyzBody(S15Fixed16(0.1431), S15Fixed16(0.0606), S15Fixed16(0.7139)))
      .Tag("rTRC", curve)
      .Tag("gTRC", curve)
      .Tag("bTRC", curve);
}

Bytes Lut16WithMatrix(const Mat& m) {
  Bytes body = Lut16Body(3, 3, 2, 2, 2);
  // The matrix of an mft2 body starts at byte 12, after the signature, the reserved word and four
  // single bytes for channels, grid and padding. The nine words fill bytes 12 to 47. The cast
  // keeps the bit pattern of negative entries.
  for (int i = 0; i < 9; ++i) PutBe32(body, 12 + 4 * i, static_cast<uint32_t>(S15Fixed16(m[i])));
  return body;
}

Bytes Lut8WithMatrix(const Mat& m) {
  Bytes body = Lut8Body(3, 3, 2);
  // An mft1 body has its matrix at the same offset as mft2; the two layouts part after it.
  for (int i = 0; i < 9; ++i) PutBe32(body, 12 + 4 * i, static_cast<uint32_t>(S15Fixed16(m[i])));
  return body;
}

// Takes the matrix as raw s15Fixed16 words: nine entries in row order, then three offsets. An
// empty list builds a body with B curves alone. A matrix brings M curves with it, since the two
// elements go together in this tag type.
Bytes LutAB(bool aToB, std::vector<int32_t> matrix) {
  LutABSpec spec;
  spec.aToB = aToB;
  const Bytes curves = CurveSet({CurveBody({}), CurveBody({}), CurveBody({})});
  spec.bCurves = curves;
  if (!matrix.empty()) {
    spec.mCurves = curves;
    spec.matrix = std::move(matrix);
  }
  return LutABTableBody(spec);
}

// Every entry is a multiple of 1/65536 and also fits a float exactly, so the results can be
// compared with no tolerance. The matrix is not symmetric, so swapped rows and columns would show,
// and it includes negative entries and the smallest step, 1/65536.
constexpr Mat kOddMatrix = {1.5, -0.25, 0.0, 0.125, 1.0, -2.0, 1.0 / 65536, 0.0, 0.75};

}  // namespace

TEST(ColorantMatrix, TableTagsGiveTheirOwnMatrix) {
  // The same matrix as kOddMatrix in raw words, for example 0x18000 / 65536 = 1.5 and -0x4000 /
  // 65536 = -0.25. The last three words are the offsets 0.5, -0.125 and 1/65536.
  const std::vector<int32_t> words = {0x18000,  -0x4000, 0, 0x2000, 0x10000, -0x20000,
                                      1,        0,       0xC000, 0x8000, -0x2000, 1};
  struct Case {
    const char* name;
    Bytes body;
    uint32_t direction;
    Mat matrix;
    Vec offsets;
  };
  const Case cases[] = {
      {"mft2 matrix as s15Fixed16", Lut16WithMatrix(kOddMatrix), kDeviceToConnection, kOddMatrix,
       {0, 0, 0}},
      {"mft1 matrix as s15Fixed16", Lut8WithMatrix(kOddMatrix), kDeviceToConnection, kOddMatrix,
       {0, 0, 0}},
      {"mAB without matrix: identity", LutAB(true, {}), kDeviceToConnection, kIdentity, {0, 0, 0}},
      {"mAB matrix and offsets", LutAB(true, words), kDeviceToConnection, kOddMatrix,
       {0.5, -0.125, 1.0 / 65536}},
      {"mBA towards the device: not inverted", LutAB(false, words), kConnectionToDevice,
       kOddMatrix, {0.5, -0.125, 1.0 / 65536}},
  };
  TestContext ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tag the mapping recorded is read, not the intent-0 table.
    OpenedProfile profile(ctx,
                          ColorantProfile()
                              .Tag("A2B0", Lut16WithMatrix({2, 0, 0, 0, 2, 0, 0, 0, 2}))
                              .Tag("A2B1", c.body)
                              .Build(),
                          ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    // The signature stays A2B1 for the mBA case as well. What is read follows the recorded
    // signature, while the direction is passed to show that it does not turn a table's matrix into
    // its inverse.
    const ColorantResult got = Colorants(ctx, profile, TableView(Sig4("A2B1"), c.direction), 0);
    ASSERT_EQ(got.status, ORX_OK);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got.matrix[i], c.matrix[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.offsets[i], c.offsets[i]) << i;
  }
}

TEST(ColorantMatrix, UnusableTableTagFallsBackToTheColorants) {
  TestContext ctx;
  Bytes truncated = Lut16WithMatrix(kOddMatrix);
  // The cut at 60 bytes leaves the matrix, bytes 12 to 47, whole and removes table data behind it.
  // A readable matrix in a damaged table must therefore not be used; kOddMatrix would show up in
  // the comparison below.
  truncated.resize(60);
  OpenedProfile profile(ctx, ColorantProfile().Tag("A2B1", truncated).Build(),
                        ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  // The reference is taken in the same direction as the fallback below. The colorants are inverted
  // towards the device, so a reference for the other direction would not match.
  const ColorantResult colorants = Colorants(ctx, profile, ColorantView(kConnectionToDevice), 0);
  ASSERT_EQ(colorants.status, ORX_OK);
  // A2B1 is present but cut short, and A2B2 is not in the profile at all. Both must end in the
  // same colorant matrix, entry for entry.
  for (uint32_t tag : {Sig4("A2B1"), Sig4("A2B2")}) {
    const ColorantResult got = Colorants(ctx, profile, TableView(tag, kConnectionToDevice), 0);
    ASSERT_EQ(got.status, ORX_OK);
    EXPECT_EQ(got.matrix, colorants.matrix);
    EXPECT_EQ(got.offsets, (Vec{0, 0, 0}));
  }
  // With neither a table nor colorants there is nothing to fall back to, and the call reports the
  // missing tag.
  OpenedProfile bare(ctx, IccProfile(Sig4("mntr"), Sig4("RGB ")).Build(), ORX_MODE_READ_ONLY);
  EXPECT_EQ(Colorants(ctx, bare, TableView(Sig4("A2B1")), 0).status, ORX_ERR_TAG_NOT_FOUND);
}

// ---- Viewing conditions ------------------------------------------------------------------

namespace {

constexpr uint32_t kPrivateWhites = kXformPrivateWhites;
constexpr uint32_t kXyz = Sig4("XYZ ");
constexpr uint32_t kLab = Sig4("Lab ");
constexpr uint32_t kQrgb = Sig4("QRGB");

// The builder's header illuminant (D50) and the tags the cases may carry.
const Vec kHeaderWhite = {0xF6D6 / 655.36, 100.0, 0xD32D / 655.36};
constexpr Mat kChad = {1.0479, 0.0229, -0.0502, 0.0296, 0.9904, -0.0171, -0.0092, 0.0151, 0.7519};
// Stored with Y 1, as a fraction. The results are in percent, so the expected white is 100 times
// this.
constexpr Vec kWtpt = {0.9505, 1.0, 1.089};
// Unsigned words with 16 fraction bits, giving a white of about 98, 100 and 118 in percent. It
// lies far from the header's and the wtpt's white, so a result shows that the record was its
// source.
constexpr uint32_t kRecordWhite[3] = {64225, 65536, 77332};

// Passes the matrix through the rounding that its tag body applies, so expected values are
// computed from the numbers the profile holds and not from the decimal constants.
Mat Quantized(const Mat& m) {
  Mat q;
  for (int i = 0; i < 9; ++i) q[i] = S15Fixed16(m[i]) / 65536.0;
  return q;
}

// A private record of `bytes` bytes (at most 300): versions, white in words 61 to 63, the
// seven viewing-condition words from 67.
struct Record {
  // The size cuts the record short, and zeroed names one word to clear, with -1 for none. The
  // defaults let a case state just what it needs.
  Record(uint32_t writerVersion, uint32_t size = 300, std::array<uint32_t, 7> words = {},
         int zeroed = -1)
      : writer(writerVersion), bytes(size), conditions(words), zeroWord(zeroed) {}
  uint32_t writer;
  uint32_t bytes;
  std::array<uint32_t, 7> conditions;
  int zeroWord;
};

// Builds the full 75 words, 300 bytes, whatever size the record asks for; the size is applied when
// the record is written. The longest index used for the conditions is 73.
std::vector<uint32_t> RecordWords(const Record& r) {
  std::vector<uint32_t> w(75, 0);
  w[0] = 0x01070000;
  // Word 0 is the same in all records, so the cases differ in the writer version of word 1, which
  // decides how much of the record counts.
  w[1] = r.writer;
  for (int i = 0; i < 3; ++i) w[61 + i] = kRecordWhite[i];
  for (int i = 0; i < 7; ++i) w[67 + i] = r.conditions[i];
  // Has to come after the white and the conditions are filled in, or they would overwrite the 0.
  // The table uses it for word 62, the Y of the record's white.
  if (r.zeroWord >= 0) w[r.zeroWord] = 0;
  return w;
}

// Truncates instead of rounding. The values used here, such as 20.5 and 0.75, are exact in 16
// fraction bits, so nothing is lost and the results can be predicted exactly.
constexpr uint32_t U16(double v) { return static_cast<uint32_t>(v * 65536.0); }

struct View {
  double illuminantY, surroundY;
};

struct Tags {
  Tags(bool withChad = false, bool withWtpt = false, std::optional<View> viewTag = std::nullopt,
       std::optional<double> lumi = std::nullopt)
      : chad(withChad), wtpt(withWtpt), view(viewTag), lumiY(lumi) {}
  bool chad;
  bool wtpt;
  std::optional<View> view;
  std::optional<double> lumiY;
};

Bytes ViewBody(const View& v) {
  ByteWriter w = BE();
  w.sig("view").u32(0);
  // The illuminant comes first and the surround second. X and Z follow from Y at the proportions
  // of D50, so a case gives luminances alone.
  for (double x : {0.9642 * v.illuminantY, v.illuminantY, 0.8249 * v.illuminantY,
                   0.9642 * v.surroundY, v.surroundY, 0.8249 * v.surroundY}) {
    w.s15f16(x);
  }
  return w.u32(1);
}

// Adds the tags a case asks for and no others. Absence matters as much as presence here, since the
// tests check which source is taken next when one is missing.
Bytes TaggedImage(const Tags& t) {
  IccProfile p(Sig4("mntr"), Sig4("RGB "));
  if (t.chad) {
    ByteWriter chad = BE();
    chad.sig("sf32").u32(0);
    for (double v : kChad) chad.s15f16(v);
    p.Tag("chad", chad);
  }
  if (t.wtpt) {
    p.Tag("wtpt", XyzBody(S15Fixed16(kWtpt[0]), S15Fixed16(kWtpt[1]), S15Fixed16(kWtpt[2])));
  }
  if (t.view) p.Tag("view", ViewBody(*t.view));
  // X and Z stay 0 because the luminance is carried by Y.
  if (t.lumiY) p.Tag("lumi", XyzBody(0, S15Fixed16(*t.lumiY), 0));
  return p.Build();
}

// Names the source a white must come from, so a table row states the choice and ExpectedWhite
// supplies the numbers.
enum class White { kFromHeader, kFromWtpt, kFromChad, kFromRecord, kPrivateRgb };

Vec ExpectedWhite(White w) {
  switch (w) {
    case White::kFromHeader:
      return kHeaderWhite;
    case White::kFromWtpt: {
      Vec v;
      // Dividing by 655.36 undoes the 16 fraction bits and turns the result into percent in one
      // step: 65536 / 655.36 = 100.
      for (int i = 0; i < 3; ++i) v[i] = S15Fixed16(kWtpt[i]) / 655.36;
      return v;
    }
    case White::kFromChad:
      return Apply(Inverse(Quantized(kChad)), kHeaderWhite);
    case White::kFromRecord:
      return {kRecordWhite[0] / 655.36, kRecordWhite[1] / 655.36, kRecordWhite[2] / 655.36};
    case White::kPrivateRgb:
      // Close to the wtpt's white: Z is 108.91 here and about 108.90 there. The tolerance of 2e-3
      // used with these values is small enough to keep the two apart.
      return {95.05, 100.0, 108.91};
  }
  return {};
}

void ExpectConditions(const ViewingConditions& got, const ViewingConditions& want) {
  EXPECT_EQ(got.adaptationMethod, want.adaptationMethod);
  EXPECT_EQ(got.appearanceMode, want.appearanceMode);
  // The float fields are compared within a few units in the last place, the integer fields
  // exactly.
  EXPECT_FLOAT_EQ(got.adaptingLuminance, want.adaptingLuminance);
  EXPECT_FLOAT_EQ(got.backgroundLuminance, want.backgroundLuminance);
  EXPECT_EQ(got.surround, want.surround);
  EXPECT_FLOAT_EQ(got.adaptationWeight, want.adaptationWeight);
  EXPECT_EQ(got.keepNeutral, want.keepNeutral);
}

// A profile opened read-write so that its private record can be written through the setter.
struct ConditionsProfile {
  ConditionsProfile(TestContext& ctx, const Tags& tags, const std::optional<Record>& record)
      : ConditionsProfile(ctx, TaggedImage(tags), record) {}
  ConditionsProfile(TestContext& ctx, const Bytes& image, const std::optional<Record>& record)
      : profile(ctx, image, ORX_MODE_READ_WRITE) {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor. A failure is recorded and the test goes on.
    EXPECT_EQ(profile.status(), ORX_OK);
    if (record) {
      const std::vector<uint32_t> words = RecordWords(*record);
      // Passes the record's own size, so a record of 248 bytes ends after word 61 and lacks the Y
      // and Z of its white. A full-size record passes all 75 words.
      EXPECT_EQ(ORX_SetPrivateInfo(ctx, profile, words.data(), record->bytes), ORX_OK);
    }
  }
  OpenedProfile profile;
};

// In order: method, mode, La, Yb, surround, weight and neutral flag. Surround 1 is average, 2 dim
// and 3 dark, as the case names below show.
constexpr ViewingConditions kDefaults = {0, 0, 0.0f, 0.0f, 1, 1.0f, 0};
constexpr ViewingConditions kCie94Neutral = {3, 0, 0.0f, 0.0f, 1, 1.0f, 1};

// Identical to the next record except for the writer version, so a difference between their
// results comes from the version. Writer 1.7 gets default conditions where writer 1.8 has its
// seven words taken.
const Record kWriter107 = {0x01070000, 300, {4, 1, U16(64), U16(20.5), 2, U16(0.75), 1}};
const Record kWriter108 = {0x01080000, 300, {4, 1, U16(64), U16(20.5), 2, U16(0.75), 1}};
// With La 0 the view and lumi tags may fill in the conditions, which a nonzero La prevents.
// Method, mode, weight and neutral flag still come from the record, and its values differ from
// kWriter108 so the source can be told.
const Record kWriter108NoLa = {0x01080000, 300, {5, 1, 0, U16(18), 2, U16(0.5), 0}};
const Record kWriter104 = {0x01040000};
// Carries every tag the builder knows, so the cases with flag 8 clear show that the conditions
// ignore view and lumi even when both are present.
const Tags kAllTags = {true, true, View{100, 1}, 160.0};

}  // namespace

TEST(ViewingConditions, WhitesAndConditionsBySideFlagsAndRecord) {
  struct Case {
    const char* name;
    std::optional<Record> record;
    Tags tags;
    uint32_t tableBased, space, flags;
    White white;
    ViewingConditions conditions;
  };
  // A fifth of the reference luminance becomes La and the reference also divides the surround. A
  // table-based side uses the view's illuminant: 100 gives La 20, and 10 / 100 = 0.1 is dim. A
  // matrix/TRC side uses lumi: 160 gives La 32, and 16 / 160 = 0.1 is dim. Without lumi it uses
  // 80: La 16, and 4 / 80 = 0.05 is dark.
  const Case cases[] = {
      {"flag 8 clear, XYZ side", kWriter108, kAllTags, 0, kXyz, 0, White::kFromHeader, kDefaults},
      {"flag 8 clear, Lab side", kWriter108, kAllTags, 1, kLab, 0, White::kFromHeader, kDefaults},
      {"flag 8 clear, QRGB side of a writer before 1.8", kWriter107, kAllTags, 0, kQrgb, 0,
       White::kPrivateRgb, kCie94Neutral},
      {"flag 8 clear, QRGB side of a writer 1.8: the record's white", kWriter108, kAllTags, 1,
       kQrgb, 0, White::kFromRecord, kCie94Neutral},
      {"flag 8 clear, QRGB side without a record: chad", std::nullopt, kAllTags, 0, kQrgb, 0,
       White::kFromChad, kCie94Neutral},
      {"no record, table-based: header", std::nullopt, {true, true}, 1, kXyz, kPrivateWhites,
       White::kFromHeader, kDefaults},
      {"no record, matrix/TRC: chad before wtpt", std::nullopt, {true, true}, 0, kXyz,
       kPrivateWhites, White::kFromChad, kDefaults},
      {"no record, matrix/TRC: wtpt", std::nullopt, {false, true}, 0, kXyz, kPrivateWhites,
       White::kFromWtpt, kDefaults},
      {"no record, matrix/TRC, no white tags: header", std::nullopt, {}, 0, kXyz, kPrivateWhites,
       White::kFromHeader, kDefaults},
      {"writer 1.4 holding a white: not taken", kWriter104, {false, true}, 1, kXyz,
       kPrivateWhites, White::kFromHeader, kCie94Neutral},
      {"writer 1.4, matrix/TRC: wtpt", kWriter104, {false, true}, 0, kXyz, kPrivateWhites,
       White::kFromWtpt, kCie94Neutral},
      {"writer 1.5, 256 bytes: the record's white", Record{0x01050000, 256}, {true, true}, 1,
       kXyz, kPrivateWhites, White::kFromRecord, kCie94Neutral},
      {"writer 1.5, 248 bytes: words 62 and 63 missing", Record{0x01050000, 248}, {false, true},
       1, kXyz, kPrivateWhites, White::kFromWtpt, kCie94Neutral},
      {"writer 1.5, 244 bytes", Record{0x01050000, 244}, {false, true}, 1, kXyz, kPrivateWhites,
       White::kFromWtpt, kCie94Neutral},
      {"writer 1.5, word 62 zero", Record{0x01050000, 300, {}, 62}, {true, true}, 1, kXyz,
       kPrivateWhites, White::kFromChad, kCie94Neutral},
      {"flag 8, QRGB side of a writer 1.7, then the view", kWriter107, kAllTags, 0, kQrgb,
       kPrivateWhites, White::kPrivateRgb, {3, 0, 32.0f, 20.0f, 3, 1.0f, 1}},
      {"writer 1.8: the record's conditions; with La given no view is read", kWriter108,
       {false, false, View{100, 1}}, 1, kXyz, kPrivateWhites, White::kFromRecord,
       {4, 1, 64.0f, 20.5f, 2, 0.75f, 1}},
      {"La 0, table-based, view ratio 0.1: dim", kWriter108NoLa, {false, false, View{100, 10}}, 1,
       kXyz, kPrivateWhites, White::kFromRecord, {5, 1, 20.0f, 20.0f, 2, 0.5f, 0}},
      {"La 0, table-based, view ratio 0.06: dark", kWriter108NoLa, {false, false, View{50, 3}}, 1,
       kXyz, kPrivateWhites, White::kFromRecord, {5, 1, 10.0f, 20.0f, 3, 0.5f, 0}},
      {"La 0, table-based, view ratio 0.2: average", kWriter108NoLa, {false, false, View{50, 10}},
       1, kXyz, kPrivateWhites, White::kFromRecord, {5, 1, 10.0f, 20.0f, 1, 0.5f, 0}},
      {"matrix/TRC without lumi: La 16, surround over 80", std::nullopt,
       {false, false, View{1000, 8}}, 0, kXyz, kPrivateWhites, White::kFromHeader,
       {0, 0, 16.0f, 20.0f, 2, 1.0f, 0}},
      {"matrix/TRC without lumi: 4 / 80 is dark", std::nullopt, {false, false, View{1000, 4}}, 0,
       kXyz, kPrivateWhites, White::kFromHeader, {0, 0, 16.0f, 20.0f, 3, 1.0f, 0}},
      {"matrix/TRC with lumi: surround over 5 La", std::nullopt,
       {false, false, View{1000, 16}, 160.0}, 0, kXyz, kPrivateWhites, White::kFromHeader,
       {0, 0, 32.0f, 20.0f, 2, 1.0f, 0}},
      {"table-based: lumi not read", std::nullopt, {false, false, View{1000, 16}, 160.0}, 1, kXyz,
       kPrivateWhites, White::kFromHeader, {0, 0, 200.0f, 20.0f, 3, 1.0f, 0}},
      {"lumi without view: La and Yb, surround of the record", kWriter108NoLa,
       {false, false, std::nullopt, 200.0}, 0, kXyz, kPrivateWhites, White::kFromRecord,
       {5, 1, 40.0f, 20.0f, 2, 0.5f, 0}},
      {"table-based, lumi without view: nothing", std::nullopt,
       {false, false, std::nullopt, 200.0}, 1, kXyz, kPrivateWhites, White::kFromHeader, kDefaults},
      {"view illuminant Y 0: no ratio", std::nullopt, {false, false, View{0, 0}}, 1, kXyz,
       kPrivateWhites, White::kFromHeader, {0, 0, 0.0f, 20.0f, 1, 1.0f, 0}},
      {"view illuminant Y 0: the record's surround stays", kWriter108NoLa,
       {false, false, View{0, 5}}, 1, kXyz, kPrivateWhites, White::kFromRecord,
       {5, 1, 0.0f, 20.0f, 2, 0.5f, 0}},
      {"lumi Y 0: no ratio", std::nullopt, {false, false, View{100, 0}, 0.0}, 0, kXyz,
       kPrivateWhites, White::kFromHeader, {0, 0, 0.0f, 20.0f, 1, 1.0f, 0}},
      {"negative surround Y: dark", std::nullopt, {false, false, View{100, -8}}, 0, kXyz,
       kPrivateWhites, White::kFromHeader, {0, 0, 16.0f, 20.0f, 3, 1.0f, 0}},
      {"writer 1.8, 12 bytes: the words it lacks read as 0", Record{0x01080000, 12},
       {false, true}, 1, kXyz, kPrivateWhites, White::kFromWtpt, {0, 0, 0.0f, 0.0f, 0, 0.0f, 0}},
  };
  TestContext ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConditionsProfile p(ctx, c.tags, c.record);
    // No expected white has a negative component, so one the call leaves unwritten fails the
    // comparison.
    float white[3] = {-1, -1, -1};
    ViewingConditions conditions{};
    ASSERT_EQ(GetViewingConditions(ctx, c.tableBased, p.profile, c.space, white, &conditions,
                                   c.flags),
              ORX_OK);
    ExpectNear(white, ExpectedWhite(c.white), 2e-3);
    ExpectConditions(conditions, c.conditions);
  }
}

// With flag 8 clear nothing but the header is consulted: a read-only file profile makes no
// file call, where flag 8 reads its view and lumi tags.
TEST(ViewingConditions, NoTagReadWithoutFlag8) {
  TempDir dir;
  const std::string path = dir.File("view.icc");
  // The profile is written to disk so that reading its tags goes through the context's file
  // callbacks, which the log records. An image in memory would leave nothing to observe.
  ASSERT_TRUE(WriteFileBytes(path, TaggedImage({false, false, View{1000, 16}, 160.0})));
  FileCallLog log(ContextCallbacks{});
  const ContextCallbacks files = log.Callbacks();
  TestContext ctx(&files);
  OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  float white[3];
  ViewingConditions conditions;
  for (uint32_t space : {kXyz, kLab}) {
    // Opening the profile makes file calls of its own. Clearing the log here leaves just those of
    // the next request.
    log.calls.clear();
    ASSERT_EQ(GetViewingConditions(ctx, 0, profile, space, white, &conditions, 0), ORX_OK);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.calls.empty()) << log.calls.front();
    ExpectConditions(conditions, kDefaults);
  }
  log.calls.clear();
  // The counterpart that gives the empty log its meaning: the same profile and log do record calls
  // once flag 8 asks for the tags.
  ASSERT_EQ(GetViewingConditions(ctx, 0, profile, kXyz, white, &conditions, kPrivateWhites),
            ORX_OK);
  EXPECT_FALSE(log.calls.empty());
  // From lumi 160, La is 160 / 5 = 32, and the surround 16 / 160 = 0.1 is dim, so both tags were
  // read.
  ExpectConditions(conditions, {0, 0, 32.0f, 20.0f, 2, 1.0f, 0});
}

TEST(WhitePoints, SingularChadIsRefused) {
  TestContext ctx;
  ByteWriter chad = BE();
  chad.sig("sf32").u32(0);
  // The second row is twice the first, so the determinant is 0. The entries are whole numbers and
  // survive s15Fixed16 exactly; rounding could otherwise make the stored matrix slightly regular.
  for (double v : {1.0, 2.0, 3.0, 2.0, 4.0, 6.0, 0.0, 0.0, 1.0}) chad.s15f16(v);
  OpenedProfile profile(ctx, ColorantProfile().Tag("chad", chad).Build(), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  float white[3];
  // The matrix is passed in directly here, while the next two calls must find the same one in the
  // profile's chad tag and hand on the same error.
  EXPECT_EQ(GetUnadaptedWhitePoint(ctx, profile, singular, white), ORX_ERR_SINGULAR_MATRIX);
  ViewingConditions conditions;
  EXPECT_EQ(GetViewingConditions(ctx, 0, profile, kXyz, white, &conditions, kPrivateWhites),
            ORX_ERR_SINGULAR_MATRIX);
  EXPECT_EQ(Colorants(ctx, profile, ColorantView(kDeviceToConnection), kPrivateWhites).status,
            ORX_ERR_SINGULAR_MATRIX);
  // Without flag 8 the chad plays no part.
  EXPECT_EQ(Colorants(ctx, profile, ColorantView(kDeviceToConnection), 0).status, ORX_OK);
  // A regular chad is undone on the header illuminant.
  const Mat q = Quantized(kChad);
  // Uses the rounded entries, since ExpectedWhite inverts the rounded matrix too and both sides
  // then start from the same numbers.
  float regular[9];
  for (int i = 0; i < 9; ++i) regular[i] = static_cast<float>(q[i]);
  ASSERT_EQ(GetUnadaptedWhitePoint(ctx, profile, regular, white), ORX_OK);
  ExpectNear(white, ExpectedWhite(White::kFromChad), 2e-3);
}

TEST(WhitePoints, NoContextAndFailingAllocations) {
  TestContext ctx;
  // The record has La 0, so this request goes on from the record to the view and lumi tags and
  // covers the allocations of all three.
  ConditionsProfile recorded(ctx, kAllTags, kWriter108NoLa);
  OpenedProfile withChad(ctx, TaggedImage({true, true, View{100, 10}, 160.0}),
                         ORX_MODE_READ_ONLY);
  // Holds colorants as well as the table, so an unreadable table would quietly fall back to them.
  // The check at the end of the test rules that out.
  OpenedProfile table(ctx, ColorantProfile().Tag("A2B1", LutAB(true, {})).Build(),
                      ORX_MODE_READ_ONLY);
  ConditionsProfile colorants(ctx, ColorantProfile().Build(), kWriter108);
  ByteWriter chad = BE();
  chad.sig("sf32").u32(0);
  for (double v : kChad) chad.s15f16(v);
  OpenedProfile colorantsWithChad(ctx, ColorantProfile().Tag("chad", chad).Build(),
                                  ORX_MODE_READ_ONLY);
  // The operations share these outputs by reference and overwrite them on each run. Their contents
  // are not examined until the final call has filled them again.
  float white[3], matrix[9], offsets[3], chadValues[9];
  for (int i = 0; i < 9; ++i) chadValues[i] = static_cast<float>(kChad[i]);
  ViewingConditions conditions;
  // Each operation takes its context as an argument and does not capture ctx, which lets the
  // helpers decide the context it runs with. They return the status, so a refusal or a failed
  // allocation can be told from success.
  const std::vector<std::pair<const char*, std::function<OrxStatus(Context*)>>> ops = {
      {"viewing conditions with a record",
       [&](Context* c) {
         return GetViewingConditions(c, 0, recorded.profile, kXyz, white, &conditions,
                                     kPrivateWhites);
       }},
      {"viewing conditions from chad, view and lumi",
       [&](Context* c) {
         return GetViewingConditions(c, 0, withChad, kXyz, white, &conditions, kPrivateWhites);
       }},
      {"unadapted white",
       [&](Context* c) { return GetUnadaptedWhitePoint(c, withChad, chadValues, white); }},
      {"colorant matrix of a table",
       [&](Context* c) {
         return GetColorantMatrix(c, table, TableView(Sig4("A2B1")), matrix, offsets, 0);
       }},
      {"colorant matrix with a record",
       [&](Context* c) {
         return GetColorantMatrix(c, colorants.profile, ColorantView(kConnectionToDevice), matrix,
                                  offsets, kPrivateWhites);
       }},
      {"colorant matrix through chad",
       [&](Context* c) {
         // The gamut check needs the inverse of the adapted colorants, so this run covers the
         // chad, the adaptation and the inversion in one request.
         return GetColorantMatrix(c, colorantsWithChad, ColorantView(kGamutCheck), matrix,
                                  offsets, kPrivateWhites);
       }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    ExpectNoContext(op);
    ExpectCleanUnderAllocationFailures(ctx, op);
  }
  // The table case really ran the table path: identity and zero offsets, not the colorants.
  ASSERT_EQ(GetColorantMatrix(ctx, table, TableView(Sig4("A2B1")), matrix, offsets, 0), ORX_OK);
  // The colorants would put 0.4361 in entry 0 where the table without a matrix gives exactly 1, so
  // equality with the identity tells the two paths apart.
  EXPECT_EQ(ToMat(matrix), kIdentity);
}
