// Working pixel records: the one kind of buffer every stage's apply operation works on.
// A record holds a pixel's channels right-aligned in its slots; its size follows the channel
// count of the data it holds at that point of the pipeline (4 slots for up to 4 channels,
// 10 slots for 5 to 10), so a stage whose two sides lie on different sides of 5 resizes the
// records of its buffer in place.
#ifndef ORX_STAGES_WORK_PIXEL_H
#define ORX_STAGES_WORK_PIXEL_H

#include <cstdint>

namespace orx {

template <typename Sample, unsigned Slots>
struct WorkRecord {
  using SampleType = Sample;
  static constexpr unsigned kSlots = Slots;
  Sample slot[Slots];
};

// 16-bit slots: 8-bit values by default, 11-bit on the 11-bit path and at an XYZ end, raw
// 16-bit while a transform samples itself.
using WorkPixel4 = WorkRecord<uint16_t, 4>;
using WorkPixel10 = WorkRecord<uint16_t, 10>;
// One byte per slot, for transforms collapsed into an 8-bit table.
using PackedWorkPixel4 = WorkRecord<uint8_t, 4>;
using PackedWorkPixel10 = WorkRecord<uint8_t, 10>;
// The float path's parallel buffer: each slot's value on the slot's own scale.
using FloatWorkPixel4 = WorkRecord<float, 4>;
using FloatWorkPixel10 = WorkRecord<float, 10>;

static_assert(sizeof(WorkPixel4) == 8 && sizeof(WorkPixel10) == 20);
static_assert(sizeof(PackedWorkPixel4) == 4 && sizeof(PackedWorkPixel10) == 10);
static_assert(sizeof(FloatWorkPixel4) == 16 && sizeof(FloatWorkPixel10) == 40);

// Slots per record for data of n channels, and the slot of its first channel.
constexpr unsigned SlotsForChannels(unsigned channels) { return channels >= 5 ? 10u : 4u; }
constexpr unsigned FirstSlotOfChannels(unsigned channels) {
  return SlotsForChannels(channels) - channels;
}

// Pixels per chunk that the engines hand to the stages.
inline constexpr uint16_t kChunkPixels = 1024;
inline constexpr uint16_t kChunkPixelsWide = 408;   // a side or the chain has 5+ channels
inline constexpr uint16_t kChunkPixelsFloat = 256;  // float path

}  // namespace orx

#endif  // ORX_STAGES_WORK_PIXEL_H
