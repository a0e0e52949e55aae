// Reading and writing tags of an open profile. Bodies cross in native byte order: reads of a
// read-only profile are converted on the way, everything else is held native already.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/context.h"
#include "frame/helpers.h"
#include "profile/profile.h"

namespace orx {
namespace {

bool IsFileKind(uint32_t kind) {
  return kind == ORX_LOCATION_FILE || kind == ORX_LOCATION_FILE_ALT;
}

// Room for `need` more bytes behind the used part of the data buffer.
OrxStatus EnsureDataRoom(Context* context, ProfileRecord* profile, uint64_t need) {
  if (profile->dataCapacity - uint64_t{profile->dataUsed} >= need) return ORX_OK;
  const uint64_t capacity = uint64_t{profile->dataCapacity} + need + kDataSpare;
  void* grown = Reallocate(context, profile->data, capacity);
  if (grown == nullptr) return ORX_ERR_REALLOC;
  profile->data = static_cast<uint8_t*>(grown);
  profile->dataCapacity = static_cast<uint32_t>(capacity);
  return ORX_OK;
}

// Entries of size 0 may point anywhere; no byte is reached through them.
bool InsideData(const ProfileRecord* profile, uint64_t offset, uint64_t size) {
  return size == 0 || (offset <= profile->dataCapacity && size <= profile->dataCapacity - offset);
}

void WriteOrZero(uint8_t* to, const void* data, uint32_t size) {
  if (data != nullptr) {
    std::memcpy(to, data, size);
  } else {
    std::memset(to, 0, size);
  }
}

}  // namespace

OrxStatus UnshareTagData(Context* context, ProfileRecord* profile, uint32_t signature) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr || profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  TagDirectory* directory = profile->directory;
  TagEntry* entry = FindTagEntry(directory, signature);
  if (entry == nullptr) return ORX_OK;
  const TagEntry* entries = directory->entries();
  bool shared = false;
  for (uint32_t i = 0; i < directory->count && !shared; ++i) {
    shared = &entries[i] != entry && entries[i].offset == entry->offset;
  }
  if (!shared) return ORX_OK;
  const uint32_t size = entry->size;
  if (!InsideData(profile, entry->offset, size)) return ORX_ERR_BAD_PROFILE;
  const OrxStatus status = EnsureDataRoom(context, profile, size);
  if (status != ORX_OK) return status;
  if (size != 0) std::memcpy(profile->data + profile->dataUsed, profile->data + entry->offset, size);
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
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->callerMade == kCallerMadeMarker) return ORX_OK;
  if (profile->location.accessMode == ORX_MODE_CREATE) return ORX_ERR_ACCESS_MODE;
  if (profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  if (!IsKnownMajorVersion(profile->directory->header.version)) return ORX_ERR_PROFILE_VERSION;
  const TagEntry* entry = FindTagEntry(profile->directory, signature);
  if (entry == nullptr) {
    *size = 0;
    return ORX_ERR_TAG_NOT_FOUND;
  }
  if (buffer == nullptr) {
    *size = entry->size;
    return ORX_OK;
  }
  return ORX_GetPartialProfileTag(context, profile, buffer, signature, 0, size);
}

ORX_API OrxStatus ORXGetProfileTag(ProfileRecord* profile, void* buffer, uint32_t signature,
                                   uint32_t* size) {
  return ORX_GetProfileTag(DefaultContext(), profile, buffer, signature, size);
}

