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
    table[i] = static_cast<uint8_t>((2 * i * kTo + kFrom) / (2 * kFrom));
  }
  return table;
}
constexpr auto kTable5To8 = ScaleTable<32, 31, 255>();
constexpr auto kTable6To8 = ScaleTable<64, 63, 255>();
constexpr auto kTable8To5 = ScaleTable<256, 255, 31>();
constexpr auto kTable8To6 = ScaleTable<256, 255, 63>();
static_assert(kTable5To8[16] == 132 && kTable8To5[128] == 16 && kTable8To6[255] == 63);

struct Fields {
  uint32_t shift[3];
  uint32_t mask[3];
};
constexpr Fields kFields[3] = {
    {{11, 6, 1}, {31, 31, 31}},         // 5-5-5, bit 0 spare
    {{11, 5, 0}, {31, 63, 31}},         // 5-6-5
    {{22, 12, 2}, {1023, 1023, 1023}},  // 10-10-10, bits 1 and 0 spare
};

uint32_t ReadWord(const uint8_t* p, PackedLayout layout) {
  if (layout == PackedLayout::k101010) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
  }
  uint16_t word;
  std::memcpy(&word, p, 2);
  return word;
}
void WriteWord(uint8_t* p, PackedLayout layout, uint32_t word) {
  if (layout == PackedLayout::k101010) {
    std::memcpy(p, &word, 4);
    return;
  }
  const auto half = static_cast<uint16_t>(word);
  std::memcpy(p, &half, 2);
}

// A field on the 8-bit scale, and back.
uint32_t FieldTo8(uint32_t field, uint32_t mask) {
  if (mask == 31) return kTable5To8[field];
  if (mask == 63) return kTable6To8[field];
  return static_cast<uint32_t>(field * 255 / 1023.0 + 0.5);
}
uint32_t FieldFrom8(uint32_t value, uint32_t mask) {
  if (mask == 31) return kTable8To5[value];
  if (mask == 63) return kTable8To6[value];
  return static_cast<uint32_t>(value * 1023 / 255.0 + 0.5);
}
// A field on the 16-bit scale, and back.
uint32_t FieldTo16(uint32_t field, uint32_t mask) {
  if (mask == 1023) return (field << 6) | (field >> 4);
  return FieldTo8(field, mask) * 257;
}
uint32_t FieldFrom16(uint32_t value, uint32_t mask) {
  if (mask == 1023) return value >> 6;
  return FieldFrom8(value >> 8, mask);
}

struct PackedChunk {
  PackedLayout layout;
  uint32_t n;
  uint32_t first;
};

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

template <typename Word>
void ForEachWord(const PixmapView& view, const PackedChunk& chunk, Word&& word) {
  ForEachSegment(view, view.rectMode == 0, chunk.first, chunk.n, view.pixelStride,
                 [&](uint64_t offset, uint32_t record, uint32_t pixels) {
                   uint8_t* p = view.address[0] + static_cast<uintptr_t>(offset);
                   for (uint32_t k = 0; k < pixels; ++k, p += view.pixelStride) {
                     word(p, record + k);
                   }
                 });
}

// Slot c + 1 of the first four-slot record.
uint8_t* SlotOf(void* records, uint32_t channel, bool packedRecords) {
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
  ContextBlock values(context, Allocate(context, uint64_t{chunkSize} * 3 * valueBytes));
  if (!values) return ORX_ERR_NO_MEMORY;
  const Fields& fields = kFields[static_cast<int>(chunk.layout)];
  auto* bytes = values.as<uint8_t>();
  ForEachWord(source, chunk, [&](const uint8_t* p, uint32_t j) {
    const uint32_t word = ReadWord(p, chunk.layout);
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t field = (word >> fields.shift[c]) & fields.mask[c];
      if (route16) {
        const auto v = static_cast<uint16_t>(FieldTo16(field, fields.mask[c]));
        std::memcpy(bytes + (3 * j + c) * 2, &v, 2);
      } else {
        bytes[3 * j + c] = static_cast<uint8_t>(FieldTo8(field, fields.mask[c]));
      }
    }
  });
  const bool packedRecords = !route16 && (mode & kIoCollapsed) != 0;
  ChannelMoverFn mover = &LoadSamples8To8;
  if (route16) {
    mover = (mode & (kIo11Bit | kIoInputXyz)) != 0 ? &LoadSamples16To11 : &LoadSamples16To8;
  } else if (packedRecords) {
    mover = &LoadSamples8ToPacked;
  }
  for (uint32_t c = 0; c < 3; ++c) {
    mover(bytes + c * valueBytes, SlotOf(records, c, packedRecords), chunk.n, 3);
  }
  *count = chunk.n;
  return ORX_OK;
}

