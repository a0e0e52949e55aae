// Saving, closing and deleting profiles. A profile is always written whole, in one write
// call, to a stream opened "wb"; the open profile itself never changes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/context.h"
#include "frame/helpers.h"
#include "frame/paired_forms.h"
#include "profile/profile.h"
#include "profile/profile_io.h"
#include "profile/tag_builders.h"

namespace orx {
namespace {

constexpr uint32_t kCopyChunk = 2048;

bool CloseStream(Context* context, void* stream) {
  return context->closeFile(context, context->fileUserData, stream) == 0;
}

// Removes the file at the location when there is one; a missing file calls no delete.
OrxStatus DeleteExistingFile(Context* context, ProfileLocation* location) {
  void* probe = context->openFile(context, context->fileUserData, location, "rb");
  if (probe == nullptr) return ORX_OK;
  if (!CloseStream(context, probe)) return ORX_ERR_FILE_IO;
  if (context->deleteFile(context, context->fileUserData, location) != 0) return ORX_ERR_FILE_IO;
  return ORX_OK;
}

// Opens the location "wb" (its access mode field says create for the call only), lets write
// fill the stream and closes it. A file that was not written whole is removed again, so that
// a failed save leaves no file at that name.
template <typename Write>
OrxStatus WriteNewFile(Context* context, ProfileLocation* location, Write write) {
  const uint32_t mode = location->accessMode;
  location->accessMode = ORX_MODE_CREATE;
  void* stream = OpenProfileStream(context, location);
  location->accessMode = mode;
  if (stream == nullptr) return ORX_ERR_FILE_IO;
  const bool written = write(stream);
  const bool closed = CloseStream(context, stream);
  if (written && closed) return ORX_OK;
  (void)context->deleteFile(context, context->fileUserData, location);
  return ORX_ERR_FILE_IO;
}

void StoreEntry(uint8_t* image, uint32_t i, const TagEntry& entry) {
  std::memcpy(image + kTagTableOffset + uint64_t{kTagEntrySize} * i, &entry, sizeof entry);
}

TagEntry LoadEntry(const uint8_t* image, uint32_t i) {
  TagEntry entry;
  std::memcpy(&entry, image + kTagTableOffset + uint64_t{kTagEntrySize} * i, sizeof entry);
  return entry;
}

// The file image of a profile in a block of its own: header, table, then each distinct tag
// body once, directly behind the previous one.
OrxStatus BuildFileImage(Context* context, ProfileRecord* profile, ContextBlock* block,
                         uint32_t* length) {
  TagDirectory* directory = profile->directory;
  const uint32_t count = directory->count;
  const uint64_t tableSize = TagTableSize(count);
  if (tableSize > profile->directoryCapacity) return ORX_ERR_BAD_PROFILE;
  const TagEntry* entries = directory->entries();
  uint64_t total = tableSize;
  for (uint32_t i = 0; i < count; ++i) total += entries[i].size;

  block->reset(AllocateZeroed(context, total));
  if (!*block) return ORX_ERR_NO_MEMORY;
  auto* image = block->as<uint8_t>();
  std::memcpy(image, &directory->header, kIccHeaderSize);
  if (profile->data == nullptr) return ORX_ERR_BAD_PROFILE;
  for (uint32_t i = 0; i < count; ++i) {
    if (!InsideData(profile, entries[i].offset, entries[i].size)) return ORX_ERR_BAD_PROFILE;
  }

  uint64_t position = tableSize;
  for (uint32_t i = 0; i < count; ++i) {
    const TagEntry& entry = entries[i];
    uint32_t j = 0;
    if (FindIdenticalTagData(profile->data, entries, i, &j) != 0) {
      const TagEntry earlier = LoadEntry(image, j);
      StoreEntry(image, i, TagEntry{entry.signature, earlier.offset, earlier.size});
      continue;
    }
    uint8_t* body = image + position;
    if (entry.size != 0 && !DataView(profile).Copy(entry.offset, body, entry.size)) {
      return ORX_ERR_BAD_PROFILE;
    }
    SwapTagData(context, body, entry.size, profile->descCountRule, profile->writerVersion);
    StoreEntry(image, i, TagEntry{entry.signature, static_cast<uint32_t>(position), entry.size});
    position += entry.size;
  }
  const uint32_t size = static_cast<uint32_t>(position);
  std::memcpy(image, &size, sizeof size);
  std::memcpy(image + kIccHeaderSize, &count, sizeof count);
  SwapProfileHeader(image, 0, static_cast<uint32_t>(tableSize));
  *length = size;
  return ORX_OK;
}

// Save-as of a read-only file profile: the file's bytes, copied unchanged.
OrxStatus CopyProfileFile(Context* context, ProfileRecord* profile, ProfileLocation* target) {
  void* user = context->fileUserData;
  void* source = OpenProfileStream(context, &profile->location);
  if (source == nullptr) return ORX_ERR_FILE_IO;
  OrxStatus status = ORX_OK;
  int32_t length = -1;
  if (context->seekFile(context, user, source, 0, SEEK_END) != 0 ||
      (length = context->tellFile(context, user, source)) < 0 ||
      context->seekFile(context, user, source, 0, SEEK_SET) != 0) {
    status = ORX_ERR_FILE_IO;
  }
  if (status == ORX_OK) status = DeleteExistingFile(context, target);
  if (status == ORX_OK) {
    status = WriteNewFile(context, target, [&](void* stream) {
      if (context->seekFile(context, user, stream, 0, SEEK_SET) != 0) return false;
      uint8_t chunk[kCopyChunk];
      for (uint32_t left = static_cast<uint32_t>(length); left > 0;) {
        const uint32_t n = std::min(left, kCopyChunk);
        if (context->readFile(context, user, chunk, n, 1, source) != 1 ||
            context->writeFile(context, user, chunk, n, 1, stream) != 1) {
          return false;
        }
        left -= n;
      }
      return true;
    });
  }
  if (!CloseStream(context, source) && status == ORX_OK) status = ORX_ERR_FILE_IO;
  return status;
}

}  // namespace

int32_t FindIdenticalTagData(const uint8_t* data, const TagEntry* entries, uint32_t i,
                             uint32_t* j) {
  *j = 0;
  const TagEntry& entry = entries[i];
  for (uint32_t k = 0; k < i; ++k) {
    const TagEntry& earlier = entries[k];
    if (earlier.size != entry.size) continue;
    if (earlier.offset == entry.offset ||
        CompareBytes(data + earlier.offset, data + entry.offset, entry.size) == 0) {
      *j = k;
      return -1;
    }
  }
  return 0;
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_SaveProfile(Context* context, ProfileRecord* profile) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  ProfileLocation& location = profile->location;
  if (location.accessMode == ORX_MODE_READ_ONLY) return ORX_ERR_ACCESS_MODE;
  if (!IsFileKind(location.kind)) return ORX_ERR_NOT_SUPPORTED;
  if (location.recordVersion > kMaxLocationVersion) return ORX_ERR_LOCATION_VERSION;
  if (location.u.name[0] == '\0') return ORX_ERR_NO_PROFILE;
  if (profile->directory == nullptr) return ORX_ERR_BAD_PROFILE;

  ContextBlock image(context);
  uint32_t length = 0;
  OrxStatus status = BuildFileImage(context, profile, &image, &length);
  if (status != ORX_OK) return status;
  // The old file goes before the new image is written; callers' file callbacks rely on it.
  status = DeleteExistingFile(context, &location);
  if (status != ORX_OK) return status;
  return WriteNewFile(context, &location, [&](void* stream) {
    return context->writeFile(context, context->fileUserData, image.get(), length, 1, stream) == 1;
  });
}

ORX_PLAIN_FORM(SaveProfile, (ProfileRecord* profile), profile)

ORX_API OrxStatus ORX_SaveProfileAs(Context* context, ProfileRecord* profile,
                                    ProfileLocation* newLocation) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr || newLocation == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ProfileLocation target;
  std::memcpy(&target, newLocation, sizeof target);
  if (!IsFileKind(target.kind)) return ORX_ERR_NOT_SUPPORTED;

