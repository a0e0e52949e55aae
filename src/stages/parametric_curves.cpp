// Parametric curves.
#include "stages/parametric_curves.h"

#include <algorithm>
#include <cmath>

#include "frame/context.h"
#include "stages/curve_stages.h"
#include "stages/guarded_convert.h"
#include "stages/parametric_curve_eval.h"

namespace orx {

namespace {

// Extended precision for the sampled tables, double for the float path's per-pixel
// evaluation.
using SampledCurves = ParametricCurves<long double, long double>;
using PixelCurves = ParametricCurves<double, double>;

// Plain power curves are not limited; every other type is held to the output range.
bool IsPlainPower(uint16_t type) { return (type & ~kInverseCurve) == 0; }

// All six parameters are compared, including those the curve type does not read. A difference
// there only costs a separate sampling of each channel, not a different result.
bool CurvesEqual(const ParametricCurvesParams& p) {
  for (unsigned c = 1; c < p.channels; ++c) {
    if (p.curveType[c] != p.curveType[c - 1] || p.gamma[c] != p.gamma[c - 1]) return false;
    if (!std::equal(p.params[c], p.params[c] + 6, p.params[0])) return false;
  }
  return true;
}

}  // namespace

// A null result is the test for an unsupported type. It also holds for PixelCurves, because both
// come from the same template and accept the same types.
ParametricCurveFn FindParametricCurve(uint16_t type) { return SampledCurves::Find(type); }

// Entry i is the curve at i / inMax, scaled to outMax and rounded. With type 0, gamma 2 and both
// maxima 255, entry 128 is 64.25 + 0.5, truncated to 64.
OrxStatus SampleParametricCurve(uint16_t* table, float gamma, float inMax, float outMax,
                                uint32_t entries, uint16_t type, const float params[6]) {
  const ParametricCurveFn curve = FindParametricCurve(type);
  if (curve == nullptr) return ORX_ERR_NOT_SUPPORTED;
  using Real = long double;
  const bool plain = IsPlainPower(type);
  for (uint32_t i = 0; i < entries; ++i) {
    // The plain power divides in double, the other types in float before widening. Using one
    // precision for both could move entries that lie close to a rounding step.
    const Real x = plain ? Real(double(i) / double(inMax)) : Real(float(i) / inMax);
    Real v = curve(x, gamma, params) * outMax + Real(0.5);
    // The limit comes after the half is added, so a curve value of 1 gives outMax + 0.5 and is
    // brought back to outMax.
    if (!plain) v = std::clamp<Real>(v, 0, outMax);
    table[i] = GuardedTruncate<uint16_t>(v);
  }
  return ORX_OK;
}

OrxStatus PrepareChannelCurvesFromParametric(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const ParametricCurvesParams*>(params);
  if (p.inputBits >= 32) return ORX_ERR_NO_MEMORY;  // a table of 2^32 entries per channel
  const uint64_t entries = uint64_t{1} << p.inputBits;
  const float inMax = static_cast<float>(entries - 1);
  // The shift count is held at 32, well inside the 64-bit operand; eight output bits give 255.
  const float outMax =
      static_cast<float>((uint64_t{1} << std::min<uint16_t>(p.outputBits, 32)) - 1);
  ContextBlock table(context, Allocate(context, entries * p.channels * sizeof(uint16_t)));
  if (!table) return ORX_ERR_NO_MEMORY;
  uint16_t* t = table.as<uint16_t>();
  const uint32_t n = static_cast<uint32_t>(entries);
  // Equal curves are sampled once and copied, since evaluating powers in extended precision costs
  // far more than a copy. A single channel takes the other branch.
  if (p.channels > 1 && CurvesEqual(p)) {
    const OrxStatus status =
        SampleParametricCurve(t, p.gamma[0], inMax, outMax, n, p.curveType[0], p.params[0]);
    if (status != ORX_OK) return status;
    for (unsigned c = 1; c < p.channels; ++c) std::copy(t, t + n, t + c * entries);
  } else {
    for (unsigned c = 0; c < p.channels; ++c) {
      const OrxStatus status = SampleParametricCurve(t + c * entries, p.gamma[c], inMax, outMax, n,
                                                     p.curveType[c], p.params[c]);
      if (status != ORX_OK) return status;
    }
  }
  const ChannelCurvesParams curves{t, p.channels, p.inputBits};
  const OrxStatus status = PrepareChannelCurves(context, &curves, data);
  // On success the table has to outlive this call, so the holder gives it up. On failure the
  // holder still owns it, as it does on the early returns above.
  if (status == ORX_OK) table.release();
  return status;
}

OrxStatus PrepareParametricCurvesFloat(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const ParametricCurvesParams*>(params);
  // A curve this stage cannot evaluate refuses the stage, so that no transform runs with a
  // channel silently left unconverted.
  if (p.channels < 1 || p.channels > 10) return ORX_ERR_UNSUPPORTED_VARIANT;
  // Every type is checked before the block is allocated, so a refusal leaves nothing to release.
  for (unsigned c = 0; c < p.channels; ++c) {
    if (FindParametricCurve(p.curveType[c]) == nullptr) return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  auto* block = static_cast<ParametricCurvesFloatData*>(
      AllocateZeroed(context, sizeof(ParametricCurvesFloatData)));
  if (block == nullptr) return ORX_ERR_NO_MEMORY;
  block->inMax = static_cast<uint16_t>((1u << (p.inputBits & 31)) - 1);
  block->outMax = static_cast<uint16_t>((1u << (p.outputBits & 31)) - 1);
  block->channels = p.channels;
  for (unsigned c = 0; c < p.channels; ++c) {
    block->gamma[c] = p.gamma[c];
    block->curveType[c] = p.curveType[c];
    // Exponents, types and parameters are copied into the block, so the apply does not read the
    // caller's params.
    std::copy(p.params[c], p.params[c] + 6, block->params[c]);
  }
  *data = block;
  return ORX_OK;
}

// Converts one channel in place, taking count values that lie stride floats apart. Nothing is
// rounded: 128 with gamma 2 and both maxima 255 becomes about 64.25.
OrxStatus EvalParametricCurveFloat(float* first, float gamma, int16_t inMax, int16_t outMax,
                                   uint16_t count, uint16_t type, const float params[6],
                                   unsigned stride) {
  const PixelCurves::Fn curve = PixelCurves::Find(type);
  if (curve == nullptr) return ORX_ERR_NOT_SUPPORTED;
  // Only the inverses of types 1 to 4 are limited here. The forward types may leave 0..outMax on
  // this path, whereas the sampled tables limit them too.
  const bool limited = !IsPlainPower(type) && (type & kInverseCurve) != 0;
  const float in = inMax;
  const double out = outMax;
  for (uint16_t i = 0; i < count; ++i) {
    float& v = first[size_t{i} * stride];
    const float x = v / in;
    double y = curve(x, gamma, params) * out;
    if (limited) y = std::clamp(y, 0.0, out);
    v = static_cast<float>(y);
  }
  return ORX_OK;
}

OrxStatus ApplyParametricCurvesFloat(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  if (count == 0) return ORX_OK;
  const auto& block = *static_cast<const ParametricCurvesFloatData*>(data);
  const unsigned stride = SlotsForChannels(block.channels);
  // Channels are interleaved, so channel c starts c floats after the first used slot and recurs
  // every stride floats.
  float* base = static_cast<float*>(pixels) + FirstSlotOfChannels(block.channels);
  OrxStatus result = ORX_OK;
  for (unsigned c = 0; c < block.channels && c < 10; ++c) {
    const OrxStatus status = EvalParametricCurveFloat(
        base + c, block.gamma[c], static_cast<int16_t>(block.inMax),
        static_cast<int16_t>(block.outMax), count, block.curveType[c], block.params[c], stride);
    // A failing channel does not stop the others; the last failure is the one returned.
    if (status != ORX_OK) result = status;
  }
  return result;
}

OrxStatus DisposeParametricCurvesFloat(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  // The block holds its parameters inline, so a single release frees everything the prepare
  // allocated.
  Release(context, data);
  return ORX_OK;
}

}  // namespace orx
