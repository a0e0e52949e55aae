// The private information tag 'qtmI': {type, 0, n, the n-byte PrivateInfoRecord}.
#include <algorithm>
#include <cstring>

#include "frame/byte_writer.h"
#include "frame/context.h"
#include "frame/paired_forms.h"
#include "profile/profile.h"
#include "profile/profile_io.h"

namespace orx {
namespace {

// Both the working buffer size of the readers below and the answer to every size query, whatever
// the length of the stored record. A longer record is cut to this size by callers who follow that
// answer.
constexpr uint32_t kPrivateInfoBufferSize = 300;

}  // namespace

// A profile without the tag passes. Any other read error is returned, so a damaged record is not
// taken for an old version.
OrxStatus CheckPrivateInfoVersion(Context* context, ProfileRecord* profile) {
  alignas(4) uint8_t record[kPrivateInfoBufferSize];
  uint32_t size = sizeof record;
  const OrxStatus status = ORX_GetPrivateInfo(context, profile, record, &size);
  if (status == ORX_ERR_TAG_NOT_FOUND) return ORX_OK;
  if (status != ORX_OK) return status;
  // The view spans the whole array, not just the bytes read. ORX_GetPrivateInfo clears the buffer
  // first, so words beyond a short record read as 0 and pass the test.
  const ByteView words(record, sizeof record);
  if (words.Native32Or0(icc::kPrivateInfoVersionWord) > kMaxPrivateInfoVersion ||
      words.Native32Or0(icc::kPrivateInfoWriterWord) > kMaxPrivateInfoVersion) {
    return ORX_ERR_PROFILE_VERSION;
  }
  return ORX_OK;
}

// Fails only when memory runs out or the record itself cannot be read. A failed size query is not
// an error here: its status goes into copy->absence and the function returns ORX_OK without a
// block, so callers must look at the block before using words.
OrxStatus ReadPrivateInfoCopy(Context* context, ProfileRecord* profile, PrivateInfoCopy* copy) {
  uint32_t capacity = 0;
  OrxStatus status = ORX_GetPrivateInfo(context, profile, nullptr, &capacity);
  if (status != ORX_OK || capacity == 0) {
    copy->absence = status != ORX_OK ? status : OrxStatus{ORX_ERR_TAG_NOT_FOUND};
    return ORX_OK;
  }
  copy->block.reset(Allocate(context, capacity));
  if (!copy->block) return ORX_ERR_NO_MEMORY;
  uint32_t size = capacity;
  status = ORX_GetPrivateInfo(context, profile, copy->block.get(), &size);
  if (status != ORX_OK) {
    copy->block.reset();
    return status;
  }
  // The view points into copy->block and is valid only as long as that block is held. It ends
  // where the record ended, so later words count as missing.
  copy->words = ByteView(copy->block.get(), size < capacity ? size : capacity);
  return ORX_OK;
}

// Unlike CheckPrivateInfoVersion, this reports a missing tag as an error. *version is cleared
// first and so reads 0 after any failure.
OrxStatus GetPrivateInfoVersion(Context* context, ProfileRecord* profile, uint32_t* version) {
  if (version == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *version = 0;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  ContextBlock record(context, Allocate(context, kPrivateInfoBufferSize));
  if (!record) return ORX_ERR_NO_MEMORY;
  uint32_t size = kPrivateInfoBufferSize;
  const OrxStatus status = ORX_GetPrivateInfo(context, profile, record.get(), &size);
  if (status == ORX_OK) {
    *version =
        ByteView(record.get(), kPrivateInfoBufferSize).Native32Or0(icc::kPrivateInfoWriterWord);
  }
  return status;
}

}  // namespace orx

using namespace orx;

extern "C" {

// Loads the whole tag, checks the record size it claims, then copies out as much as fits.
ORX_API OrxStatus ORX_GetPrivateInfo(Context* context, ProfileRecord* profile, void* buffer,
                                     uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  uint32_t tagSize = 0;
  OrxStatus status = ORX_GetProfileTag(context, profile, nullptr, icc::kTagPrivateInfo, &tagSize);
  if (status != ORX_OK) return status;
  // A tag that delivers no bytes holds no record (a caller-made record's tag reads deliver
  // nothing).
  if (tagSize == 0) return ORX_ERR_TAG_NOT_FOUND;
  // The query never looks inside the tag, so its success does not show that the record is well
  // formed.
  if (buffer == nullptr) {
    *size = kPrivateInfoBufferSize;
    return ORX_OK;
  }
  // Clears the full size the caller stated, so a short record is followed by zeros. With a record
  // of 40 bytes and a buffer of 300, the last 260 bytes are 0 and *size becomes 40.
  std::memset(buffer, 0, *size);
  ContextBlock tag(context, Allocate(context, tagSize));
  if (!tag) return ORX_ERR_NO_MEMORY;
  uint32_t read = tagSize;
  status = ORX_GetProfileTag(context, profile, tag.get(), icc::kTagPrivateInfo, &read);
  if (status != ORX_OK) return status;
  const ByteView body(tag.get(), read);
  uint32_t n = 0;
  // The claimed size is tested against the bytes really read. Behind the three leading words, a
  // 52-byte tag can hold n = 40 but not n = 41.
  if (!body.Native32(icc::kPrivateInfoSizeOffset, &n) ||
      !body.Has(icc::kPrivateInfoRecordOffset, n)) {
    return ORX_ERR_PRIVATE_INFO_SIZE;
  }
  const uint32_t copied = std::min(n, *size);
  (void)body.Copy(icc::kPrivateInfoRecordOffset, buffer, copied);
  *size = copied;
  return ORX_OK;
}

ORX_PLAIN_FORM(GetPrivateInfo, (ProfileRecord* profile, void* buffer, uint32_t* size), profile,
               buffer, size)

ORX_API OrxStatus ORX_SetPrivateInfo(Context* context, ProfileRecord* profile,
                                     const void* record, uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // The upper limit keeps the addition of the tag's head from wrapping around 32 bits.
  if (record == nullptr || size < 8 || size > UINT32_MAX - icc::kPrivateInfoRecordOffset) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  const uint32_t tagSize = size + icc::kPrivateInfoRecordOffset;
  BlockWriter tag(context);
  tag.Reserve(tagSize).Native32(icc::kTagPrivateInfo).Native32(0).Native32(size);
  tag.Bytes(record, size);
  if (!tag.ok()) return tag.status();
  const OrxStatus status =
      ORX_SetProfileTag(context, profile, tag.data(), icc::kTagPrivateInfo, tagSize);
  // The description count rule stays as decided when the profile was opened: the tags
  // already held were converted by it.
  if (status == ORX_OK) {
    // The profile caches this word, so it is refreshed once the tag has been stored; after a
    // failed store the old value still matches the old tag.
    profile->writerVersion = ByteView(record, size).Native32Or0(icc::kPrivateInfoWriterWord);
  }
  return status;
}

ORX_PLAIN_FORM(SetPrivateInfo, (ProfileRecord* profile, const void* record, uint32_t size),
               profile, record, size)

}  // extern "C"
