// 8-bit tables with 1, 3 and 4 inputs on slot records (codes 110, 48, 50, 107) and the
// 3-input, 3-output kernel of code 52, whose vector bodies are clut_simd's.
#include <cmath>
#include <type_traits>

#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "clut/clut_simd.h"
#include "frame/context.h"

namespace orx {

namespace {

constexpr uint32_t kRange8 = 256;

// L* codes 0 to 255 to Y on the scale 0 to 1023.5. The constants stay single precision: a
// double scale would turn code 255 into 1024, which a byte writer wraps to 0.
void FillLuminance8(uint16_t (&table)[256]) {
  constexpr float kLightnessPerCode = 0.39215687f;
  constexpr float kScale = 10.235f;
  for (uint32_t v = 0; v < 256; ++v) {
    const float l = static_cast<float>(v * static_cast<double>(kLightnessPerCode));
    const double y = l > 7.9996f ? std::pow((l + 16.0) / 116.0, 3.0) * 100.0 : l / 903.3 * 100.0;
    const float yf = static_cast<float>(y);
    table[v] = static_cast<uint16_t>(static_cast<double>(yf) * static_cast<double>(kScale) + 0.5);
  }
}

template <unsigned N>
OrxStatus PrepareClut8(Context* context, const void* params, void** data, ClutFamily family,
                       bool withProduct) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParams*>(params);
  if (p.inputs != N || p.inputBits != 8) return ORX_ERR_NOT_SUPPORTED;
  if (!IsClutGrid(p.gridPoints) || p.outputs == 0 || p.outputs > kMaxClutOutputs ||
      !ClutOffsetsFit(N, p.outputs, p.gridPoints)) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut8Block<N>)));
  auto* b = holder.as<Clut8Block<N>>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;

  const uint32_t g = p.gridPoints;
  const uint32_t s = kRange8 / (g - 1);
  if (withProduct) {
    b->product =
        static_cast<uint16_t*>(Allocate(context, uint64_t{s + 1} * 256 * sizeof(uint16_t)));
    if (b->product == nullptr) return ORX_ERR_NO_MEMORY;
    for (uint32_t w = 0; w <= s; ++w) {
      b->productRow[w] = 256 * w;
      for (uint32_t t = 0; t < 256; ++t) b->product[256 * w + t] = static_cast<uint16_t>(w * t);
    }
  }
  b->head.family = family;
  b->inputs = N;
  b->outputs = p.outputs;
  b->gridPoints = p.gridPoints;
  b->step = s;
  b->shift = ClutShiftOf(s);
  b->table = static_cast<uint8_t*>(p.table);
  b->body = ChooseClutBody(platform::HostProcessor());

  uint32_t multiplier[N];
  FillCornerOffsets<N>(p.outputs, g, multiplier, b->corner);
  if constexpr (N == 3) {
    constexpr uint8_t kTetraCorners[14] = {7, 3, 6, 3, 5, 5, 6, 7, 1, 2, 2, 4, 1, 4};
    for (unsigned e = 0; e < 14; ++e) b->tetraVertex[e] = b->corner[kTetraCorners[e]];
  }
  for (uint32_t v = 0; v < 256; ++v) {
    for (unsigned i = 0; i < N; ++i) b->node[i][v] = (v / s) * multiplier[i];
    b->fraction[v] = static_cast<uint16_t>(v & (s - 1));
    if constexpr (N == 3) b->complement[v] = static_cast<uint16_t>(s - b->fraction[v]);
  }
  // The top values stretch over the last half-cell so that 255 lands on the last node.
  const uint32_t stretched = ((s - 1) >> 1) + 1;
  for (uint32_t v = 256 - stretched; v < 256; ++v) {
    ++b->fraction[v];
    if constexpr (N == 3) --b->complement[v];
  }
  if constexpr (N == 1) FillLuminance8(b->luminance);

  *data = holder.release();
  return ORX_OK;
}

// Placement and memo rules, one per kernel.
struct Place8In1 {
  static constexpr bool kLowByteOnly = false;
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kKeep; }
  static constexpr bool Memo(uint32_t) { return true; }
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return true; }
};
struct Place8In3 : Place8In1 {
  static constexpr SpareSlots Spare(uint32_t m) {
    return m < 3 ? SpareSlots::kZero : SpareSlots::kKeep;
  }
};
struct Place8In3Out3 : Place8In1 {
  static constexpr bool kLowByteOnly = true;
};
struct Place8In3Out3Mmx : Place8In1 {
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kZero; }
};
struct Place8In4 : Place8In1 {
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kZero; }
  static constexpr bool Memo(uint32_t m) { return m <= 4; }
};

template <unsigned N, class Weights, class Place>
OrxStatus ApplyClut8(Context* context, void* pixels, void* data, uint16_t count,
                     bool onlyThreeOutputs) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  const auto& b = *static_cast<const Clut8Block<N>*>(data);
  if (b.table == nullptr) return ORX_ERR_MISSING_DATA;
  if constexpr (std::is_same_v<Weights, WeighByProduct>) {
    if (b.product == nullptr) return ORX_ERR_MISSING_DATA;
  }
  if (onlyThreeOutputs && b.outputs != 3) return ORX_ERR_UNSUPPORTED_VARIANT;
  auto* slots = static_cast<uint16_t*>(pixels);
  using P = Path8<N>;
  InterpolateClutOutputs<P, Weights, Place>(b, slots, count);
  return ORX_OK;
}

OrxStatus DisposeClut8(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_NO_XFORM;
  ReleaseClutStage(context, data);
  return ORX_OK;
}

}  // namespace

OrxStatus PrepareClut8In1(Context* context, const void* params, void** data) {
  return PrepareClut8<1>(context, params, data, ClutFamily::k8In1, true);
}
OrxStatus PrepareClut8In3(Context* context, const void* params, void** data) {
  return PrepareClut8<3>(context, params, data, ClutFamily::k8In3, true);
}
OrxStatus PrepareClut8In3Mmx(Context* context, const void* params, void** data) {
  return PrepareClut8<3>(context, params, data, ClutFamily::k8In3, false);
}
OrxStatus PrepareClut8In4(Context* context, const void* params, void** data) {
  return PrepareClut8<4>(context, params, data, ClutFamily::k8In4, true);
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

OrxStatus DisposeClut8In1(Context* context, void* data) { return DisposeClut8(context, data); }
OrxStatus DisposeClut8In3(Context* context, void* data) { return DisposeClut8(context, data); }
OrxStatus DisposeClut8In4(Context* context, void* data) { return DisposeClut8(context, data); }

}  // namespace orx
