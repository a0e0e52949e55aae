// CIECAM02 conversion stage (code 59): forward and inverse against Little CMS as a reference
// engine, conversions between viewing conditions, black, the neutral rule and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

#include "appearance_test_util.h"
#include "stages/cam02.h"

using namespace orx;
using namespace orx::test;
using namespace orx::appearance_test;

namespace {

// Runs the CIECAM02 conversion on display-gamut colours and compares the results, in XYZ or in
// 11-bit codes, with a second engine, with the input itself or with fixed values. A stage test
// builds parameters from two ViewSide values, hands them with prepare, apply and dispose to a
// PreparedStage, and checks status() before it runs pixels or reads data(). Cam02Forward and
// Cam02Inverse are also called directly on that prepared data. Without ORX_HAVE_LCMS2 a skipped
// test takes the place of the engine comparisons.
constexpr double kMax11 = 2047.0;

// XYZ of colours inside a display gamut: sRGB-like primaries with D65 white, channel values
// 0.04 to 0.9 (so Z stays below 100).
std::vector<std::array<double, 3>> GamutXyz(int steps) {
  static const double kRgbToXyz[9] = {41.24, 35.76, 18.05, 21.26, 71.52,
                                      7.22,  1.93,  11.92, 95.05};
  std::vector<std::array<double, 3>> grid;
  for (int r = 0; r < steps; ++r) {
    for (int g = 0; g < steps; ++g) {
      for (int b = 0; b < steps; ++b) {
        // steps must be at least 2, since steps - 1 divides. With 12 steps a channel moves by 0.86
        // / 11, about 0.078.
        const double rgb[3] = {0.04 + 0.86 * r / (steps - 1), 0.04 + 0.86 * g / (steps - 1),
                               0.04 + 0.86 * b / (steps - 1)};
        std::array<double, 3> xyz;
        for (int i = 0; i < 3; ++i) {
          xyz[i] = kRgbToXyz[3 * i] * rgb[0] + kRgbToXyz[3 * i + 1] * rgb[1] +
                   kRgbToXyz[3 * i + 2] * rgb[2];
        }
        grid.push_back(xyz);
      }
    }
  }
  return grid;
}

// The same colours as 11-bit XYZ codes.
std::vector<Triple> GamutGrid(int steps) {
  std::vector<Triple> grid;
  for (const auto& xyz : GamutXyz(steps)) {
    Triple t;
    // One XYZ unit is 20.47 codes. Rounding matters because the cast alone would truncate: the
    // darkest gray has Y 4, which is 81.88 and becomes 82. The largest Z, 98.01, becomes 2006, so
    // no code passes 2047.
    for (int i = 0; i < 3; ++i) t[i] = static_cast<uint16_t>(std::lround(xyz[i] * kMax11 / 100.0));
    grid.push_back(t);
  }
  return grid;
}

int MaxDifference(const Triple& a, const Triple& b) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

const ViewSide kOfficeD65{kWhiteD65, 64.0f, 20.0f, 1};
const ViewSide kBrightD50{kWhiteD50, 200.0f, 20.0f, 1};
const ViewSide kDimA{kWhiteA, 16.0f, 18.0f, 2};
const ViewSide kAverageA{kWhiteA, 16.0f, 18.0f, 1};

}  // namespace

#ifdef ORX_HAVE_LCMS2
namespace {

double ToXyz(uint16_t code) { return code * 100.0 / kMax11; }

// Owns one Little CMS model for one viewing condition, created in the constructor and released in
// the destructor. Tests hold it as a local, so the handle is also released when an ASSERT leaves
// the test early.
class ReferenceCam02 {
 public:
  explicit ReferenceCam02(const ViewSide& side) {
    cmsViewingConditions vc{};
    vc.whitePoint = {side.white[0], side.white[1], side.white[2]};
    vc.Yb = side.Yb;
    vc.La = side.La;
    // Codes 0 and 1 both map to average, 2 to dim, and 3 and above to dark.
    vc.surround = side.surround == 2 ? DIM_SURROUND : side.surround >= 3 ? DARK_SURROUND
                                                                        : AVG_SURROUND;
    vc.D_value = D_CALCULATE;
    model_ = cmsCIECAM02Init(nullptr, &vc);
  }
  ~ReferenceCam02() { cmsCIECAM02Done(model_); }
  cmsJCh Forward(double X, double Y, double Z) const {
    cmsCIEXYZ xyz{X, Y, Z};
    cmsJCh jch;
    cmsCIECAM02Forward(model_, &xyz, &jch);
    return jch;
  }
  cmsCIEXYZ Reverse(const cmsJCh& jch) const {
    cmsCIEXYZ xyz;
    cmsCIECAM02Reverse(model_, &jch, &xyz);
    return xyz;
  }

