// The CIECAM97s model. Per-sample quantities are floats; powers and the trigonometric
// functions run in double on float arguments. Constants written with an f suffix are the
// single-precision values the model is defined with (0.01f is slightly below 0.01).
#include <cmath>

#include "frame/helpers.h"
#include "stages/cam97.h"
#include "stages/guarded_convert.h"

namespace orx {
namespace {

// Computes appearance correlates from XYZ and XYZ from correlates, for one viewing condition at a
// time. PrepareIntermediate derives the adaptation and luminance terms; the two prepare functions
// turn them into a forward set, or into an inverse set that mostly holds reciprocals so that the
// inverse can multiply. Cam97Forward and Cam97Inverse then mirror each other step by step, and a
// change to one formula needs its counterpart changed too. The cone responses go through tables
// that the term sets point to, which are written on first use even though the terms are passed as
// const.
constexpr double kPi = 3.14159265358979323846;

// Hunt-Pointer-Estevez times the Bradford inverse, and its inverse.
constexpr float kHuntFromBradford[9] = {0.6831586f,  0.29669368f, 0.020118734f,
                                        0.28436688f, 0.649136f,   0.0665201f,
                                        -0.0085f,    0.04f,       0.9685f};
// The rows of both matrices add up to about 1, so three equal responses stay nearly equal through
// either of them.
constexpr float kBradfordFromHunt[9] = {1.8086544f,  -0.82784826f, 0.01932069f,
                                        -0.7973235f, 1.9122603f,   -0.11476538f,
                                        0.04889328f, -0.08635404f, 1.0374539f};

struct SurroundRow {
  float F, c, FLL, Nc;
};
// The first two rows differ only in FLL: with 0 there, z stays 1 whatever the background is.
constexpr SurroundRow kSurrounds[5] = {
    {1.0f, 0.69f, 0.0f, 1.0f},   // average, samples above 4 degrees
    {1.0f, 0.69f, 1.0f, 1.0f},   // average
    {0.9f, 0.59f, 1.0f, 1.1f},   // dim
    {0.9f, 0.525f, 1.0f, 0.8f},  // dark
    {0.9f, 0.41f, 1.0f, 0.8f},   // cut-sheet transparencies
};

// Unique hues and their eccentricities; red repeats one turn up to close the circle.
struct HueRow {
  double h, e;
};
constexpr HueRow kUniqueHues[5] = {
    {20.14, 0.8}, {90.0, 0.7}, {164.25, 1.0}, {237.53, 1.2}, {380.14, 0.8}};

// Interpolates linearly between the two unique hues around the angle. Hue 55.07 lies midway
// between 20.14 and 90 and gives 0.75.
float Eccentricity(float hue) {
  double h = hue;
  // Hues below the first row belong to the last segment, which runs past 360. Hue 10 becomes 370
  // there and gives 1.2 - 0.4 * 132.47 / 142.61, about 0.83.
  if (h < kUniqueHues[0].h) h += 360.0;
  int row = 3;  // also the segment of a hue that is not a number
  for (int i = 0; i < 4; ++i) {
    if (h >= kUniqueHues[i].h && h < kUniqueHues[i + 1].h) {
      row = i;
      break;
    }
  }
  const HueRow& lo = kUniqueHues[row];
  const HueRow& hi = kUniqueHues[row + 1];
  return static_cast<float>(lo.e + (hi.e - lo.e) * (h - lo.h) / (hi.h - lo.h));
}

void Multiply(const float* m, float x, float y, float z, float out[3]) {
  out[0] = m[0] * x + m[1] * y + m[2] * z;
  out[1] = m[3] * x + m[4] * y + m[5] * z;
  out[2] = m[6] * x + m[7] * y + m[8] * z;
}

// A negative base with a fractional exponent gives NaN, so callers keep the base at 0 or above or
// go through SignedPow.
float Pow(float base, double exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), exponent));
}

