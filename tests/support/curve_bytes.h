// Tone curves read straight from a tag body's bytes, with the published parameter counts of
// the parametric types: the tests' own reading, apart from the library's parser and its tables.
#ifndef ORX_TESTS_SUPPORT_CURVE_BYTES_H
#define ORX_TESTS_SUPPORT_CURVE_BYTES_H

#include <cstdint>

#include "support/icc_builder.h"

namespace orx::test {

// Parameters of 'para' types 0 to 4: g; g a b; g a b c; g a b c d; g a b c d e f. 0 for any
// other type.
inline uint32_t ParametricParameters(uint32_t type) {
  constexpr uint32_t kCounts[] = {1, 3, 4, 5, 7};
  return type < 5 ? kCounts[type] : 0;
}

// The length of the 'curv' or 'para' curve at `at`, or 0 where there is none or it runs past
// the body.
inline uint64_t CurveLength(const Bytes& b, uint64_t at) {
  if (at + 12 > b.size()) return 0;
  const uint32_t type = GetBe32(b, at);
  uint64_t length = 0;
  if (type == Sig4("curv")) {
    length = 12 + 2 * uint64_t{GetBe32(b, at + 8)};
  } else if (type == Sig4("para") && ParametricParameters(GetBe16(b, at + 8)) != 0) {
    length = 12 + 4 * uint64_t{ParametricParameters(GetBe16(b, at + 8))};
  }
  return at + length <= b.size() ? length : 0;
}

// Whether `count` curves lie from `at`, each on a 4-byte boundary after the one before, inside
// the body.
inline bool CurveSetWellFormed(const Bytes& b, uint64_t at, uint32_t count) {
  for (uint32_t c = 0; c < count; ++c) {
    at = (at + 3) & ~uint64_t{3};
    const uint64_t length = CurveLength(b, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_CURVE_BYTES_H
