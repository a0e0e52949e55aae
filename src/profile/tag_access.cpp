// Reading and writing tags of an open profile. Bodies cross in native byte order: reads of a
// read-only profile are converted on the way, everything else is held native already.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/context.h"
#include "frame/helpers.h"
#include "frame/paired_forms.h"
#include "profile/profile.h"
#include "profile/profile_io.h"

namespace orx {
namespace {

// Room for `need` more bytes behind the used part of the data buffer.
OrxStatus EnsureDataRoom(Context* context, ProfileRecord* profile, uint64_t need) {
  // The subtraction runs in 64 bits and counts on dataUsed never exceeding dataCapacity. With a
  // capacity of 1000 and 900 used, a need of 100 still fits without growing.
  if (profile->dataCapacity - uint64_t{profile->dataUsed} >= need) return ORX_OK;
  // The spare bytes on top of the need let later small additions fit without another reallocation.
  // Growing may move the buffer, so a pointer into profile->data taken before this call must not
  // be used after it.
  const uint64_t capacity = uint64_t{profile->dataCapacity} + need + kDataSpare;
  void* grown = Reallocate(context, profile->data, capacity);
  if (grown == nullptr) return ORX_ERR_REALLOC;
  // The record is updated only once the new block exists, so on failure it keeps its old pointer
  // and capacity.
  profile->data = static_cast<uint8_t*>(grown);
  profile->dataCapacity = static_cast<uint32_t>(capacity);
  return ORX_OK;
}

// Position of the writer version counted from the start of the tag body, which is why
// ORX_SetPartialProfileTag looks for it only in writes at offset 0.
constexpr uint32_t kPrivateInfoWriterOffset =
    icc::kPrivateInfoRecordOffset + icc::kPrivateInfoWriterWord;

// Entries with one offset share one block, whatever their sizes.
bool IsShared(TagDirectory* directory, const TagEntry* entry) {
  // The entry is told apart from the others by its address, so it must point into this directory's
  // own table. A copied TagEntry would match its own original and look shared.
  const TagEntry* entries = directory->entries();
  for (uint32_t i = 0; i < directory->count; ++i) {
    if (&entries[i] != entry && entries[i].offset == entry->offset) return true;
  }
  return false;
}

// Null data is a request for zeros: callers can reserve or clear a tag body without supplying a
// buffer.
void WriteOrZero(uint8_t* to, const void* data, uint32_t size) {
  if (data != nullptr) {
    std::memcpy(to, data, size);
  } else {
    std::memset(to, 0, size);
  }
}

}  // namespace

// Gives the entry a private copy of its block at the end of the used data, so that writing it
// cannot change the tags that shared the block. The other entries keep the old block and their
// offsets.
OrxStatus UnshareTagData(Context* context, ProfileRecord* profile, uint32_t signature) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr || profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  TagDirectory* directory = profile->directory;
  TagEntry* entry = FindTagEntry(directory, signature);
  // A missing tag and a tag with its own block both need no work and count as success, so a caller
  // can run this before a write without looking first.
  if (entry == nullptr || !IsShared(directory, entry)) return ORX_OK;
  const uint32_t size = entry->size;
  // The range is checked before the copy below, whose result is ignored.
  if (!InsideData(profile, entry->offset, size)) return ORX_ERR_BAD_PROFILE;
  // Room comes first because the buffer may move; the source and target addresses below are taken
  // from the record afterwards.
  const OrxStatus status = EnsureDataRoom(context, profile, size);
  if (status != ORX_OK) return status;
  if (size != 0) {
    (void)DataView(profile).Copy(entry->offset, profile->data + profile->dataUsed, size);
  }
  // The offset must be taken before dataUsed moves on, since the copy starts at the old end. The
  // header's profile size grows by the same amount because the file now holds the bytes twice.
  entry->offset = profile->dataUsed;
  profile->dataUsed += size;
  directory->header.size += size;
  return ORX_OK;
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_GetProfileTag(Context* context, ProfileRecord* profile, void* buffer,
                                    uint32_t signature, uint32_t* size) {
  // Looks the tag up and answers the size query itself; reading the bytes is left to
  // ORX_GetPartialProfileTag with offset 0. On that path size goes in as the room in the buffer
  // and comes back as the bytes delivered.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  // Success here leaves *size untouched, so a caller has to set it beforehand to notice that
  // nothing was delivered. QueryTagSize does so with 0.
  if (profile->callerMade == kCallerMadeMarker) return ORX_OK;
  if (profile->location.accessMode == ORX_MODE_CREATE) return ORX_ERR_ACCESS_MODE;
  if (profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  if (!IsKnownMajorVersion(profile->directory->header.version)) return ORX_ERR_PROFILE_VERSION;
  const TagEntry* entry = FindTagEntry(profile->directory, signature);
  if (entry == nullptr) {
    *size = 0;
    return ORX_ERR_TAG_NOT_FOUND;
  }
  // A null buffer asks only for the size, which comes from the directory without touching the
  // tag's bytes.
  if (buffer == nullptr) {
    *size = entry->size;
    return ORX_OK;
  }
  return ORX_GetPartialProfileTag(context, profile, buffer, signature, 0, size);
}

ORX_PLAIN_FORM(GetProfileTag,
               (ProfileRecord* profile, void* buffer, uint32_t signature, uint32_t* size), profile,
               buffer, signature, size)

ORX_API OrxStatus ORX_GetPartialProfileTag(Context* context, ProfileRecord* profile,
                                           void* buffer, uint32_t signature, uint32_t offset,
                                           uint32_t* size) {
  // Takes the bytes from the first source that applies: the held data buffer, the open file stream
  // or the memory image. On failure *size is left as the caller set it.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_CREATE) return ORX_ERR_ACCESS_MODE;
  if (profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  if (!IsKnownMajorVersion(profile->directory->header.version)) return ORX_ERR_PROFILE_VERSION;
  const TagEntry* entry = FindTagEntry(profile->directory, signature);
  if (entry == nullptr) return ORX_ERR_TAG_NOT_FOUND;
  // Offset 0 is inside every tag, an empty one too: its whole read delivers 0 bytes.
  if (offset >= entry->size && offset != 0) return ORX_ERR_BAD_ARGUMENT;
  if (buffer == nullptr || size == nullptr) return ORX_ERR_BAD_ARGUMENT;

  // The subtraction cannot wrap, because offset is either 0 or below the tag's size. For a
  // 100-byte tag, offset 90 and room for 40 bytes give a count of 10.
  const uint32_t count = std::min(*size, entry->size - offset);
  if (count == 0) {
    *size = 0;
    return ORX_OK;
  }
  // The sum is widened so that a large entry offset plus the read offset does not wrap at 32 bits.
  // The same position serves the data buffer, the file and the image, so entry offsets mean the
  // same in each.
  const uint64_t from = uint64_t{entry->offset} + offset;
  const ProfileLocation& location = profile->location;
  // Held data is native already, so this branch must not reach the conversion below; a second swap
  // would turn the values back.
  if (profile->data != nullptr) {
    if (!DataView(profile).Copy(from, buffer, count)) return ORX_ERR_BAD_PROFILE;
  } else {
    bool convert = offset == 0;
    if (IsFileKind(location.kind)) {
      if (profile->stream == nullptr) return ORX_ERR_FILE_IO;
      const OrxStatus status = ReadStreamAt(context, profile->stream, from, buffer, count);
      if (status != ORX_OK) return status;
    } else if (IsImageKind(location.kind)) {
      if (location.u.address == nullptr) {
        // A missing address is reported by kind: a plain memory location lacks its data, while the
        // other image kinds have no profile at all.
        return location.kind == ORX_LOCATION_MEMORY ? ORX_ERR_MISSING_DATA : ORX_ERR_NO_PROFILE;
      }
      if (!ImageView(profile).Copy(from, buffer, count)) return ORX_ERR_BAD_PROFILE;
      // An image marked as native order is delivered as it lies; swapping it would spoil it.
      convert = convert && location.nativeOrder == 0;
    } else {
      return ORX_ERR_NO_PROFILE;
    }
    // A read from inside a tag stays in file order: only whole bodies can be told apart.
    if (convert) {
      SwapTagData(context, static_cast<uint8_t*>(buffer), count, profile->descCountRule,
                  profile->writerVersion);
    }
  }
  *size = count;
  return ORX_OK;
}

ORX_PLAIN_FORM(GetPartialProfileTag,
               (ProfileRecord* profile, void* buffer, uint32_t signature, uint32_t offset,
                uint32_t* size),
               profile, buffer, signature, offset, size)

ORX_API OrxStatus ORX_SetPartialProfileTag(Context* context, ProfileRecord* profile,
                                           const void* data, uint32_t signature, uint32_t offset,
                                           uint32_t size) {
  // Three cases follow: overwriting inside an existing tag, growing one by moving its body to the
  // end of the data, and appending a new tag. The first leaves the tag's size alone, so a write of
  // 20 bytes at offset 0 into a 100-byte tag keeps the last 80.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_READ_ONLY) return ORX_ERR_ACCESS_MODE;
  if (profile->data == nullptr) return ORX_ERR_ACCESS_MODE;
  TagDirectory* directory = profile->directory;
  if (directory == nullptr) return ORX_ERR_MISSING_DATA;

  // Everything is checked and all room is made before anything changes, so that a refused
  // write or a failed reallocation leaves the tags as they were.
  TagEntry* entry = FindTagEntry(directory, signature);
  // Computed in 64 bits so the UINT32_MAX check below sees the true end and not a wrapped one.
  const uint64_t end = uint64_t{offset} + size;
  uint64_t need;
  if (entry != nullptr) {
    // An offset equal to the size is allowed and appends; a larger one would leave a gap of
    // undefined bytes.
    if (offset > entry->size) return ORX_ERR_BAD_ARGUMENT;
    if (!InsideData(profile, entry->offset, entry->size)) return ORX_ERR_BAD_PROFILE;
    if (end > UINT32_MAX) return ORX_ERR_BAD_ARGUMENT;
    // Up to two blocks are needed: the private copy made by UnshareTagData and the moved body if
    // the tag grows. For a shared 100-byte tag, writing 40 bytes at offset 80 ends at 120 and
    // needs 100 + 120 = 220 bytes.
    need = (IsShared(directory, entry) ? uint64_t{entry->size} : 0) +
           (end > entry->size ? end : 0);
  } else {
    // A new tag has no earlier bytes to keep, so it can only be written from its start.
    if (offset != 0) return ORX_ERR_BAD_ARGUMENT;
    need = size;
    const uint64_t tableEnd = TagTableSize(directory->count);
    // The table needs room for one more entry before the data is touched; it grows by one fixed
    // spare, and the write is refused if even that is too little.
    if (uint64_t{profile->directoryCapacity} < tableEnd + kTagEntrySize) {
      const uint64_t capacity = uint64_t{profile->directoryCapacity} + kDirectorySpare;
      if (capacity < tableEnd + kTagEntrySize) return ORX_ERR_MISSING_DATA;
      void* grown = Reallocate(context, directory, capacity);
      if (grown == nullptr) return ORX_ERR_REALLOC;
      // The old table may be gone, so the record and the local pointer change together. No entry
      // pointer dangles, since this branch runs only when the tag was not found.
      profile->directory = directory = static_cast<TagDirectory*>(grown);
      profile->directoryCapacity = static_cast<uint32_t>(capacity);
    }
  }
  // Making the whole room here means that UnshareTagData finds enough and does not grow the buffer
  // again, and that the writes below need no checks of their own.
  OrxStatus status = EnsureDataRoom(context, profile, need);
  if (status != ORX_OK) return status;
  // Must come before the in-place write, which would otherwise show through in each tag sharing
  // the block. It changes the entry's offset but not its size, so end still holds.
  status = UnshareTagData(context, profile, signature);
  if (status != ORX_OK) return status;

  uint32_t added = 0;
  uint32_t tableGrowth = 0;
  if (entry != nullptr) {
    if (end <= entry->size) {
      if (size != 0) WriteOrZero(profile->data + entry->offset + offset, data, size);
    } else {
      // offset 0 gives the old bytes up; a later offset keeps those before it.
      uint8_t* moved = profile->data + profile->dataUsed;
      if (offset > 0) (void)DataView(profile).Copy(entry->offset, moved, entry->size);
      WriteOrZero(moved + offset, data, size);
      // The old block stays in the buffer as unused bytes, so added counts the full new body and
      // not just the growth. Growing from 100 to 120 bytes adds 120.
      entry->offset = profile->dataUsed;
      entry->size = static_cast<uint32_t>(end);
      added = static_cast<uint32_t>(end);
    }
  } else {
    WriteOrZero(profile->data + profile->dataUsed, data, size);
    // The entry goes to the end of the table, so the indexes of existing tags do not change.
    directory->entries()[directory->count] = TagEntry{signature, profile->dataUsed, size};
    directory->count += 1;
    added = size;
    tableGrowth = kTagEntrySize;
  }
  // Kept for last because the offsets above are taken from the old end. An overwrite in place adds
  // 0 to both totals, and a new tag also adds its table entry to the header size.
  profile->dataUsed += added;
  directory->header.size += added + tableGrowth;

  // A private information record written from its start: its writer version, read only when
  // the data holds it. The description count rule stays as decided at the open, since the
  // 'desc' tags held were converted by it.
  if (signature == icc::kTagPrivateInfo && offset == 0 && data != nullptr) {
    (void)ByteView(data, size).Native32(kPrivateInfoWriterOffset, &profile->writerVersion);
  }
  return ORX_OK;
}

ORX_PLAIN_FORM(SetPartialProfileTag,
               (ProfileRecord* profile, const void* data, uint32_t signature, uint32_t offset,
                uint32_t size),
               profile, data, signature, offset, size)

ORX_API OrxStatus ORX_SetProfileTag(Context* context, ProfileRecord* profile, const void* data,
                                    uint32_t signature, uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // An aligned size needs no copy, and null data passes straight through to be written as zeros.
  if (size % 4 == 0) return ORX_SetPartialProfileTag(context, profile, data, signature, 0, size);
  // Every tag written whole has a size that is a multiple of 4.
  const uint64_t rounded = (uint64_t{size} + 3) & ~uint64_t{3};
  // The block starts zeroed, so the padding bytes are 0: a 5-byte tag is stored as 8 bytes with
  // three zeros at its end. Null data leaves the whole block zero.
  ContextBlock copy(context, AllocateZeroed(context, rounded));
  if (!copy) return ORX_ERR_NO_MEMORY;
  if (data != nullptr) std::memcpy(copy.get(), data, size);
  return ORX_SetPartialProfileTag(context, profile, copy.get(), signature, 0,
                                  static_cast<uint32_t>(rounded));
}

ORX_PLAIN_FORM(SetProfileTag,
               (ProfileRecord* profile, const void* data, uint32_t signature, uint32_t size),
               profile, data, signature, size)

ORX_API OrxStatus ORX_SetProfileTagReference(Context* context, ProfileRecord* profile,
                                             uint32_t source, uint32_t target) {
  // Despite its name this gives the target its own copy of the bytes, not an entry with the
  // source's offset, so later writes to one tag do not reach the other.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_READ_ONLY) return ORX_ERR_ACCESS_MODE;
  if (profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  const TagEntry* entry = FindTagEntry(profile->directory, source);
  if (entry == nullptr) return ORX_ERR_TAG_NOT_FOUND;
  // An existing target is refused and not overwritten.
  if (FindTagEntry(profile->directory, target) != nullptr) return ORX_ERR_TAG_PRESENT;
  const uint32_t size = entry->size;
  // A copy: writing the target may move the data buffer under the source.
  ContextBlock copy(context);
  // An empty source needs no buffer: copy stays null and the target is created with size 0.
  if (size != 0) {
    if (profile->data == nullptr) return ORX_ERR_ACCESS_MODE;
    if (!InsideData(profile, entry->offset, size)) return ORX_ERR_BAD_PROFILE;
    copy.reset(Allocate(context, size));
    if (!copy) return ORX_ERR_NO_MEMORY;
    (void)DataView(profile).Copy(entry->offset, copy.get(), size);
  }
  return ORX_SetPartialProfileTag(context, profile, copy.get(), target, 0, size);
}

ORX_PLAIN_FORM(SetProfileTagReference, (ProfileRecord* profile, uint32_t source, uint32_t target),
               profile, source, target)

ORX_API OrxStatus ORX_RemoveProfileTag(Context* context, ProfileRecord* profile,
                                       uint32_t signature) {
  // Cuts the tag's block out of the data, closes the gap, then takes the entry out of the table.
  // The checks that can fail come before the first change, so an error leaves the profile as it
  // was.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_READ_ONLY) return ORX_ERR_ACCESS_MODE;
  TagDirectory* directory = profile->directory;
  if (directory == nullptr || profile->data == nullptr) return ORX_ERR_NO_PROFILE;
  if (!IsKnownMajorVersion(directory->header.version)) return ORX_ERR_PROFILE_VERSION;
  TagEntry* entry = FindTagEntry(directory, signature);
  if (entry == nullptr) return ORX_ERR_TAG_NOT_FOUND;
  TagEntry* entries = directory->entries();
  // Kept as a number because the loop below must skip the removed entry and the memmove needs its
  // place.
  const uint32_t index = static_cast<uint32_t>(entry - entries);
  const TagEntry removed = *entry;

  // A block that another entry still points at stays; sharing is by offset, as everywhere.
  uint32_t freed = 0;
  if (removed.size != 0 && !IsShared(directory, entry)) {
    const uint64_t blockEnd = uint64_t{removed.offset} + removed.size;
    if (blockEnd > profile->dataUsed || profile->dataUsed > profile->dataCapacity) {
      return ORX_ERR_BAD_PROFILE;
    }
    // Moves everything behind the block down over it. With a block at 200 of 40 bytes and 300
    // bytes used, the 60 bytes from 240 move to 200.
    CopyBytes(profile->data + blockEnd, profile->data + removed.offset,
              static_cast<uint32_t>(profile->dataUsed - blockEnd));
    // Entries behind the removed block follow their bytes: in that example one at 240 becomes 200,
    // while those before 200 stay.
    for (uint32_t i = 0; i < directory->count; ++i) {
      if (i != index && entries[i].offset > removed.offset) entries[i].offset -= removed.size;
    }
    profile->dataUsed -= removed.size;
    freed = removed.size;
  }
  // Source and target overlap, hence memmove. The order of the remaining entries is kept, and
  // removing the last one moves 0 bytes.
  std::memmove(entries + index, entries + index + 1,
               static_cast<size_t>(uint64_t{directory->count} - index - 1) * sizeof(TagEntry));
  directory->count -= 1;
  // The entry's own bytes always leave the size; the body's bytes only if the block was really
  // freed.
  directory->header.size -= kTagEntrySize + freed;
  return ORX_OK;
}

ORX_PLAIN_FORM(RemoveProfileTag, (ProfileRecord* profile, uint32_t signature), profile, signature)

ORX_API OrxStatus ORX_GetIndexProfileTag(Context* context, ProfileRecord* profile,
                                         uint32_t* index, const uint32_t* signature) {
  // Serves two questions: with a null signature it returns the number of tags, otherwise the
  // zero-based place of that tag in the table. Removing a tag shifts the places behind it, so an
  // index does not outlive a removal.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_CREATE) return ORX_ERR_ACCESS_MODE;
  TagDirectory* directory = profile->directory;
  if (directory == nullptr) return ORX_ERR_MISSING_DATA;
  if (!IsKnownMajorVersion(directory->header.version)) return ORX_ERR_PROFILE_VERSION;
  if (signature == nullptr) {
    *index = directory->count;
    return ORX_OK;
  }
  const TagEntry* entry = FindTagEntry(directory, *signature);
  if (entry == nullptr) return ORX_ERR_TAG_NOT_FOUND;
  *index = static_cast<uint32_t>(entry - directory->entries());
  return ORX_OK;
}

ORX_PLAIN_FORM(GetIndexProfileTag,
               (ProfileRecord* profile, uint32_t* index, const uint32_t* signature), profile,
               index, signature)

}  // extern "C"
