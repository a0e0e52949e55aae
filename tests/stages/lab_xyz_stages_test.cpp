// Lab and XYZ table stages against the published CIELAB formulas (double precision, written
// here) and, in the 64-bit builds, against Little CMS's Lab and XYZ conversions at D50.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "pixel_stage_harness.h"
#include "stages/stage.h"
#include "support/cielab.h"
#include "support/test_alloc.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

using namespace orx;
using namespace orx::test;

namespace {

// D50 as the stages take it (percent) and as a fraction.
constexpr float kD50Percent[3] = {96.42f, 100.0f, 82.49f};
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// ---- Published CIELAB, relative to the white (X/Xw, Y/Yw, Z/Zw) ----

using orx::test::cielab::kEpsilon;
using orx::test::cielab::kKappa;
constexpr auto LabF = orx::test::cielab::F;
constexpr auto LabFInverse = orx::test::cielab::FInverse;

struct Triple {
  double v[3];
};

Triple RelativeXyzToLab(const Triple& xyz) {
  const double fx = LabF(xyz.v[0]), fy = LabF(xyz.v[1]), fz = LabF(xyz.v[2]);
  return {{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)}};
}

Triple LabToRelativeXyz(const Triple& lab) {
  const double fy = (lab.v[0] + 16.0) / 116.0;
  const double y = lab.v[0] > kKappa * kEpsilon ? fy * fy * fy : lab.v[0] / kKappa;
  return {{LabFInverse(fy + lab.v[1] / 500.0), y, LabFInverse(fy - lab.v[2] / 200.0)}};
}

#ifdef ORX_HAVE_LCMS2
Triple LcmsRelativeXyzToLab(const Triple& xyz) {
  const cmsCIEXYZ in{xyz.v[0] * kD50[0], xyz.v[1] * kD50[1], xyz.v[2] * kD50[2]};
  cmsCIELab lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &in);
  return {{lab.L, lab.a, lab.b}};
}
Triple LcmsLabToRelativeXyz(const Triple& lab) {
  const cmsCIELab in{lab.v[0], lab.v[1], lab.v[2]};
  cmsCIEXYZ xyz;
  cmsLab2XYZ(cmsD50_XYZ(), &xyz, &in);
  return {{xyz.X / kD50[0], xyz.Y / kD50[1], xyz.Z / kD50[2]}};
}
#endif

// ---- Slot encodings ----

enum class Encoding {
  kLab8,       // L x 2.55, a + 128, b + 128
  kLab11,      // L x 20.47, 8 a + 1024, 8 b + 1024
  kXyz11,      // XYZ in percent x 10.235, relative to the D50 white of the stage
  kNormIn11,   // X / Xw x 2047
  kNormIn8,    // X / Xw x 255
  kNormOut11,  // X / Xw x 1023.5
};

bool IsLab(Encoding e) { return e == Encoding::kLab8 || e == Encoding::kLab11; }

uint16_t SlotMax(Encoding e) {
  return e == Encoding::kLab8 || e == Encoding::kNormIn8 ? 255 : 2047;
}

Triple Decode(Encoding e, const WorkPixel4& p) {
  const double s1 = p.slot[1], s2 = p.slot[2], s3 = p.slot[3];
  switch (e) {
    case Encoding::kLab8:
      return {{s1 / 2.55, s2 - 128.0, s3 - 128.0}};
    case Encoding::kLab11:
      return {{s1 / 20.47, (s2 - 1024.0) / 8.0, (s3 - 1024.0) / 8.0}};
    case Encoding::kXyz11:
      return {{s1 / 1023.5 / kD50[0], s2 / 1023.5 / kD50[1], s3 / 1023.5 / kD50[2]}};
    case Encoding::kNormIn11:
      return {{s1 / 2047.0, s2 / 2047.0, s3 / 2047.0}};
    case Encoding::kNormIn8:
      return {{s1 / 255.0, s2 / 255.0, s3 / 255.0}};
    case Encoding::kNormOut11:
      return {{s1 / 1023.5, s2 / 1023.5, s3 / 1023.5}};
  }
  return {};
}

