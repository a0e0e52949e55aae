// CIE 1994 chromatic adaptation stage (code 54) against a double-precision transcription of
// the published transform (CIE 109-1994).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "appearance_test_util.h"
#include "stages/cie94.h"

using namespace orx;
using namespace orx::test;
using namespace orx::appearance_test;

namespace {


const Mat kCone = {0.40024, 0.70760, -0.08081, -0.22630, 1.16532, 0.04570, 0, 0, 0.91822};

// The CIE 1994 transform from side 1 to side 2: cone responses R, G, B with the noise n = 1,
// exponents beta1 (red and green) and beta2 (blue) of the adapting field, and the factor K
// that matches a gray of the background's luminance factor. The stage takes the illuminance
// of the adapting field as 5 pi times the adapting luminance.
class Cie94Reference {
 public:
  Cie94Reference(const float* white1, double La1, const float* white2, double La2, double Yo) {
    Side(white1, La1, Yo, xi1_, beta1_);
    Side(white2, La2, Yo, xi2_, beta2_);
    auto gray = [&](const Vec& xi, const Vec& beta) {
      return std::pow((Yo * xi[0] + kN) / (20 * xi[0] + kN), 2 * beta[0] / 3) *
             std::pow((Yo * xi[1] + kN) / (20 * xi[1] + kN), beta[1] / 3);
    };
    K_ = gray(xi1_, beta1_) / gray(xi2_, beta2_);
    Yo_ = Yo;
  }

  // XYZ in percent.
  Vec Adapt(const Vec& xyz) const {
    const Vec cones = Apply(kCone, xyz);
    Vec out;
    for (int k = 0; k < 3; ++k) {
      out[k] = (Yo_ * xi2_[k] + kN) * std::pow(K_, 1 / beta2_[k]) *
                   std::pow((cones[k] + kN) / (Yo_ * xi1_[k] + kN), beta1_[k] / beta2_[k]) -
               kN;
    }
    return Apply(Invert(kCone), out);
  }

 private:
  static constexpr double kN = 1.0;
  static void Side(const float* white, double La, double Yo, Vec& xi, Vec& beta) {
    xi = Apply(kCone, {white[0] / white[1], 1.0, white[2] / white[1]});
    const double E = 5 * M_PI * La;
    const double scale = Yo * E / (100 * M_PI);
    auto b1 = [](double r) {
      return (6.469 + 6.362 * std::pow(r, 0.4495)) / (6.469 + std::pow(r, 0.4495));
    };
    beta[0] = b1(scale * xi[0]);
    beta[1] = b1(scale * xi[1]);
    const double bo = std::pow(scale * xi[2], 0.5128);
    beta[2] = 0.7844 * (8.414 + 8.091 * bo) / (8.414 + bo);
  }
  Vec xi1_, xi2_, beta1_, beta2_;
  double K_, Yo_;
};

// A private RGB space for a white: display-like primaries scaled so that RGB (1, 1, 1) is the
// white with Y = 1. Returns RGB to XYZ.
Mat PrivateRgbToXyz(const float* white) {
  const double xy[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
  Mat primaries;
  for (int c = 0; c < 3; ++c) {
    primaries[c] = xy[c][0] / xy[c][1];
    primaries[3 + c] = 1.0;
    primaries[6 + c] = (1 - xy[c][0] - xy[c][1]) / xy[c][1];
  }
  const Vec w = {white[0] / white[1], 1.0, white[2] / white[1]};
  const Vec s = Apply(Invert(primaries), w);
  Mat m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[3 * r + c] = primaries[3 * r + c] * s[c];
  }
  return m;
}

struct Case94 {
  const float* white1;
  float La1;
  const float* white2;
  float La2;
  float Yb;
};

Cie94Params MakeParams(const Case94& c, uint16_t inputBits = 8, uint16_t outputBits = 8) {
  Cie94Params p{};
  std::memcpy(p.white1, c.white1, sizeof p.white1);
  std::memcpy(p.white2, c.white2, sizeof p.white2);
  p.adaptingLuminance1 = c.La1;
  p.adaptingLuminance2 = c.La2;
  p.backgroundLuminance = c.Yb;
  p.inputBits = inputBits;
  p.outputBits = outputBits;
  const Mat to = PrivateRgbToXyz(c.white1);
  const Mat from = Invert(PrivateRgbToXyz(c.white2));
  for (int i = 0; i < 9; ++i) {
    p.toXyz[i] = float(to[i]);
    p.fromXyz[i] = float(from[i]);
  }
  return p;
}

// The reference output of an input triple, on the output scale; 1.0 of private RGB is max.
Vec Expected(const Case94& c, const Triple& in, double inputMax, double outputMax) {
  const Mat to = PrivateRgbToXyz(c.white1);
  const Mat from = Invert(PrivateRgbToXyz(c.white2));
  const Vec rgb = {in[0] / inputMax, in[1] / inputMax, in[2] / inputMax};
  Vec xyz = Apply(to, rgb);
  for (double& v : xyz) v *= 100;
  const Cie94Reference ref(c.white1, c.La1, c.white2, c.La2, c.Yb);
  Vec out = Apply(from, ref.Adapt(xyz));
  for (double& v : out) v = v / 100 * outputMax;
  return out;
}

const Case94 kCases[] = {
    {kWhiteD65, 100.0f, kWhiteA, 100.0f, 20.0f},
    {kWhiteA, 400.0f, kWhiteD65, 60.0f, 20.0f},
    {kWhiteD50, 20.0f, kWhiteD65, 300.0f, 30.0f},
    {kWhiteD65, 100.0f, kWhiteD65, 100.0f, 20.0f},
};

}  // namespace

