// The matching engine's chief header: the rules by which every transfer routine chooses its
// working record form and slot scale, the pixmap descriptors as the engine reads them, the
// transfer drivers and packed-RGB routines, and the pixmap engines. The working pixel records
// are the stages' (stages/work_pixel.h).
#ifndef ORX_MATCH_PIXMAP_H
#define ORX_MATCH_PIXMAP_H

#include <cstdint>

#include "frame/context.h"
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

// A pixmap descriptor of either form, read field by field from the caller's record (never
// more bytes than the record has). Channels beyond channelCount, or beyond the record's
// room, are left null and 0.
inline constexpr uint16_t kMaxPixmapChannels = 4;
inline constexpr uint16_t kMaxPixmapChannelsExt = 10;
struct PixmapView {
  uint16_t kind;
  uint16_t channelCount;
  uint16_t room;  // channels the record has room for: 4 or 10
  uint8_t* address[kMaxPixmapChannelsExt];
  uint32_t pixelCount;
  uint16_t bits[kMaxPixmapChannelsExt];
  uint16_t pixelStride;
  uint16_t rectMode;
  uint32_t rowStride;
  uint32_t firstRow;
  uint32_t firstColumn;
  uint32_t endColumn;
  uint16_t layoutSelector;
};
PixmapView ViewOf(const PixmapDescriptor& descriptor);
PixmapView ViewOf(const PixmapDescriptorExt& descriptor);

// Checks made on every descriptor before any pixel moves: 1430 for more channels than the
// record has room for, float samples on 5 or more channels or a packed layout that is none of
// the three; 1100 for a null channel address that the walk reads; 1070 for a depth of 0 or a
// rectangle without width; 1180 for unequal depths; 1070 when the farthest byte the walk
// reaches would lie beyond the end of the address space. The reach is measured in 64 bits
// with every product and sum checked. A zero stride reaches its one sample.
OrxStatus CheckPixmapView(const PixmapView& view, uint32_t mode);
// The packed layouts: 1430 unless channelCount is 3 and the depths and stride are 5-5-5 or
// 5-6-5 with stride 2, or 10-10-10 with stride 4.
enum class PackedLayout : uint8_t { k555, k565, k101010 };
OrxStatus PackedRgbLayout(const PixmapView& view, PackedLayout* layout);

// The transfer drivers: unpack (context, source, chunk buffer, start, backwards, out count,
// chunk size, mode) and pack (context, chunk buffer, destination, in-out done count,
// backwards, chunk size, mode). A driver moves n = min(chunk size, pixelCount - start)
// pixels; walking backwards takes the chunks from the end of the pixmap, each still in
// increasing order, in run and rectangle mode alike. 1680 without a context, 1180 for unequal
// depths, the packed-RGB codes for a layout selector (1430 in the ten-slot drivers); the
// counts are left as they were on an error.
OrxStatus UnpackPixmap(Context* context, const PixmapDescriptor* source, void* records,
                       uint32_t start, uint32_t backwards, uint32_t* count, uint32_t chunkSize,
                       uint32_t mode);
OrxStatus PackPixmap(Context* context, const void* records, const PixmapDescriptor* destination,
                     uint32_t* done, uint32_t backwards, uint32_t chunkSize, uint32_t mode);
OrxStatus UnpackPixmapExt(Context* context, const PixmapDescriptorExt* source, void* records,
                          uint32_t start, uint32_t backwards, uint32_t* count, uint32_t chunkSize,
                          uint32_t mode);
OrxStatus PackPixmapExt(Context* context, const void* records,
                        const PixmapDescriptorExt* destination, uint32_t* done, uint32_t backwards,
                        uint32_t chunkSize, uint32_t mode);
OrxStatus UnpackPixmapExtWide(Context* context, const PixmapDescriptorExt* source, void* records,
                              uint32_t start, uint32_t backwards, uint32_t* count,
                              uint32_t chunkSize, uint32_t mode);
OrxStatus PackPixmapExtWide(Context* context, const void* records,
                            const PixmapDescriptorExt* destination, uint32_t* done,
                            uint32_t backwards, uint32_t chunkSize, uint32_t mode);

// The order of the engines' walk, for a source and a destination that may share bytes. The
// usual order is backwards when the destination's pixel stride is the wider and both use the
// same rectangle mode, else forwards; it is kept while no chunk writes a byte that a later
// chunk reads (a chunk is read whole before any of it is written). Else the other order is
// taken where that holds for it and no two destination samples share a byte (the last write
// to a shared byte would change); else the source is staged and walked in the usual order.
// A chunk's pixels count, channel by channel, as all bytes from their lowest to their
// highest, gaps included: a layout that weaves one side into the other's gaps may be staged
// where an order would do. Decided once per call, chunk by chunk only where the two sides'
// whole ranges meet.
struct PixmapWalk {
  bool backwards;
  bool stage;
};
PixmapWalk ChoosePixmapWalk(const PixmapView& source, const PixmapView& destination, uint32_t mode,
                            uint32_t chunkSize);
// The staged source: its samples copied through the context into one run of whole pixels, and
// the view of that copy (the caller's layout selector and depths kept). 1070 when the copy
// would take more than kMaxStagedPixmapBytes, 1105 when it cannot be allocated.
inline constexpr uint64_t kMaxStagedPixmapBytes = uint64_t{64} << 20;
OrxStatus StagePixmapSource(Context* context, const PixmapView& source, uint32_t mode,
                            ContextBlock* copy, PixmapView* staged);

