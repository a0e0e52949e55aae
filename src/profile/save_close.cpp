// Saving, closing and deleting profiles. A save writes the whole new file before the old one
// is given up, so that a failure at any step leaves the old file, or the new one whole; the
// open profile itself never changes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/context.h"
#include "frame/helpers.h"
#include "frame/paired_forms.h"
#include "platform/file_services.h"
#include "platform/os_path.h"
#include "profile/profile.h"
#include "profile/profile_io.h"
#include "profile/tag_builders.h"

namespace orx {
namespace {

constexpr uint32_t kCopyChunk = 2048;
// Temporary names tried before a save through the caller's callbacks gives up.
constexpr uint32_t kTemporaryNameAttempts = 16;

bool CloseStream(Context* context, void* stream) {
  return context->closeFile(context, context->fileUserData, stream) == 0;
}

// Whether the location opens for reading. A probe whose close fails fails the save, as every
// failed callback does.
enum class Probe { kAbsent, kPresent, kFailed };

Probe ProbeFile(Context* context, ProfileLocation* location) {
  void* probe = context->openFile(context, context->fileUserData, location, "rb");
  if (probe == nullptr) return Probe::kAbsent;
  return CloseStream(context, probe) ? Probe::kPresent : Probe::kFailed;
}

// The bytes a save writes: a file image in memory, written in one call, or the bytes of the
// file at `source`, copied unchanged.
struct SaveContent {
  const uint8_t* image = nullptr;
  uint32_t length = 0;
  ProfileLocation* source = nullptr;
};

// Hands the content to sink(data, size), which answers whether it took the bytes.
template <typename Sink>
bool WriteContent(Context* context, const SaveContent& content, Sink sink) {
  if (content.image != nullptr) return sink(content.image, content.length);
  void* user = context->fileUserData;
  void* source = context->openFile(context, user, content.source, "rb");
  if (source == nullptr) return false;
  int32_t length = -1;
  bool copied = context->seekFile(context, user, source, 0, SEEK_END) == 0 &&
                (length = context->tellFile(context, user, source)) >= 0 &&
                context->seekFile(context, user, source, 0, SEEK_SET) == 0;
  uint8_t chunk[kCopyChunk];
  for (uint32_t left = copied ? static_cast<uint32_t>(length) : 0; left > 0;) {
    const uint32_t n = std::min(left, kCopyChunk);
    if (context->readFile(context, user, chunk, n, 1, source) != 1 || !sink(chunk, n)) {
      copied = false;
      break;
    }
    left -= n;
  }
  return CloseStream(context, source) && copied;
}

// Only the library's own callbacks are known to name operating-system files, which a rename
// may replace; a caller's names mean what the caller's callbacks make of them.
bool UsesDefaultFileServices(const Context* context) {
  return context->openFile == &DefaultOpenFile && context->closeFile == &DefaultCloseFile &&
         context->deleteFile == &DefaultDeleteFile && context->readFile == &DefaultReadFile &&
         context->writeFile == &DefaultWriteFile && context->seekFile == &DefaultSeekFile &&
         context->tellFile == &DefaultTellFile;
}

// The default services replace the file by a rename, and refuse a target that is not a
// regular file (or a link to one) before anything is written.
OrxStatus ReplaceThroughDefaultServices(Context* context, ProfileLocation* target,
                                        const SaveContent& content) {
  // As the default open: kind 0 only.
  if (target->kind != ORX_LOCATION_FILE) return ORX_ERR_FILE_IO;
  char path[platform::kNameFieldSize];
  if (!platform::OsPathFromNameField(target->u.name, sizeof target->u.name, path)) {
    return ORX_ERR_FILE_IO;
  }
  platform::FileReplacement replacement;
  if (!replacement.Begin(path)) return ORX_ERR_FILE_IO;
  const bool written = WriteContent(context, content, [&](const void* data, uint32_t size) {
    return replacement.Write(data, size);
  });
  return written && replacement.Commit() ? ORX_OK : ORX_ERR_FILE_IO;
}

// Opens the location "wb" (its access mode field says create for the call only), writes the
// content and closes it; false unless all of it succeeded.
bool WriteNewFile(Context* context, ProfileLocation* location, const SaveContent& content) {
  const uint32_t mode = location->accessMode;
  location->accessMode = ORX_MODE_CREATE;
  void* stream = context->openFile(context, context->fileUserData, location, "wb");
  location->accessMode = mode;
  if (stream == nullptr) return false;
  const bool written = WriteContent(context, content, [&](const void* data, uint32_t size) {
    return context->writeFile(context, context->fileUserData, data, size, 1, stream) == 1;
  });
  const bool closed = CloseStream(context, stream);
  if (written && closed) return true;
  (void)context->deleteFile(context, context->fileUserData, location);
  return false;
}

// A name beside the target that does not open for reading: a whole copy left by an earlier
// failed save is never overwritten.
bool FindTemporaryName(Context* context, const ProfileLocation* target,
                       ProfileLocation* temporary) {
  *temporary = *target;
  const size_t length = strnlen(target->u.name, sizeof target->u.name);
  if (length == sizeof target->u.name) return false;
  for (uint32_t attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    if (!platform::FormatTemporaryName(target->u.name, length, platform::TemporaryNumber(),
                                       temporary->u.name, sizeof temporary->u.name)) {
      return false;
    }
    const Probe probe = ProbeFile(context, temporary);
    if (probe != Probe::kPresent) return probe == Probe::kAbsent;
  }
  return false;
}

// A caller's callbacks cannot rename, so the new file is written twice: whole under a
// temporary name first, then under its own name once the old file is deleted. At every step
// the old file or a whole new one exists; the call order is told in profile_api.h.
OrxStatus ReplaceThroughCallbacks(Context* context, ProfileLocation* target,
                                  const SaveContent& content) {
  void* user = context->fileUserData;
  ProfileLocation temporary;
  if (!FindTemporaryName(context, target, &temporary)) return ORX_ERR_FILE_IO;
  if (!WriteNewFile(context, &temporary, content)) return ORX_ERR_FILE_IO;

  const Probe old = ProbeFile(context, target);
  if (old == Probe::kFailed) {
    (void)context->deleteFile(context, user, &temporary);
    return ORX_ERR_FILE_IO;
  }
  if (old == Probe::kPresent && context->deleteFile(context, user, target) != 0) {
    // A delete that failed may still have removed the old file; the copy goes only when the
    // old file is still there.
    if (ProbeFile(context, target) != Probe::kAbsent) {
      (void)context->deleteFile(context, user, &temporary);
    }
    return ORX_ERR_FILE_IO;
  }
  // A copied file is copied again from the temporary file: its source may be the old file.
  SaveContent again = content;
  if (again.image == nullptr) again.source = &temporary;
  if (!WriteNewFile(context, target, again)) return ORX_ERR_FILE_IO;
  // The save has succeeded; a copy that cannot be removed is only clutter.
  (void)context->deleteFile(context, user, &temporary);
  return ORX_OK;
}

OrxStatus ReplaceFile(Context* context, ProfileLocation* target, const SaveContent& content) {
  return UsesDefaultFileServices(context) ? ReplaceThroughDefaultServices(context, target, content)
                                          : ReplaceThroughCallbacks(context, target, content);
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
  SaveContent content;
  content.source = &profile->location;
  return ReplaceFile(context, target, content);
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
  SaveContent content;
  content.image = image.as<uint8_t>();
  content.length = length;
  return ReplaceFile(context, &location, content);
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
