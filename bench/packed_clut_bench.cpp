// The table kernels of collapsed transforms on packed records (and code 52 on slot records),
// each body the build and processor run, scalar against vector, in pixels per second over a
// million random pixels in engine-sized chunks.
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "clut/clut.h"
#include "clut/clut_simd.h"
#include "frame/context.h"

namespace orx::bench {
namespace {

// Registers a benchmark at start-up for each pairing of a case with a kernel body it can use. A
// run fills a random table, prepares a stage from it, forces the wanted body and pushes random
// records through the apply function in chunks. The body is set on the prepared data, so this has
// to come after prepare and before the first apply. Table, record and chunk sizes are derived from
// the case.
struct PackedCase {
  const char* name;
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
  uint16_t inputs;
  uint16_t outputs;
  uint16_t grid;
  bool slots;          // 8-byte slot records
  bool vector = true;  // has vector bodies
};

const PackedCase kPackedCases[] = {
    {"52_RGB_to_RGB_17", PrepareClut8In3Mmx, ApplyClut8In3Out3Mmx, DisposeClut8In3, 3, 3, 17, true},
    {"45_RGB_to_RGB_17", PrepareClut8In3, ApplyClut8In3Out3Packed, DisposeClut8In3, 3, 3, 17,
     false},
    {"47_RGB_to_RGB_17", PrepareClut8In3Mmx, ApplyClut8In3Out3PackedMmx, DisposeClut8In3, 3, 3, 17,
     false},
    {"43_RGB_to_CMYK_17", PrepareClut8In3, ApplyClut8In3Packed, DisposeClut8In3, 3, 4, 17, false},
    {"43_RGB_to_CMYK_33", PrepareClut8In3, ApplyClut8In3Packed, DisposeClut8In3, 3, 4, 33, false},
    {"108_CMYK_to_RGB_9", PrepareClut8In4Packed, ApplyClut8In4Packed, DisposeClut8In4, 4, 3, 9,
     false},
    {"108_CMYK_to_CMYK_9", PrepareClut8In4Packed, ApplyClut8In4Packed, DisposeClut8In4, 4, 4, 9,
     false},
    {"111_Gray_to_Gray_33", PrepareClut8In1Packed, ApplyClut8In1Packed, DisposeClut8In1, 1, 1, 33,
     false, false},
    {"115_5CLR_to_CMYK_5", PrepareClut8In5Packed, ApplyClut8In5Packed, DisposeClut8In5Packed, 5, 4,
     5, false, false},
};

void BenchPacked(benchmark::State& state, const PackedCase& c, ClutBody body) {
  Context* context = BenchContext();
  size_t values = c.outputs;
  // One byte per output at each grid point: 3 inputs, 4 outputs and 17 points make 4 * 17^3 =
  // 19652 bytes.
  for (unsigned i = 0; i < c.inputs; ++i) values *= c.grid;
  auto* table = static_cast<uint8_t*>(Allocate(context, values));
  std::mt19937 random(99);
  for (size_t k = 0; k < values; ++k) table[k] = static_cast<uint8_t>(random());
  const ClutStageParams params{c.inputs, 8, c.outputs, 8, c.grid, table, nullptr};
  void* data = nullptr;
  // After a failed prepare the table is released here; once prepare has succeeded, every way out
  // calls dispose alone.
  if (c.prepare(context, &params, &data) != 0) {
    Release(context, table);
    state.SkipWithError("prepare failed");
    return;
  }
  if (body != ClutBody::kScalar && !ForceClutBody(data, body)) {
    c.dispose(context, data);
    state.SkipWithError("body not run here");
    return;
  }
  // The result is ignored for the scalar body, so a refusal does not skip the case.
  if (body == ClutBody::kScalar) ForceClutBody(data, body);

  // The apply works in place, so a record must hold whichever end has more channels: 5 inputs to 4
  // outputs takes the 10-byte form and with it the wide chunk.
  const size_t record = c.slots ? 8 : (c.inputs >= 5 || c.outputs >= 5 ? 10 : 4);
  const uint16_t chunk = record == 10 ? kChunkPixelsWide : kChunkPixels;
  std::vector<uint8_t> input(size_t{kBenchPixels} * record);
  for (uint8_t& b : input) b = static_cast<uint8_t>(random());
  if (c.slots) {
    // On a little-endian machine the odd bytes are the high halves of the 16-bit slots, so each
    // slot is left between 0 and 255.
    for (size_t k = 1; k < input.size(); k += 2) input[k] = 0;  // 8-bit slot values
  }
  std::vector<uint8_t> work = input;
  for (auto _ : state) {
    state.PauseTiming();
    // The previous iteration overwrote its records with results, so the input is restored, outside
    // the measured time.
    work = input;
    state.ResumeTiming();
    for (uint32_t p = 0; p < kBenchPixels; p += chunk) {
      // The last chunk is cut to the pixels that remain.
      const uint32_t n = std::min<uint32_t>(chunk, kBenchPixels - p);
      c.apply(context, &work[p * record], data, static_cast<uint16_t>(n));
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels_per_second"] = benchmark::Counter(
      static_cast<double>(kBenchPixels), benchmark::Counter::kIsIterationInvariantRate);
  c.dispose(context, data);
}

const char* BodyLabel(ClutBody body) {
  switch (body) {
    case ClutBody::kScalar:
      return "scalar";
    case ClutBody::kSse2:
      return "sse2";
    case ClutBody::kAvx2:
      return "avx2";
  }
  return "?";
}

// The initialiser runs before main, which puts the registrations in place in time; the bool exists
// only to trigger it.
[[maybe_unused]] const bool kPackedRegistered = [] {
  for (const PackedCase& c : kPackedCases) {
    for (ClutBody body : {ClutBody::kScalar, ClutBody::kSse2, ClutBody::kAvx2}) {
      // Bodies left out of the build get no benchmark at all, while a built one that is refused at
      // run time shows up as skipped.
      if (!ClutBodyBuilt(body) || (body != ClutBody::kScalar && !c.vector)) continue;
      const std::string name = std::string("BM_PackedClut/") + c.name + "/" + BodyLabel(body);
      // The reference to c stays valid because kPackedCases has static storage; body is a loop
      // variable and has to be copied.
      benchmark::RegisterBenchmark(name.c_str(), [&c, body](benchmark::State& state) {
        BenchPacked(state, c, body);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace orx::bench
