// CIECAM97s model and conversion stage (code 57), checked against a double-precision
// transcription of the published model written here: the forward model as published, the
// inverse solved exactly from it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "appearance_test_util.h"
#include "stages/cam97.h"

using namespace orx;
using namespace orx::test;
using namespace orx::appearance_test;

namespace {

// Compares the CIECAM97s code with Cam97Reference, whose constructor fixes the terms of one
// condition for its Forward and Inverse to share. Model tests call Cam97Forward and Cam97Inverse
// on a Terms97; its response tables fill while they are used, so they are cleared where freshly
// computed values are wanted. Conversion tests run 11-bit codes through a PreparedStage and set
// them against the source's Forward followed by the destination's Inverse. The function here keeps
// the sign outside the power, because std::pow of a negative base with a fractional exponent is
// NaN.
double SignedPow(double v, double e) { return v < 0 ? -std::pow(-v, e) : std::pow(v, e); }

// The published CIECAM97s, in double precision: Bradford adaptation with the blue
// nonlinearity, Hunt-Pointer-Estevez cone space, hyperbolic responses, unique-hue
// eccentricities.
class Cam97Reference {
 public:
  struct Correlates {
    double J, C, h, Q, M, a, b;
    double largestHunt;  // the model's table covers Hunt-space values up to 200
  };

  // The surround indexes the tables below and must be 0 to 4. The order of the steps matters:
  // Adapt reads D_, p_ and adopted_, Response reads FL_ and Achromatic reads Nbb_, so the white's
  // own Aw_ comes last.
  Cam97Reference(const float* white, const float* otherWhite, double weight, double La, double Yb,
                 uint32_t surround) {
    static const double kF[5] = {1.0, 1.0, 0.9, 0.9, 0.9};
    static const double kC[5] = {0.69, 0.69, 0.59, 0.525, 0.41};
    // Surrounds 0 and 1 differ here alone; a factor of 0 removes the background term and leaves z_
    // at 1.
    static const double kFLL[5] = {0.0, 1.0, 1.0, 1.0, 1.0};
    static const double kNc[5] = {1.0, 1.0, 1.1, 0.8, 0.8};
    F_ = kF[surround];
    c_ = kC[surround];
    FLL_ = kFLL[surround];
    Nc_ = kNc[surround];
    const Mat hpe = {0.38971, 0.68898, -0.07868, -0.22981, 1.18340, 0.04641, 0, 0, 1};
    bradfordInverse_ = Invert(kBradford);
    huntFromBradford_ = MulMat(hpe, bradfordInverse_);
    bradfordFromHunt_ = Invert(huntFromBradford_);

    // Division by Y removes the level, so the mix below is one of chromaticities; the level
    // returns where the adapted cones are multiplied by Yw_.
    const Vec own = Apply(kBradford, {white[0] / white[1], 1.0, white[2] / white[1]});
    const Vec other =
        Apply(kBradford, {otherWhite[0] / otherWhite[1], 1.0, otherWhite[2] / otherWhite[1]});
    for (int i = 0; i < 3; ++i) adopted_[i] = weight * own[i] + (1 - weight) * other[i];
    // D_ is 0 at La 0 and approaches F_ as La grows: La 318.31 with F_ 1 gives 1 - 1 / 347.2,
    // about 0.997.
    D_ = F_ - F_ / (1 + 2 * std::pow(La, 0.25) + La * La / 300);
    p_ = std::pow(adopted_[2], 0.0834);
    const double k = 1 / (5 * La + 1);
    const double k4 = k * k * k * k;
    // For small La, k4 is near 1 and FL_ is close to La itself; for large La the cube root takes
    // over, with La 318.31 giving 0.1 x 11.675, about 1.17.
    FL_ = 0.2 * k4 * (5 * La) + 0.1 * (1 - k4) * (1 - k4) * std::cbrt(5 * La);
    Yw_ = white[1];
    n_ = Yb / Yw_;
    Nbb_ = 0.725 * std::pow(1 / n_, 0.2);
    z_ = 1 + FLL_ * std::sqrt(n_);
    const Vec adapted = Adapt(adopted_);
    const Vec hunt = Apply(huntFromBradford_, {adapted[0] * Yw_, adapted[1] * Yw_, adapted[2] * Yw_});
    Aw_ = Achromatic(Response(hunt[0]), Response(hunt[1]), Response(hunt[2]));
  }

