// The text buffer: every append ends in Raw, so that counting and storing measure alike.
#include "frame/text_buffer.h"

#include <cmath>
#include <cstring>

namespace orx {
namespace {

constexpr uint32_t kMaxDecimals = 9;
// Below 2^63: the scaled magnitude converts to an integer exactly enough and without overflow.
constexpr double kMaxScaled = 9.0e18;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr uint64_t kHexChunk = 64;

// The decimal digits of v at the end of out (20 bytes); returns where they start.
char* Digits(uint64_t v, char* end) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return p;
}

uint64_t PowerOfTen(uint32_t n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

TextBuffer& TextBuffer::Raw(const void* bytes, uint64_t n) {
  if (!counting_) {
    bytes_.Bytes(bytes, n);
    return *this;
  }
  if (countStatus_ != ORX_OK) return *this;
  // The storing buffer refuses to grow beyond 32 bits; the count stops where it would.
  if (n > UINT32_MAX - counted_) {
    countStatus_ = growthFailure_;
    return *this;
  }
  counted_ += n;
  return *this;
}

void TextBuffer::Fail(OrxStatus status) {
  if (counting_) {
    if (countStatus_ == ORX_OK) countStatus_ = status;
  } else {
    bytes_.Fail(status);
  }
}

TextBuffer& TextBuffer::Text(const char* text) {
  if (text == nullptr) return *this;
  return Raw(text, std::strlen(text));
}

TextBuffer& TextBuffer::UInt(uint64_t value) {
  char digits[20];
  char* end = digits + sizeof digits;
  const char* start = Digits(value, end);
  return Raw(start, static_cast<uint64_t>(end - start));
}

TextBuffer& TextBuffer::Int(int64_t value) {
  if (value < 0) {
    Char('-');
    // Negated in unsigned arithmetic, so that the most negative value has its digits too.
    return UInt(uint64_t{0} - static_cast<uint64_t>(value));
  }
  return UInt(static_cast<uint64_t>(value));
}

TextBuffer& TextBuffer::Decimal(double value, uint32_t decimals, bool trim) {
  if (decimals > kMaxDecimals || !std::isfinite(value)) {
    Fail(ORX_ERR_BAD_ARGUMENT);
    return *this;
  }
  const uint64_t scale = PowerOfTen(decimals);
  const double magnitude = std::fabs(value) * static_cast<double>(scale);
  if (!(magnitude < kMaxScaled)) {
    Fail(ORX_ERR_BAD_ARGUMENT);
    return *this;
  }
  const auto scaled = static_cast<uint64_t>(std::floor(magnitude + 0.5));
  if (value < 0 && scaled != 0) Char('-');
  UInt(scaled / scale);
  uint64_t rest = scaled % scale;
  while (trim && decimals > 0 && rest % 10 == 0) {
    rest /= 10;
    --decimals;
  }
  if (decimals == 0) return *this;
  char fraction[kMaxDecimals + 1];
  fraction[0] = '.';
  for (uint32_t i = decimals; i > 0; --i, rest /= 10) {
    fraction[i] = static_cast<char>('0' + rest % 10);
  }
  return Raw(fraction, decimals + 1);
}

TextBuffer& TextBuffer::Hex(const void* bytes, uint64_t n) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  char chunk[2 * kHexChunk];
  for (uint64_t done = 0; done < n && ok();) {
    const uint64_t take = n - done < kHexChunk ? n - done : kHexChunk;
    for (uint64_t i = 0; i < take; ++i) {
      chunk[2 * i] = kHexDigits[from[done + i] >> 4];
      chunk[2 * i + 1] = kHexDigits[from[done + i] & 0xF];
    }
    Raw(chunk, 2 * take);
    done += take;
  }
  return *this;
}

}  // namespace orx
