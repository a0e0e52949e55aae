// Opening profiles: from files through the context's callbacks, from memory images, from
// monitor descriptions and from records the caller made.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "profile/byte_view.h"
#include "profile/profile.h"
#include "profile/profile_io.h"

namespace orx {
namespace {

constexpr uint32_t kNewDirectorySize = kTagTableOffset + kTagEntrySize;
constexpr uint32_t kNewHeaderSizeField = kNewDirectorySize;

// The bytes of an existing profile: a file stream or a memory image.
class ProfileSource {
 public:
  ProfileSource(Context* context, void* stream) : context_(context), stream_(stream) {}
  ProfileSource(const uint8_t* image, bool native) : image_(image), native_(native) {}

  bool isImage() const { return image_ != nullptr; }
  // The numbers are native already: only memory images flagged so.
  bool native() const { return native_; }

  // A file's length, or an image's by its size field: nothing else tells how long it is.
  OrxStatus Length(uint64_t* length) {
    if (image_ == nullptr) return FileLength(length);
    const uint32_t sizeField = ByteView(image_, sizeof(uint32_t)).Native32Or0(0);
    *length = native_ ? sizeField : ByteSwap32(sizeField);
    imageView_ = ByteView(image_, *length);
    return ORX_OK;
  }

  // [offset, offset + size) of the profile; Length comes first.
  OrxStatus Read(uint64_t offset, void* destination, uint64_t size) const {
    if (size == 0) return ORX_OK;
    if (image_ != nullptr) {
      return imageView_.Copy(offset, destination, size) ? ORX_OK : ORX_ERR_BAD_PROFILE;
    }
    return ReadStreamAt(context_, stream_, offset, destination, size);
  }

 private:
  // Seek to the end, tell, seek back.
  OrxStatus FileLength(uint64_t* length) const {
    void* user = context_->fileUserData;
    if (context_->seekFile(context_, user, stream_, 0, SEEK_END) != 0) return ORX_ERR_FILE_IO;
    const int32_t told = context_->tellFile(context_, user, stream_);
    if (told < 0) return ORX_ERR_FILE_IO;
    if (context_->seekFile(context_, user, stream_, 0, SEEK_SET) != 0) return ORX_ERR_FILE_IO;
    *length = static_cast<uint32_t>(told);
    return ORX_OK;
  }

