// Packed RGB pixels: 5-5-5 and 5-6-5 in 16-bit words, 10-10-10 in 32-bit words, moved through
// a temporary buffer of three values per pixel and the channel movers.
#include <array>
#include <cstring>

#include "frame/context.h"
#include "match/channel_movers.h"
#include "match/pixmap.h"
#include "match/pixmap_walk.h"

namespace orx {

namespace {

// Nearest integers; none of these quotients falls on a half.
template <uint32_t kEntries, uint32_t kFrom, uint32_t kTo>
constexpr std::array<uint8_t, kEntries> ScaleTable() {
  std::array<uint8_t, kEntries> table{};
  for (uint32_t i = 0; i < kEntries; ++i) {
    // Integer rounding: adding kFrom to the doubled product and dividing by 2 * kFrom gives i *
    // kTo / kFrom plus one half, cut off. For 5 bits to 8, entry 16 is (2 * 16 * 255 + 31) / 62 =
    // 8191 / 62 = 132.
    table[i] = static_cast<uint8_t>((2 * i * kTo + kFrom) / (2 * kFrom));
  }
  return table;
}
// Each table has one entry per value of its source scale, so a masked field or a byte is a valid
// index without a range test. A 5- or 6-bit field taken to 8 bits and back returns unchanged,
// since the rounding error of at most half an 8-bit step shrinks on the way down.
constexpr auto kTable5To8 = ScaleTable<32, 31, 255>();
constexpr auto kTable6To8 = ScaleTable<64, 63, 255>();
constexpr auto kTable8To5 = ScaleTable<256, 255, 31>();
constexpr auto kTable8To6 = ScaleTable<256, 255, 63>();
static_assert(kTable5To8[16] == 132 && kTable8To5[128] == 16 && kTable8To6[255] == 63);

constexpr std::array<uint8_t, 1024> Table10To8() {
  std::array<uint8_t, 1024> table{};
  for (uint32_t i = 0; i < 1024; ++i) table[i] = static_cast<uint8_t>(i * 255 / 1023.0 + 0.5);
  return table;
}
constexpr std::array<uint16_t, 256> Table8To10() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint16_t>(i * 1023 / 255.0 + 0.5);
  return table;
}
// 10 bits do not survive the 8-bit scale, four fields or so share one byte, but 8-bit values do
// survive 10 bits: 128 becomes 514, and 514 becomes 128 again.
constexpr auto kTable10To8 = Table10To8();
constexpr auto kTable8To10 = Table8To10();
static_assert(kTable10To8[512] == 128 && kTable8To10[128] == 514 && kTable8To10[255] == 1023);

// The fields of each layout, fixed at compile time so a whole word decodes in one pass.
template <PackedLayout kLayout>
struct Fields;
// Channel 0 takes the highest bits in all three layouts; here it is bits 15 to 11, channel 1 bits
// 10 to 6 and channel 2 bits 5 to 1.
template <>
struct Fields<PackedLayout::k555> {  // bit 0 spare
  using Word = uint16_t;
  static constexpr uint32_t kShift[3] = {11, 6, 1};
  static constexpr uint32_t kBits[3] = {5, 5, 5};
};
template <>
struct Fields<PackedLayout::k565> {
  using Word = uint16_t;
  static constexpr uint32_t kShift[3] = {11, 5, 0};
  static constexpr uint32_t kBits[3] = {5, 6, 5};
};
template <>
struct Fields<PackedLayout::k101010> {  // bits 1 and 0 spare
  using Word = uint32_t;
  static constexpr uint32_t kShift[3] = {22, 12, 2};
  static constexpr uint32_t kBits[3] = {10, 10, 10};
};

// A field on the 8-bit scale, and back.
template <uint32_t kBits>
uint32_t FieldTo8(uint32_t field) {
  if constexpr (kBits == 5) return kTable5To8[field];
  if constexpr (kBits == 6) return kTable6To8[field];
  if constexpr (kBits == 10) return kTable10To8[field];
}
template <uint32_t kBits>
uint32_t FieldFrom8(uint32_t value) {
  if constexpr (kBits == 5) return kTable8To5[value];
  if constexpr (kBits == 6) return kTable8To6[value];
  if constexpr (kBits == 10) return kTable8To10[value];
}
// A field on the 16-bit scale, and back.
template <uint32_t kBits>
uint32_t FieldTo16(uint32_t field) {
  if constexpr (kBits == 10) {
    // The top four bits are repeated below the field so that both ends of the scale are met: 0
    // stays 0, 1023 becomes 65472 | 63 = 65535, and 512 becomes 32768 | 32 = 32800.
    return (field << 6) | (field >> 4);
  } else {
    // Multiplying by 257 writes the byte twice, so 255 becomes 65535. A 5-bit 16 goes to 132 and
    // then to 33924.
    return FieldTo8<kBits>(field) * 257;
  }
}
template <uint32_t kBits>
uint32_t FieldFrom16(uint32_t value) {
  if constexpr (kBits == 10) {
    // The low bits are dropped, not rounded. This undoes FieldTo16 exactly, as its added bits lie
    // below the shift: 32800 >> 6 is 512 again.
    return value >> 6;
  } else {
    // The high byte of v * 257 is v itself, so a value made by FieldTo16 finds its old field
    // again.
    return FieldFrom8<kBits>(value >> 8);
  }
}

// One chunk of the walk: its layout, its number of pixels n and the pixmap position of its first
// pixel.
struct PackedChunk {
  PackedLayout layout;
  uint32_t n;
  uint32_t first;
};

// Shared start of both directions. The index is the number of pixels already handled, not a
// position: with backwards set, ChunkFirst turns it into one counted from the end, for which it
// needs n, so n is worked out first. The layout is checked before the callers allocate anything.
OrxStatus BeginChunk(Context* context, const PixmapView& view, uint32_t index, bool backwards,
                     uint32_t chunkSize, PackedChunk* chunk) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (view.layoutSelector == 0) return ORX_ERR_CANNOT_COMPLETE;
  const OrxStatus status = PackedRgbLayout(view, &chunk->layout);
  if (status != ORX_OK) return status;
  chunk->n = ChunkPixels(view, index, chunkSize);
  chunk->first = ChunkFirst(view, index, chunk->n, backwards);
  return ORX_OK;
}