TEST(Cie94Adaptation, MatchesPublishedTransform) {
  for (const Case94& c : kCases) {
    SCOPED_TRACE(testing::Message() << "La " << c.La1 << " to " << c.La2);
    TestContext context;
    const Cie94Params params = MakeParams(c);
    PreparedStage stage(context, PrepareCie94Adaptation, ApplyCie94Adaptation,
                        DisposeCie94Adaptation, &params);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<Triple> grid;
    for (uint16_t r = 0; r <= 255; r += 15) {
      for (uint16_t g = 0; g <= 255; g += 15) {
        for (uint16_t b = 0; b <= 255; b += 15) grid.push_back({r, g, b});
      }
    }
    const std::vector<Triple> out = stage.Run(grid);
    const Mat toXyz2 = PrivateRgbToXyz(c.white2);
    int compared = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      const Vec e = Expected(c, grid[i], 255, 255);
      bool inRange = true;
      for (int k = 0; k < 3; ++k) {
        // Beyond the range: the ends of the range.
        const double limited = std::min(255.0, std::max(0.0, e[k]));
        inRange &= limited == e[k];
        ASSERT_NEAR(out[i][k], limited, 6.0)
            << grid[i][0] << " " << grid[i][1] << " " << grid[i][2] << " slot " << k + 1;
      }
      if (!inRange) continue;
      // In range, compared as colours, within 1% of white: the cone tables lose up to two of
      // their 1023 steps per white to rounding, and outputs are 11-bit values truncated to 8.
      const Vec ours = Apply(toXyz2, {out[i][0] / 255.0, out[i][1] / 255.0, out[i][2] / 255.0});
      const Vec expected = Apply(toXyz2, {e[0] / 255.0, e[1] / 255.0, e[2] / 255.0});
      for (int k = 0; k < 3; ++k) {
        ASSERT_NEAR(ours[k], expected[k], 0.01)
            << grid[i][0] << " " << grid[i][1] << " " << grid[i][2] << " XYZ " << k;
      }
      ++compared;
    }
    EXPECT_GT(compared, 1000);
  }
}

TEST(Cie94Adaptation, StrongAdaptationKeepsBrightColoursBright) {
  // From La 1000 to La 50 bright colours come out far above the top of the range: their
  // output entries exceed 16 bits, and they must still come out at the top, not cancelled.
  const Case94 c = {kWhiteA, 1000.0f, kWhiteD65, 50.0f, 20.0f};
  TestContext context;
  const Cie94Params params = MakeParams(c);
  PreparedStage stage(context, PrepareCie94Adaptation, ApplyCie94Adaptation,
                      DisposeCie94Adaptation, &params);
  ASSERT_EQ(stage.status(), ORX_OK);
  for (const Triple& in : {Triple{195, 255, 0}, Triple{180, 255, 60}, Triple{255, 255, 255},
                           Triple{150, 255, 150}}) {
    const Triple out = stage.Run(in);
    const Vec e = Expected(c, in, 255, 255);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(out[k], std::min(255.0, std::max(0.0, e[k])), 6.0)
          << in[0] << " " << in[1] << " " << in[2] << " slot " << k + 1;
    }
  }
}

