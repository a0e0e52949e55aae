// The lookup-table interpolation stages as the installers see them: the parameter records
// of their prepares, their prepare, apply and dispose operations (declared here, built with
// the table families) and the accessor to a table stage's table. The processor test of the
// MMX kernels, DetectMmx, is platform/cpu_id.h's.
#ifndef ORX_CLUT_CLUT_H
#define ORX_CLUT_CLUT_H

#include <cstdint>

#include "frame/library_api.h"
#include "platform/cpu_id.h"
#include "stages/stage_contract.h"

namespace orx {

// Equal grids (every family but the 8-bit cell-centre one).
struct ClutStageParams {
  uint16_t inputs;
  uint16_t inputBits;  // 8 on the 8-bit path
  uint16_t outputs;
  uint16_t outputBits;
  uint16_t gridPoints;
  void* table;  // 8-bit or u16 values, first input varying slowest
  void* centreTable;  // null but for the 16-bit cell-centre family
};

// One grid count per input.
struct ClutStageParamsNonUniform {
  uint16_t inputs;
  uint16_t inputBits;
  uint16_t outputs;
  uint16_t outputBits;
  uint16_t gridPoints[10];  // 4 copied below 5 inputs, else one per input
  void* table;
};

// The 8-bit cell-centre family.
struct ClutStageParamsCentred {
  uint32_t inputs;
  uint32_t inputBits;
  uint32_t outputs;
  uint32_t outputBits;
  uint32_t gridLog2;  // halvings that bring (grid points - 1) down to 1
  uint32_t gridLog2Again;
  void* table;
  void* centreTable;
};

struct ClutTableView {
  const void* table;
  uint16_t gridPoints;  // 0 for per-input grids, which keep no single count
  uint16_t inputs;
  uint16_t outputs;
  uint16_t valueBits;  // 8 or 16
};
ClutTableView GetClutStageTable(const void* stageData, StageCode code);
// The L* to Y table (scale 0 to 1023.5) of a one-input table stage, with its entry count
// (256 for 8-bit tables, 2048 for 16-bit ones); null for every other stage.
const uint16_t* GetClutLuminanceTable(const void* stageData, uint32_t* entries);

#define ORX_CLUT_WIDE_INPUTS(X) X(5) X(6) X(7) X(8) X(9) X(10)

#define ORX_DECLARE_PREPARE(name) OrxStatus Prepare##name(Context*, const void*, void**);
#define ORX_DECLARE_APPLY(name) OrxStatus Apply##name(Context*, void*, void*, uint16_t);
#define ORX_DECLARE_DISPOSE(name) OrxStatus Dispose##name(Context*, void*);
#define ORX_DECLARE_WIDE_8(n)              \
  ORX_DECLARE_PREPARE(Clut8In##n)          \
  ORX_DECLARE_APPLY(Clut8In##n)            \
  ORX_DECLARE_DISPOSE(Clut8In##n)          \
  ORX_DECLARE_PREPARE(Clut8In##n##Packed)  \
  ORX_DECLARE_APPLY(Clut8In##n##Packed)    \
  ORX_DECLARE_DISPOSE(Clut8In##n##Packed)  \
  ORX_DECLARE_PREPARE(Clut8In##n##NonUniform) \
  ORX_DECLARE_APPLY(Clut8In##n##NonUniform)   \
  ORX_DECLARE_DISPOSE(Clut8In##n##NonUniform)
#define ORX_DECLARE_WIDE_16(n)                 \
  ORX_DECLARE_PREPARE(Clut16In##n)             \
  ORX_DECLARE_APPLY(Clut16In##n)               \
  ORX_DECLARE_DISPOSE(Clut16In##n)             \
  ORX_DECLARE_PREPARE(Clut16In##n##NonUniform) \
  ORX_DECLARE_APPLY(Clut16In##n##NonUniform)   \
  ORX_DECLARE_DISPOSE(Clut16In##n##NonUniform)

// 8-bit tables, 1, 3 and 4 inputs; packed and MMX kernels; cell-centre grids.
ORX_DECLARE_PREPARE(Clut8In1)
ORX_DECLARE_PREPARE(Clut8In1Packed)
ORX_DECLARE_APPLY(Clut8In1)
ORX_DECLARE_APPLY(Clut8In1Packed)
ORX_DECLARE_DISPOSE(Clut8In1)
ORX_DECLARE_PREPARE(Clut8In3)
ORX_DECLARE_PREPARE(Clut8In3Mmx)
ORX_DECLARE_APPLY(Clut8In3)
ORX_DECLARE_APPLY(Clut8In3Out3)
ORX_DECLARE_APPLY(Clut8In3Out3Mmx)
ORX_DECLARE_APPLY(Clut8In3Packed)
ORX_DECLARE_APPLY(Clut8In3Out3Packed)
ORX_DECLARE_APPLY(Clut8In3Out3PackedMmx)
ORX_DECLARE_DISPOSE(Clut8In3)
ORX_DECLARE_PREPARE(Clut8In3NonUniform)
ORX_DECLARE_APPLY(Clut8In3NonUniform)
ORX_DECLARE_DISPOSE(Clut8In3NonUniform)
ORX_DECLARE_PREPARE(Clut8In3Centred)
ORX_DECLARE_APPLY(Clut8In3Centred)
ORX_DECLARE_DISPOSE(Clut8In3Centred)
ORX_DECLARE_PREPARE(Clut8In4)
ORX_DECLARE_PREPARE(Clut8In4Packed)
ORX_DECLARE_APPLY(Clut8In4)
ORX_DECLARE_APPLY(Clut8In4Packed)
ORX_DECLARE_DISPOSE(Clut8In4)
ORX_DECLARE_PREPARE(Clut8In4NonUniform)
ORX_DECLARE_APPLY(Clut8In4NonUniform)
ORX_DECLARE_DISPOSE(Clut8In4NonUniform)
// 8-bit tables, 5 to 10 inputs.
ORX_CLUT_WIDE_INPUTS(ORX_DECLARE_WIDE_8)

// 16-bit tables, 1, 3 and 4 inputs; cell-centre grids.
ORX_DECLARE_PREPARE(Clut16In1)
ORX_DECLARE_APPLY(Clut16In1)
ORX_DECLARE_DISPOSE(Clut16In1)
ORX_DECLARE_PREPARE(Clut16In3)
ORX_DECLARE_APPLY(Clut16In3)
ORX_DECLARE_DISPOSE(Clut16In3)
ORX_DECLARE_PREPARE(Clut16In3NonUniform)
ORX_DECLARE_APPLY(Clut16In3NonUniform)
ORX_DECLARE_DISPOSE(Clut16In3NonUniform)
ORX_DECLARE_PREPARE(Clut16In3Centred)
ORX_DECLARE_APPLY(Clut16In3Centred)
ORX_DECLARE_DISPOSE(Clut16In3Centred)
ORX_DECLARE_PREPARE(Clut16In4)
ORX_DECLARE_APPLY(Clut16In4)
ORX_DECLARE_DISPOSE(Clut16In4)
ORX_DECLARE_PREPARE(Clut16In4NonUniform)
ORX_DECLARE_APPLY(Clut16In4NonUniform)
ORX_DECLARE_DISPOSE(Clut16In4NonUniform)
// 16-bit tables, 5 to 10 inputs.
ORX_CLUT_WIDE_INPUTS(ORX_DECLARE_WIDE_16)

#undef ORX_DECLARE_WIDE_16
#undef ORX_DECLARE_WIDE_8
#undef ORX_DECLARE_DISPOSE
#undef ORX_DECLARE_APPLY
#undef ORX_DECLARE_PREPARE

}  // namespace orx

#endif  // ORX_CLUT_CLUT_H
