#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "frame/helpers.h"

using namespace orx;

namespace {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kD65[3] = {0.95047f, 1.0f, 1.08883f};
const float kD50[3] = {0.96422f, 1.0f, 0.82521f};
// sRGB primaries as columns of chromaticities (x, y, z).
const float kSrgbChromaticities[9] = {0.64f, 0.30f, 0.15f, 0.33f, 0.60f, 0.06f,
                                      0.03f, 0.10f, 0.79f};
// The published sRGB RGB-to-XYZ matrix (D65).
const float kSrgbToXyz[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f,
                             0.0722f, 0.0193f, 0.1192f, 0.9505f};
// The published Bradford adaptation from D65 to D50.
const float kBradfordD65ToD50[9] = {1.0478112f,  0.0228866f, -0.0501270f, 0.0295424f, 0.9904844f,
                                    -0.0170491f, -0.0092345f, 0.0150436f, 0.7521316f};

void ExpectMatrixNear(const float* actual, const float* expected, float tolerance) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

}  // namespace

TEST(Matrix, InvertIdentityGeneralAndSingular) {
  float m[9];
  CopyMatrix3x3(m, kIdentity);
  EXPECT_EQ(InvertMatrix3x3(m), ORX_OK);
  ExpectMatrixNear(m, kIdentity, 0);

  float a[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
  float inverse[9];
  CopyMatrix3x3(inverse, a);
  ASSERT_EQ(InvertMatrix3x3(inverse), ORX_OK);
  MultiplyMatrix3x3(a, inverse);
  ExpectMatrixNear(a, kIdentity, 1e-6f);

  struct Case {
    const char* name;
    float m[9];
  } cases[] = {
      {"determinant 5e-8", {1, 0, 0, 0, 1, 0, 0, 0, 5e-8f}},
      {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"dependent rows", {1, 2, 3, 2, 4, 6, 0, 1, 1}},
      {"not a number", {NAN, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    float before[9];
    std::memcpy(before, c.m, sizeof before);
    EXPECT_EQ(InvertMatrix3x3(c.m), ORX_ERR_SINGULAR_MATRIX);
    EXPECT_EQ(std::memcmp(before, c.m, sizeof before), 0);
  }
}

TEST(Matrix, MultiplyAndCopy) {
  float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float b[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  MultiplyMatrix3x3(a, b);
  const float expected[9] = {30, 24, 18, 84, 69, 54, 138, 114, 90};
  ExpectMatrixNear(a, expected, 0);

  const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  float v[3] = {1, 0, -1};
  EXPECT_EQ(MultiplyMatrix3x3Vector(m, v), v);
  EXPECT_EQ(v[0], -2);
  EXPECT_EQ(v[1], -2);
  EXPECT_EQ(v[2], -2);

  float wide[15];
  float source[15];
  for (int i = 0; i < 15; ++i) {
    source[i] = static_cast<float>(i);
    wide[i] = -1;
  }
  CopyMatrix(wide, source, 3, 5);
  EXPECT_EQ(std::memcmp(wide, source, sizeof wide), 0);
  float untouched[2] = {-1, -1};
  CopyMatrix(untouched, source, 0, 5);
  EXPECT_EQ(untouched[0], -1);
}

TEST(WhitePoint, ScalePrimariesToWhiteGivesPublishedSrgbMatrix) {
  float out[9];
  ASSERT_EQ(ScalePrimariesToWhite(kSrgbChromaticities, kD65, out), ORX_OK);
  ExpectMatrixNear(out, kSrgbToXyz, 2e-4f);
  float white[3] = {1, 1, 1};
  MultiplyMatrix3x3Vector(out, white);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(white[i], kD65[i], 1e-5f);

  const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  EXPECT_EQ(ScalePrimariesToWhite(singular, kD65, out), ORX_ERR_SINGULAR_MATRIX);
  ExpectMatrixNear(out, singular, 0);
}

TEST(WhitePoint, BuildPrimariesMatrixBothDirections) {
  const float white[3] = {95.047f, 100.0f, 108.883f};  // the 0..100 scale of the callers
  float toRgb[9];
  ASSERT_EQ(BuildPrimariesMatrix(kSrgbChromaticities, white, toRgb, 0), ORX_OK);
  float wn[3] = {0.95047f, 1.0f, 1.08883f};
  MultiplyMatrix3x3Vector(toRgb, wn);
  for (float c : wn) EXPECT_NEAR(c, 1.0f, 1e-5f);

  float toXyz[9];
  ASSERT_EQ(BuildPrimariesMatrix(kSrgbChromaticities, white, toXyz, 1), ORX_OK);
  ExpectMatrixNear(toXyz, kSrgbToXyz, 2e-4f);

  const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  EXPECT_EQ(BuildPrimariesMatrix(singular, white, toXyz, 1), ORX_ERR_SINGULAR_MATRIX);
  const float noLuminance[3] = {1, 0, 1};
  EXPECT_EQ(BuildPrimariesMatrix(kSrgbChromaticities, noLuminance, toXyz, 0),
            ORX_ERR_SINGULAR_MATRIX);
}

TEST(WhitePoint, BradfordAgainstPublishedD65ToD50) {
  // Row sums of diag(D65) are D65, so the result is the adaptation matrix times diag(D65).
  const float m[9] = {kD65[0], 0, 0, 0, kD65[1], 0, 0, 0, kD65[2]};
  float out[9];
  EXPECT_EQ(AdaptMatrixBradford(m, kD50, out), out);
  float adaptation[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) adaptation[3 * r + c] = out[3 * r + c] / kD65[c];
  }
  ExpectMatrixNear(adaptation, kBradfordD65ToD50, 5e-4f);

  // Adapting to the matrix's own white changes nothing.
  float same[9];
  AdaptMatrixBradford(kSrgbToXyz, kD65, same);
  const float rowSums[3] = {0.9505f, 1.0f, 1.089f};
  AdaptMatrixBradford(kSrgbToXyz, rowSums, same);
  ExpectMatrixNear(same, kSrgbToXyz, 5e-4f);
}

TEST(WhitePoint, RowScalingAndUndoingAdaptation) {
  float out[9];
  ScaleMatrixRowsToWhite(kSrgbToXyz, kD50, out);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(out[3 * r] + out[3 * r + 1] + out[3 * r + 2], kD50[r], 1e-6f);
    EXPECT_NEAR(out[3 * r] / out[3 * r + 1], kSrgbToXyz[3 * r] / kSrgbToXyz[3 * r + 1], 1e-5f);
  }

  const float doubled[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  ASSERT_EQ(UndoAdaptationMatrix(kSrgbToXyz, doubled, out), ORX_OK);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], kSrgbToXyz[i] / 2, 1e-7f);
  const float zero[9] = {};
  EXPECT_EQ(UndoAdaptationMatrix(kSrgbToXyz, zero, out), ORX_ERR_SINGULAR_MATRIX);
  ExpectMatrixNear(out, kSrgbToXyz, 0);
}

TEST(IntegerAndBytes, IntPower) {
  struct {
    uint8_t base, exponent;
    uint32_t expected;
  } cases[] = {{33, 3, 35937u}, {17, 0, 1u}, {0, 0, 1u}, {0, 3, 0u},
               {2, 31, 0x80000000u}, {2, 32, 0u}, {255, 4, 4228250625u}, {17, 4, 83521u}};
  for (auto& c : cases) EXPECT_EQ(IntPower(c.base, c.exponent), c.expected);
}

TEST(IntegerAndBytes, FillCopyCompare) {
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(FillBytes(buffer + 2, 0xEE, 3), buffer + 2);
  const uint8_t filled[8] = {1, 2, 0xEE, 0xEE, 0xEE, 6, 7, 8};
  EXPECT_EQ(std::memcmp(buffer, filled, 8), 0);
  FillBytes(buffer, 0, 0);
  EXPECT_EQ(buffer[0], 1);

  // Moving data down inside one buffer relies on the upward copy.
  uint8_t slide[6] = {1, 2, 3, 4, 5, 6};
  CopyBytes(slide + 2, slide, 4);
  const uint8_t slid[6] = {3, 4, 5, 6, 5, 6};
  EXPECT_EQ(std::memcmp(slide, slid, 6), 0);
  CopyBytes(nullptr, nullptr, 0);

  const uint8_t a[3] = {1, 0x80, 3};
  const uint8_t b[3] = {1, 0x7F, 9};
  EXPECT_EQ(CompareBytes(a, b, 0), 0);
  EXPECT_EQ(CompareBytes(a, b, 1), 0);
  EXPECT_EQ(CompareBytes(a, b, 3), 1);
  EXPECT_EQ(CompareBytes(b, a, 3), -1);
  EXPECT_EQ(CompareBytes(a, a, 3), 0);
}

TEST(IntegerAndBytes, ProgressCallbackAnswerIsReturnedUnchanged) {
  auto callback = [](int32_t percent, void* userData) -> int32_t {
    *static_cast<int32_t*>(userData) = percent;
    return -77;
  };
  int32_t seen = 0;
  EXPECT_EQ(CallProgressCallback(callback, 42, &seen), -77);
  EXPECT_EQ(seen, 42);
}
