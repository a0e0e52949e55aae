// Channel movers: the inner loop of every pixmap transfer. A mover moves one channel of a run
// of pixels between a sample array and one slot of consecutive working records, converting
// between the sample's depth and the slot's scale. Samples may sit at any address.
#ifndef ORX_MATCH_CHANNEL_MOVERS_H
#define ORX_MATCH_CHANNEL_MOVERS_H

#include <cstdint>

namespace orx {

// (source, destination, count, stride): a load reads samples from source and writes the slot
// of record k at destination + k record steps; a store the other way round. The stride is in
// samples. A count of 0 does nothing.
using ChannelMoverFn = void (*)(const void* source, void* destination, uint32_t count,
                                uint32_t stride);

// Four-slot records (8-byte WorkPixel4, 4-byte PackedWorkPixel4) and ten-slot records
// (20-byte WorkPixel10, 10-byte PackedWorkPixel10, suffix Wide; 8- and 16-bit samples only).
#define ORX_CHANNEL_MOVERS(X)   \
  X(LoadSamples8To8)            \
  X(LoadSamples8To11)           \
  X(LoadSamples8ToPacked)       \
  X(LoadSamples16To8)           \
  X(LoadSamples16To11)          \
  X(LoadSamples16ToPacked)      \
  X(LoadSamples16To16)          \
  X(LoadSamplesFloatTo8)        \
  X(LoadSamplesFloatTo11)       \
  X(LoadSamplesFloatToPacked)   \
  X(StoreSamples8To8)           \
  X(StoreSamples11To8)          \
  X(StoreSamplesPackedTo8)      \
  X(StoreSamples8To16)          \
  X(StoreSamples11To16)         \
  X(StoreSamplesPackedTo16)     \
  X(StoreSamples16To16)         \
  X(StoreSamples8ToFloat)       \
  X(StoreSamples11ToFloat)      \
  X(StoreSamplesPackedToFloat)  \
  X(LoadSamples8To8Wide)        \
  X(LoadSamples8To11Wide)       \
  X(LoadSamples8ToPackedWide)   \
  X(LoadSamples16To8Wide)       \
  X(LoadSamples16To11Wide)      \
  X(LoadSamples16ToPackedWide)  \
  X(LoadSamples16To16Wide)      \
  X(StoreSamples8To8Wide)       \
  X(StoreSamples11To8Wide)      \
  X(StoreSamplesPackedTo8Wide)  \
  X(StoreSamples8To16Wide)      \
  X(StoreSamples11To16Wide)     \
  X(StoreSamplesPackedTo16Wide) \
  X(StoreSamples16To16Wide)

#define ORX_DECLARE_CHANNEL_MOVER(name) \
  void name(const void* source, void* destination, uint32_t count, uint32_t stride);
ORX_CHANNEL_MOVERS(ORX_DECLARE_CHANNEL_MOVER)
#undef ORX_DECLARE_CHANNEL_MOVER

// What a pixmap channel holds.
enum class SampleKind : uint8_t { k8Bit, k16Bit, kFloat };
inline constexpr int kSampleKindCount = 3;
// Sample size in bytes from a channel depth: 1, 2 or 4.
constexpr uint32_t SampleBytes(uint16_t bits) {
  const uint32_t bytes = (uint32_t{bits} + 7) / 8;
  return bytes == 1 ? 1 : bytes == 4 ? 4 : 2;
}
constexpr SampleKind SampleKindOf(uint16_t bits) {
  const uint32_t bytes = SampleBytes(bits);
  return bytes == 1 ? SampleKind::k8Bit : bytes == 4 ? SampleKind::kFloat : SampleKind::k16Bit;
}

// The slot side of a transfer: the three scales of match/pixmap.h and the raw 16-bit values
// of a transform sampling itself.
enum class MoverScale : uint8_t { k8Bit, k11Bit, kPacked, kRaw16 };
inline constexpr int kMoverScaleCount = 4;

// The mover for one channel, or null where none exists (float samples into ten-slot records,
// raw 16-bit slots with other than 16-bit samples).
ChannelMoverFn LoadMover(SampleKind sample, MoverScale scale, bool tenSlots);
ChannelMoverFn StoreMover(SampleKind sample, MoverScale scale, bool tenSlots);
// The same movers in their plain form (one loop for every stride): the reference the
// stride-specialised loops are checked against.
ChannelMoverFn PlainLoadMover(SampleKind sample, MoverScale scale, bool tenSlots);
ChannelMoverFn PlainStoreMover(SampleKind sample, MoverScale scale, bool tenSlots);

}  // namespace orx

#endif  // ORX_MATCH_CHANNEL_MOVERS_H
