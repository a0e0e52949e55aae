// HLS and hue-remap stages.
#include <algorithm>
#include <cmath>

#include "frame/context.h"
#include "stages/guarded_convert.h"
#include "stages/hls.h"
#include "stages/work_pixel.h"

namespace orx {
namespace {

constexpr uint32_t kSextantFractions = 256;  // offset of the fractions in the sextant table
constexpr uint32_t kMaxHue = 255;

OrxStatus PrepareTable(Context* context, void** data, uint32_t bytes, void (*fill)(uint8_t*)) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  *data = nullptr;
  auto* table = static_cast<uint8_t*>(Allocate(context, bytes));
  if (table == nullptr) return ORX_ERR_NO_MEMORY;
  fill(table);
  *data = table;
  return ORX_OK;
}

void FillHueTable(uint8_t* table) {
  for (uint32_t i = 0; i < kHueTableEntries; ++i) {
    table[i] = static_cast<uint8_t>(static_cast<double>(i) / 1535.0 * 255.0 + 0.5);
  }
}

void FillSextantTable(uint8_t* table) {
  for (uint32_t i = 0; i < 255; ++i) {
    const float v = static_cast<float>(static_cast<double>(i) / 255.0 * 6.0);
    const float whole = std::trunc(v);
    table[i] = static_cast<uint8_t>(whole);
    table[kSextantFractions + i] =
        static_cast<uint8_t>(static_cast<float>(v - whole) * 255.0f + 0.5f);
  }
  // A full turn is the end of the last sextant, not the start of a seventh.
  table[255] = 5;
  table[kSextantFractions + 255] = 255;
}

// Slot 1 of a pixel as an index into a table of 256 hues. Values come from an 8-bit stage;
// the limit keeps a float buffer of a private sequence's float pipeline inside the table.
inline uint32_t HueIndex(uint16_t value) { return value > kMaxHue ? kMaxHue : value; }

template <bool kFromCmy>
OrxStatus ApplyToHls(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  const auto* hue = static_cast<const uint8_t*>(data);
  auto* px = static_cast<WorkPixel4*>(pixels);
  for (uint32_t n = 0; n < count; ++n) {
    uint16_t* slot = px[n].slot;
    int32_t r = slot[1], g = slot[2], b = slot[3];
    if (kFromCmy) {
      r = 255 - r;
      g = 255 - g;
      b = 255 - b;
    }
    const int32_t max = std::max(r, std::max(g, b));
    const int32_t min = std::min(r, std::min(g, b));
    const int32_t lightness = (max + min) >> 1;
    const int32_t d = max - min;
    int32_t saturation = 0;
    int32_t fine = 0;
    if (d != 0) {
      const int32_t sum = max + min > 255 ? 510 - max - min : max + min;
      saturation = std::min(255, d * 256 / sum);
      if (r == max) {
        fine = (g - b) * 256 / d;
      } else if (g == max) {
        fine = (b - r) * 256 / d + 512;
      } else {
        fine = (r - g) * 256 / d + 1024;
      }
      if (fine < 0) fine += 1535;
    }
    slot[1] = hue[fine];
    slot[2] = static_cast<uint16_t>(lightness);
    slot[3] = static_cast<uint16_t>(saturation);
  }
  return ORX_OK;
}

template <bool kToCmy>
OrxStatus ApplyFromHls(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  const auto* sextants = static_cast<const uint8_t*>(data);
  auto* px = static_cast<WorkPixel4*>(pixels);
  for (uint32_t n = 0; n < count; ++n) {
    uint16_t* slot = px[n].slot;
    const uint32_t h = HueIndex(slot[1]);
    const uint32_t l = slot[2];
    const uint32_t s = slot[3];
    uint32_t rgb[3];
    if (s == 0) {
      rgb[0] = rgb[1] = rgb[2] = l;
    } else {
      const uint32_t q = l < 128 ? (s * l + 128) >> 8 : ((255 - l) * s + 128) >> 8;
      const uint32_t max = l + q;
      const uint32_t min = l - q;
      const uint32_t t = (sextants[kSextantFractions + h] * 2 * q + 128) >> 8;
      const uint32_t rising = min + t;
      const uint32_t falling = max - t;
      // Per sextant, which of max, min, rising and falling each of R, G, B takes.
      const uint32_t values[4] = {max, min, rising, falling};
      static constexpr uint8_t kPick[6][3] = {{0, 2, 1}, {3, 0, 1}, {1, 0, 2},
                                              {1, 3, 0}, {2, 1, 0}, {0, 1, 3}};
      const uint8_t* pick = kPick[sextants[h]];
      for (int c = 0; c < 3; ++c) rgb[c] = values[pick[c]];
    }
    for (int c = 0; c < 3; ++c) {
      slot[c + 1] = static_cast<uint16_t>(kToCmy ? 255 - rgb[c] : rgb[c]);
    }
  }
  return ORX_OK;
}

OrxStatus DisposeTable(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  Release(context, data);
  return ORX_OK;
}

}  // namespace