TEST(Cie94Adaptation, ElevenBitOutputAndTopOfRange) {
  const Case94& c = kCases[0];
  TestContext context;
  const Cie94Params params = MakeParams(c, 8, 11);
  PreparedStage stage(context, PrepareCie94Adaptation, ApplyCie94Adaptation,
                      DisposeCie94Adaptation, &params);
  ASSERT_EQ(stage.status(), ORX_OK);
  for (const Triple& in : {Triple{255, 255, 255}, Triple{255, 0, 0}, Triple{128, 64, 200}}) {
    const Triple out = stage.Run(in);
    const Vec e = Expected(c, in, 255, 2047);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(out[k], std::min(2047.0, std::max(0.0, e[k])), 8.0) << k;
    }
  }
}

TEST(Cie94Adaptation, EqualSidesAndBlack) {
  TestContext context;
  const Cie94Params params = MakeParams(kCases[3]);
  PreparedStage stage(context, PrepareCie94Adaptation, ApplyCie94Adaptation,
                      DisposeCie94Adaptation, &params);
  ASSERT_EQ(stage.status(), ORX_OK);
  for (uint16_t v = 0; v <= 255; v += 5) {
    for (const Triple& in : {Triple{v, v, v}, Triple{v, 0, 0}, Triple{0, v, 0}, Triple{0, 0, v},
                             Triple{255, v, 128}}) {
      const Triple out = stage.Run(in);
      // Within the rounding of the tables.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], in[k], 2.0) << v << " slot " << k + 1;
    }
  }
  // Black between different sides: coef - 1 scaled, limited at 0.
  const Cie94Params other = MakeParams(kCases[1]);
  PreparedStage adapt(context, PrepareCie94Adaptation, ApplyCie94Adaptation,
                      DisposeCie94Adaptation, &other);
  const Triple black = adapt.Run(Triple{0, 0, 0});
  const Vec e = Expected(kCases[1], Triple{0, 0, 0}, 255, 255);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(black[k], std::max(0.0, e[k]), 1.0);
}

TEST(Cie94Adaptation, NeutralRuleAndCount) {
  TestContext context;
  Cie94Params params = MakeParams(kCases[0]);
  PreparedStage plain(context, PrepareCie94Adaptation, ApplyCie94Adaptation,
                      DisposeCie94Adaptation, &params);
  params.keepNeutral = 1;
  PreparedStage neutral(context, PrepareCie94Adaptation, ApplyCie94Adaptation,
                        DisposeCie94Adaptation, &params);
  // 8-bit input: differences below 2 are neutral.
  ExpectNeutralRule(plain, neutral,
                    {{{100, 101, 102}, true},
                     {{0, 1, 0}, true},
                     {{255, 254, 255}, true},
                     {{100, 102, 102}, false},
                     {{100, 100, 102}, false},
                     {{255, 0, 0}, false}},
                    255);
  WorkPixel4 px = {{1, 2, 3, 4}};
  EXPECT_EQ(ApplyCie94Adaptation(context, &px, plain.data(), 0), ORX_OK);
  ExpectNoContext([&](Context* none) { return ApplyCie94Adaptation(none, &px, plain.data(), 1); });
  EXPECT_EQ(ApplyCie94Adaptation(context, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
  Cie94AdaptationData empty{};
  EXPECT_EQ(ApplyCie94Adaptation(context, &px, &empty, 1), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(px.slot[1], 2);
}

TEST(Cie94Adaptation, PrepareFailures) {
  TestContext context;
  Cie94Params params = MakeParams(kCases[0]);
  void* data = nullptr;
  ExpectNoContext([&](Context* none) { return PrepareCie94Adaptation(none, &params, &data); });
  for (uint16_t bits : {0, 12}) {
    params.outputBits = bits;
    EXPECT_EQ(PrepareCie94Adaptation(context, &params, &data), ORX_ERR_UNSUPPORTED_VARIANT);
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
  ExpectNoContext([&](Context* none) { return DisposeCie94Adaptation(none, data); });
  EXPECT_EQ(DisposeCie94Adaptation(context, nullptr), ORX_ERR_MISSING_DATA);
  params = MakeParams(kCases[0]);
  ExpectPrepareCleanUnderFailures(PrepareCie94Adaptation, DisposeCie94Adaptation, &params);
  params = MakeParams(kCases[1], 11, 11);
  ExpectPrepareCleanUnderFailures(PrepareCie94Adaptation, DisposeCie94Adaptation, &params);
}
