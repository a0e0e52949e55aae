// The lookup-table interpolation stages as the installers see them: the list of table
// families, the parameter records of their prepares, their prepare, apply and dispose
// operations (declared from the list, built with the families) and the accessor to a table
// stage's table. The processor test of the MMX kernels, DetectMmx, is platform/cpu_id.h's.
#ifndef ORX_CLUT_CLUT_H
#define ORX_CLUT_CLUT_H

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "frame/helpers.h"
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
  void* table;        // 8-bit or u16 values, first input varying slowest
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

// Every table family, once. A family is the block a prepare builds, named by the tag in the
// block's first word; its kernels are the stage operations that run on that block. The tag
// enum, the declarations below, the installers' choices, the stage-code rows, the dispatch on
// a block's tag and the export's list of writable tables all come from this list.
//   FAMILY(family, tag, inputs, grid, Block, noBlock): Block is the family's block type
//     (clut_blocks.h); noBlock is what its dispose answers for a null block.
//   KERNEL(kernel, family, prepare, dispose, form, records, code, code11): the stage runs
//     Prepare<prepare>, Apply<kernel> and Dispose<dispose>; form is the installers'
//     ClutRecordForm, records kSlots or kPacked; code11 is the code on the 11-bit path.
#define ORX_CLUT_FAMILIES(FAMILY, KERNEL)                                                          \
  /* 8-bit tables on the 8-bit path: slot and packed records, MMX kernels without products */      \
  FAMILY(Clut8In1, 0x38310001, 1, kEqual, Clut8Block<1>, ORX_ERR_NO_XFORM)                         \
  KERNEL(Clut8In1, Clut8In1, Clut8In1, Clut8In1, kEqual8, kSlots, kClut8In1, kClut8In1)            \
  KERNEL(Clut8In1Packed, Clut8In1, Clut8In1Packed, Clut8In1, kEqual8, kPacked, kClut8In1Packed,    \
         kClut8In1Packed)                                                                          \
  FAMILY(Clut8In3, 0x38330003, 3, kEqual, Clut8Block<3>, ORX_ERR_NO_XFORM)                         \
  KERNEL(Clut8In3, Clut8In3, Clut8In3, Clut8In3, kEqual8, kSlots, kClut8In3, kClut8In3)            \
  KERNEL(Clut8In3Out3, Clut8In3, Clut8In3, Clut8In3, kEqual8, kSlots, kClut8In3Out3,               \
         kClut8In3Out3)                                                                            \
  KERNEL(Clut8In3Out3Mmx, Clut8In3, Clut8In3Mmx, Clut8In3, kEqual8, kSlots, kClut8In3Out3Mmx,      \
         kClut8In3Out3Mmx)                                                                         \
  KERNEL(Clut8In3Packed, Clut8In3, Clut8In3, Clut8In3, kEqual8, kPacked, kClut8In3Packed,          \
         kClut8In3Packed)                                                                          \
  KERNEL(Clut8In3Out3Packed, Clut8In3, Clut8In3, Clut8In3, kEqual8, kPacked, kClut8In3Out3Packed,  \
         kClut8In3Out3Packed)                                                                      \
  KERNEL(Clut8In3Out3PackedMmx, Clut8In3, Clut8In3Mmx, Clut8In3, kEqual8, kPacked,                 \
         kClut8In3Out3PackedMmx, kClut8In3Out3PackedMmx)                                           \
  FAMILY(Clut8In4, 0x38340004, 4, kEqual, Clut8Block<4>, ORX_ERR_NO_XFORM)                         \
  KERNEL(Clut8In4, Clut8In4, Clut8In4, Clut8In4, kEqual8, kSlots, kClut8In4, kClut8In4)            \
  KERNEL(Clut8In4Packed, Clut8In4, Clut8In4Packed, Clut8In4, kEqual8, kPacked, kClut8In4Packed,    \
         kClut8In4Packed)                                                                          \
  /* 16-bit tables: inputs of 8 or 11 bits */                                                      \
  FAMILY(Clut16In1, 0x31360001, 1, kEqual, Clut16Block<1>, ORX_ERR_MISSING_DATA)                   \
  KERNEL(Clut16In1, Clut16In1, Clut16In1, Clut16In1, kEqual16, kSlots, kClut16In1, kClut16In1)     \
  FAMILY(Clut16In3, 0x31360003, 3, kEqual, Clut16Block<3>, ORX_ERR_MISSING_DATA)                   \
  KERNEL(Clut16In3, Clut16In3, Clut16In3, Clut16In3, kEqual16, kSlots, kClut16In3, kClut16In3)     \
  FAMILY(Clut16In4, 0x31360004, 4, kEqual, Clut16Block<4>, ORX_ERR_MISSING_DATA)                   \
  KERNEL(Clut16In4, Clut16In4, Clut16In4, Clut16In4, kEqual16, kSlots, kClut16In4, kClut16In4)     \
  /* Per-input grids: the codes of the equal-grid families of their width and input count */       \
  FAMILY(Clut8In3NonUniform, 0x38500003, 3, kPerInput, Clut8PerInputBlock<3>, ORX_ERR_NO_XFORM)    \
  KERNEL(Clut8In3NonUniform, Clut8In3NonUniform, Clut8In3NonUniform, Clut8In3NonUniform,           \
         kPerInput8, kSlots, kClut8In3, kClut8In3)                                                 \
  FAMILY(Clut8In4NonUniform, 0x38500004, 4, kPerInput, Clut8PerInputBlock<4>, ORX_ERR_NO_XFORM)    \
  KERNEL(Clut8In4NonUniform, Clut8In4NonUniform, Clut8In4NonUniform, Clut8In4NonUniform,           \
         kPerInput8, kSlots, kClut8In4, kClut8In4)                                                 \
  FAMILY(Clut16In3NonUniform, 0x31500003, 3, kPerInput, Clut16PerInputBlock<3>,                    \
         ORX_ERR_MISSING_DATA)                                                                     \
  KERNEL(Clut16In3NonUniform, Clut16In3NonUniform, Clut16In3NonUniform, Clut16In3NonUniform,       \
         kPerInput16, kSlots, kClut16In3, kClut16In3)                                              \
  FAMILY(Clut16In4NonUniform, 0x31500004, 4, kPerInput, Clut16PerInputBlock<4>,                    \
         ORX_ERR_MISSING_DATA)                                                                     \
  KERNEL(Clut16In4NonUniform, Clut16In4NonUniform, Clut16In4NonUniform, Clut16In4NonUniform,       \
         kPerInput16, kSlots, kClut16In4, kClut16In4)                                              \
  /* Cell-centre grids */                                                                          \
  FAMILY(Clut8In3Centred, 0x38430003, 3, kCentred, Clut8CentredBlock, ORX_OK)                      \
  KERNEL(Clut8In3Centred, Clut8In3Centred, Clut8In3Centred, Clut8In3Centred, kCentred8, kSlots,    \
         kClut8In3Centred, kClut8In3Centred)                                                       \
  FAMILY(Clut16In3Centred, 0x31430003, 3, kCentred, Clut16CentredBlock, ORX_ERR_MISSING_DATA)      \
  KERNEL(Clut16In3Centred, Clut16In3Centred, Clut16In3Centred, Clut16In3Centred, kEqual16, kSlots, \
         kClut16In3Centred, kClut16In3Centred)                                                     \
  /* 5 to 10 inputs */                                                                             \
  ORX_CLUT_WIDE_INPUTS(ORX_CLUT_WIDE_FAMILIES, FAMILY, KERNEL)

