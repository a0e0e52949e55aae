// Interpolated lookup-table stages over a million random pixels; the families of 5 to 10
// inputs, of per-input grids and of cell-centre grids per output count over random and flat
// pixels.
#include <random>
#include <string>

#include "clut/clut.h"
#include "frame/context.h"
#include "stage_bench_pixels.h"

namespace orx::bench {
namespace {

// A random table handed to the stage, which owns it from a successful prepare on.
void BenchClut(benchmark::State& state, StagePrepareFn prepare, StageApplyFn apply,
               StageDisposeFn dispose, uint16_t inputs, uint16_t outputs, uint16_t grid,
               bool values16, uint16_t inputBits) {
  // The value count is outputs times grid to the power of inputs: 3 inputs, 17 points and 3
  // outputs give 17 * 17 * 17 * 3 = 14739 values, twice as many bytes when they are 16 bits wide.
  size_t values = outputs;
  for (unsigned i = 0; i < inputs; ++i) values *= grid;
  const size_t width = values16 ? 2 : 1;
  auto* table = static_cast<uint8_t*>(Allocate(BenchContext(), values * width));
  std::mt19937 random(99);
  // Filling byte by byte also gives 16-bit values their full range, as both halves are random.
  for (size_t k = 0; k < values * width; ++k) table[k] = static_cast<uint8_t>(random());
  const ClutStageParams params{inputs, inputBits, outputs, 8, grid, table, nullptr};
  // The largest pixel value follows from the input depth: 8 bits give 255, 11 bits give 2047.
  BenchStage(state, prepare, &params, apply, dispose, static_cast<uint16_t>((1u << inputBits) - 1));
}

void BM_Clut8In1(benchmark::State& state) {
  BenchClut(state, PrepareClut8In1, ApplyClut8In1, DisposeClut8In1, 1, 3, 17, false, 8);
}
void BM_Clut8In3(benchmark::State& state) {
  BenchClut(state, PrepareClut8In3, ApplyClut8In3, DisposeClut8In3, 3, 3, 17, false, 8);
}
// Uses the prepare and dispose of Clut8In3 with another apply, so the difference between the two
// timings comes from the apply alone.
void BM_Clut8In3Out3(benchmark::State& state) {
  BenchClut(state, PrepareClut8In3, ApplyClut8In3Out3, DisposeClut8In3, 3, 3, 17, false, 8);
}
// Has a prepare of its own, but its data goes to the dispose of Clut8In3.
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

// ---- Families by output count, on records of their input width ----

enum class Form { kEqual, kPerInput, kCentred };

// One table stage with what is needed to build its input. values16 selects both the width of the
// table values and the input depth (11 bits, otherwise 8); form selects the parameter record that
// prepare receives.
struct TableFamily {
  const char* name;
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
  unsigned inputs;
  bool values16;
  Form form;
};

// The grids the installers hand over (17 points up to 4 inputs, 9 after regridding), kept to
// tables a benchmark can hold; a per-input grid doubles the cells of its last input.
unsigned GridFor(const TableFamily& f) {
  // Both sizes are a power of two plus one, which the shift computed in BenchTableFamily relies
  // on.
  if (f.form == Form::kCentred) return f.values16 ? 33 : 17;
  if (f.inputs <= 4) return 17;
  if (f.inputs <= 6) return 9;
  // Five points at 9 inputs already make 1953125 nodes; a tenth input would multiply that by five,
  // so it drops to 3 points, or 59049 nodes.
  return f.inputs <= 9 ? 5 : 3;
}

constexpr uint32_t kTablePixels = 1u << 16;

void BenchTableFamily(benchmark::State& state, const TableFamily& f, unsigned outputs, bool flat) {
  Context* context = BenchContext();
  const unsigned g = GridFor(f);
  const unsigned bits = f.values16 ? 11 : 8;
  // Ten entries, one for each input of the widest family.
  uint16_t grid[10];
  for (unsigned i = 0; i < f.inputs; ++i) grid[i] = static_cast<uint16_t>(g);
  // Twice the cells means 2 * g - 1 points: 9 points span 8 cells, 17 points span 16.
  if (f.form == Form::kPerInput) grid[f.inputs - 1] = static_cast<uint16_t>(2 * g - 1);
  size_t nodes = 1;
  for (unsigned i = 0; i < f.inputs; ++i) nodes *= grid[i];
  const size_t width = f.values16 ? 2 : 1;
  const size_t bytes = nodes * outputs * width;
  // One extra node per cell, so a 17-point grid has 16 * 16 * 16 = 4096 of them. The size is cubed
  // because the centred families have three inputs; the other forms do not use it.
  const size_t centreBytes = size_t{g - 1} * (g - 1) * (g - 1) * outputs * width;
  std::mt19937 random(99);
  auto* table = static_cast<uint8_t*>(Allocate(context, bytes));
  for (size_t k = 0; k < bytes; ++k) table[k] = static_cast<uint8_t>(random());
  uint8_t* centre = nullptr;
  if (f.form == Form::kCentred) {
    centre = static_cast<uint8_t*>(Allocate(context, centreBytes));
    for (size_t k = 0; k < centreBytes; ++k) centre[k] = static_cast<uint8_t>(random());
  }
  // Every family's own record.
  ClutStageParams equal{static_cast<uint16_t>(f.inputs),
                        static_cast<uint16_t>(bits),
                        static_cast<uint16_t>(outputs),
                        8,
                        grid[0],
                        table,
                        centre};
  // The records are all filled in, but only the one matching the family's form is handed to
  // prepare, through params below.
  ClutStageParamsNonUniform uneven{};
  uneven.inputs = equal.inputs;
  uneven.inputBits = equal.inputBits;
  uneven.outputs = equal.outputs;
  uneven.outputBits = 8;
  for (unsigned i = 0; i < f.inputs; ++i) uneven.gridPoints[i] = grid[i];
  uneven.table = table;
  uint32_t k = 0;
  // k becomes the base-2 logarithm of the cell count: 16 cells halve through 8, 4 and 2 to give 4,
  // and 32 cells give 5.
  for (uint32_t s = g - 1; s > 1; s >>= 1) ++k;
  ClutStageParamsCentred centred{3, 8, outputs, 8, k, k, table, centre};
  const void* params = &equal;
  if (f.form == Form::kPerInput) params = &uneven;
  // The 16-bit centred family stays on the equal record, which carries the centre table in its
  // last field.
  if (f.form == Form::kCentred && !f.values16) params = &centred;
  void* data = nullptr;
  if (f.prepare(context, params, &data) != 0) {
    // The stage takes the tables over only when prepare succeeds, so after a failure they are
    // still this function's to release.
    Release(context, table);
    Release(context, centre);
    state.SkipWithError("prepare failed");
    return;
  }

  // Engine-sized chunks, each with room for 10-slot records.
  const unsigned inRecord = SlotsForChannels(f.inputs);
  // Outputs count as well as inputs, because the apply writes its results over its input and wide
  // outputs need the larger records too.
  const uint16_t chunk = f.inputs >= 5 || outputs >= 5 ? kChunkPixelsWide : kChunkPixels;
  // Rounded up to whole chunks, so each apply gets a full chunk. The pixels processed can
  // therefore exceed kTablePixels, and the per_pixel counter uses the real number.
  const uint32_t chunks = (kTablePixels + chunk - 1) / chunk;
  std::vector<uint16_t> input(size_t{chunks} * chunk * 10, 0);
  std::uniform_int_distribution<unsigned> value(0, (1u << bits) - 1);
  for (uint32_t c = 0; c < chunks; ++c) {
    for (uint32_t p = 0; p < chunk; ++p) {
      for (unsigned i = 0; i < f.inputs; ++i) {
        // Chunks start 10 slots per pixel apart whatever the record size, while records inside a
        // chunk are packed at inRecord slots. Inputs are right-aligned: three in a 4-slot record
        // take slots 1 to 3. Flat pixels hold one constant, 85 at 8 bits or 682 at 11.
        input[(size_t{c} * chunk * 10) + p * inRecord + inRecord - f.inputs + i] =
            static_cast<uint16_t>(flat ? (1u << bits) / 3 : value(random));
      }
    }
  }
  std::vector<uint16_t> work = input;
  for (auto _ : state) {
    state.PauseTiming();
    // The apply has overwritten the buffer, so each iteration starts from the saved input, outside
    // the timed part.
    work = input;
    state.ResumeTiming();
    for (uint32_t c = 0; c < chunks; ++c)
      f.apply(context, &work[size_t{c} * chunk * 10], data, chunk);
    benchmark::ClobberMemory();
  }
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(size_t{chunks} * chunk),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  f.dispose(context, data);
}

// Pastes the name onto Prepare, Apply and Dispose, so the three functions of a stage must share
// one suffix.
#define ORX_TABLE_FAMILY(name, n, values16, form) \
  TableFamily { #name, Prepare##name, Apply##name, Dispose##name, n, values16, form }
// The trailing comma lets the expansions for successive input counts follow one another in the
// initialiser list.
#define ORX_WIDE_FAMILIES(n)                                               \
  ORX_TABLE_FAMILY(Clut8In##n, n, false, Form::kEqual),                    \
      ORX_TABLE_FAMILY(Clut16In##n, n, true, Form::kEqual),                \
      ORX_TABLE_FAMILY(Clut8In##n##NonUniform, n, false, Form::kPerInput), \
      ORX_TABLE_FAMILY(Clut16In##n##NonUniform, n, true, Form::kPerInput),

// Must be defined before the registration below, which walks it during static initialisation, and
// must outlive the benchmarks, which keep references to its elements.
const TableFamily kTableFamilies[] = {
    ORX_TABLE_FAMILY(Clut8In3NonUniform, 3, false, Form::kPerInput),
    ORX_TABLE_FAMILY(Clut16In3NonUniform, 3, true, Form::kPerInput),
    ORX_TABLE_FAMILY(Clut8In4NonUniform, 4, false, Form::kPerInput),
    ORX_TABLE_FAMILY(Clut16In4NonUniform, 4, true, Form::kPerInput),
    ORX_TABLE_FAMILY(Clut8In3Centred, 3, false, Form::kCentred),
    ORX_TABLE_FAMILY(Clut16In3Centred, 3, true, Form::kCentred),
    ORX_CLUT_WIDE_INPUTS(ORX_WIDE_FAMILIES)};

#undef ORX_WIDE_FAMILIES
#undef ORX_TABLE_FAMILY

// Runs during static initialisation, so the benchmarks exist before main starts them. Each family
// yields ten, from five output counts and two kinds of pixels, with names such as
// BM_Clut8In5/out3/flat.
[[maybe_unused]] const bool kTableFamiliesRegistered = [] {
  for (const TableFamily& f : kTableFamilies) {
    for (unsigned outputs : {1u, 3u, 4u, 6u, 10u}) {
      for (bool flat : {false, true}) {
        const std::string name = std::string("BM_") + f.name + "/out" + std::to_string(outputs) +
                                 (flat ? "/flat" : "/random");
        // f may be captured by reference because it names an element of the static array; outputs
        // and flat are loop variables and must be copied.
        benchmark::RegisterBenchmark(name.c_str(), [&f, outputs, flat](benchmark::State& state) {
          BenchTableFamily(state, f, outputs, flat);
        });
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace orx::bench
