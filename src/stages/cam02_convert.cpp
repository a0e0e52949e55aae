// CIECAM02 conversion stage.
#include <cmath>
#include <cstring>

#include "frame/context.h"
#include "frame/helpers.h"
#include "stages/appearance_common.h"
#include "stages/cam02.h"
#include "stages/one_pixel_memo.h"
#include "stages/work_pixel.h"

namespace orx {
namespace {

// Converts pixels from one viewing condition to another through CIECAM02. Prepare reduces each
// side to a few factors and one matrix, so the apply never sees the raw viewing parameters. Per
// pixel, codes become XYZ, Cam02Forward turns them into correlates under side 1, Cam02Inverse
// turns those back into XYZ under side 2, and the result is stored as codes in the same slots. The
// two halves share constants that must stay each other's inverse; changing one alone shifts
// colours even between equal conditions.
constexpr float kCat02[9] = {0.7328f,  0.4296f, -0.1624f, -0.7036f, 1.6975f,
                             0.0061f, 0.0030f,  0.0136f,  0.9834f};
constexpr float kCat02Inverse[9] = {1.096124f, -0.278869f, 0.182745f, 0.454369f, 0.473533f,
                                    0.072098f, -0.009628f, -0.005698f, 1.015326f};
// Hunt-Pointer-Estevez times the CAT02 inverse, and CAT02 times the HPE inverse.
constexpr float kHpeFromCat02[9] = {0.740979f, 0.218025f,  0.041005f, 0.285353f, 0.624201f,
                                    0.090445f, -0.009628f, -0.005698f, 1.015330f};
constexpr float kCat02FromHpe[9] = {1.559150f,  -0.544723f, -0.014445f, -0.714327f, 1.850310f,
                                    -0.135976f, 0.010775f,  0.005218f,  0.984006f};

struct SurroundRow {
  float F, c, Nc;
};
// Indexed by the surround number, 0 to 4, which PrepareSide checks first.
constexpr SurroundRow kSurrounds[5] = {
    {1.0f, 0.69f, 1.0f},   {1.0f, 0.69f, 1.0f},   {0.9f, 0.59f, 0.95f},
    {0.8f, 0.525f, 0.8f},  {0.8f, 0.525f, 0.8f},
};

constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 0.017453292f;

// The post-adaptation response of a cone signal, odd about 0.1.
float Response(float FL, float value) {
  // The absolute value keeps the base of the fractional power non-negative; the sign returns in
  // the last line. If FL x |value| is 100, x is 1 and r is 400 / 28.13 = 14.22, giving 14.32 or,
  // for a negative value, -14.12.
  const double x = std::pow(FL * std::fabs(value) / 100.0, 0.42);
  const float r = static_cast<float>(400.0 * x / (x + 27.13));
  return value < 0.0f ? 0.1f - r : r + 0.1f;
}

// The facts of one side that both term sets are made of.
struct Side {
  SurroundRow surround;
  float FL, n, z, Nbb, D;
  float Di[3];  // per-channel degree of adaptation
  float Aw;
};

OrxStatus PrepareSide(uint32_t surround, const float* ownWhite, const float* otherWhite,
                      float weight, float La, float Yb, Side* s) {
  if (surround > 4) return ORX_ERR_UNSUPPORTED_VARIANT;
  s->surround = kSurrounds[surround];
  // For La = 20, 5 La is 100 and k4 about 1e-8, so the cube-root term decides and FL is about
  // 0.464.
  const float k = 1.0f / (5.0f * La + 1.0f);
  const float k4 = k * k * k * k;
  s->FL = static_cast<float>(0.2 * k4 * (5.0 * La) +
                             0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * La));
  const float Yw = ownWhite[1];
  // Both n and 1/n are used, so Yb and the white's Y must be above zero. Yb = 20 with Yw = 100
  // gives n = 0.2, z = 1.927 and Nbb = 1.000.
  s->n = Yb / Yw;
  s->z = static_cast<float>(1.48 + std::sqrt(static_cast<double>(s->n)));
  s->Nbb = static_cast<float>(0.725 * std::pow(1.0 / s->n, 0.2));
  s->D = static_cast<float>(s->surround.F * (1.0 - (1.0 / 3.6) * std::exp((-La - 42.0) / 92.0)));

