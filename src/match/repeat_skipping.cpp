// Repeat skipping: the record, compaction with its back-off, expansion, and the exports that
// attach the record to a transform and take it off again.
#include "match/repeat_skipping.h"

#include <cstring>

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "record/xform.h"

namespace orx {

namespace {

// Chunks to run uncompacted after a chunk with few repeats, for modes 1 and 2; the columns
// are the repeat shares n/16, n/8 and n/2 that a chunk must exceed to pause less.
struct BackOff {
  uint32_t mode;
  uint16_t pause[3];
};
constexpr BackOff kBackOff[] = {
    {1, {10, 7, 3}},
    {2, {20, 14, 6}},
};

uint16_t PauseAfter(uint32_t mode, uint16_t repeats, uint16_t count) {
  for (const BackOff& row : kBackOff) {
    if (row.mode != mode) continue;
    if (repeats <= (count >> 4)) return row.pause[0];
    if (repeats <= (count >> 3)) return row.pause[1];
    if (repeats <= (count >> 1)) return row.pause[2];
    return 0;
  }
  return 0;
}

// The first slot compared: the channels' slots; ten-slot records compare from slot 1 for an
// odd channel count and from slot 0 for an even one, and the leading slots they take in hold
// what earlier stages left there, which can only make repeats rarer.
template <unsigned kSlots>
constexpr unsigned FirstComparedSlot(uint16_t inputChannels) {
  if constexpr (kSlots == 10) {
    return inputChannels % 2 == 1 ? 1u : 0u;
  } else {
    return inputChannels >= 1 && inputChannels <= 4 ? 4u - inputChannels : 0u;
  }
}

template <typename Record>
bool SameFrom(const Record& a, const Record& b, unsigned first) {
  return std::memcmp(a.slot + first, b.slot + first, (Record::kSlots - first) * 2) == 0;
}

template <typename Record>
void* Compact(RepeatCache* record, Record* work, uint8_t* flags, Record* compact, uint16_t* count) {
  if (record->countdown != 0) {
    --record->countdown;
    record->skip = 1;
    return work;
  }
  record->skip = 0;
  const uint16_t n = *count;
  const unsigned first = FirstComparedSlot<Record::kSlots>(record->inputChannels);
  // The first record of a chunk is always copied: no slot value can stand in for "none yet"
  // while a transform samples itself on raw 16-bit values.
  const Record* previous = nullptr;
  uint16_t copied = 0;
  uint16_t repeats = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (previous != nullptr && SameFrom(work[i], *previous, first)) {
      flags[i] = 0;
      ++repeats;
      continue;
    }
    compact[copied++] = work[i];
    flags[i] = 1;
    previous = &work[i];
  }
  *count = copied;
  record->countdown = PauseAfter(record->mode, repeats, n);
  return compact;
}

template <typename Record>
void Expand(const RepeatCache* record, Record* work, uint16_t count, const uint8_t* flags,
            const Record* compact, unsigned first) {
  if (record->skip != 0) return;
  Record last{};
  uint16_t next = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (flags[i] != 0) last = compact[next++];
    std::memcpy(work[i].slot + first, last.slot + first, (Record::kSlots - first) * 2);
  }
}

constexpr bool Collapsed(const XformRecord& transform) {
  return (transform.flags & (kXformDirectRgbTable | kXformCollapse)) != 0;
}

}  // namespace

OrxStatus CreateRepeatCache(Context* context, uint32_t mode, uint16_t inputChannels,
                            uint16_t outputChannels, RepeatCache** out) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* record = static_cast<RepeatCache*>(Allocate(context, sizeof(RepeatCache)));
  if (record == nullptr) return ORX_ERR_NO_MEMORY;
  *record = RepeatCache{mode, inputChannels, outputChannels, 0, 0};
  *out = record;
  return ORX_OK;
}

OrxStatus FreeRepeatCache(Context* context, RepeatCache* record) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  Release(context, record);
  return ORX_OK;
}

void ResetRepeatCache(RepeatCache* record) {
  record->countdown = 0;
  record->skip = 0;
}

void* CompactRepeats4(RepeatCache* record, WorkPixel4* work, uint8_t* flags, WorkPixel4* compact,
                      uint16_t* count) {
  return Compact(record, work, flags, compact, count);
}
void* CompactRepeats10(RepeatCache* record, WorkPixel10* work, uint8_t* flags, WorkPixel10* compact,
                       uint16_t* count) {
  return Compact(record, work, flags, compact, count);
}

void ExpandRepeats4(const RepeatCache* record, WorkPixel4* work, uint16_t count,
                    const uint8_t* flags, const WorkPixel4* compact) {
  // A one-channel result moves as the record's last word.
  Expand(record, work, count, flags, compact, record->outputChannels == 1 ? 2u : 0u);
}
void ExpandRepeats10(const RepeatCache* record, WorkPixel10* work, uint16_t count,
                     const uint8_t* flags, const WorkPixel10* compact) {
  Expand(record, work, count, flags, compact, 0);
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_EnableCache(Context* context, XformRecord* transform, uint32_t mode) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  FreeRepeatCache(context, transform->repeatCache);
  transform->repeatCache = nullptr;
  // Collapsed transforms run on packed records, which compaction does not read.
  if (Collapsed(*transform)) return ORX_OK;
  RepeatCache* record = nullptr;
  const OrxStatus status = CreateRepeatCache(context, mode, transform->inputChannels,
                                             transform->outputChannels, &record);
  if (status != ORX_OK) return status;
  transform->repeatCache = record;
  transform->repeatMode = mode;
  return ORX_OK;
}
ORX_PLAIN_FORM(EnableCache, (XformRecord * transform, uint32_t mode), transform, mode)

ORX_API OrxStatus ORX_DisableCache(Context* context, XformRecord* transform) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  FreeRepeatCache(context, transform->repeatCache);
  transform->repeatCache = nullptr;
  return ORX_OK;
}
ORX_PLAIN_FORM(DisableCache, (XformRecord * transform), transform)

}  // extern "C"
