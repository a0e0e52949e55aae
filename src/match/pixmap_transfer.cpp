// Pixmap descriptors: reading them, checking what they reach, and moving a chunk of pixels
// between their channels and working records one channel mover call per channel and segment.
#include <cstring>

#include "match/channel_movers.h"
#include "match/pixmap.h"
#include "match/pixmap_walk.h"

namespace orx {

namespace {

// The view keeps the descriptor's own channelCount next to room, even when the count is larger, so
// that CheckPixmapView can compare the two and refuse the descriptor.
template <typename Descriptor, uint16_t kRoom>
PixmapView ReadView(const Descriptor& d) {
  PixmapView view{};
  view.kind = d.kind;
  view.channelCount = d.channelCount;
  view.room = kRoom;
  // Only entries that exist in a descriptor of this type are read; the rest of the view stays zero
  // from its initialiser.
  const uint16_t used = std::min(d.channelCount, kRoom);
  for (uint16_t i = 0; i < used; ++i) {
    void* address;
    // Copying the pointer's bytes makes the read independent of the declared type and alignment of
    // the channelAddress entries.
    std::memcpy(&address,
                reinterpret_cast<const uint8_t*>(&d) + offsetof(Descriptor, channelAddress) +
                    i * sizeof(void*),
                sizeof(void*));
    view.address[i] = static_cast<uint8_t*>(address);
    view.bits[i] = d.channelBits[i];
  }
  view.pixelCount = d.pixelCount;
  view.pixelStride = d.pixelStride;
  view.rectMode = d.rectMode;
  view.rowStride = d.rowStride;
  view.firstRow = d.firstRow;
  view.firstColumn = d.firstColumn;
  view.endColumn = d.endColumn;
  view.layoutSelector = d.layoutSelector;
  return view;
}

// Reads bits up to channelCount, not room, so the count must already be known to fit. Packed RGB
// never comes here, since 5-6-5 has unequal depths by design.
bool DepthsEqual(const PixmapView& view) {
  for (uint16_t i = 1; i < view.channelCount; ++i) {
    if (view.bits[i] != view.bits[0]) return false;
  }
  return true;
}

// The last byte offset (from a channel address) that the walk of the whole pixmap reaches,
// or false when it does not fit in 64 bits.
bool FarthestOffset(const PixmapView& view, bool asRun, uint64_t strideBytes, uint64_t sampleBytes,
                    uint64_t* farthest) {
  uint64_t offset = 0;
  if (asRun) {
    // A pixelCount of 0 would wrap here; CheckPixmapView returns before calling in that case.
    if (__builtin_mul_overflow(uint64_t{view.pixelCount} - 1, strideBytes, &offset)) {
      return false;
    }
  } else {
    // Needs endColumn above firstColumn, as width divides below. With firstRow 1, columns 2 to 6
    // and 10 pixels, width is 4, rows 3, lastRow 3 and lastColumn 5. The last row really ends at
    // column 3, but taking the right edge gives an upper bound that also covers the fuller rows
    // above it when the row stride is short. With 3 pixels there is one row, and lastColumn is
    // exactly 4.
    const uint64_t width = view.endColumn - view.firstColumn;
    const uint64_t rows = (view.pixelCount + width - 1) / width;
    const uint64_t lastRow = view.firstRow + rows - 1;
    const uint64_t lastColumn =
        rows == 1 ? view.firstColumn + uint64_t{view.pixelCount} - 1 : uint64_t{view.endColumn} - 1;
    uint64_t rowPart = 0;
    uint64_t columnPart = 0;
    if (__builtin_mul_overflow(lastRow, uint64_t{view.rowStride}, &rowPart) ||
        __builtin_mul_overflow(lastColumn, strideBytes, &columnPart) ||
        __builtin_add_overflow(rowPart, columnPart, &offset)) {
      return false;
    }
  }
  // Moves from the first byte of the last sample to its last byte: a 2-byte sample at offset 36
  // reaches 37.
  return !__builtin_add_overflow(offset, sampleBytes - 1, farthest);
}

// Under kIoSelfSampling the scale follows the samples and the record format alone, and 16-bit
// samples are tested first, so they stay raw whatever RecordsPacked says. Otherwise the mode's
// unpack scale is carried over by number.
MoverScale LoadScale(uint32_t mode, SampleKind sample) {
  if ((mode & kIoSelfSampling) != 0) {
    if (sample == SampleKind::k16Bit) return MoverScale::kRaw16;
    return RecordsPacked(mode) ? MoverScale::kPacked : MoverScale::k8Bit;
  }
  return static_cast<MoverScale>(UnpackScale(mode));
}
// The self-sampling branch has to match LoadScale, so that loading and storing one sample kind
// under one mode agree on what the records hold.
MoverScale StoreScale(uint32_t mode, SampleKind sample) {
  if ((mode & kIoSelfSampling) != 0) {
    if (sample == SampleKind::k16Bit) return MoverScale::kRaw16;
    return RecordsPacked(mode) ? MoverScale::kPacked : MoverScale::k8Bit;
  }
  return static_cast<MoverScale>(PackScale(mode));
}
// The casts in LoadScale and StoreScale rely on these values being equal; renumbering one enum
// alone would silently select the wrong mover.
static_assert(static_cast<int>(SlotScale::k8Bit) == static_cast<int>(MoverScale::k8Bit) &&
              static_cast<int>(SlotScale::k11Bit) == static_cast<int>(MoverScale::k11Bit) &&
              static_cast<int>(SlotScale::kPacked) == static_cast<int>(MoverScale::kPacked));

// Any one of these bits sends packed RGB down the 16-bit route with the whole mode; without them
// only kIoCollapsed is passed on.
constexpr uint32_t kRoute16Bits = kIo11Bit | kIoInputXyz | kIoOutputXyz;

// One walk for both directions: kLoad moves samples into records.
template <bool kLoad>
OrxStatus TransferChannels(const PixmapView& view, uint8_t* records, bool tenSlots, uint32_t first,
                           uint32_t n, uint32_t mode) {
  SampleKind sample = SampleKindOf(view.bits[0]);
  if (tenSlots && sample == SampleKind::kFloat) return ORX_ERR_NOT_SUPPORTED;
  const uint32_t sampleBytes = SampleBytes(view.bits[0]);
  // The movers take the stride in samples, so a remainder is dropped: a pixelStride of 7 with
  // 2-byte samples gives 3 samples, or 6 bytes. CheckPixmapView rounds the same way, so the reach
  // it measured is the reach walked here.
  const uint32_t stride = view.pixelStride / sampleBytes;
  const uint64_t strideBytes = uint64_t{stride} * sampleBytes;
  const bool packed = RecordsPacked(mode);
  const uint32_t slotBytes = packed ? 1 : 2;
  const uint32_t slots = tenSlots ? 10 : 4;
  const uint32_t recordBytes = slots * slotBytes;
  const ChannelMoverFn mover = kLoad ? LoadMover(sample, LoadScale(mode, sample), tenSlots)
                                     : StoreMover(sample, StoreScale(mode, sample), tenSlots);
  if (mover == nullptr) return ORX_ERR_NOT_SUPPORTED;
  // Must be the same test as in CheckPixmapView, otherwise the bounds checked would belong to a
  // different walk.
  const bool asRun = view.rectMode == 0 || (mode & kIoSelfSampling) != 0;
  for (uint16_t i = 0; i < view.channelCount; ++i) {
    // Channels fill the last slots of a record. Three channels in four 2-byte slots start at bytes
    // 2, 4 and 6, and slot 0 is left untouched.
    uint8_t* slot = records + (slots - view.channelCount + i) * slotBytes;
    uint8_t* channel = view.address[i];
    ForEachSegment(view, asRun, first, n, strideBytes,
                   [&](uint64_t offset, uint32_t record, uint32_t pixels) {
                     // The offset counts from the pixmap's first address, while record below
                     // counts from the start of this chunk, so records are filled from 0 in every
                     // chunk.
                     uint8_t* samples = channel + static_cast<uintptr_t>(offset);
                     uint8_t* slots0 = slot + uintptr_t{record} * recordBytes;
                     if constexpr (kLoad) {
                       mover(samples, slots0, pixels, stride);
                     } else {
                       mover(slots0, samples, pixels, stride);
                     }
                   });
  }
  return ORX_OK;
}

}  // namespace

PixmapView ViewOf(const PixmapDescriptor& descriptor) {
  return ReadView<PixmapDescriptor, kMaxPixmapChannels>(descriptor);
}
PixmapView ViewOf(const PixmapDescriptorExt& descriptor) {
  return ReadView<PixmapDescriptorExt, kMaxPixmapChannelsExt>(descriptor);
}

// The depths and the pixel stride must both match: 10-10-10 in 4 bytes, or 5-5-5 or 5-6-5 in 2
// bytes, told apart by the middle depth. The layout is written only on success.
OrxStatus PackedRgbLayout(const PixmapView& view, PackedLayout* layout) {
  if (view.channelCount != 3) return ORX_ERR_NOT_SUPPORTED;
  if (view.bits[0] == 10) {
    if (view.pixelStride != 4 || view.bits[1] != 10 || view.bits[2] != 10) {
      return ORX_ERR_NOT_SUPPORTED;
    }
    *layout = PackedLayout::k101010;
    return ORX_OK;
  }
  if (view.pixelStride != 2 || view.bits[0] != 5 || (view.bits[1] != 5 && view.bits[1] != 6) ||
      view.bits[2] != 5) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  *layout = view.bits[1] == 6 ? PackedLayout::k565 : PackedLayout::k555;
  return ORX_OK;
}

// The order of the tests decides which status a descriptor with several faults gets. The room test
// comes first because later steps index bits and address by channelCount.
OrxStatus CheckPixmapView(const PixmapView& view, uint32_t mode) {
  if (view.channelCount > view.room) return ORX_ERR_NOT_SUPPORTED;
  if (view.channelCount == 0) return ORX_ERR_PIXMAP_MISMATCH;
  const bool packedRgb = view.layoutSelector != 0;
  uint64_t sampleBytes = SampleBytes(view.bits[0]);
  uint64_t strideBytes = view.pixelStride / sampleBytes * sampleBytes;
  uint16_t readChannels = view.channelCount;
  if (packedRgb) {
    PackedLayout layout;
    const OrxStatus status = PackedRgbLayout(view, &layout);
    if (status != ORX_OK) return status;
    sampleBytes = layout == PackedLayout::k101010 ? 4 : 2;
    strideBytes = view.pixelStride;
    // A packed pixel is one word reached through address[0], so the other addresses may be null.
    readChannels = 1;
  } else if (view.bits[0] != 0 && sampleBytes == 4 && view.channelCount >= 5) {
    // A zero depth is kept out of this branch so that it gets its own status below, after the null
    // address test.
    return ORX_ERR_NOT_SUPPORTED;
  }
  for (uint16_t i = 0; i < readChannels; ++i) {
    if (view.address[i] == nullptr) return ORX_ERR_BAD_ARGUMENT;
  }
  if (view.bits[0] == 0) return ORX_ERR_PIXMAP_MISMATCH;
  const bool asRun = view.rectMode == 0 || (mode & kIoSelfSampling) != 0;
  // An empty or reversed column range would make the row width zero or wrap. Run mode ignores the
  // columns, so they are not tested there.
  if (!asRun && view.endColumn <= view.firstColumn) return ORX_ERR_PIXMAP_MISMATCH;
  if (!packedRgb && !DepthsEqual(view)) return ORX_ERR_UNSUPPORTED_VARIANT;
  // Nothing will be read or written, and FarthestOffset needs at least one pixel.
  if (view.pixelCount == 0) return ORX_OK;
  uint64_t farthest = 0;
  if (!FarthestOffset(view, asRun, strideBytes, sampleBytes, &farthest)) {
    return ORX_ERR_PIXMAP_MISMATCH;
  }
  for (uint16_t i = 0; i < readChannels; ++i) {
    const uint64_t address = reinterpret_cast<uintptr_t>(view.address[i]);
    // Subtracting on the right avoids the wrap that address + farthest could suffer; a last byte
    // exactly at UINTPTR_MAX still passes.
    if (farthest > UINTPTR_MAX - address) return ORX_ERR_PIXMAP_MISMATCH;
  }
  return ORX_OK;
}

// On the channel path count is set only on success, and becomes 0 once start reaches pixelCount.
// Walking 10 pixels backwards in chunks of 4, starts 0, 4 and 8 load pixels 6 to 9, 2 to 5 and 0
// to 1, each chunk in ascending order.
OrxStatus UnpackPixmapView(Context* context, const PixmapView& source, void* records,
                           uint32_t start, bool backwards, uint32_t* count, uint32_t chunkSize,
                           uint32_t mode, bool tenSlots) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (source.layoutSelector != 0) {
    if (tenSlots) return ORX_ERR_NOT_SUPPORTED;
    const bool route16 = (mode & kRoute16Bits) != 0;
    return UnpackPackedRgbView(context, source, records, start, backwards, count, chunkSize,
                               route16 ? mode : mode & kIoCollapsed, route16);
  }
  // TransferChannels picks one mover from bits[0] for all channels, so mixed depths cannot go
  // through.
  if (!DepthsEqual(source)) return ORX_ERR_UNSUPPORTED_VARIANT;
  const uint32_t n = ChunkPixels(source, start, chunkSize);
  const OrxStatus status = TransferChannels<true>(source, static_cast<uint8_t*>(records), tenSlots,
                                                  ChunkFirst(source, start, n, backwards), n, mode);
  if (status != ORX_OK) return status;
  *count = n;
  return ORX_OK;
}

