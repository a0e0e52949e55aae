// One mover template over direction, sample type, slot type and record step; each member's
// arithmetic is a small conversion functor. Common strides run loops of their own, checked
// against the plain form that serves every stride.
#include "match/channel_movers.h"

#include <cmath>
#include <cstring>

namespace orx {

namespace {

// t = trunc(c x 255 + 0.5) of the float clamped to 0 to 1; NaN counts as 0.
inline uint32_t FloatTo8(float f) {
  double c = f;
  // The negated comparison is also true for NaN, which c <= 0.0 would let through to the integer
  // conversion, where the result is undefined. An input of 0.5 gives 127.5 + 0.5 = 128.
  if (!(c > 0.0)) c = 0.0;
  if (c > 1.0) c = 1.0;
  return static_cast<uint32_t>(c * 255.0 + 0.5);
}
// The 11-bit scale repeats the top bits of an 8-bit value, so 255 reaches 2047.
constexpr uint32_t Expand8To11(uint32_t v) { return (v << 3) | (v >> 5); }
// Repeats the top bits as Expand8To11 does, so 2047 becomes 65504 | 31 = 65535 and 0 stays 0. The
// mask keeps the result in 16 bits if a slot holds more than 2047.
constexpr uint32_t Expand11To16(uint32_t v) { return ((v << 5) | (v >> 6)) & 0xFFFF; }

// For moves where the number does not change and at most the storage width does: an 8-bit sample
// is zero-extended into a 16-bit slot.
struct Same {
  uint32_t operator()(uint32_t v) const { return v; }
};
// 128 becomes 1024 | 4 = 1028, and From11To8 brings it back to 128.
struct From8To11 {
  uint32_t operator()(uint32_t s) const { return Expand8To11(s); }
};
// Cuts rather than rounds: 0x80FF gives 0x80. A value made by repeating a byte, such as 0x8080,
// comes back exactly.
struct HighByte {
  uint32_t operator()(uint32_t s) const { return s >> 8; }
};
// Keeps the top 11 bits, so 65535 gives 2047, the same full scale that Expand8To11 reaches.
struct From16To11 {
  uint32_t operator()(uint32_t s) const { return s >> 5; }
};
struct FloatTo8Bit {
  uint32_t operator()(float f) const { return FloatTo8(f); }
};
// Goes through 8 bits first, so a float yields at most 256 different slot values: 0.5 becomes 128
// and then 1028.
struct FloatTo11Bit {
  uint32_t operator()(float f) const { return Expand8To11(FloatTo8(f)); }
};
struct LowByte {
  uint32_t operator()(uint32_t v) const { return v & 0xFF; }
};
// Dropping the three low bits undoes Expand8To11 exactly for all 256 byte values. The mask limits
// a slot above 2047 to its low bits.
struct From11To8 {
  uint32_t operator()(uint32_t v) const { return (v >> 3) & 0xFF; }
};
// For a slot of 0 to 255 this multiplies by 257, so 0x80 becomes 0x8080 and 255 reaches 65535; a
// plain shift would stop at 65280.
struct From8To16 {
  uint32_t operator()(uint32_t v) const { return (((v & 0xFF) << 8) | v) & 0xFFFF; }
};
struct From11To16 {
  uint32_t operator()(uint32_t v) const { return Expand11To16(v); }
};
// Needs no masks, unlike From8To16, because its slots are read as single bytes and cannot exceed
// 255.
struct ByteTo16 {
  uint32_t operator()(uint32_t b) const { return (b << 8) | b; }
};
// Serves both the 16-bit and the packed byte slots. The division is done in double and rounded
// once to float, so 255 gives exactly 1.0.
struct From8ToFloat {
  float operator()(uint32_t v) const { return static_cast<float>(v / 255.0); }
};
// Widening to 16 bits first makes 2047 become 65535 and therefore exactly 1.0.
struct From11ToFloat {
  float operator()(uint32_t v) const { return static_cast<float>(Expand11To16(v) / 65535.0); }
};

template <typename T>
inline T ReadAt(const uint8_t* p) {
  // Copying through memcpy keeps the access defined for any alignment and for buffers that really
  // hold another type; a cast pointer would promise both to the compiler. WriteAt does the same
  // for stores.
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}
template <typename T>
inline void WriteAt(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof(T));
}

// Strided accesses with gaps make the vectoriser extract and insert lanes one at a time,
// which runs slower than the scalar loop; the stride-specialised loops stay scalar.
#if defined(__clang__)
#define ORX_SCALAR_FUNCTION
#define ORX_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#elif defined(__GNUC__)
#define ORX_SCALAR_FUNCTION __attribute__((optimize("no-tree-vectorize")))
#define ORX_SCALAR_LOOP
#else
#define ORX_SCALAR_FUNCTION
#define ORX_SCALAR_LOOP
#endif

// kLoad: Sample at source (stride in samples) -> Slot at destination (kStep bytes apart);
// otherwise Slot at source -> Sample at destination.
template <bool kLoad, typename Sample, typename Slot, uint32_t kStep, typename Convert>
inline void MoveOne(const uint8_t* in, uint8_t* out, uintptr_t k, uintptr_t sampleStep) {
  const Convert convert;
  // Only the one slot or sample is written, and the bytes between steps stay untouched, so the
  // channels of a record or pixel can be moved by separate calls. For 8-bit samples at stride 3
  // and 8-byte records, pixel 2 is loaded from byte 6 into byte 16.
  if constexpr (kLoad) {
    WriteAt<Slot>(out + k * kStep, static_cast<Slot>(convert(ReadAt<Sample>(in + k * sampleStep))));
  } else {
    WriteAt<Sample>(out + k * sampleStep,
                    static_cast<Sample>(convert(ReadAt<Slot>(in + k * kStep))));
  }
}

// The plain form: one loop for any stride, and the reference for the others.
template <bool kLoad, typename Sample, typename Slot, uint32_t kStep, typename Convert>
void MoveChannelPlain(const void* source, void* destination, uint32_t count, uint32_t stride) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  // The stride is counted in samples, not bytes: stride 3 of 16-bit samples is a step of 6. It is
  // widened before the multiplication, so that where pointers have 64 bits a large stride does not
  // wrap at 32.
  const uintptr_t sampleStep = uintptr_t{stride} * sizeof(Sample);
  for (uintptr_t k = 0; k < count; ++k) {
    MoveOne<kLoad, Sample, Slot, kStep, Convert>(in, out, k, sampleStep);
  }
}

