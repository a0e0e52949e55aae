// The private information tag 'qtmI': {type, 0, n, the n-byte PrivateInfoRecord}.
#include <algorithm>
#include <cstring>

#include "frame/context.h"
#include "profile/profile.h"

namespace orx {
namespace {

constexpr uint32_t kPrivateInfoBufferSize = 300;
constexpr uint32_t kPrivateInfoHead = 12;

}  // namespace

OrxStatus CheckPrivateInfoVersion(Context* context, ProfileRecord* profile) {
  alignas(4) uint8_t record[kPrivateInfoBufferSize];
  uint32_t size = sizeof record;
  const OrxStatus status = ORX_GetPrivateInfo(context, profile, record, &size);
  if (status == ORX_ERR_TAG_NOT_FOUND) return ORX_OK;
  if (status != ORX_OK) return status;
  if (LoadUInt32Unaligned(record) > kMaxPrivateInfoVersion ||
      LoadUInt32Unaligned(record + 4) > kMaxPrivateInfoVersion) {
    return ORX_ERR_PROFILE_VERSION;
  }
  return ORX_OK;
}

OrxStatus GetPrivateInfoVersion(Context* context, ProfileRecord* profile, uint32_t* version) {
  if (version == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *version = 0;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  ContextBlock record(context, Allocate(context, kPrivateInfoBufferSize));
  if (!record) return ORX_ERR_NO_MEMORY;
  uint32_t size = kPrivateInfoBufferSize;
  const OrxStatus status = ORX_GetPrivateInfo(context, profile, record.get(), &size);
  if (status == ORX_OK) *version = LoadUInt32Unaligned(record.as<uint8_t>() + 4);
  return status;
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_GetPrivateInfo(Context* context, ProfileRecord* profile, void* buffer,
                                     uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  uint32_t tagSize = 0;
  OrxStatus status = ORX_GetProfileTag(context, profile, nullptr, kSigPrivateInfo, &tagSize);
  if (status != ORX_OK) return status;
  // A tag that delivers no bytes holds no record (a caller-made record's tag reads deliver
  // nothing).
  if (tagSize == 0) return ORX_ERR_TAG_NOT_FOUND;
  if (buffer == nullptr) {
    *size = kPrivateInfoBufferSize;
    return ORX_OK;
  }
  std::memset(buffer, 0, *size);
  ContextBlock tag(context, Allocate(context, tagSize));
  if (!tag) return ORX_ERR_NO_MEMORY;
  uint32_t read = tagSize;
  status = ORX_GetProfileTag(context, profile, tag.get(), kSigPrivateInfo, &read);
  if (status != ORX_OK) return status;
  const uint32_t n = read >= kPrivateInfoHead ? LoadUInt32Unaligned(tag.as<uint8_t>() + 8) : 0;
  if (read < kPrivateInfoHead || n > read - kPrivateInfoHead) return ORX_ERR_PRIVATE_INFO_SIZE;
  const uint32_t copied = std::min(n, *size);
  std::memcpy(buffer, tag.as<uint8_t>() + kPrivateInfoHead, copied);
  *size = copied;
  return ORX_OK;
}

ORX_API OrxStatus ORXGetPrivateInfo(ProfileRecord* profile, void* buffer, uint32_t* size) {
  return ORX_GetPrivateInfo(DefaultContext(), profile, buffer, size);
}

ORX_API OrxStatus ORX_SetPrivateInfo(Context* context, ProfileRecord* profile,
                                     const void* record, uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (record == nullptr || size < 8 || size > UINT32_MAX - kPrivateInfoHead) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  const uint32_t tagSize = size + kPrivateInfoHead;
  ContextBlock tag(context, Allocate(context, tagSize));
  if (!tag) return ORX_ERR_NO_MEMORY;
  auto* bytes = tag.as<uint8_t>();
  const uint32_t head[3] = {kSigPrivateInfo, 0, size};
  std::memcpy(bytes, head, sizeof head);
  std::memcpy(bytes + kPrivateInfoHead, record, size);
  const OrxStatus status =
      ORX_SetProfileTag(context, profile, bytes, kSigPrivateInfo, tagSize);
  // The description count rule stays as decided when the profile was opened: the tags
  // already held were converted by it.
  if (status == ORX_OK) profile->writerVersion = LoadUInt32Unaligned(bytes + 16);
  return status;
}

ORX_API OrxStatus ORXSetPrivateInfo(ProfileRecord* profile, const void* record, uint32_t size) {
  return ORX_SetPrivateInfo(DefaultContext(), profile, record, size);
}

}  // extern "C"
