// Collapsed transforms on 8-bit pixmaps, the form users run on images: 4-megapixel buffers
// through ORX_MatchPixmap beside Little CMS's 8-bit transforms (default optimisation) of the
// same profiles on the same pixels, in one process on one thread. Each benchmark reports
// megapixels per second for both engines and the speed-up (Little CMS's time over ours);
// the in-place path is also set beside memcpy of the same buffer, and creation (open both
// profiles, create, dispose, close) beside Little CMS's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench_support.h"
#include "frame/library_api.h"
#include "record/xform.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace orx::bench {
namespace {

// 4194304 pixels, which the gradient lays out as 2048 rows of 2048.
constexpr uint32_t kPixels = 4u << 20;
constexpr char kSrgb[] = "/usr/share/color/icc/colord/sRGB.icc";
constexpr char kCmyk[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr char kWide[] = "/usr/share/color/icc/colord/WideGamutRGB.icc";

enum class Pixels { kRandom, kGradient };

// pixelBytes bytes per pixel; random bytes, or a smooth gradient whose neighbours repeat.
std::vector<uint8_t> MakePixels(uint32_t pixelBytes, Pixels kind) {
  // The seed is fixed, so both engines and repeated runs see the same bytes.
  std::vector<uint8_t> bytes(size_t{kPixels} * pixelBytes);
  if (kind == Pixels::kRandom) {
    std::mt19937 random(2026);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  }
  constexpr uint32_t kWidth = 2048;
  for (uint32_t p = 0; p < kPixels; ++p) {
    const uint32_t x = p % kWidth, y = p / kWidth;
    // The divisors keep each value within a byte: x and y reach 2047, giving 255, and their sum
    // reaches 4094, also giving 255. The pixel at x 100, y 40 becomes 12, 5, 8, 255.
    const uint8_t values[4] = {static_cast<uint8_t>(x / 8), static_cast<uint8_t>(y / 8),
                               static_cast<uint8_t>((x + y) / 16), 255};
    // Pixels of 3 bytes take the first three values; the modulo would repeat the four values in
    // wider pixels.
    for (uint32_t c = 0; c < pixelBytes; ++c) bytes[size_t{p} * pixelBytes + c] = values[c % 4];
  }
  return bytes;
}

// A run of pixels: channels right-aligned in pixels of pixelBytes bytes, as the in-place path
// of 4-byte pixels wants them.
PixmapDescriptor Run(uint8_t* base, uint16_t channels, uint16_t pixelBytes) {
  PixmapDescriptor d{};
  d.channelCount = channels;
  for (uint16_t c = 0; c < channels; ++c) {
    // Three channels in a 4-byte pixel start at base + 1 and leave the first byte unaddressed;
    // four channels start at base. pixelBytes must not be below channels, or the addresses would
    // begin before the buffer.
    d.channelAddress[c] = base + pixelBytes - channels + c;
    d.channelBits[c] = 8;
  }
  d.pixelCount = kPixels;
  d.pixelStride = pixelBytes;
  return d;
}

// One transform and the pixel layout it runs on. In place, the output lands in the source buffer,
// which is sized from inBytes, so outBytes must not be larger than inBytes.
struct Case {
  const char* source;
  const char* destination;
  const char* proof;  // a proofing target between them, or null
  uint32_t flags;
  uint16_t inChannels, outChannels;
  uint16_t inBytes, outBytes;  // per pixel
  bool inPlace;
  Pixels pixels;
};

// Returns null once the benchmark has been marked as skipped with the status, so a caller only has
// to return.
XformRecord* Create(benchmark::State& state, const Case& c) {
  ProfileLocation s = FileLocation(c.source), d = FileLocation(c.destination);
  // Without a proof this location merely repeats the source and is not used: the call below then
  // passes null in its place.
  ProfileLocation p = FileLocation(c.proof != nullptr ? c.proof : c.source);
  XformRecord* made = nullptr;
  const OrxStatus status =
      ORX_CreateColorMatchingXform(BenchContext(), &s, &d, c.proof != nullptr ? &p : nullptr, &made,
                                   nullptr, nullptr, c.flags, 1);
  if (status != ORX_OK) {
    char message[64];
    std::snprintf(message, sizeof message, "creation failed with status %u", status);
    state.SkipWithError(message);
    return nullptr;
  }
  return made;
}

#ifdef ORX_HAVE_LCMS2
// Names the Little CMS layout equal to the one Run describes. ARGB puts the unused byte first,
// which matches three channels right-aligned in 4 bytes. Layouts other than 8-bit pixels of 3 or 4
// bytes are not covered.
cmsUInt32Number Format(uint16_t channels, uint16_t bytes) {
  if (channels == 4) return TYPE_CMYK_8;
  return bytes == 4 ? TYPE_ARGB_8 : TYPE_RGB_8;
}

// Returns null when a profile does not open or the transform cannot be made; the caller then
// leaves out the comparison counters. The caller deletes a transform it receives.
cmsHTRANSFORM Reference(const Case& c) {
  cmsHPROFILE s = cmsOpenProfileFromFile(c.source, "r");
  cmsHPROFILE d = cmsOpenProfileFromFile(c.destination, "r");
  cmsHPROFILE p = c.proof != nullptr ? cmsOpenProfileFromFile(c.proof, "r") : nullptr;
  cmsHTRANSFORM t = nullptr;
  if (s != nullptr && d != nullptr && (c.proof == nullptr || p != nullptr)) {
    const cmsUInt32Number in = Format(c.inChannels, c.inBytes);
    const cmsUInt32Number out = Format(c.outChannels, c.outBytes);
    // Little CMS takes the proofing profile into account only when the soft-proofing flag is set;
    // without it the result would be a plain transform from source to destination.
    t = p != nullptr
            ? cmsCreateProofingTransform(s, in, d, out, p, INTENT_PERCEPTUAL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING)
            : cmsCreateTransform(s, in, d, out, INTENT_PERCEPTUAL, 0);
  }
  // A Little CMS transform does not need its profiles once created, so they are closed here on
  // success and failure alike.
  for (cmsHPROFILE h : {s, d, p}) {
    if (h != nullptr) cmsCloseProfile(h);
  }
  return t;
}
#endif

void SetRate(benchmark::State& state, const char* name, double secondsPerRun) {
  // Millions of pixels per second: a run of 0.01 s over the 4194304 pixels gives about 419.
  state.counters[name] = kPixels / secondsPerRun / 1e6;
}

// Times the match twice: in the benchmark loop for the usual report, then with SecondsPerRun to
// get figures that can be set against Little CMS and memcpy.
void BM_Collapsed(benchmark::State& state, Case c) {
  XformRecord* xform = Create(state, c);
  if (xform == nullptr) return;
  // Stays unmodified as the reference copy: in-place runs restore source from it, and Little CMS
  // reads it directly.
  const std::vector<uint8_t> input = MakePixels(c.inBytes, c.pixels);
  std::vector<uint8_t> source = input;
  std::vector<uint8_t> destination(c.inPlace ? 0 : size_t{kPixels} * c.outBytes);
  // In place, both descriptors point into the same buffer and destination stays empty.
  uint8_t* out = c.inPlace ? source.data() : destination.data();
  const PixmapDescriptor s = Run(source.data(), c.inChannels, c.inBytes);
  const PixmapDescriptor d = Run(out, c.outChannels, c.outBytes);
  OrxStatus status = ORX_OK;
  auto ours = [&] {
    status = ORX_MatchPixmap(BenchContext(), xform, &s, &d, nullptr, nullptr);
    benchmark::ClobberMemory();
  };
  for (auto _ : state) {
    // An in-place match overwrites its input, so the next iteration would otherwise convert
    // already converted pixels.
    if (c.inPlace) {
      state.PauseTiming();
      source = input;
      state.ResumeTiming();
    }
    ours();
  }
  if (status != ORX_OK) state.SkipWithError("ORX_MatchPixmap failed");
  // A collapsed transform is one table stage.
  state.counters["collapsed"] = xform->stageCount == 1 ? 1 : 0;
  // SecondsPerRun cannot pause its clock, so for in-place runs the restoring copy is timed on its
  // own and subtracted. If copy and match take 5 ms together and the copy alone 1 ms, the match
  // counts as 4 ms.
  const double mine = SecondsPerRun(
                          [&] {
                            if (c.inPlace) source = input;
                            ours();
                          },
                          3) -
                      (c.inPlace ? SecondsPerRun([&] { source = input; }, 3) : 0.0);
  SetRate(state, "ours_Mpix_s", mine);
  if (c.inPlace) {
    std::vector<uint8_t> copy(source.size());
    const double memcpyTime = SecondsPerRun(
        [&] {
          std::memcpy(copy.data(), source.data(), source.size());
          benchmark::ClobberMemory();
        },
        5);
    // A ratio of times: 2 means the match takes twice as long as copying the buffer.
    state.counters["over_memcpy"] = mine / memcpyTime;
  }
#ifdef ORX_HAVE_LCMS2
  // Pixels above 4 bytes are left out, as Format has no layout for them.
  if (c.inBytes <= 4 && c.outBytes <= 4 &&
      (c.outChannels == 4 || c.outBytes == c.inBytes || !c.inPlace)) {
    cmsHTRANSFORM reference = Reference(c);
    if (reference != nullptr) {
      // Little CMS writes to a separate buffer even where our path works in place, so there is no
      // restoring copy to subtract from its time.
      std::vector<uint8_t> theirs(size_t{kPixels} * c.outBytes);
      const double time = SecondsPerRun(
          [&] {
            cmsDoTransform(reference, input.data(), theirs.data(), kPixels);
            benchmark::ClobberMemory();
          },
          3);
      SetRate(state, "lcms_Mpix_s", time);
      // Above 1 when our engine is faster: 20 ms against 5 ms gives 4.
      state.counters["speedup"] = time / mine;
      cmsDeleteTransform(reference);
    }
  }
#endif
  (void)ORX_DisposeXform(BenchContext(), xform);
}

// Values for Case::flags, which Create passes on to the library unchanged.
constexpr uint32_t kCollapse = 2, kDirect = 1;
using P = Pixels;

// The braces follow the order of Case: source, destination, proof, flags, channels in and out,
// bytes per pixel in and out, in place, pixels. The macro is variadic, so the commas inside the
// braces do no harm.
BENCHMARK_CAPTURE(BM_Collapsed, srgb_to_cmyk_4byte_in_place,
                  Case{kSrgb, kCmyk, nullptr, kCollapse, 3, 4, 4, 4, true, P::kRandom})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Collapsed, srgb_to_cmyk_3to4,
                  Case{kSrgb, kCmyk, nullptr, kCollapse, 3, 4, 3, 4, false, P::kRandom})
    ->Unit(benchmark::kMillisecond);
// The same transform as the previous one on gradient pixels; the x / 8 value repeats for 8 pixels,
// so the gap between the two shows the effect of similar neighbours.
BENCHMARK_CAPTURE(BM_Collapsed, srgb_to_cmyk_3to4_gradient,
                  Case{kSrgb, kCmyk, nullptr, kCollapse, 3, 4, 3, 4, false, P::kGradient})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Collapsed, srgb_to_cmyk_4byte_in_place_gradient,
                  Case{kSrgb, kCmyk, nullptr, kCollapse, 3, 4, 4, 4, true, P::kGradient})
    ->Unit(benchmark::kMillisecond);
