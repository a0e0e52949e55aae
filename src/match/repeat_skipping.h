// Repeat skipping: before the stages a chunk of 16-bit working records is compacted to the
// records that differ from their predecessor, one flag byte per record; after the stages the
// results are spread back over the chunk. A chunk with few repeats pauses compaction for a
// number of chunks that the record's mode chooses.
#ifndef ORX_MATCH_REPEAT_SKIPPING_H
#define ORX_MATCH_REPEAT_SKIPPING_H

#include <cstdint>

#include "frame/library_api.h"
#include "match/pixmap.h"
#include "stages/work_pixel.h"

namespace orx {

// Attached to a transform by ORX_EnableCache; 12 bytes in every build.
struct RepeatCache {
  uint32_t mode;            // 1 or 2 choose a back-off table; any other value never pauses
  uint16_t inputChannels;   // the transform's, when the record was made
  uint16_t outputChannels;  // the transform's, when the record was made
  uint16_t countdown;       // chunks still to run without compaction
  uint16_t skip;            // 1 while the current chunk runs uncompacted
};
static_assert(sizeof(RepeatCache) == 12);

// 1680 without a context, 1105 when the record cannot be had; countdown and skip flag 0.
OrxStatus CreateRepeatCache(Context* context, uint32_t mode, uint16_t inputChannels,
                            uint16_t outputChannels, RepeatCache** out);
// 1680 without a context; a null record is 0.
OrxStatus FreeRepeatCache(Context* context, RepeatCache* record);

// Each engine call starts with compaction on.
void ResetRepeatCache(RepeatCache* record);

// Compacts the *count records of a chunk (4-slot records for fewer than 5 input channels,
// 10-slot from 5) and returns the buffer the stages are to run on, *count its record count:
// the compact buffer, or the work records themselves while compaction pauses. flags gets one
// byte per record, 1 for a record copied and 0 for a repeat.
void* CompactRepeats4(RepeatCache* record, WorkPixel4* work, uint8_t* flags, WorkPixel4* compact,
                      uint16_t* count);
void* CompactRepeats10(RepeatCache* record, WorkPixel10* work, uint8_t* flags, WorkPixel10* compact,
                       uint16_t* count);

// Spreads the stages' results from the compact buffer over the chunk's count records (the
// output channel count's layout); nothing while compaction pauses.
void ExpandRepeats4(const RepeatCache* record, WorkPixel4* work, uint16_t count,
                    const uint8_t* flags, const WorkPixel4* compact);
void ExpandRepeats10(const RepeatCache* record, WorkPixel10* work, uint16_t count,
                     const uint8_t* flags, const WorkPixel10* compact);

}  // namespace orx

#endif  // ORX_MATCH_REPEAT_SKIPPING_H