 private:
  cmsHANDLE model_;
};

double HueDifference(double a, double b) {
  double d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}

}  // namespace

// The reference engine's comparisons are made in average surround; its dim-surround factors
// are not this stage's (dim surround here takes Nc 0.95).
TEST(Cam02Reference, ForwardAndInverseAgreeWithReferenceEngine) {
  for (const ViewSide* side : {&kOfficeD65, &kBrightD50, &kAverageA}) {
    SCOPED_TRACE(side->La);
    TestContext context;
    // Source and destination are the same side, so forward and inverse are compared under one
    // condition, whichever side's terms each of them reads.
    const CamConvertParams params = MakeCamParams(*side, *side);
    PreparedStage stage(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert,
                        &params);
    ASSERT_EQ(stage.status(), ORX_OK);
    const auto& data = *static_cast<const Cam02ConvertData*>(stage.data());
    const ReferenceCam02 reference(*side);

    int checked = 0;
    for (const auto& sample : GamutXyz(12)) {
      {
        {
          const double X = sample[0], Y = sample[1], Z = sample[2];
          const float xyz[3] = {float(X), float(Y), float(Z)};
          const Cam02Correlates ours = Cam02Forward(data, xyz);
          const cmsJCh ref = reference.Forward(X, Y, Z);
          ASSERT_NEAR(ours.J, ref.J, 0.02 + 1e-4 * ref.J) << X << " " << Y << " " << Z;
          ASSERT_NEAR(ours.C, ref.C, 0.02 + 1e-3 * ref.C) << X << " " << Y << " " << Z;
          // Near gray the hue is the angle of an almost zero vector, so tiny differences turn it
          // freely; it is compared only above a chroma of 1.
          if (ref.C > 1.0) {
            ASSERT_LT(HueDifference(ours.h, ref.h), 0.05) << X << " " << Y << " " << Z;
          }

          // The inverse from the reference's correlates gives the reference's XYZ back.
          float back[3];
          Cam02Inverse(data, float(ref.J), float(ref.C), float(ref.h), back);
          const cmsCIEXYZ refBack = reference.Reverse(ref);
          ASSERT_NEAR(back[0], refBack.X, 0.02) << X << " " << Y << " " << Z;
          ASSERT_NEAR(back[1], refBack.Y, 0.02) << X << " " << Y << " " << Z;
          ASSERT_NEAR(back[2], refBack.Z, 0.02) << X << " " << Y << " " << Z;
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 1000);
  }
}

TEST(Cam02Reference, ConversionBetweenConditionsMatchesReferenceWithinOneCode) {
  const struct {
    const ViewSide* from;
    const ViewSide* to;
  } pairs[] = {{&kOfficeD65, &kBrightD50}, {&kBrightD50, &kOfficeD65}, {&kOfficeD65, &kAverageA}};
  const std::vector<Triple> grid = GamutGrid(9);
  for (const auto& pair : pairs) {
    TestContext context;
    const CamConvertParams params = MakeCamParams(*pair.from, *pair.to);
    PreparedStage stage(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert,
                        &params);
    ASSERT_EQ(stage.status(), ORX_OK);
    const ReferenceCam02 source(*pair.from), destination(*pair.to);
    const std::vector<Triple> out = stage.Run(grid);
    for (size_t i = 0; i < grid.size(); ++i) {
      // The reference starts from the rounded code, not from the XYZ behind it, so that input
      // rounding is the same on both sides and the tolerance covers the stage's own rounding.
      const cmsCIEXYZ ref =
          destination.Reverse(source.Forward(ToXyz(grid[i][0]), ToXyz(grid[i][1]), ToXyz(grid[i][2])));
      const double expected[3] = {ref.X, ref.Y, ref.Z};
      for (int k = 0; k < 3; ++k) {
        // The stage's codes end at 0 and 2047, so the expected value is limited alike: a Z of 120
        // would be 2456.4 and is compared as 2047. It stays unrounded.
        const double code = std::min(kMax11, std::max(0.0, expected[k] * kMax11 / 100.0));
        ASSERT_NEAR(out[i][k], code, 1.0)
            << "pixel " << grid[i][0] << " " << grid[i][1] << " " << grid[i][2] << " slot " << k + 1;
      }
    }
  }
}

#else
TEST(Cam02Reference, ForwardAndInverseAgreeWithReferenceEngine) {
  GTEST_SKIP() << "Little CMS is not linked into this build";
}
#endif

TEST(Cam02Convert, EqualConditionsReturnTheInputWithinOneCode) {
  // Whatever correlates a mode carries across, they are decoded under the condition that produced
  // them, which leaves rounding as the main difference.
  for (uint32_t mode : {0u, 1u}) {
    for (const ViewSide* side : {&kOfficeD65, &kBrightD50, &kDimA}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " La " << side->La);
      TestContext context;
      const CamConvertParams params = MakeCamParams(*side, *side, mode);
      PreparedStage stage(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert,
                          &params);
      ASSERT_EQ(stage.status(), ORX_OK);
      std::vector<Triple> grid = GamutGrid(8);
      // GamutGrid runs from about 78 to 2006, so both ends of the code range and a near-black are
      // added by hand.
      grid.push_back({0, 0, 0});
      grid.push_back({2047, 2047, 2047});
      grid.push_back({1, 1, 1});
      const std::vector<Triple> out = stage.Run(grid);
      for (size_t i = 0; i < grid.size(); ++i) {
        ASSERT_LE(MaxDifference(out[i], grid[i]), 1)
            << grid[i][0] << " " << grid[i][1] << " " << grid[i][2] << " -> " << out[i][0]
            << " " << out[i][1] << " " << out[i][2];
      }
    }
  }
}

TEST(Cam02Convert, RoundTripBetweenTwoConditionsReturnsWithinTwoCodes) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    TestContext context;
    const CamConvertParams there = MakeCamParams(kOfficeD65, kBrightD50, mode);
    const CamConvertParams back = MakeCamParams(kBrightD50, kOfficeD65, mode);
    PreparedStage a(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert, &there);
    PreparedStage b(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert, &back);
    ASSERT_EQ(a.status(), ORX_OK);
    ASSERT_EQ(b.status(), ORX_OK);
    const std::vector<Triple> grid = GamutGrid(10);
    const std::vector<Triple> middle = a.Run(grid);
    const std::vector<Triple> out = b.Run(middle);
    int compared = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      bool clipped = false;
      // A slot at either limit may stand for a value beyond it; that loss cannot be undone on the
      // way back, so the pixel is left out.
      for (uint16_t v : middle[i]) clipped |= v == 0 || v == 2047;
      if (clipped) continue;  // not in the destination's range
      ++compared;
      ASSERT_LE(MaxDifference(out[i], grid[i]), 2)
          << grid[i][0] << " " << grid[i][1] << " " << grid[i][2] << " -> " << out[i][0] << " "
          << out[i][1] << " " << out[i][2];
    }
    EXPECT_GT(compared, 900);
  }
}