ORX_API OrxStatus ORX_GetPartialProfileTag(Context* context, ProfileRecord* profile,
                                           void* buffer, uint32_t signature, uint32_t offset,
                                           uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_CREATE) return ORX_ERR_ACCESS_MODE;
  if (profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  if (!IsKnownMajorVersion(profile->directory->header.version)) return ORX_ERR_PROFILE_VERSION;
  const TagEntry* entry = FindTagEntry(profile->directory, signature);
  if (entry == nullptr) return ORX_ERR_TAG_NOT_FOUND;
  if (offset >= entry->size) return ORX_ERR_BAD_ARGUMENT;
  if (buffer == nullptr || size == nullptr) return ORX_ERR_BAD_ARGUMENT;

  const uint32_t count = std::min(*size, entry->size - offset);
  if (count == 0) return ORX_OK;
  const uint64_t from = uint64_t{entry->offset} + offset;
  const ProfileLocation& location = profile->location;
  if (profile->data != nullptr) {
    if (!InsideData(profile, from, count)) return ORX_ERR_BAD_PROFILE;
    std::memcpy(buffer, profile->data + from, count);
  } else {
    bool convert = offset == 0;
    if (IsFileKind(location.kind)) {
      if (profile->stream == nullptr) return ORX_ERR_FILE_IO;
      if (from > INT32_MAX) return ORX_ERR_FILE_IO;
      if (context->seekFile(context, context->fileUserData, profile->stream,
                            static_cast<int32_t>(from), SEEK_SET) != 0 ||
          context->readFile(context, context->fileUserData, buffer, count, 1, profile->stream) !=
              1) {
        return ORX_ERR_FILE_IO;
      }
    } else if (location.kind == ORX_LOCATION_MEMORY || location.kind == ORX_LOCATION_MEMORY_ALT) {
      const auto* image = static_cast<const uint8_t*>(location.u.address);
      if (image == nullptr) {
        return location.kind == ORX_LOCATION_MEMORY ? ORX_ERR_MISSING_DATA : ORX_ERR_NO_PROFILE;
      }
      std::memcpy(buffer, image + from, count);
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

ORX_API OrxStatus ORXGetPartialProfileTag(ProfileRecord* profile, void* buffer,
                                          uint32_t signature, uint32_t offset, uint32_t* size) {
  return ORX_GetPartialProfileTag(DefaultContext(), profile, buffer, signature, offset, size);
}

ORX_API OrxStatus ORX_SetPartialProfileTag(Context* context, ProfileRecord* profile,
                                           const void* data, uint32_t signature, uint32_t offset,
                                           uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_READ_ONLY) return ORX_ERR_ACCESS_MODE;
  if (profile->data == nullptr) return ORX_ERR_ACCESS_MODE;
  OrxStatus status = UnshareTagData(context, profile, signature);
  if (status != ORX_OK) return status;
  TagDirectory* directory = profile->directory;
  if (directory == nullptr) return ORX_ERR_MISSING_DATA;

  TagEntry* entry = FindTagEntry(directory, signature);
  uint32_t added = 0;
  uint32_t tableGrowth = 0;
  if (entry != nullptr) {
    if (offset > entry->size) return ORX_ERR_BAD_ARGUMENT;
    const uint64_t end = uint64_t{offset} + size;
    if (!InsideData(profile, entry->offset, entry->size)) return ORX_ERR_BAD_PROFILE;
    if (end <= entry->size) {
      if (size != 0) WriteOrZero(profile->data + entry->offset + offset, data, size);
    } else {
      if (end > UINT32_MAX) return ORX_ERR_BAD_ARGUMENT;
      // Room first, so that a failed reallocation leaves the tag as it was.
      status = EnsureDataRoom(context, profile, end);
      if (status != ORX_OK) return status;
      uint8_t* moved = profile->data + profile->dataUsed;
      if (offset > 0) std::memcpy(moved, profile->data + entry->offset, entry->size);
      WriteOrZero(moved + offset, data, size);
      entry->offset = profile->dataUsed;
      entry->size = static_cast<uint32_t>(end);
      added = static_cast<uint32_t>(end);
    }
  } else {
    if (offset != 0) return ORX_ERR_BAD_ARGUMENT;
    const uint64_t tableEnd = TagTableSize(directory->count);
    if (profile->directoryCapacity - tableEnd < kTagEntrySize) {
      const uint64_t capacity = uint64_t{profile->directoryCapacity} + kDirectorySpare;
      void* grown = Reallocate(context, directory, capacity);
      if (grown == nullptr) return ORX_ERR_REALLOC;
      profile->directory = directory = static_cast<TagDirectory*>(grown);
      profile->directoryCapacity = static_cast<uint32_t>(capacity);
    }
    status = EnsureDataRoom(context, profile, size);
    if (status != ORX_OK) return status;
    WriteOrZero(profile->data + profile->dataUsed, data, size);
    directory->entries()[directory->count] = TagEntry{signature, profile->dataUsed, size};
    directory->count += 1;
    added = size;
    tableGrowth = kTagEntrySize;
  }
  profile->dataUsed += added;
  directory->header.size += added + tableGrowth;

  // A whole private information record written from its start: its writer version.
  if (signature == kSigPrivateInfo && offset == 0 && data != nullptr && size >= 20) {
    profile->writerVersion = LoadUInt32Unaligned(static_cast<const uint8_t*>(data) + 16);
  }
  return ORX_OK;
}

ORX_API OrxStatus ORXSetPartialProfileTag(ProfileRecord* profile, const void* data,
                                          uint32_t signature, uint32_t offset, uint32_t size) {
  return ORX_SetPartialProfileTag(DefaultContext(), profile, data, signature, offset, size);
}

ORX_API OrxStatus ORX_SetProfileTag(Context* context, ProfileRecord* profile, const void* data,
                                    uint32_t signature, uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size % 4 == 0) return ORX_SetPartialProfileTag(context, profile, data, signature, 0, size);
  // Every tag written whole has a size that is a multiple of 4.
  const uint64_t rounded = (uint64_t{size} + 3) & ~uint64_t{3};
  ContextBlock copy(context, AllocateZeroed(context, rounded));
  if (!copy) return ORX_ERR_NO_MEMORY;
  if (data != nullptr) std::memcpy(copy.get(), data, size);
  return ORX_SetPartialProfileTag(context, profile, copy.get(), signature, 0,
                                  static_cast<uint32_t>(rounded));
}

ORX_API OrxStatus ORXSetProfileTag(ProfileRecord* profile, const void* data, uint32_t signature,
                                   uint32_t size) {
  return ORX_SetProfileTag(DefaultContext(), profile, data, signature, size);
}

}  // extern "C"