  if (IsFileKind(profile->location.kind) && profile->location.accessMode == ORX_MODE_READ_ONLY) {
    return CopyProfileFile(context, profile, &target);
  }
  if (profile->data != nullptr) {
    // A copy of the record under the new name; it shares the profile's buffers.
    ContextBlock copyBlock(context, Allocate(context, sizeof(ProfileRecord)));
    if (!copyBlock) return ORX_ERR_NO_MEMORY;
    auto* copy = copyBlock.as<ProfileRecord>();
    *copy = *profile;
    copy->location.accessMode = ORX_MODE_CREATE;
    copy->location.kind = ORX_LOCATION_FILE;
    std::memcpy(copy->location.u.name, target.u.name, sizeof copy->location.u.name);
    return ORX_SaveProfile(context, copy);
  }
  // A read-only memory image: opened again read-write and saved under the new name. A
  // location that names an open-profile record would hand back a record that is not ours.
  if (profile->location.kind == ORX_LOCATION_PROFILE_RECORD) return ORX_ERR_MISSING_DATA;
  ProfileLocation own = profile->location;
  ProfileRecord* reopened = nullptr;
  if (ORX_OpenProfile(context, &own, &reopened, ORX_MODE_READ_WRITE) != ORX_OK) {
    return ORX_ERR_MISSING_DATA;
  }
  reopened->location.accessMode = ORX_MODE_CREATE;
  reopened->location.kind = ORX_LOCATION_FILE;
  std::memcpy(reopened->location.u.name, target.u.name, sizeof reopened->location.u.name);
  const OrxStatus status = ORX_SaveProfile(context, reopened);
  ORX_CloseProfile(context, reopened);
  return status;
}

ORX_PLAIN_FORM(SaveProfileAs, (ProfileRecord* profile, ProfileLocation* newLocation), profile,
               newLocation)

ORX_API OrxStatus ORX_CloseProfile(Context* context, ProfileRecord* profile) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->callerMade == kCallerMadeMarker) {
    Release(context, profile->directory);
    Release(context, profile);
    return ORX_OK;
  }
  Release(context, profile->directory);
  Release(context, profile->data);
  // A read stream loses nothing when its close fails.
  if (profile->stream != nullptr) {
    (void)context->closeFile(context, context->fileUserData, profile->stream);
  }
  Release(context, profile);
  return ORX_OK;
}

ORX_PLAIN_FORM(CloseProfile, (ProfileRecord* profile), profile)

ORX_API OrxStatus ORX_DeleteProfile(Context* context, ProfileLocation* location) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (location == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (!IsFileKind(location->kind)) return ORX_ERR_NOT_SUPPORTED;
  if (context->deleteFile(context, context->fileUserData, location) != 0) return ORX_ERR_FILE_IO;
  return ORX_OK;
}

ORX_PLAIN_FORM(DeleteProfile, (ProfileLocation* location), location)

}  // extern "C"