// A power of |v| that keeps the sign of v.
float SignedPow(float v, double exponent) {
  // Used for the blue cone value, which can be negative for some colours: -0.25 to the power 0.5
  // gives -0.5 here instead of NaN.
  const float p = Pow(std::fabs(v), exponent);
  return v < 0 ? -p : p;
}

// Normalises a white to Y = 1 (all zero for Y = 0) and takes it to cone responses.
void WhiteCones(const float* white, float cones[3]) {
  // Keeps 0 / 0 out of the mix of the two whites. Without it an all-zero other white would spoil
  // the result even at an own weight of 1, since 0 times NaN is still NaN.
  if (white[1] == 0.0f) {
    cones[0] = cones[1] = cones[2] = 0.0f;
    return;
  }
  Multiply(kBradford, white[0] / white[1], 1.0f, white[2] / white[1], cones);
}

// What both term sets are made of.
struct Intermediate {
  SurroundRow surround;
  float D, p, fR, fG, fB;
  float FL, n, Nbb, z;
  float hunt[3];  // the adopted white in the Hunt space
};

OrxStatus PrepareIntermediate(const Cam97Condition& cond, Intermediate* q) {
  if (cond.surround > 4) return ORX_ERR_UNSUPPORTED_VARIANT;
  q->surround = kSurrounds[cond.surround];
  const float F = q->surround.F;

  float own[3], other[3], w[3];
  WhiteCones(cond.ownWhite, own);
  WhiteCones(cond.otherWhite, other);
  const float weight = cond.adaptationWeight;
  // Both whites are already normalised to Y = 1, so the mix shifts the colour of the adopted white
  // and not its level.
  for (int i = 0; i < 3; ++i) w[i] = weight * own[i] + (1.0f - weight) * other[i];

  const float La = cond.adaptingLuminance;
  // The degree of adaptation is 0 for La = 0 and nears F as La grows. With F = 1 and La = 16 it is
  // 1 - 1 / (1 + 4 + 0.853), about 0.83.
  q->D = F - F / (1.0f + 2.0f * Pow(La, 0.25) + La * La * (1.0f / 300.0f));
  q->p = Pow(w[2], 0.0834);
  // Multiplied by w[0] this gives D + (1 - D) * w[0]: full adaptation takes the white to 1, none
  // leaves it as it is.
  q->fR = q->D / w[0] + 1.0f - q->D;
  q->fG = q->D / w[1] + 1.0f - q->D;
  q->fB = q->D / Pow(w[2], q->p) + 1.0f - q->D;
  const float Rwc = q->fR * w[0];
  const float Gwc = q->fG * w[1];
  const float Bwc = q->fB * SignedPow(w[2], q->p);

  // k4 fades quickly as La rises, leaving the cube root term. At La = 40, FL is close to 0.1 times
  // the cube root of 200, about 0.58.
  const float k = 1.0f / (5.0f * La + 1.0f);
  const float k4 = k * k * k * k;
  const float oneMinus = 1.0f - k4;
  q->FL = static_cast<float>(k4 * La + 0.1 * oneMinus * oneMinus *
                                           std::pow(5.0 * La, static_cast<double>(1.0f / 3.0f)));

  const float Yw = cond.ownWhite[1];
  // A background of 20 against a white of 100 gives n = 0.2, Nbb of about 1.0 and, with FLL = 1, z
  // of about 1.45.
  q->n = cond.backgroundLuminance / Yw;
  q->Nbb = static_cast<float>(0.725 * std::pow(1.0 / q->n, 0.2));
  q->z = static_cast<float>(1.0 + q->surround.FLL * std::pow(q->n, 0.5));
  // The factor Yw brings back the scale of about 100 that the normalisation removed, as
  // Cam97Forward does with a sample's Y.
  Multiply(kHuntFromBradford, Rwc * Yw, Gwc * Yw, Bwc * Yw, q->hunt);
  return ORX_OK;
}