// Real-valued slot codes, held to the slot range as the stages hold their results.
Triple Encode(Encoding e, const Triple& t) {
  Triple c{};
  switch (e) {
    case Encoding::kLab8:
      c = {{t.v[0] * 2.55, t.v[1] + 128.0, t.v[2] + 128.0}};
      break;
    case Encoding::kLab11:
      c = {{t.v[0] * 20.47, t.v[1] * 8.0 + 1024.0, t.v[2] * 8.0 + 1024.0}};
      break;
    case Encoding::kNormIn8:
      c = {{t.v[0] * 255, t.v[1] * 255, t.v[2] * 255}};
      break;
    case Encoding::kNormOut11:
      c = {{t.v[0] * 1023.5, t.v[1] * 1023.5, t.v[2] * 1023.5}};
      break;
    default:
      ADD_FAILURE() << "not an output encoding";
  }
  for (double& v : c.v) v = std::clamp(v, 0.0, double(SlotMax(e)));
  return c;
}

// A grid over the three input slots, with steps chosen per encoding, always including the
// largest value.
std::vector<WorkPixel4> InputGrid(Encoding e, unsigned step) {
  const unsigned max = SlotMax(e);
  std::vector<unsigned> values;
  for (unsigned v = 0; v < max; v += step) values.push_back(v);
  values.push_back(max);
  std::vector<WorkPixel4> grid;
  for (unsigned a : values)
    for (unsigned b : values)
      for (unsigned c : values)
        grid.push_back(Pixel(0xABCD, uint16_t(a), uint16_t(b), uint16_t(c)));
  return grid;
}

const WhitePointConversionPayload kWhite8{{kD50Percent[0], kD50Percent[1], kD50Percent[2]}, 11, 8};
const WhitePointConversionPayload kWhite11{
    {kD50Percent[0], kD50Percent[1], kD50Percent[2]}, 11, 11};
const NormConversionParams kBits11{11, 11};
const NormConversionParams kBits8{8, 8};
const NormConversionParams kLab8To11{8, 11};

struct LabXyzCase {
  const char* name;
  StageOps ops;
  const void* params;
  Encoding in;
  Encoding out;
  unsigned gridStep;
  // Largest difference from the real-valued reference, in output codes, per channel. The
  // XYZ-to-Lab tables round L from the index and a, b from two rounded axis entries: half a
  // code and a little. The Lab-to-XYZ tables carry f rounded to 1/2048 (f of Y, plus the a or
  // b term for X and Z) and truncate their results: up to 3 f^2 x (1/2048) x 1023.5 + 1
  // codes, which at the top of the range (f^3 = 2) is 3.4 for X and Z and 2.2 for Y.
  double tolerance[3];
};

void PrintTo(const LabXyzCase& c, std::ostream* os) { *os << c.name; }

const StageOps kLab8ToXyzNorm{&PrepareLab8ToXyzNorm, &ApplyLab8ToXyzNorm, &DisposeLab8ToXyzNorm};
const StageOps kXyzToLab8{&PrepareXyzToLab8, &ApplyXyzToLab8, &DisposeXyzToLab8};
const StageOps kXyzToLab8Norm{&PrepareXyzToLab8Norm, &ApplyXyzToLab8Norm, &DisposeXyzToLab8Norm};
const StageOps kXyzToLab11{&PrepareXyzToLab11, &ApplyXyzToLab11, &DisposeXyzToLab11};
const StageOps kXyzToLab11Norm{&PrepareXyzToLab11Norm, &ApplyXyzToLab11Norm,
                               &DisposeXyzToLab11Norm};
const StageOps kLab11ToXyzNorm{&PrepareLab11ToXyzNorm, &ApplyLab11ToXyzNorm,
                               &DisposeLab11ToXyzNorm};

// clang-format off
const LabXyzCase kCases[] = {
    {"Lab8ToXyzNorm", kLab8ToXyzNorm, &kBits8, Encoding::kLab8, Encoding::kNormOut11, 3, {3.4, 2.2, 3.4}},
    {"XyzToLab8", kXyzToLab8, &kWhite8, Encoding::kXyz11, Encoding::kLab8, 31, {1, 1, 1}},
    {"XyzToLab8Norm", kXyzToLab8Norm, &kBits11, Encoding::kNormIn11, Encoding::kLab8, 31, {1, 1, 1}},
    {"Lab11ToXyzNorm", kLab11ToXyzNorm, &kBits11, Encoding::kLab11, Encoding::kNormOut11, 23, {3.4, 2.2, 3.4}},
    {"Lab11ToXyzNormFrom8Bits", kLab11ToXyzNorm, &kLab8To11, Encoding::kLab8, Encoding::kNormOut11, 3, {3.4, 2.2, 3.4}},
    {"XyzToLab11", kXyzToLab11, &kWhite11, Encoding::kXyz11, Encoding::kLab11, 31, {1, 1, 1}},
    {"XyzToLab11Norm", kXyzToLab11Norm, &kBits11, Encoding::kNormIn11, Encoding::kLab11, 31, {1, 1, 1}},
    {"XyzToLab11NormFrom8Bits", kXyzToLab11Norm, &kBits8, Encoding::kNormIn8, Encoding::kLab8, 3, {1, 1, 1}},
};
// clang-format on

