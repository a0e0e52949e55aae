// The stage codes this build installs, each with the operations stored beside it in a stage
// slot and the view of its lookup table.
#ifndef ORX_RECORD_STAGE_CODES_H
#define ORX_RECORD_STAGE_CODES_H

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

// The rule of a code; null for a code without a row. The table stages' rows come from the
// family list (clut/clut.h), one for each code of a kernel on slot records, and are the only
// rows with a table view; the per-input-grid kernels share those codes and the packed ones
// have none, so the table installers store the apply and dispose of the kernel they chose
// themselves.
const StageCodeRule* FindStageCodeRule(StageCode code);
std::span<const StageCodeRule> StageCodeRules();

}  // namespace orx

#endif  // ORX_RECORD_STAGE_CODES_H