  Context* context_ = nullptr;
  void* stream_ = nullptr;
  const uint8_t* image_ = nullptr;
  ByteView imageView_;
  bool native_ = false;
};

OrxStatus MakeNewProfile(Context* context, ProfileRecord* profile) {
  profile->directory = static_cast<TagDirectory*>(
      AllocateZeroed(context, kNewDirectorySize + kDirectorySpare));
  if (profile->directory == nullptr) return ORX_ERR_NO_MEMORY;
  profile->directoryCapacity = kNewDirectorySize + kDirectorySpare;
  profile->data = static_cast<uint8_t*>(AllocateZeroed(context, 1 + kDataSpare));
  if (profile->data == nullptr) return ORX_ERR_NO_MEMORY;
  profile->dataCapacity = 1 + kDataSpare;
  profile->dataUsed = 0;
  profile->directory->header.size = kNewHeaderSizeField;
  profile->directory->header.version = kNewProfileVersion;
  profile->writerVersion = 0;
  profile->descCountRule = DescCountRule(kNewProfileVersion,
                                         profile->location.callerInterfaceVersion, 0);
  return ORX_OK;
}

constexpr uint64_t RoundUpToWord(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Lays the tag data out again when some tag size is not a multiple of 4: sizes are rounded
// up so that every tag starts on a word, entries that shared a block keep sharing it.
OrxStatus RelayTagData(Context* context, ProfileRecord* profile, const ProfileSource& source,
                       uint32_t tableSize, uint64_t* used) {
  TagDirectory* directory = profile->directory;
  const uint32_t count = directory->count;
  TagEntry* entries = directory->entries();
  SortTagTableByOffset(directory, count);

  ContextBlock rememberedBlock(context, Allocate(context, uint64_t{count} * sizeof(TagEntry)));
  if (!rememberedBlock) return ORX_ERR_NO_MEMORY;
  auto* remembered = rememberedBlock.as<TagEntry>();
  std::memcpy(remembered, entries, uint64_t{count} * sizeof(TagEntry));

  uint64_t groupStart = 0;
  uint64_t groupSize = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t rounded = RoundUpToWord(remembered[i].size);
    if (i == 0) {
      groupStart = remembered[0].offset;
      groupSize = rounded;
    } else if (remembered[i].offset == remembered[i - 1].offset) {
      groupSize = std::max(groupSize, rounded);
    } else {
      groupStart += groupSize;
      groupSize = rounded;
    }
    if (groupStart + rounded > UINT32_MAX) return ORX_ERR_NO_MEMORY;
    entries[i].offset = static_cast<uint32_t>(groupStart);
    entries[i].size = static_cast<uint32_t>(rounded);
  }
  const uint64_t end = groupStart + groupSize;
  if (end > *used) {
    *used = end;
    if (end + kDataSpare > profile->dataCapacity) {
      Release(context, profile->data);
      profile->dataCapacity = 0;
      profile->data = static_cast<uint8_t*>(AllocateZeroed(context, end + kDataSpare));
      if (profile->data == nullptr) return ORX_ERR_NO_MEMORY;
      profile->dataCapacity = static_cast<uint32_t>(end + kDataSpare);
    }
  }

  for (uint32_t i = 0; i < count;) {
    uint32_t largest = 0;
    uint32_t j = i;
    for (; j < count && remembered[j].offset == remembered[i].offset; ++j) {
      largest = std::max(largest, remembered[j].size);
    }
    const OrxStatus status = source.Read(uint64_t{tableSize} + remembered[i].offset,
                                         profile->data + entries[i].offset, largest);
    if (status != ORX_OK) return status;
    i = j;
  }
  return ORX_OK;
}

// Walks the blocks of the data buffer in offset order. Entries with one offset share one
// block, as large as the largest of them and converted once; visit(first, end, offset,
// largest) gets the run order[first, end).
template <typename Visit>
void ForEachBlock(const TagEntry* entries, const uint32_t* order, uint32_t count, Visit visit) {
  for (uint32_t i = 0; i < count;) {
    const uint32_t first = i;
    const uint32_t offset = entries[order[i]].offset;
    uint32_t largest = 0;
    for (; i < count && entries[order[i]].offset == offset; ++i) {
      largest = std::max(largest, entries[order[i]].size);
    }
    visit(first, i, offset, largest);
  }
}

// Tags that overlap at different offsets (malformed but readable) each get a block of their
// own behind the data, copied before anything is converted: converted in place, each would
// be converted over its neighbour's bytes. A block stays where it is unless it begins inside
// an earlier block that stays.
OrxStatus SeparateOverlappingBlocks(Context* context, ProfileRecord* profile,
                                    const uint32_t* order, uint64_t* used) {
  TagDirectory* directory = profile->directory;
  const uint32_t count = directory->count;
  TagEntry* entries = directory->entries();
  auto forEachMoved = [&](auto move) {
    uint64_t reach = 0;
    ForEachBlock(entries, order, count,
                 [&](uint32_t first, uint32_t end, uint32_t offset, uint32_t largest) {
                   if (largest == 0) return;
                   if (offset < reach) {
                     move(first, end, offset, largest);
                   } else {
                     reach = uint64_t{offset} + largest;
                   }
                 });
  };
  uint64_t extra = 0;
  forEachMoved([&](uint32_t, uint32_t, uint32_t, uint32_t largest) {
    extra += RoundUpToWord(largest);
  });
  if (extra == 0) return ORX_OK;

  const uint64_t start = RoundUpToWord(*used);
  const uint64_t end = start + extra;
  if (end + kDataSpare > UINT32_MAX) return ORX_ERR_NO_MEMORY;
  if (end + kDataSpare > profile->dataCapacity) {
    auto* grown = static_cast<uint8_t*>(AllocateZeroed(context, end + kDataSpare));
    if (grown == nullptr) return ORX_ERR_NO_MEMORY;
    std::memcpy(grown, profile->data, static_cast<size_t>(*used));
    Release(context, profile->data);
    profile->data = grown;
    profile->dataCapacity = static_cast<uint32_t>(end + kDataSpare);
  }
  // A run's offsets change only once the walk has left it.
  uint64_t position = start;
  forEachMoved([&](uint32_t first, uint32_t last, uint32_t offset, uint32_t largest) {
    std::memcpy(profile->data + position, profile->data + offset, largest);
    for (uint32_t i = first; i < last; ++i) {
      entries[order[i]].offset = static_cast<uint32_t>(position);
    }
    position += RoundUpToWord(largest);
  });
  *used = end;
  return ORX_OK;
}

// Converts every block of the data buffer once, with the size of its largest entry.
OrxStatus ConvertTagData(Context* context, ProfileRecord* profile, uint64_t* used) {
  TagDirectory* directory = profile->directory;
  const uint32_t count = directory->count;
  if (count == 0) return ORX_OK;
  const TagEntry* entries = directory->entries();
  ContextBlock orderBlock(context, Allocate(context, uint64_t{count} * sizeof(uint32_t)));
  if (!orderBlock) return ORX_ERR_NO_MEMORY;
  auto* order = orderBlock.as<uint32_t>();
  auto sortByOffset = [&] {
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order, order + count,
              [&](uint32_t a, uint32_t b) { return entries[a].offset < entries[b].offset; });
  };
  sortByOffset();
  const uint64_t before = *used;
  const OrxStatus status = SeparateOverlappingBlocks(context, profile, order, used);
  if (status != ORX_OK) return status;
  if (*used != before) sortByOffset();
  ForEachBlock(entries, order, count, [&](uint32_t, uint32_t, uint32_t offset, uint32_t largest) {
    if (largest != 0) {
      SwapTagData(context, profile->data + offset, largest, profile->descCountRule,
                  profile->writerVersion);
    }
  });
  return ORX_OK;
}

OrxStatus LoadTagData(Context* context, ProfileRecord* profile, const ProfileSource& source,
                      uint32_t tableSize, uint64_t profileSize) {
  TagDirectory* directory = profile->directory;
  TagEntry* entries = directory->entries();
  bool unaligned = false;
  for (uint32_t i = 0; i < directory->count; ++i) {
    // Offsets become data-buffer offsets. Entries of size 0 may point anywhere and then wrap;
    // no byte is ever read or written through them.
    entries[i].offset -= tableSize;
    if (entries[i].size % 4 != 0) unaligned = true;
  }
  uint64_t used = profileSize - tableSize;
  OrxStatus status;
  if (source.isImage() || !unaligned) {
    status = source.Read(tableSize, profile->data, used);
  } else {
    status = RelayTagData(context, profile, source, tableSize, &used);
  }
  if (status != ORX_OK) return status;
  if (!source.native()) status = ConvertTagData(context, profile, &used);
  profile->dataUsed = static_cast<uint32_t>(used);
  return status;
}

OrxStatus LoadExistingProfile(Context* context, ProfileRecord* profile, ProfileSource source,
                              bool readWrite) {
  uint64_t profileSize;
  OrxStatus status = source.Length(&profileSize);
  if (status != ORX_OK) return status;
  if (profileSize < kTagTableOffset) return ORX_ERR_BAD_PROFILE;
  alignas(4) uint8_t head[kTagTableOffset];
  status = source.Read(0, head, kTagTableOffset);
  if (status != ORX_OK) return status;
  if (!source.native()) SwapProfileHeader(head, 1, kTagTableOffset);

  const ByteView header(head, sizeof head);
  const uint32_t version = header.Native32Or0(kVersionOffset);
  if (version == kCompactHeaderVersion || !IsKnownMajorVersion(version)) {
    return ORX_ERR_BAD_PROFILE;
  }
  const uint32_t count = header.Native32Or0(icc::kTagCountOffset);
  if (count > (profileSize - kTagTableOffset) / kTagEntrySize) return ORX_ERR_BAD_PROFILE;
  const uint32_t tableSize = static_cast<uint32_t>(TagTableSize(count));

  profile->directory = static_cast<TagDirectory*>(
      AllocateZeroed(context, uint64_t{tableSize} + kDirectorySpare));
  if (profile->directory == nullptr) return ORX_ERR_NO_MEMORY;
  profile->directoryCapacity = tableSize + kDirectorySpare;
  if (readWrite) {
    const uint64_t capacity = profileSize - tableSize + kDataSpare;
    profile->data = static_cast<uint8_t*>(AllocateZeroed(context, capacity));
    if (profile->data == nullptr) return ORX_ERR_NO_MEMORY;
    profile->dataCapacity = static_cast<uint32_t>(capacity);
  }

  auto* table = reinterpret_cast<uint8_t*>(profile->directory);
  status = source.Read(0, table, tableSize);
  if (status != ORX_OK) return status;
  if (!source.native()) SwapProfileHeader(table, 0, tableSize);
  // The table was sized by the first read; a source that changed since is not trusted.
  if (std::memcmp(table, head, kTagTableOffset) != 0) return ORX_ERR_BAD_PROFILE;

  const TagEntry* entries = profile->directory->entries();
  for (uint32_t i = 0; i < count; ++i) {
    const TagEntry& e = entries[i];
    if (e.size != 0 && (e.offset < tableSize || e.offset > profileSize ||
                        e.size > profileSize - e.offset)) {
      return ORX_ERR_BAD_PROFILE;
    }
  }
  profile->descCountRule = DescCountRule(version, profile->location.callerInterfaceVersion,
                                         profile->writerVersion);
  if (!readWrite) return ORX_OK;
  return LoadTagData(context, profile, source, tableSize, profileSize);
}

// The record's tables and data by the location's kind.
OrxStatus LoadProfile(Context* context, ProfileRecord* profile, uint32_t mode) {
  ProfileLocation& location = profile->location;
  void* user = context->fileUserData;
  switch (location.kind) {
    case ORX_LOCATION_FILE:
    case ORX_LOCATION_FILE_ALT: {
      if (mode == ORX_MODE_CREATE) return MakeNewProfile(context, profile);
      if (mode == ORX_MODE_READ_WRITE) {
        void* probe = context->openFile(context, user, &location, "rb");
        if (probe == nullptr) return MakeNewProfile(context, profile);
        context->closeFile(context, user, probe);
      }
      profile->stream = OpenProfileStream(context, &location);
      if (profile->stream == nullptr) return ORX_ERR_FILE_IO;
      const bool readWrite = mode == ORX_MODE_READ_WRITE;
      const OrxStatus status =
          LoadExistingProfile(context, profile, ProfileSource(context, profile->stream), readWrite);
      if (status != ORX_OK || !readWrite) return status;
      context->closeFile(context, user, profile->stream);
      profile->stream = nullptr;
      return ORX_OK;
    }
    case ORX_LOCATION_MEMORY:
    case ORX_LOCATION_MEMORY_ALT: {
      const auto* image = static_cast<const uint8_t*>(location.u.address);
      if (image == nullptr) {
        return location.kind == ORX_LOCATION_MEMORY ? ORX_ERR_MISSING_DATA : ORX_ERR_BAD_PROFILE;
      }
      if (mode == ORX_MODE_CREATE) return MakeNewProfile(context, profile);
      return LoadExistingProfile(context, profile, ProfileSource(image, location.nativeOrder != 0),
                                 mode == ORX_MODE_READ_WRITE);
    }
    default:
      return ORX_ERR_NO_PROFILE;
  }
}

// Finishes an open: the private information's version gate, then the writer version and
// the description count rule. On failure the profile is closed.
OrxStatus FinishOpen(Context* context, ProfileRecord* profile, ProfileRecord** out) {
  *out = nullptr;
  ProfileHolder holder(context, profile);
  OrxStatus status = CheckPrivateInfoVersion(context, profile);
  if (status != ORX_OK) return status;
  uint32_t writerVersion = 0;
  status = GetPrivateInfoVersion(context, profile, &writerVersion);
  if (status != ORX_OK && status != ORX_ERR_TAG_NOT_FOUND) return status;
  // Zeroed: a caller-made record answers without filling it.
  ProfileHeader header{};
  status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  if (DescCountRule(header.version, profile->location.callerInterfaceVersion, writerVersion) ==
      1) {
    profile->descCountRule = 1;
    profile->writerVersion = writerVersion;
  }
  *out = holder.release();
  return ORX_OK;
}

struct Probe {
  uint32_t descCountRule = 0;
  uint32_t writerVersion = 0;
};

// A read-write open first opens the same location read-only to learn its versions.
OrxStatus ProbeProfile(Context* context, const ProfileLocation& location, Probe* probe) {
  ProfileLocation copy = location;
  ProfileRecord* opened = nullptr;
  if (ORX_OpenProfile(context, &copy, &opened, ORX_MODE_READ_ONLY) != ORX_OK) return ORX_OK;
  const uint32_t headerVersion = opened->directory != nullptr ? opened->directory->header.version
                                                              : 0;
  probe->writerVersion = opened->writerVersion;
  probe->descCountRule =
      DescCountRule(headerVersion, location.callerInterfaceVersion, opened->writerVersion);
  return ORX_CloseProfile(context, opened);
}

}  // namespace
}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_OpenProfile(Context* context, ProfileLocation* location,
                                  ProfileRecord** out, uint32_t mode) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (location == nullptr) return ORX_ERR_BAD_ARGUMENT;
  mode &= kOpenModeMask;
  ProfileLocation copy;
  std::memcpy(&copy, location, sizeof copy);
  if (mode < ORX_MODE_READ_ONLY || mode > ORX_MODE_READ_WRITE) return ORX_ERR_OPEN_MODE;
  if (copy.recordVersion > kMaxLocationVersion) return ORX_ERR_LOCATION_VERSION;

  if (copy.kind == ORX_LOCATION_PROFILE_RECORD) {
    auto* record = static_cast<ProfileRecord*>(const_cast<void*>(copy.u.address));
    *out = record;
    if (mode == ORX_MODE_CREATE) return ORX_OK;
    return FinishOpen(context, record, out);
  }

  Probe probe;
  if (mode == ORX_MODE_READ_WRITE) {
    const OrxStatus status = ProbeProfile(context, copy, &probe);
    if (status != ORX_OK) return status;
  }

  if (copy.kind == ORX_LOCATION_MONITOR) {
    const auto* description = static_cast<const MonitorDescription*>(copy.u.address);
    if (description == nullptr) return ORX_ERR_MISSING_DATA;
    if (description->name[0] != '\0') {
      const size_t length = strnlen(description->name, sizeof description->name);
      copy.kind = ORX_LOCATION_FILE;
      std::memset(copy.u.name, 0, sizeof copy.u.name);
      std::memcpy(copy.u.name, description->name, length);
    } else if (description->selector == 2) {
      return ORX_ERR_NOT_SUPPORTED;
    } else {
      ProfileRecord* made = nullptr;
      const OrxStatus status = OpenMonitorTemplate(context, description, &made);
      if (status != ORX_OK) return status;
      if (mode == ORX_MODE_CREATE) {
        *out = made;
        return ORX_OK;
      }
      return FinishOpen(context, made, out);
    }
  }

  copy.accessMode = mode;
  ProfileHolder holder(context,
                       static_cast<ProfileRecord*>(AllocateZeroed(context, sizeof(ProfileRecord))));
  if (holder.get() == nullptr) return ORX_ERR_NO_MEMORY;
  holder->location = copy;
  holder->descCountRule = probe.descCountRule;
  holder->writerVersion = probe.writerVersion;
  const OrxStatus status = LoadProfile(context, holder.get(), mode);
  if (status != ORX_OK) return status;
  if (mode == ORX_MODE_CREATE) {
    *out = holder.release();
    return ORX_OK;
  }
  return FinishOpen(context, holder.release(), out);
}

ORX_PLAIN_FORM(OpenProfile, (ProfileLocation* location, ProfileRecord** out, uint32_t mode),
               location, out, mode)

}  // extern "C"