  // Y must not be 0, because the cones are normalised by it before adaptation and scaled back
  // after it.
  Correlates Forward(double X, double Y, double Z) const {
    const Vec adapted = Adapt(Apply(kBradford, {X / Y, 1.0, Z / Y}));
    const Vec hunt = Apply(huntFromBradford_, {adapted[0] * Y, adapted[1] * Y, adapted[2] * Y});
    const double Ra = Response(hunt[0]), Ga = Response(hunt[1]), Ba = Response(hunt[2]);
    // Both differences vanish for equal responses: 1 - 12/11 + 1/11 = 0 and 1 + 1 - 2 = 0.
    const double a = Ra - 12 * Ga / 11 + Ba / 11;
    const double b = (Ra + Ga - 2 * Ba) / 9;
    Correlates out;
    out.a = a;
    out.b = b;
    out.largestHunt = std::max(hunt[0], std::max(hunt[1], hunt[2]));
    out.h = std::atan2(b, a) * 180 / M_PI;
    // atan2 gives -180 to 180, while the eccentricity lookup expects a hue from 0 up: -30 becomes
    // 330.
    if (out.h < 0) out.h += 360;
    const double e = Eccentricity(out.h);
    const double A = Achromatic(Ra, Ga, Ba);
    out.J = 100 * std::pow(A / Aw_, c_ * z_);
    const double s =
        50 * std::hypot(a, b) * 100 * e * (10.0 / 13) * Nc_ * Nbb_ / (Ra + Ga + 21.0 / 20 * Ba);
    out.C = 2.44 * std::pow(s, 0.69) * std::pow(out.J / 100, 0.67 * n_) * (1.64 - std::pow(0.29, n_));
    out.Q = 1.24 / c_ * std::pow(out.J / 100, 0.67) * std::pow(Aw_ + 3, 0.9);
    out.M = out.C * std::pow(FL_, 0.15);
    return out;
  }

  // Lightness and chroma from brightness and colourfulness under this condition.
  double JFromQ(double Q) const {
    // Undoes the Q line of Forward with this object's c_ and Aw_. A Q above that of the white
    // gives a J above 100.
    return 100 * std::pow(Q * c_ / (1.24 * std::pow(Aw_ + 3, 0.9)), 1 / 0.67);
  }
  double CFromM(double M) const { return M / std::pow(FL_, 0.15); }

  // The forward model solved exactly for XYZ.
  Vec Inverse(double J, double C, double h) const {
    // Works backwards through Forward: J gives A, C and J give s, and s, A and the hue give the
    // responses. J must be above 0, since the next step divides by a power of it; C may be 0 and
    // then leads to r = 0.
    const double A = Aw_ * std::pow(J / 100, 1 / (c_ * z_));
    const double s =
        std::pow(C / (2.44 * std::pow(J / 100, 0.67 * n_) * (1.64 - std::pow(0.29, n_))), 1 / 0.69);
    const double e = Eccentricity(h);
    // Responses as a linear function of (A / Nbb + 2.05, a, b).
    const Mat toResponses = Invert(Mat{2, 1, 1.0 / 20, 1, -12.0 / 11, 1.0 / 11, 1.0 / 9, 1.0 / 9,
                                        -2.0 / 9});
    const double P = A / Nbb_ + 2.05;
    const double K = 50 * 100 * (10.0 / 13) * Nc_ * Nbb_;
    const double hr = h * M_PI / 180;
    // Divisor of s: R'a + G'a + 1.05 B'a = alpha P + r (beta cos h + gamma sin h).
    const double alpha = toResponses[0] + toResponses[3] + 1.05 * toResponses[6];
    const double beta = toResponses[1] + toResponses[4] + 1.05 * toResponses[7];
    const double gamma = toResponses[2] + toResponses[5] + 1.05 * toResponses[8];
    // Forward has s = K e r / (alpha P + r (beta cos h + gamma sin h)). That is linear in r once
    // multiplied out, which gives this closed form.
    const double r = s * alpha * P / (K * e - s * (beta * std::cos(hr) + gamma * std::sin(hr)));
    const Vec responses = Apply(toResponses, {P, r * std::cos(hr), r * std::sin(hr)});
    Vec hunt;
    for (int i = 0; i < 3; ++i) {
      const double y = responses[i] - 1;
      // Turns y = 40 u / (u + 2) round, for a magnitude of y below 40. A y of 20 gives u = 40 / 20
      // = 2, and forward 40 x 2 / 4 is 20 again.
      const double u = 2 * std::fabs(y) / (40 - std::fabs(y));
      hunt[i] = y < 0 ? -100 * std::pow(u, 1 / 0.73) / FL_
                                    : 100 * std::pow(u, 1 / 0.73) / FL_;
    }
    const Vec adaptedY = Apply(bradfordFromHunt_, hunt);  // adapted responses times Y
    const double fR = D_ / adopted_[0] + 1 - D_;
    const double fG = D_ / adopted_[1] + 1 - D_;
    const double fB = D_ / std::pow(adopted_[2], p_) + 1 - D_;
    auto cones = [&](double Y) {
      return Vec{adaptedY[0] / (fR * Y), adaptedY[1] / (fG * Y),
                 SignedPow(adaptedY[2] / (fB * Y), 1 / p_)};
    };
    // The normalised cones must give Y / Y = 1.
    double Y = adaptedY[1];
    // Y enters the blue cone through the power 1 / p_, so it cannot be factored out and is found
    // by repetition: the Y row of the inverse matrix yields a ratio that is 1 at the solution, and
    // Y is scaled by it until it settles. With p_ equal to 1 one step would be exact.
    for (int i = 0; i < 60; ++i) {
      const Vec c = cones(Y);
      Y *= bradfordInverse_[3] * c[0] + bradfordInverse_[4] * c[1] + bradfordInverse_[5] * c[2];
    }
    const Vec c = cones(Y);
    const Vec xyz = Apply(bradfordInverse_, c);
    return {xyz[0] * Y, xyz[1] * Y, xyz[2] * Y};
  }

