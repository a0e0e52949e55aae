// Lab and XYZ table stages.
#include "stages/lab_xyz_stages.h"

#include <algorithm>
#include <cmath>

#include "frame/context.h"
#include "stages/cielab.h"
#include "stages/one_pixel_memo.h"
#include "stages/stage_rounding.h"

namespace orx {

namespace {

using cielab::kAFromF;
using cielab::kBFromF;
using cielab::kLFromF;
using cielab::kLinearL;
using cielab::kLinearOffset;
using cielab::kLinearSlope;
using cielab::kLOffset;

// f values travel as f x 2048 from Lab to XYZ.
constexpr float kFScale = 2048.0f;
constexpr float kFPerA = kFScale / kAFromF;  // f x 2048 per unit of a
constexpr float kFPerB = kFScale / kBFromF;
// The a and b axis tables carry five fraction bits.
constexpr float kAxisScale = 32.0f;
constexpr uint16_t kAxisShift = 5;

constexpr uint16_t kXyz11Max = 2047;

// The 11-bit axis tables are held within +-2^29, so that the difference of two entries cannot
// overflow even for a nonsensical white point; valid whites stay far below it.
constexpr int32_t kAxisLimit = int32_t{1} << 29;
int32_t LimitAxis(int32_t v) { return std::clamp(v, -kAxisLimit, kAxisLimit); }

// Precisions the white-relative 11-bit stages can size their tables for.
bool NormBitsSupported(const NormConversionParams& p) {
  return p.inputBits >= 1 && p.inputBits <= 11 && p.outputBits >= 1 && p.outputBits <= 16;
}

OrxStatus DisposeBlock(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  Release(context, data);
  return ORX_OK;
}

template <typename Data>
Data* AllocateBlock(Context* context) {
  return static_cast<Data*>(AllocateZeroed(context, sizeof(Data)));
}

// ---- XYZ to Lab8 (codes 39 and 158) ----

void ConvertXyzToLab8(const XyzToLab8Data& d, uint16_t* s) {
  const unsigned x = std::min(s[1], kXyz11Max);
  const unsigned y = std::min(s[2], kXyz11Max);
  const unsigned z = std::min(s[3], kXyz11Max);
  // The differences are taken as signed 16-bit values, as the tables were designed for.
  const int a =
      static_cast<int16_t>(static_cast<uint16_t>(d.axis[0][x] - d.axis[1][y])) >> kAxisShift;
  const int b =
      static_cast<int16_t>(static_cast<uint16_t>(d.axis[2][y] - d.axis[3][z])) >> kAxisShift;
  s[1] = d.l[y];
  s[2] = static_cast<uint16_t>(a < 0 ? 0 : std::min(a, 255));
  s[3] = static_cast<uint16_t>(b < 0 ? 0 : std::min(b, 255));
}

// ---- XYZ to Lab11 (codes 105 and 159) ----

// The block's scalars for one apply call, held apart from the block so that the stores to
// the pixels (16-bit, like those fields) do not force them to be read again.
struct XyzToLab11Kernel {
  explicit XyzToLab11Kernel(const XyzToLab11Data& d)
      : data(d), inMax(d.inMax), outMax(d.outMax), shift(d.shift) {}

  void operator()(uint16_t* s) const {
    const unsigned x = std::min(s[1], inMax);
    const unsigned y = std::min(s[2], inMax);
    const unsigned z = std::min(s[3], inMax);
    const int32_t a = (data.axis[0][x] - data.axis[1][y]) >> shift;
    const int32_t b = (data.axis[2][y] - data.axis[3][z]) >> shift;
    // A value with bits in the mask becomes 0 when negative, else outMax: a clamp, since the
    // mask holds exactly the bits above outMax.
    s[1] = data.l[y];
    s[2] = static_cast<uint16_t>(std::clamp(a, 0, outMax));
    s[3] = static_cast<uint16_t>(std::clamp(b, 0, outMax));
  }

