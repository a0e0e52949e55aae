// The CIELAB constants, as the stages use them: L = 116 f(Y/Yw) - 16, a = 500 (f(X/Xw) -
// f(Y/Yw)), b = 200 (f(Y/Yw) - f(Z/Zw)), where f(t) is the cube root above the threshold and
// the straight line slope x t + 16/116 below it. The four-figure values are those the stored
// tables were computed with; the exact fractions would move some entries.
#ifndef ORX_STAGES_CIELAB_H
#define ORX_STAGES_CIELAB_H

namespace orx::cielab {

inline constexpr float kThreshold = 0.008856f;  // of t = Y/Yw (X/Xw, Z/Zw)
inline constexpr float kLinearSlope = 7.787f;
inline constexpr float kLinearOffset = 16.0f / 116.0f;
inline constexpr float kLinearL = 903.3f;  // L per unit of Y/Yw below the threshold
inline constexpr float kLFromF = 116.0f;
inline constexpr float kLOffset = 16.0f;
inline constexpr float kAFromF = 500.0f;
inline constexpr float kBFromF = 200.0f;
// The threshold seen from the other side: L and f where the two pieces meet.
inline constexpr float kLAtThreshold = 7.9996248f;  // kLinearL x kThreshold
inline constexpr float kFAtThreshold = 0.206893f;   // the cube root of kThreshold

// Y/Yw of a lightness L (0 to 100), the inverse of L = 116 f(Y/Yw) - 16: the cube of
// (L + 16) / 116 above the threshold, L / 903.3 below it. In double: the L* to Y tables of the
// table stages round it once, each to its own scale.
constexpr double YOfLightness(double l) {
  if (l <= kLAtThreshold) return l / kLinearL;
  const double f = (l + kLOffset) / kLFromF;
  return f * f * f;
}

}  // namespace orx::cielab

#endif  // ORX_STAGES_CIELAB_H
