// How the store reaches the bytes of an open profile: the kinds of location, the bounds of
// its data buffer and of a read-only image, and the positioned read of a file stream.
#ifndef ORX_PROFILE_PROFILE_IO_H
#define ORX_PROFILE_PROFILE_IO_H

#include <cstdint>

#include "frame/context.h"
#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/profile.h"

namespace orx {

constexpr bool IsFileKind(uint32_t kind) {
  return kind == ORX_LOCATION_FILE || kind == ORX_LOCATION_FILE_ALT;
}
constexpr bool IsImageKind(uint32_t kind) {
  return kind == ORX_LOCATION_MEMORY || kind == ORX_LOCATION_MEMORY_ALT;
}

// The data buffer of a read-write or created profile (empty without one).
inline ByteView DataView(const ProfileRecord* profile) {
  return ByteView(profile->data, profile->data != nullptr ? profile->dataCapacity : 0);
}

// [offset, offset + size) lies inside the data buffer. Entries of size 0 may point anywhere;
// no byte is reached through them.
inline bool InsideData(const ProfileRecord* profile, uint64_t offset, uint64_t size) {
  return size == 0 || (offset <= profile->dataCapacity && size <= profile->dataCapacity - offset);
}

// The memory image a read-only profile was opened from, as long as its header's size field,
// which every entry was measured against at the open; empty for another kind or no image.
ByteView ImageView(const ProfileRecord* profile);

// Reads size bytes at offset of a stream through the context's seek and read callbacks.
// Size 0 reads nothing and calls no callback; an offset the 32-bit seek cannot reach, a size
// above 32 bits or a failed seek or read gives ORX_ERR_FILE_IO.
OrxStatus ReadStreamAt(Context* context, void* stream, uint64_t offset, void* destination,
                       uint64_t size);

}  // namespace orx

#endif  // ORX_PROFILE_PROFILE_IO_H