TEST(Cam02Convert, BlackStaysBlack) {
  const struct {
    const ViewSide* from;
    const ViewSide* to;
    uint32_t mode;
  } cases[] = {{&kOfficeD65, &kBrightD50, 0}, {&kBrightD50, &kDimA, 1}, {&kDimA, &kDimA, 0}};
  for (const auto& c : cases) {
    TestContext context;
    const CamConvertParams params = MakeCamParams(*c.from, *c.to, c.mode);
    PreparedStage stage(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert,
                        &params);
    ASSERT_EQ(stage.status(), ORX_OK);
    EXPECT_EQ(stage.Run(Triple{0, 0, 0}), (Triple{0, 0, 0}));
    // The inverse of J = 0 and of C = 0 takes no 0/0: black and a gray come out finite.
    const auto& data = *static_cast<const Cam02ConvertData*>(stage.data());
    float xyz[3];
    Cam02Inverse(data, 0.0f, 0.0f, 0.0f, xyz);
    for (float v : xyz) EXPECT_NEAR(v, 0.0f, 1e-3f);
    // Lightness 0 with chroma left over must still be black. The standard inverse divides C by the
    // square root of J / 100, here 5 / 0.
    Cam02Inverse(data, 0.0f, 5.0f, 120.0f, xyz);
    for (float v : xyz) EXPECT_NEAR(v, 0.0f, 1e-3f);
    // Chroma 0 makes the model's t zero, and the standard inverse divides by t; a gray has to
    // bypass that.
    Cam02Inverse(data, 50.0f, 0.0f, 0.0f, xyz);
    for (float v : xyz) EXPECT_TRUE(std::isfinite(v) && v > 0.0f);
    // Correlates far beyond any colour: responses are limited, so no power of a negative or
    // infinite base is taken and the result stays finite.
    for (float h : {0.0f, 45.0f, 180.0f, 300.0f}) {
      Cam02Inverse(data, 1e6f, 1e6f, h, xyz);
      for (float v : xyz) EXPECT_TRUE(std::isfinite(v)) << h;
      // The quotient C / sqrt(J / 100) is 1e30 / 1e-16 = 1e46 here, past the float range of about
      // 3.4e38.
      Cam02Inverse(data, 1e-30f, 1e30f, h, xyz);
      for (float v : xyz) EXPECT_TRUE(std::isfinite(v)) << h;
    }
  }
}

