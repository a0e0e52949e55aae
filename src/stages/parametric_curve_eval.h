// The parametric curve types 0 to 4 and their inverses (kInverseCurve | type) as functions of
// x, nominally 0 to 1, with exponent g and parameters a to f.
//
// Two precisions meet in each function: Arg, that of x, of the branch thresholds and of the
// affine part inside the power; Real, that of the power and of what follows it. The
// parametric curve stages evaluate both in one precision (extended for sampled tables, double
// per pixel on the float path). The matrix/TRC stage computes the affine part in single
// precision and only the power in double (Arg float, Real double): its term tables are
// defined that way, and a wider affine part would move terms by a unit.
#ifndef ORX_STAGES_PARAMETRIC_CURVE_EVAL_H
#define ORX_STAGES_PARAMETRIC_CURVE_EVAL_H

#include <cmath>
#include <cstdint>

#include "stages/stage_params.h"

namespace orx {

template <typename Arg, typename Real>
struct ParametricCurves {
  using Fn = Real (*)(Arg x, Real g, const float* p);

  static Real Type0(Arg x, Real g, const float*) { return std::pow(Real(x), g); }
  static Real Type1(Arg x, Real g, const float* p) {
    return x < -Arg(p[kB]) / p[kA] ? Real(0) : std::pow(Real(p[kA] * x + p[kB]), g);
  }
  static Real Type2(Arg x, Real g, const float* p) {
    return x < -Arg(p[kB]) / p[kA] ? Real(p[kC]) : std::pow(Real(p[kA] * x + p[kB]), g) + p[kC];
  }
  static Real Type3(Arg x, Real g, const float* p) {
    return x < p[kD] ? Real(x) * p[kC] : std::pow(Real(p[kA] * x + p[kB]), g);
  }
  static Real Type4(Arg x, Real g, const float* p) {
    return x < p[kD] ? Real(p[kC] * x + p[kF]) : std::pow(Real(p[kA] * x + p[kB]), g) + p[kE];
  }
  // The element stores the forward parameters and the reciprocal exponent, so each inverse
  // branch undoes the matching forward branch.
  static Real Inverse1(Arg x, Real g, const float* p) {
    return (std::pow(Real(x), g) - p[kB]) / p[kA];
  }
  static Real Inverse2(Arg x, Real g, const float* p) {
    return x < p[kC] ? Real(0) : (std::pow(Real(x - p[kC]), g) - p[kB]) / p[kA];
  }
  static Real Inverse3(Arg x, Real g, const float* p) {
    return x < Arg(p[kC]) * p[kD] ? Real(x) / p[kC] : (std::pow(Real(x), g) - p[kB]) / p[kA];
  }
  static Real Inverse4(Arg x, Real g, const float* p) {
    return x < Arg(p[kC]) * p[kD] + p[kF] ? Real(x - p[kF]) / p[kC]
                                          : (std::pow(Real(x - p[kE]), g) - p[kB]) / p[kA];
  }

  // The function of a type; null for a type outside 0 to 4 and their inverses.
  static Fn Find(uint16_t type) {
    static constexpr Fn kForward[] = {&Type0, &Type1, &Type2, &Type3, &Type4};
    static constexpr Fn kInverse[] = {&Type0, &Inverse1, &Inverse2, &Inverse3, &Inverse4};
    const uint16_t base = CurveFunctionType(type);
    if (base > 4) return nullptr;
    return (type & kInverseCurve) != 0 ? kInverse[base] : kForward[base];
  }

 private:
  enum : unsigned { kA, kB, kC, kD, kE, kF };
};

}  // namespace orx

#endif  // ORX_STAGES_PARAMETRIC_CURVE_EVAL_H
