// Tables with 5 to 10 inputs and one grid count: 8-bit tables on the 8-bit path (codes 113 to
// 128, every third) and 16-bit tables (codes 149 to 154, and 114 to 129 on the 11-bit path).
// Outputs are right-aligned with the leading slots zeroed: 4-slot records for up to 4
// outputs, so the buffer shrinks in place from the first pixel, else 10-slot records.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

struct PlaceWide {
  static constexpr bool kLowByteOnly = false;
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kZero; }
  static constexpr bool Memo(uint32_t) { return true; }
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return true; }
};

template <class Path, class Weights, typename Block>
void RunWide(const Block& b, void* pixels, uint16_t count) {
  auto* slots = static_cast<uint16_t*>(pixels);
  InterpolateClutOutputs<Path, Weights, PlaceWide>(b, slots, count);
}

bool ServedOutputs(uint32_t m) { return m >= 1 && m <= kMaxClutOutputs; }

template <unsigned N>
OrxStatus PrepareWide8(Context* context, const void* params, void** data, ClutFamily family) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParams*>(params);
  if (p.inputs != N || p.inputBits != 8) return ORX_ERR_NOT_SUPPORTED;
  if (!IsClutGrid(p.gridPoints) || !ServedOutputs(p.outputs) ||
      !ClutOffsetsFit(N, p.outputs, p.gridPoints)) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut8WideBlock<N>)));
  auto* b = holder.as<Clut8WideBlock<N>>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;
  ContextBlock node(context, Allocate(context, uint64_t{N} * 256 * sizeof(uint32_t)));
  if (node.get() == nullptr) return ORX_ERR_NO_MEMORY;
  const uint32_t g = p.gridPoints;
  const uint32_t s = 256 / (g - 1);
  ContextBlock product(context, Allocate(context, uint64_t{s + 1} * 256 * sizeof(uint16_t)));
  if (product.get() == nullptr) return ORX_ERR_NO_MEMORY;

  auto* products = product.as<uint16_t>();
  for (uint32_t w = 0; w <= s; ++w) {
    b->productRow[w] = 256 * w;
    for (uint32_t t = 0; t < 256; ++t) products[256 * w + t] = static_cast<uint16_t>(w * t);
  }
  b->head.family = family;
  b->inputs = N;
  b->outputs = p.outputs;
  b->gridPoints = p.gridPoints;
  b->step = s;
  b->shift = ClutShiftOf(s);
  uint32_t multiplier[N];
  FillCornerOffsets<N>(p.outputs, g, multiplier, b->corner);
  auto* nodes = node.as<uint32_t>();
  for (uint32_t v = 0; v < 256; ++v) {
    for (unsigned i = 0; i < N; ++i) nodes[i * 256 + v] = (v / s) * multiplier[i];
    b->fraction[v] = static_cast<uint16_t>(v & (s - 1));
  }
  const uint32_t stretched = ((s - 1) >> 1) + 1;
  for (uint32_t v = 256 - stretched; v < 256; ++v) ++b->fraction[v];

  b->node = static_cast<uint32_t*>(node.release());
  b->product = static_cast<uint16_t*>(product.release());
  b->table = static_cast<uint8_t*>(p.table);
  *data = holder.release();
  return ORX_OK;
}

template <unsigned N>
OrxStatus ApplyWide8(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  const auto& b = *static_cast<const Clut8WideBlock<N>*>(data);
  if (b.table == nullptr || b.node == nullptr || b.product == nullptr) {
    return ORX_ERR_MISSING_DATA;
  }
  RunWide<Path8Wide<N>, WeighByProduct>(b, pixels, count);
  return ORX_OK;
}

template <unsigned N>
OrxStatus PrepareWide16(Context* context, const void* params, void** data, ClutFamily family) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParams*>(params);
  if (p.inputs != N) return ORX_ERR_NOT_SUPPORTED;
  const uint32_t bits = p.inputBits & 0xFFu;
  if (!IsClut16Input(bits, p.gridPoints) || !ServedOutputs(p.outputs) ||
      !ClutOffsetsFit(N, p.outputs, p.gridPoints)) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  return BuildClut16Block<N>(context, p, family, 1u << bits, data);
}

template <unsigned N>
OrxStatus ApplyWide16(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  const auto& b = *static_cast<const Clut16Block<N>*>(data);
  if (b.table == nullptr || b.node == nullptr || b.fraction == nullptr) {
    return ORX_ERR_MISSING_DATA;
  }
  RunWide<Path16<N>, WeighByMultiply>(b, pixels, count);
  return ORX_OK;
}

OrxStatus DisposeWide(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  ReleaseClutStage(context, data);
  return ORX_OK;
}

}  // namespace

#define ORX_WIDE_STAGES(n)                                                                         \
  OrxStatus PrepareClut8In##n(Context* context, const void* params, void** data) {                 \
    return PrepareWide8<n>(context, params, data, ClutFamily::k8In##n);                            \
  }                                                                                                \
  OrxStatus ApplyClut8In##n(Context* context, void* pixels, void* data, uint16_t count) {          \
    return ApplyWide8<n>(context, pixels, data, count);                                            \
  }                                                                                                \
  OrxStatus DisposeClut8In##n(Context* context, void* data) { return DisposeWide(context, data); } \
  OrxStatus PrepareClut16In##n(Context* context, const void* params, void** data) {                \
    return PrepareWide16<n>(context, params, data, ClutFamily::k16In##n);                          \
  }                                                                                                \
  OrxStatus ApplyClut16In##n(Context* context, void* pixels, void* data, uint16_t count) {         \
    return ApplyWide16<n>(context, pixels, data, count);                                           \
  }                                                                                                \
  OrxStatus DisposeClut16In##n(Context* context, void* data) { return DisposeWide(context, data); }
ORX_CLUT_WIDE_INPUTS(ORX_WIDE_STAGES)
#undef ORX_WIDE_STAGES

}  // namespace orx
