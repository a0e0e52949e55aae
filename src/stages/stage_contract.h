// The processing-stage contract and the stage codes, for the stage families.
//
// A stage is a triple of operations: prepare (called once by an installer; builds the
// stage's data block), apply (converts a buffer of working pixels in place) and dispose
// (frees the block and every table it owns). A transform keeps, per stage slot, the stage
// code, the apply and dispose operations and the data block. Each stage family declares its
// operations in its own header over this one; their parameter records are in
// stage_params.h. Users of the stages include stages/stage.h, which gathers the families.
#ifndef ORX_STAGES_STAGE_CONTRACT_H
#define ORX_STAGES_STAGE_CONTRACT_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/stage_params.h"
#include "stages/work_pixel.h"

namespace orx {

// (context, read-only parameter record, out data block) -> status. On 0 the block is stored
// and the stage owns every table the record handed it; on failure the prepare frees what it
// allocated itself and the tables stay with the caller.
using StagePrepareFn = OrxStatus (*)(Context* context, const void* params, void** data);
// (context, working pixels, data block, pixel count) -> status; in place; a count of 0
// returns 0 at once. The engines ignore the status.
using StageApplyFn = OrxStatus (*)(Context* context, void* pixels, void* data, uint16_t count);
// (context, data block) -> status: frees the block and the tables it owns.
using StageDisposeFn = OrxStatus (*)(Context* context, void* data);

// Stage codes as the installers store them. A code names the apply and dispose pair stored
// with it (record/stage_codes.h lists each code's pair and cost); several families share
// codes, and no operation branches on a code but transform export, which reads codes back.
// Element types (xform/element_list.h) use small numbers too: the two are distinct types and
// never mix.
enum class StageCode : uint16_t {
  kRgbToHls = 0,
  kHlsToCmy = 2,
  kChannelCurves3SkipNeutral = 3,
  kParametricCurvesFloat = 4,
  kClutFloatIn4 = 6,
  kClutFloatIn3 = 7,
  kCurveTablesFloat1 = 9,
  kCurveTablesFloat3 = 10,
  kCurveTablesFloat4 = 11,
  kXyzToLabFloat = 12,
  kUcrByTables = 16,
  kUcrByBlack = 17,
  kUcrByMinimum = 18,
  kDirectRgbTable = 21,
  kGrayToXyz = 22,
  kGrayToLab = 23,
  kGrayFromXyz = 24,
  kGrayFromLab = 25,
  kBlackFromMinimum = 28,
  kMatrix3x5 = 29,
  kClut8In3Centred = 31,
  kChannelCurves1 = 33,
  kChannelCurves3 = 34,
  kChannelCurves4 = 35,
  kChannelCurvesWithShared1 = 36,
  kChannelCurvesWithShared3 = 37,
  kChannelCurvesWithShared4 = 38,
  kXyzToLab8 = 39,
  kCmyToHls = 40,
  kHlsToRgb = 41,
  kHueRemap = 42,
  kClut8In3Packed = 43,
  kClut8In3Out3Packed = 45,
  kClut8In3Out3PackedMmx = 47,
  kClut8In3 = 48,  // also the per-input-grid family
  kClut8In3Out3 = 50,
  kClut8In3Out3Mmx = 52,
  kCie94Adaptation = 54,
  kCam97Convert = 57,
  kGrayExpand = 58,
  kCam02Convert = 59,
  kClut16In3Centred = 103,
  kClut16In3 = 104,  // also the per-input-grid family
  kXyzToLab11 = 105,
  kClut8In4 = 107,  // also the per-input-grid family
  kClut8In4Packed = 108,
  kClut16In4 = 109,  // also the per-input-grid family
  kClut8In1 = 110,
  kClut8In1Packed = 111,
  kClut16In1 = 112,
  // 5 to 10 inputs, in steps of 3: 8-bit tables (also per-input grids), 16-bit tables on the
  // 11-bit path, packed 8-bit tables.
  kClut8In5 = 113,
  kClut16In5Path11 = 114,
  kClut8In5Packed = 115,
  kClut8In6 = 116,
  kClut16In6Path11 = 117,
  kClut8In6Packed = 118,
  kClut8In7 = 119,
  kClut16In7Path11 = 120,
  kClut8In7Packed = 121,
  kClut8In8 = 122,
  kClut16In8Path11 = 123,
  kClut8In8Packed = 124,
  kClut8In9 = 125,
  kClut16In9Path11 = 126,
  kClut8In9Packed = 127,
  kClut8In10 = 128,
  kClut16In10Path11 = 129,
  kClut8In10Packed = 130,
  kChannelCurves5 = 131,
  kChannelCurves6 = 132,
  kChannelCurves7 = 133,
  kChannelCurves8 = 134,
  kChannelCurves9 = 135,
  kChannelCurves10 = 136,
  kCurveTablesFloat5 = 137,
  kCurveTablesFloat6 = 138,
  kCurveTablesFloat7 = 139,
  kCurveTablesFloat8 = 140,
  kCurveTablesFloat9 = 141,
  kCurveTablesFloat10 = 142,
  kChannelCurvesWithShared5 = 143,
  kChannelCurvesWithShared6 = 144,
  kChannelCurvesWithShared7 = 145,
  kChannelCurvesWithShared8 = 146,
  kChannelCurvesWithShared9 = 147,
  kChannelCurvesWithShared10 = 148,
  // 16-bit tables with 5 to 10 inputs on the 8-bit path (also per-input grids on both paths).
  kClut16In5 = 149,
  kClut16In6 = 150,
  kClut16In7 = 151,
  kClut16In8 = 152,
  kClut16In9 = 153,
  kClut16In10 = 154,
  kLab8ToXyzNorm = 157,
  kXyzToLab8Norm = 158,
  kXyzToLab11Norm = 159,
  kLab11ToXyzNorm = 160,
  kMatrixTrc = 161,
  kMatrixTrcGamut = 162,
};

}  // namespace orx

#endif  // ORX_STAGES_STAGE_CONTRACT_H