// A stride fixed at compile time, four pixels a round: the offsets fold into the addressing
// and the accesses of a round are independent.
template <bool kLoad, typename Sample, typename Slot, uint32_t kStep, typename Convert,
          uint32_t kStride>
ORX_SCALAR_FUNCTION void MoveStrided(const void* source, void* destination, uint32_t count) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  constexpr uintptr_t kSampleStep = uintptr_t{kStride} * sizeof(Sample);
  uintptr_t k = 0;
  // Runs only while four whole pixels are left, so nothing past count is touched: with count 10
  // the rounds start at 0 and 4, and k ends at 8.
  ORX_SCALAR_LOOP
  for (; k + 4 <= count; k += 4) {
    MoveOne<kLoad, Sample, Slot, kStep, Convert>(in, out, k, kSampleStep);
    MoveOne<kLoad, Sample, Slot, kStep, Convert>(in, out, k + 1, kSampleStep);
    MoveOne<kLoad, Sample, Slot, kStep, Convert>(in, out, k + 2, kSampleStep);
    MoveOne<kLoad, Sample, Slot, kStep, Convert>(in, out, k + 3, kSampleStep);
  }
  // Moves the zero to three pixels left over, continuing from the same k; for a count below 4 this
  // loop does all the work.
  ORX_SCALAR_LOOP
  for (; k < count; ++k) MoveOne<kLoad, Sample, Slot, kStep, Convert>(in, out, k, kSampleStep);
}

