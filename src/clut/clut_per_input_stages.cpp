// Tables with a grid count per input, 3 to 10 inputs, 8-bit (on the 8-bit path) and 16-bit.
// They share the codes of the equal-grid families of the same width and input count.
#include <type_traits>

#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

// 3 and 4 inputs: spare slots of a 4-slot record keep what they held.
using PlacePerInputNarrow = PlaceByDefault;
// 5 to 10 inputs: the records of every output count are those of the equal-grid families.
struct PlacePerInputWide : PlacePerInputNarrow {
  // The kernel then zeroes the 4 - M leading slots of a 4-slot record, so with 3 outputs slot 0
  // becomes 0 instead of keeping what the buffer held there.
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kZero; }
};

template <unsigned N>
using PlacePerInput = std::conditional_t<(N >= 5), PlacePerInputWide, PlacePerInputNarrow>;

// What both widths check: the input count, the grids for R input values, the outputs, and
// that every offset fits the 32-bit tables.
template <unsigned N>
bool ServedShape(const ClutStageParamsNonUniform& p, uint32_t range) {
  // The input count is compared first because the loop and the offset check read N grid counts.
  if (p.inputs != N || !ClutOutputsServed(p.outputs)) return false;
  for (unsigned i = 0; i < N; ++i) {
    if (!IsClutGridFor(p.gridPoints[i], range)) return false;
  }
  // The grid checks alone do not bound the table: four inputs of 257 points give 257^4 =
  // 4,362,470,401 values, past 32 bits even with one output.
  return ClutOffsetsFit(N, p.outputs, p.gridPoints);
}

// Steps, shifts and the common scale; node and fraction tables of R + 1 entries per input.
// `stretched` is the width's end rule.
template <unsigned N, typename Block>
void FillPerInput(Block& b, const ClutStageParamsNonUniform& p, uint32_t range, uint32_t* nodes,
                  uint32_t* fractions, uint32_t entries, uint32_t (*stretched)(uint32_t step)) {
  uint32_t step[N];
  b.shift = 0;
  for (unsigned i = 0; i < N; ++i) {
    step[i] = range / (p.gridPoints[i] - 1u);
    b.shiftOf[i] = ClutShiftOf(step[i]);
    // The coarsest grid sets the common scale. With R = 256, grids 17, 9 and 33 give steps 16, 32
    // and 8 and shifts 4, 5 and 3, so the block gets shift 5 and step 32.
    if (b.shiftOf[i] > b.shift) b.shift = b.shiftOf[i];
  }
  b.step = 1u << b.shift;
  uint32_t multiplier[N];
  // For 3 outputs on grids 17, 9 and 33 the multipliers come out as 891, 99 and 3.
  FillCornerOffsets<N>(p.outputs, p.gridPoints, multiplier, b.corner);
  for (unsigned i = 0; i < N; ++i) {
    uint32_t* node = nodes + i * entries;
    uint32_t* fraction = fractions + i * entries;
    const uint32_t mask = step[i] - 1;
    for (uint32_t v = 0; v <= range; ++v) {
      // The multiplier is already in the offset, so the kernel only adds one entry per input. With
      // step 16 and multiplier 891, value 100 gives 6 * 891 = 5346.
      node[v] = (v >> b.shiftOf[i]) * multiplier[i];
      // Counted in the input's own step, not in the common b.step on which the kernel takes its
      // fractions; shiftOf records the difference in scale.
      fraction[v] = v & mask;
    }
    // With step 16 the 8-bit rule raises the top 8 values, 248 to 255: 255 goes from 15 to 16, a
    // whole step, and so reaches the last node. The 16-bit rule raises 7. Entry R itself is left
    // alone, as it already sits on the last node with fraction 0.
    for (uint32_t k = 0; k < stretched(step[i]); ++k) ++fraction[range - 1 - k];
  }
}