 private:
  static constexpr Mat kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                    0.0367, 0.0389, -0.0685, 1.0296};

  // With D_ at 1 the adopted white maps to 1, 1, 1. With D_ at 0 the factors are 1, so red and
  // green pass unchanged while blue still takes its power.
  Vec Adapt(const Vec& rgb) const {
    const double fR = D_ / adopted_[0] + 1 - D_;
    const double fG = D_ / adopted_[1] + 1 - D_;
    const double fB = D_ / std::pow(adopted_[2], p_) + 1 - D_;
    return {fR * rgb[0], fG * rgb[1], fB * SignedPow(rgb[2], p_)};
  }
  double Response(double v) const {
    // The curve is odd about 1: the power is taken of the magnitude and the sign restored
    // afterwards. A value of 0 gives 1, and large values approach 41 or -39.
    const double u = std::pow(FL_ * std::fabs(v) / 100, 0.73);
    const double r = 40 * u / (u + 2);
    return v < 0 ? 1 - r : 1 + r;
  }
  double Achromatic(double Ra, double Ga, double Ba) const {
    // Black does not reach 0 here: three responses of 1 give 2 + 1 + 0.05 - 2.05 = 1, times Nbb_.
    return (2 * Ra + Ga + Ba / 20 - 2.05) * Nbb_;
  }
  static double Eccentricity(double h) {
    static const double kH[5] = {20.14, 90, 164.25, 237.53, 380.14};
    static const double kE[5] = {0.8, 0.7, 1.0, 1.2, 0.8};
    // The table runs one turn from 20.14, with its first value repeated at 380.14, so smaller hues
    // move up by 360. A hue of 10 becomes 370 and lies in the last interval: 1.2 - 0.4 x 132.47 /
    // 142.61, about 0.83.
    if (h < kH[0]) h += 360;
    int i = 0;
    while (i < 3 && h >= kH[i + 1]) ++i;
    return kE[i] + (kE[i + 1] - kE[i]) * (h - kH[i]) / (kH[i + 1] - kH[i]);
  }

  double F_, c_, FLL_, Nc_;
  Mat bradfordInverse_, huntFromBradford_, bradfordFromHunt_;
  Vec adopted_;
  double D_, p_, FL_, Yw_, n_, Nbb_, z_, Aw_;
};

Cam97Condition Condition(const float* white, const float* other, float La, float Yb,
                         uint32_t surround, uint32_t mode = 0, float weight = 1.0f) {
  Cam97Condition c{};
  std::memcpy(c.ownWhite, white, sizeof c.ownWhite);
  std::memcpy(c.otherWhite, other, sizeof c.otherWhite);
  c.adaptationWeight = weight;
  c.adaptingLuminance = La;
  c.backgroundLuminance = Yb;
  c.surround = surround;
  c.appearanceMode = mode;
  return c;
}

// Term sets on their own zero-filled response tables.
struct Terms97 {
  // The vectors own the storage whose raw address the terms below receive, so they must not be
  // resized afterwards.
  std::vector<uint16_t> forwardTable = std::vector<uint16_t>(kCam97ResponseEntries, 0);
  std::vector<int16_t> inverseTable = std::vector<int16_t>(kCam97ResponseEntries, 0);
  Cam97ForwardTerms forward{};
  Cam97InverseTerms inverse{};
  explicit Terms97(const Cam97Condition& c) {
    EXPECT_EQ(PrepareCam97ForwardTerms(c, &forward, forwardTable.data()), ORX_OK);
    EXPECT_EQ(PrepareCam97InverseTerms(c, &inverse), ORX_OK);
    // PrepareCam97InverseTerms takes no table, unlike its forward counterpart, so the pointer is
    // set here once it has run.
    inverse.responseTable = inverseTable.data();
  }
  void ClearResponses() {
    std::fill(forwardTable.begin(), forwardTable.end(), 0);
    std::fill(inverseTable.begin(), inverseTable.end(), 0);
  }
};

