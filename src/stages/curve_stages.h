// Per-channel curve stages: every channel of a working pixel passes through a 16-bit table of
// its own. Integer members work on WorkPixel4 (1, 3, 4 channels) and WorkPixel10 (5 to 10);
// the float members on the float path's records of the same slot layout.
#ifndef ORX_STAGES_CURVE_STAGES_H
#define ORX_STAGES_CURVE_STAGES_H

#include <cstdint>

#include "stages/stage_contract.h"

namespace orx {

// The data block of every curve stage.
struct ChannelCurvesData {
  uint16_t* table;  // owned; channels x entries, channel after channel
  uint16_t channels;
  uint16_t entries;  // 1 << input bits
};

OrxStatus PrepareChannelCurves(Context* context, const void* params, void** data);
OrxStatus PrepareChannelCurvesWithShared(Context* context, const void* params, void** data);
OrxStatus PrepareCurveTablesFloat(Context* context, const void* params, void** data);

OrxStatus DisposeChannelCurves(Context* context, void* data);
OrxStatus DisposeChannelCurvesWithShared(Context* context, void* data);
OrxStatus DisposeCurveTablesFloat(Context* context, void* data);

OrxStatus ApplyChannelCurves3SkipNeutral(Context* context, void* pixels, void* data,
                                         uint16_t count);

#define ORX_CURVE_CHANNEL_COUNTS(X) X(1) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10)
#define ORX_DECLARE_CURVE_APPLIES(n)                                                           \
  OrxStatus ApplyChannelCurves##n(Context* context, void* pixels, void* data, uint16_t count); \
  OrxStatus ApplyChannelCurvesWithShared##n(Context* context, void* pixels, void* data,        \
                                            uint16_t count);                                   \
  OrxStatus ApplyCurveTablesFloat##n(Context* context, void* pixels, void* data, uint16_t count);
ORX_CURVE_CHANNEL_COUNTS(ORX_DECLARE_CURVE_APPLIES)
#undef ORX_DECLARE_CURVE_APPLIES

}  // namespace orx

#endif  // ORX_STAGES_CURVE_STAGES_H
