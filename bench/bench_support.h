// Shared pieces of the stage benchmarks: a context on the default callbacks and a driver
// that runs one apply over a large buffer in engine-sized chunks, reporting time per pixel.
#ifndef ORX_BENCH_BENCH_SUPPORT_H
#define ORX_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "frame/library_api.h"
#include "stages/stage.h"

namespace orx::bench {

inline constexpr uint32_t kBenchPixels = 1u << 20;

// A context with the default callbacks, created once.
Context* BenchContext();

// A location naming a profile file.
ProfileLocation FileLocation(const char* path);

// Wall-clock seconds of one run, averaged over runs, for the ratios between engines.
double SecondsPerRun(const std::function<void()>& run, int runs);

// Runs apply over pixels (kBenchPixels records of Record) in chunks of chunk pixels, once
// per benchmark iteration, and reports seconds per pixel. The stages work in place, so the
// input is restored, untimed, before each run: outputs fed back as inputs would skew stages
// that clamp or skip repeats.
template <typename Record>
void RunApply(benchmark::State& state, StageApplyFn apply, void* data, std::vector<Record>& pixels,
              uint16_t chunk) {
  Context* context = BenchContext();
  const std::vector<Record> input = pixels;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    for (size_t first = 0; first < pixels.size(); first += chunk) {
      const size_t n = pixels.size() - first < chunk ? pixels.size() - first : chunk;
      apply(context, &pixels[first], data, static_cast<uint16_t>(n));
    }
    benchmark::ClobberMemory();
  }
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(pixels.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace orx::bench

#endif  // ORX_BENCH_BENCH_SUPPORT_H
