// Private data ('qtmD', opaque blobs for callers) and PI tables ('qtmT', the tables private
// operations use): numbered blobs behind one directory of {id, size, offset} entries.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "profile/private_tags.h"

static_assert(sizeof(PITableHeader) == 16);
static_assert(offsetof(PITableHeader, inputs) == 8);
static_assert(offsetof(PITableHeader, outputBits) == 11);
static_assert(offsetof(PITableHeader, gridPoints) == 13);

namespace orx {
namespace {

struct BlobEntry {
  uint32_t id;
  uint32_t size;
  uint32_t offset;
};
static_assert(sizeof(BlobEntry) == 12);

constexpr uint32_t kFirstRead = 28;  // the head and the first entry

constexpr uint64_t DirectoryEnd(uint64_t count) {
  return kPrivateDirectoryHead + sizeof(BlobEntry) * count;
}

BlobEntry EntryAt(const uint8_t* tag, uint64_t index) {
  BlobEntry entry;
  std::memcpy(&entry, tag + DirectoryEnd(index), sizeof entry);
  return entry;
}

// The directory fits the tag and every blob lies inside the tag behind the directory.
OrxStatus CheckDirectory(const uint8_t* directory, uint32_t count, uint32_t tagSize) {
  const uint64_t end = DirectoryEnd(count);
  if (end > tagSize) return ORX_ERR_BAD_PROFILE;
  for (uint32_t i = 0; i < count; ++i) {
    const BlobEntry e = EntryAt(directory, i);
    if (e.size != 0 &&
        (e.offset < end || e.offset > tagSize || e.size > tagSize - e.offset)) {
      return ORX_ERR_BAD_PROFILE;
    }
  }
  return ORX_OK;
}

OrxStatus FindBlob(Context* context, ProfileRecord* profile, uint32_t signature, uint32_t id,
                   BlobEntry* found) {
  uint32_t tagSize;
  OrxStatus status = QueryTagSize(context, profile, signature, &tagSize);
  if (status != ORX_OK) return status;
  alignas(4) uint8_t head[kFirstRead] = {};
  uint32_t read = kFirstRead;
  status = ORX_GetPartialProfileTag(context, profile, head, signature, 0, &read);
  if (status != ORX_OK) return status;
  if (read < kPrivateDirectoryHead) return ORX_ERR_BAD_PROFILE;
  const uint32_t count = WordAt(head, 8);
  if (count == 0) return ORX_ERR_TAG_NOT_FOUND;
  if (DirectoryEnd(count) > tagSize) return ORX_ERR_BAD_PROFILE;

  const uint32_t directorySize = static_cast<uint32_t>(DirectoryEnd(count));
  ContextBlock directory(context, Allocate(context, directorySize));
  if (!directory) return ORX_ERR_NO_MEMORY;
  read = directorySize;
  status = ORX_GetPartialProfileTag(context, profile, directory.get(), signature, 0, &read);
  if (status != ORX_OK) return status;
  if (read != directorySize) return ORX_ERR_BAD_PROFILE;
  const auto* bytes = directory.as<uint8_t>();
  status = CheckDirectory(bytes, count, tagSize);
  if (status != ORX_OK) return status;
  for (uint32_t i = 0; i < count; ++i) {
    const BlobEntry e = EntryAt(bytes, i);
    if (e.id == id) {
      *found = e;
      return ORX_OK;
    }
  }
  return ORX_ERR_TAG_NOT_FOUND;
}

// PI-table data stays in file order in memory; a table leaves with its head and data native.
// Only words read whole are converted.
void ConvertPITableRead(const ProfileRecord* profile, uint8_t* table, uint32_t size) {
  if (ReadsUnconverted(profile)) {
    if (size >= kPITableHeadSize) {
      SwapPITable(table, size);
    } else {
      SwapUInt32Array(table, std::min<uint32_t>(size, 8), 0);
    }
    return;
  }
  // The head was made native when the profile was opened; the data was not.
  if (size <= kPITableHeadSize) return;
  const uint32_t bits = table[11];
  if (bits <= 8) return;
  const uint64_t width = (bits + 7) / 8;
  const uint64_t values = (size - kPITableHeadSize) / width;
  SwapUInt16Array(table, static_cast<uint32_t>(kPITableHeadSize + 2 * values), kPITableHeadSize);
}

OrxStatus GetBlob(Context* context, ProfileRecord* profile, uint32_t signature, uint32_t id,
                  void* buffer, uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  BlobEntry blob;
  OrxStatus status = FindBlob(context, profile, signature, id, &blob);
  if (status != ORX_OK) return status;
  if (buffer == nullptr) {
    *size = blob.size;
    return ORX_OK;
  }
  uint32_t count = std::min(*size, blob.size);
  // Blobs lie behind the directory, so this read never starts at the tag's first byte and the
  // tag reader leaves it as stored.
  if (count != 0) {
    status = ORX_GetPartialProfileTag(context, profile, buffer, signature, blob.offset, &count);
    if (status != ORX_OK) return status;
  }
  if (signature == kSigPITables) ConvertPITableRead(profile, static_cast<uint8_t*>(buffer), count);
  *size = count;
  return ORX_OK;
}

OrxStatus SetBlob(Context* context, ProfileRecord* profile, uint32_t signature, uint32_t id,
                  const void* data, uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr && size != 0) return ORX_ERR_BAD_ARGUMENT;
  OldTag old;
  OrxStatus status = FindOldTag(profile, signature, &old);
  if (status != ORX_OK) return status;
  uint32_t oldCount = 0;
  if (old.present && old.size != 0) {
    if (old.size < kPrivateDirectoryHead) return ORX_ERR_BAD_PROFILE;
    oldCount = WordAt(old.bytes, 8);
    status = CheckDirectory(old.bytes, oldCount, old.size);
    if (status != ORX_OK) return status;
  }

