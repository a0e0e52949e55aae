// Pixel buffers for the stage benchmarks: kBenchPixels WorkPixel4 records with slots drawn
// from a fixed pseudo-random sequence below a maximum, so that a stage skipping repeated
// pixels meets none.
#ifndef ORX_BENCH_STAGE_BENCH_PIXELS_H
#define ORX_BENCH_STAGE_BENCH_PIXELS_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"

namespace orx::bench {

inline std::vector<WorkPixel4> RandomPixels(uint16_t max) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<unsigned> value(0, max);
  std::vector<WorkPixel4> pixels(kBenchPixels);
  for (WorkPixel4& p : pixels)
    for (uint16_t& s : p.slot) s = static_cast<uint16_t>(value(random));
  return pixels;
}

// Prepares a stage on the benchmark context, runs its apply in engine-sized chunks over
// random input and disposes of the stage.
inline void BenchStage(benchmark::State& state, StagePrepareFn prepare, const void* params,
                       StageApplyFn apply, StageDisposeFn dispose, uint16_t max) {
  Context* context = BenchContext();
  void* data = nullptr;
  if (prepare(context, params, &data) != 0) {
    state.SkipWithError("prepare failed");
    return;
  }
  std::vector<WorkPixel4> pixels = RandomPixels(max);
  RunApply(state, apply, data, pixels, kChunkPixels);
  dispose(context, data);
}

}  // namespace orx::bench

#endif  // ORX_BENCH_STAGE_BENCH_PIXELS_H