TEST(Cam02Convert, NeutralPixelsGetOneValue) {
  TestContext context;
  CamConvertParams params = MakeCamParams(kOfficeD65, kBrightD50);
  PreparedStage plain(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert,
                      &params);
  // Set after plain has been constructed from the same object; moving it up would give both stages
  // the rule and leave nothing to compare.
  params.keepNeutral = 1;
  PreparedStage neutral(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert,
                        &params);
  ASSERT_EQ(plain.status(), ORX_OK);
  ASSERT_EQ(neutral.status(), ORX_OK);

  // 11-bit data: differences below 12 are neutral.
  const struct {
    Triple in;
    // The gray false cases miss the limit by one code: 1000 to 1012 is a step of 12, between the
    // first two slots in one and the last two in the other.
    bool isNeutral;
  } cases[] = {
      {{1000, 1005, 1011}, true}, {{1000, 1011, 1000}, true}, {{0, 11, 0}, true},
      {{2047, 2047, 2036}, true}, {{1000, 1012, 1012}, false}, {{1000, 1000, 1012}, false},
      {{2047, 0, 0}, false},
  };
  for (const auto& c : cases) {
    const Triple a = plain.Run(c.in);
    const Triple b = neutral.Run(c.in);
    if (!c.isNeutral) {
      EXPECT_EQ(b, a) << c.in[0] << " " << c.in[1] << " " << c.in[2];
      continue;
    }
    EXPECT_TRUE(b[0] == b[1] && b[1] == b[2]) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    // The one value is the mean of the three the pixel would otherwise get.
    if (a[0] < 2047 && a[1] < 2047 && a[2] < 2047) {
      // A slot at 2047 may have been limited from a higher value, which would pull the mean of the
      // codes below the mean of the values; such pixels are left out. One code covers the
      // rounding.
      EXPECT_NEAR(b[0], (a[0] + a[1] + a[2]) / 3.0, 1.0);
    }
  }
}

TEST(Cam02Convert, MemoAndCount) {
  TestContext context;
  const CamConvertParams params = MakeCamParams(kOfficeD65, kDimA);
  PreparedStage stage(context, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert,
                      &params);
  ASSERT_EQ(stage.status(), ORX_OK);
  // An adjacent repeat, then a pixel that differs in its first slot alone, then the first pixel
  // again: remembering the last pixel must neither miss the change nor carry its result on.
  const std::vector<Triple> in = {{900, 800, 300}, {900, 800, 300}, {100, 800, 300},
                                  {900, 800, 300}};
  const std::vector<Triple> out = stage.Run(in);
  EXPECT_EQ(out[1], out[0]);
  EXPECT_EQ(out[3], out[0]);
  EXPECT_EQ(stage.Run(in[2]), out[2]);

  WorkPixel4 px = {{1, 2, 3, 4}};
  EXPECT_EQ(ApplyCam02Convert(context, &px, stage.data(), 0), ORX_OK);
  EXPECT_EQ(px.slot[1], 2);
  ExpectNoContext([&](Context* none) { return ApplyCam02Convert(none, &px, stage.data(), 1); });
  EXPECT_EQ(ApplyCam02Convert(context, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(px.slot[1], 2);
}

TEST(Cam02Convert, PrepareFailuresLeaveNothing) {
  TestContext context;
  // 0xFFFFFFFF is -1 when read as signed and would slip past a check of the upper bound alone.
  for (uint32_t surround : {5u, 0xFFFFFFFFu}) {
    for (int side = 1; side <= 2; ++side) {
      CamConvertParams params = MakeCamParams(kOfficeD65, kBrightD50);
      (side == 1 ? params.surround1 : params.surround2) = surround;
      // A non-null marker shows that prepare itself clears the pointer on failure.
      void* data = reinterpret_cast<void*>(1);
      EXPECT_EQ(PrepareCam02Convert(context, &params, &data), ORX_ERR_UNSUPPORTED_VARIANT);
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(context.liveBlocks(), 0u);
    }
  }
  CamConvertParams params = MakeCamParams(kOfficeD65, kBrightD50);
  void* data = nullptr;
  ExpectNoContext([&](Context* none) { return PrepareCam02Convert(none, &params, &data); });
  params.inputBits = 16;
  EXPECT_EQ(PrepareCam02Convert(context, &params, &data), ORX_ERR_UNSUPPORTED_VARIANT);
  // data is null here, yet the absent context is what must be reported; with a context the same
  // null is missing data.
  ExpectNoContext([&](Context* none) { return DisposeCam02Convert(none, data); });
  EXPECT_EQ(DisposeCam02Convert(context, nullptr), ORX_ERR_MISSING_DATA);

  // inputBits was left at 16 above; the parameters must be valid again for prepare to get as far
  // as the failures provoked here.
  params = MakeCamParams(kOfficeD65, kBrightD50);
  ExpectPrepareCleanUnderFailures(PrepareCam02Convert, DisposeCam02Convert, &params);
}
