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

// Copies the one 1-D table of a PI table into a new block from the context's allocator,
// owned by the caller: 2^(input bits) entries of ceil(output bits / 8) bytes. The outputs are
// written only on success.
OrxStatus ReadPITableCurve(Context* context, ProfileRecord* profile, uint32_t expectedType,
                           uint32_t id, uint8_t** table, uint32_t* entries, uint16_t* width);

}  // namespace orx

#endif  // ORX_PROFILE_PRIVATE_TAGS_H