// Calls word(pixel address, record) for each pixel of the chunk; the pixel stride of a packed
// layout is its word size.
template <uint32_t kStride, typename Word>
void ForEachWord(const PixmapView& view, const PackedChunk& chunk, Word&& word) {
  // A segment is a stretch of pixels that lie kStride bytes apart. The record number runs on from
  // one segment to the next, so records stay dense even where the pixmap has gaps between rows.
  ForEachSegment(view, view.rectMode == 0, chunk.first, chunk.n, kStride,
                 [&](uint64_t offset, uint32_t record, uint32_t pixels) {
                   uint8_t* p = view.address[0] + static_cast<uintptr_t>(offset);
                   for (uint32_t k = 0; k < pixels; ++k)
                     word(p + uintptr_t{k} * kStride, record + k);
                 });
}

// Three values per pixel from the words: 8-bit values, or 16-bit ones with route16.
template <PackedLayout kLayout, bool kRoute16>
void DecodeWords(const PixmapView& view, const PackedChunk& chunk, uint8_t* bytes) {
  using F = Fields<kLayout>;
  using Word = typename F::Word;
  // The word is copied out with memcpy, so pixel addresses need not be aligned to the word size.
  // The bytes are taken in the machine's own order.
  ForEachWord<sizeof(Word)>(view, chunk, [bytes](const uint8_t* p, uint32_t j) {
    Word word;
    std::memcpy(&word, p, sizeof(Word));
    const uint32_t w = word;
    // Masking after the shift removes the neighbouring fields and any spare bits. The 5-6-5 word
    // 0xF800 gives 31, 0, 0, which the 8-bit route stores as 255, 0, 0.
    const uint32_t f0 = (w >> F::kShift[0]) & ((1u << F::kBits[0]) - 1);
    const uint32_t f1 = (w >> F::kShift[1]) & ((1u << F::kBits[1]) - 1);
    const uint32_t f2 = (w >> F::kShift[2]) & ((1u << F::kBits[2]) - 1);
    if constexpr (kRoute16) {
      const uint16_t v[3] = {static_cast<uint16_t>(FieldTo16<F::kBits[0]>(f0)),
                             static_cast<uint16_t>(FieldTo16<F::kBits[1]>(f1)),
                             static_cast<uint16_t>(FieldTo16<F::kBits[2]>(f2))};
      std::memcpy(bytes + uintptr_t{j} * 6, v, 6);
    } else {
      uint8_t* out = bytes + uintptr_t{j} * 3;
      out[0] = static_cast<uint8_t>(FieldTo8<F::kBits[0]>(f0));
      out[1] = static_cast<uint8_t>(FieldTo8<F::kBits[1]>(f1));
      out[2] = static_cast<uint8_t>(FieldTo8<F::kBits[2]>(f2));
    }
  });
}

