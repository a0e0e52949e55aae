// The one-pixel memo of the three-channel stages: from the second pixel of a call on, a pixel
// whose slots 1 to 3 equal the inputs of the pixel last computed takes that pixel's results.
// The inputs are kept aside because the stage overwrites them in place.
#ifndef ORX_STAGES_ONE_PIXEL_MEMO_H
#define ORX_STAGES_ONE_PIXEL_MEMO_H

#include <cstdint>

#include "stages/work_pixel.h"

namespace orx {

// convert(slots) rewrites slots 1 to 3 of one pixel from their current values.
template <typename Convert>
inline void ApplyWithMemo(WorkPixel4* pixels, uint16_t count, Convert&& convert) {
  uint16_t in0 = 0, in1 = 0, in2 = 0, out0 = 0, out1 = 0, out2 = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t* s = pixels[i].slot;
    if (i != 0 && s[1] == in0 && s[2] == in1 && s[3] == in2) {
      s[1] = out0;
      s[2] = out1;
      s[3] = out2;
      continue;
    }
    in0 = s[1];
    in1 = s[2];
    in2 = s[3];
    convert(s);
    out0 = s[1];
    out1 = s[2];
    out2 = s[3];
  }
}

}  // namespace orx

#endif  // ORX_STAGES_ONE_PIXEL_MEMO_H