  uint32_t replaced = oldCount;
  uint64_t total = size;
  for (uint32_t i = 0; i < oldCount; ++i) {
    const BlobEntry e = EntryAt(old.bytes, i);
    if (replaced == oldCount && e.id == id) {
      replaced = i;
    } else {
      total += e.size;
    }
  }
  const uint32_t newCount = oldCount + (replaced == oldCount ? 1 : 0);
  // Sized from the blobs that go in, so that blobs an old tag let overlap cannot overrun it.
  total += DirectoryEnd(newCount);
  if (total > UINT32_MAX - 3) return ORX_ERR_BAD_ARGUMENT;
  ContextBlock tag(context, AllocateZeroed(context, total));
  if (!tag) return ORX_ERR_NO_MEMORY;
  auto* bytes = tag.as<uint8_t>();
  PutWord(bytes, 0, signature);
  PutWord(bytes, 8, newCount);

  uint64_t position = DirectoryEnd(newCount);
  auto place = [&](uint32_t index, uint32_t blobId, const void* blob, uint32_t blobSize) {
    const BlobEntry e{blobId, blobSize, static_cast<uint32_t>(position)};
    std::memcpy(bytes + DirectoryEnd(index), &e, sizeof e);
    if (blobSize != 0) std::memcpy(bytes + position, blob, blobSize);
    position += blobSize;
  };
  for (uint32_t i = 0; i < oldCount; ++i) {
    const BlobEntry e = EntryAt(old.bytes, i);
    if (i == replaced) {
      place(i, e.id, data, size);
    } else {
      place(i, e.id, old.bytes + e.offset, e.size);
    }
  }
  if (replaced == oldCount) place(oldCount, id, data, size);
  return ORX_SetProfileTag(context, profile, bytes, signature, static_cast<uint32_t>(total));
}

}  // namespace

