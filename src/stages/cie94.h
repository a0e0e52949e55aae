// Stage code 54: CIE 1994 chromatic adaptation between two white points and adapting
// luminances, precomputed into integer tables.
#ifndef ORX_STAGES_CIE94_H
#define ORX_STAGES_CIE94_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/stage_params.h"

namespace orx {

inline constexpr uint32_t kCie94OutputEntries = 2048;

struct Cie94AdaptationData {
  int16_t* coneTables;  // nine tables of `entries` values, table (r, c) at 3r + c
  int32_t* outputTables;  // nine tables of 2048 values, table (r, c) at 3r + c
  uint16_t shift;  // 11 - outputBits
  uint16_t inputMax;
  uint16_t outputMax;
  uint16_t entries;  // 2^inputBits
  uint32_t keepNeutral;
};

// params: Cie94Params.
OrxStatus PrepareCie94Adaptation(Context* context, const void* params, void** data);
OrxStatus ApplyCie94Adaptation(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeCie94Adaptation(Context* context, void* data);

}  // namespace orx

#endif  // ORX_STAGES_CIE94_H
