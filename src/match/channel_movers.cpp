// One mover loop over direction, sample type, slot type and record step; each member's
// arithmetic is a small conversion functor.
#include "match/channel_movers.h"

#include <cmath>
#include <cstring>

namespace orx {

namespace {

// t = trunc(c x 255 + 0.5) of the float clamped to 0 to 1; NaN counts as 0.
inline uint32_t FloatTo8(float f) {
  double c = f;
  if (!(c > 0.0)) c = 0.0;
  if (c > 1.0) c = 1.0;
  return static_cast<uint32_t>(c * 255.0 + 0.5);
}
// The 11-bit scale repeats the top bits of an 8-bit value, so 255 reaches 2047.
constexpr uint32_t Expand8To11(uint32_t v) { return (v << 3) | (v >> 5); }
constexpr uint32_t Expand11To16(uint32_t v) { return ((v << 5) | (v >> 6)) & 0xFFFF; }

struct Same {
  uint32_t operator()(uint32_t v) const { return v; }
};
struct From8To11 {
  uint32_t operator()(uint32_t s) const { return Expand8To11(s); }
};
struct HighByte {
  uint32_t operator()(uint32_t s) const { return s >> 8; }
};
struct From16To11 {
  uint32_t operator()(uint32_t s) const { return s >> 5; }
};
struct FloatTo8Bit {
  uint32_t operator()(float f) const { return FloatTo8(f); }
};
struct FloatTo11Bit {
  uint32_t operator()(float f) const { return Expand8To11(FloatTo8(f)); }
};
struct LowByte {
  uint32_t operator()(uint32_t v) const { return v & 0xFF; }
};
struct From11To8 {
  uint32_t operator()(uint32_t v) const { return (v >> 3) & 0xFF; }
};
struct From8To16 {
  uint32_t operator()(uint32_t v) const { return (((v & 0xFF) << 8) | v) & 0xFFFF; }
};
struct From11To16 {
  uint32_t operator()(uint32_t v) const { return Expand11To16(v); }
};
struct ByteTo16 {
  uint32_t operator()(uint32_t b) const { return (b << 8) | b; }
};
struct From8ToFloat {
  float operator()(uint32_t v) const { return static_cast<float>(v / 255.0); }
};
struct From11ToFloat {
  float operator()(uint32_t v) const { return static_cast<float>(Expand11To16(v) / 65535.0); }
};

template <typename T>
inline T ReadAt(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}
template <typename T>
inline void WriteAt(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof(T));
}

// kLoad: Sample at source (stride in samples) -> Slot at destination (kStep bytes apart);
// otherwise Slot at source -> Sample at destination.
template <bool kLoad, typename Sample, typename Slot, uint32_t kStep, typename Convert>
void MoveChannel(const void* source, void* destination, uint32_t count, uint32_t stride) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  const uintptr_t sampleStep = uintptr_t{stride} * sizeof(Sample);
  const Convert convert;
  for (uint32_t k = 0; k < count; ++k) {
    if constexpr (kLoad) {
      WriteAt<Slot>(out, static_cast<Slot>(convert(ReadAt<Sample>(in))));
      in += sampleStep;
      out += kStep;
    } else {
      WriteAt<Sample>(out, static_cast<Sample>(convert(ReadAt<Slot>(in))));
      in += kStep;
      out += sampleStep;
    }
  }
}

}  // namespace

#define ORX_MOVER(name, load, sample, slot, step, convert)                              \
  void name(const void* source, void* destination, uint32_t count, uint32_t stride) {   \
    MoveChannel<load, sample, slot, step, convert>(source, destination, count, stride); \
  }
