/*
 * Carries out the 3x3 matrix arithmetic for primaries, white scaling and Bradford adaptation,
 * along with plain byte loops. The larger matrix functions are composed from the in-place
 * primitives: they copy an input to a local array, invert or multiply it there, and store the
 * result in out. Nothing is allocated and no mutable state is shared, so a result depends on the
 * arguments and the two Bradford constants alone. Where a composed function reports a singular
 * matrix, out still receives a copy of its input matrix, so callers must check the status to tell
 * fallback from result.
 */
#include "frame/helpers.h"

#include <cmath>

namespace orx {

void CopyMatrix3x3(float* destination, const float* source) {
  for (int i = 0; i < 9; ++i) destination[i] = source[i];
}

void CopyMatrix(float* destination, const float* source, uint16_t rows, uint16_t columns) {
  // Widened before multiplying: 65535 x 65535 fits an unsigned 32-bit value but would overflow the
  // int that two uint16_t operands promote to.
  const uint32_t count = static_cast<uint32_t>(rows) * columns;
  for (uint32_t i = 0; i < count; ++i) destination[i] = source[i];
}

OrxStatus InvertMatrix3x3(float* m) {
  const double a0 = m[0], a1 = m[1], a2 = m[2], a3 = m[3], a4 = m[4], a5 = m[5], a6 = m[6],
               a7 = m[7], a8 = m[8];
  // Expanded along the first row. The sum is formed in double, then rounded to float, and that
  // rounded value serves both the threshold test and the division.
  const float det = static_cast<float>(a0 * (a8 * a4 - a7 * a5) - a1 * (a3 * a8 - a5 * a6) +
                                       a2 * (a7 * a3 - a6 * a4));
  // NaN fails every comparison, so it needs its own test. The threshold is absolute and takes no
  // account of scale: diag(0.004, 0.004, 0.004) has determinant 6.4e-8 and is refused.
  if (std::isnan(det) || std::fabs(det) < 1e-7f) return ORX_ERR_SINGULAR_MATRIX;
  const double d = det;
  // The transposed cofactors, taken from the copies a0 to a8. For diag(2, 4, 5) the determinant is
  // 40 and the diagonal here is 20, 10, 8, which gives 0.5, 0.25, 0.2.
  const double adj[9] = {(a8 * a4 - a7 * a5),  -(a8 * a1 - a7 * a2), (a5 * a1 - a4 * a2),
                         -(a3 * a8 - a5 * a6), (a0 * a8 - a6 * a2),  -(a5 * a0 - a3 * a2),
                         (a7 * a3 - a6 * a4),  -(a7 * a0 - a6 * a1), (a0 * a4 - a3 * a1)};
  for (int i = 0; i < 9; ++i) m[i] = static_cast<float>(adj[i] / d);
  return ORX_OK;
}

float* MultiplyMatrix3x3Vector(const float* m, float* v) {
  // Saved first because v is overwritten row by row while later rows still need the old
  // components.
  const double x = v[0], y = v[1], z = v[2];
  for (size_t r = 0; r < 3; ++r) {
    v[r] = static_cast<float>(m[3 * r] * x + m[3 * r + 1] * y + m[3 * r + 2] * z);
  }
  return v;
}

float* MultiplyMatrix3x3(float* a, const float* b) {
  // Collected apart because a is both factor and result; b may even be the same array as a.
  double product[9];
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) {
      product[3 * r + c] = static_cast<double>(a[3 * r]) * b[c] +
                           static_cast<double>(a[3 * r + 1]) * b[3 + c] +
                           static_cast<double>(a[3 * r + 2]) * b[6 + c];
    }
  }
  for (int i = 0; i < 9; ++i) a[i] = static_cast<float>(product[i]);
  return a;
}

namespace {

// out = m x diag(s).
void ScaleColumns(const float* m, const float* s, float* out) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[3 * r + c] = static_cast<float>(static_cast<double>(m[3 * r + c]) * s[c]);
    }
  }
}

// out = diag(s) x m.
void ScaleRows(const float* m, const float* s, float* out) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[3 * r + c] = static_cast<float>(static_cast<double>(s[r]) * m[3 * r + c]);
    }
  }
}

// inverse = m^-1; false (with out = fallback) when m is singular.
bool InvertCopy(const float* m, float* inverse, const float* fallback, float* out) {
  CopyMatrix3x3(inverse, m);
  if (InvertMatrix3x3(inverse) == ORX_OK) return true;
  CopyMatrix3x3(out, fallback);
  return false;
}

}  // namespace

OrxStatus ScalePrimariesToWhite(const float* m, const float* w, float* out) {
  float inverse[9];
  if (!InvertCopy(m, inverse, m, out)) return ORX_ERR_SINGULAR_MATRIX;
  float s[3] = {w[0], w[1], w[2]};
  // s becomes the weight of each primary that makes the scaled columns add up to w. With m =
  // diag(2, 4, 5) and w = (1, 1, 1) the weights are 0.5, 0.25, 0.2 and out is the identity.
  MultiplyMatrix3x3Vector(inverse, s);
  ScaleColumns(m, s, out);
  return ORX_OK;
}