// The words from three values per pixel.
template <PackedLayout kLayout, bool kRoute16>
void EncodeWords(const PixmapView& view, const PackedChunk& chunk, const uint8_t* bytes) {
  using F = Fields<kLayout>;
  using Word = typename F::Word;
  ForEachWord<sizeof(Word)>(view, chunk, [bytes](uint8_t* p, uint32_t j) {
    // Each conversion yields at most the field's largest value, so the shifted fields cannot run
    // into each other and need no mask.
    uint32_t f0, f1, f2;
    if constexpr (kRoute16) {
      uint16_t v[3];
      std::memcpy(v, bytes + uintptr_t{j} * 6, 6);
      f0 = FieldFrom16<F::kBits[0]>(v[0]);
      f1 = FieldFrom16<F::kBits[1]>(v[1]);
      f2 = FieldFrom16<F::kBits[2]>(v[2]);
    } else {
      const uint8_t* in = bytes + uintptr_t{j} * 3;
      f0 = FieldFrom8<F::kBits[0]>(in[0]);
      f1 = FieldFrom8<F::kBits[1]>(in[1]);
      f2 = FieldFrom8<F::kBits[2]>(in[2]);
    }
    // Spare bits are written as 0, whatever the destination held there. In 5-6-5 the bytes 255,
    // 128, 0 become the fields 31, 32, 0 and the word 0xF800 | 0x0400 = 0xFC00.
    const auto word =
        static_cast<Word>((f0 << F::kShift[0]) | (f1 << F::kShift[1]) | (f2 << F::kShift[2]));
    std::memcpy(p, &word, sizeof(Word));
  });
}

// The layout is chosen once per chunk, which leaves the pixel loop with constant shifts and
// tables. A new layout needs a Fields specialisation and a case both here and in EncodeChunk.
template <bool kRoute16>
void DecodeChunk(const PixmapView& view, const PackedChunk& chunk, uint8_t* bytes) {
  switch (chunk.layout) {
    case PackedLayout::k555:
      return DecodeWords<PackedLayout::k555, kRoute16>(view, chunk, bytes);
    case PackedLayout::k565:
      return DecodeWords<PackedLayout::k565, kRoute16>(view, chunk, bytes);
    case PackedLayout::k101010:
      return DecodeWords<PackedLayout::k101010, kRoute16>(view, chunk, bytes);
  }
}
template <bool kRoute16>
void EncodeChunk(const PixmapView& view, const PackedChunk& chunk, const uint8_t* bytes) {
  switch (chunk.layout) {
    case PackedLayout::k555:
      return EncodeWords<PackedLayout::k555, kRoute16>(view, chunk, bytes);
    case PackedLayout::k565:
      return EncodeWords<PackedLayout::k565, kRoute16>(view, chunk, bytes);
    case PackedLayout::k101010:
      return EncodeWords<PackedLayout::k101010, kRoute16>(view, chunk, bytes);
  }
}

// Slot c + 1 of the first four-slot record.
uint8_t* SlotOf(void* records, uint32_t channel, bool packedRecords) {
  // Slots are 1 byte wide in packed records and 2 bytes otherwise, so channel 2 starts at byte 3
  // or at byte 6.
  return static_cast<uint8_t*>(records) + (1 + channel) * (packedRecords ? 1 : 2);
}

}  // namespace

