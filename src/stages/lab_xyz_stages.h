// Lab and XYZ conversions by tables on integer working pixels (WorkPixel4, channels in slots
// 1 to 3). Every power and cube root is evaluated once by the prepare; the applies only look
// up, add, shift and clamp.
//
// Encodings: Lab8 is L x 2.55 with a and b offset by 128; Lab11 is L x 20.47 with a and b as
// 8 x value + 1024; XYZ11 is XYZ in percent x 10.235 (Y = 100 is 1023.5); white-relative XYZ
// reads the white as 2^bits - 1 and writes it as half of that.
#ifndef ORX_STAGES_LAB_XYZ_STAGES_H
#define ORX_STAGES_LAB_XYZ_STAGES_H

#include <cstdint>

#include "stages/stage_contract.h"

namespace orx {

// XYZ11 index units per percent of XYZ: Y = 100 is 1023.5.
inline constexpr float kXyz11PerPercent = 10.235f;

// Code 157: Lab8 to white-relative 11-bit XYZ. X and Z share one table.
struct Lab8ToXyzNormData {
  uint16_t fy[256];   // f(Y) x 2048 by L
  uint16_t y[256];    // Y by L
  int16_t fa[256];    // a / 500 x 2048 by a
  int16_t fb[256];    // b / 200 x 2048 by b
  uint16_t xz[4096];  // X (or Z) by f x 2048
};

// Codes 39 and 158: XYZ11 (relative to a white point, or white-relative) to Lab8.
struct XyzToLab8Data {
  uint8_t l[2048];
  uint16_t axis[4][2048];  // T1 (X for a), T2 (Y for a), T3 (Y for b), T4 (Z for b)
};

// Code 160: Lab of up to 11 bits to white-relative XYZ.
struct Lab11ToXyzNormData {
  uint16_t fy[2048];
  uint16_t y[2048];
  int16_t fa[2048];
  int16_t fb[2048];
  uint16_t xz[4096];
  uint16_t inMax;
  uint16_t outMax;
};

// Codes 105 and 159: XYZ (relative to a white point, or white-relative) to Lab of up to 16
// bits.
struct XyzToLab11Data {
  uint16_t l[2048];
  int32_t axis[4][2048];
  uint16_t inMax;
  uint16_t outMax;
  int32_t mask;  // the bits above the output range
  uint16_t shift;
};

OrxStatus PrepareLab8ToXyzNorm(Context* context, const void* params, void** data);
OrxStatus ApplyLab8ToXyzNorm(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeLab8ToXyzNorm(Context* context, void* data);

OrxStatus PrepareXyzToLab8(Context* context, const void* params, void** data);
OrxStatus ApplyXyzToLab8(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeXyzToLab8(Context* context, void* data);

OrxStatus PrepareXyzToLab8Norm(Context* context, const void* params, void** data);
OrxStatus ApplyXyzToLab8Norm(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeXyzToLab8Norm(Context* context, void* data);

OrxStatus PrepareLab11ToXyzNorm(Context* context, const void* params, void** data);
OrxStatus ApplyLab11ToXyzNorm(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeLab11ToXyzNorm(Context* context, void* data);

OrxStatus PrepareXyzToLab11(Context* context, const void* params, void** data);
OrxStatus ApplyXyzToLab11(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeXyzToLab11(Context* context, void* data);

OrxStatus PrepareXyzToLab11Norm(Context* context, const void* params, void** data);
OrxStatus ApplyXyzToLab11Norm(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeXyzToLab11Norm(Context* context, void* data);

// Axis tables of the XYZ-to-Lab stages, 2048 entries each (FillXyzToLab11* fill entries):
// entry i = (k x f(i) + bias) x scale + offset, rounded, on the index scale of each stage;
// f is the CIELAB function of the index relative to the white, linear up to threshold.
void FillXyzToLab8Axis(uint16_t* table, int32_t threshold, float k, float scale, float offset,
                       float white, float bias);
void FillXyzToLab8NormAxis(uint16_t* table, int32_t threshold, float k, float scale, float offset,
                           float bias);
// e is the chroma scale (entries / 256), s the index units per percent.
void FillXyzToLab11Chroma(int32_t* table, uint32_t entries, int32_t threshold, float k, float scale,
                          float e, float s, float offset, float white, float bias);
void FillXyzToLab11NormChroma(int32_t* table, uint32_t entries, int32_t threshold, float k,
                              float scale, float e, float offset, float bias);

}  // namespace orx

#endif  // ORX_STAGES_LAB_XYZ_STAGES_H