class LabXyzStage : public ::testing::TestWithParam<LabXyzCase> {};

using Converter = std::function<Triple(const Triple&)>;

void ExpectMatchesReference(const LabXyzCase& c, const Converter& toLab, const Converter& toXyz) {
  TestContext context;
  PreparedStage stage(context, c.ops, c.params);
  ASSERT_EQ(stage.status(), ORX_OK);
  const std::vector<WorkPixel4> inputs = InputGrid(c.in, c.gridStep);
  const std::vector<WorkPixel4> results = stage.Applied(inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Triple decoded = Decode(c.in, inputs[i]);
    const Triple expected = Encode(c.out, IsLab(c.in) ? toXyz(decoded) : toLab(decoded));
    ASSERT_EQ(results[i].slot[0], 0xABCD) << "slot 0 is not the stage's";
    for (unsigned ch = 0; ch < 3; ++ch) {
      const double error = std::fabs(results[i].slot[1 + ch] - expected.v[ch]);
      if (error > c.tolerance[ch]) {
        ADD_FAILURE() << c.name << " input " << inputs[i] << " channel " << ch << ": "
                      << results[i].slot[1 + ch] << ", reference " << expected.v[ch];
        return;
      }
    }
  }
}

TEST_P(LabXyzStage, MatchesPublishedFormulas) {
  ExpectMatchesReference(GetParam(), &RelativeXyzToLab, &LabToRelativeXyz);
}

TEST_P(LabXyzStage, MatchesLittleCmsAtD50) {
#ifdef ORX_HAVE_LCMS2
  ExpectMatchesReference(GetParam(), &LcmsRelativeXyzToLab, &LcmsLabToRelativeXyz);
#else
  GTEST_SKIP() << "Little CMS is linked into the 64-bit tests only";
#endif
}

TEST_P(LabXyzStage, CountsZeroOneAndChunkAgree) {
  const LabXyzCase& c = GetParam();
  TestContext context;
  PreparedStage stage(context, c.ops, c.params);
  ASSERT_EQ(stage.status(), ORX_OK);
  const uint16_t max = SlotMax(c.in);
  ExpectCountsAgree(stage, {Pixel(7, max, max / 2, max / 2), Pixel(7, 0, 0, 0),
                            Pixel(7, max / 3, max / 5, max), Pixel(7, 1, max, 2)});
}

TEST_P(LabXyzStage, PrepareUnderFailingAllocator) {
  TestContext context;
  ExpectPrepareClean(context, GetParam().ops, GetParam().params);
}

TEST_P(LabXyzStage, RefusesMissingContext) {
  const LabXyzCase& c = GetParam();
  TestContext context;
  // The XYZ-to-Lab8 stage with a white point answers 0 from a dispose without a context.
  const OrxStatus disposeStatus = c.ops.dispose == &DisposeXyzToLab8 ? ORX_OK : ORX_ERR_NO_CONTEXT;
  ExpectNoContextRefused(context, c.ops, c.params, disposeStatus);
}

INSTANTIATE_TEST_SUITE_P(Stages, LabXyzStage, ::testing::ValuesIn(kCases), CaseName<LabXyzCase>);

// ---- Values the tables are built to give exactly ----

struct ExactCase {
  const char* name;
  StageOps ops;
  const void* params;
  WorkPixel4 in;
  WorkPixel4 out;
};

