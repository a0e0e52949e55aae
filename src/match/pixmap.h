// What transform construction uses of the matching engine, and the rules by which every
// transfer routine of the engine chooses its working record form and slot scale. The working
// pixel records are the stages' (stages/work_pixel.h).
#ifndef ORX_MATCH_PIXMAP_H
#define ORX_MATCH_PIXMAP_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/work_pixel.h"

namespace orx {

// The repeat-skipping record that ORX_EnableCache attaches to a transform.
struct RepeatCache;

// The word the engines hand to every transfer routine.
enum PixelIoModeBits : uint32_t {
  kIoCollapsed = 3,        // the transform's flag 1 or 2: collapsed into one table
  kIo11Bit = 16,           // the transform's flag 16
  kIoInputXyz = 0x1000,    // an 'XYZ ' input without flag 16
  kIoOutputXyz = 0x2000,   // an 'XYZ ' output without flag 16
  kIoSelfSampling = 0x4000,
};
uint32_t PixelIoMode(uint32_t xformFlags, uint32_t inputSpace, uint32_t outputSpace,
                     bool selfSampling);

// The slot scale and record form of one side.
enum class SlotScale : uint8_t {
  k8Bit,   // WorkPixel records, 0 to 255
  k11Bit,  // WorkPixel records, 0 to 2047
  kPacked, // PackedWorkPixel records, 0 to 255
};
inline constexpr int kSlotScaleCount = 3;

// Records are packed exactly when the transform is collapsed and neither the 11-bit path nor
// an XYZ end asks for wider slots.
constexpr bool RecordsPacked(uint32_t mode) {
  return (mode & kIoCollapsed) != 0 && (mode & (kIo11Bit | kIoInputXyz | kIoOutputXyz)) == 0;
}
constexpr SlotScale UnpackScale(uint32_t mode) {
  if ((mode & (kIo11Bit | kIoInputXyz)) != 0) return SlotScale::k11Bit;
  return RecordsPacked(mode) ? SlotScale::kPacked : SlotScale::k8Bit;
}
constexpr SlotScale PackScale(uint32_t mode) {
  if ((mode & (kIo11Bit | kIoOutputXyz)) != 0) return SlotScale::k11Bit;
  return RecordsPacked(mode) ? SlotScale::kPacked : SlotScale::k8Bit;
}
// A gamut check's output is never XYZ, so only the input end can widen its records.
constexpr SlotScale CheckScale(uint32_t mode) {
  if ((mode & kIo11Bit) != 0) return SlotScale::k11Bit;
  return (mode & kIoCollapsed) != 0 && (mode & kIoInputXyz) == 0 ? SlotScale::kPacked
                                                                 : SlotScale::k8Bit;
}
// The largest slot value at the output end: what the float path may hand back.
constexpr uint16_t OutputSlotLimit(uint32_t mode) {
  if ((mode & kIoSelfSampling) != 0) return 65535;
  return PackScale(mode) == SlotScale::k11Bit ? 2047 : 255;
}

// The float path's buffers: every u16 slot becomes the float of the same integer value, and
// back each float plus 0.5, truncated and limited to 0 to limit (NaN gives 0). A count of 0 or
// below does nothing.
void ConvertPixelsToFloat4(const WorkPixel4* source, FloatWorkPixel4* destination, int32_t count);
void ConvertPixelsToFloat10(const WorkPixel10* source, FloatWorkPixel10* destination,
                            int32_t count);
void ConvertFloatToPixels4(const FloatWorkPixel4* source, WorkPixel4* destination, int32_t count,
                           uint16_t limit);
void ConvertFloatToPixels10(const FloatWorkPixel10* source, WorkPixel10* destination,
                            int32_t count, uint16_t limit);

}  // namespace orx

#endif  // ORX_MATCH_PIXMAP_H
