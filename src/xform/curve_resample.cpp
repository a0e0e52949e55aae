// Resampling and inversion of curve tables.
#include "xform/curve_resample.h"

#include "profile/icc_layout.h"

namespace orx {

int32_t IsIdentityCurveMft1(const void* table, uint32_t entries, uint32_t format,
                            uint16_t channels) {
  if (format != icc::kTypeLut8) return 0;
  const auto* values = static_cast<const uint8_t*>(table);
  const uint32_t step = entries / 16;
  for (uint32_t c = 0; c < channels; ++c) {
    const uint8_t* curve = values + uint64_t{c} * entries;
    if (curve[0] != 0) return 0;
    if (step == 0) continue;
    for (uint32_t i = step - 1; i < entries; i += step) {
      if (curve[i] != i) return 0;
    }
  }
  return -1;
}

}  // namespace orx
