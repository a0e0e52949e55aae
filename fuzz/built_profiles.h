// Small profiles the fuzz target and its seed writer build in memory, so that neither reads
// a file: an sRGB-like monitor and printers of 5 to 10 inks with lookup tables, in file
// order.
#ifndef ORX_FUZZ_BUILT_PROFILES_H
#define ORX_FUZZ_BUILT_PROFILES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/context.h"
#include "profile/profile.h"

namespace orx::fuzz {

using Bytes = std::vector<uint8_t>;

// A version 2 RGB monitor of the sRGB primaries adapted to D50 and one shared tone curve of
// a few sampled points (a sampled curve costs far less to prepare than a gamma).
Bytes SrgbLikeImage();

enum class LutKind : uint8_t { kLut8, kLut16, kLutAToB };

// A printer with a Lab connection (4 inks make a CMYK press): 'A2B0' of `inks` inputs,
// 'B2A0' and 'gamt' of three inputs, 'A2B1' and 'B2A1' copies of the first two, and
// optionally a 'pre1' whose output count is given. `a2bOutputs` and `gamutOutputs`
// declare more outputs than the connection space has when asked, as malformed files do.
struct InkPrinterShape {
  uint16_t inks = 5;
  LutKind a2bKind = LutKind::kLut16;
  uint8_t a2bOutputs = 3;
  uint8_t gamutOutputs = 1;
  uint8_t previewOutputs = 0;  // 0: no 'pre1'
};
Bytes InkPrinterImage(const InkPrinterShape& shape);

// The image of a device link from `inputs` channels of `inputSpace` to `outputSpace`, whose
// 'A2B0' (an 'mft2') declares `outputs` outputs.
Bytes LinkImage(uint32_t inputSpace, uint16_t inputs, uint32_t outputSpace, uint8_t outputs);

// The colour-space signature of n inks: 'RGB ' for 3, 'CMYK' for 4, else '5CLR' to 'FCLR'.
uint32_t InkSpace(uint16_t inks);

// A profile opened read-only from an image the caller keeps alive while it is open; null
// when the library refuses it. The image's size field is set to its length first.
ProfileRecord* OpenImage(Context* context, Bytes* image);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_BUILT_PROFILES_H
