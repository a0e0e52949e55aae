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

// Prepares a stage on the benchmark context, runs its apply in engine-sized chunks over the
// same input buffer once per iteration (restored, untimed, before each run: the stages work
// in place, and their outputs are no inputs of theirs), reports time per pixel and disposes of
// the stage.
inline void BenchStage(benchmark::State& state, StagePrepareFn prepare, const void* params,
                       StageApplyFn apply, StageDisposeFn dispose, uint16_t max) {
  Context* context = BenchContext();
  void* data = nullptr;
  if (prepare(context, params, &data) != 0) {
    state.SkipWithError("prepare failed");
    return;
  }
  const std::vector<WorkPixel4> input = RandomPixels(max);
  std::vector<WorkPixel4> pixels = input;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    for (size_t first = 0; first < pixels.size(); first += kChunkPixels) {
      const size_t n = std::min<size_t>(kChunkPixels, pixels.size() - first);
      apply(context, &pixels[first], data, static_cast<uint16_t>(n));
    }
    benchmark::ClobberMemory();
  }
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(pixels.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  dispose(context, data);
}

}  // namespace orx::bench

#endif  // ORX_BENCH_STAGE_BENCH_PIXELS_H
