// 8-bit tables on packed records, the one-byte-per-slot records of transforms collapsed into
// one table (codes 111, 43, 45, 47, 108 and 115 to 130). They share the blocks, prepares and
// disposes of the slot families and differ in where a record's bytes go. The pixmap engine
// may run these kernels on the caller's own pixels, so a kernel reads only its input bytes and
// writes only its output bytes, plus the leading zeros of a record that grows to 10 bytes; a
// repeated pixel likewise takes only the previous pixel's output bytes.
#include <type_traits>

#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "clut/clut_simd.h"
#include "frame/context.h"

namespace orx {

namespace {

struct PlacePacked : PlaceByDefault {
  static constexpr bool kOnlyOutputs = true;
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return false; }
};

// Code 45 (and 47) serve only the 17-point tables of a collapse, whose shift is 4; the shift
// is not taken from the block.
struct Path8In3Shift4 : Path8<3> {
  static constexpr uint32_t kFixedShift = 4;
};

template <unsigned N>
using FastBody = bool (*)(const Clut8Block<N>&, uint8_t*, uint32_t);

// The checks, then the block's vector body where it has one for the block, else the kernel.
template <typename Block, class Path, class Weights>
OrxStatus ApplyPacked(Context* context, void* pixels, void* data, uint16_t count,
                      bool onlyThree = false, FastBody<Path::kInputs> fast = nullptr) {
  const OrxStatus status = CheckClutApply<Block, Weights>(context, data, ORX_ERR_NO_XFORM);
  if (status != ORX_OK) return status;
  const auto& b = *static_cast<const Block*>(data);
  if (onlyThree && b.outputs != 3) return ORX_ERR_UNSUPPORTED_VARIANT;
  auto* bytes = static_cast<uint8_t*>(pixels);
  if constexpr (std::is_same_v<Block, Clut8Block<Path::kInputs>>) {
    if (fast != nullptr && fast(b, bytes, count)) return ORX_OK;
  }
  InterpolateClutOutputs<Path, Weights, PlacePacked>(b, bytes, count);
  return ORX_OK;
}

}  // namespace

OrxStatus PrepareClut8In1Packed(Context* context, const void* params, void** data) {
  return PrepareClut8In1(context, params, data);
}
OrxStatus PrepareClut8In4Packed(Context* context, const void* params, void** data) {
  return PrepareClut8In4(context, params, data);
}

OrxStatus ApplyClut8In1Packed(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyPacked<Clut8Block<1>, Path8<1>, WeighByProduct>(context, pixels, data, count);
}
OrxStatus ApplyClut8In3Packed(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyPacked<Clut8Block<3>, Path8<3>, WeighByProduct>(context, pixels, data, count, false,
                                                              RunClut8In3PackedFast);
}
OrxStatus ApplyClut8In3Out3Packed(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyPacked<Clut8Block<3>, Path8In3Shift4, WeighByProduct>(
      context, pixels, data, count, true, RunClut8In3Out3PackedFast);
}
// The block has no product table: the weights multiply, with the same exact sums.
OrxStatus ApplyClut8In3Out3PackedMmx(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyPacked<Clut8Block<3>, Path8In3Shift4, WeighByMultiply>(
      context, pixels, data, count, true, RunClut8In3Out3PackedFast);
}
OrxStatus ApplyClut8In4Packed(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyPacked<Clut8Block<4>, Path8<4>, WeighByProduct>(context, pixels, data, count, false,
                                                              RunClut8In4PackedFast);
}

// 5 to 10 inputs: the blocks of the slot families.
#define ORX_PACKED_WIDE(n)                                                                        \
  OrxStatus PrepareClut8In##n##Packed(Context* context, const void* params, void** data) {        \
    return PrepareClut8In##n(context, params, data);                                              \
  }                                                                                               \
  OrxStatus ApplyClut8In##n##Packed(Context* context, void* pixels, void* data, uint16_t count) { \
    return ApplyPacked<Clut8WideBlock<n>, Path8Wide<n>, WeighByProduct>(context, pixels, data,    \
                                                                        count);                   \
  }                                                                                               \
  OrxStatus DisposeClut8In##n##Packed(Context* context, void* data) {                             \
    return DisposeClut8In##n(context, data);                                                      \
  }
ORX_CLUT_WIDE_INPUTS(ORX_PACKED_WIDE)
#undef ORX_PACKED_WIDE

}  // namespace orx
