// Text description bodies written for a Japanese system: the ASCII part holds Shift-JIS
// bytes, so its count (30 bytes) and the Unicode count (28 characters) differ although the
// three parts fill the body exactly.
#ifndef ORX_TESTS_PROFILE_DESC_BODIES_H
#define ORX_TESTS_PROFILE_DESC_BODIES_H

#include <string>

#include "support/icc_builder.h"

namespace orx::test {

inline const std::string kJapaneseDescLead = "Profile for Japanese text";  // 25 characters
// The lead, then two Japanese characters (4 bytes in Shift-JIS) and the NUL.
inline Bytes JapaneseDescAscii() {
  return ByteWriter().text(kJapaneseDescLead).u8(0x93).u8(0xFA).u8(0x96).u8(0x7B).u8(0);
}
inline Bytes JapaneseDescUnicode() {
  return ByteWriter().utf16(kJapaneseDescLead).u16(0x65E5).u16(0x672C).u16(0);
}
constexpr uint16_t kJapaneseScriptCode = 1;

// In file order; padded puts the Unicode part on a word boundary (2 zero bytes after the
// ASCII part).
inline Bytes JapaneseDescBody(bool padded) {
  const Bytes ascii = JapaneseDescAscii();
  ByteWriter w;
  w.sig("desc").u32(0).u32(static_cast<uint32_t>(ascii.size())).bytes(ascii);
  if (padded) w.zeros(2);
  w.u32(0).u32(28).bytes(JapaneseDescUnicode());
  w.u16(kJapaneseScriptCode).u8(static_cast<uint8_t>(ascii.size())).bytes(ascii).zeros(67 - ascii.size());
  return w;
}

}  // namespace orx::test

#endif  // ORX_TESTS_PROFILE_DESC_BODIES_H
