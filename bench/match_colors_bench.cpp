// Colour lists from sRGB to Rec. 2020 (both matrix/TRC): ORX_MatchColors on 2^20 colours, and
// Little CMS's default and unoptimised transforms of the same four-word layout on the same
// colours in the same process. Each benchmark reports its time per colour; the library's also
// reports its ratio to each reference, measured alongside.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "bench_support.h"
#include "frame/library_api.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace orx::bench {
namespace {

// Times one random colour list through ORX_MatchColors and, where Little CMS is built in, through
// two of its transforms. The transforms are function-local statics, made on first use before any
// timed loop and then kept. One that could not be made is a null pointer, which skips its own
// benchmark. The library's benchmark also times both sides itself for the ratios, apart from the
// framework's loop.
constexpr char kSource[] = "/usr/share/color/icc/colord/sRGB.icc";
constexpr char kDestination[] = "/usr/share/color/argyll/ref/Rec2020.icm";

std::vector<ColorRecord> RandomColors() {
  std::vector<ColorRecord> colors(kBenchPixels);
  // The fixed seed gives each benchmark the same colours, so both libraries work on equal input.
  std::mt19937 random(2020);
  for (ColorRecord& c : colors) {
    // The cast keeps the low 16 bits of each draw, so a channel can take any value from 0 to
    // 65535.
    for (int k = 0; k < 3; ++k) c.channels[k] = static_cast<uint16_t>(random());
    c.channels[3] = 0;
  }
  return colors;
}

// The library's transform, made once.
XformRecord* Transform() {
  // A failure is remembered too: the null stays in the static and later calls do not try again.
  static XformRecord* xform = [] {
    ProfileLocation s = FileLocation(kSource), d = FileLocation(kDestination);
    XformRecord* made = nullptr;
    if (ORX_CreateColorMatchingXform(BenchContext(), &s, &d, nullptr, &made, nullptr, nullptr, 0,
                                     1) != ORX_OK) {
      made = nullptr;
    }
    return made;
  }();
  return xform;
}

#ifdef ORX_HAVE_LCMS2
// Building the object opens both profiles, and Make can then create several transforms from the
// one pair. A file that cannot be opened leaves a null handle, which Make turns into a null
// transform.
struct Reference {
  cmsHPROFILE source = cmsOpenProfileFromFile(kSource, "r");
  cmsHPROFILE destination = cmsOpenProfileFromFile(kDestination, "r");
  cmsHTRANSFORM Make(cmsUInt32Number flags) const {
    if (source == nullptr || destination == nullptr) return nullptr;
    return cmsCreateTransform(source, TYPE_RGBA_16, destination, TYPE_RGBA_16, INTENT_PERCEPTUAL,
                              flags);
  }
};
const Reference& Profiles() {
  static const Reference reference;
  return reference;
}
cmsHTRANSFORM DefaultTransform() {
  static const cmsHTRANSFORM t = Profiles().Make(0);
  return t;
}
cmsHTRANSFORM UnoptimisedTransform() {
  // The flag stops Little CMS from replacing the pipeline with a precomputed shortcut, so each
  // colour goes through its stages.
  static const cmsHTRANSFORM t = Profiles().Make(cmsFLAGS_NOOPTIMIZE);
  return t;
}
#endif

void BM_MatchColorsSrgbToRec2020(benchmark::State& state) {
  XformRecord* xform = Transform();
  if (xform == nullptr) {
    // SkipWithError only marks the run as failed; without the return the code below would go on
    // with a null transform.
    state.SkipWithError("profiles not installed");
    return;
  }
  const std::vector<ColorRecord> colors = RandomColors();
  std::vector<ColorRecord> out(colors.size());
  auto ours = [&] {
    ORX_MatchColors(BenchContext(), xform, colors.data(), out.data(), kBenchPixels);
    benchmark::ClobberMemory();
  };
  for (auto _ : state) ours();
  // Inverting the rate turns colours per second into seconds per colour: 10.5 ms for an iteration
  // of 2^20 colours reads as about 10 ns.
  state.counters["per_colour"] = benchmark::Counter(
      kBenchPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
#ifdef ORX_HAVE_LCMS2
  // The ratios, from runs of each side taken in turn.
  const double mine = SecondsPerRun(ours, 5);
  struct Side {
    const char* counter;
    cmsHTRANSFORM transform;
    int runs;
  };
  for (const Side& side : {Side{"ratio_to_default", DefaultTransform(), 5},
                           Side{"ratio_to_unoptimised", UnoptimisedTransform(), 1}}) {
    // A reference without a transform only loses its counter; the library's own time is still
    // reported.
    if (side.transform == nullptr) continue;
    const double theirs = SecondsPerRun(
        [&] {
          cmsDoTransform(side.transform, colors.data(), out.data(), kBenchPixels);
          benchmark::ClobberMemory();
        },
        side.runs);
    // Below 1 the library is the faster side: 8 ms against 10 ms gives 0.8.
    state.counters[side.counter] = mine / theirs;
  }
#endif
}

#ifdef ORX_HAVE_LCMS2
void BM_ReferenceSrgbToRec2020(benchmark::State& state, bool optimised) {
  const cmsHTRANSFORM transform = optimised ? DefaultTransform() : UnoptimisedTransform();
  if (transform == nullptr) {
    state.SkipWithError("profiles not installed");
    return;
  }
  const std::vector<ColorRecord> colors = RandomColors();
  std::vector<ColorRecord> out(colors.size());
  for (auto _ : state) {
    cmsDoTransform(transform, colors.data(), out.data(), kBenchPixels);
    benchmark::ClobberMemory();
  }
  state.counters["per_colour"] = benchmark::Counter(
      kBenchPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_ReferenceSrgbToRec2020, default, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferenceSrgbToRec2020, unoptimised, false)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_MatchColorsSrgbToRec2020)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orx::bench
