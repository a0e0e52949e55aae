// Moving the caller's colour records (ColorRecord, ExtColorRecord, FloatColorRecord) into
// working records and back, and extracting gamut-check bytes. The colour space of the side
// decides which words are channels and where they sit in the slots; a float array is named by
// the pseudo space of its channel count.
#ifndef ORX_MATCH_COLOR_RECORDS_H
#define ORX_MATCH_COLOR_RECORDS_H

#include <cstdint>

#include "frame/library_api.h"
#include "match/pixmap.h"
#include "profile/icc_layout.h"

namespace orx {

namespace space {
inline constexpr uint32_t kFloat1 = Sig("1CHf");
inline constexpr uint32_t kFloat3 = Sig("3CHf");
inline constexpr uint32_t kFloat4 = Sig("4CHf");
}  // namespace space

// The pseudo space of a float array of n channels; 0 for a count a float array cannot have.
uint32_t FloatArraySpace(uint16_t channels);

// (caller or working records, working or caller records, count, colour space) -> status. The
// four-slot routines always give 0; the ten-slot ones give 1430 for a space outside '5CLR'
// to 'ACLR'. A count of 0 does nothing.
using ColorMoveFn = OrxStatus (*)(const void* source, void* destination, uint32_t count,
                                  uint32_t colorSpace);

// ColorRecord <-> 4-slot records.
OrxStatus UnpackColorsTo8(const void* source, void* destination, uint32_t count, uint32_t space);
OrxStatus UnpackColorsTo11(const void* source, void* destination, uint32_t count, uint32_t space);
OrxStatus UnpackColorsToPacked8(const void* source, void* destination, uint32_t count,
                                uint32_t space);
OrxStatus PackColorsFrom8(const void* source, void* destination, uint32_t count, uint32_t space);
OrxStatus PackColorsFrom11(const void* source, void* destination, uint32_t count, uint32_t space);
OrxStatus PackColorsFromPacked8(const void* source, void* destination, uint32_t count,
                                uint32_t space);

// ExtColorRecord, or FloatColorRecord under a float pseudo space, <-> 4-slot records.
OrxStatus UnpackExtColorsTo8(const void* source, void* destination, uint32_t count,
                             uint32_t space);
OrxStatus UnpackExtColorsTo11(const void* source, void* destination, uint32_t count,
                              uint32_t space);
OrxStatus UnpackExtColorsToPacked8(const void* source, void* destination, uint32_t count,
                                   uint32_t space);
OrxStatus PackExtColorsFrom8(const void* source, void* destination, uint32_t count,
                             uint32_t space);
OrxStatus PackExtColorsFrom11(const void* source, void* destination, uint32_t count,
                              uint32_t space);
OrxStatus PackExtColorsFromPacked8(const void* source, void* destination, uint32_t count,
                                   uint32_t space);

// ExtColorRecord <-> 10-slot records, for sides of 5 to 10 channels.
OrxStatus UnpackExtColorsTo8Wide(const void* source, void* destination, uint32_t count,
                                 uint32_t space);
OrxStatus UnpackExtColorsTo11Wide(const void* source, void* destination, uint32_t count,
                                  uint32_t space);
OrxStatus UnpackExtColorsToPacked8Wide(const void* source, void* destination, uint32_t count,
                                       uint32_t space);
OrxStatus PackExtColorsFrom8Wide(const void* source, void* destination, uint32_t count,
                                 uint32_t space);
OrxStatus PackExtColorsFrom11Wide(const void* source, void* destination, uint32_t count,
                                  uint32_t space);
OrxStatus PackExtColorsFromPacked8Wide(const void* source, void* destination, uint32_t count,
                                       uint32_t space);

// The routines of one caller record form, indexed by SlotScale.
struct ColorRecordMovers {
  ColorMoveFn unpack[kSlotScaleCount];
  ColorMoveFn pack[kSlotScaleCount];
};
extern const ColorRecordMovers kColorMovers;        // ColorRecord
extern const ColorRecordMovers kExtColorMovers;     // ExtColorRecord, FloatColorRecord
extern const ColorRecordMovers kExtColorMoversWide; // ExtColorRecord, 5 to 10 channels

// One byte per 4-slot record from its slot 3 (the single output channel); always 0.
using CheckExtractFn = OrxStatus (*)(const void* source, uint8_t* destination, uint32_t count);
OrxStatus ExtractCheckResults8(const void* source, uint8_t* destination, uint32_t count);
OrxStatus ExtractCheckResults11(const void* source, uint8_t* destination, uint32_t count);
OrxStatus ExtractCheckResultsPacked8(const void* source, uint8_t* destination, uint32_t count);
extern const CheckExtractFn kCheckExtractors[kSlotScaleCount];  // indexed by SlotScale

}  // namespace orx

#endif  // ORX_MATCH_COLOR_RECORDS_H
