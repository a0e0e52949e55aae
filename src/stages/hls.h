// HLS stages of private sequences, in 8-bit integer arithmetic: RGB or CMY to hue, lightness
// and saturation (codes 0 and 40), back (codes 41 and 2) and the hue remap (code 42). Hue is
// 0 to 255 for a full turn from red, lightness (max + min) / 2, saturation 0 to 255.
#ifndef ORX_STAGES_HLS_H
#define ORX_STAGES_HLS_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/stage_params.h"

namespace orx {

inline constexpr uint32_t kHueTableEntries = 1536;  // fine hue 0..1535 to 0..255
inline constexpr uint32_t kSextantTableBytes = 512;  // sextants, then fractions, by hue
inline constexpr uint32_t kHueRemapEntries = 256;

// No parameter record; the block is the hue table.
OrxStatus PrepareRgbToHls(Context* context, const void* params, void** data);
OrxStatus ApplyRgbToHls(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus ApplyCmyToHls(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeRgbToHls(Context* context, void* data);

// No parameter record; the block is the sextant table.
OrxStatus PrepareHlsToRgb(Context* context, const void* params, void** data);
OrxStatus ApplyHlsToRgb(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus ApplyHlsToCmy(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeHlsToRgb(Context* context, void* data);

// params: HueRemapPayload (the four anchors on the sextant scale). 1020 when the anchors are
// not numbers or map a hue outside the hue scale.
OrxStatus PrepareHueRemap(Context* context, const void* params, void** data);
OrxStatus ApplyHueRemap(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeHueRemap(Context* context, void* data);

}  // namespace orx

#endif  // ORX_STAGES_HLS_H
