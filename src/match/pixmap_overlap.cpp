// Source and destination pixmaps that share bytes: the order of the walk, decided once per call
// from the bytes each chunk covers, and the copy of the source where no order will do.
#include <algorithm>
#include <cstring>

#include "match/channel_movers.h"
#include "match/pixmap.h"
#include "match/pixmap_walk.h"

namespace orx {

namespace {

// One side as the transfer walk reads or writes it: one word per pixel for packed RGB, else
// one sample per channel.
struct Side {
  Side(const PixmapView& view, uint32_t mode) : count(view.pixelCount) {
    PackedLayout layout;
    if (view.layoutSelector != 0 && PackedRgbLayout(view, &layout) == ORX_OK) {
      channels = 1;
      extent = step = layout == PackedLayout::k101010 ? 4 : 2;
      asRun = view.rectMode == 0;
    } else {
      channels = view.channelCount;
      extent = SampleBytes(view.bits[0]);
      step = view.pixelStride / extent * extent;
      asRun = view.rectMode == 0 || (mode & kIoSelfSampling) != 0;
    }
    for (uint16_t i = 0; i < channels; ++i) {
      address[i] = reinterpret_cast<uintptr_t>(view.address[i]);
    }
    if (!asRun) {
      width = view.endColumn - view.firstColumn;
      rowStride = view.rowStride;
      firstRow = view.firstRow;
      firstColumn = view.firstColumn;
    }
  }

  // The descriptor checks have measured the farthest offset in 64 bits, so none of these wraps.
  uint64_t Offset(uint64_t k) const {
    if (asRun) return k * step;
    return (firstRow + k / width) * rowStride + (firstColumn + k % width) * step;
  }
  uint64_t RowStart(uint64_t row) const {
    return (firstRow + row) * rowStride + firstColumn * step;
  }
  uint64_t RowEnd(uint64_t row) const {
    return (firstRow + row) * rowStride + (firstColumn + width - 1) * step;
  }
  // The lowest and highest sample offsets of pixels lo to hi - 1 (lo < hi). Rows may overlap
  // when the row stride is short, so whole rows between the ends count too.
  void Span(uint64_t lo, uint64_t hi, uint64_t* low, uint64_t* high) const {
    *low = Offset(lo);
    *high = Offset(hi - 1);
    if (asRun || lo / width == (hi - 1) / width) return;
    *low = std::min(*low, RowStart(lo / width + 1));
    *high = std::max(*high, RowEnd((hi - 1) / width - 1));
  }
  uint64_t Rows() const { return asRun ? 1 : (uint64_t{count} + width - 1) / width; }

