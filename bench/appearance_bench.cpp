// Apply benchmarks of the appearance, adaptation, colour-model and direct-table stages.
#include <cstring>
#include <random>

#include "bench_support.h"
#include "frame/context.h"

namespace orx::bench {
namespace {

// Serves as both toXyz and fromXyz, so the matrices on either side of the models leave values
// unchanged.
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The two whites differ, so the adaptation stages are never set up with equal viewing conditions.
constexpr float kD65[3] = {95.047f, 100.0f, 108.883f};
constexpr float kD50[3] = {96.422f, 100.0f, 82.521f};

// The fixed seed gives the same pixels on every run. runLength must be at least 1, because the
// outer loop advances by it. With 16, the 1048576 pixels hold 65536 drawn records, each repeated
// 16 times.
template <typename Record>
std::vector<Record> RandomPixels(uint32_t max, uint32_t runLength) {
  std::mt19937 random(42);
  std::uniform_int_distribution<uint32_t> value(0, max);
  std::vector<Record> px(kBenchPixels);
  for (size_t i = 0; i < px.size(); i += runLength) {
    Record r{};
    // Slot 0 keeps the zero from the initialiser; only the slots after it are drawn.
    for (unsigned s = 1; s < Record::kSlots; ++s) {
      r.slot[s] = static_cast<typename Record::SampleType>(value(random));
    }
    // The second bound cuts the last run short when runLength does not divide the pixel count.
    for (size_t k = i; k < i + runLength && k < px.size(); ++k) px[k] = r;
  }
  return px;
}

// Prepares a stage, runs its apply over the pixels in engine chunks, disposes of it.
template <typename Record>
void Run(benchmark::State& state, StagePrepareFn prepare, StageApplyFn apply,
         StageDisposeFn dispose, const void* params, uint32_t max) {
  Context* context = BenchContext();
  void* data = nullptr;
  if (prepare(context, params, &data) != 0) {
    state.SkipWithError("prepare failed");
    return;
  }
  // range(0) is the run length, so a benchmark that goes through here must be registered with an
  // Arg. max has to match the input depth in params.
  std::vector<Record> px = RandomPixels<Record>(max, static_cast<uint32_t>(state.range(0)));
  RunApply(state, apply, data, px, kChunkPixels);
  dispose(context, data);
}

// Serves both colour appearance models, so their timings rest on the same conditions. The 11-bit
// depth goes with the maximum of 2047 that the callers pass.
CamConvertParams CamParams() {
  CamConvertParams p{};
  std::memcpy(p.white1, kD65, sizeof p.white1);
  std::memcpy(p.white2, kD50, sizeof p.white2);
  p.adaptationWeight1 = p.adaptationWeight2 = 1.0f;
  p.adaptingLuminance1 = 64.0f;
  p.adaptingLuminance2 = 200.0f;
  p.backgroundLuminance1 = p.backgroundLuminance2 = 20.0f;
  p.surround1 = p.surround2 = 1;
  p.inputBits = p.outputBits = 11;
  std::memcpy(p.toXyz, kIdentity, sizeof p.toXyz);
  std::memcpy(p.fromXyz, kIdentity, sizeof p.fromXyz);
  return p;
}

void BM_Cam97Convert(benchmark::State& state) {
  const CamConvertParams p = CamParams();
  Run<WorkPixel4>(state, PrepareCam97Convert, ApplyCam97Convert, DisposeCam97Convert, &p, 2047);
}
void BM_Cam02Convert(benchmark::State& state) {
  const CamConvertParams p = CamParams();
  Run<WorkPixel4>(state, PrepareCam02Convert, ApplyCam02Convert, DisposeCam02Convert, &p, 2047);
}
void BM_Cie94Adaptation(benchmark::State& state) {
  Cie94Params p{};
  std::memcpy(p.white1, kD65, sizeof p.white1);
  std::memcpy(p.white2, kD50, sizeof p.white2);
  p.adaptingLuminance1 = 64.0f;
  p.adaptingLuminance2 = 200.0f;
  p.backgroundLuminance = 20.0f;
  // 8-bit input here, hence 255 as the pixel maximum below.
  p.inputBits = p.outputBits = 8;
  std::memcpy(p.toXyz, kIdentity, sizeof p.toXyz);
  std::memcpy(p.fromXyz, kIdentity, sizeof p.fromXyz);
  Run<WorkPixel4>(state, PrepareCie94Adaptation, ApplyCie94Adaptation, DisposeCie94Adaptation,
                  &p, 255);
}
void BM_Matrix3x5(benchmark::State& state) {
  // The fifteen coefficients read as three rows of five: 0.9 on the diagonal, 0.05 beside it, then
  // 0.1 and -0.1 in the last two columns.
  Matrix3x5Params p{8, 8, 10, {0.9f, 0.05f, 0.05f, 0.1f, -0.1f, 0.05f, 0.9f, 0.05f, 0.1f, -0.1f,
                               0.05f, 0.05f, 0.9f, 0.1f, -0.1f}, 0x03010000};
  Run<WorkPixel4>(state, PrepareMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, &p, 255);
}
void BM_RgbToHls(benchmark::State& state) {
  Run<WorkPixel4>(state, PrepareRgbToHls, ApplyRgbToHls, DisposeRgbToHls, nullptr, 255);
}
// The input is random bytes, not the output of RgbToHls, so combinations that conversion would not
// produce can occur.
void BM_HlsToRgb(benchmark::State& state) {
  Run<WorkPixel4>(state, PrepareHlsToRgb, ApplyHlsToRgb, DisposeHlsToRgb, nullptr, 255);
}
void BM_HueRemap(benchmark::State& state) {
  const HueRemapPayload p{{0.0f, 2.0f, 1.5f, 1.0f}};
  Run<WorkPixel4>(state, PrepareHueRemap, ApplyHueRemap, DisposeHueRemap, &p, 255);
}
void BM_DirectRgbTable(benchmark::State& state) {
  Context* context = BenchContext();
  auto* grid = static_cast<uint8_t*>(Allocate(context, 33 * 33 * 33 * 3));
  // The product wraps at 256 when narrowed: entry 37 gives 259, stored as 3.
  for (uint32_t i = 0; i < 33 * 33 * 33 * 3; ++i) grid[i] = static_cast<uint8_t>(i * 7);
  const DirectRgbTableParams p{grid, 33};
  Run<PackedWorkPixel4>(state, PrepareDirectRgbTable, ApplyDirectRgbTable, DisposeDirectRgbTable,
                        &p, 255);
}

// Argument: the length of the runs of equal pixels (1: every pixel differs).
BENCHMARK(BM_Cam97Convert)->Arg(1)->Arg(16);
// Comparing the two run lengths shows what repeated neighbours are worth to a stage.
BENCHMARK(BM_Cam02Convert)->Arg(1)->Arg(16);
BENCHMARK(BM_Cie94Adaptation)->Arg(1);
BENCHMARK(BM_Matrix3x5)->Arg(1);
BENCHMARK(BM_RgbToHls)->Arg(1);
BENCHMARK(BM_HlsToRgb)->Arg(1);
BENCHMARK(BM_HueRemap)->Arg(1);
BENCHMARK(BM_DirectRgbTable)->Arg(1)->Arg(16);

}  // namespace
}  // namespace orx::bench
