// The processing stages: the stage contract and codes (stage_contract.h) and every stage
// family. Code outside the stages includes this header; the families include the contract
// only, so a change to one family rebuilds its users, not every stage.
#ifndef ORX_STAGES_STAGE_H
#define ORX_STAGES_STAGE_H

#include "stages/guarded_convert.h"
#include "stages/stage_contract.h"
#include "stages/stage_params.h"
#include "stages/work_pixel.h"

// The stage families.
#include "stages/cam02.h"
#include "stages/cam97.h"
#include "stages/cie94.h"
#include "stages/curve_stages.h"
#include "stages/direct_rgb_table.h"
#include "stages/float_stages.h"
#include "stages/gray_stages.h"
#include "stages/hls.h"
#include "stages/lab_xyz_stages.h"
#include "stages/matrix3x5.h"
#include "stages/matrix_trc_stages.h"
#include "stages/parametric_curves.h"

#endif  // ORX_STAGES_STAGE_H