// Black has three responses of 1, so the bracket is 3.05 - 2.05 = 1 and the result is Nbb, not 0.
float Achromatic(float Ra, float Ga, float Ba, float Nbb) {
  return (2.0f * Ra + Ga + 0.05f * Ba - 2.05f) * Nbb;
}

// These terms are stored alike in both sets. Cam97Inverse therefore divides by chromaFactor and by
// the power taken with chromaExponent, where the forward model multiplies.
template <typename Code>
void FillShared(const Cam97Condition& cond, const Intermediate& q, Cam97Terms<Code>* t) {
  t->appearanceMode = cond.appearanceMode;
  t->saturationFactor = q.Nbb * q.surround.Nc * 3846.1538f;
  t->chromaFactor = static_cast<float>(2.44 * (1.64 - std::pow(0.29, q.n)));
  t->chromaExponent = q.n * 0.67f;
}

}  // namespace

float Cam97ForwardResponse(const Cam97ForwardTerms& terms, float value, bool decoded) {
  constexpr float kDecode = 21.0f / 65535.0f;
  float x = value * 0.01f;
  if (!(x > 0.0f)) x = 0.0f;  // a value that is not a number too
  // With x at most 2 the index ends at 16382, inside the table.
  if (x > 2.0f) x = 2.0f;
  const uint32_t i = GuardedTruncate<uint32_t>(x * 8191.0f + 0.5f);
  uint16_t& entry = terms.responseTable[i];
  // A response is at least 1, so its code is at least 3121 and cannot be mistaken for the empty
  // mark.
  if (entry != 0) return static_cast<float>(entry) * kDecode;
  const double u = std::pow(static_cast<double>(x * terms.luminanceLevel), 0.73);
  float r = static_cast<float>(40.0 * u / (u + 2.0) + 1.0);
  // The curve itself runs on towards 41. It passes 21 at u = 2, and 21 is the value that encodes
  // to 65535, the top of the 16-bit range.
  if (r > 21.0f) r = 21.0f;
  // The code comes from the first value that lands in the bin, not from the bin's centre, and
  // later values of that bin all read it.
  entry = GuardedTruncate<uint16_t>(r * 3120.7144f + 0.5f);
  return decoded ? static_cast<float>(entry) * kDecode : r;
}

float Cam97InverseResponse(const Cam97InverseTerms& terms, float value, bool decoded) {
  constexpr float kDecode = 300.0f / 32767.0f;
  constexpr float kEncode = 32767.0f / 300.0f;
  constexpr double kExponent = static_cast<double>(1.0f / 0.73f);
  float y = value;
  if (!(y > 0.0f)) y = 0.0f;
  if (y > 22.0f) y = 22.0f;
  uint32_t i = GuardedTruncate<uint32_t>(y * 744.6818f + 0.5f);
  // The limit of 22 already leads to the last index, 16383; this holds the index there should the
  // scale or the limit change.
  if (i >= kCam97ResponseEntries) i = kCam97ResponseEntries - 1;
  int16_t& entry = terms.responseTable[i];
  // A result that encodes to 0, as y = 1 does, leaves its bin marked empty and is simply computed
  // again the next time.
  if (entry != 0) return static_cast<float>(entry) * kDecode;
  const double invFL = terms.luminanceLevel;
  float v;
  if (y >= 1.0f) {
    // Solves the forward curve for u: r = 40u / (u + 2) + 1 turns into u = (2r - 2) / (41 - r).
    // For r = 21 that is 40 / 20 = 2.
    v = static_cast<float>(100.0 * invFL * std::pow((2.0 * y - 2.0) / (41.0 - y), kExponent));
    if (v > 300.0f) v = 300.0f;
    entry = GuardedTruncate<int16_t>(v * kEncode + 0.5f);
  } else {
    // Not limited below 1; with a very low La the code saturates at the end of the signed
    // 16-bit range instead of wrapping.
    v = static_cast<float>(-100.0 * invFL * std::pow((2.0 - 2.0 * y) / (39.0 + y), kExponent));
    // Subtracts the half because truncation moves negative numbers towards 0; adding it would
    // round them the wrong way.
    entry = GuardedTruncate<int16_t>(v * kEncode - 0.5f);
  }
  return decoded ? static_cast<float>(entry) * kDecode : v;
}

