// The stage codes this build installs, each with the operations stored beside it in a stage
// slot and the view of its lookup table.
#ifndef ORX_XFORM_STAGE_CODES_H
#define ORX_XFORM_STAGE_CODES_H

#include <cstdint>
#include <span>

#include "clut/clut.h"
#include "stages/stage.h"

namespace orx {

using StageTableViewFn = ClutTableView (*)(const void* stageData, StageCode code);

struct StageCodeRule {
  StageCode code;
  StageApplyFn apply;
  StageDisposeFn dispose;
  StageTableViewFn tableView;  // null for a stage without a table that export reads back
};

// The rule of a code; null for a code without a row. The table stages have rows for their
// equal-grid 1-, 3- and 4-input families, the only stages with a table view; the table
// installers store the apply and dispose of the family they chose themselves, since the
// per-input-grid families share codes with the equal-grid ones.
const StageCodeRule* FindStageCodeRule(StageCode code);
std::span<const StageCodeRule> StageCodeRules();

}  // namespace orx

#endif  // ORX_XFORM_STAGE_CODES_H