// Four channels fill the input pixel, but the three results go to its last three bytes.
BENCHMARK_CAPTURE(BM_Collapsed, cmyk_to_srgb_4byte_in_place,
                  Case{kCmyk, kSrgb, nullptr, kCollapse, 4, 3, 4, 4, true, P::kRandom})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Collapsed, cmyk_to_srgb_4to3,
                  Case{kCmyk, kSrgb, nullptr, kCollapse, 4, 3, 4, 3, false, P::kRandom})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Collapsed, srgb_to_wide_3byte,
                  Case{kSrgb, kWide, nullptr, kCollapse, 3, 3, 3, 3, false, P::kRandom})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Collapsed, srgb_to_wide_4byte,
                  Case{kSrgb, kWide, nullptr, kCollapse, 3, 3, 4, 4, false, P::kRandom})
    ->Unit(benchmark::kMillisecond);
// Source and destination are both sRGB, with the CMYK profile as the proofing target between them.
BENCHMARK_CAPTURE(BM_Collapsed, srgb_proof_cmyk_collapse_in_place,
                  Case{kSrgb, kSrgb, kCmyk, kCollapse, 3, 3, 4, 4, true, P::kRandom})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Collapsed, srgb_proof_cmyk_collapse_3byte,
                  Case{kSrgb, kSrgb, kCmyk, kCollapse, 3, 3, 3, 3, false, P::kRandom})
    ->Unit(benchmark::kMillisecond);
