// Small helpers shared by every subsystem; none takes a context.
#ifndef ORX_FRAME_HELPERS_H
#define ORX_FRAME_HELPERS_H

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "frame/library_api.h"

namespace orx {

// Every row of a table has a key of its own: the uniqueness check of the library's tables of
// element types, table families and stage codes.
template <typename Rows, typename Key>
constexpr bool KeysDistinct(const Rows& rows, Key key) {
  for (size_t i = 0; i < std::size(rows); ++i) {
    for (size_t j = i + 1; j < std::size(rows); ++j) {
      if (key(rows[i]) == key(rows[j])) return false;
    }
  }
  return true;
}

// 3x3 matrices are nine floats in row order; vectors are three floats. Intermediate products
// and sums are formed in double and each stored element is rounded to float.
void CopyMatrix3x3(float* destination, const float* source);
void CopyMatrix(float* destination, const float* source, uint16_t rows, uint16_t columns);
// In place; 1660 (m unchanged) when |det| < 1e-7 or det is not a number.
OrxStatus InvertMatrix3x3(float* m);
// v = m x v in place.
float* MultiplyMatrix3x3Vector(const float* m, float* v);
// a = a x b in place.
float* MultiplyMatrix3x3(float* a, const float* b);

// m's columns are the XYZ of the red, green and blue primaries; w is an XYZ white.
// out = m x diag(m^-1 x w); 1660 with out = m when m is singular.
OrxStatus ScalePrimariesToWhite(const float* m, const float* w, float* out);
// Row r of out = row r of m x (w[r] / sum of row r of m).
void ScaleMatrixRowsToWhite(const float* m, const float* w, float* out);
// out = B^-1 x diag((B w) / (B ws)) x B x m, ws the row sums of m.
float* AdaptMatrixBradford(const float* m, const float* w, float* out);
// out takes the white's chromaticity (w.X / w.Y, 1, w.Z / w.Y) through a^-1 to (1, 1, 1);
// inverted once more when inverse is non-zero. 1660 with out = a when a (or the result to
// be inverted) is singular or w.Y is 0.
OrxStatus BuildPrimariesMatrix(const float* a, const float* w, float* out, int32_t inverse);
// out = n^-1 x m; 1660 with out = m when n is singular.
OrxStatus UndoAdaptationMatrix(const float* m, const float* n, float* out);

// The Bradford cone matrix and its inverse, row order. The inverse is stored, not computed:
// adaptation results must not depend on a run-time inversion.
inline constexpr float kBradford[9] = {0.8951f,  0.2664f, -0.1614f, -0.7502f, 1.7135f,
                                       0.0367f,  0.0389f, -0.0685f, 1.0296f};
inline constexpr float kBradfordInverse[9] = {0.9870f,  -0.1471f, 0.1600f, 0.4323f, 0.5184f,
                                              0.0493f,  -0.0085f, 0.0400f, 0.9685f};

// base to the power exponent with 32-bit wrap; 1 for exponent 0.
uint32_t IntPower(uint8_t base, uint8_t exponent);
void* FillBytes(void* destination, uint8_t value, uint32_t count);
// Source first. Copies one byte at a time from the lowest address upward, so moving data
// down inside one buffer is safe.
void CopyBytes(const void* source, void* destination, uint32_t count);
// 0 when equal; 1 or -1 by the first differing byte, compared unsigned.
int32_t CompareBytes(const void* a, const void* b, uint32_t count);
int32_t CallProgressCallback(ProgressCallback callback, int32_t percent, void* userData);

}  // namespace orx

#endif  // ORX_FRAME_HELPERS_H
