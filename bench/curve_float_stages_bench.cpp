// Applies of the curve, parametric and float pipeline stages over a million pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_support.h"
#include "frame/context.h"
#include "stages/curve_stages.h"
#include "stages/float_stages.h"
#include "stages/parametric_curves.h"

namespace orx::bench {

namespace {

// Pixels with values that vary from pixel to pixel (no runs) on the given scale.
template <typename Record>
std::vector<Record> MakePixels(uint32_t maxValue) {
  // maxValue is inclusive and must be below the largest uint32_t, or the modulus would wrap to
  // zero. Every slot is filled, including those a stage may not read.
  std::vector<Record> pixels(kBenchPixels);
  uint32_t seed = 12345;
  for (Record& r : pixels) {
    for (auto& s : r.slot) {
      // A linear congruential step that relies on unsigned wrap-around at 32 bits. The low bits of
      // such a generator repeat after short periods, so the lowest 8 are shifted out before the
      // modulo.
      seed = seed * 1664525u + 1013904223u;
      s = static_cast<typename Record::SampleType>((seed >> 8) % (maxValue + 1));
    }
  }
  return pixels;
}

// One 16-bit table per channel, end to end: 3 channels at 8 bits make 768 entries, or 1536 bytes.
uint16_t* CurveTable(unsigned channels, unsigned bits) {
  const uint32_t entries = 1u << bits;
  auto* t = static_cast<uint16_t*>(Allocate(BenchContext(), uint64_t{channels} * entries * 2));
  // Entries stay below the table length; at 8 bits entry 40 holds 280 % 256 = 24. As 7 is odd and
  // the length a power of two, each table holds every value once, and all channels get the same
  // curve.
  for (uint32_t i = 0; i < channels * entries; ++i) t[i] = static_cast<uint16_t>((i * 7) % entries);
  return t;
}

// An apply and the records it runs on: isFloat chooses float or 16-bit samples, channels the
// record width.
struct CurveApply {
  const char* name;
  unsigned channels;
  StageApplyFn apply;
  bool isFloat;
};

// Each channel count contributes three rows, one of them float.
const CurveApply kCurveApplies[] = {
#define ORX_BENCH_CURVES(n)                                                       \
  {"ChannelCurves" #n, n, &ApplyChannelCurves##n, false},                         \
      {"ChannelCurvesWithShared" #n, n, &ApplyChannelCurvesWithShared##n, false}, \
      {"CurveTablesFloat" #n, n, &ApplyCurveTablesFloat##n, true},
    ORX_CURVE_CHANNEL_COUNTS(ORX_BENCH_CURVES)
#undef ORX_BENCH_CURVES
};

template <unsigned Slots>
void BenchCurves(benchmark::State& state, const CurveApply& c, unsigned bits) {
  // The float applies take the same parameters and the same prepared data as the integer ones;
  // only the pixel type and the chunk size differ below.
  const ChannelCurvesParams p{CurveTable(c.channels, bits), static_cast<uint16_t>(c.channels),
                              static_cast<uint16_t>(bits)};
  void* data = nullptr;
  PrepareChannelCurves(BenchContext(), &p, &data);
  const uint32_t max = (1u << bits) - 1;
  if (c.isFloat) {
    auto pixels = MakePixels<WorkRecord<float, Slots>>(max);
    RunApply(state, c.apply, data, pixels, kChunkPixelsFloat);
  } else {
    auto pixels = MakePixels<WorkRecord<uint16_t, Slots>>(max);
    // Records of 10 slots go through in the chunk size for wide pixels.
    RunApply(state, c.apply, data, pixels, Slots == 10 ? kChunkPixelsWide : kChunkPixels);
  }
  DisposeChannelCurves(BenchContext(), data);
}

void BenchSkipNeutral(benchmark::State& state) {
  // Three channels at 8 bits, to match the 255 used for the pixels.
  const ChannelCurvesParams p{CurveTable(3, 8), 3, 8};
  void* data = nullptr;
  PrepareChannelCurves(BenchContext(), &p, &data);
  auto pixels = MakePixels<WorkPixel4>(255);
  RunApply(state, &ApplyChannelCurves3SkipNeutral, data, pixels, kChunkPixels);
  DisposeChannelCurves(BenchContext(), data);
}

void BenchParametricFloat(benchmark::State& state, bool inverse) {
  ParametricCurvesParams p{};
  p.inputBits = p.outputBits = 8;
  p.channels = 3;
  for (int c = 0; c < 3; ++c) {
    // The inverse run gets the reciprocal exponent together with the kInverseCurve flag, while the
    // other parameters are the same in both directions.
    p.gamma[c] = inverse ? 1 / 2.4f : 2.4f;
    p.curveType[c] = static_cast<uint16_t>(3 | (inverse ? kInverseCurve : 0));
    // The constants of the sRGB decoding curve: ((x + 0.055) / 1.055) to the power 2.4 from
    // 0.04045 up, and x / 12.92 below. By that formula 0.5 gives about 0.214.
    const float params[6] = {1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f, 0, 0};
    std::copy(params, params + 6, p.params[c]);
  }
  void* data = nullptr;
  PrepareParametricCurvesFloat(BenchContext(), &p, &data);
  auto pixels = MakePixels<FloatWorkPixel4>(255);
  RunApply(state, &ApplyParametricCurvesFloat, data, pixels, kChunkPixelsFloat);
  DisposeParametricCurvesFloat(BenchContext(), data);
}

void BenchXyzToLabFloat(benchmark::State& state) {
  const WhitePointConversionPayload p{{96.42f, 100.0f, 82.49f}, 11, 8};
  void* data = nullptr;
  PrepareXyzToLabFloat(BenchContext(), &p, &data);
  // 2047 is the top of the 11-bit input scale given in the payload.
  auto pixels = MakePixels<FloatWorkPixel4>(2047);
  RunApply(state, &ApplyXyzToLabFloat, data, pixels, kChunkPixelsFloat);
  DisposeXyzToLabFloat(BenchContext(), data);
}

// Handles 3 or 4 inputs: any count other than 3 selects the 4-input functions.
void BenchClutFloat(benchmark::State& state, unsigned inputs, uint32_t grid, uint32_t outputs) {
  uint32_t size = outputs;
  // 3 inputs, 17 points and 3 outputs make 14739 bytes; 4 inputs, 9 points and 4 outputs make
  // 26244.
  for (unsigned i = 0; i < inputs; ++i) size *= grid;
  auto* table = static_cast<uint8_t*>(Allocate(BenchContext(), size));
  // Wraps at 256: entry 9 is 279, stored as 23.
  for (uint32_t i = 0; i < size; ++i) table[i] = static_cast<uint8_t>(i * 31);
  const ClutFloatParams p{table, grid, outputs};
  void* data = nullptr;
  // Prepare, apply and dispose are each chosen by the same test, which keeps the three on one
  // stage.
  StageApplyFn apply = inputs == 3 ? &ApplyClutFloatIn3 : &ApplyClutFloatIn4;
  (inputs == 3 ? PrepareClutFloatIn3 : PrepareClutFloatIn4)(BenchContext(), &p, &data);
  auto pixels = MakePixels<FloatWorkPixel4>(255);
  RunApply(state, apply, data, pixels, kChunkPixelsFloat);
  (inputs == 3 ? DisposeClutFloatIn3 : DisposeClutFloatIn4)(BenchContext(), data);
}

// Registers everything during static initialisation, after kCurveApplies above it. The lambdas may
// keep references to its elements because the array lasts for the whole program.
const bool kRegistered = [] {
  for (const CurveApply& c : kCurveApplies) {
    for (unsigned bits : {8u, 11u}) {
      const std::string name = std::string(c.name) + "/bits:" + std::to_string(bits);
      // The slot count is a template argument, so the run-time channel count has to be turned into
      // one of two instantiations here.
      if (SlotsForChannels(c.channels) == 4) {
        benchmark::RegisterBenchmark(
            name.c_str(), [&c, bits](benchmark::State& s) { BenchCurves<4>(s, c, bits); });
      } else {
        benchmark::RegisterBenchmark(
            name.c_str(), [&c, bits](benchmark::State& s) { BenchCurves<10>(s, c, bits); });
      }
    }
  }
  // These stages have a fixed shape, so they are registered one by one, with the grid and output
  // count in the name where they apply.
  benchmark::RegisterBenchmark("ChannelCurves3SkipNeutral", &BenchSkipNeutral);
  benchmark::RegisterBenchmark("ParametricCurvesFloat/forward",
                               [](benchmark::State& s) { BenchParametricFloat(s, false); });
  benchmark::RegisterBenchmark("ParametricCurvesFloat/inverse",
                               [](benchmark::State& s) { BenchParametricFloat(s, true); });
  benchmark::RegisterBenchmark("XyzToLabFloat", &BenchXyzToLabFloat);
  benchmark::RegisterBenchmark("ClutFloatIn3/grid:17/out:3",
                               [](benchmark::State& s) { BenchClutFloat(s, 3, 17, 3); });
  benchmark::RegisterBenchmark("ClutFloatIn4/grid:9/out:4",
                               [](benchmark::State& s) { BenchClutFloat(s, 4, 9, 4); });
  return true;
}();

}  // namespace

}  // namespace orx::bench
