// Tables with 5 to 10 inputs and one grid count: 8-bit tables on the 8-bit path (codes 113 to
// 128, every third) and 16-bit tables (codes 149 to 154, and 114 to 129 on the 11-bit path).
// Outputs are right-aligned with the leading slots zeroed: 4-slot records for up to 4
// outputs, so the buffer shrinks in place from the first pixel, else 10-slot records.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

struct PlaceWide : PlaceByDefault {
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kZero; }
};

template <unsigned N>
OrxStatus PrepareWide8(Context* context, const void* params, void** data, ClutFamily family) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParams*>(params);
  if (!ServesClut8<N>(p)) return ORX_ERR_NOT_SUPPORTED;
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut8WideBlock<N>)));
  auto* b = holder.as<Clut8WideBlock<N>>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;
  ContextBlock node(context, Allocate(context, uint64_t{N} * 256 * sizeof(uint32_t)));
  if (node.get() == nullptr) return ORX_ERR_NO_MEMORY;

  uint32_t multiplier[N];
  FillClut8Grid<N>(*b, p, family, multiplier);
  ContextBlock product(context, NewClutProducts(context, b->step, b->productRow));
  if (product.get() == nullptr) return ORX_ERR_NO_MEMORY;
  auto* nodes = node.as<uint32_t>();
  for (unsigned i = 0; i < N; ++i) FillNodes8(b->step, multiplier[i], nodes + i * 256);

  b->node = static_cast<uint32_t*>(node.release());
  b->product = static_cast<uint16_t*>(product.release());
  *data = holder.release();
  return ORX_OK;
}

template <typename Block, class Path, class Weights>
OrxStatus ApplyWide(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClutKernel<Block, Path, Weights, PlaceWide>(context, pixels, data, count);
}

}  // namespace

#define ORX_WIDE_STAGES(n)                                                                      \
  OrxStatus PrepareClut8In##n(Context* context, const void* params, void** data) {              \
    return PrepareWide8<n>(context, params, data, ClutFamily::kClut8In##n);                     \
  }                                                                                             \
  OrxStatus ApplyClut8In##n(Context* context, void* pixels, void* data, uint16_t count) {       \
    return ApplyWide<Clut8WideBlock<n>, Path8Wide<n>, WeighByProduct>(context, pixels, data,    \
                                                                      count);                   \
  }                                                                                             \
  OrxStatus PrepareClut16In##n(Context* context, const void* params, void** data) {             \
    return PrepareClut16Block<n>(context, params, data, ClutFamily::kClut16In##n, true);        \
  }                                                                                             \
  OrxStatus ApplyClut16In##n(Context* context, void* pixels, void* data, uint16_t count) {      \
    return ApplyWide<Clut16Block<n>, Path16<n>, WeighByMultiply>(context, pixels, data, count); \
  }
ORX_CLUT_WIDE_INPUTS(ORX_WIDE_STAGES)
#undef ORX_WIDE_STAGES

}  // namespace orx