// The input counts of the wide families; X(n) or, with more arguments, X(n, arguments).
#define ORX_CLUT_WIDE_INPUTS(X, ...) \
  X(5 __VA_OPT__(, ) __VA_ARGS__)    \
  X(6 __VA_OPT__(, ) __VA_ARGS__)    \
  X(7 __VA_OPT__(, ) __VA_ARGS__)    \
  X(8 __VA_OPT__(, ) __VA_ARGS__)    \
  X(9 __VA_OPT__(, ) __VA_ARGS__)    \
  X(10 __VA_OPT__(, ) __VA_ARGS__)

// The four families of n inputs. The tags' low byte is the input count.
#define ORX_CLUT_WIDE_FAMILIES(n, FAMILY, KERNEL)                                                  \
  FAMILY(Clut8In##n, 0x38570000 | (n), n, kEqual, Clut8WideBlock<n>, ORX_ERR_NO_XFORM)               \
  KERNEL(Clut8In##n, Clut8In##n, Clut8In##n, Clut8In##n, kEqual8, kSlots, kClut8In##n,             \
         kClut8In##n)                                                                              \
  KERNEL(Clut8In##n##Packed, Clut8In##n, Clut8In##n##Packed, Clut8In##n##Packed, kEqual8, kPacked, \
         kClut8In##n##Packed, kClut8In##n##Packed)                                                 \
  FAMILY(Clut16In##n, 0x31570000 | (n), n, kEqual, Clut16Block<n>, ORX_ERR_NO_XFORM)                 \
  KERNEL(Clut16In##n, Clut16In##n, Clut16In##n, Clut16In##n, kEqual16, kSlots, kClut16In##n,       \
         kClut16In##n##Path11)                                                                     \
  FAMILY(Clut8In##n##NonUniform, 0x38500000 | (n), n, kPerInput, Clut8PerInputBlock<n>,              \
         ORX_ERR_NO_XFORM)                                                                         \
  KERNEL(Clut8In##n##NonUniform, Clut8In##n##NonUniform, Clut8In##n##NonUniform,                   \
         Clut8In##n##NonUniform, kPerInput8, kSlots, kClut8In##n, kClut8In##n)                     \
  FAMILY(Clut16In##n##NonUniform, 0x31500000 | (n), n, kPerInput, Clut16PerInputBlock<n>,            \
         ORX_ERR_NO_XFORM)                                                                         \
  KERNEL(Clut16In##n##NonUniform, Clut16In##n##NonUniform, Clut16In##n##NonUniform,                \
         Clut16In##n##NonUniform, kPerInput16, kSlots, kClut16In##n, kClut16In##n)

#define ORX_CLUT_NO_ROW(...)

// The family tag: the first word of every table stage's block. Families share stage codes
// and disposes, so what a block owns and how its table reads are decided by this, never by
// the code.
enum class ClutFamily : uint32_t {
#define ORX_CLUT_TAG(family, tag, ...) k##family = tag,
  ORX_CLUT_FAMILIES(ORX_CLUT_TAG, ORX_CLUT_NO_ROW)
#undef ORX_CLUT_TAG
};

enum class ClutGrid : uint8_t { kEqual, kPerInput, kCentred };
enum class ClutRecords : uint8_t { kSlots, kPacked };

struct ClutFamilyRow {
  ClutFamily family;
  uint16_t inputs;
  ClutGrid grid;
};
struct ClutKernelRow {
  StageCode code;
  StageCode code11;
  ClutFamily family;
  ClutRecords records;
};

inline constexpr ClutFamilyRow kClutFamilyRows[] = {
#define ORX_CLUT_FAMILY_ROW(family, tag, inputs, grid, ...) \
  {ClutFamily::k##family, inputs, ClutGrid::grid},
    ORX_CLUT_FAMILIES(ORX_CLUT_FAMILY_ROW, ORX_CLUT_NO_ROW)
#undef ORX_CLUT_FAMILY_ROW
};
inline constexpr ClutKernelRow kClutKernelRows[] = {
#define ORX_CLUT_KERNEL_ROW(kernel, family, prepare, dispose, form, records, code, code11) \
  {StageCode::code, StageCode::code11, ClutFamily::k##family, ClutRecords::records},
    ORX_CLUT_FAMILIES(ORX_CLUT_NO_ROW, ORX_CLUT_KERNEL_ROW)
#undef ORX_CLUT_KERNEL_ROW
};

// The row of a family; null for a tag without one.
constexpr const ClutFamilyRow* FindClutFamilyRow(ClutFamily family) {
  for (const ClutFamilyRow& row : kClutFamilyRows) {
    if (row.family == family) return &row;
  }
  return nullptr;
}

static_assert(KeysDistinct(kClutFamilyRows, [](const ClutFamilyRow& r) { return r.family; }),
              "every tag once");

#define ORX_CLUT_DECLARE(kernel, family, prepare, dispose, ...) \
  OrxStatus Prepare##prepare(Context*, const void*, void**);    \
  OrxStatus Apply##kernel(Context*, void*, void*, uint16_t);    \
  OrxStatus Dispose##dispose(Context*, void*);
ORX_CLUT_FAMILIES(ORX_CLUT_NO_ROW, ORX_CLUT_DECLARE)
#undef ORX_CLUT_DECLARE

}  // namespace orx

#endif  // ORX_CLUT_CLUT_H
