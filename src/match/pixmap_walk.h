// The walk shared by the channel drivers and the packed-RGB routines: a chunk of pixels as
// runs of consecutive pixels (one run in run mode, one per row segment in a rectangle).
#ifndef ORX_MATCH_PIXMAP_WALK_H
#define ORX_MATCH_PIXMAP_WALK_H

#include <algorithm>
#include <cstdint>

#include "match/pixmap.h"

namespace orx {

// Pixels a chunk takes from index on (start or done).
inline uint32_t ChunkPixels(const PixmapView& view, uint32_t index, uint32_t chunkSize) {
  return index >= view.pixelCount ? 0 : std::min(chunkSize, view.pixelCount - index);
}
// The pixmap index of the chunk's first pixel: from the end when walking backwards.
inline uint32_t ChunkFirst(const PixmapView& view, uint32_t index, uint32_t n, bool backwards) {
  return backwards ? view.pixelCount - index - n : index;
}

// Calls segment(byte offset from the channel address, first record, pixel count) for each run
// of pixels first to first + n - 1. The descriptor checks have made sure no offset wraps.
template <typename Segment>
void ForEachSegment(const PixmapView& view, bool asRun, uint32_t first, uint32_t n,
                    uint64_t strideBytes, Segment&& segment) {
  if (n == 0) return;
  if (asRun) {
    segment(uint64_t{first} * strideBytes, 0u, n);
    return;
  }
  const uint32_t width = view.endColumn - view.firstColumn;
  uint64_t row = uint64_t{view.firstRow} + first / width;
  uint32_t column = first % width;
  for (uint32_t record = 0; record < n; ++row, column = 0) {
    const uint32_t pixels = std::min(width - column, n - record);
    segment(row * view.rowStride + (uint64_t{view.firstColumn} + column) * strideBytes, record,
            pixels);
    record += pixels;
  }
}

}  // namespace orx

#endif  // ORX_MATCH_PIXMAP_WALK_H