  float own[3], other[3], adopted[3];
  // Copied because the matrix products below work in place and the caller's whites must survive.
  CopyBytes(ownWhite, own, sizeof own);
  CopyBytes(otherWhite, other, sizeof other);
  MultiplyMatrix3x3Vector(kCat02, own);
  MultiplyMatrix3x3Vector(kCat02, other);
  for (int i = 0; i < 3; ++i) {
    // Weight 1 adapts to this side's own white, weight 0 to the other side's.
    adopted[i] = weight * own[i] + (1.0f - weight) * other[i];
    // With D = 1 the gain brings the channel to Yw; with D = 0 it is 1. For Yw = 100, an adopted
    // value of 50 and D = 0.5 it is 1.5, so the channel becomes 75.
    s->Di[i] = Yw / adopted[i] * s->D + 1.0f - s->D;
    adopted[i] *= s->Di[i];
  }
  MultiplyMatrix3x3Vector(kHpeFromCat02, adopted);
  // The same sum as A in Cam02Forward, so a pixel equal to the adopted white has A = Aw and J =
  // 100.
  s->Aw = (2.0f * Response(s->FL, adopted[0]) + Response(s->FL, adopted[1]) +
           Response(s->FL, adopted[2]) / 20.0f - 0.305f) *
          s->Nbb;
  return ORX_OK;
}

void Diagonal(const float* d, float out[9], bool reciprocal) {
  const float m[9] = {reciprocal ? 1.0f / d[0] : d[0], 0, 0, 0, reciprocal ? 1.0f / d[1] : d[1],
                      0, 0, 0, reciprocal ? 1.0f / d[2] : d[2]};
  CopyMatrix3x3(out, m);
}

}  // namespace

OrxStatus PrepareCam02Convert(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // Checked before *data is cleared; every later failure leaves *data null.
  if (data == nullptr || params == nullptr) return ORX_ERR_MISSING_DATA;
  *data = nullptr;
  const auto& p = *static_cast<const CamConvertParams*>(params);
  if (!appearance::BitsSupported(p.inputBits) || !appearance::BitsSupported(p.outputBits)) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  ContextBlock record(context, AllocateZeroed(context, sizeof(Cam02ConvertData)));
  if (!record) return ORX_ERR_NO_MEMORY;
  auto* d = record.as<Cam02ConvertData>();

  Side s1, s2;
  // The whites swap places between the two calls, so each weight counts towards its own side's
  // white.
  if (OrxStatus status = PrepareSide(p.surround1, p.white1, p.white2, p.adaptationWeight1,
                                     p.adaptingLuminance1, p.backgroundLuminance1, &s1);
      status != ORX_OK) {
    return status;
  }
  if (OrxStatus status = PrepareSide(p.surround2, p.white2, p.white1, p.adaptationWeight2,
                                     p.adaptingLuminance2, p.backgroundLuminance2, &s2);
      status != ORX_OK) {
    return status;
  }

  d->appearanceMode = p.appearanceMode;
  const float FL1Quarter = static_cast<float>(std::pow(s1.FL, 0.25));
  const float FL2Quarter = static_cast<float>(std::pow(s2.FL, 0.25));
  d->side1.FL = s1.FL;
  d->side1.Nbb = s1.Nbb;
  d->side1.lightnessExponent = s1.surround.c * s1.z;
  // 961.53845 is a quarter of the 3846.1538 in hueFactor: the forward model uses cos + 3.8, the
  // inverse 0.25 cos + 0.95, which is the same term divided by 4.
  d->side1.chromaFactor = s1.Nbb * s1.surround.Nc * 961.53845f;
  d->side1.chromaInduction = static_cast<float>(std::pow(1.64 - std::pow(0.29, s1.n), 0.73));
  d->side1.brightnessFactor = (4.0f * s1.Aw + 16.0f) * FL1Quarter / s1.surround.c;
  d->side1.FL4 = FL1Quarter;
  d->side1.inverseAw = 1.0f / s1.Aw;

  d->side2.inverseFL = 1.0f / s2.FL;
  d->side2.inverseNbb = 1.0f / s2.Nbb;
  d->side2.inverseLightnessExponent = 1.0f / (s2.surround.c * s2.z);
  d->side2.hueFactor = s2.Nbb * s2.surround.Nc * 3846.1538f;
  d->side2.chromaInduction = static_cast<float>(std::pow(1.64 - std::pow(0.29, s2.n), 0.73));
  d->side2.lightnessFromBrightness = s2.surround.c / ((s2.Aw + 4.0f) * FL2Quarter);
  d->side2.inverseFL4 = 1.0f / FL2Quarter;
  d->side2.Aw = s2.Aw;

  d->inputMax = appearance::MaxCode(p.inputBits);
  d->outputMax = appearance::MaxCode(p.outputBits);
  CopyMatrix3x3(d->toXyz, p.toXyz);
  CopyMatrix3x3(d->fromXyz, p.fromXyz);

  float diag[9];
  // The product is built from the left but acts on a colour from the right: CAT02, then the gains,
  // then the cone space. The inverse below undoes these steps in reverse order with reciprocal
  // gains.
  CopyMatrix3x3(d->forwardMatrix, kHpeFromCat02);
  Diagonal(s1.Di, diag, false);
  MultiplyMatrix3x3(d->forwardMatrix, diag);
  MultiplyMatrix3x3(d->forwardMatrix, kCat02);
  CopyMatrix3x3(d->inverseMatrix, kCat02Inverse);
  Diagonal(s2.Di, diag, true);
  MultiplyMatrix3x3(d->inverseMatrix, diag);
  MultiplyMatrix3x3(d->inverseMatrix, kCat02FromHpe);
  d->keepNeutral = p.keepNeutral;
  *data = record.release();
  return ORX_OK;
}

