// Fixed-point matrix and TRC stages over a million pixels.
#include "stage_bench_pixels.h"

namespace orx::bench {
namespace {

// An sRGB-like matrix with sampled parametric curves, to XYZ11.
MatrixTrcParams SrgbLike(uint16_t inputBits, uint16_t outputBits) {
  MatrixTrcParams p{};
  p.inputBits = inputBits;
  p.outputBits = outputBits;
  // Rows give X, Y and Z. They sum to 0.9643, 1.0000 and 0.8251, so full RGB lands on the D50
  // white.
  const float m[9] = {0.4361f, 0.3851f, 0.1431f, 0.2225f, 0.7169f,
                      0.0606f, 0.0139f, 0.0971f, 0.7141f};
  for (unsigned i = 0; i < 9; ++i) p.matrix[i] = m[i];
  p.encoding = 1;
  for (unsigned c = 0; c < 3; ++c) {
    p.gamma[c] = 2.4f;
    p.curveKind[c] = 3;
    // The sRGB curve, with its exponent in gamma: from 0.04045 up the result is ((x + 0.055) /
    // 1.055)^2.4, below that x / 12.92. An input of 0.5 gives about 0.214.
    const float params[6] = {1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f, 0, 0};
    for (unsigned k = 0; k < 6; ++k) p.curveParams[c][k] = params[k];
  }
  return p;
}

const MatrixTrcParams kRgb8 = SrgbLike(8, 11);
const MatrixTrcParams kRgb11 = SrgbLike(11, 11);

void BM_MatrixTrc8(benchmark::State& state) {
  BenchStage(state, &PrepareMatrixTrc, &kRgb8, &ApplyMatrixTrc, &DisposeMatrixTrc, 255);
}
void BM_MatrixTrc11(benchmark::State& state) {
  BenchStage(state, &PrepareMatrixTrc, &kRgb11, &ApplyMatrixTrc, &DisposeMatrixTrc, 2047);
}
// Shares payload and prepare with BM_MatrixTrc8, so the gap between the two is down to the apply
// function.
void BM_MatrixTrcGamut8(benchmark::State& state) {
  BenchStage(state, &PrepareMatrixTrc, &kRgb8, &ApplyMatrixTrcGamut, &DisposeMatrixTrc, 255);
}

BENCHMARK(BM_MatrixTrc8);
BENCHMARK(BM_MatrixTrc11);
BENCHMARK(BM_MatrixTrcGamut8);

}  // namespace
}  // namespace orx::bench
