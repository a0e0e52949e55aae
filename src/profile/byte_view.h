// The one way profile bytes are read: a const view over untrusted bytes whose every access is
// tested against its size with 64-bit offsets, so no count or offset read from a profile can
// reach past the data that holds it.
#ifndef ORX_PROFILE_BYTE_VIEW_H
#define ORX_PROFILE_BYTE_VIEW_H

#include <cstdint>
#include <cstring>

namespace orx {

class ByteView {
 public:
  constexpr ByteView() = default;
  constexpr ByteView(const uint8_t* bytes, uint64_t size) : bytes_(bytes), size_(size) {}
  ByteView(const void* bytes, uint64_t size)
      : bytes_(static_cast<const uint8_t*>(bytes)), size_(size) {}

  constexpr const uint8_t* data() const { return bytes_; }
  constexpr uint64_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }

  // [offset, offset + n) lies inside the view; never wraps.
  constexpr bool Has(uint64_t offset, uint64_t n) const {
    return offset <= size_ && n <= size_ - offset;
  }
  // Bytes from offset to the end (0 past the end).
  constexpr uint64_t Left(uint64_t offset) const { return offset < size_ ? size_ - offset : 0; }

  // [offset, offset + n) as a view of its own; empty when it does not lie inside.
  constexpr ByteView Sub(uint64_t offset, uint64_t n) const {
    return Has(offset, n) ? ByteView(bytes_ + offset, n) : ByteView();
  }
  // From offset to the end; empty past the end.
  constexpr ByteView From(uint64_t offset) const { return Sub(offset, Left(offset)); }

  // Reads: false, with *value left alone, when the bytes are not all inside.
  bool U8(uint64_t offset, uint8_t* value) const {
    if (!Has(offset, 1)) return false;
    *value = bytes_[offset];
    return true;
  }
  bool Native16(uint64_t offset, uint16_t* value) const { return Load(offset, value); }
  bool Native32(uint64_t offset, uint32_t* value) const { return Load(offset, value); }
  bool Big16(uint64_t offset, uint16_t* value) const {
    if (!Load(offset, value)) return false;
    *value = __builtin_bswap16(*value);
    return true;
  }
  bool Big32(uint64_t offset, uint32_t* value) const {
    if (!Load(offset, value)) return false;
    *value = __builtin_bswap32(*value);
    return true;
  }

  // The same reads answering 0 outside the view, for parsers that test Has first or that
  // treat missing bytes as zero.
  uint8_t U8Or0(uint64_t offset) const { return Has(offset, 1) ? bytes_[offset] : 0; }
  uint16_t Native16Or0(uint64_t offset) const { return Or0<uint16_t>(offset, false); }
  uint32_t Native32Or0(uint64_t offset) const { return Or0<uint32_t>(offset, false); }
  uint16_t Big16Or0(uint64_t offset) const { return Or0<uint16_t>(offset, true); }
  uint32_t Big32Or0(uint64_t offset) const { return Or0<uint32_t>(offset, true); }

  // Copies n bytes out; false (nothing copied) when they are not all inside.
  bool Copy(uint64_t offset, void* out, uint64_t n) const {
    if (!Has(offset, n)) return false;
    // Inside the view, so n fits a size_t.
    if (n != 0) std::memcpy(out, bytes_ + offset, static_cast<size_t>(n));
    return true;
  }
  bool BeginsWith(uint64_t offset, const void* bytes, uint64_t n) const {
    return Has(offset, n) &&
           (n == 0 || std::memcmp(bytes_ + offset, bytes, static_cast<size_t>(n)) == 0);
  }

 private:
  template <typename T>
  bool Load(uint64_t offset, T* value) const {
    if (!Has(offset, sizeof(T))) return false;
    std::memcpy(value, bytes_ + offset, sizeof(T));
    return true;
  }
  template <typename T>
  T Or0(uint64_t offset, bool bigEndian) const {
    T v = 0;
    if (!Load(offset, &v)) return 0;
    if (bigEndian) {
      if constexpr (sizeof(T) == 2) v = __builtin_bswap16(v);
      if constexpr (sizeof(T) == 4) v = __builtin_bswap32(v);
    }
    return v;
  }

  const uint8_t* bytes_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace orx

#endif  // ORX_PROFILE_BYTE_VIEW_H