// Colours inside a display gamut (sRGB-like primaries, D65), channels 0.04 to 0.9.
std::vector<Vec> GamutXyz(int steps) {
  static const Mat kRgbToXyz = {41.24, 35.76, 18.05, 21.26, 71.52, 7.22, 1.93, 11.92, 95.05};
  std::vector<Vec> out;
  for (int r = 0; r < steps; ++r) {
    for (int g = 0; g < steps; ++g) {
      for (int b = 0; b < steps; ++b) {
        out.push_back(Apply(kRgbToXyz, {0.04 + 0.86 * r / (steps - 1), 0.04 + 0.86 * g / (steps - 1),
                                      0.04 + 0.86 * b / (steps - 1)}));
      }
    }
  }
  return out;
}

double HueDifference(double a, double b) {
  const double d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}

struct Side97 {
  const float* white;
  float La, Yb;
  uint32_t surround;
};
const Side97 kSides[] = {{kWhiteD65, 318.31f, 20.0f, 1}, {kWhiteD50, 31.83f, 20.0f, 2},
                         {kWhiteA, 200.0f, 18.0f, 3},    {kWhiteD65, 60.0f, 20.0f, 0},
                         {kWhiteD50, 150.0f, 20.0f, 4}};

}  // namespace

TEST(Cam97Model, ForwardMatchesPublishedModel) {
  for (const Side97& side : kSides) {
    SCOPED_TRACE(testing::Message() << "La " << side.La << " surround " << side.surround);
    // Mode 1, because Q and M are compared as well and that is the mode that works with them.
    Terms97 terms(Condition(side.white, side.white, side.La, side.Yb, side.surround, 1));
    const Cam97Reference ref(side.white, side.white, 1.0, side.La, side.Yb, side.surround);
    for (const Vec& xyz : GamutXyz(7)) {
      // Freshly computed responses (decoded flag clear, empty bins) follow the formulas.
      terms.ClearResponses();
      const Cam97Correlates ours =
          Cam97Forward(terms.forward, float(xyz[0]), float(xyz[1]), float(xyz[2]), false);
      const Cam97Reference::Correlates expected = ref.Forward(xyz[0], xyz[1], xyz[2]);
      // Above 200 the tables stop while the reference goes on, so the two are not comparable
      // there.
      if (expected.largestHunt > 200) continue;
      ASSERT_NEAR(ours.J, expected.J, 1e-3 * expected.J) << xyz[0] << " " << xyz[1] << " " << xyz[2];
      ASSERT_NEAR(ours.Q, expected.Q, 1e-3 * expected.Q);
      // Two channels whose arguments share a bin share its code: the second reads the first's
      // decoded response, a step of up to about 0.005 in a response.
      ASSERT_NEAR(ours.a, expected.a, 0.01) << xyz[0] << " " << xyz[1] << " " << xyz[2];
      ASSERT_NEAR(ours.b, expected.b, 0.01) << xyz[0] << " " << xyz[1] << " " << xyz[2];
      // The same response step weighs more as a and b shrink, so a relative bound on chroma and a
      // bound on hue are applied to clearly coloured samples only.
      if (expected.C > 5) {
        ASSERT_NEAR(ours.C, expected.C, 5e-3 * expected.C);
        ASSERT_NEAR(ours.M, expected.M, 5e-3 * expected.M);
        ASSERT_LT(HueDifference(ours.h, expected.h), 0.2);
      }
    }
  }
}

TEST(Cam97Model, InverseMatchesPublishedModel) {
  for (const Side97& side : kSides) {
    SCOPED_TRACE(testing::Message() << "La " << side.La << " surround " << side.surround);
    Terms97 terms(Condition(side.white, side.white, side.La, side.Yb, side.surround));
    const Cam97Reference ref(side.white, side.white, 1.0, side.La, side.Yb, side.surround);
    for (const Vec& xyz : GamutXyz(7)) {
      // The reference's correlates are the input and the original XYZ is the expected output, so
      // the forward code under test takes no part.
      const Cam97Reference::Correlates c = ref.Forward(xyz[0], xyz[1], xyz[2]);
      terms.ClearResponses();
      Cam97Correlates in{};
      in.J = float(c.J);
      in.C = float(c.C);
      in.h = float(c.h);
      float ours[3];
      Cam97Inverse(terms.inverse, in, false, ours);
      for (int k = 0; k < 3; ++k) {
        ASSERT_NEAR(ours[k], xyz[k], 2e-3 * xyz[k] + 0.01)
            << xyz[0] << " " << xyz[1] << " " << xyz[2] << " component " << k;
      }
    }
  }
}

