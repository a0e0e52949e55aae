// The maker's private tags that hold numbered pieces: the private sequences ('qtmP'), private
// data ('qtmD') and PI tables ('qtmT'); what their readers and rebuilders share, and the
// loader that copies one 1-D table out of a PI table.
#ifndef ORX_PROFILE_PRIVATE_TAGS_H
#define ORX_PROFILE_PRIVATE_TAGS_H

#include <cstdint>
#include <cstring>

#include "frame/context.h"
#include "profile/profile.h"
#include "profile/tag_loaders.h"

namespace orx {

constexpr uint32_t kSigPrivateSequences = Sig("qtmP");
constexpr uint32_t kSigPrivateData = Sig("qtmD");
constexpr uint32_t kSigPITables = Sig("qtmT");

// Both kinds of tag start with {type, 0, count, 0}; the directory follows.
constexpr uint32_t kPrivateDirectoryHead = 16;
constexpr uint32_t kPITableHeadSize = 16;

// Bytes of an existing tag as a setter sees it before rebuilding the tag.
struct OldTag {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  bool present = false;
};

// The tag as held by the record itself, so that profiles opened in create mode, whose tags the
// readers refuse, can be rebuilt too. A profile without a data buffer cannot be written: 1025.
OrxStatus FindOldTag(ProfileRecord* profile, uint32_t signature, OldTag* tag);

// True when tag bytes read from inside a tag arrive in file order and the reader converts
// them: a read-only file, or a memory image not flagged as native.
bool ReadsUnconverted(const ProfileRecord* profile);

// Native u32 at an offset the caller has checked.
inline uint32_t WordAt(const uint8_t* bytes, uint64_t offset) {
  return LoadUInt32Unaligned(bytes + offset);
}
inline void PutWord(uint8_t* bytes, uint64_t offset, uint32_t value) {
  std::memcpy(bytes + offset, &value, 4);
}

// The directory both kinds of tag share: the head, then count entries that each place one
// numbered piece (a blob, an operation list) in the tag by its id, its size and its offset.
template <typename Entry, uint32_t Entry::*kSize, uint32_t Entry::*kOffset>
struct PieceDirectory {
  static constexpr uint64_t End(uint64_t count) {
    return kPrivateDirectoryHead + sizeof(Entry) * count;
  }

  static Entry At(const uint8_t* tag, uint64_t index) {
    Entry entry;
    std::memcpy(&entry, tag + End(index), sizeof entry);
    return entry;
  }

  // The directory fits the tag and every piece lies inside the tag behind the directory.
  static OrxStatus Check(const uint8_t* tag, uint32_t count, uint32_t tagSize) {
    const uint64_t end = End(count);
    if (end > tagSize) return ORX_ERR_BAD_PROFILE;
    for (uint32_t i = 0; i < count; ++i) {
      const Entry e = At(tag, i);
      if (e.*kSize != 0 &&
          (e.*kOffset < end || e.*kOffset > tagSize || e.*kSize > tagSize - e.*kOffset)) {
        return ORX_ERR_BAD_PROFILE;
      }
    }
    return ORX_OK;
  }

  // The entry of a piece id, from a directory that has been checked against the tag; notFound
  // when no entry has the id.
  static OrxStatus Find(Context* context, ProfileRecord* profile, uint32_t signature,
                        uint32_t id, OrxStatus notFound, Entry* found) {
    uint32_t tagSize;
    OrxStatus status = QueryTagSize(context, profile, signature, &tagSize);
    if (status != ORX_OK) return status;
    alignas(4) uint8_t head[End(1)] = {};
    uint32_t read = sizeof head;
    status = ORX_GetPartialProfileTag(context, profile, head, signature, 0, &read);
    if (status != ORX_OK) return status;
    if (read < kPrivateDirectoryHead) return ORX_ERR_BAD_PROFILE;
    const uint32_t count = WordAt(head, 8);
    if (count == 0) return notFound;
    if (End(count) > tagSize) return ORX_ERR_BAD_PROFILE;

    const uint32_t directorySize = static_cast<uint32_t>(End(count));
    ContextBlock directory(context, Allocate(context, directorySize));
    if (!directory) return ORX_ERR_NO_MEMORY;
    read = directorySize;
    status = ORX_GetPartialProfileTag(context, profile, directory.get(), signature, 0, &read);
    if (status != ORX_OK) return status;
    if (read != directorySize) return ORX_ERR_BAD_PROFILE;
    const auto* bytes = directory.as<uint8_t>();
    status = Check(bytes, count, tagSize);
    if (status != ORX_OK) return status;
    for (uint32_t i = 0; i < count; ++i) {
      const Entry e = At(bytes, i);
      if (e.id == id) {
        *found = e;
        return ORX_OK;
      }
    }
    return notFound;
  }

  // Writes the tag anew from old, whose oldCount entries have been checked: the entry with
  // the id of fresh is replaced by fresh and its piece by the fresh.*kSize bytes at piece, or
  // both are added behind the others. Pieces are packed behind the directory in entry order.
  static OrxStatus Rebuild(Context* context, ProfileRecord* profile, uint32_t signature,
                           const OldTag& old, uint32_t oldCount, const Entry& fresh,
                           const void* piece) {
    uint32_t replaced = oldCount;
    uint64_t total = fresh.*kSize;
    for (uint32_t i = 0; i < oldCount; ++i) {
      const Entry e = At(old.bytes, i);
      if (replaced == oldCount && e.id == fresh.id) {
        replaced = i;
      } else {
        total += e.*kSize;
      }
    }
    const uint32_t newCount = oldCount + (replaced == oldCount ? 1 : 0);
    // Sized from the pieces that go in, so that pieces an old tag let overlap cannot overrun it.
    total += End(newCount);
    if (total > UINT32_MAX - 3) return ORX_ERR_BAD_ARGUMENT;
    ContextBlock tag(context, AllocateZeroed(context, total));
    if (!tag) return ORX_ERR_NO_MEMORY;
    auto* bytes = tag.as<uint8_t>();
    PutWord(bytes, 0, signature);
    PutWord(bytes, 8, newCount);

    uint64_t position = End(newCount);
    auto place = [&](uint32_t index, Entry e, const void* from) {
      e.*kOffset = static_cast<uint32_t>(position);
      std::memcpy(bytes + End(index), &e, sizeof e);
      if (e.*kSize != 0) std::memcpy(bytes + position, from, e.*kSize);
      position += e.*kSize;
    };
    for (uint32_t i = 0; i < oldCount; ++i) {
      const Entry e = At(old.bytes, i);
      if (i == replaced) {
        place(i, fresh, piece);
      } else {
        place(i, e, old.bytes + e.*kOffset);
      }
    }
    if (replaced == oldCount) place(oldCount, fresh, piece);
    return ORX_SetProfileTag(context, profile, bytes, signature, static_cast<uint32_t>(total));
  }
};

// Copies the one 1-D table of a PI table into a new block from the context's allocator,
// owned by the caller: 2^(input bits) entries of ceil(output bits / 8) bytes. The outputs are
// written only on success.
OrxStatus ReadPITableCurve(Context* context, ProfileRecord* profile, uint32_t expectedType,
                           uint32_t id, uint8_t** table, uint32_t* entries, uint16_t* width);

}  // namespace orx

#endif  // ORX_PROFILE_PRIVATE_TAGS_H