  const XyzToLab11Data& data;
  uint16_t inMax;
  int32_t outMax;
  uint32_t shift;
};

void FillXyzToLab11Axes(XyzToLab11Data* d, uint32_t entries, const int32_t threshold[3], float e,
                        float s, const float white[3]) {
  const uint32_t centre = entries / 2;  // a whole index: the tables hold 2^n entries
  const float half = static_cast<float>(centre);
  FillXyzToLab11Chroma(d->axis[0], entries, threshold[0], kAFromF, kAxisScale, e, s, 16, white[0],
                       half);
  FillXyzToLab11Chroma(d->axis[1], entries, threshold[1], kAFromF, kAxisScale, e, s, 0, white[1],
                       0);
  FillXyzToLab11Chroma(d->axis[2], entries, threshold[1], kBFromF, kAxisScale, e, s, 16, white[1],
                       half);
  FillXyzToLab11Chroma(d->axis[3], entries, threshold[2], kBFromF, kAxisScale, e, s, 0, white[2],
                       0);
}

}  // namespace

// ---- Axis fills ----

void FillXyzToLab8Axis(uint16_t* table, int32_t threshold, float k, float scale, float offset,
                       float white, float bias) {
  const float units = white * kXyz11PerPercent;  // index units of the white
  const int32_t linearEnd = std::min<int32_t>(threshold, kXyz11Max);
  // The linear part is accumulated step by step, as the tables always were.
  const float step = kLinearSlope * scale * k / units;
  float v = (k * kLinearOffset + bias) * scale + offset;
  int32_t i = 0;
  for (; i <= linearEnd; ++i) {
    table[i] = RoundHalfUp<uint16_t>(v);
    v += step;
  }
  for (i = std::max(i, 0); i <= kXyz11Max; ++i) {
    const float f = std::cbrt(static_cast<float>(i) / units);
    table[i] = RoundHalfUp<uint16_t>((k * f + bias) * scale + offset);
  }
}

void FillXyzToLab8NormAxis(uint16_t* table, int32_t threshold, float k, float scale, float offset,
                           float bias) {
  for (int32_t i = 0; i <= kXyz11Max; ++i) {
    const float x = static_cast<float>(i) / 2047.0f;
    const float f = i <= threshold ? kLinearOffset + kLinearSlope * x : std::cbrt(x);
    table[i] = RoundHalfUp<uint16_t>((k * f + bias) * scale + offset);
  }
}

void FillXyzToLab11Chroma(int32_t* table, uint32_t entries, int32_t threshold, float k, float scale,
                          float e, float s, float offset, float white, float bias) {
  const float units = white * s;
  for (uint32_t i = 0; i < entries; ++i) {
    const float x = 2.0f * static_cast<float>(i) / units;
    const float f =
        static_cast<int64_t>(i) <= threshold ? kLinearOffset + kLinearSlope * x : std::cbrt(x);
    table[i] = LimitAxis(RoundHalfUp<int32_t>((e * k * f + bias) * scale + offset));
  }
}

void FillXyzToLab11NormChroma(int32_t* table, uint32_t entries, int32_t threshold, float k,
                              float scale, float e, float offset, float bias) {
  const double inMax = static_cast<double>(entries - 1);
  for (uint32_t i = 0; i < entries; ++i) {
    const double x = static_cast<double>(i) / inMax;
    const double f = static_cast<int64_t>(i) <= threshold
                         ? double(kLinearOffset) + double(kLinearSlope) * x
                         : std::cbrt(x);
    table[i] = LimitAxis(RoundHalfUp<int32_t>((double(e) * k * f + bias) * scale + offset));
  }
}

// ---- Code 157: Lab8 to white-relative XYZ ----

OrxStatus PrepareLab8ToXyzNorm(Context* context, const void*, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* d = AllocateBlock<Lab8ToXyzNormData>(context);
  if (d == nullptr) return ORX_ERR_NO_MEMORY;
  for (int i = 0; i < 256; ++i) {
    const float l = static_cast<float>(i) * 100.0f / 255.0f;
    const uint16_t n = RoundHalfUp<uint16_t>((l + kLOffset) / kLFromF * kFScale);
    d->fy[i] = n;
    const float f = static_cast<float>(n) / kFScale;
    const float y = l > cielab::kLAtThreshold ? f * f * f : (f - kLinearOffset) / kLinearSlope;
    d->y[i] = GuardedTruncate<uint16_t>(y * 1023.5f);
    d->fa[i] = RoundAway<int16_t>(static_cast<float>(i - 128) * kFPerA);
    d->fb[i] = RoundAway<int16_t>(static_cast<float>(i - 128) * kFPerB);
  }
  for (int j = 0; j < 4096; ++j) {
    const float f = static_cast<float>(j) / kFScale;
    const float w =
        f > cielab::kFAtThreshold ? f * f * f : std::max(0.0f, (f - kLinearOffset) / kLinearSlope);
    d->xz[j] = GuardedTruncate<uint16_t>(w * 1023.5f);
  }
  *data = d;
  return ORX_OK;
}

OrxStatus ApplyLab8ToXyzNorm(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (count == 0) return ORX_OK;
  const auto& d = *static_cast<const Lab8ToXyzNormData*>(data);
  ApplyWithMemo(static_cast<WorkPixel4*>(pixels), count, [&d](uint16_t* s) {
    // The tables cover 8-bit values; a larger slot value reads as 255 rather than past them.
    const uint16_t l = std::min<uint16_t>(s[1], 255);
    const uint16_t a = std::min<uint16_t>(s[2], 255);
    const uint16_t b = std::min<uint16_t>(s[3], 255);
    const int fy = d.fy[l];
    s[1] = std::min(kXyz11Max, d.xz[std::max(0, fy + d.fa[a])]);
    s[2] = std::min(kXyz11Max, d.y[l]);
    s[3] = std::min(kXyz11Max, d.xz[std::max(0, fy - d.fb[b])]);
  });
  return ORX_OK;
}

OrxStatus DisposeLab8ToXyzNorm(Context* context, void* data) { return DisposeBlock(context, data); }

// ---- Code 39: XYZ11 relative to a white point to Lab8 ----

OrxStatus PrepareXyzToLab8(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const float* w = static_cast<const WhitePointConversionPayload*>(params)->white;
  auto* d = AllocateBlock<XyzToLab8Data>(context);
  if (d == nullptr) return ORX_ERR_NO_MEMORY;
  // The index where X/Xw (Y/Yw, Z/Zw) reaches the CIELAB threshold.
  const int32_t tX = GuardedTruncate<int32_t>(w[0] * cielab::kThreshold * 20.47f / 2.0f);
  const int32_t tY = GuardedTruncate<int32_t>(w[1] * cielab::kThreshold * 20.47f / 2.0f);
  const int32_t tZ = GuardedTruncate<int32_t>(w[2] * cielab::kThreshold * 20.47f / 2.0f);
  const float q = 2.0f / (w[1] * 20.47f);  // index to Y/Yw
  const float linear = kLinearL * 2.55f * q;
  for (int32_t i = 0; i <= kXyz11Max; ++i) {
    const float fi = static_cast<float>(i);
    const int32_t l = i <= tY
                          ? RoundHalfUp<int32_t>(fi * linear)
                          : RoundHalfUp<int32_t>((kLFromF * std::cbrt(fi * q) - kLOffset) * 2.55f);
    d->l[i] = static_cast<uint8_t>(std::clamp(l, 0, 255));
  }
  FillXyzToLab8Axis(d->axis[0], tX, kAFromF, kAxisScale, 16, w[0], 128);
  FillXyzToLab8Axis(d->axis[1], tY, kAFromF, kAxisScale, 0, w[1], 0);
  FillXyzToLab8Axis(d->axis[2], tY, kBFromF, kAxisScale, 16, w[1], 128);
  FillXyzToLab8Axis(d->axis[3], tZ, kBFromF, kAxisScale, 0, w[2], 0);
  *data = d;
  return ORX_OK;
}

OrxStatus ApplyXyzToLab8(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& d = *static_cast<const XyzToLab8Data*>(data);
  auto* px = static_cast<WorkPixel4*>(pixels);
  for (uint32_t i = 0; i < count; ++i) ConvertXyzToLab8(d, px[i].slot);
  return ORX_OK;
}

// Without a context this stage's dispose answers 0 (and frees nothing).
OrxStatus DisposeXyzToLab8(Context* context, void* data) {
  if (context == nullptr) return ORX_OK;
  return DisposeBlock(context, data);
}

// ---- Code 158: white-relative XYZ11 to Lab8 ----

OrxStatus PrepareXyzToLab8Norm(Context* context, const void*, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* d = AllocateBlock<XyzToLab8Data>(context);
  if (d == nullptr) return ORX_ERR_NO_MEMORY;
  constexpr float kLinearL8 = 1.1252638f;  // kLinearL x 2.55 / 2047: L8 per index
  constexpr int32_t kThreshold = static_cast<int32_t>(kXyz11Max * cielab::kThreshold);
  for (int32_t i = 0; i <= kXyz11Max; ++i) {
    const float fi = static_cast<float>(i);
    const int32_t l =
        i <= kThreshold
            ? RoundHalfUp<int32_t>(fi * kLinearL8)
            : RoundHalfUp<int32_t>((kLFromF * std::cbrt(fi / 2047.0f) - kLOffset) * 2.55f);
    d->l[i] = static_cast<uint8_t>(std::clamp(l, 0, 255));
  }
  FillXyzToLab8NormAxis(d->axis[0], kThreshold, kAFromF, kAxisScale, 16, 128);
  FillXyzToLab8NormAxis(d->axis[1], kThreshold, kAFromF, kAxisScale, 0, 0);
  FillXyzToLab8NormAxis(d->axis[2], kThreshold, kBFromF, kAxisScale, 16, 128);
  FillXyzToLab8NormAxis(d->axis[3], kThreshold, kBFromF, kAxisScale, 0, 0);
  *data = d;
  return ORX_OK;
}

OrxStatus ApplyXyzToLab8Norm(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (count == 0) return ORX_OK;
  const auto& d = *static_cast<const XyzToLab8Data*>(data);
  ApplyWithMemo(static_cast<WorkPixel4*>(pixels), count,
                [&d](uint16_t* s) { ConvertXyzToLab8(d, s); });
  return ORX_OK;
}

OrxStatus DisposeXyzToLab8Norm(Context* context, void* data) { return DisposeBlock(context, data); }

// ---- Code 160: Lab of up to 11 bits to white-relative XYZ ----

OrxStatus PrepareLab11ToXyzNorm(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const NormConversionParams*>(params);
  if (!NormBitsSupported(p)) return ORX_ERR_NOT_SUPPORTED;
  auto* d = AllocateBlock<Lab11ToXyzNormData>(context);
  if (d == nullptr) return ORX_ERR_NO_MEMORY;
  const int32_t entries = int32_t{1} << p.inputBits;
  const int32_t inMax = entries - 1;
  const int32_t outMax = (int32_t{1} << p.outputBits) - 1;
  const float half = static_cast<float>(outMax) / 2.0f;
  const int32_t tL =
      GuardedTruncate<int32_t>(static_cast<float>(inMax) * cielab::kLAtThreshold / 100.0f);
  const float lStep = 100.0f / static_cast<float>(inMax);
  for (int32_t i = 0; i < entries; ++i) {
    const uint16_t n =
        RoundHalfUp<uint16_t>((static_cast<float>(i) * lStep + kLOffset) / kLFromF * kFScale);
    d->fy[i] = n;
    if (i <= tL) {
      d->y[i] = RoundHalfUp<uint16_t>((static_cast<float>(n) / kFScale - kLinearOffset) /
                                      kLinearSlope * half);
    } else {
      const double f = static_cast<double>(n) / 2048.0;
      d->y[i] = RoundHalfUp<uint16_t>(f * f * f * half);
    }
  }
  const int32_t centreIndex = entries / 2;  // a whole index: the table holds 2^n entries
  const float centre = static_cast<float>(centreIndex);
  for (int32_t j = 0; j < entries; ++j) {
    const float t = static_cast<float>(j - centreIndex);
    d->fa[j] = RoundAway<int16_t>(t * kFPerA / centre * 128.0f);
    d->fb[j] = RoundAway<int16_t>(t * kFPerB / centre * 128.0f);
  }
  for (int32_t j = 0; j < 4096; ++j) {
    const float f = static_cast<float>(j) / kFScale;
    const float w =
        f > cielab::kFAtThreshold ? f * f * f : std::max(0.0f, (f - kLinearOffset) / kLinearSlope);
    d->xz[j] = RoundHalfUp<uint16_t>(w * half);
  }
  d->inMax = static_cast<uint16_t>(inMax);
  d->outMax = static_cast<uint16_t>(outMax);
  *data = d;
  return ORX_OK;
}

OrxStatus ApplyLab11ToXyzNorm(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  if (count == 0) return ORX_OK;
  const auto& d = *static_cast<const Lab11ToXyzNormData*>(data);
  const uint16_t inMax = d.inMax;  // held apart from the block: see XyzToLab11Kernel
  const uint16_t outMax = d.outMax;
  ApplyWithMemo(static_cast<WorkPixel4*>(pixels), count, [&d, inMax, outMax](uint16_t* s) {
    const uint16_t l = std::min(s[1], inMax);
    const uint16_t a = std::min(s[2], inMax);
    const uint16_t b = std::min(s[3], inMax);
    const int fy = d.fy[l];
    s[1] = std::min(outMax, d.xz[std::max(0, d.fa[a] + fy)]);
    s[2] = std::min(outMax, d.y[l]);
    s[3] = std::min(outMax, d.xz[std::max(0, fy - d.fb[b])]);
  });
  return ORX_OK;
}

OrxStatus DisposeLab11ToXyzNorm(Context* context, void* data) {
  return DisposeBlock(context, data);
}

// ---- Code 105: XYZ11 relative to a white point to Lab11 ----

OrxStatus PrepareXyzToLab11(Context* context, const void* params, void** data) {
  *data = nullptr;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const WhitePointConversionPayload*>(params);
  if (p.inputBits != 11 || p.outputBits != 11) return ORX_ERR_NOT_SUPPORTED;
  auto* d = AllocateBlock<XyzToLab11Data>(context);
  if (d == nullptr) return ORX_ERR_NO_MEMORY;
  constexpr uint32_t kEntries = 2048;
  constexpr int32_t kMax = 2047;
  const float s = static_cast<float>(kMax) / 100.0f;  // index units per percent
  const float o = static_cast<float>(kMax) / 100.0f;  // output units per L unit
  const float* w = p.white;
  const int32_t threshold[3] = {GuardedTruncate<int32_t>(s * w[0] * cielab::kThreshold / 2.0f),
                                GuardedTruncate<int32_t>(s * w[1] * cielab::kThreshold / 2.0f),
                                GuardedTruncate<int32_t>(s * w[2] * cielab::kThreshold / 2.0f)};
  const float linear = 2.0f * kLinearL / w[1] / s;
  for (int32_t i = 0; i < int32_t{kEntries}; ++i) {
    const float fi = static_cast<float>(i);
    const int32_t l =
        i <= threshold[1]
            ? RoundHalfUp<int32_t>(fi * linear * o)
            : RoundHalfUp<int32_t>((kLFromF * std::cbrt(fi * 2.0f / (w[1] * s)) - kLOffset) * o);
    d->l[i] = static_cast<uint16_t>(std::clamp(l, 0, kMax));
  }
  constexpr uint32_t k11BitCodesPer8BitCode = kEntries / 256;
  FillXyzToLab11Axes(d, kEntries, threshold, static_cast<float>(k11BitCodesPer8BitCode), s, w);
  d->inMax = kMax;
  d->outMax = kMax;
  d->mask = -(int32_t{1} << p.outputBits);
  d->shift = kAxisShift;
  *data = d;
  return ORX_OK;
}

OrxStatus ApplyXyzToLab11(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  const XyzToLab11Kernel convert(*static_cast<const XyzToLab11Data*>(data));
  auto* px = static_cast<WorkPixel4*>(pixels);
  for (uint32_t i = 0; i < count; ++i) convert(px[i].slot);
  return ORX_OK;
}

OrxStatus DisposeXyzToLab11(Context* context, void* data) { return DisposeBlock(context, data); }

// ---- Code 159: white-relative XYZ to Lab of up to 16 bits ----

OrxStatus PrepareXyzToLab11Norm(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const NormConversionParams*>(params);
  if (!NormBitsSupported(p)) return ORX_ERR_NOT_SUPPORTED;
  auto* d = AllocateBlock<XyzToLab11Data>(context);
  if (d == nullptr) return ORX_ERR_NO_MEMORY;
  const uint32_t entries = uint32_t{1} << p.inputBits;
  const int32_t inMax = static_cast<int32_t>(entries) - 1;
  const int32_t outMax = (int32_t{1} << p.outputBits) - 1;
  const float fInMax = static_cast<float>(inMax);
  const float fOutMax = static_cast<float>(outMax);
  const int32_t t = GuardedTruncate<int32_t>(fInMax * cielab::kThreshold);
  for (int32_t i = 0; i <= inMax; ++i) {
    const float fi = static_cast<float>(i);
    const int32_t l = i <= t ? RoundHalfUp<int32_t>(fi * kLinearL / fInMax * fOutMax / 100.0f)
                             : RoundHalfUp<int32_t>((kLFromF * std::cbrt(fi / fInMax) - kLOffset) *
                                                    fOutMax / 100.0f);
    d->l[i] = static_cast<uint16_t>(std::clamp(l, 0, outMax));
  }
  const float e = static_cast<float>(entries) / 256.0f;
  const uint32_t centre = entries / 2;  // a whole index: the table holds 2^n entries
  const float half = static_cast<float>(centre);
  FillXyzToLab11NormChroma(d->axis[0], entries, t, kAFromF, kAxisScale, e, 16, half);
  FillXyzToLab11NormChroma(d->axis[1], entries, t, kAFromF, kAxisScale, e, 0, 0);
  FillXyzToLab11NormChroma(d->axis[2], entries, t, kBFromF, kAxisScale, e, 16, half);
  FillXyzToLab11NormChroma(d->axis[3], entries, t, kBFromF, kAxisScale, e, 0, 0);
  d->inMax = static_cast<uint16_t>(inMax);
  d->outMax = static_cast<uint16_t>(outMax);
  d->mask = -(int32_t{1} << p.outputBits);
  d->shift = kAxisShift;
  *data = d;
  return ORX_OK;
}

OrxStatus ApplyXyzToLab11Norm(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  if (count == 0) return ORX_OK;
  ApplyWithMemo(static_cast<WorkPixel4*>(pixels), count,
                XyzToLab11Kernel(*static_cast<const XyzToLab11Data*>(data)));
  return ORX_OK;
}

OrxStatus DisposeXyzToLab11Norm(Context* context, void* data) {
  return DisposeBlock(context, data);
}

}  // namespace orx
