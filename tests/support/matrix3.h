// 3x3 matrices and vectors in double precision, row order: the tests' reference arithmetic,
// independent of the library's float helpers.
#ifndef ORX_TESTS_SUPPORT_MATRIX3_H
#define ORX_TESTS_SUPPORT_MATRIX3_H

namespace orx::test {

// Provides small double-precision matrix arithmetic for computing expected values. Matrices hold
// nine numbers row by row, so element (i, j) is at 3 * i + j, and vectors are multiplied as
// columns on the right.
struct M3 {
  double m[9];
};
struct V3 {
  double v[3];
};

inline M3 Mul(const M3& a, const M3& b) {
  M3 r{};
  // Products are summed into r, which therefore has to start at zero.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
  return r;
}
inline V3 Mul(const M3& a, const V3& x) {
  V3 r{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r.v[i] += a.m[3 * i + k] * x.v[k];
  return r;
}
// Divides the adjugate by the determinant, so the matrix must be invertible. For the diagonal 2,
// 4, 5 the determinant is 40 and the first element is 20 / 40 = 0.5.
inline M3 Inverse(const M3& a) {
  const double* m = a.m;
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return {{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
           (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
           (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
           (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
           (m[0] * m[4] - m[1] * m[3]) / det}};
}
inline M3 Identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
inline M3 Diagonal(const V3& d) { return {{d.v[0], 0, 0, 0, d.v[1], 0, 0, 0, d.v[2]}}; }
inline M3 FromFloats(const float* f) {
  M3 r;
  for (int i = 0; i < 9; ++i) r.m[i] = f[i];
  return r;
}

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_MATRIX3_H
