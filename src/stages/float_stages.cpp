// Float pipeline stages.
#include "stages/float_stages.h"

#include <algorithm>
#include <cmath>

#include "frame/context.h"
#include "stages/cielab.h"
#include "stages/guarded_convert.h"

namespace orx {

namespace {

// The CIELAB f(t). Both pieces give about 0.2069 at the threshold, so the curve has no visible
// jump there. Zero and negative ratios take the straight line: f(0) is about 0.138.
float LabF(float r) {
  return r > cielab::kThreshold ? std::cbrt(r) : cielab::kLinearSlope * r + cielab::kLinearOffset;
}

// Checks the grid, takes over the table and works out the byte offsets the apply needs. The table
// is not copied and passes to the block only on success.
template <unsigned Inputs>
OrxStatus PrepareClutFloat(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const ClutFloatParams*>(params);
  // Outputs go to the last slots of a 4-float record; a grid needs at least one cell and a
  // step of at least 1.
  if (p.outputs < 1 || p.outputs > 4 || p.gridPoints < 2 || p.gridPoints > 257) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  // Zeroed because a three-input table fills only 8 of the 16 corner offsets.
  auto* block = static_cast<ClutFloatData*>(AllocateZeroed(context, sizeof(ClutFloatData)));
  if (block == nullptr) return ORX_ERR_NO_MEMORY;
  block->table = p.table;
  block->outputs = p.outputs;
  block->gridPoints = p.gridPoints;
  // 17 grid points give a step of 16 and 33 give 8. The division rounds down: 18 points give 15,
  // which is not a power of two and selects the slower divider. The limit of 257 points keeps the
  // step from becoming 0.
  block->step = 256 / (p.gridPoints - 1);
  uint32_t multiplier[Inputs];
  uint32_t m = p.outputs;
  // Runs from the last input to the first, as the last one varies fastest in the table. With three
  // inputs, 17 points and 3 outputs the multipliers are 867, 51 and 3.
  for (unsigned i = Inputs; i-- > 0;) {
    multiplier[i] = m;
    m *= p.gridPoints;
  }
  for (unsigned corner = 0; corner < (1u << Inputs); ++corner) {
    uint32_t offset = 0;
    for (unsigned i = 0; i < Inputs; ++i) {
      // The highest bit of the corner number stands for the first input. With the multipliers 867,
      // 51 and 3, corner 5 (binary 101) lies at 867 + 3 = 870.
      if ((corner >> (Inputs - 1 - i)) & 1u) offset += multiplier[i];
    }
    block->corner[corner] = offset;
  }
  *data = block;
  return ORX_OK;
}

// Division by the step. For the usual steps, powers of two, a product with the reciprocal
// is exact and gives the same floats as the division.
template <bool PowerOfTwo>
struct StepDivider {
  // The step must not be 0: it is divided by, and __builtin_ctz is undefined for 0. The shift is
  // meaningful only for powers of two, and only that variant uses it.
  uint32_t step, shift;
  float stepF, inverse;
  explicit StepDivider(uint32_t s)
      : step(s),
        shift(static_cast<uint32_t>(__builtin_ctz(s))),
        stepF(static_cast<float>(s)),
        inverse(1.0f / static_cast<float>(s)) {}
  uint32_t Quotient(uint32_t u) const { return PowerOfTwo ? u >> shift : u / step; }
  bool Divides(uint32_t u) const { return PowerOfTwo ? (u & (step - 1)) == 0 : u % step == 0; }
  float Over(float v) const { return PowerOfTwo ? v * inverse : v / stepF; }
};

// Inputs are brought into 0..255 and cells into the grid before any table read, so no value
// of any earlier stage (an L above 100 from XYZ above the white, say) reads past the table.
template <unsigned Inputs, bool PowerOfTwo>
void InterpolateClutFloat(const ClutFloatData& block, FloatWorkPixel4* pixel, uint16_t count) {
  constexpr unsigned kFirst = 4 - Inputs;
  constexpr unsigned kCorners = 1u << Inputs;
  const StepDivider<PowerOfTwo> div(block.step);
  const float stepF = div.stepF;
  // The last cell starts one node before the end, so that its upper corners are still in the grid:
  // 15 for 17 points.
  const uint32_t lastCell = block.gridPoints - 2;
  const uint32_t outputs = block.outputs;
  uint32_t stride[Inputs];
  // A corner number with a single bit set holds exactly one input's multiplier, so the strides are
  // recovered from the corner table.
  for (unsigned i = 0; i < Inputs; ++i) stride[i] = block.corner[1u << (Inputs - 1 - i)];
  for (uint16_t n = 0; n < count; ++n) {
    float* s = pixel[n].slot;
    uint32_t base = 0;
    float t[Inputs];
    for (unsigned i = 0; i < Inputs; ++i) {
      const float x = std::clamp(s[kFirst + i], 0.0f, 255.0f);
      // std::clamp passes a NaN through, since its comparisons are all false. A NaN fails x == x
      // and is replaced by 0 here, before the conversion to an integer.
      const float xs = x == x ? x : 0.0f;
      uint32_t u = GuardedTruncate<uint32_t>(xs + 0.5f);
      // Keeps the cell in step with the fraction when rounding would cross a node. With step 16,
      // 31.6 rounds to 32, which would select cell 2, while its fraction of 15.6 belongs to cell
      // 1; truncating to 31 selects cell 1.
      if (div.Divides(u)) u = GuardedTruncate<uint32_t>(xs);
      const uint32_t cell = std::min(div.Quotient(u), lastCell);
      // An input that rounds to 255 takes the full step as its fraction and so lands on the last
      // node. With 17 points, 255 would otherwise stop at 15/16 of the last cell.
      t[i] = u == 255 ? stepF
                      : xs - static_cast<float>(GuardedTruncate<uint32_t>(div.Over(xs))) * stepF;
      base += cell * stride[i];
    }
    const uint8_t* node = block.table + base;
    float out[4];
    for (uint32_t j = 0; j < outputs; ++j) {
      float v[kCorners];
      for (unsigned c = 0; c < kCorners; ++c) v[c] = node[block.corner[c] + j];
      // Pairs along the last input first, then input by input towards the first.
      for (unsigned level = Inputs, width = kCorners; level-- > 0; width /= 2) {
        // Each level halves the number of values, 8 to 4 to 2 to 1 for three inputs. Writing v[k]
        // in place is fine because later pairs lie above index k. With step 16, f = 4 and nodes
        // 100 and 110 the result is (440 + 1200) / 16 = 102.5; it is not rounded.
        const float f = t[level];
        for (unsigned k = 0; k < width / 2; ++k) {
          v[k] = div.Over(v[2 * k + 1] * f + v[2 * k] * (stepF - f));
        }
      }
      out[j] = v[0];
    }
    // Three outputs fill slots 1 to 3, one output only slot 3. Slots below the first output keep
    // their input values.
    std::copy(out, out + outputs, s + 4 - outputs);
  }
}

template <unsigned Inputs>
OrxStatus ApplyClutFloat(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  const auto& block = *static_cast<const ClutFloatData*>(data);
  if (block.table == nullptr) return ORX_ERR_MISSING_DATA;
  if (count == 0) return ORX_OK;
  FloatWorkPixel4* pixel = static_cast<FloatWorkPixel4*>(pixels);
  // A power of two has a single bit set, so step & (step - 1) is 0 for 16 but 14 for 15. The
  // choice is made once per call, which keeps it out of the pixel loop.
  if ((block.step & (block.step - 1)) == 0) {
    InterpolateClutFloat<Inputs, true>(block, pixel, count);
  } else {
    InterpolateClutFloat<Inputs, false>(block, pixel, count);
  }
  return ORX_OK;
}

// Serves both input counts, as the block layout does not depend on the number of inputs.
OrxStatus DisposeClutFloat(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  auto* block = static_cast<ClutFloatData*>(data);
  Release(context, block->table);
  block->table = nullptr;
  Release(context, block);
  return ORX_OK;
}

}  // namespace

// The white point is copied into the block, so the parameter record need not outlive this call.
OrxStatus PrepareXyzToLabFloat(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const WhitePointConversionPayload*>(params);
  auto* block = static_cast<XyzToLabFloatData*>(Allocate(context, sizeof(XyzToLabFloatData)));
  if (block == nullptr) return ORX_ERR_NO_MEMORY;
  std::copy(p.white, p.white + 3, block->white);
  *data = block;
  return ORX_OK;
}

OrxStatus ApplyXyzToLabFloat(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  const float* white = static_cast<const XyzToLabFloatData*>(data)->white;
  FloatWorkPixel4* pixel = static_cast<FloatWorkPixel4*>(pixels);
  for (uint16_t n = 0; n < count; ++n) {
    float* s = pixel[n].slot;
    float r[3];
    // Slots hold XYZ on a scale where 2047 means 200 percent: 1023.5 x 2 / 20.47 = 100. Dividing
    // by the white, also in percent, gives the ratio; no component of the white may be 0.
    for (unsigned i = 0; i < 3; ++i) r[i] = s[1 + i] * 2.0f / 20.47f / white[i];
    const float fx = LabF(r[0]), fy = LabF(r[1]), fz = LabF(r[2]);
    // Limiting a and b to -128..127 makes the stored values, after the offset of 128, fall within
    // 0 to 255. Lightness has no such limit: a Y above the white gives more than 255 in slot 1.
    const float a = std::clamp((fx - fy) * cielab::kAFromF, -128.0f, 127.0f);
    const float b = std::clamp((fy - fz) * cielab::kBFromF, -128.0f, 127.0f);
    // Below the threshold L comes straight from the ratio, not through f. A ratio of 1 gives L =
    // 100, stored as 255.
    const float l = r[1] > cielab::kThreshold ? cielab::kLFromF * fy - cielab::kLOffset
                                              : cielab::kLinearL * r[1];
    s[1] = l * 2.55f;
    s[2] = a + 128.0f;
    s[3] = b + 128.0f;
  }
  return ORX_OK;
}

OrxStatus DisposeXyzToLabFloat(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  Release(context, data);
  return ORX_OK;
}

// The entry points below only fix the number of inputs, and with it the slots read and the corners
// used.
OrxStatus PrepareClutFloatIn4(Context* context, const void* params, void** data) {
  return PrepareClutFloat<4>(context, params, data);
}
OrxStatus ApplyClutFloatIn4(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClutFloat<4>(context, pixels, data, count);
}
OrxStatus DisposeClutFloatIn4(Context* context, void* data) {
  return DisposeClutFloat(context, data);
}
OrxStatus PrepareClutFloatIn3(Context* context, const void* params, void** data) {
  return PrepareClutFloat<3>(context, params, data);
}
OrxStatus ApplyClutFloatIn3(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClutFloat<3>(context, pixels, data, count);
}
OrxStatus DisposeClutFloatIn3(Context* context, void* data) {
  return DisposeClutFloat(context, data);
}

}  // namespace orx
