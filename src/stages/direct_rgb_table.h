// Stage code 21: the direct 33-point RGB or CMY table of a collapsed transform, on packed
// 8-bit pixels. Each output channel is interpolated along its own input axis only.
#ifndef ORX_STAGES_DIRECT_RGB_TABLE_H
#define ORX_STAGES_DIRECT_RGB_TABLE_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/stage_params.h"

namespace orx {

inline constexpr uint16_t kDirectRgbGridPoints = 33;

struct DirectRgbTableData {
  uint8_t* grid;  // owned: 33 x 33 x 33 nodes of three bytes
  uint32_t offset1[256];  // byte offset of the node below a value along input 1
  uint32_t offset2[256];
  uint32_t offset3[256];
  uint16_t fraction[256];  // the value's position within its cell, 0 to 7
  uint16_t product[9 * 256];  // (k, v) at k x 256 + v: 2 + k x v
  uint16_t gridPoints;
};

// params: DirectRgbTableParams. A grid of other than 33 points is refused (1180): the apply's
// strides and weights are those of 33 points.
OrxStatus PrepareDirectRgbTable(Context* context, const void* params, void** data);
OrxStatus ApplyDirectRgbTable(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeDirectRgbTable(Context* context, void* data);

}  // namespace orx

#endif  // ORX_STAGES_DIRECT_RGB_TABLE_H