OrxStatus UnpackPackedRgbView(Context* context, const PixmapView& source, void* records,
                              uint32_t start, bool backwards, uint32_t* count, uint32_t chunkSize,
                              uint32_t mode, bool route16) {
  PackedChunk chunk;
  OrxStatus status = BeginChunk(context, source, start, backwards, chunkSize, &chunk);
  if (status != ORX_OK) return status;
  const uint32_t valueBytes = route16 ? 2 : 1;
  // Sized for the full chunk size rather than chunk.n, with the product taken in 64 bits so that
  // it cannot wrap. A chunk size of 1000 takes 3000 bytes, or 6000 on the 16-bit route.
  ContextBlock values(context, Allocate(context, uint64_t{chunkSize} * 3 * valueBytes));
  if (!values) return ORX_ERR_NO_MEMORY;
  auto* bytes = values.as<uint8_t>();
  if (route16) {
    DecodeChunk<true>(source, chunk, bytes);
  } else {
    DecodeChunk<false>(source, chunk, bytes);
  }
  // The 16-bit route rules out packed records even when a collapse bit is set, because its movers
  // fill 16-bit slots. On the 8-bit route the mode's wider-slot bits are not looked at, so the
  // caller must have chosen the route to suit them.
  const bool packedRecords = !route16 && (mode & kIoCollapsed) != 0;
  ChannelMoverFn mover = &LoadSamples8To8;
  if (route16) {
    mover = (mode & (kIo11Bit | kIoInputXyz)) != 0 ? &LoadSamples16To11 : &LoadSamples16To8;
  } else if (packedRecords) {
    mover = &LoadSamples8ToPacked;
  }
  // The values lie interleaved, so channel c starts c values in and its next sample is 3 values
  // further on.
  for (uint32_t c = 0; c < 3; ++c) {
    mover(bytes + c * valueBytes, SlotOf(records, c, packedRecords), chunk.n, 3);
  }
  *count = chunk.n;
  // The count is set after the last error exit, so a failed call leaves the caller's value as it
  // was.
  return ORX_OK;
}

OrxStatus PackPackedRgbView(Context* context, const void* records, const PixmapView& destination,
                            uint32_t* done, bool backwards, uint32_t chunkSize, uint32_t mode,
                            bool route16) {
  PackedChunk chunk;
  // *done serves as the start index here and is advanced at the end, once the words are written.
  OrxStatus status = BeginChunk(context, destination, *done, backwards, chunkSize, &chunk);
  if (status != ORX_OK) return status;
  const uint32_t valueBytes = route16 ? 2 : 1;
  ContextBlock values(context, Allocate(context, uint64_t{chunkSize} * (route16 ? 6 : 4)));
  if (!values) return ORX_ERR_NO_MEMORY;
  auto* bytes = values.as<uint8_t>();
  const bool packedRecords = !route16 && (mode & kIoCollapsed) != 0;
  ChannelMoverFn mover = &StoreSamples8To8;
  if (route16) {
    // This test must agree with PackScale: it looks at the output end's XYZ bit where unpacking
    // looks at the input's. A mismatch would read slots of 0 to 2047 as if they ended at 255.
    mover = (mode & (kIo11Bit | kIoOutputXyz)) != 0 ? &StoreSamples11To16 : &StoreSamples8To16;
  } else if (packedRecords) {
    mover = &StoreSamplesPackedTo8;
  }
  for (uint32_t c = 0; c < 3; ++c) {
    // The records are the reading side here and the value buffer the written one, the reverse of
    // unpacking.
    mover(SlotOf(const_cast<void*>(records), c, packedRecords), bytes + c * valueBytes, chunk.n, 3);
  }
  // A word holds all three channels, so encoding has to wait until each channel has been moved
  // into the buffer.
  if (route16) {
    EncodeChunk<true>(destination, chunk, bytes);
  } else {
    EncodeChunk<false>(destination, chunk, bytes);
  }
  *done += chunk.n;
  return ORX_OK;
}

// The last argument fixes the route. The 8 or 16 in a name is the width of the temporary values,
// not the slot scale: the 16-bit route still uses slots of 0 to 255 when the mode has neither flag
// 16 nor the XYZ bit of that end.
ORX_DEFINE_UNPACK_DRIVER(UnpackPackedRgbTo8, PixmapDescriptor, UnpackPackedRgbView, false)
ORX_DEFINE_UNPACK_DRIVER(UnpackPackedRgbTo16, PixmapDescriptor, UnpackPackedRgbView, true)
ORX_DEFINE_UNPACK_DRIVER(UnpackPackedRgbExtTo8, PixmapDescriptorExt, UnpackPackedRgbView, false)
ORX_DEFINE_UNPACK_DRIVER(UnpackPackedRgbExtTo16, PixmapDescriptorExt, UnpackPackedRgbView, true)
ORX_DEFINE_PACK_DRIVER(PackPackedRgbFrom8, PixmapDescriptor, PackPackedRgbView, false)
ORX_DEFINE_PACK_DRIVER(PackPackedRgbFrom16, PixmapDescriptor, PackPackedRgbView, true)
ORX_DEFINE_PACK_DRIVER(PackPackedRgbExtFrom8, PixmapDescriptorExt, PackPackedRgbView, false)
ORX_DEFINE_PACK_DRIVER(PackPackedRgbExtFrom16, PixmapDescriptorExt, PackPackedRgbView, true)

}  // namespace orx