// Repeats the proofing case with kDirect in place of kCollapse, so the flag is the only difference
// between the pair.
BENCHMARK_CAPTURE(BM_Collapsed, srgb_proof_cmyk_direct_in_place,
                  Case{kSrgb, kSrgb, kCmyk, kDirect, 3, 3, 4, 4, true, P::kRandom})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Collapsed, srgb_proof_cmyk_direct_3byte,
                  Case{kSrgb, kSrgb, kCmyk, kDirect, 3, 3, 3, 3, false, P::kRandom})
    ->Unit(benchmark::kMillisecond);

// sRGB to WideGamutRGB as 16-bit colour lists, the matrix/TRC path at 16 bits.
void BM_SrgbToWide16(benchmark::State& state) {
  // Only the profiles and the flags matter here, since Create reads nothing else; the pixel layout
  // fields are placeholders.
  const Case c{kSrgb, kWide, nullptr, kCollapse, 3, 3, 8, 8, false, P::kRandom};
  XformRecord* xform = Create(state, c);
  if (xform == nullptr) return;
  std::vector<ColorRecord> colors(kPixels);
  std::mt19937 random(16);
  for (ColorRecord& color : colors) {
    // Fills each channel of the record over the full 16-bit range, whether or not the transform
    // uses it.
    for (uint16_t& v : color.channels) v = static_cast<uint16_t>(random());
  }
  std::vector<ColorRecord> out(colors.size());
  // Source and result are separate lists, so the input survives and needs no restoring between
  // runs.
  auto ours = [&] {
    (void)ORX_MatchColors(BenchContext(), xform, colors.data(), out.data(), kPixels);
    benchmark::ClobberMemory();
  };
  for (auto _ : state) ours();
  const double mine = SecondsPerRun(ours, 3);
  SetRate(state, "ours_Mpix_s", mine);
#ifdef ORX_HAVE_LCMS2
  cmsHPROFILE s = cmsOpenProfileFromFile(kSrgb, "r");
  cmsHPROFILE d = cmsOpenProfileFromFile(kWide, "r");
  if (s != nullptr && d != nullptr) {
    // The lists are passed to Little CMS as they are, which relies on a ColorRecord being exactly
    // four packed 16-bit values.
    cmsHTRANSFORM t = cmsCreateTransform(s, TYPE_RGBA_16, d, TYPE_RGBA_16, INTENT_PERCEPTUAL, 0);
    if (t != nullptr) {
      const double time = SecondsPerRun(
          [&] {
            cmsDoTransform(t, colors.data(), out.data(), kPixels);
            benchmark::ClobberMemory();
          },
          3);
      SetRate(state, "lcms_Mpix_s", time);
      state.counters["speedup"] = time / mine;
      cmsDeleteTransform(t);
    }
  }
  for (cmsHPROFILE h : {s, d}) {
    if (h != nullptr) cmsCloseProfile(h);
  }
#endif
  (void)ORX_DisposeXform(BenchContext(), xform);
}
BENCHMARK(BM_SrgbToWide16)->Unit(benchmark::kMillisecond);

