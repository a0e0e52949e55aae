// Tables with a grid count per input, 3 to 10 inputs, 8-bit (on the 8-bit path) and 16-bit.
// They share the codes of the equal-grid families of the same width and input count.
#include <type_traits>

#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

// 3 and 4 inputs: spare slots of a 4-slot record keep what they held.
struct PlacePerInputNarrow {
  static constexpr bool kLowByteOnly = false;
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kKeep; }
  static constexpr bool Memo(uint32_t) { return true; }
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return true; }
};
// 5 to 10 inputs: the records of every output count are those of the equal-grid families.
struct PlacePerInputWide : PlacePerInputNarrow {
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kZero; }
};

template <unsigned N>
using PlacePerInput = std::conditional_t<(N >= 5), PlacePerInputWide, PlacePerInputNarrow>;

template <class Path, typename Block>
void RunPerInput(const Block& b, void* pixels, uint16_t count) {
  using Place = PlacePerInput<Path::kInputs>;
  using W = WeighByMultiply;
  auto* slots = static_cast<uint16_t*>(pixels);
  InterpolateClutOutputs<Path, W, Place>(b, slots, count);
}

// What both widths check: the input count, the grids for R input values, the outputs, and
// that every offset fits the 32-bit tables.
template <unsigned N>
bool ServedShape(const ClutStageParamsNonUniform& p, uint32_t range) {
  if (p.inputs != N || p.outputs < 1 || p.outputs > kMaxClutOutputs) return false;
  for (unsigned i = 0; i < N; ++i) {
    if (!IsClutGridFor(p.gridPoints[i], range)) return false;
  }
  return ClutOffsetsFit(N, p.outputs, p.gridPoints);
}

// Steps, shifts and the common scale; node and fraction tables of R + 1 entries per input.
// `stretched(mask)` is the width's end rule: how many entries below R get one more.
template <unsigned N, typename Block, typename Stretch>
void FillPerInput(Block& b, const ClutStageParamsNonUniform& p, uint32_t range, uint32_t* nodes,
                  uint32_t* fractions, uint32_t entries, Stretch stretched) {
  uint32_t step[N];
  b.shift = 0;
  for (unsigned i = 0; i < N; ++i) {
    step[i] = range / (p.gridPoints[i] - 1u);
    b.shiftOf[i] = ClutShiftOf(step[i]);
    if (b.shiftOf[i] > b.shift) b.shift = b.shiftOf[i];
  }
  b.step = 1u << b.shift;
  uint32_t multiplier[N];
  FillCornerOffsets<N>(p.outputs, p.gridPoints, multiplier, b.corner);
  for (unsigned i = 0; i < N; ++i) {
    uint32_t* node = nodes + i * entries;
    uint32_t* fraction = fractions + i * entries;
    const uint32_t mask = step[i] - 1;
    for (uint32_t v = 0; v <= range; ++v) {
      node[v] = (v >> b.shiftOf[i]) * multiplier[i];
      fraction[v] = v & mask;
    }
    for (uint32_t k = 0; k < stretched(mask); ++k) ++fraction[range - 1 - k];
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
  FillPerInput<N>(*b, p, 256, &b->node[0][0], &b->fraction[0][0], 257,
                  [](uint32_t mask) { return (mask >> 1) + 1; });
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
  if (p.inputs != N || bits > kMaxInputBits16) return ORX_ERR_NOT_SUPPORTED;
  const uint32_t range = 1u << bits;
  if (!ServedShape<N>(p, range)) return ORX_ERR_NOT_SUPPORTED;
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut16PerInputBlock<N>)));
  auto* b = holder.as<Clut16PerInputBlock<N>>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;
  const uint32_t entries = range + 1;
  ContextBlock node(context, Allocate(context, uint64_t{N} * entries * sizeof(uint32_t)));
  if (node.get() == nullptr) return ORX_ERR_NO_MEMORY;
  ContextBlock fraction(context, Allocate(context, uint64_t{N} * entries * sizeof(uint32_t)));
  if (fraction.get() == nullptr) return ORX_ERR_NO_MEMORY;
  b->head.family = family;
  b->outputs = p.outputs;
  b->range = range;
  b->rangeMax = range - 1;
  // One entry fewer than the 8-bit rule.
  FillPerInput<N>(*b, p, range, node.as<uint32_t>(), fraction.as<uint32_t>(), entries,
                  [](uint32_t mask) { return mask >> 1; });
  b->node = static_cast<uint32_t*>(node.release());
  b->fraction = static_cast<uint32_t*>(fraction.release());
  b->table = static_cast<uint16_t*>(p.table);
  *data = holder.release();
  return ORX_OK;
}

template <unsigned N>
OrxStatus ApplyPerInput8(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  const auto& b = *static_cast<const Clut8PerInputBlock<N>*>(data);
  if (b.table == nullptr) return ORX_ERR_MISSING_DATA;
  RunPerInput<Path8PerInput<N>>(b, pixels, count);
  return ORX_OK;
}

template <unsigned N>
OrxStatus ApplyPerInput16(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  const auto& b = *static_cast<const Clut16PerInputBlock<N>*>(data);
  if (b.table == nullptr || b.node == nullptr || b.fraction == nullptr) {
    return ORX_ERR_MISSING_DATA;
  }
  RunPerInput<Path16PerInput<N>>(b, pixels, count);
  return ORX_OK;
}

OrxStatus DisposePerInput(Context* context, void* data, OrxStatus missingData) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return missingData;
  ReleaseClutStage(context, data);
  return ORX_OK;
}

}  // namespace

// The 16-bit families of 3 and 4 inputs answer a missing block in dispose as 1115, all
// others as 1220.
#define ORX_PER_INPUT_STAGES(n, dispose16Missing)                                               \
  OrxStatus PrepareClut8In##n##NonUniform(Context* context, const void* params, void** data) {  \
    return PreparePerInput8<n>(context, params, data, ClutFamily::k8In##n##NonUniform);         \
  }                                                                                             \
  OrxStatus ApplyClut8In##n##NonUniform(Context* context, void* pixels, void* data,             \
                                        uint16_t count) {                                       \
    return ApplyPerInput8<n>(context, pixels, data, count);                                     \
  }                                                                                             \
  OrxStatus DisposeClut8In##n##NonUniform(Context* context, void* data) {                       \
    return DisposePerInput(context, data, ORX_ERR_NO_XFORM);                                    \
  }                                                                                             \
  OrxStatus PrepareClut16In##n##NonUniform(Context* context, const void* params, void** data) { \
    return PreparePerInput16<n>(context, params, data, ClutFamily::k16In##n##NonUniform);       \
  }                                                                                             \
  OrxStatus ApplyClut16In##n##NonUniform(Context* context, void* pixels, void* data,            \
                                         uint16_t count) {                                      \
    return ApplyPerInput16<n>(context, pixels, data, count);                                    \
  }                                                                                             \
  OrxStatus DisposeClut16In##n##NonUniform(Context* context, void* data) {                      \
    return DisposePerInput(context, data, dispose16Missing);                                    \
  }
ORX_PER_INPUT_STAGES(3, ORX_ERR_MISSING_DATA)
ORX_PER_INPUT_STAGES(4, ORX_ERR_MISSING_DATA)
#define ORX_PER_INPUT_WIDE(n) ORX_PER_INPUT_STAGES(n, ORX_ERR_NO_XFORM)
ORX_CLUT_WIDE_INPUTS(ORX_PER_INPUT_WIDE)
#undef ORX_PER_INPUT_WIDE
#undef ORX_PER_INPUT_STAGES

}  // namespace orx