TEST(Cam97Model, AdoptedWhiteMixesBothWhites) {
  // Half adaptation to the own white: the published model under the mixed adopted white.
  Terms97 terms(Condition(kWhiteA, kWhiteD65, 100.0f, 20.0f, 1, 0, 0.5f));
  const Cam97Reference ref(kWhiteA, kWhiteD65, 0.5, 100.0, 20.0, 1);
  for (const Vec& xyz : GamutXyz(4)) {
    terms.ClearResponses();
    const Cam97Correlates ours =
        Cam97Forward(terms.forward, float(xyz[0]), float(xyz[1]), float(xyz[2]), false);
    const Cam97Reference::Correlates expected = ref.Forward(xyz[0], xyz[1], xyz[2]);
    ASSERT_NEAR(ours.J, expected.J, 1e-3 * expected.J);
    ASSERT_NEAR(ours.a, expected.a, 0.01);
    ASSERT_NEAR(ours.b, expected.b, 0.01);
  }
}

TEST(Cam97Model, EdgeCases) {
  Terms97 terms(Condition(kWhiteD65, kWhiteD65, 318.31f, 20.0f, 1));
  // Black: all three channels take the response of argument 0 (1, decoded 3121 x 21/65535).
  EXPECT_FLOAT_EQ(Cam97ForwardResponse(terms.forward, 0.0f, false), 1.0f);
  const Cam97Correlates black = Cam97Forward(terms.forward, 0, 0, 0, true);
  EXPECT_NEAR(black.a, 0.0f, 1e-6f);
  EXPECT_NEAR(black.b, 0.0f, 1e-6f);
  // Black has A equal to the background induction, not 0, so its J is not 0 either; the expected
  // value is computed from the prepared terms for that reason.
  EXPECT_NEAR(black.J,
              100 * std::pow(terms.forward.backgroundInduction * terms.forward.achromaticWhite,
                             terms.forward.lightnessExponent),
              0.01);
  // The own white gives J = 100 up to the table's code steps.
  const Cam97Correlates white =
      Cam97Forward(terms.forward, kWhiteD65[0], kWhiteD65[1], kWhiteD65[2], true);
  EXPECT_NEAR(white.J, 100.0f, 0.05f);

  // Forward responses: a value above 200 reads argument 2, a negative one argument 0 (1).
  EXPECT_FLOAT_EQ(Cam97ForwardResponse(terms.forward, 250.0f, false),
                  Cam97ForwardResponse(terms.forward, 200.0f, true));
  EXPECT_NEAR(Cam97ForwardResponse(terms.forward, -40.0f, true), 1.0f, 21.0f / 65535);
  // NaN fails ordered comparisons, so it must still end at a valid bin, here that of argument 0.
  EXPECT_NEAR(Cam97ForwardResponse(terms.forward, NAN, true), 1.0f, 21.0f / 65535);
  // Decoded codes lie on the 21/65535 grid and a bin keeps its first code.
  const float first = Cam97ForwardResponse(terms.forward, 50.3f, false);
  // The range of argument 2 has 8191 steps: 0.503 falls at 2060.0 and 0.50302 at 2060.1, so both
  // share a bin and the second reads the first one's code.
  const float later = Cam97ForwardResponse(terms.forward, 50.302f, false);
  EXPECT_NEAR(later, first, 21.0f / 65535);
  EXPECT_NEAR(std::fmod(later * 65535.0f / 21.0f, 1.0f), 0.0f, 2e-2f);

  // Inverse responses: below 1 negative; above 22 the value of 22, limited to 300.
  EXPECT_LT(Cam97InverseResponse(terms.inverse, 0.5f, false), 0.0f);
  EXPECT_FLOAT_EQ(Cam97InverseResponse(terms.inverse, 30.0f, true),
                  Cam97InverseResponse(terms.inverse, 22.0f, true));
  Terms97 lowLight(Condition(kWhiteD65, kWhiteD65, 1.0f, 20.0f, 1));
  // A response of 22 inverts to about 296 / FL: near 254 at La 318.31, inside the limit, but above
  // 1700 at La 1, where FL is about 0.17.
  EXPECT_FLOAT_EQ(Cam97InverseResponse(lowLight.inverse, 30.0f, false), 300.0f);
  EXPECT_NEAR(Cam97InverseResponse(lowLight.inverse, 30.0f, true), 300.0f, 0.01f);
  EXPECT_NEAR(Cam97InverseResponse(terms.inverse, NAN, true),
              Cam97InverseResponse(terms.inverse, 0.0f, true), 0.0f);

  // A very low La pushes responses below 1 past the signed 16-bit codes: they saturate.
  Terms97 dim(Condition(kWhiteD65, kWhiteD65, 1e-4f, 20.0f, 1));
  // FL is about 1e-4 here, so a response of 0 asks for about -17000, far below what a code can
  // hold.
  const float low = Cam97InverseResponse(dim.inverse, 0.0f, true);
  EXPECT_TRUE(std::isfinite(low));
  EXPECT_GE(low, -32768 * 300.0f / 32767);

  Cam97ForwardTerms unused{};
  std::vector<uint16_t> table(kCam97ResponseEntries, 0);
  EXPECT_EQ(PrepareCam97ForwardTerms(Condition(kWhiteD65, kWhiteD65, 100, 20, 5), &unused,
                                     table.data()),
            ORX_ERR_UNSUPPORTED_VARIANT);
}