// Creation: open both profiles, create the collapsed transform, dispose, close.
void BM_CreateCollapsed(benchmark::State& state) {
  // The handles start as null and each cleanup step tests its own, so a failure part way releases
  // just what was made. The transform goes first, then the profiles in reverse order of opening.
  auto ours = [] {
    ProfileLocation s = FileLocation(kSrgb), d = FileLocation(kCmyk);
    ProfileRecord* a = nullptr;
    ProfileRecord* b = nullptr;
    XformRecord* xform = nullptr;
    // The second profile is opened only if the first one was, and the transform is created only
    // with both open.
    if (ORX_OpenProfile(BenchContext(), &s, &a, ORX_MODE_READ_ONLY) == ORX_OK &&
        ORX_OpenProfile(BenchContext(), &d, &b, ORX_MODE_READ_ONLY) == ORX_OK) {
      (void)ORX_CreateColorMatchingXformFromProfileHandles(BenchContext(), a, b, nullptr, &xform,
                                                           nullptr, nullptr, kCollapse, 1);
    }
    if (xform != nullptr) (void)ORX_DisposeXform(BenchContext(), xform);
    if (b != nullptr) (void)ORX_CloseProfile(BenchContext(), b);
    if (a != nullptr) (void)ORX_CloseProfile(BenchContext(), a);
  };
  for (auto _ : state) ours();
#ifdef ORX_HAVE_LCMS2
  // Timed again outside the benchmark loop, with as many runs as Little CMS gets, so that the
  // ratio compares like with like.
  const double mine = SecondsPerRun(ours, 20);
  const double theirs = SecondsPerRun(
      [] {
        // Covers the same span as ours: opening both profiles, creating and deleting the
        // transform, and closing.
        cmsHPROFILE s = cmsOpenProfileFromFile(kSrgb, "r");
        cmsHPROFILE d = cmsOpenProfileFromFile(kCmyk, "r");
        if (s != nullptr && d != nullptr) {
          cmsHTRANSFORM t = cmsCreateTransform(s, TYPE_RGB_8, d, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
          if (t != nullptr) cmsDeleteTransform(t);
        }
        for (cmsHPROFILE h : {s, d}) {
          if (h != nullptr) cmsCloseProfile(h);
        }
      },
      20);
  // Seconds to milliseconds.
  state.counters["ours_ms"] = mine * 1e3;
  state.counters["lcms_ms"] = theirs * 1e3;
  state.counters["speedup"] = theirs / mine;
#endif
}
BENCHMARK(BM_CreateCollapsed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orx::bench
