// The one conversion from a floating-point value to an integer that stages use for their
// outputs and table indices: truncation toward zero, NaN gives 0, and values beyond the
// target type's range saturate at its ends (a plain cast would be undefined there).
#ifndef ORX_STAGES_GUARDED_CONVERT_H
#define ORX_STAGES_GUARDED_CONVERT_H

#include <cstdint>
#include <limits>
#include <type_traits>

namespace orx {

template <typename Int, typename Real>
constexpr Int GuardedTruncate(Real value) {
  static_assert(std::is_integral_v<Int> && sizeof(Int) <= 4);
  static_assert(std::is_floating_point_v<Real>);
  constexpr Real kLow = static_cast<Real>(std::numeric_limits<Int>::min());
  constexpr Real kHigh = static_cast<Real>(std::numeric_limits<Int>::max());
  if (!(value == value)) return 0;
  if (value <= kLow) return std::numeric_limits<Int>::min();
  if (value >= kHigh) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

}  // namespace orx

#endif  // ORX_STAGES_GUARDED_CONVERT_H
