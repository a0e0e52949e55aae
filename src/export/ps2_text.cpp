// The text conventions of the PostScript writers: numbers, byte lists, hexadecimal strings,
// binary tokens, and the pieces a generated text is made of.
#include <cmath>
#include <cstring>

#include "export/ps2.h"

namespace orx {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Magnitudes from here on have no 32-bit integer part.
constexpr float kPsFloatLimit = 2147483648.0f;
// The largest length that fits the two length bytes of a binary token.
constexpr uint32_t kMaxBinaryToken = 65535;

// A null destination means measuring: nothing is stored, but callers advance their count all the
// same. This lets one routine serve both passes.
void Put(uint8_t* destination, uint32_t at, uint8_t value) {
  if (destination != nullptr) destination[at] = value;
}

// Decimal digits of v, no leading zeros; "0" for 0.
uint32_t PutDecimal(uint8_t* destination, uint32_t v) {
  // Ten digits hold the largest 32-bit value, 4294967295. Digits come out lowest first and are
  // copied in reverse.
  char digits[10];
  uint32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (uint32_t i = 0; i < n; ++i) Put(destination, i, static_cast<uint8_t>(digits[n - 1 - i]));
  return n;
}

}  // namespace

// Writes a sign, the whole part, a point and at least one fraction digit. Extra digits are cut
// off, not rounded: 1.05f is slightly below 1.05, so three digits give "1.049". The length is
// added to *counter, which a rejected value leaves untouched.
OrxStatus WritePSFloat(float value, uint8_t* destination, uint32_t fractionDigits,
                       uint32_t* counter) {
  // The range test comes before the cast to int32_t, which is undefined for larger values or NaN.
  // Nine digits is the most that fits both the digit buffer and a 32-bit fraction.
  if (!std::isfinite(value) || std::fabs(value) >= kPsFloatLimit || fractionDigits > 9) {
    return ORX_ERR_BAD_PROFILE;
  }
  uint32_t n = 0;
  auto at = [&]() { return destination != nullptr ? destination + n : nullptr; };
  if (value < 0.0f) {
    Put(destination, n++, '-');
    value = -value;
  }
  const int32_t whole = static_cast<int32_t>(value);
  n += PutDecimal(at(), static_cast<uint32_t>(whole));
  Put(destination, n++, '.');
  double scale = 1.0;
  for (uint32_t i = 0; i < fractionDigits; ++i) scale *= 10.0;
  // Subtracting in double keeps the fraction of the float exact before it is scaled.
  const uint32_t fraction =
      static_cast<uint32_t>((static_cast<double>(value) - static_cast<double>(whole)) * scale);
  if (fraction == 0) {
    Put(destination, n++, '0');
  } else {
    char digits[9];
    uint32_t f = fraction;
    // Filling from the right keeps leading zeros, so a fraction of 49 in three digits is "049".
    // Trailing zeros are trimmed afterwards: 0.25 in four digits goes from "2500" to "25".
    for (uint32_t i = fractionDigits; i-- > 0;) {
      digits[i] = static_cast<char>('0' + f % 10);
      f /= 10;
    }
    uint32_t keep = fractionDigits;
    while (keep > 1 && digits[keep - 1] == '0') --keep;
    for (uint32_t i = 0; i < keep; ++i) Put(destination, n++, static_cast<uint8_t>(digits[i]));
  }
  *counter += n;
  return ORX_OK;
}

// With `blank` set a space follows every number, including the last, so the next token can be
// appended directly.
void WritePSDecimalBytes(const uint8_t* bytes, uint8_t* destination, uint32_t count, bool blank,
                         bool lineEnd, uint32_t* counter) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    n += PutDecimal(destination != nullptr ? destination + n : nullptr, bytes[i]);
    if (blank) Put(destination, n++, ' ');
  }
  if (lineEnd) Put(destination, n++, kPsLineEnd);
  *counter += n;
}

uint32_t CountStringChars(const char* fragment) {
  return static_cast<uint32_t>(std::strlen(fragment));
}

uint32_t CopyStringNoNul(uint8_t* destination, const char* fragment) {
  const uint32_t n = CountStringChars(fragment);
  if (destination != nullptr) std::memcpy(destination, fragment, n);
  return n;
}

// Takes bytes 0, 4, 8 and so on, packing one byte from each 4-byte record.
void CopyEvery4thByte(const uint8_t* source, uint8_t* destination, uint32_t count,
                      uint32_t* counter) {
  for (uint32_t i = 0; i < count; ++i) Put(destination, i, source[size_t{4} * i]);
  *counter += count;
}

