// 16-bit tables with 1, 3 and 4 inputs (codes 112, 104, 109): inputs of 8 or 11 bits, values
// on the table's own scale.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

// 11-bit L* codes to Y on the scale where 1.0 is 1023.5.
void FillLuminance16(uint16_t (&table)[2048]) {
  constexpr float kLightnessPerCode = 0.048851978f;
  constexpr float kDarkSlope = 1.1330676f;
  for (uint32_t i = 0; i < 2048; ++i) {
    const double l = i * static_cast<double>(kLightnessPerCode);
    if (i < 164) {
      const float lf = static_cast<float>(l);
      table[i] = static_cast<uint16_t>(lf * static_cast<double>(kDarkSlope) + 0.5);
    } else {
      const double t = static_cast<float>((l + 16.0) / 116.0);
      const float y = static_cast<float>(t * t * t);
      table[i] = static_cast<uint16_t>(y * 1023.5 + 0.5);
    }
  }
}

template <unsigned N>
OrxStatus PrepareClut16(Context* context, const void* params, void** data, ClutFamily family) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParams*>(params);
  if (p.inputs != N) return ORX_ERR_NOT_SUPPORTED;
  const uint32_t bits = p.inputBits & 0xFFu;
  if (!IsClut16Input(bits, p.gridPoints) || !ClutOffsetsFit(N, p.outputs, p.gridPoints)) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  const OrxStatus status = BuildClut16Block<N>(context, p, family, 1u << bits, data);
  if constexpr (N == 1) {
    if (status == ORX_OK) FillLuminance16(static_cast<Clut16Block<1>*>(*data)->luminance);
  }
  return status;
}

struct Place16In1 {
  static constexpr bool kLowByteOnly = false;
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kKeep; }
  static constexpr bool Memo(uint32_t) { return true; }
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return true; }
};
struct Place16In3Or4 : Place16In1 {
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return false; }
};

template <unsigned N, class Place>
OrxStatus ApplyClut16(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  const auto& b = *static_cast<const Clut16Block<N>*>(data);
  if (b.table == nullptr || b.node == nullptr || b.fraction == nullptr) {
    return ORX_ERR_MISSING_DATA;
  }
  auto* slots = static_cast<uint16_t*>(pixels);
  using P = Path16<N>;
  using W = WeighByMultiply;
  const bool unrolled = b.outputs == 1 || b.outputs == 3 || b.outputs == 4;
  if (!unrolled && (b.outputs < 5 || b.outputs > kMaxClutOutputs)) return ORX_ERR_BAD_ARGUMENT;
  InterpolateClutOutputs<P, W, Place>(b, slots, count);
  return ORX_OK;
}

OrxStatus DisposeClut16(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  ReleaseClutStage(context, data);
  return ORX_OK;
}

}  // namespace

OrxStatus PrepareClut16In1(Context* context, const void* params, void** data) {
  return PrepareClut16<1>(context, params, data, ClutFamily::k16In1);
}
OrxStatus PrepareClut16In3(Context* context, const void* params, void** data) {
  return PrepareClut16<3>(context, params, data, ClutFamily::k16In3);
}
OrxStatus PrepareClut16In4(Context* context, const void* params, void** data) {
  return PrepareClut16<4>(context, params, data, ClutFamily::k16In4);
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

OrxStatus DisposeClut16In1(Context* context, void* data) { return DisposeClut16(context, data); }
OrxStatus DisposeClut16In3(Context* context, void* data) { return DisposeClut16(context, data); }
OrxStatus DisposeClut16In4(Context* context, void* data) { return DisposeClut16(context, data); }

}  // namespace orx
