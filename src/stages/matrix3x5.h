// Stage code 29: a 3x5 matrix on three 8-bit channels, the colour correction of a private
// sequence. Each output weighs the three inputs, a fourth term w (the minimum or the
// normalised product of the inputs) and w squared, through fixed-point term tables.
#ifndef ORX_STAGES_MATRIX3X5_H
#define ORX_STAGES_MATRIX3X5_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/stage_params.h"

namespace orx {

struct Matrix3x5Data {
  int16_t* terms;  // fifteen tables of `entries` values; table 5r + t: output r, coefficient t
  uint16_t entries;
  uint16_t shift;  // the terms carry four fraction bits
  uint32_t productFlag;  // 1: w is the normalised product (element type 10)
  uint16_t outMax;
  uint16_t mask;  // the bits above the output range
};

// params: Matrix3x5Params.
OrxStatus PrepareMatrix3x5(Context* context, const void* params, void** data);
OrxStatus ApplyMatrix3x5(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeMatrix3x5(Context* context, void* data);

// One term table: the coefficient m in fixed point with four fraction bits (scale 16), the
// first table of a row carrying the rounding bias; square selects the w x w / 255 table.
void FillMatrix3x5Terms(int16_t* table, float m, uint16_t entries, float scale, float bias,
                        bool square, uint32_t dataVersion);

}  // namespace orx

#endif  // ORX_STAGES_MATRIX3X5_H
