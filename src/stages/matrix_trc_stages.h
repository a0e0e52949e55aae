// Fixed-point 3x3 matrix with input curves and offsets on three channels (WorkPixel4, slots
// 1 to 3): out_r = sum over c of m[r][c] x curve_c(in_c) + offset_r. Each product of a
// coefficient and a curve is folded into a term table indexed by the input value, so a pixel
// costs nine reads, additions, shifts and one rounding per channel.
#ifndef ORX_STAGES_MATRIX_TRC_STAGES_H
#define ORX_STAGES_MATRIX_TRC_STAGES_H

#include <cstdint>

#include "stages/stage_contract.h"

namespace orx {

// Terms carry the output value times 16 times 2^shift; after the sum is shifted right by
// shift, four fraction bits remain.
struct MatrixTrcData {
  int32_t* terms;    // nine tables of entries values, table 3r + c for output r and input c
  uint16_t entries;  // 2^input bits
  uint16_t shift;    // 12 - output bits, at least 0
  int32_t mask;      // -(2^output bits)
  uint16_t outMax;
  int32_t offset[3];  // on the scale of the shifted sums
};

// Code 161 and, with the gamut apply, code 162. Input bits 1 to 15 and output bits 1 to 16
// (else 1430); 1430 as well for a curve kind the sampler does not know.
OrxStatus PrepareMatrixTrc(Context* context, const void* params, void** data);
OrxStatus ApplyMatrixTrc(Context* context, void* pixels, void* data, uint16_t count);
// Results in slots 0 to 2 and, in slot 3, outMax when any channel left the output range.
OrxStatus ApplyMatrixTrcGamut(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeMatrixTrc(Context* context, void* data);

// Fills entries floats with one input curve on the scale scale x outMax; entry 0 is 0.
// 1430 for an unsupported kind.
OrxStatus SampleMatrixTrcCurve(float* table, float gamma, float scale, float tableMax,
                               uint16_t outMax, uint32_t entries, uint16_t kind,
                               const float params[6]);
// True when one sampled curve serves all three inputs.
bool AreMatrixTrcCurvesEqual(const MatrixTrcParams& params);

// One term table for coefficient k0, from a u16 curve (maximum tableMax), from a sampled float
// curve, or from a straight ramp.
void FillMatrixTrcTermsFromTable(int32_t* terms, uint32_t entries, const uint16_t* curve, float k0,
                                 float tableMax, uint16_t outMax, float scale);
void FillMatrixTrcTermsFromFloats(int32_t* terms, uint32_t entries, const float* curve, float k0);
void FillMatrixTrcTermsFromRamp(int32_t* terms, uint32_t entries, float k0, uint16_t outMax,
                                float scale);

}  // namespace orx

#endif  // ORX_STAGES_MATRIX_TRC_STAGES_H