OrxStatus PrepareCam97ForwardTerms(const Cam97Condition& condition, Cam97ForwardTerms* terms,
                                   uint16_t* table) {
  Intermediate q;
  if (OrxStatus status = PrepareIntermediate(condition, &q); status != ORX_OK) return status;
  Cam97ForwardTerms& t = *terms;
  FillShared(condition, q, &t);
  t.luminanceLevel = q.FL;
  t.blueExponent = q.p;
  t.backgroundInduction = q.Nbb;
  t.lightnessExponent = q.surround.c * q.z;
  t.colourfulnessFactor = Pow(q.FL, 0.15);
  t.adaptRed = q.fR;
  t.adaptGreen = q.fG;
  t.adaptBlue = q.fB;
  t.responseTable = table;
  // The look-up reads luminanceLevel and responseTable, so both must be set before these calls.
  // The white is taken undecoded to keep the rounding of the codes out of Aw.
  const float Raw = Cam97ForwardResponse(t, q.hunt[0], false);
  const float Gaw = Cam97ForwardResponse(t, q.hunt[1], false);
  const float Baw = Cam97ForwardResponse(t, q.hunt[2], false);
  const float Aw = Achromatic(Raw, Gaw, Baw, q.Nbb);
  t.brightnessFactor = static_cast<float>(std::pow(Aw + 3.0, 0.9) * 1.24 / q.surround.c);
  // Stored as a reciprocal, so that the white's own A comes to about 1 and its J to about 100.
  t.achromaticWhite = 1.0f / Aw;
  return ORX_OK;
}

OrxStatus PrepareCam97InverseTerms(const Cam97Condition& condition, Cam97InverseTerms* terms) {
  Intermediate q;
  if (OrxStatus status = PrepareIntermediate(condition, &q); status != ORX_OK) return status;
  Cam97InverseTerms& t = *terms;
  FillShared(condition, q, &t);
  t.luminanceLevel = 1.0f / q.FL;
  t.blueExponent = 1.0f / q.p;
  t.backgroundInduction = 1.0f / q.Nbb;
  t.lightnessExponent = 1.0f / (q.surround.c * q.z);
  t.colourfulnessFactor = 1.0f / Pow(q.FL, 0.15);
  t.adaptRed = 1.0f / q.fR;
  t.adaptGreen = 1.0f / q.fG;
  t.adaptBlue = 1.0f / q.fB;
  t.responseTable = nullptr;
  float responses[3];
  for (int i = 0; i < 3; ++i) {
    // Evaluated directly, since this set has no table yet. Unlike the memoised response, it is not
    // limited to 21.
    const double u = std::pow(static_cast<double>(q.hunt[i]) * q.FL * 0.01, 0.73);
    responses[i] = static_cast<float>(40.0 * u / (u + 2.0) + 1.0);
  }
  const float Aw = Achromatic(responses[0], responses[1], responses[2], q.Nbb);
  t.brightnessFactor = static_cast<float>(q.surround.c / (std::pow(Aw + 3.0, 0.9) * 1.24));
  // Kept as Aw itself, unlike the forward set: the inverse multiplies by it to get from relative
  // lightness back to A.
  t.achromaticWhite = Aw;
  return ORX_OK;
}