const ExactCase kExactCases[] = {
    // The white of Lab8 is 1023.5 truncated on every axis.
    {"Lab8WhiteToXyz", kLab8ToXyzNorm, &kBits8, Pixel(9, 255, 128, 128),
     Pixel(9, 1023, 1023, 1023)},
    {"Lab8BlackToXyz", kLab8ToXyzNorm, &kBits8, Pixel(9, 0, 128, 128), Pixel(9, 0, 0, 0)},
    // a and b beyond the Lab8 range come out as 0 and 255.
    {"XyzToLab8ChromaLimited", kXyzToLab8, &kWhite8, Pixel(9, 2047, 0, 2047), Pixel(9, 0, 255, 0)},
    {"XyzToLab8ChromaLimitedLow", kXyzToLab8, &kWhite8, Pixel(9, 0, 2047, 0),
     Pixel(9, 255, 0, 255)},
    {"NormWhiteToLab8", kXyzToLab8Norm, &kBits11, Pixel(9, 2047, 2047, 2047),
     Pixel(9, 255, 128, 128)},
    {"NormBlackToLab8", kXyzToLab8Norm, &kBits11, Pixel(9, 0, 0, 0), Pixel(9, 0, 128, 128)},
    {"NormWhiteToLab11", kXyzToLab11Norm, &kBits11, Pixel(9, 2047, 2047, 2047),
     Pixel(9, 2047, 1024, 1024)},
    {"NormAbove2047ToLab11", kXyzToLab11Norm, &kBits11, Pixel(9, 9000, 9000, 9000),
     Pixel(9, 2047, 1024, 1024)},
    {"Lab11WhiteToXyz", kLab11ToXyzNorm, &kBits11, Pixel(9, 2047, 1024, 1024),
     Pixel(9, 1024, 1024, 1024)},
    {"Lab11AboveRangeToXyz", kLab11ToXyzNorm, &kBits11, Pixel(9, 5000, 1024, 1024),
     Pixel(9, 1024, 1024, 1024)},
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class LabXyzExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(LabXyzExact, GivesTheValue) {
  const ExactCase& c = GetParam();
  TestContext context;
  PreparedStage stage(context, c.ops, c.params);
  ASSERT_EQ(stage.status(), ORX_OK);
  const WorkPixel4 out = stage.Applied(c.in);
  EXPECT_TRUE(SamePixel(out, c.out)) << out << ", expected " << c.out;
}

INSTANTIATE_TEST_SUITE_P(Stages, LabXyzExact, ::testing::ValuesIn(kExactCases),
                         CaseName<ExactCase>);

TEST(XyzToLab, SlotValuesAbove2047ReadAs2047) {
  TestContext context;
  const std::pair<StageOps, const void*> stages[] = {{kXyzToLab8, &kWhite8},
                                                     {kXyzToLab8Norm, &kBits11},
                                                     {kXyzToLab11, &kWhite11},
                                                     {kXyzToLab11Norm, &kBits11}};
  for (const auto& [ops, params] : stages) {
    PreparedStage stage(context, ops, params);
    ASSERT_EQ(stage.status(), ORX_OK);
    for (const WorkPixel4& p : {Pixel(0, 4000, 2047, 65535), Pixel(0, 2047, 2048, 100)}) {
      WorkPixel4 limited = p;
      for (unsigned c = 1; c < 4; ++c) limited.slot[c] = std::min<uint16_t>(p.slot[c], 2047);
      EXPECT_TRUE(SamePixel(stage.Applied(p), stage.Applied(limited))) << p;
    }
  }
}

// ---- Precisions ----

TEST(XyzToLab11, RefusesPrecisionsOtherThan11) {
  TestContext context;
  const uint64_t allocations = context.allocator().allocations();
  for (const auto& bits : {std::pair<uint16_t, uint16_t>{8, 11}, {11, 8}, {12, 12}, {8, 8}}) {
    WhitePointConversionPayload p = kWhite11;
    p.inputBits = bits.first;
    p.outputBits = bits.second;
    void* data = &context;  // not null, so that the reset shows
    EXPECT_EQ(PrepareXyzToLab11(context, &p, &data), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(data, nullptr);
  }
  EXPECT_EQ(context.allocator().allocations(), allocations) << "refused before any allocation";
}

TEST(WhiteRelative11, RefusesInputBitsTheTablesCannotHold) {
  TestContext context;
  for (const NormConversionParams p :
       {NormConversionParams{12, 11}, NormConversionParams{0, 11}, NormConversionParams{11, 17}}) {
    void* data = nullptr;
    EXPECT_EQ(PrepareXyzToLab11Norm(context, &p, &data), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(PrepareLab11ToXyzNorm(context, &p, &data), ORX_ERR_NOT_SUPPORTED);
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(LabXyzStages, ElevenBitAppliesRefuseAMissingBlock) {
  TestContext context;
  WorkPixel4 pixel = Pixel(1, 2, 3, 4);
  for (StageApplyFn apply : {&ApplyXyzToLab11, &ApplyXyzToLab11Norm, &ApplyLab11ToXyzNorm}) {
    EXPECT_EQ(apply(context, &pixel, nullptr, 1), ORX_ERR_MISSING_DATA);
    EXPECT_TRUE(SamePixel(pixel, Pixel(1, 2, 3, 4)));
  }
}

}  // namespace