TEST(Cam97Model, HueOfAFullTurnIsHueZero) {
  Terms97 terms(Condition(kWhiteD65, kWhiteD65, 318.31f, 20.0f, 1));
  const Cam97Reference ref(kWhiteD65, kWhiteD65, 1.0, 318.31, 20.0, 1);
  // A reddish colour just below hue 0; its correlates with the hue written as 360 and as 0.
  const Vec xyz = {40.0, 30.0, 36.0};
  const Cam97Reference::Correlates c = ref.Forward(xyz[0], xyz[1], xyz[2]);
  Cam97Correlates in{};
  in.J = float(c.J);
  in.C = float(c.C);
  // Opponent values of some other colour: the inverse must not take them over.
  in.a = -5.0f;
  in.b = 7.0f;
  float at360[3], at0[3];
  in.h = 360.0f;
  Cam97Inverse(terms.inverse, in, false, at360);
  // Without this the second call would read the codes left by the first, and equality would say
  // nothing about the hue.
  terms.ClearResponses();
  in.h = 0.0f;
  Cam97Inverse(terms.inverse, in, false, at0);
  // J and C are paired with a hue that is not their own, so there is no original XYZ to compare
  // with and the exact inverse supplies the expected one.
  const Vec expected = ref.Inverse(c.J, c.C, 0.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(at360[k], at0[k]);
    EXPECT_NEAR(at360[k], expected[k], 0.05);
  }
  // Exactly 90 and 270 degrees take the branches without a tangent.
  for (double h : {90.0, 270.0}) {
    terms.ClearResponses();
    in.h = float(h);
    float out[3];
    Cam97Inverse(terms.inverse, in, false, out);
    const Vec e = ref.Inverse(c.J, c.C, h);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], e[k], 2e-3 * e[k] + 0.02) << h;
  }
}
TEST(Cam97Model, PublishedWorkedExample) {
  // The worked example published with the model: sample X, Y, Z = 19.01, 20.00, 21.78 under
  // a D65 white of 95.05, 100.00, 108.88, La 318.31 cd/m2, Yb 20, average surround: J 42.44.
  const float white[3] = {95.05f, 100.0f, 108.88f};
  Terms97 terms(Condition(white, white, 318.31f, 20.0f, 1));
  const Cam97Correlates c = Cam97Forward(terms.forward, 19.01f, 20.0f, 21.78f, false);
  EXPECT_NEAR(c.J, 42.44f, 0.01f);
  // The reference is held to the published number too, since the other comparisons rest on it.
  EXPECT_NEAR(Cam97Reference(white, white, 1.0, 318.31, 20.0, 1).Forward(19.01, 20.0, 21.78).J,
              42.44, 0.01);
}

namespace {

int MaxDifference(const Triple& a, const Triple& b) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

std::vector<Triple> GamutCodes(int steps) {
  std::vector<Triple> out;
  for (const Vec& xyz : GamutXyz(steps)) {
    Triple t;
    for (int i = 0; i < 3; ++i) t[i] = static_cast<uint16_t>(std::lround(xyz[i] * 2047 / 100));
    out.push_back(t);
  }
  return out;
}

struct Conversion97 {
  ViewSide from, to;
  uint32_t mode;
};

}  // namespace