template <unsigned N>
OrxStatus PreparePerInput8(Context* context, const void* params, void** data, ClutFamily family) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParamsNonUniform*>(params);
  if (p.inputs != N || p.inputBits != 8 || !ServedShape<N>(p, 256)) return ORX_ERR_NOT_SUPPORTED;
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut8PerInputBlock<N>)));
  auto* b = holder.as<Clut8PerInputBlock<N>>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;
  b->head.family = family;
  b->outputs = p.outputs;
  FillPerInput<N>(*b, p, 256, &b->node[0][0], &b->fraction[0][0], 257, ClutStretched8);
  // From here the block owns the caller's table, which its dispose frees. Every failing return
  // comes earlier, so a refused prepare leaves the table with the caller.
  b->table = static_cast<uint8_t*>(p.table);
  *data = holder.release();
  return ORX_OK;
}

template <unsigned N>
OrxStatus PreparePerInput16(Context* context, const void* params, void** data, ClutFamily family) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParamsNonUniform*>(params);
  const uint32_t bits = p.inputBits & 0xFFu;
  // The bit count is bounded before it is used as a shift, and it also bounds the tables below to
  // 2049 entries per input.
  if (p.inputs != N || bits > kMaxInputBits16) return ORX_ERR_NOT_SUPPORTED;
  const uint32_t range = 1u << bits;
  if (!ServedShape<N>(p, range)) return ORX_ERR_NOT_SUPPORTED;
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut16PerInputBlock<N>)));
  auto* b = holder.as<Clut16PerInputBlock<N>>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;
  const uint32_t entries = range + 1;
  // Unlike the 8-bit block, which holds its node and fraction arrays itself, this one points to
  // separate allocations, sized by the input range.
  ContextBlock node(context, Allocate(context, uint64_t{N} * entries * sizeof(uint32_t)));
  if (node.get() == nullptr) return ORX_ERR_NO_MEMORY;
  ContextBlock fraction(context, Allocate(context, uint64_t{N} * entries * sizeof(uint32_t)));
  if (fraction.get() == nullptr) return ORX_ERR_NO_MEMORY;
  b->head.family = family;
  b->outputs = p.outputs;
  b->range = range;
  b->rangeMax = range - 1;
  FillPerInput<N>(*b, p, range, node.as<uint32_t>(), fraction.as<uint32_t>(), entries,
                  ClutStretched16);
  // Ownership passes to the block only once both tables are allocated and filled; its dispose then
  // frees them along with the table.
  b->node = static_cast<uint32_t*>(node.release());
  b->fraction = static_cast<uint32_t*>(fraction.release());
  b->table = static_cast<uint16_t*>(p.table);
  *data = holder.release();
  return ORX_OK;
}

template <typename Block, class Path>
OrxStatus ApplyPerInput(Context* context, void* pixels, void* data, uint16_t count) {
  // These blocks carry no product table, so both widths multiply weight by table value directly.
  return ApplyClutKernel<Block, Path, WeighByMultiply, PlacePerInput<Path::kInputs>>(
      context, pixels, data, count);
}

}  // namespace

// The tag passed to each prepare is what later tells the dispose and the table view which block
// type they hold, since the stage code cannot.
#define ORX_PER_INPUT_STAGES(n)                                                                    \
  OrxStatus PrepareClut8In##n##NonUniform(Context* context, const void* params, void** data) {     \
    return PreparePerInput8<n>(context, params, data, ClutFamily::kClut8In##n##NonUniform);        \
  }                                                                                                \
  OrxStatus ApplyClut8In##n##NonUniform(Context* context, void* pixels, void* data,                \
                                        uint16_t count) {                                          \
    return ApplyPerInput<Clut8PerInputBlock<n>, Path8PerInput<n>>(context, pixels, data, count);   \
  }                                                                                                \
  OrxStatus PrepareClut16In##n##NonUniform(Context* context, const void* params, void** data) {    \
    return PreparePerInput16<n>(context, params, data, ClutFamily::kClut16In##n##NonUniform);      \
  }                                                                                                \
  OrxStatus ApplyClut16In##n##NonUniform(Context* context, void* pixels, void* data,               \
                                         uint16_t count) {                                         \
    return ApplyPerInput<Clut16PerInputBlock<n>, Path16PerInput<n>>(context, pixels, data, count); \
  }
ORX_PER_INPUT_STAGES(3)
ORX_PER_INPUT_STAGES(4)
ORX_CLUT_WIDE_INPUTS(ORX_PER_INPUT_STAGES)
#undef ORX_PER_INPUT_STAGES

}  // namespace orx