#define ORX_MOVER_PAIR(name, load, sample, slot, step, wideStep, convert) \
  ORX_MOVER(name, load, sample, slot, step, convert)                      \
  ORX_MOVER(name##Wide, load, sample, slot, wideStep, convert)

ORX_MOVER_PAIR(LoadSamples8To8, true, uint8_t, uint16_t, 8, 20, Same)
ORX_MOVER_PAIR(LoadSamples8To11, true, uint8_t, uint16_t, 8, 20, From8To11)
ORX_MOVER_PAIR(LoadSamples8ToPacked, true, uint8_t, uint8_t, 4, 10, Same)
ORX_MOVER_PAIR(LoadSamples16To8, true, uint16_t, uint16_t, 8, 20, HighByte)
ORX_MOVER_PAIR(LoadSamples16To11, true, uint16_t, uint16_t, 8, 20, From16To11)
ORX_MOVER_PAIR(LoadSamples16ToPacked, true, uint16_t, uint8_t, 4, 10, HighByte)
ORX_MOVER_PAIR(LoadSamples16To16, true, uint16_t, uint16_t, 8, 20, Same)
ORX_MOVER(LoadSamplesFloatTo8, true, float, uint16_t, 8, FloatTo8Bit)
ORX_MOVER(LoadSamplesFloatTo11, true, float, uint16_t, 8, FloatTo11Bit)
ORX_MOVER(LoadSamplesFloatToPacked, true, float, uint8_t, 4, FloatTo8Bit)
ORX_MOVER_PAIR(StoreSamples8To8, false, uint8_t, uint16_t, 8, 20, LowByte)
ORX_MOVER_PAIR(StoreSamples11To8, false, uint8_t, uint16_t, 8, 20, From11To8)
ORX_MOVER_PAIR(StoreSamplesPackedTo8, false, uint8_t, uint8_t, 4, 10, Same)
ORX_MOVER_PAIR(StoreSamples8To16, false, uint16_t, uint16_t, 8, 20, From8To16)
ORX_MOVER_PAIR(StoreSamples11To16, false, uint16_t, uint16_t, 8, 20, From11To16)
ORX_MOVER_PAIR(StoreSamplesPackedTo16, false, uint16_t, uint8_t, 4, 10, ByteTo16)
ORX_MOVER_PAIR(StoreSamples16To16, false, uint16_t, uint16_t, 8, 20, Same)
ORX_MOVER(StoreSamples8ToFloat, false, float, uint16_t, 8, From8ToFloat)
ORX_MOVER(StoreSamples11ToFloat, false, float, uint16_t, 8, From11ToFloat)
ORX_MOVER(StoreSamplesPackedToFloat, false, float, uint8_t, 4, From8ToFloat)

#undef ORX_MOVER_PAIR
#undef ORX_MOVER

namespace {

// [ten slots][sample kind][scale]
constexpr ChannelMoverFn kLoadMovers[2][kSampleKindCount][kMoverScaleCount] = {
    {
        {&LoadSamples8To8, &LoadSamples8To11, &LoadSamples8ToPacked, nullptr},
        {&LoadSamples16To8, &LoadSamples16To11, &LoadSamples16ToPacked, &LoadSamples16To16},
        {&LoadSamplesFloatTo8, &LoadSamplesFloatTo11, &LoadSamplesFloatToPacked, nullptr},
    },
    {
        {&LoadSamples8To8Wide, &LoadSamples8To11Wide, &LoadSamples8ToPackedWide, nullptr},
        {&LoadSamples16To8Wide, &LoadSamples16To11Wide, &LoadSamples16ToPackedWide,
         &LoadSamples16To16Wide},
        {nullptr, nullptr, nullptr, nullptr},
    },
};
constexpr ChannelMoverFn kStoreMovers[2][kSampleKindCount][kMoverScaleCount] = {
    {
        {&StoreSamples8To8, &StoreSamples11To8, &StoreSamplesPackedTo8, nullptr},
        {&StoreSamples8To16, &StoreSamples11To16, &StoreSamplesPackedTo16, &StoreSamples16To16},
        {&StoreSamples8ToFloat, &StoreSamples11ToFloat, &StoreSamplesPackedToFloat, nullptr},
    },
    {
        {&StoreSamples8To8Wide, &StoreSamples11To8Wide, &StoreSamplesPackedTo8Wide, nullptr},
        {&StoreSamples8To16Wide, &StoreSamples11To16Wide, &StoreSamplesPackedTo16Wide,
         &StoreSamples16To16Wide},
        {nullptr, nullptr, nullptr, nullptr},
    },
};

}  // namespace

ChannelMoverFn LoadMover(SampleKind sample, MoverScale scale, bool tenSlots) {
  return kLoadMovers[tenSlots ? 1 : 0][static_cast<int>(sample)][static_cast<int>(scale)];
}
ChannelMoverFn StoreMover(SampleKind sample, MoverScale scale, bool tenSlots) {
  return kStoreMovers[tenSlots ? 1 : 0][static_cast<int>(sample)][static_cast<int>(scale)];
}

}  // namespace orx
