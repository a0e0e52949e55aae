// 16-bit tables with 1, 3 and 4 inputs (codes 112, 104, 109): inputs of 8 or 11 bits, values
// on the table's own scale.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"
#include "stages/cielab.h"

namespace orx {

namespace {

// 11-bit L* codes to Y on the scale where 1.0 is 1023.5, through Y rounded to single
// precision.
void FillLuminance16(uint16_t (&table)[2048]) {
  constexpr double kXyz11PerUnit = 1023.5;
  for (uint32_t i = 0; i < 2048; ++i) {
    // Code 2047 is L* 100. A Y of exactly 1.0 gives 1023.5 + 0.5 and is stored as 1024, so entries
    // need 11 bits.
    const auto y = static_cast<float>(cielab::YOfLightness(i * (100.0 / 2047)));
    table[i] = static_cast<uint16_t>(y * kXyz11PerUnit + 0.5);
  }
}

template <unsigned N>
OrxStatus PrepareClut16(Context* context, const void* params, void** data, ClutFamily family) {
  const OrxStatus status = PrepareClut16Block<N>(context, params, data, family, false);
  if constexpr (N == 1) {
    // Runs on success alone, because a failed prepare leaves no block behind *data. The constexpr
    // test keeps the call out of the 3- and 4-input versions, whose luminance has a single entry
    // and cannot bind to a 2048-entry reference.
    if (status == ORX_OK) FillLuminance16(static_cast<Clut16Block<1>*>(*data)->luminance);
  }
  return status;
}

using Place16In1 = PlaceByDefault;
struct Place16In3Or4 : PlaceByDefault {
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return false; }
};

// The block is cast by N without a look at its family tag, so data must come from the prepare of
// the same input count.
template <unsigned N, class Place>
OrxStatus ApplyClut16(Context* context, void* pixels, void* data, uint16_t count) {
  using W = WeighByMultiply;
  const OrxStatus status = CheckClutApply<Clut16Block<N>, W>(context, data, ORX_ERR_NO_XFORM);
  if (status != ORX_OK) return status;
  const auto& b = *static_cast<const Clut16Block<N>*>(data);
  const bool unrolled = b.outputs == 1 || b.outputs == 3 || b.outputs == 4;
  // Counts 1, 3, 4 and 5 to kMaxClutOutputs go on to the kernel. The prepare does not test the
  // count against this list, so a block with 2 outputs can arrive here: it is not unrolled and is
  // below 5, so the answer is ORX_ERR_BAD_ARGUMENT with the pixels unchanged.
  if (!unrolled && (b.outputs < 5 || b.outputs > kMaxClutOutputs)) return ORX_ERR_BAD_ARGUMENT;
  InterpolateClutOutputs<Path16<N>, W, Place>(b, static_cast<uint16_t*>(pixels), count);
  return ORX_OK;
}

}  // namespace

OrxStatus PrepareClut16In1(Context* context, const void* params, void** data) {
  return PrepareClut16<1>(context, params, data, ClutFamily::kClut16In1);
}
OrxStatus PrepareClut16In3(Context* context, const void* params, void** data) {
  return PrepareClut16<3>(context, params, data, ClutFamily::kClut16In3);
}
OrxStatus PrepareClut16In4(Context* context, const void* params, void** data) {
  return PrepareClut16<4>(context, params, data, ClutFamily::kClut16In4);
}

OrxStatus ApplyClut16In1(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClut16<1, Place16In1>(context, pixels, data, count);
}
OrxStatus ApplyClut16In3(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClut16<3, Place16In3Or4>(context, pixels, data, count);
}
OrxStatus ApplyClut16In4(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClut16<4, Place16In3Or4>(context, pixels, data, count);
}

}  // namespace orx