TEST(Cam97Convert, ConversionMatchesPublishedModel) {
  const Conversion97 conversions[] = {
      {{kWhiteD65, 318.31f, 20, 1}, {kWhiteD50, 100.0f, 20, 1}, 0},
      {{kWhiteD50, 100.0f, 20, 1}, {kWhiteA, 60.0f, 18, 2}, 0},
      {{kWhiteD65, 318.31f, 20, 1}, {kWhiteD65, 31.83f, 20, 3}, 1},
      {{kWhiteA, 200.0f, 18, 0}, {kWhiteD65, 200.0f, 20, 4}, 1},
  };
  const std::vector<Triple> grid = GamutCodes(9);
  for (const Conversion97& conv : conversions) {
    SCOPED_TRACE(testing::Message() << "La " << conv.from.La << " to " << conv.to.La << " mode "
                                    << conv.mode);
    TestContext context;
    const CamConvertParams params = MakeCamParams(conv.from, conv.to, conv.mode);
    PreparedStage stage(context, PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert,
                        &params);
    ASSERT_EQ(stage.status(), ORX_OK);
    const Cam97Reference source(conv.from.white, conv.to.white, 1.0, conv.from.La, conv.from.Yb,
                                conv.from.surround);
    const Cam97Reference destination(conv.to.white, conv.from.white, 1.0, conv.to.La, conv.to.Yb,
                                     conv.to.surround);
    const std::vector<Triple> out = stage.Run(grid);
    int compared = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      const Cam97Reference::Correlates c =
          source.Forward(grid[i][0] * 100.0 / 2047, grid[i][1] * 100.0 / 2047, grid[i][2] * 100.0 / 2047);
      if (c.largestHunt > 200) continue;
      double J = c.J, C = c.C;
      // Mode 1 carries Q and M across and reads them as J and C under the destination; the hue
      // crosses unchanged in both modes.
      if (conv.mode == 1) {
        J = destination.JFromQ(c.Q);
        C = destination.CFromM(c.M);
      }
      // J is limited to 100 in mode 0 only; in mode 1 the inner choice compares J with itself and
      // leaves it.
      const Vec xyz = destination.Inverse(std::min(J, conv.mode == 1 ? J : 100.0), C, c.h);
      bool inRange = true;
      // Results at the limits are left out, because a limited code no longer shows the computed
      // value; the margin of 0.5 is about 10 codes.
      for (double v : xyz) inRange &= v > 0.5 && v < 99.5;
      if (!inRange) continue;
      ++compared;
      for (int k = 0; k < 3; ++k) {
        const double code = xyz[k] * 2047 / 100;
        // The response tables quantise each cone response (1/8191 of the forward range, then
        // 1/744.68 of the inverse range): a few codes, most where responses are steep.
        const double tolerance = 2.0 + 0.004 * code;
        ASSERT_NEAR(out[i][k], code, tolerance)
            << grid[i][0] << " " << grid[i][1] << " " << grid[i][2] << " slot " << k + 1;
      }
    }
    EXPECT_GT(compared, 300);
  }
}

TEST(Cam97Convert, EqualConditionsNearlyReturnTheInput) {
  for (uint32_t mode : {0u, 1u}) {
    TestContext context;
    const ViewSide side{kWhiteD65, 318.31f, 20, 1};
    const CamConvertParams params = MakeCamParams(side, side, mode);
    PreparedStage stage(context, PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert,
                        &params);
    ASSERT_EQ(stage.status(), ORX_OK);
    const std::vector<Triple> grid = GamutCodes(8);
    const std::vector<Triple> out = stage.Run(grid);
    for (size_t i = 0; i < grid.size(); ++i) {
      // The matrices mix the channels, so a small slot inherits the error of the largest, which
      // sets the bound. The division is an integer one: a largest code of 1999 gives 2 + 7 = 9,
      // one of 2000 gives 10.
      const int tolerance = 2 + *std::max_element(grid[i].begin(), grid[i].end()) / 250;
      ASSERT_LE(MaxDifference(out[i], grid[i]), tolerance)
          << "mode " << mode << ": " << grid[i][0] << " " << grid[i][1] << " " << grid[i][2]
          << " -> " << out[i][0] << " " << out[i][1] << " " << out[i][2];
    }
  }
}

