// Fixed-point matrix and TRC stages: real RGB profiles' colorants and curves (read here from
// the installed profiles) against a double-precision evaluation of the same profile and, in
// the 64-bit builds, against Little CMS running the profile; exact fixed-point behaviour on
// sums the test controls; the curve sampler against the ICC parametric functions.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pixel_stage_harness.h"
#include "stages/stage.h"
#include "support/cielab.h"
#include "support/test_alloc.h"
#include "xform/element_list.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

using namespace orx;
using namespace orx::test;

namespace {

const StageOps kMatrixTrc{&PrepareMatrixTrc, &ApplyMatrixTrc, &DisposeMatrixTrc};
const StageOps kMatrixTrcGamut{&PrepareMatrixTrc, &ApplyMatrixTrcGamut, &DisposeMatrixTrc};
const StageOps kXyzToLab8{&PrepareXyzToLab8, &ApplyXyzToLab8, &DisposeXyzToLab8};
const StageOps kXyzToLab11{&PrepareXyzToLab11, &ApplyXyzToLab11, &DisposeXyzToLab11};

// ---- ICC parametric functions (types 0 to 4), forward, on [0, 1] ----

double IccParametric(unsigned type, const double* p /* g a b c d e f */, double x) {
  const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  switch (type) {
    case 0:
      return std::pow(x, g);
    case 1:
      return x >= -b / a ? std::pow(a * x + b, g) : 0.0;
    case 2:
      return x >= -b / a ? std::pow(a * x + b, g) + c : c;
    case 3:
      return x >= d ? std::pow(a * x + b, g) : c * x;
    case 4:
      return x >= d ? std::pow(a * x + b, g) + e : c * x + f;
  }
  return NAN;
}

// ---- A reader for the matrix/TRC tags of an RGB profile ----

struct Trc {
  enum Kind { kGamma, kTable, kParametric } kind = kGamma;
  unsigned type = 0;                    // parametric function type
  double p[7] = {1, 1, 0, 0, 0, 0, 0};  // g a b c d e f
  std::vector<uint16_t> table;

  double operator()(double x) const {
    if (kind == kTable) {
      if (table.size() == 1) return x;  // not produced: one entry is a gamma
      const double pos = x * double(table.size() - 1);
      const size_t i = std::min<size_t>(size_t(pos), table.size() - 2);
      const double t = pos - double(i);
      return (table[i] + (table[i + 1] - double(table[i])) * t) / 65535.0;
    }
    return std::clamp(IccParametric(type, p, x), 0.0, 1.0);
  }
};

struct RgbProfile {
  double colorant[3][3] = {};  // colorant[c] = XYZ of channel c
  Trc trc[3];
};

class ByteReader {
 public:
  explicit ByteReader(std::vector<uint8_t> bytes) : b_(std::move(bytes)) {}
  bool Has(uint64_t offset, uint64_t size) const {
    return offset <= b_.size() && size <= b_.size() - offset;
  }
  uint32_t U32(uint64_t o) const {
    return uint32_t(b_[o]) << 24 | uint32_t(b_[o + 1]) << 16 | uint32_t(b_[o + 2]) << 8 | b_[o + 3];
  }
  uint16_t U16(uint64_t o) const { return uint16_t(b_[o] << 8 | b_[o + 1]); }
  double S15(uint64_t o) const { return int32_t(U32(o)) / 65536.0; }