Cam97Correlates Cam97Forward(const Cam97ForwardTerms& t, float X, float Y, float Z,
                             bool decoded) {
  float cones[3];
  // A sample with Y = 0 counts as black whatever its X and Z are, which avoids the division.
  if (Y == 0.0f) {
    cones[0] = cones[1] = cones[2] = 0.0f;
  } else {
    Multiply(kBradford, X / Y, 1.0f, Z / Y, cones);
  }
  const float Rc = t.adaptRed * cones[0];
  const float Gc = t.adaptGreen * cones[1];
  const float Bc = t.adaptBlue * SignedPow(cones[2], t.blueExponent);
  float hunt[3];
  Multiply(kHuntFromBradford, Rc * Y, Gc * Y, Bc * Y, hunt);
  const float Ra = Cam97ForwardResponse(t, hunt[0], decoded);
  const float Ga = Cam97ForwardResponse(t, hunt[1], decoded);
  const float Ba = Cam97ForwardResponse(t, hunt[2], decoded);

  Cam97Correlates out{};
  // Equal responses cancel in both differences, so a neutral colour has a and b near 0.
  out.a = Ra - Ga * (12.0f / 11.0f) + Ba * (1.0f / 11.0f);
  out.b = (Ra + Ga - 2.0f * Ba) * (1.0f / 9.0f);
  const double toDegrees = 180.0 / kPi;
  // atan covers only half a turn, so the sign of a picks the other half: a = 1, b = -1 gives -45 +
  // 360 = 315, and a = -1, b = 1 gives 180 - 45 = 135.
  if (out.a > 0.0f) {
    const double angle = std::atan(static_cast<double>(out.b / out.a));
    out.h = static_cast<float>(angle * toDegrees + (angle < 0 ? 360.0 : 0.0));
  } else if (out.a < 0.0f) {
    out.h = static_cast<float>(180.0 - std::atan(static_cast<double>(out.b / -out.a)) * toDegrees);
  } else {
    out.h = out.b > 0.0f ? 90.0f : out.b < 0.0f ? 270.0f : 0.0f;
  }
  const float e = Eccentricity(out.h);

  const float A = Achromatic(Ra, Ga, Ba, t.backgroundInduction);
  const float Jp = Pow(A * t.achromaticWhite, t.lightnessExponent);
  out.J = 100.0f * Jp;
  const float divisor = Ra + Ga + 1.05f * Ba;
  const float s = divisor == 0.0f ? 0.0f
                                  : static_cast<float>(std::sqrt(static_cast<double>(
                                                           out.a * out.a + out.b * out.b)) *
                                                       e * t.saturationFactor / divisor);
  out.C = Pow(Jp, t.chromaExponent) * Pow(s, 0.69) * t.chromaFactor;
  // In other modes Q and M keep the 0 from the initialisation.
  if (t.appearanceMode == 1) {
    out.Q = Pow(Jp, 0.67) * t.brightnessFactor;
    out.M = out.C * t.colourfulnessFactor;
  }
  return out;
}