Cam02Correlates Cam02Forward(const Cam02ConvertData& d, const float xyz[3]) {
  float rgb[3] = {xyz[0], xyz[1], xyz[2]};
  MultiplyMatrix3x3Vector(d.forwardMatrix, rgb);
  const float FL = d.side1.FL;
  const float Ra = Response(FL, rgb[0]);
  const float Ga = Response(FL, rgb[1]);
  const float Ba = Response(FL, rgb[2]);

  // Equal responses give a = b = 0, and the 0.1 offsets cancel in both.
  const float a = Ra - 12.0f * Ga / 11.0f + Ba / 11.0f;
  const float b = (Ra + Ga - 2.0f * Ba) / 9.0f;
  Cam02Correlates out{};
  // Handled apart to avoid dividing by zero. The other branches place the arctangent in its
  // quadrant: a = -1, b = 1 gives 180 - 45 = 135, and a = 1, b = -1 gives -45 + 360 = 315.
  if (a == 0.0f) {
    out.h = b == 0.0f ? 0.0f : b < 0.0f ? 270.0f : 90.0f;
  } else if (a < 0.0f) {
    out.h = 180.0f - static_cast<float>(std::atan(b / -a)) * kDegrees;
  } else {
    out.h = static_cast<float>(std::atan(b / a)) * kDegrees;
    if (out.h < 0.0f) out.h += 360.0f;
  }
  const float hr = out.h * kRadians;

  // The 0.305 removes the offsets of the responses (0.2 + 0.1 + 0.005), so black gives 0. The
  // absolute value keeps the base of the next power non-negative.
  const float A = std::fabs((2.0f * Ra + Ga + Ba / 20.0f - 0.305f) * d.side1.Nbb);
  out.J = static_cast<float>(100.0 * std::pow(A * d.side1.inverseAw, d.side1.lightnessExponent));
  const float lightnessRoot = static_cast<float>(std::sqrt(out.J / 100.0));
  out.Q = lightnessRoot * d.side1.brightnessFactor;

  // For real colours the divisor is positive; an imaginary one whose responses sum to 0 or
  // below has no chroma here, so no power of a negative or infinite base follows.
  const float divisor = Ra + Ga + 1.05f * Ba;
  float t = 0.0f;
  if (divisor > 0.0f) {
    // The cosine term lies between 2.8 and 4.8, so t is never negative and its 0.9 power is
    // defined.
    t = static_cast<float>(std::sqrt(a * a + b * b) * (std::cos(hr + 2.0) + 3.8)) *
        d.side1.chromaFactor / divisor;
  }
  out.C = static_cast<float>(std::pow(t, 0.9)) * lightnessRoot * d.side1.chromaInduction;
  out.M = out.C * d.side1.FL4;
  return out;
}

