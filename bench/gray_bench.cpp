// Gray, black generation, gray expansion and under-colour removal stages over a million
// pixels.
#include <cstring>

#include "frame/context.h"
#include "stage_bench_pixels.h"

namespace orx::bench {
namespace {

// Each benchmark hands one constant payload and its prepare, apply and dispose functions to
// BenchStage, which does the timing. The last argument is the top of the random slot values and
// follows the input depth: 255 for 8 bits, 2047 for 11. The gray conversions share one prepare and
// dispose pair, and so do the three under-colour cases, which differ in their apply function and
// in whether tables are supplied.
const GrayConversionPayload kGrayToXyz{
    8, 11, 1, 3, 0x47524159, 0x58595A20, {96.42f, 100.0f, 82.49f}, 0};
const GrayConversionPayload kXyzToGray{
    11, 8, 3, 1, 0x58595A20, 0x47524159, {96.42f, 100.0f, 82.49f}, 2};
const GrayConversionPayload kGrayToLab{8, 8, 1, 3, 0x47524159, 0x4C616220, {0, 0, 0}, 1};
const GrayExpandPayload kExpand{8, 8, 3, 1, 0x52474220, 0x434D594B, {0, 0, 0}, 0};
const BlackFromMinimumPayload kBlack{8, 8, 0};
const UcrPayload kUcrNoTables{8, 8, {nullptr, nullptr, nullptr, nullptr}, 256, 1};

void BM_GrayToXyz(benchmark::State& state) {
  BenchStage(state, &PrepareGray, &kGrayToXyz, &ApplyGrayToXyz, &DisposeGray, 255);
}
void BM_GrayToLab(benchmark::State& state) {
  BenchStage(state, &PrepareGray, &kGrayToLab, &ApplyGrayToLab, &DisposeGray, 255);
}
void BM_GrayFromXyz(benchmark::State& state) {
  BenchStage(state, &PrepareGray, &kXyzToGray, &ApplyGrayFromXyz, &DisposeGray, 2047);
}
void BM_GrayFromLab(benchmark::State& state) {
  BenchStage(state, &PrepareGray, &kGrayToLab, &ApplyGrayFromLab, &DisposeGray, 255);
}
void BM_GrayExpand(benchmark::State& state) {
  BenchStage(state, &PrepareGrayExpand, &kExpand, &ApplyGrayExpand, &DisposeGrayExpand, 255);
}
void BM_BlackFromMinimum(benchmark::State& state) {
  BenchStage(state, &PrepareBlackFromMinimum, &kBlack, &ApplyBlackFromMinimum,
             &DisposeBlackFromMinimum, 255);
}
void BM_UcrByBlack(benchmark::State& state) {
  BenchStage(state, &PrepareUcr, &kUcrNoTables, &ApplyUcrByBlack, &DisposeUcr, 255);
}
void BM_UcrByMinimum(benchmark::State& state) {
  BenchStage(state, &PrepareUcr, &kUcrNoTables, &ApplyUcrByMinimum, &DisposeUcr, 255);
}
void BM_UcrByTables(benchmark::State& state) {
  // The stage takes the tables over and frees them in its dispose.
  UcrPayload p = kUcrNoTables;
  // A fresh set on every call: the framework may enter this function several times while it
  // settles the iteration count, and the set from the call before is gone by then.
  for (uint8_t*& t : p.tables) {
    t = static_cast<uint8_t*>(Allocate(BenchContext(), 256));
    // A halving ramp, so 255 maps to 127 and 1 maps to 0.
    for (unsigned k = 0; k < 256; ++k) t[k] = static_cast<uint8_t>(k / 2);
  }
  // A local payload is enough, since prepare, apply and dispose have all run when BenchStage
  // returns.
  BenchStage(state, &PrepareUcr, &p, &ApplyUcrByTables, &DisposeUcr, 255);
}

BENCHMARK(BM_GrayToXyz);
BENCHMARK(BM_GrayToLab);
BENCHMARK(BM_GrayFromXyz);
BENCHMARK(BM_GrayFromLab);
BENCHMARK(BM_GrayExpand);
BENCHMARK(BM_BlackFromMinimum);
BENCHMARK(BM_UcrByBlack);
BENCHMARK(BM_UcrByMinimum);
BENCHMARK(BM_UcrByTables);

}  // namespace
}  // namespace orx::bench