// Stores into planes (stride 1) write consecutive samples, which the vectoriser does well.
template <bool kLoad, typename Sample, typename Slot, uint32_t kStep, typename Convert>
void MoveToPlane(const void* source, void* destination, uint32_t count) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  // The sample step is the constant sizeof(Sample), which lets the compiler see that the stored
  // samples are adjacent. The slots are still read kStep bytes apart.
  for (uintptr_t k = 0; k < count; ++k) {
    MoveOne<kLoad, Sample, Slot, kStep, Convert>(in, out, k, sizeof(Sample));
  }
}

#undef ORX_SCALAR_FUNCTION
#undef ORX_SCALAR_LOOP

// Interleaved pixels of two to four channels and planes get loops of their own; every other
// stride runs the plain form.
template <bool kLoad, typename Sample, typename Slot, uint32_t kStep, typename Convert>
void MoveChannel(const void* source, void* destination, uint32_t count, uint32_t stride) {
  // Each case must give the same result as MoveChannelPlain. They share MoveOne, so a change to
  // the conversion or addressing there reaches all the loops at once.
  switch (stride) {
    case 1:
      // Only stores have consecutive output at stride 1. A load from a plane still writes into
      // records with gaps, so it takes the scalar strided loop below.
      if constexpr (!kLoad) {
        return MoveToPlane<kLoad, Sample, Slot, kStep, Convert>(source, destination, count);
      }
      return MoveStrided<kLoad, Sample, Slot, kStep, Convert, 1>(source, destination, count);
    case 2:
      return MoveStrided<kLoad, Sample, Slot, kStep, Convert, 2>(source, destination, count);
    case 3:
      return MoveStrided<kLoad, Sample, Slot, kStep, Convert, 3>(source, destination, count);
    case 4:
      return MoveStrided<kLoad, Sample, Slot, kStep, Convert, 4>(source, destination, count);
    // Takes strides of 5 and more, and also 0, where the step is zero and a load copies the same
    // sample into each record.
    default:
      return MoveChannelPlain<kLoad, Sample, Slot, kStep, Convert>(source, destination, count,
                                                                   stride);
  }
}

}  // namespace

// Defines two functions per mover: the named one in namespace orx, which picks a loop by stride,
// and a Plain twin private to this source, which runs the reference loop. Both get the same
// template arguments, so their results can be compared directly.
#define ORX_MOVER(name, load, sample, slot, step, convert)                                   \
  void name(const void* source, void* destination, uint32_t count, uint32_t stride) {        \
    MoveChannel<load, sample, slot, step, convert>(source, destination, count, stride);      \
  }                                                                                          \
  namespace {                                                                                \
  void name##Plain(const void* source, void* destination, uint32_t count, uint32_t stride) { \
    MoveChannelPlain<load, sample, slot, step, convert>(source, destination, count, stride); \
  }                                                                                          \
  }
