// Rounding of table values at prepare time, always through the guarded conversion: a
// non-negative value rounds as value + 0.5 truncated, a signed one away from zero.
#ifndef ORX_STAGES_STAGE_ROUNDING_H
#define ORX_STAGES_STAGE_ROUNDING_H

#include "stages/guarded_convert.h"

namespace orx {

template <typename Int, typename Real>
constexpr Int RoundHalfUp(Real value) {
  return GuardedTruncate<Int>(value + Real(0.5));
}

// Half away from zero; a value of 0 or below takes the negative branch.
template <typename Int, typename Real>
constexpr Int RoundAway(Real value) {
  return GuardedTruncate<Int>(value > Real(0) ? value + Real(0.5) : value - Real(0.5));
}

}  // namespace orx

#endif  // ORX_STAGES_STAGE_ROUNDING_H
