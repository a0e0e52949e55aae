// Float pipeline stages: XYZ to Lab by the CIELAB formulas, and 8-bit lookup tables with
// three or four inputs interpolated in single precision. They work on 4-float records.
#ifndef ORX_STAGES_FLOAT_STAGES_H
#define ORX_STAGES_FLOAT_STAGES_H

#include <cstdint>

#include "stages/stage_contract.h"

namespace orx {

struct XyzToLabFloatData {
  float white[3];  // XYZ in percent
};

struct ClutFloatData {
  uint8_t* table;       // owned
  uint32_t corner[16];  // byte offsets of a cell's corners, the last input as the lowest bit
  uint32_t outputs;
  uint32_t gridPoints;
  uint32_t step;  // 256 / (gridPoints - 1)
};

// Code 12. The record is a WhitePointConversionPayload; only its white point is read.
OrxStatus PrepareXyzToLabFloat(Context* context, const void* params, void** data);
OrxStatus ApplyXyzToLabFloat(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeXyzToLabFloat(Context* context, void* data);

// Codes 6 (inputs in float slots 0 to 3) and 7 (slots 1 to 3); outputs in the last slots.
// The record is a ClutFloatParams; 1 to 4 outputs and 2 to 257 grid points (else 1180).
OrxStatus PrepareClutFloatIn4(Context* context, const void* params, void** data);
OrxStatus ApplyClutFloatIn4(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeClutFloatIn4(Context* context, void* data);
OrxStatus PrepareClutFloatIn3(Context* context, const void* params, void** data);
OrxStatus ApplyClutFloatIn3(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeClutFloatIn3(Context* context, void* data);

}  // namespace orx

#endif  // ORX_STAGES_FLOAT_STAGES_H
