// 3x5 matrix stage.
#include <algorithm>

#include "frame/context.h"
#include "stages/guarded_convert.h"
#include "stages/matrix3x5.h"
#include "stages/work_pixel.h"

namespace orx {
namespace {

constexpr uint32_t kMatrix3x5FirstBiasVersion = 0x01050000;
constexpr float kTermScale = 16.0f;
constexpr float kRoundingBias = 8.0f;  // one half in four fraction bits

}  // namespace

// For m = 1 and scale 16, the square table at i = 255 holds 65025 x 16 / 255 = 4080, which is 255
// x 16. The w squared term therefore spans the same 0..255 range as the linear ones.
void FillMatrix3x5Terms(int16_t* table, float m, uint16_t entries, float scale, float bias,
                        bool square, uint32_t dataVersion) {
  const float k = scale * m;
  if (square) {
    for (uint32_t i = 0; i < entries; ++i) {
      const float fi = static_cast<float>(i);
      const float ii = fi * fi;
      table[i] = GuardedTruncate<int16_t>(static_cast<long double>(ii) * k / 255.0L);
    }
    return;
  }
  // Every linear table leans 0.2 away from zero before truncation. Data written before the
  // bias version loses the bias of a first coefficient of 0 or below; stored files rely on it.
  float x;
  if (m > 0.0f) {
    x = static_cast<float>(bias + 0.2);
  } else if (dataVersion >= kMatrix3x5FirstBiasVersion) {
    // With m = -1 and bias 0 the running value goes -0.2, -16.2, -32.2 and truncates to 0, -16,
    // -32. The lean keeps a small float error from turning -16 into -15.
    x = static_cast<float>(bias - 0.2);
  } else {
    x = -0.2f;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    table[i] = GuardedTruncate<int16_t>(x);
    // The value is accumulated, not computed as i x k. The two round differently in single
    // precision, so swapping them could move entries by one.
    x = x + k;
  }
}

OrxStatus PrepareMatrix3x5(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr || params == nullptr) return ORX_ERR_MISSING_DATA;
  *data = nullptr;
  const auto& p = *static_cast<const Matrix3x5Params*>(params);
  // The inputs index 8-bit tables and the product term is normalised to the 0..255 scale.
  if (p.inputBits != 8 || p.outputBits < 1 || p.outputBits > 15) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  const uint16_t entries = static_cast<uint16_t>(1u << p.inputBits);
  ContextBlock record(context, Allocate(context, sizeof(Matrix3x5Data)));
  if (!record) return ORX_ERR_NO_MEMORY;
  ContextBlock terms(context, Allocate(context, 15ull * entries * sizeof(int16_t)));
  if (!terms) return ORX_ERR_NO_MEMORY;

  int16_t* tables = terms.as<int16_t>();
  for (int r = 0; r < 3; ++r) {
    for (int t = 0; t < 5; ++t) {
      // Only table 0 of a row carries the rounding bias. The five terms are summed before the
      // shift, so a bias in a second table would push the result up by another half.
      FillMatrix3x5Terms(tables + (5 * r + t) * entries, p.matrix[5 * r + t], entries,
                         kTermScale, t == 0 ? kRoundingBias : 0.0f, t == 4, p.dataVersion);
    }
  }
  auto* d = record.as<Matrix3x5Data>();
  d->terms = static_cast<int16_t*>(terms.release());
  d->entries = entries;
  d->shift = 4;
  d->productFlag = p.elementType == 10 ? 1 : 0;
  d->outMax = static_cast<uint16_t>((1u << p.outputBits) - 1u);
  // Eight output bits give outMax 255 and mask 0xFF00.
  d->mask = static_cast<uint16_t>(0xFFFFu << p.outputBits);
  *data = record.release();
  return ORX_OK;
}

OrxStatus ApplyMatrix3x5(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto* d = static_cast<const Matrix3x5Data*>(data);
  if (count == 0) return ORX_OK;
  if (d == nullptr || d->terms == nullptr) return ORX_ERR_MISSING_DATA;
  const uint32_t entries = d->entries;
  // The cast sign-extends the mask, 0xFF00 becoming 0xFFFFFF00, so the test below also sees
  // negative sums. This needs bit 15 set, which the limit of 15 output bits in the prepare
  // ensures.
  const int32_t mask = static_cast<int16_t>(d->mask);
  const int32_t outMax = d->outMax;
  auto* px = static_cast<WorkPixel4*>(pixels);
  const uint32_t top = entries - 1;
  for (uint32_t n = 0; n < count; ++n) {
    uint16_t* slot = px[n].slot;
    // Values come from 8-bit stages; the limit keeps a float pipeline's buffer, which a
    // private sequence can hand this stage, inside the tables.
    const uint32_t c1 = std::min<uint32_t>(slot[1], top);
    const uint32_t c2 = std::min<uint32_t>(slot[2], top);
    const uint32_t c3 = std::min<uint32_t>(slot[3], top);
    uint32_t w;
    if (d->productFlag != 0) {
      // The largest product, 255 cubed = 16581375, fits in 32 bits and gives 255. Adding 32512,
      // half the divisor, rounds to the nearest value.
      w = (c1 * c2 * c3 + 32512u) / 65025u;
    } else {
      w = c1 < c2 ? c1 : c2;
      if (c3 < w) w = c3;
    }
    int32_t s[3];
    for (uint32_t r = 0; r < 3; ++r) {
      const int16_t* row = d->terms + 5 * r * entries;
      // Five 16-bit terms cannot overflow the 32-bit sum. With an identity matrix and c1 = 200,
      // the first row gives 3208, and 3208 >> 4 is 200.
      int32_t sum = row[c1] + row[entries + c2] + row[2 * entries + c3] + row[3 * entries + w] +
                    row[4 * entries + w];
      sum >>= d->shift;
      // Any bit above the output range means the sum left it: with eight output bits, 300 becomes
      // 255 and -1 becomes 0.
      if ((sum & mask) != 0) sum = sum < 0 ? 0 : outMax;
      s[r] = sum;
    }
    slot[1] = static_cast<uint16_t>(s[0]);
    slot[2] = static_cast<uint16_t>(s[1]);
    slot[3] = static_cast<uint16_t>(s[2]);
  }
  return ORX_OK;
}

OrxStatus DisposeMatrix3x5(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* d = static_cast<Matrix3x5Data*>(data);
  if (d == nullptr) return ORX_ERR_MISSING_DATA;
  // The table pointer lives in the block, so the tables go first.
  Release(context, d->terms);
  Release(context, d);
  return ORX_OK;
}

}  // namespace orx
