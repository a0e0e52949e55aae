// Direct RGB table stage.
#include "frame/context.h"
#include "stages/direct_rgb_table.h"
#include "stages/work_pixel.h"

namespace orx {
namespace {

// With a step of 8 the 33rd node stands for 256, one past the largest byte. An input of 255
// therefore falls in cell 31 with fraction 7, and the node above it still exists.
constexpr uint32_t kStep = 256 / (kDirectRgbGridPoints - 1);  // 8
constexpr uint32_t kStride1 = kDirectRgbGridPoints * kDirectRgbGridPoints * 3;  // 3267
constexpr uint32_t kStride2 = kDirectRgbGridPoints * 3;  // 99
constexpr uint32_t kStride3 = 3;

}  // namespace

// The output pointer is cleared before the parameter tests, so a refusal or a failed allocation
// leaves it null. The grid is adopted, not copied, and only on success; after an error it remains
// the caller's.
OrxStatus PrepareDirectRgbTable(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr || params == nullptr) return ORX_ERR_MISSING_DATA;
  *data = nullptr;
  const auto& p = *static_cast<const DirectRgbTableParams*>(params);
  if (p.grid == nullptr) return ORX_ERR_MISSING_DATA;
  if (p.gridPoints != kDirectRgbGridPoints) return ORX_ERR_UNSUPPORTED_VARIANT;
  auto* d = static_cast<DirectRgbTableData*>(Allocate(context, sizeof(DirectRgbTableData)));
  if (d == nullptr) return ORX_ERR_NO_MEMORY;
  for (uint32_t v = 0; v < 256; ++v) {
    // For v = 100 the cell is 12 and the fraction 4, giving offsets 39204, 1188 and 36.
    d->offset1[v] = (v / kStep) * kStride1;
    d->offset2[v] = (v / kStep) * kStride2;
    d->offset3[v] = (v / kStep) * kStride3;
    d->fraction[v] = static_cast<uint16_t>(v % kStep);
  }
  // The addend 2 on each of the two weighted nodes makes the rounding half of a step of 8.
  for (uint32_t k = 0; k <= kStep; ++k) {
    // The largest product, 2 + 8 x 255 = 2042, fits 16 bits.
    for (uint32_t v = 0; v < 256; ++v) d->product[k * 256 + v] = static_cast<uint16_t>(2 + k * v);
  }
  d->grid = p.grid;
  d->gridPoints = p.gridPoints;
  *data = d;
  return ORX_OK;
}

OrxStatus ApplyDirectRgbTable(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto* d = static_cast<const DirectRgbTableData*>(data);
  // An empty run succeeds even without a data block, because this test precedes the one for
  // missing data.
  if (count == 0) return ORX_OK;
  if (d == nullptr || d->grid == nullptr) return ORX_ERR_MISSING_DATA;
  const uint16_t* P = d->product;
  auto* px = static_cast<PackedWorkPixel4*>(pixels);
  // Remembers the last computed pixel, so runs of equal colour cost one lookup. The zeros are no
  // valid result, which is why the loop excludes n = 0 from the comparison.
  uint8_t memoIn[3] = {0, 0, 0};
  uint8_t memoOut[3] = {0, 0, 0};
  for (uint32_t n = 0; n < count; ++n) {
    uint8_t* b = px[n].slot;
    // Only the three colour bytes are ever written: byte 0 is the caller's alpha or padding.
    if (n != 0 && b[1] == memoIn[0] && b[2] == memoIn[1] && b[3] == memoIn[2]) {
      b[1] = memoOut[0];
      b[2] = memoOut[1];
      b[3] = memoOut[2];
      continue;
    }
    // The pixel is converted in place, so the inputs are saved before the first output overwrites
    // them; in2 and in3 are still needed for their fractions.
    const uint32_t in1 = b[1], in2 = b[2], in3 = b[3];
    memoIn[0] = b[1];
    memoIn[1] = b[2];
    memoIn[2] = b[3];
    const uint8_t* node = d->grid + d->offset1[in1] + d->offset2[in2] + d->offset3[in3];
    uint32_t f = d->fraction[in1];
    // The two weights add up to 8. With fraction 3 and nodes 100 and 110 this is (502 + 332) >> 3
    // = 104. The sum is at most 2044, so the result never exceeds 255.
    b[1] = static_cast<uint8_t>((P[(kStep - f) * 256 + node[0]] + P[f * 256 + node[kStride1]]) >> 3);
    f = d->fraction[in2];
    b[2] = static_cast<uint8_t>((P[(kStep - f) * 256 + node[1]] + P[f * 256 + node[1 + kStride2]]) >> 3);
    f = d->fraction[in3];
    b[3] = static_cast<uint8_t>((P[(kStep - f) * 256 + node[2]] + P[f * 256 + node[2 + kStride3]]) >> 3);
    memoOut[0] = b[1];
    memoOut[1] = b[2];
    memoOut[2] = b[3];
  }
  return ORX_OK;
}

// Frees the grid along with the block, since the prepare step took over the caller's pointer.
OrxStatus DisposeDirectRgbTable(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* d = static_cast<DirectRgbTableData*>(data);
  if (d == nullptr) return ORX_ERR_MISSING_DATA;
  Release(context, d->grid);
  Release(context, d);
  return ORX_OK;
}

}  // namespace orx