void CopyEvery6thByte(const uint8_t* source, uint8_t* destination, uint32_t count,
                      uint32_t* counter) {
  for (uint32_t i = 0; i < count; ++i) Put(destination, i, source[size_t{6} * i]);
  *counter += count;
}

// The luminance tables run to 1024 (Y of white rounded up), one past what a byte holds after
// the shift: white must stay 255, not wrap to 0.
void LookupEveryThirdByte(uint8_t* bytes, const uint16_t table[256], uint32_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t y = table[bytes[3 * i]] >> 2;
    bytes[3 * i] = static_cast<uint8_t>(y > 255 ? 255 : y);
  }
}

void LookupEveryThirdWord(uint16_t* values, const uint16_t table[2048], uint32_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint16_t v = values[3 * i];
    // An index above 2047 uses the last entry instead of reading past the table. The result
    // replaces only the low byte of the word, so readers must mask off the high byte.
    const uint32_t y = table[v < 2048 ? v : 2047] >> 2;
    values[3 * i] = static_cast<uint16_t>((v & 0xFF00u) | (y > 255 ? 255 : y));
  }
}

// ---- PsText ----

uint8_t* PsText::At(uint32_t n) {
  // Once an error is set, every later append does nothing. Null also comes back in the measuring
  // pass, so callers have to test status_, not the pointer, to detect failure. The length is left
  // for the caller to advance.
  if (status_ != ORX_OK) return nullptr;
  // Ruling out 32-bit overflow first makes the sum in the capacity test below reliable.
  if (n > UINT32_MAX - length_) {
    status_ = ORX_ERR_NO_MEMORY;
    return nullptr;
  }
  if (data_ == nullptr) return nullptr;
  if (length_ + n > capacity_) {
    // The second pass writes what the first measured; reaching here is a writer's fault.
    status_ = ORX_ERR_CANNOT_COMPLETE;
    return nullptr;
  }
  return data_ + length_;
}

PsText& PsText::Text(const char* fragment) {
  const uint32_t n = CountStringChars(fragment);
  uint8_t* at = At(n);
  if (status_ != ORX_OK) return *this;
  CopyStringNoNul(at, fragment);
  length_ += n;
  return *this;
}

PsText& PsText::Byte(uint8_t value) {
  uint8_t* at = At(1);
  if (status_ != ORX_OK) return *this;
  if (at != nullptr) *at = value;
  ++length_;
  return *this;
}

PsText& PsText::Float(float value, uint32_t fractionDigits) {
  uint32_t n = 0;
  if (status_ != ORX_OK) return *this;
  // Measures before reserving, because At needs the exact length. An unprintable value stops here,
  // before any byte is written.
  OrxStatus status = WritePSFloat(value, nullptr, fractionDigits, &n);
  if (status != ORX_OK) {
    Fail(status);
    return *this;
  }
  uint8_t* at = At(n);
  if (status_ != ORX_OK) return *this;
  n = 0;
  WritePSFloat(value, at, fractionDigits, &n);
  length_ += n;
  return *this;
}

PsText& PsText::DecimalBytes(const uint8_t* bytes, uint32_t count, bool blank, bool lineEnd) {
  uint32_t n = 0;
  WritePSDecimalBytes(bytes, nullptr, count, blank, lineEnd, &n);
  uint8_t* at = At(n);
  if (status_ != ORX_OK) return *this;
  n = 0;
  WritePSDecimalBytes(bytes, at, count, blank, lineEnd, &n);
  length_ += n;
  return *this;
}

PsText& PsText::Hex(const uint8_t* bytes, uint32_t count) {
  // Each byte becomes two characters, so the doubled count must still fit 32 bits.
  if (count > UINT32_MAX / 2) {
    Fail(ORX_ERR_NO_MEMORY);
    return *this;
  }
  uint8_t* at = At(2 * count);
  if (status_ != ORX_OK) return *this;
  if (at != nullptr) {
    for (size_t i = 0; i < count; ++i) {
      at[2 * i] = static_cast<uint8_t>(kHexDigits[bytes[i] >> 4]);
      at[2 * i + 1] = static_cast<uint8_t>(kHexDigits[bytes[i] & 15]);
    }
  }
  length_ += 2 * count;
  return *this;
}