void ScaleMatrixRowsToWhite(const float* m, const float* w, float* out) {
  for (size_t r = 0; r < 3; ++r) {
    const float sum = m[3 * r] + m[3 * r + 1] + m[3 * r + 2];
    // The row sum must not be zero. A row (1, 2, 1) with white value 2 has factor 0.5 and becomes
    // (0.5, 1, 0.5), which sums to 2.
    const double factor = static_cast<double>(w[r]) / sum;
    for (size_t c = 0; c < 3; ++c) out[3 * r + c] = static_cast<float>(m[3 * r + c] * factor);
  }
}

float* AdaptMatrixBradford(const float* m, const float* w, float* out) {
  float ws[3];
  for (size_t r = 0; r < 3; ++r) {
    ws[r] = static_cast<float>(static_cast<double>(m[3 * r]) + m[3 * r + 1] + m[3 * r + 2]);
  }
  // The cone vectors start as copies because the multiplication works in place, and w must stay as
  // the caller gave it.
  float coneSource[3] = {ws[0], ws[1], ws[2]};
  float coneDestination[3] = {w[0], w[1], w[2]};
  MultiplyMatrix3x3Vector(kBradford, coneSource);
  MultiplyMatrix3x3Vector(kBradford, coneDestination);
  float ratio[3];
  for (int i = 0; i < 3; ++i) {
    ratio[i] = static_cast<float>(static_cast<double>(coneDestination[i]) / coneSource[i]);
  }
  float d[9];
  ScaleRows(kBradford, ratio, d);  // D x B
  // out is overwritten before m is read for the last time, so the two must be separate arrays. The
  // products run left to right: inverse cone matrix, scaled cone matrix, then m.
  CopyMatrix3x3(out, kBradfordInverse);
  MultiplyMatrix3x3(out, d);
  MultiplyMatrix3x3(out, m);
  return out;
}

OrxStatus BuildPrimariesMatrix(const float* a, const float* w, float* out, int32_t inverse) {
  float ai[9];
  CopyMatrix3x3(ai, a);
  // The white's Y is a divisor below, so zero is turned away together with a singular matrix.
  if (w[1] == 0.0f || InvertMatrix3x3(ai) != ORX_OK) {
    CopyMatrix3x3(out, a);
    return ORX_ERR_SINGULAR_MATRIX;
  }
  float s[3] = {static_cast<float>(static_cast<double>(w[0]) / w[1]), 1.0f,
                static_cast<float>(static_cast<double>(w[2]) / w[1])};
  MultiplyMatrix3x3Vector(ai, s);
  // These components are about to be inverted; a zero means that the white needs nothing of one
  // primary, and no row scale can bring that to 1.
  if (s[0] == 0.0f || s[1] == 0.0f || s[2] == 0.0f) {
    CopyMatrix3x3(out, a);
    return ORX_ERR_SINGULAR_MATRIX;
  }
  const float reciprocal[3] = {static_cast<float>(1.0 / s[0]), static_cast<float>(1.0 / s[1]),
                               static_cast<float>(1.0 / s[2])};
  float result[9];
  // Dividing row r by s[r] sends the white to (1, 1, 1). For a = diag(2, 4, 5) and white (1, 1,
  // 1), s is (0.5, 0.25, 0.2) and the result is the identity.
  ScaleRows(ai, reciprocal, result);
  // Worked on in the local result, so out is not touched until the outcome is known.
  if (inverse != 0 && InvertMatrix3x3(result) != ORX_OK) {
    CopyMatrix3x3(out, a);
    return ORX_ERR_SINGULAR_MATRIX;
  }
  CopyMatrix3x3(out, result);
  return ORX_OK;
}

OrxStatus UndoAdaptationMatrix(const float* m, const float* n, float* out) {
  float ni[9];
  if (!InvertCopy(n, ni, m, out)) return ORX_ERR_SINGULAR_MATRIX;
  // The inverse goes on the left, so if m was formed as n x p, this gives back p up to rounding.
  MultiplyMatrix3x3(ni, m);
  CopyMatrix3x3(out, ni);
  return ORX_OK;
}

uint32_t IntPower(uint8_t base, uint8_t exponent) {
  uint32_t result = 1;
  // Overflow drops the high bits: 16 to the power 8 is 2^32 and comes out as 0.
  for (uint8_t i = 0; i < exponent; ++i) result *= base;
  return result;
}

void* FillBytes(void* destination, uint8_t value, uint32_t count) {
  auto* bytes = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) bytes[i] = value;
  return destination;
}

void CopyBytes(const void* source, void* destination, uint32_t count) {
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  // Moving data up within one buffer would reread bytes already overwritten: 1, 2, 3 copied one
  // place higher becomes 1, 1, 1, 1.
  for (uint32_t i = 0; i < count; ++i) to[i] = from[i];
}

int32_t CompareBytes(const void* a, const void* b, uint32_t count) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (uint32_t i = 0; i < count; ++i) {
    // Unsigned order puts 0x80 above 0x7F, so that pair yields 1.
    if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
  }
  return 0;
}

int32_t CallProgressCallback(ProgressCallback callback, int32_t percent, void* userData) {
  // The callback is called without a null test, so the caller must have one; its answer is
  // returned unchanged.
  return callback(percent, userData);
}

}  // namespace orx
