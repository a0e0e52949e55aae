// Lab and XYZ table stages over a million pixels.
#include "stage_bench_pixels.h"

namespace orx::bench {
namespace {

// Runs each Lab and XYZ conversion through BenchStage with a prepare, apply and dispose trio of
// its own. The plain XYZ to Lab stages are given a white point besides the two bit depths; the
// Norm stages get the depths alone. Random slots reach the top of the input depth, 255 or 2047.
const WhitePointConversionPayload kWhite8{{96.42f, 100.0f, 82.49f}, 11, 8};
const WhitePointConversionPayload kWhite11{{96.42f, 100.0f, 82.49f}, 11, 11};
const NormConversionParams kBits8{8, 8};
const NormConversionParams kBits11{11, 11};

void BM_Lab8ToXyzNorm(benchmark::State& state) {
  BenchStage(state, &PrepareLab8ToXyzNorm, &kBits8, &ApplyLab8ToXyzNorm, &DisposeLab8ToXyzNorm,
             255);
}
// The input is the 11-bit side here, so slots go up to 2047 although the result is 8-bit.
void BM_XyzToLab8(benchmark::State& state) {
  BenchStage(state, &PrepareXyzToLab8, &kWhite8, &ApplyXyzToLab8, &DisposeXyzToLab8, 2047);
}
void BM_XyzToLab8Norm(benchmark::State& state) {
  BenchStage(state, &PrepareXyzToLab8Norm, &kBits11, &ApplyXyzToLab8Norm, &DisposeXyzToLab8Norm,
             2047);
}
void BM_Lab11ToXyzNorm(benchmark::State& state) {
  BenchStage(state, &PrepareLab11ToXyzNorm, &kBits11, &ApplyLab11ToXyzNorm, &DisposeLab11ToXyzNorm,
             2047);
}
void BM_XyzToLab11(benchmark::State& state) {
  BenchStage(state, &PrepareXyzToLab11, &kWhite11, &ApplyXyzToLab11, &DisposeXyzToLab11, 2047);
}
void BM_XyzToLab11Norm(benchmark::State& state) {
  BenchStage(state, &PrepareXyzToLab11Norm, &kBits11, &ApplyXyzToLab11Norm, &DisposeXyzToLab11Norm,
             2047);
}

BENCHMARK(BM_Lab8ToXyzNorm);
BENCHMARK(BM_XyzToLab8);
BENCHMARK(BM_XyzToLab8Norm);
BENCHMARK(BM_Lab11ToXyzNorm);
BENCHMARK(BM_XyzToLab11);
BENCHMARK(BM_XyzToLab11Norm);

}  // namespace
}  // namespace orx::bench