OrxStatus PrepareRgbToHls(Context* context, const void*, void** data) {
  return PrepareTable(context, data, kHueTableEntries, FillHueTable);
}
OrxStatus ApplyRgbToHls(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyToHls<false>(context, pixels, data, count);
}
OrxStatus ApplyCmyToHls(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyToHls<true>(context, pixels, data, count);
}
OrxStatus DisposeRgbToHls(Context* context, void* data) { return DisposeTable(context, data); }

OrxStatus PrepareHlsToRgb(Context* context, const void*, void** data) {
  return PrepareTable(context, data, kSextantTableBytes, FillSextantTable);
}
OrxStatus ApplyHlsToRgb(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyFromHls<false>(context, pixels, data, count);
}
OrxStatus ApplyHlsToCmy(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyFromHls<true>(context, pixels, data, count);
}
OrxStatus DisposeHlsToRgb(Context* context, void* data) { return DisposeTable(context, data); }

OrxStatus PrepareHueRemap(Context* context, const void* params, void** data) {
  if (context == nullptr) {
    if (data != nullptr) *data = nullptr;
    return ORX_ERR_NO_CONTEXT;
  }
  if (data == nullptr || params == nullptr) return ORX_ERR_MISSING_DATA;
  *data = nullptr;
  const float* p = static_cast<const HueRemapPayload*>(params)->anchors;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(p[i])) return ORX_ERR_BAD_PROFILE;
  }
  // Build the table first: anchors that would send a hue off the 256-entry hue scale (and so
  // past the sextant table of the HLS-to-RGB stage) are refused before anything is allocated.
  uint16_t table[kHueRemapEntries];
  for (uint32_t i = 0; i < kHueRemapEntries; ++i) {
    const double h = static_cast<double>(i) / 255.0 * 6.0;
    const float hs = static_cast<float>(h);
    double moved = h;
    if (p[0] < hs && hs < p[1]) {
      if (hs < p[3]) {
        const float r1 = (p[2] - p[0]) / (p[3] - p[0]);
        moved = p[2] - (p[3] - hs) * r1;
      } else {
        const float r2 = (p[1] - p[2]) / (p[1] - p[3]);
        moved = p[2] + (hs - p[3]) * r2;
      }
    }
    if (moved < 0.0) moved += 6.0;
    const float entry = static_cast<float>(moved / 6.0 * 255.0 + 0.5);
    if (!(entry >= 0.0f && entry < static_cast<float>(kMaxHue + 1))) return ORX_ERR_BAD_PROFILE;
    table[i] = static_cast<uint16_t>(entry);
  }
  auto* block = static_cast<uint16_t*>(Allocate(context, sizeof table));
  if (block == nullptr) return ORX_ERR_NO_MEMORY;
  for (uint32_t i = 0; i < kHueRemapEntries; ++i) block[i] = table[i];
  *data = block;
  return ORX_OK;
}

OrxStatus ApplyHueRemap(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return ORX_ERR_MISSING_DATA;
  const auto* table = static_cast<const uint16_t*>(data);
  auto* px = static_cast<WorkPixel4*>(pixels);
  for (uint32_t n = 0; n < count; ++n) px[n].slot[1] = table[HueIndex(px[n].slot[1])];
  return ORX_OK;
}

OrxStatus DisposeHueRemap(Context* context, void* data) { return DisposeTable(context, data); }

}  // namespace orx
