// How the store reaches the bytes of an open profile.
#include "profile/profile_io.h"

#include <cstdio>

namespace orx {

ByteView ImageView(const ProfileRecord* profile) {
  // A profile with its own data buffer is read through DataView, and without a directory there is
  // no header size to bound the image.
  if (profile->data != nullptr || profile->directory == nullptr) return ByteView();
  if (!IsImageKind(profile->location.kind) || profile->location.u.address == nullptr) {
    return ByteView();
  }
  return ByteView(profile->location.u.address, profile->directory->header.size);
}

OrxStatus ReadStreamAt(Context* context, void* stream, uint64_t offset, void* destination,
                       uint64_t size) {
  if (size == 0) return ORX_OK;
  // Checked before the narrowing casts below: offset 0x80000000 would otherwise become a negative
  // seek.
  if (offset > INT32_MAX || size > UINT32_MAX) return ORX_ERR_FILE_IO;
  void* user = context->fileUserData;
  // The size is requested as one item, so a short read fails.
  if (context->seekFile(context, user, stream, static_cast<int32_t>(offset), SEEK_SET) != 0 ||
      context->readFile(context, user, destination, static_cast<uint32_t>(size), 1, stream) !=
          1) {
    return ORX_ERR_FILE_IO;
  }
  return ORX_OK;
}

}  // namespace orx
