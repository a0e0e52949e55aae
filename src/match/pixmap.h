// What transform construction uses of the matching engine. The working pixel records are
// the stages' (stages/work_pixel.h); the routines below are declared for the engine's own
// sources and are not called before they are built.
#ifndef ORX_MATCH_PIXMAP_H
#define ORX_MATCH_PIXMAP_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/work_pixel.h"

namespace orx {

// The repeat-skipping record that ORX_EnableCache attaches to a transform.
struct RepeatCache;

// The float path's buffers: every u16 slot becomes the float of the same integer value, and
// back each float plus 0.5, truncated. A count of 0 or below does nothing.
void ConvertPixelsToFloat4(const WorkPixel4* source, FloatWorkPixel4* destination, int32_t count);
void ConvertPixelsToFloat10(const WorkPixel10* source, FloatWorkPixel10* destination,
                            int32_t count);
void ConvertFloatToPixels4(const FloatWorkPixel4* source, WorkPixel4* destination, int32_t count);
void ConvertFloatToPixels10(const FloatWorkPixel10* source, WorkPixel10* destination,
                            int32_t count);

}  // namespace orx

#endif  // ORX_MATCH_PIXMAP_H