OrxStatus ReadPITableCurve(Context* context, ProfileRecord* profile, uint32_t expectedType,
                           uint32_t id, uint8_t** table, uint32_t* entries, uint16_t* width) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (table == nullptr || entries == nullptr || width == nullptr) return ORX_ERR_BAD_ARGUMENT;
  constexpr uint32_t kSmallest = kPITableHeadSize + 256;
  uint32_t size = 0;
  OrxStatus status = ORX_GetPITable(context, profile, id, nullptr, &size);
  if (status != ORX_OK) return status;
  if (size < kSmallest) return ORX_ERR_BAD_PROFILE;
  ContextBlock pi(context, Allocate(context, size));
  if (!pi) return ORX_ERR_NO_MEMORY;
  status = ORX_GetPITable(context, profile, id, pi.get(), &size);
  if (status != ORX_OK) return status;
  if (size < kSmallest) return ORX_ERR_BAD_PROFILE;
  PITableHeader head;
  std::memcpy(&head, pi.get(), sizeof head);
  if (head.type != expectedType) return ORX_ERR_BAD_ARGUMENT;
  if (head.inputs != 1 && head.outputs != 1) return ORX_ERR_BAD_PROFILE;
  // A 1-D table of more than 2^16 entries has no use and its size would not fit.
  if (head.inputBits > 16) return ORX_ERR_BAD_PROFILE;
  const uint64_t count = uint64_t{1} << head.inputBits;
  const uint64_t valueWidth = (uint64_t{head.outputBits} + 7) / 8;
  const uint64_t bytes = count * valueWidth;
  if (size - kPITableHeadSize < bytes) return ORX_ERR_BAD_PROFILE;
  ContextBlock curve(context, Allocate(context, bytes));
  if (!curve) return ORX_ERR_NO_MEMORY;
  std::memcpy(curve.get(), pi.as<uint8_t>() + kPITableHeadSize, static_cast<size_t>(bytes));
  *table = static_cast<uint8_t*>(curve.release());
  *entries = static_cast<uint32_t>(count);
  *width = static_cast<uint16_t>(valueWidth);
  return ORX_OK;
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_GetPrivateData(Context* context, ProfileRecord* profile, uint32_t id,
                                     void* buffer, uint32_t* size) {
  return GetBlob(context, profile, kSigPrivateData, id, buffer, size);
}

ORX_API OrxStatus ORXGetPrivateData(ProfileRecord* profile, uint32_t id, void* buffer,
                                    uint32_t* size) {
  return ORX_GetPrivateData(DefaultContext(), profile, id, buffer, size);
}

ORX_API OrxStatus ORX_SetPrivateData(Context* context, ProfileRecord* profile, uint32_t id,
                                     const void* data, uint32_t size) {
  return SetBlob(context, profile, kSigPrivateData, id, data, size);
}

ORX_API OrxStatus ORXSetPrivateData(ProfileRecord* profile, uint32_t id, const void* data,
                                    uint32_t size) {
  return ORX_SetPrivateData(DefaultContext(), profile, id, data, size);
}

ORX_API OrxStatus ORX_GetPITable(Context* context, ProfileRecord* profile, uint32_t id,
                                 void* buffer, uint32_t* size) {
  return GetBlob(context, profile, kSigPITables, id, buffer, size);
}

ORX_API OrxStatus ORXGetPITable(ProfileRecord* profile, uint32_t id, void* buffer,
                                uint32_t* size) {
  return ORX_GetPITable(DefaultContext(), profile, id, buffer, size);
}

ORX_API OrxStatus ORX_SetPITable(Context* context, ProfileRecord* profile, uint32_t id,
                                 const void* table, uint32_t size) {
  return SetBlob(context, profile, kSigPITables, id, table, size);
}

ORX_API OrxStatus ORXSetPITable(ProfileRecord* profile, uint32_t id, const void* table,
                                uint32_t size) {
  return ORX_SetPITable(DefaultContext(), profile, id, table, size);
}

}  // extern "C"
