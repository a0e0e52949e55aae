// 8-bit tables on packed records, the one-byte-per-slot records of transforms collapsed into
// one table (codes 111, 43, 45, 47, 108 and 115 to 130). They share the blocks, prepares and
// disposes of the slot families and differ in where a record's bytes go. The pixmap engine
// may run these kernels on the caller's own pixels, so a kernel reads only its input bytes and
// writes only its output bytes, plus the leading zeros of a record that grows to 10 bytes; a
// repeated pixel likewise takes only the previous pixel's output bytes.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "clut/clut_simd.h"
#include "frame/context.h"

namespace orx {

namespace {

struct PlacePacked {
  static constexpr bool kLowByteOnly = false;
  static constexpr bool kOnlyOutputs = true;
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kKeep; }
  static constexpr bool Memo(uint32_t) { return true; }
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return false; }
};

// Code 45 (and 47) serve only the 17-point tables of a collapse, whose shift is 4; the shift
// is not taken from the block.
struct Path8In3Shift4 : Path8<3> {
  static constexpr uint32_t kFixedShift = 4;
};

template <unsigned N, class Path, class Weights>
void RunPacked(const Clut8Block<N>& b, void* pixels, uint16_t count) {
  InterpolateClutOutputs<Path, Weights, PlacePacked>(b, static_cast<uint8_t*>(pixels), count);
}

// The tests of every packed apply before it looks at the pixels.
template <unsigned N>
OrxStatus CheckPacked(Context* context, const void* data, bool withProduct, bool onlyThree) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  const auto& b = *static_cast<const Clut8Block<N>*>(data);
  if (b.table == nullptr) return ORX_ERR_MISSING_DATA;
  if (withProduct && b.product == nullptr) return ORX_ERR_MISSING_DATA;
  if (onlyThree && b.outputs != 3) return ORX_ERR_UNSUPPORTED_VARIANT;
  return ORX_OK;
}

template <unsigned N>
OrxStatus ApplyWidePacked(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  const auto& b = *static_cast<const Clut8WideBlock<N>*>(data);
  if (b.table == nullptr || b.node == nullptr || b.product == nullptr) {
    return ORX_ERR_MISSING_DATA;
  }
  InterpolateClutOutputs<Path8Wide<N>, WeighByProduct, PlacePacked>(
      b, static_cast<uint8_t*>(pixels), count);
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
  const OrxStatus status = CheckPacked<1>(context, data, true, false);
  if (status != ORX_OK) return status;
  RunPacked<1, Path8<1>, WeighByProduct>(*static_cast<const Clut8Block<1>*>(data), pixels, count);
  return ORX_OK;
}

OrxStatus ApplyClut8In3Packed(Context* context, void* pixels, void* data, uint16_t count) {
  const OrxStatus status = CheckPacked<3>(context, data, true, false);
  if (status != ORX_OK) return status;
  const auto& b = *static_cast<const Clut8Block<3>*>(data);
  if (!RunClut8In3PackedFast(b, static_cast<uint8_t*>(pixels), count)) {
    RunPacked<3, Path8<3>, WeighByProduct>(b, pixels, count);
  }
  return ORX_OK;
}

OrxStatus ApplyClut8In3Out3Packed(Context* context, void* pixels, void* data, uint16_t count) {
  const OrxStatus status = CheckPacked<3>(context, data, true, true);
  if (status != ORX_OK) return status;
  const auto& b = *static_cast<const Clut8Block<3>*>(data);
  if (!RunClut8In3Out3PackedFast(b, static_cast<uint8_t*>(pixels), count)) {
    RunPacked<3, Path8In3Shift4, WeighByProduct>(b, pixels, count);
  }
  return ORX_OK;
}

// The block has no product table: the weights multiply, with the same exact sums.
OrxStatus ApplyClut8In3Out3PackedMmx(Context* context, void* pixels, void* data, uint16_t count) {
  const OrxStatus status = CheckPacked<3>(context, data, false, true);
  if (status != ORX_OK) return status;
  const auto& b = *static_cast<const Clut8Block<3>*>(data);
  if (!RunClut8In3Out3PackedFast(b, static_cast<uint8_t*>(pixels), count)) {
    RunPacked<3, Path8In3Shift4, WeighByMultiply>(b, pixels, count);
  }
  return ORX_OK;
}

OrxStatus ApplyClut8In4Packed(Context* context, void* pixels, void* data, uint16_t count) {
  const OrxStatus status = CheckPacked<4>(context, data, true, false);
  if (status != ORX_OK) return status;
  const auto& b = *static_cast<const Clut8Block<4>*>(data);
  if (!RunClut8In4PackedFast(b, static_cast<uint8_t*>(pixels), count)) {
    RunPacked<4, Path8<4>, WeighByProduct>(b, pixels, count);
  }
  return ORX_OK;
}

// 5 to 10 inputs: the blocks of the slot families.
#define ORX_PACKED_WIDE(n)                                                                        \
  OrxStatus PrepareClut8In##n##Packed(Context* context, const void* params, void** data) {        \
    return PrepareClut8In##n(context, params, data);                                              \
  }                                                                                               \
  OrxStatus ApplyClut8In##n##Packed(Context* context, void* pixels, void* data, uint16_t count) { \
    return ApplyWidePacked<n>(context, pixels, data, count);                                      \
  }                                                                                               \
  OrxStatus DisposeClut8In##n##Packed(Context* context, void* data) {                             \
    return DisposeClut8In##n(context, data);                                                      \
  }
ORX_CLUT_WIDE_INPUTS(ORX_PACKED_WIDE)
#undef ORX_PACKED_WIDE

}  // namespace orx