 private:
  std::vector<uint8_t> b_;
};

constexpr uint32_t Sig(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// Offset and size of a tag, checked against the file.
bool FindTag(const ByteReader& r, uint32_t signature, uint64_t* offset, uint64_t* size) {
  if (!r.Has(128, 4)) return false;
  const uint32_t count = r.U32(128);
  for (uint64_t i = 0; i < count && r.Has(132 + 12 * i, 12); ++i) {
    if (r.U32(132 + 12 * i) != signature) continue;
    *offset = r.U32(136 + 12 * i);
    *size = r.U32(140 + 12 * i);
    return r.Has(*offset, *size);
  }
  return false;
}

bool ReadTrc(const ByteReader& r, uint64_t o, uint64_t size, Trc* trc) {
  if (size < 12) return false;
  if (r.U32(o) == Sig("curv")) {
    const uint32_t n = r.U32(o + 8);
    if (!r.Has(o + 12, uint64_t{n} * 2) || uint64_t{n} * 2 + 12 > size) return false;
    if (n <= 1) {
      trc->kind = Trc::kGamma;
      trc->type = 0;
      trc->p[0] = n == 0 ? 1.0 : r.U16(o + 12) / 256.0;
      return true;
    }
    trc->kind = Trc::kTable;
    for (uint32_t i = 0; i < n; ++i) trc->table.push_back(r.U16(o + 12 + 2 * i));
    return true;
  }
  if (r.U32(o) == Sig("para")) {
    static constexpr unsigned kCount[] = {1, 3, 4, 5, 7};
    const unsigned type = r.U16(o + 8);
    if (type > 4 || 12 + 4 * uint64_t{kCount[type]} > size) return false;
    trc->kind = type == 0 ? Trc::kGamma : Trc::kParametric;
    trc->type = type;
    for (unsigned i = 0; i < kCount[type]; ++i) trc->p[i] = r.S15(o + 12 + 4 * i);
    return true;
  }
  return false;
}

bool ReadRgbProfile(const std::string& path, RgbProfile* profile) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const ByteReader r(std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), {}));
  const uint32_t colorants[3] = {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ")};
  const uint32_t curves[3] = {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")};
  for (unsigned c = 0; c < 3; ++c) {
    uint64_t o = 0, size = 0;
    if (!FindTag(r, colorants[c], &o, &size) || size < 20 || r.U32(o) != Sig("XYZ ")) return false;
    for (unsigned k = 0; k < 3; ++k) profile->colorant[c][k] = r.S15(o + 8 + 4 * k);
    if (!FindTag(r, curves[c], &o, &size) || !ReadTrc(r, o, size, &profile->trc[c])) return false;
  }
  return true;
}

// ---- The stage record for a profile ----

enum class CurveSource { kCurveKinds, kCurveTable };

// Parameters of the profile's RGB to XYZ11 (white Y at 1023.5: the coefficients halved).
struct ProfileParams {
  MatrixTrcParams params{};
  std::vector<uint16_t> curveTable;
};

bool MakeParams(const RgbProfile& profile, CurveSource source, uint16_t inputBits,
                ProfileParams* out) {
  MatrixTrcParams& p = out->params;
  p.inputBits = inputBits;
  p.outputBits = 11;
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned c = 0; c < 3; ++c) p.matrix[3 * r + c] = float(profile.colorant[c][r]);
  p.encoding = kMatrixHalved;
  if (source == CurveSource::kCurveTable) {
    const uint32_t entries = 1u << inputBits;
    out->curveTable.resize(3 * entries);
    for (unsigned c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < entries; ++i)
        out->curveTable[c * entries + i] =
            uint16_t(std::lround(profile.trc[c](double(i) / (entries - 1)) * 65535.0));
    p.curveTable = out->curveTable.data();
    p.curveTableBits = 16;
    return true;
  }
  for (unsigned c = 0; c < 3; ++c) {
    const Trc& t = profile.trc[c];
    if (t.kind == Trc::kTable) return false;
    p.gamma[c] = float(t.p[0]);
    p.curveKind[c] = uint16_t(t.type);
    for (unsigned k = 0; k < 6; ++k) p.curveParams[c][k] = float(t.p[1 + k]);
  }
  return true;
}

