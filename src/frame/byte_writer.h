// The one writer of binary bodies: appends numbers in file (big-endian) or native order to a
// buffer that grows through the context's allocator, and patches what it has written. Every
// size is counted in 64 bits and a buffer beyond 32 bits is refused, as the allocator refuses
// it. The first failure is remembered, later writes do nothing, and status() reports it once
// at the end, so a builder writes its body straight through and checks one status.
#ifndef ORX_FRAME_BYTE_WRITER_H
#define ORX_FRAME_BYTE_WRITER_H

#include <cstdint>

#include "frame/context.h"

namespace orx {

class BlockWriter {
 public:
  // growthFailure: the status a failed or refused growth leaves (ORX_ERR_NO_MEMORY unless the
  // caller's interface names another).
  explicit BlockWriter(Context* context, OrxStatus growthFailure = ORX_ERR_NO_MEMORY)
      : context_(context), growthFailure_(growthFailure) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter() { Release(context_, bytes_); }

  // Room for n more bytes in one allocation, for a builder that knows its size.
  BlockWriter& Reserve(uint64_t n);

  BlockWriter& U8(uint8_t v) { return Bytes(&v, 1); }
  BlockWriter& Big16(uint16_t v);
  BlockWriter& Big32(uint32_t v);
  BlockWriter& Native16(uint16_t v) { return Bytes(&v, sizeof v); }
  BlockWriter& Native32(uint32_t v) { return Bytes(&v, sizeof v); }
  // n bytes from data; data may be null only for n = 0.
  BlockWriter& Bytes(const void* data, uint64_t n);
  BlockWriter& Zeros(uint64_t n);
  // Zeros up to the next multiple of `multiple` (1 or more).
  BlockWriter& PadTo(uint64_t multiple);

  // Writes over bytes already written. A patch that does not lie inside them fails the writer
  // with ORX_ERR_BAD_ARGUMENT.
  BlockWriter& PatchBig32(uint64_t offset, uint32_t v);
  BlockWriter& PatchNative16(uint64_t offset, uint16_t v) {
    return PatchBytes(offset, &v, sizeof v);
  }
  BlockWriter& PatchNative32(uint64_t offset, uint32_t v) {
    return PatchBytes(offset, &v, sizeof v);
  }
  BlockWriter& PatchBytes(uint64_t offset, const void* data, uint64_t n);

  // Fails the writer with the caller's status, unless it has failed already.
  void Fail(OrxStatus status) {
    if (status_ == ORX_OK) status_ = status;
  }

  OrxStatus status() const { return status_; }
  bool ok() const { return status_ == ORX_OK; }
  // Bytes written; fits 32 bits whenever ok().
  uint64_t size() const { return size_; }
  uint32_t size32() const { return static_cast<uint32_t>(size_); }
  // The bytes written; null before the first write and after a failure.
  uint8_t* data() const { return ok() ? bytes_ : nullptr; }
  // Hands the block (released through the context) to the caller; null after a failure, which
  // the writer then releases itself.
  uint8_t* Take();

 private:
  // Room for n more bytes, the buffer growing by doubling (exact: to the size asked for);
  // false, the writer failed, when there is none.
  bool Room(uint64_t n, bool exact = false);

  Context* context_;
  OrxStatus growthFailure_;
  OrxStatus status_ = ORX_OK;
  uint8_t* bytes_ = nullptr;
  uint64_t size_ = 0;
  uint64_t capacity_ = 0;
};

}  // namespace orx

#endif  // ORX_FRAME_BYTE_WRITER_H