// The walk itself, on a view: the drivers above and the engines' views share it.
OrxStatus UnpackPixmapView(Context* context, const PixmapView& source, void* records,
                           uint32_t start, bool backwards, uint32_t* count, uint32_t chunkSize,
                           uint32_t mode, bool tenSlots);
OrxStatus PackPixmapView(Context* context, const void* records, const PixmapView& destination,
                         uint32_t* done, bool backwards, uint32_t chunkSize, uint32_t mode,
                         bool tenSlots);

// The drivers of the descriptor records: their argument checks, then the walk of the
// descriptor's view, whose last argument (ten slots, or the 16-bit route) the driver fixes.
#define ORX_DEFINE_UNPACK_DRIVER(name, Descriptor, walk, last)                              \
  OrxStatus name(Context* context, const Descriptor* source, void* records, uint32_t start, \
                 uint32_t backwards, uint32_t* count, uint32_t chunkSize, uint32_t mode) {  \
    if (context == nullptr) return ORX_ERR_NO_CONTEXT;                                      \
    if (source == nullptr || records == nullptr || count == nullptr) {                      \
      return ORX_ERR_BAD_ARGUMENT;                                                          \
    }                                                                                       \
    return walk(context, ViewOf(*source), records, start, backwards != 0, count, chunkSize, \
                mode, last);                                                                \
  }
#define ORX_DEFINE_PACK_DRIVER(name, Descriptor, walk, last)                                   \
  OrxStatus name(Context* context, const void* records, const Descriptor* destination,         \
                 uint32_t* done, uint32_t backwards, uint32_t chunkSize, uint32_t mode) {      \
    if (context == nullptr) return ORX_ERR_NO_CONTEXT;                                         \
    if (destination == nullptr || records == nullptr || done == nullptr) {                     \
      return ORX_ERR_BAD_ARGUMENT;                                                             \
    }                                                                                          \
    return walk(context, records, ViewOf(*destination), done, backwards != 0, chunkSize, mode, \
                last);                                                                         \
  }

// Packed RGB words (one 16- or 32-bit word per pixel at channelAddress[0]) to and from the
// channels of four-slot records at slots 1 to 3, through a temporary buffer of the whole chunk
// size allocated once per call. The 8-bit route takes only the collapse bits of the mode;
// the 16-bit route serves the 11-bit path and the XYZ ends. 1680, 1200 without a layout
// selector, 1430 for another layout or channel count, 1105; nothing is written on an error.
OrxStatus UnpackPackedRgbTo8(Context* context, const PixmapDescriptor* source, void* records,
                             uint32_t start, uint32_t backwards, uint32_t* count,
                             uint32_t chunkSize, uint32_t mode);
OrxStatus UnpackPackedRgbTo16(Context* context, const PixmapDescriptor* source, void* records,
                              uint32_t start, uint32_t backwards, uint32_t* count,
                              uint32_t chunkSize, uint32_t mode);
OrxStatus PackPackedRgbFrom8(Context* context, const void* records,
                             const PixmapDescriptor* destination, uint32_t* done,
                             uint32_t backwards, uint32_t chunkSize, uint32_t mode);
OrxStatus PackPackedRgbFrom16(Context* context, const void* records,
                              const PixmapDescriptor* destination, uint32_t* done,
                              uint32_t backwards, uint32_t chunkSize, uint32_t mode);
OrxStatus UnpackPackedRgbExtTo8(Context* context, const PixmapDescriptorExt* source, void* records,
                                uint32_t start, uint32_t backwards, uint32_t* count,
                                uint32_t chunkSize, uint32_t mode);
OrxStatus UnpackPackedRgbExtTo16(Context* context, const PixmapDescriptorExt* source, void* records,
                                 uint32_t start, uint32_t backwards, uint32_t* count,
                                 uint32_t chunkSize, uint32_t mode);
OrxStatus PackPackedRgbExtFrom8(Context* context, const void* records,
                                const PixmapDescriptorExt* destination, uint32_t* done,
                                uint32_t backwards, uint32_t chunkSize, uint32_t mode);
OrxStatus PackPackedRgbExtFrom16(Context* context, const void* records,
                                 const PixmapDescriptorExt* destination, uint32_t* done,
                                 uint32_t backwards, uint32_t chunkSize, uint32_t mode);
OrxStatus UnpackPackedRgbView(Context* context, const PixmapView& source, void* records,
                              uint32_t start, bool backwards, uint32_t* count, uint32_t chunkSize,
                              uint32_t mode, bool route16);
OrxStatus PackPackedRgbView(Context* context, const void* records, const PixmapView& destination,
                            uint32_t* done, bool backwards, uint32_t chunkSize, uint32_t mode,
                            bool route16);

// The pixmap engines behind the pixmap exports: (context, transform, source, destination,
// progress callback, user data, check mode) -> status.
OrxStatus MatchPixmapEngine(Context* context, XformRecord* transform,
                            const PixmapDescriptor* source, const PixmapDescriptor* destination,
                            ProgressCallback progress, void* userData, int32_t checkMode);
OrxStatus MatchPixmapExtEngine(Context* context, XformRecord* transform,
                               const PixmapDescriptorExt* source,
                               const PixmapDescriptorExt* destination, ProgressCallback progress,
                               void* userData, int32_t checkMode);
// Whether MatchPixmapEngine runs the stages on the caller's 4-byte pixels directly.
bool PixmapInPlaceApplies(const XformRecord* transform, const PixmapView& source,
                          const PixmapView& destination);

}  // namespace orx

#endif  // ORX_MATCH_PIXMAP_H
