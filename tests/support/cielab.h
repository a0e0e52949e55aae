// CIELAB in double precision as published (CIE 15): the tests' one transcription of it, and
// the 16-bit Lab encodings of the two table versions.
#ifndef ORX_TESTS_SUPPORT_CIELAB_H
#define ORX_TESTS_SUPPORT_CIELAB_H

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orx::test::cielab {

inline constexpr double kEpsilon = 216.0 / 24389.0;
inline constexpr double kKappa = 24389.0 / 27.0;
inline constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

inline double F(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
inline double FInverse(double f) {
  const double f3 = f * f * f;
  return f3 > kEpsilon ? f3 : (116.0 * f - 16.0) / kKappa;
}

// L* of a luminance relative to the white, and back.
inline double Lightness(double y) { return 116.0 * F(y) - 16.0; }
inline double Luminance(double lightness) {
  return lightness > kKappa * kEpsilon ? std::pow((lightness + 16.0) / 116.0, 3)
                                       : lightness / kKappa;
}

// XYZ on the white's scale to Lab, and back; the white defaults to D50 with Y = 1.
inline void XyzToLab(const double xyz[3], double lab[3], const double white[3] = kD50) {
  const double fx = F(xyz[0] / white[0]), fy = F(xyz[1] / white[1]), fz = F(xyz[2] / white[2]);
  lab[0] = 116.0 * fy - 16.0;
  lab[1] = 500.0 * (fx - fy);
  lab[2] = 200.0 * (fy - fz);
}
inline void LabToXyz(const double lab[3], double xyz[3], const double white[3] = kD50) {
  const double fy = (lab[0] + 16.0) / 116.0;
  xyz[0] = white[0] * FInverse(fy + lab[1] / 500.0);
  xyz[1] = white[1] * Luminance(lab[0]);
  xyz[2] = white[2] * FInverse(fy - lab[2] / 200.0);
}

inline uint16_t Word(double unit) {
  return static_cast<uint16_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 65535));
}

// 16-bit Lab of version 2 tables (L 100 at 0xFF00, a and b 0 at 0x8000) and of version 4 ones
// (L 100 at 0xFFFF, a and b 0 at 128 x 257), and the same on 0 to 1 back to Lab.
inline void EncodeLabV2(const double lab[3], uint16_t out[3]) {
  out[0] = Word(lab[0] / 100 * 65280 / 65535);
  out[1] = Word((lab[1] + 128) * 256 / 65535);
  out[2] = Word((lab[2] + 128) * 256 / 65535);
}
inline void EncodeLabV4(const double lab[3], uint16_t out[3]) {
  out[0] = Word(lab[0] / 100);
  out[1] = Word((lab[1] + 128) / 255);
  out[2] = Word((lab[2] + 128) / 255);
}
inline void DecodeLabV2(const double unit[3], double lab[3]) {
  lab[0] = unit[0] * 65535 / 65280 * 100;
  lab[1] = unit[1] * 65535 / 256 - 128;
  lab[2] = unit[2] * 65535 / 256 - 128;
}
inline void DecodeLabV4(const double unit[3], double lab[3]) {
  lab[0] = unit[0] * 100;
  lab[1] = unit[1] * 255 - 128;
  lab[2] = unit[2] * 255 - 128;
}

}  // namespace orx::test::cielab

#endif  // ORX_TESTS_SUPPORT_CIELAB_H
