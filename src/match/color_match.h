// The colour-list engines behind the colour-list exports.
#ifndef ORX_MATCH_COLOR_MATCH_H
#define ORX_MATCH_COLOR_MATCH_H

#include <cstdint>

#include "frame/library_api.h"

namespace orx {

// A float marker of -1 names a FloatColorRecord array; 0 an integer one.
inline constexpr int32_t kFloatArray = -1;

// (context, transform, source records, destination records, check bytes, count, check mode,
// source float marker, destination float marker) -> status. With check bytes the results go
// there, one byte per colour, instead of to the destination. A non-zero check mode asks for a
// gamut check. The ColorRecord engine has no float form (1430).
OrxStatus MatchColorsEngine(Context* context, XformRecord* transform, const void* source,
                            void* destination, uint8_t* checkBytes, uint32_t count,
                            int32_t checkMode, int32_t sourceFloat, int32_t destinationFloat);
// ExtColorRecord and FloatColorRecord arrays, up to 10 channels.
OrxStatus MatchColorsExtEngine(Context* context, XformRecord* transform, const void* source,
                               void* destination, uint8_t* checkBytes, uint32_t count,
                               int32_t checkMode, int32_t sourceFloat, int32_t destinationFloat);

// What the exports report for an engine's status.
constexpr OrxStatus ColorListStatus(OrxStatus status) {
  if (status == ORX_ERR_PIXMAP_MISMATCH) return ORX_ERR_COLOR_LIST;
  if (status == ORX_ERR_RESERVED) return ORX_OK;
  return status;
}

}  // namespace orx

#endif  // ORX_MATCH_COLOR_MATCH_H
