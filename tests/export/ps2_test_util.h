// Helpers of the PostScript tests: the exports' answers as strings, the checks every text
// meets, and names for parameterised tests over installed profiles.
#ifndef ORX_TESTS_EXPORT_PS2_TEST_UTIL_H
#define ORX_TESTS_EXPORT_PS2_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/library_api.h"

namespace orx::test {

struct PsAnswer {
  OrxStatus status = 0;
  std::string text;
};

// Asks the size with a null buffer (the flag word starting as *sizeBinary), then copies into a
// buffer with room to spare (*copyBinary); the two must agree on the status and the length.
template <typename Call>
PsAnswer AskAndCopy(const Call& call, uint32_t* sizeBinary, uint32_t* copyBinary) {
  PsAnswer a;
  uint32_t size = 0;
  a.status = call(nullptr, &size, sizeBinary);
  std::vector<char> buffer(size + 16, '#');
  uint32_t capacity = static_cast<uint32_t>(buffer.size());
  const OrxStatus copied = call(buffer.data(), &capacity, copyBinary);
  EXPECT_EQ(copied, a.status);
  if (a.status != ORX_OK) return a;
  EXPECT_EQ(capacity, size);
  EXPECT_EQ(buffer[size], '#');
  a.text.assign(buffer.data(), capacity);
  return a;
}

inline PsAnswer GetColorSpace(Context* c, ProfileRecord* p, uint32_t* sizeBinary,
                              uint32_t* copyBinary) {
  return AskAndCopy(
      [&](void* b, uint32_t* s, uint32_t* f) { return ORX_GetPS2ColorSpace(c, p, b, s, f); },
      sizeBinary, copyBinary);
}
inline PsAnswer GetColorSpace(Context* c, ProfileRecord* p, uint32_t* binary) {
  uint32_t first = binary != nullptr ? *binary : 0;
  return GetColorSpace(c, p, binary != nullptr ? &first : nullptr, binary);
}
inline PsAnswer GetRendering(Context* c, ProfileRecord* p, uint16_t intent, uint32_t* sizeBinary,
                             uint32_t* copyBinary) {
  return AskAndCopy([&](void* b, uint32_t* s,
                        uint32_t* f) { return ORX_GetPS2ColorRendering(c, p, intent, b, s, f); },
                    sizeBinary, copyBinary);
}
inline PsAnswer GetRendering(Context* c, ProfileRecord* p, uint16_t intent, uint32_t* binary) {
  uint32_t first = binary != nullptr ? *binary : 0;
  return GetRendering(c, p, intent, binary != nullptr ? &first : nullptr, binary);
}

// Line ends are carriage returns; no NUL.
inline void ExpectPlainText(const std::string& text) {
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

inline std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r\n";
    } else if (u < 32 || u > 126) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", u);
      out += b;
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string ProfileTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::to_string(info.index) + "_";
  const size_t slash = info.param.rfind('/');
  for (char c : info.param.substr(slash == std::string::npos ? 0 : slash + 1)) {
    name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
  }
  return name;
}

}  // namespace orx::test

#endif  // ORX_TESTS_EXPORT_PS2_TEST_UTIL_H