PsText& PsText::BinaryToken(const uint8_t* bytes, uint32_t count) {
  if (count > kMaxBinaryToken) {
    Fail(ORX_ERR_UNSUPPORTED_VARIANT);
    return *this;
  }
  // The token is a type byte, the length with its low byte first, then the raw bytes. A plane of
  // 3267 bytes, 0x0CC3, gets the length bytes C3 0C. If one of these appends fails, the check
  // after At catches it.
  Byte(kPsBinaryString);
  Byte(static_cast<uint8_t>(count & 0xFF));
  Byte(static_cast<uint8_t>(count >> 8));
  uint8_t* at = At(count);
  if (status_ != ORX_OK) return *this;
  if (at != nullptr && count != 0) std::memcpy(at, bytes, count);
  length_ += count;
  return *this;
}

// ---- Pieces ----

OrxStatus BuildPsPiece(Context* context, PsWriteFn write, const void* state, PsPiece* piece) {
  *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // First of two passes: with no buffer the writer only adds up lengths. The writer must produce
  // the same text each time it is called with the same state.
  PsText measure(nullptr, 0);
  OrxStatus status = write(measure, state);
  if (status == ORX_OK) status = measure.status();
  if (status != ORX_OK) return status;
  // A piece is never empty, so a zero-length allocation never reaches the callback.
  const uint32_t length = measure.length();
  // The block frees itself on each error return below, until release() hands it over.
  ContextBlock block(context, Allocate(context, length > 0 ? length : 1));
  if (!block) return ORX_ERR_NO_MEMORY;
  PsText text(block.as<uint8_t>(), length);
  status = write(text, state);
  if (status == ORX_OK) status = text.status();
  if (status != ORX_OK) return status;
  // At already stops a second pass that runs long; this catches one that came out short and would
  // leave unwritten bytes at the end.
  if (text.length() != length) return ORX_ERR_CANNOT_COMPLETE;
  // From here the caller owns the text and has to release it or pass it to a PsPieceList.
  piece->text = static_cast<uint8_t*>(block.release());
  piece->length = length;
  return ORX_OK;
}

PsPieceList::~PsPieceList() {
  for (uint32_t i = 0; i < count_; ++i) Release(context_, pieces_[i].text);
}

// Takes ownership in either case: when the list is full the text is released here, so the caller
// must not free it after an error.
OrxStatus PsPieceList::Add(PsPiece piece) {
  if (count_ >= kPsMaxPieces) {
    Release(context_, piece.text);
    return ORX_ERR_LIST_FULL;
  }
  pieces_[count_++] = piece;
  return ORX_OK;
}

OrxStatus PsPieceList::Join(PsPiece* head, const char* closing, uint8_t** text, uint32_t* length) {
  *text = nullptr;
  *length = 0;
  // All checks and the allocation come before anything is released. On an error the head and the
  // list are therefore unchanged and still owned as before.
  if (head->text == nullptr) return ORX_ERR_MISSING_DATA;
  uint64_t total = head->length + uint64_t{CountStringChars(closing)};
  for (uint32_t i = 0; i < count_; ++i) {
    if (pieces_[i].text == nullptr) return ORX_ERR_MISSING_DATA;
    total += pieces_[i].length;
  }
  ContextBlock block(context_, Allocate(context_, total));
  if (!block) return ORX_ERR_NO_MEMORY;
  uint8_t* out = block.as<uint8_t>();
  std::memcpy(out, head->text, head->length);
  uint32_t at = head->length;
  // Each source is released as soon as it has been copied, and the head is cleared so its owner
  // cannot release it again.
  Release(context_, head->text);
  *head = {};
  for (uint32_t i = 0; i < count_; ++i) {
    std::memcpy(out + at, pieces_[i].text, pieces_[i].length);
    at += pieces_[i].length;
    Release(context_, pieces_[i].text);
  }
  // Keeps the destructor from releasing the joined pieces a second time, and leaves the list ready
  // for reuse.
  count_ = 0;
  // No terminating zero is written, so the returned length is the only mark of where the text
  // ends.
  at += CopyStringNoNul(out + at, closing);
  *text = static_cast<uint8_t*>(block.release());
  *length = at;
  return ORX_OK;
}

// Must be given the context that allocated the text, as Release works through it.
OrxStatus FreePSText(Context* context, uint8_t* text) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  Release(context, text);
  return ORX_OK;
}

}  // namespace orx