  uint64_t address[kMaxPixmapChannelsExt] = {};
  uint16_t channels = 0;
  uint64_t extent = 1;  // bytes of one sample or word
  uint64_t step = 0;    // bytes from one pixel to the next in a row
  bool asRun = true;
  uint64_t width = 1;
  uint64_t rowStride = 0;
  uint64_t firstRow = 0;
  uint64_t firstColumn = 0;
  uint32_t count;
};

// Whether any byte that pixels [wlo, whi) of w cover in some channel lies within the bytes that
// pixels [rlo, rhi) of r cover in some channel. Each channel's pixels count as the whole range
// from their lowest to their highest byte, gaps included.
bool Meet(const Side& w, uint64_t wlo, uint64_t whi, const Side& r, uint64_t rlo, uint64_t rhi) {
  uint64_t wLow, wHigh, rLow, rHigh;
  w.Span(wlo, whi, &wLow, &wHigh);
  r.Span(rlo, rhi, &rLow, &rHigh);
  for (uint16_t j = 0; j < w.channels; ++j) {
    const uint64_t first = w.address[j] + wLow;
    const uint64_t last = w.address[j] + wHigh + (w.extent - 1);
    for (uint16_t i = 0; i < r.channels; ++i) {
      if (first <= r.address[i] + rHigh + (r.extent - 1) && r.address[i] + rLow <= last) {
        return true;
      }
    }
  }
  return false;
}

// A chunk's source pixels are all read before any of its destination pixels is written, so a
// walk is safe when no chunk writes where a later chunk still reads.
bool ForwardsSafe(const Side& source, const Side& destination, uint64_t chunk) {
  const uint64_t count = source.count;
  for (uint64_t end = chunk; end < count; end += chunk) {
    if (Meet(destination, end - chunk, end, source, end, count)) return false;
  }
  return true;
}
// Backwards, chunks are cut from the end: the last one holds pixels 0 to count mod chunk.
bool BackwardsSafe(const Side& source, const Side& destination, uint64_t chunk) {
  for (uint64_t end = source.count; end > chunk; end -= chunk) {
    if (Meet(destination, end - chunk, end, source, 0, end - chunk)) return false;
  }
  return true;
}

// Whether no two samples of the side share a byte, so that the order of its writes cannot
// matter. Conservative: pixels whose channels fit inside the pixel stride, or channels whose
// whole ranges lie apart; anything else may share.
bool SamplesApart(const Side& side) {
  uint64_t at[kMaxPixmapChannelsExt];
  for (uint16_t i = 0; i < side.channels; ++i) {
    uint16_t k = i;
    for (; k > 0 && at[k - 1] > side.address[i]; --k) at[k] = at[k - 1];
    at[k] = side.address[i];
  }
  for (uint16_t i = 1; i < side.channels; ++i) {
    if (at[i] - at[i - 1] < side.extent) return false;
  }
  const uint64_t pixelBytes = at[side.channels - 1] - at[0] + side.extent;
  const bool severalRows = side.Rows() > 1;
  const uint64_t rowReach = (side.width - 1) * side.step;
  if (pixelBytes <= side.step || side.count == 1) {
    return !severalRows || side.rowStride >= rowReach + pixelBytes;
  }
  if (side.step < side.extent || (severalRows && side.rowStride < rowReach + side.extent)) {
    return false;
  }
  uint64_t low, high;
  side.Span(0, side.count, &low, &high);
  for (uint16_t i = 1; i < side.channels; ++i) {
    if (at[i] - at[i - 1] < high - low + side.extent) return false;
  }
  return true;
}

}  // namespace

PixmapWalk ChoosePixmapWalk(const PixmapView& source, const PixmapView& destination, uint32_t mode,
                            uint32_t chunkSize) {
  const bool usual =
      destination.pixelStride > source.pixelStride && destination.rectMode == source.rectMode;
  const Side in(source, mode);
  const Side out(destination, mode);
  if (in.count == 0 || !Meet(out, 0, out.count, in, 0, in.count)) return {usual, false};
  const auto safe = [&](bool backwards) {
    return backwards ? BackwardsSafe(in, out, chunkSize) : ForwardsSafe(in, out, chunkSize);
  };
  if (safe(usual)) return {usual, false};
  // The other order reads the source intact too; it writes the same bytes as the usual one
  // unless destination samples share bytes, where the last write wins.
  if (safe(!usual) && SamplesApart(out)) return {!usual, false};
  return {usual, true};
}

OrxStatus StagePixmapSource(Context* context, const PixmapView& source, uint32_t mode,
                            ContextBlock* copy, PixmapView* staged) {
  const Side side(source, mode);
  const uint64_t pixelBytes = side.channels * side.extent;
  const uint64_t bytes = uint64_t{side.count} * pixelBytes;
  if (bytes > kMaxStagedPixmapBytes) return ORX_ERR_PIXMAP_MISMATCH;
  copy->reset(Allocate(context, bytes));
  if (!*copy) return ORX_ERR_NO_MEMORY;
  auto* to = copy->as<uint8_t>();
  // Pixel by pixel, every channel in turn: the walk reads the copy as one run of that stride.
  ForEachSegment(source, side.asRun, 0, side.count, side.step,
                 [&](uint64_t offset, uint32_t record, uint32_t pixels) {
                   uint8_t* pixel = to + uintptr_t{record} * pixelBytes;
                   for (uint32_t k = 0; k < pixels; ++k, pixel += pixelBytes) {
                     const uintptr_t at = static_cast<uintptr_t>(offset + k * side.step);
                     for (uint16_t i = 0; i < side.channels; ++i) {
                       std::memcpy(pixel + i * side.extent, source.address[i] + at,
                                   static_cast<size_t>(side.extent));
                     }
                   }
                 });
  *staged = source;
  for (uint16_t i = 0; i < side.channels; ++i) staged->address[i] = to + i * side.extent;
  staged->pixelStride = static_cast<uint16_t>(pixelBytes);
  staged->rectMode = 0;
  return ORX_OK;
}

}  // namespace orx
