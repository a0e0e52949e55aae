// The one writer of text: appends text, integers, decimal numbers and hex bytes to a buffer
// that grows through the context's allocator, or only counts them. A writer that must answer
// the size of its output for a null buffer runs the same appends on a counting buffer, which
// stores nothing and arrives at exactly the length the storing one would write. The first
// failure (a failed growth, a number that cannot be written) is remembered, later appends do
// nothing, and status() reports it at the end.
#ifndef ORX_FRAME_TEXT_BUFFER_H
#define ORX_FRAME_TEXT_BUFFER_H

#include <cstdint>

#include "frame/byte_writer.h"
#include "frame/context.h"

namespace orx {

class TextBuffer {
 public:
  enum class Mode { kStore, kCount };

  explicit TextBuffer(Context* context, Mode mode = Mode::kStore,
                      OrxStatus growthFailure = ORX_ERR_NO_MEMORY)
      : bytes_(context, growthFailure), counting_(mode == Mode::kCount),
        growthFailure_(growthFailure) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // A NUL-terminated text without its NUL; null appends nothing.
  TextBuffer& Text(const char* text);
  TextBuffer& Text(const char* text, uint64_t n) { return Raw(text, n); }
  TextBuffer& Char(char c) { return Raw(&c, 1); }
  // Decimal digits, with a '-' before a negative value.
  TextBuffer& Int(int64_t value);
  TextBuffer& UInt(uint64_t value);
  // A decimal number with exactly `decimals` (0 to 9) digits after the point, no point for 0;
  // rounded half away from zero, and never "-0". The point is '.' whatever the C locale says.
  // A value that is not finite or whose digits would not fit 63 bits fails the buffer with
  // ORX_ERR_BAD_ARGUMENT.
  TextBuffer& Fixed(double value, uint32_t decimals) { return Decimal(value, decimals, false); }
  // The same rounding to at most maxDecimals digits, trailing zeros (and a bare point)
  // dropped: 0.5, 2, -0.125.
  TextBuffer& Number(double value, uint32_t maxDecimals) {
    return Decimal(value, maxDecimals, true);
  }
  // Two upper-case hex digits per byte.
  TextBuffer& Hex(const void* bytes, uint64_t n);
  TextBuffer& Raw(const void* bytes, uint64_t n);

  // Fails the buffer with the caller's status, unless it has failed already.
  void Fail(OrxStatus status);

  bool counting() const { return counting_; }
  OrxStatus status() const { return counting_ ? countStatus_ : bytes_.status(); }
  bool ok() const { return status() == ORX_OK; }
  // Bytes appended or counted; fits 32 bits whenever ok(), in both modes.
  uint64_t size() const { return counting_ ? counted_ : bytes_.size(); }
  // The text, without a terminating NUL; null when counting, before the first append and
  // after a failure.
  const char* data() const { return reinterpret_cast<const char*>(bytes_.data()); }
  // Hands the block (released through the context) to the caller; null when counting or
  // after a failure.
  char* Take() { return counting_ ? nullptr : reinterpret_cast<char*>(bytes_.Take()); }

 private:
  TextBuffer& Decimal(double value, uint32_t decimals, bool trim);

  BlockWriter bytes_;
  bool counting_;
  OrxStatus growthFailure_;
  OrxStatus countStatus_ = ORX_OK;
  uint64_t counted_ = 0;
};

}  // namespace orx

#endif  // ORX_FRAME_TEXT_BUFFER_H
