// Interpolated lookup-table stages over a million random pixels.
#include <random>

#include "clut/clut.h"
#include "frame/context.h"
#include "stage_bench_pixels.h"

namespace orx::bench {
namespace {

// A random table handed to the stage, which owns it from a successful prepare on.
void BenchClut(benchmark::State& state, StagePrepareFn prepare, StageApplyFn apply,
               StageDisposeFn dispose, uint16_t inputs, uint16_t outputs, uint16_t grid,
               bool values16, uint16_t inputBits) {
  size_t values = outputs;
  for (unsigned i = 0; i < inputs; ++i) values *= grid;
  const size_t width = values16 ? 2 : 1;
  auto* table = static_cast<uint8_t*>(Allocate(BenchContext(), values * width));
  std::mt19937 random(99);
  for (size_t k = 0; k < values * width; ++k) table[k] = static_cast<uint8_t>(random());
  const ClutStageParams params{inputs, inputBits, outputs, 8, grid, table, nullptr};
  BenchStage(state, prepare, &params, apply, dispose, static_cast<uint16_t>((1u << inputBits) - 1));
}

void BM_Clut8In1(benchmark::State& state) {
  BenchClut(state, PrepareClut8In1, ApplyClut8In1, DisposeClut8In1, 1, 3, 17, false, 8);
}
void BM_Clut8In3(benchmark::State& state) {
  BenchClut(state, PrepareClut8In3, ApplyClut8In3, DisposeClut8In3, 3, 3, 17, false, 8);
}
void BM_Clut8In3Out3(benchmark::State& state) {
  BenchClut(state, PrepareClut8In3, ApplyClut8In3Out3, DisposeClut8In3, 3, 3, 17, false, 8);
}
void BM_Clut8In3Out3Mmx(benchmark::State& state) {
  BenchClut(state, PrepareClut8In3Mmx, ApplyClut8In3Out3Mmx, DisposeClut8In3, 3, 3, 17, false, 8);
}
void BM_Clut8In4(benchmark::State& state) {
  BenchClut(state, PrepareClut8In4, ApplyClut8In4, DisposeClut8In4, 4, 3, 17, false, 8);
}
void BM_Clut16In3(benchmark::State& state) {
  BenchClut(state, PrepareClut16In3, ApplyClut16In3, DisposeClut16In3, 3, 3, 33, true, 11);
}

BENCHMARK(BM_Clut8In1);
BENCHMARK(BM_Clut8In3);
BENCHMARK(BM_Clut8In3Out3);
BENCHMARK(BM_Clut8In3Out3Mmx);
BENCHMARK(BM_Clut8In4);
BENCHMARK(BM_Clut16In3);

}  // namespace
}  // namespace orx::bench
