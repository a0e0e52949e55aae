// The maker's private tags that hold numbered pieces: the private sequences ('qtmP'), private
// data ('qtmD') and PI tables ('qtmT'); what their readers and rebuilders share, and the
// loader that copies one 1-D table out of a PI table.
#ifndef ORX_PROFILE_PRIVATE_TAGS_H
#define ORX_PROFILE_PRIVATE_TAGS_H

#include <cstdint>

#include "frame/byte_writer.h"
#include "frame/context.h"
#include "profile/byte_view.h"
#include "profile/profile.h"
#include "profile/profile_io.h"
#include "profile/tag_loaders.h"

namespace orx {

using icc::kPITableHeadSize;
using icc::kPrivateCountOffset;
using icc::kPrivateDirectoryHead;

// Bytes of an existing tag as a setter sees it before rebuilding the tag.
struct OldTag {
  ByteView bytes;
  bool present = false;
};

// The tag as held by the record itself, so that profiles opened in create mode, whose tags the
// readers refuse, can be rebuilt too. A profile without a data buffer cannot be written: 1025.
OrxStatus FindOldTag(ProfileRecord* profile, uint32_t signature, OldTag* tag);

// True when tag bytes read from inside a tag arrive in file order and the reader converts
// them: a read-only file, or a memory image not flagged as native.
bool ReadsUnconverted(const ProfileRecord* profile);

// A piece found in a tag's directory: its entry, whose offset and size have been checked to
// lie inside the tag, and the size of the tag they were checked against.
template <typename Entry>
struct FoundPiece {
  Entry entry;
  uint32_t tagSize;
};

// The directory both kinds of tag share: the head, then count entries that each place one
// numbered piece (a blob, an operation list) in the tag by its id, its size and its offset.
template <typename Entry, uint32_t Entry::*kSize, uint32_t Entry::*kOffset>
struct PieceDirectory {
  static constexpr uint64_t End(uint64_t count) {
    return kPrivateDirectoryHead + sizeof(Entry) * count;
  }

  // Entry `index` of a directory whose bytes hold it (Check has seen them).
  static Entry At(ByteView directory, uint64_t index) {
    Entry entry{};
    (void)directory.Copy(End(index), &entry, sizeof entry);
    return entry;
  }

  // The directory of count entries lies in its bytes and fits the tag, and every piece lies
  // inside the tag behind the directory.
  static OrxStatus Check(ByteView directory, uint32_t count, uint64_t tagSize) {
    const uint64_t end = End(count);
    if (end > tagSize || !directory.Has(0, end)) return ORX_ERR_BAD_PROFILE;
    for (uint32_t i = 0; i < count; ++i) {
      const Entry e = At(directory, i);
      if (e.*kSize != 0 &&
          (e.*kOffset < end || e.*kOffset > tagSize || e.*kSize > tagSize - e.*kOffset)) {
        return ORX_ERR_BAD_PROFILE;
      }
    }
    return ORX_OK;
  }

  // The piece of an id, read through the tag reader: only the directory is read, and a
  // directory of one entry only once. notFound when no entry has the id.
  static OrxStatus Find(Context* context, ProfileRecord* profile, uint32_t signature,
                        uint32_t id, OrxStatus notFound, FoundPiece<Entry>* found) {
    uint32_t tagSize;
    OrxStatus status = QueryTagSize(context, profile, signature, &tagSize);
    if (status != ORX_OK) return status;
    alignas(4) uint8_t head[End(1)] = {};
    uint32_t read = sizeof head;
    status = ORX_GetPartialProfileTag(context, profile, head, signature, 0, &read);
    if (status != ORX_OK) return status;
    uint32_t count = 0;
    if (read < kPrivateDirectoryHead) return ORX_ERR_BAD_PROFILE;
    (void)ByteView(head, read).Native32(kPrivateCountOffset, &count);
    if (count == 0) return notFound;
    if (End(count) > tagSize) return ORX_ERR_BAD_PROFILE;

    // A longer directory is read whole from offset 0, converted as the head was.
    ContextBlock block(context);
    ByteView directory(head, read);
    if (count > 1) {
      const uint32_t directorySize = static_cast<uint32_t>(End(count));
      block.reset(Allocate(context, directorySize));
      if (!block) return ORX_ERR_NO_MEMORY;
      read = directorySize;
      status = ORX_GetPartialProfileTag(context, profile, block.get(), signature, 0, &read);
      if (status != ORX_OK) return status;
      if (read != directorySize) return ORX_ERR_BAD_PROFILE;
      directory = ByteView(block.get(), read);
    }
    status = Check(directory, count, tagSize);
    if (status != ORX_OK) return status;
    for (uint32_t i = 0; i < count; ++i) {
      const Entry e = At(directory, i);
      if (e.id == id) {
        *found = FoundPiece<Entry>{e, tagSize};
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

    auto isFresh = [&](uint32_t i) { return i == oldCount || i == replaced; };
    auto entryAt = [&](uint32_t i) { return isFresh(i) ? fresh : At(old.bytes, i); };
    auto pieceOf = [&](uint32_t i, const Entry& e) -> const void* {
      return isFresh(i) ? piece : old.bytes.Sub(e.*kOffset, e.*kSize).data();
    };
    BlockWriter tag(context);
    tag.Reserve(total).Native32(signature).Native32(0).Native32(newCount).Native32(0);
    uint64_t position = End(newCount);
    for (uint32_t i = 0; i < newCount; ++i) {
      Entry e = entryAt(i);
      e.*kOffset = static_cast<uint32_t>(position);
      tag.Bytes(&e, sizeof e);
      position += e.*kSize;
    }
    for (uint32_t i = 0; i < newCount; ++i) {
      const Entry e = entryAt(i);
      tag.Bytes(pieceOf(i, e), e.*kSize);
    }
    if (!tag.ok()) return tag.status();
    return ORX_SetProfileTag(context, profile, tag.data(), signature, tag.size32());
  }
};

// Copies the one 1-D table of a PI table into a new block from the context's allocator,
// owned by the caller: 2^(input bits) entries of ceil(output bits / 8) bytes. The outputs are
// written only on success.
OrxStatus ReadPITableCurve(Context* context, ProfileRecord* profile, uint32_t expectedType,
                           uint32_t id, uint8_t** table, uint32_t* entries, uint16_t* width);

}  // namespace orx

#endif  // ORX_PROFILE_PRIVATE_TAGS_H
