// 8-bit tables with 1, 3 and 4 inputs on slot records (codes 110, 48, 50, 107) and the
// 3-input, 3-output kernel of code 52, whose vector bodies are clut_simd's.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "clut/clut_simd.h"
#include "frame/context.h"
#include "stages/cielab.h"
#include "stages/lab_xyz_stages.h"

namespace orx {

namespace {

// L* codes 0 to 255 to Y on the scale 0 to 1023.5, through Y in percent rounded to single
// precision and the single-precision scale: a double one would turn code 255 into 1024, which
// a byte writer wraps to 0.
void FillLuminance8(uint16_t (&table)[256]) {
  for (uint32_t v = 0; v < 256; ++v) {
    const auto y = static_cast<float>(cielab::YOfLightness(v * (100.0 / 255)) * 100.0);
    // Both factors are widened before they are multiplied, so the product adds no rounding of its
    // own. For code 255 it stays just under 1023.5, and adding 0.5 and truncating gives 1023.
    table[v] = static_cast<uint16_t>(double{y} * double{kXyz11PerPercent} + 0.5);
  }
}

// Builds the block in one pass; on any failure after the context check *data stays null and the
// holder frees the block. withProduct must match the weights of the apply that will read the
// block: WeighByProduct needs the product table, WeighByMultiply does not.
template <unsigned N>
OrxStatus PrepareClut8(Context* context, const void* params, void** data, ClutFamily family,
                       bool withProduct) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParams*>(params);
  if (!ServesClut8<N>(p)) return ORX_ERR_NOT_SUPPORTED;
  // Zeroed memory matters for the members that are filled conditionally: without a product table
  // b->product stays null, which CheckClutApply relies on to refuse the block to a kernel that
  // weighs by products.
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut8Block<N>)));
  auto* b = holder.as<Clut8Block<N>>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;

  uint32_t multiplier[N];
  // Fills multiplier as well as the grid fields, so it has to run before FillNodes8 and before
  // step, corner and fraction are read below.
  FillClut8Grid<N>(*b, p, family, multiplier);
  const uint32_t s = b->step;
  if (withProduct) {
    // The last step that can fail, so the raw pointer kept in the block needs no guard of its own.
    // A step of 256 gives 257 rows, and the largest product, 256 x 255 = 65280, still fits 16
    // bits.
    b->product = NewClutProducts(context, s, b->productRow);
    if (b->product == nullptr) return ORX_ERR_NO_MEMORY;
  }
  b->body = ChooseClutBody(platform::HostProcessor());
  for (unsigned i = 0; i < N; ++i) FillNodes8(s, multiplier[i], b->node[i]);
  if constexpr (N == 3) {
    constexpr uint8_t kTetraCorners[14] = {7, 3, 6, 3, 5, 5, 6, 7, 1, 2, 2, 4, 1, 4};
    // Stores offsets instead of corner numbers, which saves the reader a second lookup. The listed
    // numbers run from 1 to 7, inside the eight entries corner has for 3 inputs.
    for (unsigned e = 0; e < 14; ++e) b->tetraVertex[e] = b->corner[kTetraCorners[e]];
    // The share left for the lower node: with 17 grid points s is 16, and a fraction of 5 leaves
    // 11.
    for (uint32_t v = 0; v < 256; ++v) b->complement[v] = static_cast<uint16_t>(s - b->fraction[v]);
  }
  if constexpr (N == 1) FillLuminance8(b->luminance);

  *data = holder.release();
  return ORX_OK;
}

// Placement and memo rules, one per kernel.
using Place8In1 = PlaceByDefault;
struct Place8In3 : Place8In1 {
  static constexpr SpareSlots Spare(uint32_t m) {
    return m < 3 ? SpareSlots::kZero : SpareSlots::kKeep;
  }
};
struct Place8In3Out3 : Place8In1 {
  static constexpr bool kLowByteOnly = true;
};
// For an m of 3 this zeroes the spare slots where Place8In3 keeps them, so the two rules are not
// interchangeable.
struct Place8In3Out3Mmx : Place8In1 {
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kZero; }
};
struct Place8In4 : Place8In1 {
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kZero; }
  // An m of 4 still uses the memo; from 5 up it is off.
  static constexpr bool Memo(uint32_t m) { return m <= 4; }
};

template <unsigned N, class Weights, class Place>
OrxStatus ApplyClut8(Context* context, void* pixels, void* data, uint16_t count,
                     bool onlyThreeOutputs) {
  const OrxStatus status = CheckClutApply<Clut8Block<N>, Weights>(context, data, ORX_ERR_NO_XFORM);
  if (status != ORX_OK) return status;
  const auto& b = *static_cast<const Clut8Block<N>*>(data);
  // The 3-input prepares accept other output counts too, so kernels fixed at three outputs have to
  // test the count here. Missing tables are reported first.
  if (onlyThreeOutputs && b.outputs != 3) return ORX_ERR_UNSUPPORTED_VARIANT;
  InterpolateClutOutputs<Path8<N>, Weights, Place>(b, static_cast<uint16_t*>(pixels), count);
  return ORX_OK;
}

}  // namespace

OrxStatus PrepareClut8In1(Context* context, const void* params, void** data) {
  return PrepareClut8<1>(context, params, data, ClutFamily::kClut8In1, true);
}
OrxStatus PrepareClut8In3(Context* context, const void* params, void** data) {
  return PrepareClut8<3>(context, params, data, ClutFamily::kClut8In3, true);
}
// Leaves out the product table, so ApplyClut8In3 and ApplyClut8In3Out3 answer ORX_ERR_MISSING_DATA
// for a block built here.
OrxStatus PrepareClut8In3Mmx(Context* context, const void* params, void** data) {
  return PrepareClut8<3>(context, params, data, ClutFamily::kClut8In3, false);
}
OrxStatus PrepareClut8In4(Context* context, const void* params, void** data) {
  return PrepareClut8<4>(context, params, data, ClutFamily::kClut8In4, true);
}

OrxStatus ApplyClut8In1(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClut8<1, WeighByProduct, Place8In1>(context, pixels, data, count, false);
}
OrxStatus ApplyClut8In3(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClut8<3, WeighByProduct, Place8In3>(context, pixels, data, count, false);
}
OrxStatus ApplyClut8In3Out3(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClut8<3, WeighByProduct, Place8In3Out3>(context, pixels, data, count, true);
}
OrxStatus ApplyClut8In3Out3Mmx(Context* context, void* pixels, void* data, uint16_t count) {
  // The fast body runs ahead of CheckClutApply, so what it needs is tested here first. A failed
  // test returns nothing itself: it falls through to ApplyClut8, which picks the error code. When
  // the fast body declines, the scalar kernel starts again from the first pixel with the full
  // count, so a false answer must leave the pixels unchanged.
  if (context != nullptr && data != nullptr) {
    const auto& b = *static_cast<const Clut8Block<3>*>(data);
    if (b.table != nullptr && b.outputs == 3 &&
        RunClut8In3Out3Fast(b, static_cast<uint16_t*>(pixels), count)) {
      return ORX_OK;
    }
  }
  return ApplyClut8<3, WeighByMultiply, Place8In3Out3Mmx>(context, pixels, data, count, true);
}
OrxStatus ApplyClut8In4(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClut8<4, WeighByProduct, Place8In4>(context, pixels, data, count, false);
}

}  // namespace orx