struct ProfileCase {
  const char* name;
  const char* path;
  CurveSource source;
  uint16_t bits;  // input bits; the chain then runs on 8-bit or 11-bit Lab
  unsigned gridStep;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

const ProfileCase kProfileCases[] = {
    {"sRGBTables8", "/usr/share/color/icc/sRGB.icc", CurveSource::kCurveTable, 8, 5},
    {"sRGBTables11", "/usr/share/color/icc/sRGB.icc", CurveSource::kCurveTable, 11, 41},
    {"sRGBParametric8", "/usr/share/color/icc/colord/sRGB.icc", CurveSource::kCurveKinds, 8, 5},
    {"sRGBParametric11", "/usr/share/color/icc/colord/sRGB.icc", CurveSource::kCurveKinds, 11, 41},
    {"AdobeGamma8", "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", CurveSource::kCurveKinds,
     8, 5},
    {"AdobeGammaAsTable8", "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc",
     CurveSource::kCurveTable, 8, 5},
    {"ProPhotoGamma11", "/usr/share/color/icc/colord/ProPhotoRGB.icc", CurveSource::kCurveKinds, 11,
     41},
    {"Rec709Tables8", "/usr/share/color/icc/colord/Rec709.icc", CurveSource::kCurveTable, 8, 5},
};

std::vector<WorkPixel4> RgbGrid(unsigned max, unsigned step) {
  std::vector<unsigned> v;
  for (unsigned x = 0; x < max; x += step) v.push_back(x);
  v.push_back(max);
  std::vector<WorkPixel4> grid;
  for (unsigned r : v)
    for (unsigned g : v)
      for (unsigned b : v) grid.push_back(Pixel(0x5A5A, uint16_t(r), uint16_t(g), uint16_t(b)));
  return grid;
}

// XYZ (white Y = 1) of an RGB pixel through the profile, in double precision.
void ProfileXyz(const RgbProfile& profile, const WorkPixel4& in, double inMax, double xyz[3]) {
  double linear[3];
  for (unsigned c = 0; c < 3; ++c) linear[c] = profile.trc[c](in.slot[1 + c] / inMax);
  for (unsigned r = 0; r < 3; ++r) {
    xyz[r] = 0;
    for (unsigned c = 0; c < 3; ++c) xyz[r] += profile.colorant[c][r] * linear[c];
  }
}

void LabOfXyz(const double xyz[3], double lab[3]) { orx::test::cielab::XyzToLab(xyz, lab); }

class MatrixTrcProfile : public ::testing::TestWithParam<ProfileCase> {
 protected:
  void SetUp() override {
    const ProfileCase& c = GetParam();
    if (!ReadRgbProfile(c.path, &profile_)) GTEST_SKIP() << c.path << " is not installed";
    ASSERT_TRUE(MakeParams(profile_, c.source, c.bits, &params_));
    inMax_ = double((1u << c.bits) - 1);
    inputs_ = RgbGrid((1u << c.bits) - 1, c.gridStep);
  }
  RgbProfile profile_;
  ProfileParams params_;
  double inMax_ = 0;
  std::vector<WorkPixel4> inputs_;
};

#ifdef ORX_HAVE_LCMS2
// Little CMS running the profile from RGB (0 to 1) to the connection space, as a black box.
class LcmsTransform {
 public:
  LcmsTransform(const char* path, bool lab) {
    rgb_ = cmsOpenProfileFromFile(path, "r");
    pcs_ = lab ? cmsCreateLab4Profile(nullptr) : cmsCreateXYZProfile();
    if (rgb_ != nullptr && pcs_ != nullptr) {
      transform_ =
          cmsCreateTransform(rgb_, TYPE_RGB_DBL, pcs_, lab ? TYPE_Lab_DBL : TYPE_XYZ_DBL,
                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    }
  }
  ~LcmsTransform() {
    if (transform_ != nullptr) cmsDeleteTransform(transform_);
    if (pcs_ != nullptr) cmsCloseProfile(pcs_);
    if (rgb_ != nullptr) cmsCloseProfile(rgb_);
  }
  LcmsTransform(const LcmsTransform&) = delete;
  LcmsTransform& operator=(const LcmsTransform&) = delete;
  bool ok() const { return transform_ != nullptr; }
  void Run(const WorkPixel4& in, double inMax, double out[3]) const {
    const double rgb[3] = {in.slot[1] / inMax, in.slot[2] / inMax, in.slot[3] / inMax};
    cmsDoTransform(transform_, rgb, out, 1);
  }

 private:
  cmsHPROFILE rgb_ = nullptr;
  cmsHPROFILE pcs_ = nullptr;
  cmsHTRANSFORM transform_ = nullptr;
};
#endif

// RGB to XYZ alone, at 8 and 11 output bits (the white's Y at half the range, as XYZ travels
// between stages), against the profile evaluated in double precision and by Little CMS. The
// sum, in sixteenths of a code, is rounded up from 5/16, which alone strays by up to 11/16;
// the rounded terms and the sampled curves may add up to another 1/16.
TEST_P(MatrixTrcProfile, XyzMatchesTheProfile) {
#ifdef ORX_HAVE_LCMS2
  LcmsTransform lcms(GetParam().path, false);
  ASSERT_TRUE(lcms.ok());
#endif
  for (const uint16_t outputBits : {uint16_t{8}, uint16_t{11}}) {
    SCOPED_TRACE(outputBits);
    TestContext context;
    MatrixTrcParams p = params_.params;
    p.outputBits = outputBits;
    const double half = ((1u << outputBits) - 1) / 2.0;
    PreparedStage stage(context, kMatrixTrc, &p);
    ASSERT_EQ(stage.status(), ORX_OK);
    const std::vector<WorkPixel4> xyz = stage.Applied(inputs_);
    for (size_t i = 0; i < inputs_.size(); ++i) {
      double ref[3];
      ProfileXyz(profile_, inputs_[i], inMax_, ref);
      ASSERT_EQ(xyz[i].slot[0], 0x5A5A);
      for (unsigned r = 0; r < 3; ++r) {
        ASSERT_LE(std::fabs(xyz[i].slot[1 + r] - ref[r] * half), 0.75)
            << inputs_[i] << " channel " << r << ": " << xyz[i].slot[1 + r] << ", reference "
            << ref[r] * half;
      }
#ifdef ORX_HAVE_LCMS2
      double other[3];
      lcms.Run(inputs_[i], inMax_, other);
      for (unsigned r = 0; r < 3; ++r) {
        ASSERT_LE(std::fabs(xyz[i].slot[1 + r] - other[r] * half), 1.0)
            << inputs_[i] << " channel " << r << ": " << xyz[i].slot[1 + r] << ", Little CMS "
            << other[r] * half;
      }
#endif
    }
  }
}

// The gamut member gives the same values (rounding up from 4/16 instead of 5/16) in slots 0
// to 2, and no colour of the profile leaves the XYZ range.
TEST_P(MatrixTrcProfile, GamutMemberAgrees) {
  TestContext context;
  PreparedStage plain(context, kMatrixTrc, &params_.params);
  PreparedStage gamut(context, kMatrixTrcGamut, &params_.params);
  ASSERT_EQ(plain.status(), ORX_OK);
  ASSERT_EQ(gamut.status(), ORX_OK);
  const std::vector<WorkPixel4> a = plain.Applied(inputs_);
  const std::vector<WorkPixel4> b = gamut.Applied(inputs_);
  for (size_t i = 0; i < a.size(); ++i) {
    for (unsigned r = 0; r < 3; ++r) ASSERT_LE(std::abs(a[i].slot[1 + r] - b[i].slot[r]), 1);
    ASSERT_EQ(b[i].slot[3], 0) << inputs_[i];
  }
}

// The chain RGB -> XYZ11 -> Lab (the XYZ-to-Lab stage with the D50 white; 8-bit Lab after
// 8-bit RGB, 11-bit Lab after 11-bit RGB). XYZ11 carries a code of 1/1023.5 of the white,
// which near black moves a and b by up to four 8-bit codes, so the Lab is held to the band
// that the XYZ stage's own error allows: the Lab of every XYZ within 0.75 code of the
// reference XYZ, widened by one code of the Lab table's rounding. References: the profile
// and CIELAB in double precision, and in the 64-bit builds Little CMS's XYZ of the profile
// with its own XYZ-to-Lab conversion.
TEST_P(MatrixTrcProfile, LabChainMatchesTheProfile) {
  const ProfileCase& c = GetParam();
  TestContext context;
  const bool lab11 = c.bits == 11;
  const WhitePointConversionPayload white{{96.42f, 100.0f, 82.49f}, 11, uint16_t(lab11 ? 11 : 8)};
  PreparedStage matrix(context, kMatrixTrc, &params_.params);
  PreparedStage lab(context, lab11 ? kXyzToLab11 : kXyzToLab8, &white);
  ASSERT_EQ(matrix.status(), ORX_OK);
  ASSERT_EQ(lab.status(), ORX_OK);
  std::vector<WorkPixel4> out = inputs_;
  matrix.Apply(out);
  lab.Apply(out);

  using LabFn = void (*)(const double xyz[3], double lab[3]);
  const double perUnit[3] = {lab11 ? 20.47 : 2.55, lab11 ? 8.0 : 1.0, lab11 ? 8.0 : 1.0};
  const double offset[3] = {0, lab11 ? 1024.0 : 128.0, lab11 ? 1024.0 : 128.0};
  const double max = lab11 ? 2047.0 : 255.0;
  // Each of L, a, b is monotonic in X, Y and Z, so the band's ends lie at corners of the box.
  auto expectInBand = [&](const WorkPixel4& in, const WorkPixel4& got, const double xyz[3],
                          LabFn toLab, const char* reference) {
    const double d = 0.75 / 1023.5;
    const double corners[3][2][3] = {
        {{xyz[0], xyz[1] - d, xyz[2]}, {xyz[0], xyz[1] + d, xyz[2]}},
        {{xyz[0] - d, xyz[1] + d, xyz[2]}, {xyz[0] + d, xyz[1] - d, xyz[2]}},
        {{xyz[0], xyz[1] - d, xyz[2] + d}, {xyz[0], xyz[1] + d, xyz[2] - d}}};
    for (unsigned ch = 0; ch < 3; ++ch) {
      double low[3], high[3];
      toLab(corners[ch][0], low);
      toLab(corners[ch][1], high);
      auto code = [&](double v) { return std::clamp(v * perUnit[ch] + offset[ch], 0.0, max); };
      const double v = got.slot[1 + ch];
      ASSERT_TRUE(v >= code(low[ch]) - 1.0 && v <= code(high[ch]) + 1.0)
          << in << " channel " << ch << ": " << v << ", " << reference << " band " << code(low[ch])
          << " to " << code(high[ch]);
    }
  };
#ifdef ORX_HAVE_LCMS2
  LcmsTransform lcms(c.path, false);
  ASSERT_TRUE(lcms.ok());
  const LabFn lcmsLab = [](const double xyz[3], double labOut[3]) {
    const cmsCIEXYZ in{xyz[0], xyz[1], xyz[2]};
    cmsCIELab l;
    cmsXYZ2Lab(cmsD50_XYZ(), &l, &in);
    labOut[0] = l.L, labOut[1] = l.a, labOut[2] = l.b;
  };
#endif
  for (size_t i = 0; i < inputs_.size(); ++i) {
    double xyz[3];
    ProfileXyz(profile_, inputs_[i], inMax_, xyz);
    expectInBand(inputs_[i], out[i], xyz, &LabOfXyz, "reference");
#ifdef ORX_HAVE_LCMS2
    lcms.Run(inputs_[i], inMax_, xyz);
    expectInBand(inputs_[i], out[i], xyz, lcmsLab, "Little CMS");
#endif
    if (HasFatalFailure()) return;
  }
}

TEST_P(MatrixTrcProfile, CountsZeroOneAndChunkAgree) {
  TestContext context;
  PreparedStage stage(context, kMatrixTrc, &params_.params);
  ASSERT_EQ(stage.status(), ORX_OK);
  const uint16_t max = uint16_t(inMax_);
  ExpectCountsAgree(stage, {Pixel(3, max, max, max), Pixel(3, 0, 0, 0), Pixel(3, max, 0, max / 3),
                            Pixel(3, 1, 2, 3)});
  PreparedStage gamut(context, kMatrixTrcGamut, &params_.params);
  ExpectCountsAgree(gamut, {Pixel(3, max, max, max), Pixel(3, 0, 1, 0)});
}

TEST_P(MatrixTrcProfile, PrepareUnderFailingAllocator) {
  TestContext context;
  ExpectPrepareClean(context, kMatrixTrc, &params_.params);
}

INSTANTIATE_TEST_SUITE_P(Profiles, MatrixTrcProfile, ::testing::ValuesIn(kProfileCases),
                         CaseName<ProfileCase>);

// ---- Fixed point on sums the test controls ----

// With 12 output bits the sums are not shifted, a coefficient of 1/16 on a curve table of 12
// bits gives terms equal to the table values, and -1/16 gives 1 - value (truncated toward
// zero after adding 0.5). So the table values below are the sums, in sixteenths.
struct SumCase {
  const char* name;
  float cross;       // m[0][1]: adds channel 2's table to output 0
  uint8_t in0, in1;  // indices into the table
  uint16_t plain;    // output 0 of code 161
  uint16_t gamut;    // output 0 of code 162
  bool flagged;
};

void PrintTo(const SumCase& c, std::ostream* os) { *os << c.name; }

const uint16_t kSumTable[] = {0, 16 * 10 + 4, 16 * 10 + 5, 65535, 16 * 10 + 3, 40000};

const SumCase kSumCases[] = {
    {"FourSixteenths", 0, 1, 0, 10, 11, false},
    {"FiveSixteenths", 0, 2, 0, 11, 11, false},
    {"ThreeSixteenths", 0, 4, 0, 10, 10, false},
    // outMax x 16 + 15 is in range, rounds to outMax + 1 and is held at outMax.
    {"TopOfRange", 0, 3, 0, 4095, 4095, false},
    {"AboveRange", 0.0625f, 3, 5, 4095, 4095, true},
    {"BelowZero", -0.0625f, 1, 5, 0, 0, true},
    {"CrossTermInRange", 0.0625f, 4, 1, 21, 21, false},  // 163 + 164 = 327 = 20 + 7/16
};

class MatrixTrcSums : public ::testing::TestWithParam<SumCase> {};

TEST_P(MatrixTrcSums, RoundAndFlag) {
  const SumCase& c = GetParam();
  std::vector<uint16_t> table(3 * 256, 0);
  for (unsigned ch = 0; ch < 2; ++ch)
    std::copy(std::begin(kSumTable), std::end(kSumTable), table.begin() + ch * 256);
  MatrixTrcParams p{};
  p.inputBits = 8;
  p.outputBits = 12;
  const float k = 0.0625f;
  const float matrix[9] = {k, c.cross, 0, 0, k, 0, 0, 0, k};
  std::copy(std::begin(matrix), std::end(matrix), p.matrix);
  p.curveTable = table.data();
  p.curveTableBits = 12;
  TestContext context;
  PreparedStage plain(context, kMatrixTrc, &p);
  PreparedStage gamut(context, kMatrixTrcGamut, &p);
  ASSERT_EQ(plain.status(), ORX_OK);
  ASSERT_EQ(gamut.status(), ORX_OK);
  const WorkPixel4 in = Pixel(77, c.in0, c.in1, 0);
  const WorkPixel4 a = plain.Applied(in);
  const WorkPixel4 b = gamut.Applied(in);
  const uint16_t out1 = uint16_t(kSumTable[c.in1] / 16 + (kSumTable[c.in1] % 16 >= 5));
  EXPECT_TRUE(SamePixel(a, Pixel(77, c.plain, out1, 0))) << a;
  const uint16_t gamut1 = uint16_t(kSumTable[c.in1] / 16 + (kSumTable[c.in1] % 16 >= 4));
  EXPECT_TRUE(SamePixel(b, Pixel(c.gamut, gamut1, 0, c.flagged ? 4095 : 0))) << b;
}

INSTANTIATE_TEST_SUITE_P(Stages, MatrixTrcSums, ::testing::ValuesIn(kSumCases), CaseName<SumCase>);

// ---- Precisions, ramps and encodings ----

MatrixTrcParams Identity(uint16_t inputBits, uint16_t outputBits) {
  MatrixTrcParams p{};
  p.inputBits = inputBits;
  p.outputBits = outputBits;
  p.matrix[0] = p.matrix[4] = p.matrix[8] = 1.0f;
  p.gamma[0] = p.gamma[1] = p.gamma[2] = -1.0f;
  return p;
}

TEST(MatrixTrc, WorkingScaleFollowsTheOutputBits) {
  struct Scale {
    uint16_t bits, shift, outMax;
    int32_t mask;
  };
  for (const Scale& s : {Scale{8, 4, 255, -256}, Scale{11, 1, 2047, -2048},
                         Scale{12, 0, 4095, -4096}, Scale{14, 0, 16383, -16384}}) {
    TestContext context;
    const MatrixTrcParams p = Identity(8, s.bits);
    PreparedStage stage(context, kMatrixTrc, &p);
    ASSERT_EQ(stage.status(), ORX_OK);
    const auto& d = stage.block<MatrixTrcData>();
    EXPECT_EQ(d.entries, 256);
    EXPECT_EQ(d.shift, s.shift) << s.bits;
    EXPECT_EQ(d.outMax, s.outMax) << s.bits;
    EXPECT_EQ(d.mask, s.mask) << s.bits;
    // The identity ramp reaches the top of the output range.
    EXPECT_TRUE(
        SamePixel(stage.Applied(Pixel(0, 255, 255, 255)), Pixel(0, s.outMax, s.outMax, s.outMax)));
  }
}

// Identity matrix, no curves, no offsets: every value comes back, on both slot scales.
TEST(MatrixTrc, IdentityGivesEveryValueBack) {
  for (const uint16_t bits : {uint16_t{8}, uint16_t{11}}) {
    TestContext context;
    const MatrixTrcParams p = Identity(bits, bits);
    PreparedStage stage(context, kMatrixTrc, &p);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<WorkPixel4> in;
    const unsigned max = (1u << bits) - 1;
    for (unsigned v = 0; v <= max; ++v)
      in.push_back(Pixel(5, uint16_t(v), uint16_t(max - v), uint16_t(v / 2)));
    const std::vector<WorkPixel4> out = stage.Applied(in);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_TRUE(SamePixel(in[i], out[i])) << in[i];
  }
}

// Offsets are fractions of the output range, added before the rounding.
TEST(MatrixTrc, OffsetsShiftTheOutputs) {
  TestContext context;
  MatrixTrcParams p = Identity(8, 8);
  p.offset[0] = 0.25f;  // + 63.75
  p.offset[1] = -0.5f;  // - 127.5
  p.offset[2] = 1.0f / 255.0f;
  PreparedStage stage(context, kMatrixTrc, &p);
  ASSERT_EQ(stage.status(), ORX_OK);
  for (unsigned v = 0; v <= 255; v += 17) {
    const WorkPixel4 out = stage.Applied(Pixel(0, uint16_t(v), uint16_t(v), uint16_t(v)));
    EXPECT_EQ(out.slot[1], std::min(255u, v + 64)) << v;
    EXPECT_EQ(out.slot[2], v < 128 ? 0u : unsigned(std::lround(v - 127.5 + 0.2))) << v;
    EXPECT_EQ(out.slot[3], std::min(255u, v + 1)) << v;
  }
}

// Encoding 1 halves and 2 doubles coefficients and offsets; 3 is plain like 0.
TEST(MatrixTrc, EncodingsScaleCoefficientsAndOffsets) {
  MatrixTrcParams base{};
  base.inputBits = 8;
  base.outputBits = 8;
  const float m[9] = {0.4f, 0.3f, 0.2f, -0.1f, 0.5f, 0.1f, 0.05f, 0.1f, 0.6f};
  std::copy(std::begin(m), std::end(m), base.matrix);
  base.gamma[0] = 1.8f, base.gamma[1] = 2.2f, base.gamma[2] = 1.0f;
  base.offset[0] = 0.05f, base.offset[1] = -0.02f, base.offset[2] = 0.1f;
  auto scaled = [&](uint32_t encoding, float factor) {
    MatrixTrcParams p = base;
    p.encoding = encoding;
    for (float& v : p.matrix) v *= factor;
    for (float& v : p.offset) v *= factor;
    return p;
  };
  const std::vector<WorkPixel4> in = RgbGrid(255, 15);
  TestContext context;
  auto run = [&](const MatrixTrcParams& p) {
    PreparedStage stage(context, kMatrixTrc, &p);
    EXPECT_EQ(stage.status(), ORX_OK);
    return stage.Applied(in);
  };
  const std::vector<WorkPixel4> plain = run(scaled(kMatrixPlain, 1.0f));
  auto same = [&](const std::vector<WorkPixel4>& other) {
    return std::equal(plain.begin(), plain.end(), other.begin(), SamePixel);
  };
  EXPECT_TRUE(same(run(scaled(kMatrixPlainAdjustable, 1.0f))));
  EXPECT_TRUE(same(run(scaled(kMatrixHalved, 2.0f))));
  EXPECT_TRUE(same(run(scaled(kMatrixDoubled, 0.5f))));
  EXPECT_FALSE(same(run(scaled(kMatrixDoubled, 1.0f))));
}

// A matrix with negative coefficients, offsets and a different inverse curve per input, at 8
// bits in and out, against a double-precision evaluation: within one code.
TEST(MatrixTrc, InverseCurvesAndNegativeTermsMatchDoublePrecision) {
  MatrixTrcParams p{};
  p.inputBits = 8;
  p.outputBits = 8;
  const float m[9] = {1.2f, -0.3f, 0.1f, -0.2f, 0.9f, 0.4f, 0.3f, 0.3f, 0.3f};
  std::copy(std::begin(m), std::end(m), p.matrix);
  p.offset[0] = -0.05f, p.offset[1] = 0.1f, p.offset[2] = 0.0f;
  // Forward parameters g a b c d e f of each input's curve; the stage gets the inverse.
  const double forward[3][7] = {{2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0},
                                {2.2, 0.95, 0.05, 0.2, 0.1, 0.02, 0.01431},
                                {1.8, 1.1, -0.1, 0, 0, 0, 0}};
  const uint16_t kinds[3] = {0x8003, 0x8004, 0x8001};
  const unsigned types[3] = {3, 4, 1};
  for (unsigned c = 0; c < 3; ++c) {
    p.gamma[c] = float(1.0 / forward[c][0]);
    p.curveKind[c] = kinds[c];
    for (unsigned k = 0; k < 6; ++k) p.curveParams[c][k] = float(forward[c][1 + k]);
  }
  // The inverse of each forward curve, found by bisection on the forward function.
  auto inverse = [&](unsigned c, double y) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      (IccParametric(types[c], forward[c], mid) < y ? lo : hi) = mid;
    }
    return lo;
  };
  TestContext context;
  PreparedStage stage(context, kMatrixTrc, &p);
  ASSERT_EQ(stage.status(), ORX_OK);
  const std::vector<WorkPixel4> in = RgbGrid(255, 5);
  const std::vector<WorkPixel4> out = stage.Applied(in);
  for (size_t i = 0; i < in.size(); ++i) {
    double linear[3];
    for (unsigned c = 0; c < 3; ++c) {
      // The sampled curve's first entry is always 0.
      const double y = in[i].slot[1 + c] / 255.0;
      linear[c] = in[i].slot[1 + c] == 0 ? 0 : std::clamp(inverse(c, y), 0.0, 1.0);
    }
    for (unsigned r = 0; r < 3; ++r) {
      double v = p.offset[r];
      for (unsigned c = 0; c < 3; ++c) v += double(m[3 * r + c]) * linear[c];
      const double expected = std::clamp(v * 255.0, 0.0, 255.0);
      ASSERT_LE(std::fabs(out[i].slot[1 + r] - expected), 1.0)
          << in[i] << " channel " << r << ": " << out[i].slot[1 + r] << ", expected " << expected;
    }
  }
}