// On the channel path done is both the position of this chunk and the running total. It moves on
// only after a successful transfer, so a failed call leaves it where it was.
OrxStatus PackPixmapView(Context* context, const void* records, const PixmapView& destination,
                         uint32_t* done, bool backwards, uint32_t chunkSize, uint32_t mode,
                         bool tenSlots) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (destination.layoutSelector != 0) {
    if (tenSlots) return ORX_ERR_NOT_SUPPORTED;
    // Has to choose the route as UnpackPixmapView does, so that packed RGB records are read in the
    // format they were written in.
    const bool route16 = (mode & kRoute16Bits) != 0;
    return PackPackedRgbView(context, records, destination, done, backwards, chunkSize,
                             route16 ? mode : mode & kIoCollapsed, route16);
  }
  if (!DepthsEqual(destination)) return ORX_ERR_UNSUPPORTED_VARIANT;
  const uint32_t n = ChunkPixels(destination, *done, chunkSize);
  // The movers only read the records; one walk serves both directions.
  const OrxStatus status =
      TransferChannels<false>(destination, static_cast<uint8_t*>(const_cast<void*>(records)),
                              tenSlots, ChunkFirst(destination, *done, n, backwards), n, mode);
  if (status != ORX_OK) return status;
  *done += n;
  return ORX_OK;
}

ORX_DEFINE_UNPACK_DRIVER(UnpackPixmap, PixmapDescriptor, UnpackPixmapView, false)
ORX_DEFINE_UNPACK_DRIVER(UnpackPixmapExt, PixmapDescriptorExt, UnpackPixmapView, false)
ORX_DEFINE_UNPACK_DRIVER(UnpackPixmapExtWide, PixmapDescriptorExt, UnpackPixmapView, true)
ORX_DEFINE_PACK_DRIVER(PackPixmap, PixmapDescriptor, PackPixmapView, false)
ORX_DEFINE_PACK_DRIVER(PackPixmapExt, PixmapDescriptorExt, PackPixmapView, false)
ORX_DEFINE_PACK_DRIVER(PackPixmapExtWide, PixmapDescriptorExt, PackPixmapView, true)

}  // namespace orx
