// The byte writer over a context-allocated buffer.
#include "frame/byte_writer.h"

#include <cstring>

namespace orx {
namespace {

constexpr uint64_t kFirstCapacity = 64;

}  // namespace

bool BlockWriter::Room(uint64_t n, bool exact) {
  if (status_ != ORX_OK) return false;
  // size_ never exceeds capacity_, so this subtraction cannot wrap.
  if (n <= capacity_ - size_) return true;
  // Compared by subtraction because size_ + n could wrap in 64 bits for a huge n; size_ itself
  // stays within 32 bits.
  if (n > UINT32_MAX - size_) {
    status_ = growthFailure_;
    return false;
  }
  const uint64_t need = size_ + n;
  uint64_t capacity = need;
  if (!exact) {
    // With capacity 64, size 60 and n = 100, need is 160 and the capacity goes 64, 128, 256.
    capacity = capacity_ < kFirstCapacity ? kFirstCapacity : capacity_;
    while (capacity < need) capacity *= 2;
    // Doubling can overshoot the 32-bit limit while need still fits, so the exact size is
    // requested instead.
    if (capacity > UINT32_MAX) capacity = need;
  }
  void* grown = bytes_ == nullptr ? Allocate(context_, capacity)
                                  : Reallocate(context_, bytes_, capacity);
  // bytes_ still holds the old block here, and the destructor releases it.
  if (grown == nullptr) {
    status_ = growthFailure_;
    return false;
  }
  bytes_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
  return true;
}

BlockWriter& BlockWriter::Reserve(uint64_t n) {
  (void)Room(n, true);
  return *this;
}

BlockWriter& BlockWriter::Big16(uint16_t v) {
  // On a little-endian machine the swap makes 0x1234 land in memory as 12 34.
  const uint16_t big = __builtin_bswap16(v);
  return Bytes(&big, sizeof big);
}

BlockWriter& BlockWriter::Big32(uint32_t v) {
  const uint32_t big = __builtin_bswap32(v);
  return Bytes(&big, sizeof big);
}

BlockWriter& BlockWriter::Bytes(const void* data, uint64_t n) {
  if (n == 0 || !Room(n)) return *this;
  std::memcpy(bytes_ + size_, data, static_cast<size_t>(n));
  size_ += n;
  return *this;
}

BlockWriter& BlockWriter::Zeros(uint64_t n) {
  if (n == 0 || !Room(n)) return *this;
  std::memset(bytes_ + size_, 0, static_cast<size_t>(n));
  size_ += n;
  return *this;
}

BlockWriter& BlockWriter::PadTo(uint64_t multiple) {
  if (multiple <= 1) return *this;
  // At size 10 with multiple 4 this adds 2 zeros; at size 12 the outer remainder turns 4 into 0.
  return Zeros((multiple - size_ % multiple) % multiple);
}

BlockWriter& BlockWriter::PatchBig32(uint64_t offset, uint32_t v) {
  const uint32_t big = __builtin_bswap32(v);
  return PatchBytes(offset, &big, sizeof big);
}

BlockWriter& BlockWriter::PatchBytes(uint64_t offset, const void* data, uint64_t n) {
  if (status_ != ORX_OK) return *this;
  // The offset is tested first so that size_ - offset cannot wrap.
  if (offset > size_ || n > size_ - offset) {
    status_ = ORX_ERR_BAD_ARGUMENT;
    return *this;
  }
  if (n != 0) std::memcpy(bytes_ + offset, data, static_cast<size_t>(n));
  return *this;
}

uint8_t* BlockWriter::Take() {
  if (status_ != ORX_OK) return nullptr;
  uint8_t* taken = bytes_;
  // Clearing the pointer keeps the destructor from releasing the block now owned by the caller.
  bytes_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return taken;
}

}  // namespace orx