// The two record steps are four and ten slots: 8 and 20 bytes for 16-bit slots, 4 and 10 for byte
// slots. The Wide mover differs from its partner in that step alone.
#define ORX_MOVER_PAIR(name, load, sample, slot, step, wideStep, convert) \
  ORX_MOVER(name, load, sample, slot, step, convert)                      \
  ORX_MOVER(name##Wide, load, sample, slot, wideStep, convert)

// A slot type and its steps must be changed together, since the step is in bytes. The float movers
// use the single form and have no Wide partner, which is why the ten-slot tables hold a null row
// for them.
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

// [ten slots][sample kind][scale]; S is empty for the movers, Plain for their plain forms.
#define ORX_LOAD_TABLE(S)                                                                         \
  {                                                                                               \
    {                                                                                             \
        {&LoadSamples8To8##S, &LoadSamples8To11##S, &LoadSamples8ToPacked##S, nullptr},           \
        {&LoadSamples16To8##S, &LoadSamples16To11##S, &LoadSamples16ToPacked##S,                  \
         &LoadSamples16To16##S},                                                                  \
        {&LoadSamplesFloatTo8##S, &LoadSamplesFloatTo11##S, &LoadSamplesFloatToPacked##S,         \
         nullptr},                                                                                \
    },                                                                                            \
    {                                                                                             \
      {&LoadSamples8To8Wide##S, &LoadSamples8To11Wide##S, &LoadSamples8ToPackedWide##S, nullptr}, \
          {&LoadSamples16To8Wide##S, &LoadSamples16To11Wide##S, &LoadSamples16ToPackedWide##S,    \
           &LoadSamples16To16Wide##S},                                                            \
          {nullptr, nullptr, nullptr, nullptr},                                                   \
    }                                                                                             \
  }
// Lists its entries in the same order as the load table: rows for 8-bit, 16-bit and float samples,
// columns for 8-bit, 11-bit, packed and 16-bit slots. The last column is filled only for 16-bit
// samples.
#define ORX_STORE_TABLE(S)                                                                        \
  {                                                                                               \
    {                                                                                             \
        {&StoreSamples8To8##S, &StoreSamples11To8##S, &StoreSamplesPackedTo8##S, nullptr},        \
        {&StoreSamples8To16##S, &StoreSamples11To16##S, &StoreSamplesPackedTo16##S,               \
         &StoreSamples16To16##S},                                                                 \
        {&StoreSamples8ToFloat##S, &StoreSamples11ToFloat##S, &StoreSamplesPackedToFloat##S,      \
         nullptr},                                                                                \
    },                                                                                            \
    {                                                                                             \
      {&StoreSamples8To8Wide##S, &StoreSamples11To8Wide##S, &StoreSamplesPackedTo8Wide##S,        \
       nullptr},                                                                                  \
          {&StoreSamples8To16Wide##S, &StoreSamples11To16Wide##S, &StoreSamplesPackedTo16Wide##S, \
           &StoreSamples16To16Wide##S},                                                           \
          {nullptr, nullptr, nullptr, nullptr},                                                   \
    }                                                                                             \
  }
// The enumerators' integer values index these tables, so reordering SampleKind or MoverScale means
// reordering the rows or columns too. The signatures are all alike, so the compiler would not
// notice a mismatch.
constexpr ChannelMoverFn kLoadMovers[2][kSampleKindCount][kMoverScaleCount] = ORX_LOAD_TABLE();
constexpr ChannelMoverFn kStoreMovers[2][kSampleKindCount][kMoverScaleCount] = ORX_STORE_TABLE();
// Built from the same macro as kLoadMovers, so both have their nulls in the same places and an
// entry always has its reference at the same indices.
constexpr ChannelMoverFn kLoadMoversPlain[2][kSampleKindCount][kMoverScaleCount] =
    ORX_LOAD_TABLE(Plain);
constexpr ChannelMoverFn kStoreMoversPlain[2][kSampleKindCount][kMoverScaleCount] =
    ORX_STORE_TABLE(Plain);
#undef ORX_LOAD_TABLE
#undef ORX_STORE_TABLE

}  // namespace

// Returns null where no mover exists: float samples with ten slots, and the 16-bit scale with
// 8-bit or float samples. Both enum values must lie below their counts, as they index the table
// directly.
ChannelMoverFn LoadMover(SampleKind sample, MoverScale scale, bool tenSlots) {
  return kLoadMovers[tenSlots ? 1 : 0][static_cast<int>(sample)][static_cast<int>(scale)];
}
// Has the same null combinations as LoadMover. The mover returned takes records as source and
// samples as destination, and its stride still counts samples, not records.
ChannelMoverFn StoreMover(SampleKind sample, MoverScale scale, bool tenSlots) {
  return kStoreMovers[tenSlots ? 1 : 0][static_cast<int>(sample)][static_cast<int>(scale)];
}
// Gives the reference for the mover LoadMover returns for the same arguments: run on equal input
// with any stride, the two must write identical bytes.
ChannelMoverFn PlainLoadMover(SampleKind sample, MoverScale scale, bool tenSlots) {
  return kLoadMoversPlain[tenSlots ? 1 : 0][static_cast<int>(sample)][static_cast<int>(scale)];
}
ChannelMoverFn PlainStoreMover(SampleKind sample, MoverScale scale, bool tenSlots) {
  return kStoreMoversPlain[tenSlots ? 1 : 0][static_cast<int>(sample)][static_cast<int>(scale)];
}

}  // namespace orx
