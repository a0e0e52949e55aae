// The tag table, the profile stream and the profile-file test.
#include <algorithm>
#include <cstdio>

#include "frame/context.h"
#include "profile/byte_view.h"
#include "profile/profile.h"

namespace orx {
namespace {

// The comparison is strict, so entries with equal offsets count as unordered; the sort's stability
// rests on this.
bool OffsetBefore(const TagEntry& a, const TagEntry& b) { return a.offset < b.offset; }

// Merges the sorted runs [first, middle) and [middle, last) in place, stably, by rotations.
void MergeInPlace(TagEntry* first, TagEntry* middle, TagEntry* last) {
  const ptrdiff_t left = middle - first;
  const ptrdiff_t right = last - middle;
  if (left == 0 || right == 0) return;
  // Two single entries are settled here because halving a run of one gives 0, and the recursion
  // could then repeat the same call forever.
  if (left + right == 2) {
    if (OffsetBefore(*middle, *first)) std::swap(*first, *middle);
    return;
  }
  TagEntry* cutLeft;
  TagEntry* cutRight;
  // Halving the longer run makes both recursive merges smaller. With offsets 10,30,50 | 20,40 the
  // cuts fall at 30 and 40, the rotation gives 10,20,30,50,40, and what remains is 10 | 20 and
  // 30,50 | 40.
  if (left > right) {
    cutLeft = first + left / 2;
    // lower_bound here and upper_bound below keep equal offsets from the left run ahead of those
    // from the right.
    cutRight = std::lower_bound(middle, last, *cutLeft, OffsetBefore);
  } else {
    cutRight = middle + right / 2;
    cutLeft = std::upper_bound(first, middle, *cutRight, OffsetBefore);
  }
  TagEntry* newMiddle = std::rotate(cutLeft, middle, cutRight);
  MergeInPlace(first, cutLeft, newMiddle);
  MergeInPlace(newMiddle, cutRight, last);
}

// A stable sort that needs no memory beyond the table: tables come from profiles and may be
// large, so the quadratic exchange of neighbours is avoided.
void StableSortByOffset(TagEntry* first, TagEntry* last) {
  const ptrdiff_t n = last - first;
  if (n < 16) {
    // An empty range starts at first itself, so no pointer past the end is formed.
    for (TagEntry* i = first + (n > 0 ? 1 : 0); i < last; ++i) {
      for (TagEntry* j = i; j > first && OffsetBefore(*j, *(j - 1)); --j) std::swap(*j, *(j - 1));
    }
    return;
  }
  TagEntry* middle = first + n / 2;
  StableSortByOffset(first, middle);
  StableSortByOffset(middle, last);
  MergeInPlace(first, middle, last);
}

}  // namespace

uint32_t HeaderExchangeSize(const ProfileLocation& location) {
  // Older callers know the header through the illuminant, then through the creator.
  constexpr uint32_t kThroughIlluminant = 80;
  constexpr uint32_t kThroughCreator = 84;
  // The record version decides first; the caller's interface version counts only for records newer
  // than kLocationVersion1.
  if (location.recordVersion <= kLocationVersion1) return kThroughIlluminant;
  if (location.callerInterfaceVersion < kDescCountRuleVersion) return kThroughIlluminant;
  if (location.callerInterfaceVersion < kCallerVersion2_2) return kThroughCreator;
  return kIccHeaderSize;
}

// The first match wins when a signature occurs twice. The result points into the table itself, so
// a later sort may leave another entry under it.
TagEntry* FindTagEntry(TagDirectory* directory, uint32_t signature) {
  if (directory == nullptr) return nullptr;
  TagEntry* entries = directory->entries();
  for (uint32_t i = 0; i < directory->count; ++i) {
    if (entries[i].signature == signature) return &entries[i];
  }
  return nullptr;
}

// Sorts the first count entries; count is not compared with directory->count, so the caller must
// keep it within the table.
void SortTagTableByOffset(TagDirectory* directory, uint32_t count) {
  if (directory == nullptr || count < 2) return;
  TagEntry* entries = directory->entries();
  StableSortByOffset(entries, entries + count);
}

void* OpenProfileStream(Context* context, ProfileLocation* location) {
  if (context == nullptr || location == nullptr) return nullptr;
  if (location->kind != ORX_LOCATION_FILE && location->kind != ORX_LOCATION_FILE_ALT) {
    return nullptr;
  }
  // A mode other than create or read-write opens for reading only.
  const char* mode = location->accessMode == ORX_MODE_CREATE       ? "wb"
                     : location->accessMode == ORX_MODE_READ_WRITE ? "rb+"
                                                                   : "rb";
  return context->openFile(context, context->fileUserData, location, mode);
}

int32_t IsProfileFile(Context* context, ProfileLocation* location) {
  if (context == nullptr) return 0;
  void* stream = context->openFile(context, context->fileUserData, location, "rb");
  if (stream == nullptr) return 0;
  // The buffer also covers one tag entry, so a file too short to hold that much is reported as no
  // profile.
  alignas(4) uint8_t header[kTagTableOffset + kTagEntrySize];
  const bool read =
      context->seekFile(context, context->fileUserData, stream, 0, SEEK_SET) == 0 &&
      context->readFile(context, context->fileUserData, header, sizeof header, 1, stream) == 1;
  // Closed before the result is examined, so a failed seek or read does not leave the stream open.
  context->closeFile(context, context->fileUserData, stream);
  if (!read) return 0;
  SwapProfileHeader(header, 1, sizeof header);
  // The signature is read in native order, which is why the swap comes first. Yes is -1, not 1.
  return ByteView(header, sizeof header).Native32Or0(icc::kSignatureOffset) == icc::kAcsp ? -1 : 0;
}

}  // namespace orx