OrxStatus PackPackedRgbView(Context* context, const void* records, const PixmapView& destination,
                            uint32_t* done, bool backwards, uint32_t chunkSize, uint32_t mode,
                            bool route16) {
  PackedChunk chunk;
  OrxStatus status = BeginChunk(context, destination, *done, backwards, chunkSize, &chunk);
  if (status != ORX_OK) return status;
  const uint32_t valueBytes = route16 ? 2 : 1;
  ContextBlock values(context, Allocate(context, uint64_t{chunkSize} * (route16 ? 6 : 4)));
  if (!values) return ORX_ERR_NO_MEMORY;
  auto* bytes = values.as<uint8_t>();
  const bool packedRecords = !route16 && (mode & kIoCollapsed) != 0;
  ChannelMoverFn mover = &StoreSamples8To8;
  if (route16) {
    mover = (mode & (kIo11Bit | kIoOutputXyz)) != 0 ? &StoreSamples11To16 : &StoreSamples8To16;
  } else if (packedRecords) {
    mover = &StoreSamplesPackedTo8;
  }
  for (uint32_t c = 0; c < 3; ++c) {
    mover(SlotOf(const_cast<void*>(records), c, packedRecords), bytes + c * valueBytes, chunk.n, 3);
  }
  const Fields& fields = kFields[static_cast<int>(chunk.layout)];
  ForEachWord(destination, chunk, [&](uint8_t* p, uint32_t j) {
    uint32_t word = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      uint32_t field;
      if (route16) {
        uint16_t v;
        std::memcpy(&v, bytes + (3 * j + c) * 2, 2);
        field = FieldFrom16(v, fields.mask[c]);
      } else {
        field = FieldFrom8(bytes[3 * j + c], fields.mask[c]);
      }
      word |= field << fields.shift[c];
    }
    WriteWord(p, chunk.layout, word);
  });
  *done += chunk.n;
  return ORX_OK;
}

#define ORX_PACKED_UNPACK(name, Descriptor, route16)                                            \
  OrxStatus name(Context* context, const Descriptor* source, void* records, uint32_t start,     \
                 uint32_t backwards, uint32_t* count, uint32_t chunkSize, uint32_t mode) {      \
    if (context == nullptr) return ORX_ERR_NO_CONTEXT;                                          \
    if (source == nullptr || records == nullptr || count == nullptr) {                          \
      return ORX_ERR_BAD_ARGUMENT;                                                              \
    }                                                                                           \
    return UnpackPackedRgbView(context, ViewOf(*source), records, start, backwards != 0, count, \
                               chunkSize, mode, route16);                                       \
  }
#define ORX_PACKED_PACK(name, Descriptor, route16)                                         \
  OrxStatus name(Context* context, const void* records, const Descriptor* destination,     \
                 uint32_t* done, uint32_t backwards, uint32_t chunkSize, uint32_t mode) {  \
    if (context == nullptr) return ORX_ERR_NO_CONTEXT;                                     \
    if (destination == nullptr || records == nullptr || done == nullptr) {                 \
      return ORX_ERR_BAD_ARGUMENT;                                                         \
    }                                                                                      \
    return PackPackedRgbView(context, records, ViewOf(*destination), done, backwards != 0, \
                             chunkSize, mode, route16);                                    \
  }
ORX_PACKED_UNPACK(UnpackPackedRgbTo8, PixmapDescriptor, false)
ORX_PACKED_UNPACK(UnpackPackedRgbTo16, PixmapDescriptor, true)
ORX_PACKED_UNPACK(UnpackPackedRgbExtTo8, PixmapDescriptorExt, false)
ORX_PACKED_UNPACK(UnpackPackedRgbExtTo16, PixmapDescriptorExt, true)
ORX_PACKED_PACK(PackPackedRgbFrom8, PixmapDescriptor, false)
ORX_PACKED_PACK(PackPackedRgbFrom16, PixmapDescriptor, true)
ORX_PACKED_PACK(PackPackedRgbExtFrom8, PixmapDescriptorExt, false)
ORX_PACKED_PACK(PackPackedRgbExtFrom16, PixmapDescriptorExt, true)
#undef ORX_PACKED_UNPACK
#undef ORX_PACKED_PACK

}  // namespace orx
