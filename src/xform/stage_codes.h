// The stage codes this build installs, each with the operations stored beside it in a stage
// slot, its cost weight and the view of its lookup table.
#ifndef ORX_XFORM_STAGE_CODES_H
#define ORX_XFORM_STAGE_CODES_H

#include <cstdint>
#include <span>

#include "clut/clut.h"
#include "stages/stage.h"

namespace orx {

// Cost weights: a transform's cost is the sum over its stages, and a chain cheaper than a
// lookup table is not worth collapsing into one.
inline constexpr uint16_t kCostCurve = 1;
inline constexpr uint16_t kCostConversion = 2;  // matrices, conversions, gray, appearance
inline constexpr uint16_t kCostTable = 3;
inline constexpr uint16_t kCostMatrix3x5 = 5;

using StageTableViewFn = ClutTableView (*)(const void* stageData, StageCode code);

struct StageCodeRule {
  StageCode code;
  StageApplyFn apply;
  StageDisposeFn dispose;
  uint16_t cost;
  StageTableViewFn tableView;  // null for a stage without a table that export reads back
};

// The rule of a code; null for a code without operations in this build (the interpolation
// stages of clut/clut.h, the only ones with a table view).
const StageCodeRule* FindStageCodeRule(StageCode code);
std::span<const StageCodeRule> StageCodeRules();

}  // namespace orx

#endif  // ORX_XFORM_STAGE_CODES_H
