// Parametric curves: the ICC parametric function types 0 to 4 and their inverses, sampled
// into curve tables for the integer paths and evaluated per pixel on the float path.
#ifndef ORX_STAGES_PARAMETRIC_CURVES_H
#define ORX_STAGES_PARAMETRIC_CURVES_H

#include <cstdint>

#include "stages/stage_contract.h"

namespace orx {

// Y for X (both nominally 0 to 1) of one curve type, with gamma g and parameters a..f.
using ParametricCurveFn = long double (*)(long double x, long double g, const float* p);
// The function of a curve type (0 to 4, kInverseCurve | 0 to 4); null for any other type.
ParametricCurveFn FindParametricCurve(uint16_t type);

// Fills entries values: x = i / inMax in single precision (in double for types 0 and
// 0x8000), v = Y x outMax + 0.5 in extended precision, limited to [0, outMax] for every type
// but 0 and 0x8000, truncated. 1430 for an unsupported type, nothing written.
OrxStatus SampleParametricCurve(uint16_t* table, float gamma, float inMax, float outMax,
                                uint32_t entries, uint16_t type, const float params[6]);

// Integer paths: samples the record's curves into one table and prepares a per-channel
// curve stage (codes 33-35, 131-136) that owns it.
OrxStatus PrepareChannelCurvesFromParametric(Context* context, const void* params, void** data);

// The float stage (code 4): the curves of an element of 1 to 10 channels, evaluated on the
// channels' float slots (4 floats per pixel up to 4 channels, 10 from 5).
struct ParametricCurvesFloatData {
  float gamma[10];
  uint16_t inMax;  // 2^inputBits - 1, read as a signed 16-bit value
  uint16_t outMax;
  uint16_t channels;
  uint16_t curveType[10];
  float params[10][6];
};

OrxStatus PrepareParametricCurvesFloat(Context* context, const void* params, void** data);
OrxStatus ApplyParametricCurvesFloat(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeParametricCurvesFloat(Context* context, void* data);

// Rewrites one channel of count pixels, stride floats apart, from first on. Forward types
// are stored without limit; inverse types 0x8001 to 0x8004 are limited to [0, outMax] as in
// the sampled tables. 1430 (channel unchanged) for an unsupported type.
OrxStatus EvalParametricCurveFloat(float* first, float gamma, int16_t inMax, int16_t outMax,
                                   uint16_t count, uint16_t type, const float params[6],
                                   unsigned stride = 4);

}  // namespace orx

#endif  // ORX_STAGES_PARAMETRIC_CURVES_H