// The first entry of a sampled curve is 0 whatever the curve gives there.
TEST(MatrixTrc, SampledCurveGivesZeroForInputZero) {
  MatrixTrcParams p = Identity(8, 8);
  for (unsigned c = 0; c < 3; ++c) {
    p.gamma[c] = 1.0f;
    p.curveKind[c] = 4;
    const float params[6] = {1, 0, 0.5f, 0.5f, 0, 0.5f};  // 0.5 x + 0.5 below 0.5
    std::copy(std::begin(params), std::end(params), p.curveParams[c]);
  }
  TestContext context;
  PreparedStage stage(context, kMatrixTrc, &p);
  ASSERT_EQ(stage.status(), ORX_OK);
  EXPECT_TRUE(SamePixel(stage.Applied(Pixel(1, 0, 0, 0)), Pixel(1, 0, 0, 0)));
  const WorkPixel4 two = stage.Applied(Pixel(1, 2, 2, 2));
  for (unsigned c = 1; c < 4; ++c) EXPECT_NEAR(two.slot[c], (0.5 * 2 / 255 + 0.5) * 255, 0.75);
}

// Inputs beyond the term tables read as the last entry.
TEST(MatrixTrc, InputsBeyondTheTablesReadAsTheLastEntry) {
  TestContext context;
  MatrixTrcParams p = Identity(8, 11);
  p.matrix[1] = 0.25f;
  PreparedStage stage(context, kMatrixTrc, &p);
  PreparedStage gamut(context, kMatrixTrcGamut, &p);
  for (const PreparedStage* s : {&stage, &gamut}) {
    EXPECT_TRUE(
        SamePixel(s->Applied(Pixel(0, 300, 256, 65535)), s->Applied(Pixel(0, 255, 255, 255))));
  }
}