TEST(Cam97Convert, LightnessLimitAndBrightness) {
  // Equal conditions with a white of Y 50: a sample of Y 80 is brighter than the white.
  const float halfWhite[3] = {47.5235f, 50.0f, 54.4415f};
  const ViewSide side{halfWhite, 100.0f, 10, 1};
  // Y 80 is 80 x 20.47 = 1637.6, code 1638; the white below has Y 50, 1023.5, code 1024.
  const Triple bright = {1556, 1638, 1783};
  const Triple white = {973, 1024, 1115};
  TestContext context;
  const CamConvertParams lightness = MakeCamParams(side, side, 0);
  const CamConvertParams brightness = MakeCamParams(side, side, 1);
  PreparedStage byJ(context, PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert,
                    &lightness);
  PreparedStage byQ(context, PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert,
                    &brightness);
  // Lightness is limited to 100 before the inverse: brighter than white comes out as white.
  EXPECT_LE(MaxDifference(byJ.Run(bright), white), 4);
  // Brightness has no upper limit: the sample keeps its own.
  EXPECT_LE(MaxDifference(byQ.Run(bright), bright), 8);
  // Output values above the range are written as its top.
  const ViewSide darker{kWhiteD65, 100.0f, 20, 1};
  const CamConvertParams up = MakeCamParams(side, darker, 0);
  PreparedStage toDarker(context, PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert,
                         &up);
  // The white of Y 50 has J 100 and therefore turns into the white of Y 100. Y reaches 2047 and Z,
  // about 109, passes it, while X stays near 95, which is why the first slot is not checked below.
  const Triple top = toDarker.Run(white);
  EXPECT_EQ(top[1], 2047);
  EXPECT_EQ(top[2], 2047);
}

TEST(Cam97Convert, BlackNeutralMemoAndCount) {
  TestContext context;
  CamConvertParams params =
      MakeCamParams({kWhiteD65, 318.31f, 20, 1}, {kWhiteD50, 100.0f, 20, 1});
  PreparedStage plain(context, PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert,
                      &params);
  params.keepNeutral = 1;
  PreparedStage neutral(context, PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert,
                        &params);
  ASSERT_EQ(plain.status(), ORX_OK);
  ASSERT_EQ(neutral.status(), ORX_OK);

  EXPECT_LE(MaxDifference(plain.Run(Triple{0, 0, 0}), Triple{0, 0, 0}), 1);

  // {100, 108, 119} counts as neutral although its ends are 19 apart: the steps between
  // neighbouring slots, 8 and 11, stay below 12. The false cases have a step of 12 or more between
  // the first two slots or the last two.
  ExpectNeutralRule(plain, neutral,
                    {{{100, 108, 119}, true},
                     {{1500, 1500, 1511}, true},
                     {{0, 0, 11}, true},
                     {{100, 112, 112}, false},
                     {{100, 100, 112}, false},
                     {{1500, 1200, 600}, false}});

  // A run of equal pixels takes the first one's output; the first of each call is computed.
  const std::vector<Triple> run = {{700, 600, 200}, {700, 600, 200}, {700, 601, 200}};
  const std::vector<Triple> out = plain.Run(run);
  EXPECT_EQ(out[1], out[0]);
  EXPECT_LE(MaxDifference(out[2], out[0]), 2);
  WorkPixel4 px = {{9, 8, 7, 6}};
  EXPECT_EQ(ApplyCam97Convert(context, &px, plain.data(), 0), ORX_OK);
  ExpectNoContext([&](Context* none) { return ApplyCam97Convert(none, &px, plain.data(), 1); });
  EXPECT_EQ(ApplyCam97Convert(context, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
  // None of the three calls above may have written to the pixel.
  EXPECT_EQ(px.slot[0], 9);
  EXPECT_EQ(px.slot[1], 8);
  EXPECT_EQ(px.slot[3], 6);
}

TEST(Cam97Convert, PrepareFailuresLeaveNothing) {
  TestContext context;
  // Each side is broken in turn while the other stays valid, so a failure on the second must also
  // release whatever the first may have taken.
  for (int side = 1; side <= 2; ++side) {
    CamConvertParams params =
        MakeCamParams({kWhiteD65, 318.31f, 20, 1}, {kWhiteD50, 100.0f, 20, 1});
    (side == 1 ? params.surround1 : params.surround2) = 5;
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(PrepareCam97Convert(context, &params, &data), ORX_ERR_UNSUPPORTED_VARIANT);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
  const CamConvertParams params =
      MakeCamParams({kWhiteD65, 318.31f, 20, 1}, {kWhiteD50, 100.0f, 20, 1});
  void* data = nullptr;
  ExpectNoContext([&](Context* none) { return PrepareCam97Convert(none, &params, &data); });
  ExpectNoContext([&](Context* none) { return DisposeCam97Convert(none, data); });
  EXPECT_EQ(DisposeCam97Convert(context, nullptr), ORX_ERR_MISSING_DATA);
  ExpectPrepareCleanUnderFailures(PrepareCam97Convert, DisposeCam97Convert, &params);
}
