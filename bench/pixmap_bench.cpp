// The pixmap transfers alone: ORX_MatchPixmap through a transform without stages on 2^20
// pixels of each common layout, beside memcpy of the same source bytes. Each benchmark
// reports its time per pixel and its ratio to the copy, measured alongside.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench_support.h"
#include "frame/library_api.h"
#include "record/xform.h"

namespace orx::bench {
namespace {

// A transform without stages on three or four channels at each end.
XformRecord* Passthrough(uint16_t channels) {
  XformRecord* t = NewXformRecord(BenchContext());
  if (t == nullptr) return nullptr;
  t->inputChannels = t->outputChannels = channels;
  // Both ends get the same space, picked by count alone: four channels count as CMYK, anything
  // else as RGB.
  t->inputSpace = t->outputSpace = channels == 4 ? icc::kSpaceCmyk : icc::kSpaceRgb;
  t->kind = 1;
  return t;
}

// A nonzero selector means the channels share one packed word, and stride is then the size of that
// word. With planar set, stride is the step within one plane.
struct Layout {
  uint16_t channels;
  uint16_t bits[3];  // 0 in bits[1]: all channels of bits[0]
  uint16_t stride;
  bool planar;
  uint16_t selector;
};

void BM_PixmapTransfer(benchmark::State& state, Layout layout) {
  XformRecord* transform = Passthrough(layout.channels);
  const uint32_t sampleBytes = layout.selector != 0 ? layout.stride : layout.bits[0] == 16 ? 2 : 1;
  // Planes together take channels * sampleBytes per pixel, so PlanarRgb8 needs 3 bytes although
  // its stride is 1. Otherwise the stride already covers the whole pixel.
  const size_t bytes =
      size_t{kBenchPixels} * (layout.planar ? layout.channels * sampleBytes : layout.stride);
  std::vector<uint8_t> source(bytes);
  std::vector<uint8_t> destination(bytes);
  std::mt19937 random(5);
  for (uint8_t& b : source) b = static_cast<uint8_t>(random());
  auto describe = [&](uint8_t* base) {
    PixmapDescriptor d{};
    d.kind = 1;
    d.channelCount = layout.channels;
    for (uint16_t i = 0; i < layout.channels; ++i) {
      // Packed channels all start at the base. Plane 2 of 8-bit samples starts 2 * 2^20 bytes in,
      // while channel 2 of interleaved 16-bit samples starts at byte 4.
      d.channelAddress[i] = layout.selector != 0 ? base
                            : layout.planar      ? base + size_t{i} * kBenchPixels * sampleBytes
                                                 : base + i * sampleBytes;
      // bits has three entries, so a layout of four channels must leave bits[1] at 0 and give one
      // depth for all; otherwise index 3 would read past the array.
      d.channelBits[i] = layout.bits[1] == 0 ? layout.bits[0] : layout.bits[i];
    }
    d.pixelCount = kBenchPixels;
    d.pixelStride = layout.stride;
    d.layoutSelector = layout.selector;
    return d;
  };
  const PixmapDescriptor in = describe(source.data());
  const PixmapDescriptor out = describe(destination.data());
  auto ours = [&] {
    if (ORX_MatchPixmap(BenchContext(), transform, &in, &out, nullptr, nullptr) != ORX_OK) {
      state.SkipWithError("ORX_MatchPixmap failed");
    }
    benchmark::ClobberMemory();
  };
  for (auto _ : state) ours();
  state.counters["per_pixel"] = benchmark::Counter(
      kBenchPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  const double mine = SecondsPerRun(ours, 5);
  // The copy moves the same byte count between the same two buffers, so the ratio compares equal
  // traffic: 2 means matching takes twice as long as copying.
  const double copy = SecondsPerRun(
      [&] {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
      },
      5);
  state.counters["ratio_to_memcpy"] = mine / copy;
  // The transform is freed only after the last use of ours, which captures it by reference.
  FreeXformRecord(BenchContext(), transform);
}

BENCHMARK_CAPTURE(BM_PixmapTransfer, Rgba8, Layout{4, {8, 0, 0}, 4, false, 0});
BENCHMARK_CAPTURE(BM_PixmapTransfer, Rgb8, Layout{3, {8, 0, 0}, 3, false, 0});
BENCHMARK_CAPTURE(BM_PixmapTransfer, Rgb16, Layout{3, {16, 0, 0}, 6, false, 0});
BENCHMARK_CAPTURE(BM_PixmapTransfer, PlanarRgb8, Layout{3, {8, 0, 0}, 1, true, 0});
BENCHMARK_CAPTURE(BM_PixmapTransfer, Packed565, Layout{3, {5, 6, 5}, 2, false, 1});
BENCHMARK_CAPTURE(BM_PixmapTransfer, Packed101010, Layout{3, {10, 10, 10}, 4, false, 1});

}  // namespace
}  // namespace orx::bench