void Cam97Inverse(const Cam97InverseTerms& t, const Cam97Correlates& in, bool decoded,
                  float xyz[3]) {
  float J = in.J;
  float C = in.C;
  if (t.appearanceMode == 1) {
    // Undoes the forward steps: the product is the relative lightness to the power 0.67, and the
    // reciprocal exponent recovers it.
    J = 100.0f * Pow(in.Q * t.brightnessFactor, static_cast<double>(1.0f / 0.67f));
    C = in.M * t.colourfulnessFactor;
  }
  const float A = t.achromaticWhite * Pow(static_cast<float>(J * 0.01), t.lightnessExponent);
  // At J = 0 this divides by 0 and the opponent values turn into NaN; Cam97InverseResponse then
  // reads the responses as 0.
  const float s = Pow(C / (Pow(static_cast<float>(J * 0.01), t.chromaExponent) * t.chromaFactor),
                      static_cast<double>(1.0f / 0.69f));
  // Takes off Nbb and the constant, leaving 2 Ra + Ga + 0.05 Ba, the sum that the three equations
  // below are solved from.
  const float Ap = A * t.backgroundInduction + 2.05f;
  float h = in.h;
  // A hue of a full turn (a tiny negative angle rounded to 360 in float) is the hue 0.
  if (h >= 360.0f) h = std::fmod(h, 360.0f);
  const float e = Eccentricity(h);
  const float K = t.saturationFactor;
  const float tangent = static_cast<float>(std::tan(h * (kPi / 180.0)));
  // This root is positive in every quadrant, so the branch for 90 to 270 degrees, where a is
  // negative, has to carry the sign itself.
  const float secant = static_cast<float>(std::sqrt(1.0 + static_cast<double>(tangent) * tangent));
  constexpr float k11 = 0.47826087f;   // 11/23
  constexpr float k108 = 4.695652f;    // 108/23
  float a = 0.0f, b = 0.0f;
  // The tangent has no finite value at 90 and 270 degrees, so b is found directly there and a
  // stays 0. A NaN hue matches no branch and leaves both at 0, a neutral colour.
  if (h < 90.0f || (h > 270.0f && h < 360.0f)) {
    a = s * Ap / (secant * e * K + (k11 + k108 * tangent) * s);
    b = a * tangent;
  } else if (h == 90.0f) {
    b = s * Ap / (k108 * s + e * K);
  } else if (h > 90.0f && h < 270.0f) {
    a = s * Ap / ((k11 + k108 * tangent) * s - secant * e * K);
    b = a * tangent;
  } else if (h == 270.0f) {
    b = s * Ap / (k108 * s - e * K);
  }

  // With a = b = 0 all three responses are Ap / 3.05; black with Ap = 3.05 gets back its responses
  // of 1.
  const float Ra = 0.32786885f * Ap + 0.32145402f * a + 0.20527442f * b;
  const float Ga = 0.32786885f * Ap - (0.6350677f * a + 0.18602994f * b);
  const float Ba = 0.32786885f * Ap - (0.15680684f * a + 4.490378f * b);
  const float Rp = Cam97InverseResponse(t, Ra, decoded);
  const float Gp = Cam97InverseResponse(t, Ga, decoded);
  const float Bp = Cam97InverseResponse(t, Ba, decoded);
  float uvw[3];
  Multiply(kBradfordFromHunt, Rp, Gp, Bp, uvw);

  const float Yc = 0.43231f * uvw[0] + 0.51836f * uvw[1] + 0.04929f * uvw[2];
  if (Yc == 0.0f) {
    xyz[0] = xyz[1] = xyz[2] = 0.0f;
    return;
  }
  // The blue power was applied to a value relative to Y, so blue has to be divided by luminance
  // before the power is undone. U and V are linear and keep their scale.
  const float Bc = uvw[2] / Yc;
  float U = uvw[0] * t.adaptRed;
  float V = uvw[1] * t.adaptGreen;
  float B = Pow(std::fabs(Bc) * t.adaptBlue, t.blueExponent);
  if (Bc < 0.0f) B = -B;
  const float Ypp = (0.43231f * U + 0.51836f * V) / Yc + 0.04929f * B;
  // Yc still contains the compressed blue and is not the sample's Y. Dividing by this power of Ypp
  // corrects it; with a blueExponent of 1 the power is 0 and Yr equals Yc.
  const double yExponent = static_cast<double>(t.blueExponent) - 1.0;
  float Yr;
  if (Ypp > 0.0f) {
    Yr = Yc / Pow(Ypp, yExponent);
  } else if (Ypp < 0.0f) {
    // Uses the magnitude, since a negative base would give NaN.
    Yr = Yc / Pow(-Ypp, yExponent);
  } else {
    Yr = U = V = B = 0.0f;
  }
  // Only B is still relative to luminance, so it alone is multiplied by Yr.
  Multiply(kBradfordInverse, U, V, B * Yr, xyz);
  for (int i = 0; i < 3; ++i) {
    if (xyz[i] < 0.0f) xyz[i] = 0.0f;
  }
}

}  // namespace orx