TEST(MatrixTrc, RefusesUnsupportedCurvesAndPrecisions) {
  TestContext context;
  void* data = &context;
  MatrixTrcParams p = Identity(8, 8);
  p.gamma[0] = p.gamma[1] = p.gamma[2] = 2.2f;
  for (const uint16_t kind : {uint16_t{5}, uint16_t{0x8005}, uint16_t{0x4000}}) {
    p.curveKind[2] = kind;
    EXPECT_EQ(PrepareMatrixTrc(context, &p, &data), ORX_ERR_NOT_SUPPORTED) << kind;
    EXPECT_EQ(data, &context) << "the out-parameter is left alone";
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
  // Equal curves of an unknown kind fail at the one curve sampled.
  p.curveKind[0] = p.curveKind[1] = p.curveKind[2] = 7;
  EXPECT_EQ(PrepareMatrixTrc(context, &p, &data), ORX_ERR_NOT_SUPPORTED);
  for (const auto& bits : {std::pair<uint16_t, uint16_t>{0, 8}, {16, 8}, {8, 0}, {8, 17}}) {
    MatrixTrcParams q = Identity(bits.first, bits.second);
    EXPECT_EQ(PrepareMatrixTrc(context, &q, &data), ORX_ERR_NOT_SUPPORTED);
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(MatrixTrc, RefusesMissingContext) {
  TestContext context;
  const MatrixTrcParams p = Identity(8, 8);
  void* data = nullptr;
  ASSERT_EQ(PrepareMatrixTrc(context, &p, &data), ORX_OK);
  WorkPixel4 px = Pixel(1, 2, 3, 4);
  ExpectNoContext([&](Context* none) { return ApplyMatrixTrc(none, &px, data, 1); });
  ExpectNoContext([&](Context* none) { return ApplyMatrixTrcGamut(none, &px, data, 1); },
                  [&] { EXPECT_TRUE(SamePixel(px, Pixel(1, 2, 3, 4))); });
  ExpectNoContext([&](Context* none) { return DisposeMatrixTrc(none, data); },
                  [&] { EXPECT_EQ(context.liveBlocks(), 2u) << "block and term tables"; });
  EXPECT_EQ(DisposeMatrixTrc(context, data), ORX_OK);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

// Every source of the input curves under the failing allocator.
TEST(MatrixTrc, PrepareUnderFailingAllocator) {
  std::vector<uint16_t> table(3 * 256);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint16_t((i % 256) * 257);
  MatrixTrcParams fromTable = Identity(8, 8);
  fromTable.curveTable = table.data();
  fromTable.curveTableBits = 16;
  MatrixTrcParams shared = Identity(8, 8);
  shared.gamma[0] = shared.gamma[1] = shared.gamma[2] = 2.2f;
  MatrixTrcParams separate = shared;
  separate.gamma[2] = 1.8f;
  MatrixTrcParams ramp = Identity(11, 11);
  for (const MatrixTrcParams* p : {&fromTable, &shared, &separate, &ramp}) {
    TestContext context;
    ExpectPrepareClean(context, kMatrixTrc, p);
  }
}

// ---- The curve sampler ----

struct CurveCase {
  const char* name;
  uint16_t kind;
  double p[7];  // g a b c d e f of the forward curve
};

void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

const CurveCase kCurveCases[] = {
    {"Gamma", 0, {1.8, 0, 0, 0, 0, 0, 0}},
    {"Type1", 1, {2.4, 1.1, -0.1, 0, 0, 0, 0}},
    {"Type2", 2, {2.2, 0.9, 0.1, 0.05, 0, 0, 0}},  // reaches above 1: limited
    {"Type3", 3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0}},
    {"Type4", 4, {2.2, 0.95, 0.05, 0.2, 0.1, 0.02, 0.01431}},  // continuous at d
};

class MatrixTrcCurves : public ::testing::TestWithParam<CurveCase> {};

// Forward kinds against the ICC functions on the scale scale x outMax, limited to it (all but
// the plain power); inverse kinds (the reciprocal exponent and the forward parameters) undo
// the forward function wherever its value lies inside the range.
TEST_P(MatrixTrcCurves, SamplesTheIccFunction) {
  const CurveCase& c = GetParam();
  constexpr uint32_t kEntries = 256;
  const float scale = 16, tableMax = 255;
  const uint16_t outMax = 255;
  const double s = 16.0 * 255.0;
  float params[6];
  for (unsigned k = 0; k < 6; ++k) params[k] = float(c.p[1 + k]);
  std::vector<float> table(kEntries, -1);
  ASSERT_EQ(SampleMatrixTrcCurve(table.data(), float(c.p[0]), scale, tableMax, outMax, kEntries,
                                 c.kind, params),
            ORX_OK);
  EXPECT_EQ(table[0], 0.0f);
  double rounded[7];
  rounded[0] = float(c.p[0]);
  for (unsigned k = 0; k < 6; ++k) rounded[1 + k] = params[k];
  for (uint32_t i = 1; i < kEntries; ++i) {
    const double x = i / 255.0;
    const double expected = std::clamp(IccParametric(c.kind, rounded, x), 0.0, 1.0) * s;
    ASSERT_NEAR(table[i], expected, 1e-4 * s) << i;
  }
  std::fill(table.begin(), table.end(), -1.0f);
  ASSERT_EQ(SampleMatrixTrcCurve(table.data(), float(1.0 / c.p[0]), scale, tableMax, outMax,
                                 kEntries, uint16_t(c.kind | kInverseCurve), params),
            ORX_OK);
  EXPECT_EQ(table[0], 0.0f);
  for (uint32_t i = 1; i < kEntries; ++i) {
    const double y = table[i] / s;
    ASSERT_GE(y, 0.0);
    ASSERT_LE(y, 1.0);
    if (y <= 0.0 || y >= 1.0) continue;  // limited: not invertible there
    ASSERT_NEAR(IccParametric(c.kind, rounded, y), i / 255.0, 1e-4) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, MatrixTrcCurves, ::testing::ValuesIn(kCurveCases),
                         CaseName<CurveCase>);

// A table maximum below the last index samples beyond 1: the plain power is not limited,
// the other kinds are.
TEST(MatrixTrcCurves, OnlyThePlainPowerIsNotLimited) {
  const float params[6] = {1, 0, 0, 0, 0, 0};
  std::vector<float> table(256);
  for (const uint16_t kind : {uint16_t{0}, uint16_t{0x8000}, uint16_t{1}, uint16_t{0x8001}}) {
    ASSERT_EQ(SampleMatrixTrcCurve(table.data(), 2.0f, 1, 127, 255, 256, kind, params), ORX_OK);
    const double top = std::pow(255.0 / 127.0, 2.0) * 255.0;
    EXPECT_NEAR(table[255], (kind & 0x7FFF) == 0 ? top : 255.0, 1e-3) << kind;
  }
  EXPECT_EQ(SampleMatrixTrcCurve(table.data(), 2.0f, 1, 255, 255, 256, 5, params),
            ORX_ERR_NOT_SUPPORTED);
}

TEST(MatrixTrcCurves, EqualityLooksAtTheParametersTheKindUses) {
  MatrixTrcParams base{};
  for (unsigned c = 0; c < 3; ++c) {
    base.gamma[c] = 2.2f;
    base.curveKind[c] = 1;
    const float params[6] = {1.1f, -0.1f, 7, 8, 9, 10};
    std::copy(std::begin(params), std::end(params), base.curveParams[c]);
  }
  EXPECT_TRUE(AreMatrixTrcCurvesEqual(base));
  struct Change {
    const char* what;
    std::function<void(MatrixTrcParams&)> apply;
    bool equal;
  };
  const Change changes[] = {
      {"gamma", [](MatrixTrcParams& p) { p.gamma[1] = 2.4f; }, false},
      {"kind", [](MatrixTrcParams& p) { p.curveKind[2] = 0x8001; }, false},
      {"b, used by type 1", [](MatrixTrcParams& p) { p.curveParams[2][1] = 0; }, false},
      {"c, not used by type 1", [](MatrixTrcParams& p) { p.curveParams[1][2] = 0; }, true},
      {"f, used by type 4",
       [](MatrixTrcParams& p) {
         for (auto& k : p.curveKind) k = 4;
         p.curveParams[1][5] = 0;
       },
       false},
      {"b, not used by a plain gamma",
       [](MatrixTrcParams& p) {
         for (auto& k : p.curveKind) k = 0x8000;
         p.curveParams[1][1] = 0;
       },
       true},
  };
  for (const Change& change : changes) {
    MatrixTrcParams p = base;
    change.apply(p);
    EXPECT_EQ(AreMatrixTrcCurvesEqual(p), change.equal) << change.what;
  }
}

// Differing curves each get their own table: one input value through three curves.
TEST(MatrixTrc, DifferingCurvesAreSampledApart) {
  MatrixTrcParams p = Identity(8, 8);
  p.gamma[0] = 1.0f, p.gamma[1] = 2.0f, p.gamma[2] = 3.0f;
  TestContext context;
  PreparedStage stage(context, kMatrixTrc, &p);
  ASSERT_EQ(stage.status(), ORX_OK);
  const WorkPixel4 out = stage.Applied(Pixel(0, 128, 128, 128));
  const double x = 128.0 / 255.0;
  EXPECT_NEAR(out.slot[1], x * 255, 0.75);
  EXPECT_NEAR(out.slot[2], x * x * 255, 0.75);
  EXPECT_NEAR(out.slot[3], x * x * x * 255, 0.75);
}

}  // namespace
