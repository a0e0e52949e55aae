// Pieces shared by the appearance and adaptation stages: their precision limits, the neutral
// test and the guarded output codes.
#ifndef ORX_STAGES_APPEARANCE_COMMON_H
#define ORX_STAGES_APPEARANCE_COMMON_H

#include <cstdint>
#include <cstdlib>

#include "stages/guarded_convert.h"

namespace orx::appearance {

// The stages keep 2^bits - 1 in 16 bits and read it back as a signed number, so precisions
// beyond 15 bits (and 0) are refused rather than misread.
constexpr bool BitsSupported(uint16_t bits) { return bits >= 1 && bits <= 15; }
constexpr uint16_t MaxCode(uint16_t bits) { return static_cast<uint16_t>((1u << bits) - 1u); }

// Differences below this count as neutral: 12 for 11-bit data, 2 for 8-bit data.
constexpr int32_t NeutralThreshold(uint32_t entries) {
  return static_cast<int32_t>((entries >> 7) - (entries >> 9));
}
inline bool IsNeutral(uint32_t keepNeutral, int32_t s1, int32_t s2, int32_t s3, int32_t limit) {
  return keepNeutral != 0 && std::abs(s1 - s2) < limit && std::abs(s2 - s3) < limit;
}

// value rounded to a code and limited to max; a value that is not a number gives 0.
inline uint16_t OutputCode(float value, uint16_t max) {
  const uint32_t code = GuardedTruncate<uint32_t>(value + 0.5f);
  return static_cast<uint16_t>(code > max ? max : code);
}

// The output step of the floating-point appearance stages: v holds the three results on the
// scale where 100 is max (negatives and not-a-number count as 0); a neutral input gets their
// mean in all three slots, so that it stays neutral.
inline void StoreOutput(uint16_t* slot, float v[3], bool neutral, uint16_t max) {
  for (int k = 0; k < 3; ++k) {
    if (!(v[k] > 0.0f)) v[k] = 0.0f;
  }
  if (neutral) {
    slot[1] = slot[2] = slot[3] =
        OutputCode((v[0] + v[1] + v[2]) * static_cast<float>(max) / 300.0f, max);
  } else {
    const float scale = static_cast<float>(max) / 100.0f;
    for (int k = 0; k < 3; ++k) slot[k + 1] = OutputCode(v[k] * scale, max);
  }
}

}  // namespace orx::appearance

#endif  // ORX_STAGES_APPEARANCE_COMMON_H