// Runs the forward steps backwards with side 2's factors: A from J, t from C, then a and b from t
// and the hue, the three responses, the cone signals and XYZ. J must not be negative, as its root
// and power are taken.
void Cam02Inverse(const Cam02ConvertData& d, float J, float C, float h, float xyz[3]) {
  const float hr = h * kRadians;
  const float A =
      static_cast<float>(d.side2.Aw * std::pow(J / 100.0, d.side2.inverseLightnessExponent));
  const float lightnessRoot = static_cast<float>(std::sqrt(J / 100.0));
  // Black (J = 0) or a neutral (C = 0) has no chroma term: 0/0 must not reach the powers.
  float t = 0.0f;
  if (J > 0.0f && C > 0.0f) {
    t = static_cast<float>(
        std::pow(C / (lightnessRoot * d.side2.chromaInduction), static_cast<double>(1.0f / 0.9f)));
  }
  const float p2 = A * d.side2.inverseNbb + 0.305f;
  float rgb[3];
  // Written so that a t that is not a number also lands here. Equal responses r satisfy 2r + r +
  // r/20 = p2, hence r = p2 / 3.05, the factor used. Black has p2 = 0.305, so r = 0.1 and the
  // signal comes out as 0.
  if (!(t > 0.0f) || !std::isfinite(t)) {
    rgb[0] = rgb[1] = rgb[2] = p2 * 0.32786885f;
  } else {
    const float p1 =
        static_cast<float>(0.25 * std::cos(hr + 2.0) + 0.95) * d.side2.hueFactor / t;
    const float s = static_cast<float>(std::sin(hr));
    const float k = static_cast<float>(std::cos(hr));
    float a, b;
    // Dividing by the larger of sine and cosine keeps the divisor away from zero at 0, 90, 180 and
    // 270 degrees. The constants come from putting the three response formulas below into Ra + Ga
    // + 1.05 Ba, which gives p2 - 0.47826087 a - 4.6956522 b.
    if (std::fabs(s) >= std::fabs(k)) {
      b = p2 / (p1 / s + 0.47826087f * k / s + 4.6956522f);
      a = b * k / s;
    } else {
      a = p2 / (p1 / k + 0.47826087f + 4.6956522f * s / k);
      b = a * s / k;
    }
    rgb[0] = 0.32786885f * p2 + (451.0f / 1403.0f) * a + (288.0f / 1403.0f) * b;
    rgb[1] = 0.32786885f * p2 - (891.0f / 1403.0f) * a - (261.0f / 1403.0f) * b;
    rgb[2] = 0.32786885f * p2 - (220.0f / 1403.0f) * a - (6300.0f / 1403.0f) * b;
  }
  const double exponent = static_cast<double>(1.0f / 0.42f);
  for (float& r : rgb) {
    // Responses lie strictly between 0.1 - 400 and 0.1 + 400; keeping them inside keeps the
    // base of the power finite and positive.
    float x = r - 0.1f;
    if (x > 399.9f) x = 399.9f;
    if (x < -399.9f) x = -399.9f;
    const float ax = std::fabs(x);
    // Inverts Response: ax = 14.22 gives 27.13 x 14.22 / 385.78 = 1, so v is 100 / FL, the signal
    // that produced it.
    const float v = static_cast<float>(100.0 * d.side2.inverseFL *
                                       std::pow(27.13 * ax / (400.0 - ax), exponent));
    r = x < 0.0f ? -v : v;
  }
  MultiplyMatrix3x3Vector(d.inverseMatrix, rgb);
  xyz[0] = rgb[0];
  xyz[1] = rgb[1];
  xyz[2] = rgb[2];
}

OrxStatus ApplyCam02Convert(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* d = static_cast<Cam02ConvertData*>(data);
  if (d == nullptr) return ORX_ERR_MISSING_DATA;
  if (count == 0) return ORX_OK;

  const float scale = 100.0f / static_cast<float>(d->inputMax);
  // With fewer than 7 input bits the limit is 0 and no pixel counts as neutral.
  const int32_t threshold = appearance::NeutralThreshold(d->inputMax + 1u);
  ApplyWithMemo(static_cast<WorkPixel4*>(pixels), count, [d, scale, threshold](uint16_t* slot) {
    // Decided from the input codes, before StoreOutput overwrites the same slots.
    const bool neutral =
        appearance::IsNeutral(d->keepNeutral, slot[1], slot[2], slot[3], threshold);
    float v[3] = {static_cast<float>(slot[1]) * scale, static_cast<float>(slot[2]) * scale,
                  static_cast<float>(slot[3]) * scale};
    MultiplyMatrix3x3Vector(d->toXyz, v);
    const Cam02Correlates c = Cam02Forward(*d, v);
    float J = c.J, C = c.C;
    // Mode 1 carries brightness and colourfulness across instead of lightness and chroma; hue
    // passes unchanged either way. q is 4 x sqrt(J / 100) when both sides match, hence 6.25 = 100
    // / 16: J = 25 gives q = 2 and 25 again.
    if (d->appearanceMode == 1) {
      const float q = c.Q * d->side2.lightnessFromBrightness;
      J = 6.25f * q * q;
      C = c.M * d->side2.inverseFL4;
    }
    Cam02Inverse(*d, J, C, c.h, v);
    MultiplyMatrix3x3Vector(d->fromXyz, v);
    appearance::StoreOutput(slot, v, neutral, d->outputMax);
  });
  return ORX_OK;
}

OrxStatus DisposeCam02Convert(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  // The block holds only plain values, so one release frees everything.
  Release(context, data);
  return ORX_OK;
}

}  // namespace orx
