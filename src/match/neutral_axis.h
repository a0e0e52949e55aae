// The neutral-axis split and merge: the records of a chunk are sorted into neutral ones, for
// the nested neutral-axis transform, and all others, for the transform's own stages, and the
// results of both are merged back in pixel order.
#ifndef ORX_MATCH_NEUTRAL_AXIS_H
#define ORX_MATCH_NEUTRAL_AXIS_H

#include <cstdint>

#include "frame/library_api.h"

namespace orx {

// Flag bytes of a split: where each record went.
inline constexpr uint8_t kToMain = 1;
inline constexpr uint8_t kToSide = 2;

// (work records, flag bytes, main buffer, side buffer, in-out main count, out side count,
// transform flag word) -> the main buffer. On entry *mainCount is the number of records to
// split; neutral records go to the side buffer and all others to the main buffer, each in
// pixel order. The records are 4-byte packed ones when the flag word has a collapse bit and
// lacks flag 16, else WorkPixel4 records.
using NeutralSplitFn = void* (*)(const void* work, uint8_t* flags, void* main, void* side,
                                 uint16_t* mainCount, uint16_t* sideCount, uint32_t xformFlags);
// (work records, flag bytes, main buffer, side buffer, main count, side count, transform flag
// word): writes mainCount + sideCount records into the work buffer in pixel order.
using NeutralMergeFn = void (*)(void* work, const uint8_t* flags, const void* main,
                                const void* side, uint16_t mainCount, uint16_t sideCount,
                                uint32_t xformFlags);

// CMYK: neutral when C, M and Y are 0; records go unchanged.
void* SplitKOnlyPixels(const void* work, uint8_t* flags, void* main, void* side,
                       uint16_t* mainCount, uint16_t* sideCount, uint32_t xformFlags);
// RGB: neutral when the three channels are equal; both copies get slot 0 cleared.
void* SplitNeutralRgbPixels(const void* work, uint8_t* flags, void* main, void* side,
                            uint16_t* mainCount, uint16_t* sideCount, uint32_t xformFlags);
// GRAY: every record is neutral and goes as (0, 0, 0, gray).
void* SplitGrayPixels(const void* work, uint8_t* flags, void* main, void* side, uint16_t* mainCount,
                      uint16_t* sideCount, uint32_t xformFlags);

void MergeKOnlyPixels(void* work, const uint8_t* flags, const void* main, const void* side,
                      uint16_t mainCount, uint16_t sideCount, uint32_t xformFlags);
void MergeNeutralRgbPixels(void* work, const uint8_t* flags, const void* main, const void* side,
                           uint16_t mainCount, uint16_t sideCount, uint32_t xformFlags);
void MergeGrayPixels(void* work, const uint8_t* flags, const void* main, const void* side,
                     uint16_t mainCount, uint16_t sideCount, uint32_t xformFlags);

struct NeutralAxisRoutines {
  uint32_t inputSpace;
  NeutralSplitFn split;
  NeutralMergeFn merge;
};
// The split and merge of an input space: 'CMYK', 'RGB ' or 'GRAY'; null for any other.
const NeutralAxisRoutines* FindNeutralAxisRoutines(uint32_t inputSpace);

}  // namespace orx

#endif  // ORX_MATCH_NEUTRAL_AXIS_H
