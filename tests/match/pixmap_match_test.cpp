// The pixmap engines and exports: every layout and depth through identity-like transforms,
// the argument and descriptor checks in order, overlap in place, the in-place path on
// collapsed transforms, progress and cancellation, and failing allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "frame/context.h"
#include "match/pixmap.h"
#include "pixmap_test_support.h"
#include "stages/direct_rgb_table.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

// Only these four routes are covered. Through gives the expected value for plain samples on each
// of them, and PackedWordsKeepTheirFields has its own rule for packed words.
enum class Path { k8Bit, k11Bit, kPacked, kSelfSampling };
const char* PathName(Path p) {
  switch (p) {
    case Path::k8Bit:
      return "8-bit";
    case Path::k11Bit:
      return "11-bit";
    case Path::kPacked:
      return "packed";
    case Path::kSelfSampling:
      return "self-sampling";
  }
  return "";
}
// The route is picked by two separate settings: flags of 16 or 2 for the 11-bit and packed paths,
// and the selfSampling field for the last one. The 8-bit and self-sampling transforms both have
// flags of 0, so that field alone tells them apart.
XformRecord* PathTransform(TestContext& ctx, Path path, uint16_t inputs, uint16_t outputs) {
  const uint32_t flags = path == Path::k11Bit ? 16 : path == Path::kPacked ? 2 : 0;
  XformRecord* t = NewTestTransform(ctx, inputs, outputs, flags);
  t->selfSampling = path == Path::kSelfSampling ? 1 : 0;
  return t;
}

// What a sample becomes through a transform without stages, by the conversion rules.
uint32_t FloatTo8(double f) {
  // The negated comparison also catches NaN, for which every ordered comparison is false.
  // FillSource puts NaN in float sources, and it must come out as 0 here, because converting NaN
  // to an integer is undefined.
  if (!(f > 0.0)) f = 0.0;
  if (f > 1.0) f = 1.0;
  // Adding 0.5 before the truncating cast rounds to the nearest level: 0.5 gives 127.5 + 0.5 =
  // 128.
  return static_cast<uint32_t>(f * 255.0 + 0.5);
}
// The top three bits are repeated at the bottom so that full scale stays full scale: 255 gives
// 2040 | 7 = 2047, and 128 gives 1024 | 4 = 1028. A plain shift would stop at 2040.
uint32_t Expand8To11(uint32_t v) { return (v << 3) | (v >> 5); }
// The same bit repetition from 11 to 16 bits: 2047 gives 65504 | 31 = 65535, and 1028 gives 32896
// | 16 = 32912.
uint32_t Expand11To16(uint32_t v) { return ((v << 5) | (v >> 6)) & 0xFFFF; }
// Computes the exact value the destination must hold for source value s. The 12-bit and 16-bit
// depths both arrive as two-byte samples and share one rule, so a 12-bit pixmap is treated as
// using the whole 16-bit range.
double Through(Path path, uint32_t sampleBytes, double s) {
  // An 8-bit sample must survive each path unchanged, so the path does not matter here.
  if (sampleBytes == 1) return s;
  if (sampleBytes == 2) {
    const auto v = static_cast<uint32_t>(s);
    if (path == Path::kSelfSampling) return v;
    // The low five bits are lost and refilled from the top: 0x1234 is 4660, 4660 >> 5 is 145, and
    // that expands to 4640 | 2 = 4642.
    if (path == Path::k11Bit) return Expand11To16(v >> 5);
    // Only the high byte survives and is repeated in the low one: 0x1234 becomes 0x12 * 257 =
    // 0x1212.
    return (v >> 8) * 257;
  }
  // Floats are reduced to 8 bits on all four paths, self-sampling included, unlike 16-bit samples,
  // which self-sampling passes through whole.
  const uint32_t t = FloatTo8(s);
  // The quotient is narrowed to float because the destination stores floats and DestinationMatches
  // compares exactly. A double quotient would differ in its last bits.
  if (path == Path::k11Bit) return static_cast<float>(Expand11To16(Expand8To11(t)) / 65535.0);
  return static_cast<float>(t / 255.0);
}

// Samples are drawn channel by channel from a generator with a fixed seed, so the same seed and
// shape give the same pixels on each run.
void FillSource(TestPixmap& image, uint32_t seed) {
  std::mt19937 random(seed);
  for (size_t c = 0; c < image.places.size(); ++c) {
    for (uint32_t k = 0; k < image.geometry.count; ++k) {
      double value;
      if (image.sampleBytes == 1) {
        value = random() & 0xFF;
      } else if (image.sampleBytes == 2) {
        value = random() & 0xFFFF;
      } else {
        // Values run from -0.2 to 1.199, which exercises clamping at both ends. The cast to int
        // comes before the subtraction, since an unsigned difference would wrap for remainders
        // below 200.
        value = (static_cast<int>(random() % 1400) - 200) / 1000.0;
        // Pixels 5, 102, 199 and so on become NaN in each channel. The random number has already
        // been drawn, so the values that follow do not depend on this line.
        if (k % 97 == 5) value = std::numeric_limits<double>::quiet_NaN();
      }
      WriteSample(image.Sample(c, k), image.sampleBytes, value);
    }
  }
}

// Every destination sample is its source sample through the path's conversions.
::testing::AssertionResult DestinationMatches(TestPixmap& source, TestPixmap& destination,
                                              Path path) {
  for (size_t c = 0; c < destination.places.size(); ++c) {
    for (uint32_t k = 0; k < destination.geometry.count; ++k) {
      const double s = ReadSample(source.Sample(c, k), source.sampleBytes);
      const double expected = Through(path, source.sampleBytes, s);
      const double got = ReadSample(destination.Sample(c, k), destination.sampleBytes);
      // Exact comparison works because Through never returns NaN: float input is clamped by
      // FloatTo8 first. A NaN in the destination compares unequal to any value and is reported.
      if (got != expected) {
        return ::testing::AssertionFailure() << "channel " << c << " pixel " << k << ": source "
                                             << s << " gave " << got << ", not " << expected;
      }
    }
  }
  // Correct samples are not enough. This also catches writes to guard bytes, spare channels, row
  // tails and pixels outside the rectangle.
  if (!destination.OnlySamplesWritten()) {
    return ::testing::AssertionFailure() << "a byte besides the samples changed";
  }
  return ::testing::AssertionSuccess();
}

// The two functions belong together: places gives the channel offsets, and stride must be large
// enough that neighbouring pixels do not overlap at those offsets.
struct LayoutCase {
  const char* name;
  std::function<std::vector<ChannelPlace>(uint16_t channels, uint32_t sampleBytes)> places;
  // Pixel stride in bytes from the channel count and sample size.
  std::function<uint16_t(uint16_t channels, uint32_t sampleBytes)> stride;
};
// In the strided layout, three 2-byte channels give 6 + 6 + 2 - 1 = 13 bytes, and PixelOffset
// steps by 13 / 2 * 2 = 12. With 1-byte samples nothing is rounded. In the mixed layout both
// arenas use the full pixel stride, so each plane has gaps that must stay untouched.
const std::vector<LayoutCase>& Layouts() {
  static const std::vector<LayoutCase> layouts = {
      {"interleaved", Interleaved, [](uint16_t c, uint32_t b) { return uint16_t(c * b); }},
      {"interleaved with a spare channel", Interleaved,
       [](uint16_t c, uint32_t b) { return uint16_t((c + 1) * b); }},
      {"reversed", Reversed, [](uint16_t c, uint32_t b) { return uint16_t((c + 1) * b); }},
      {"planar", [](uint16_t c, uint32_t) { return Planar(c); },
       [](uint16_t, uint32_t b) { return uint16_t(b); }},
      {"mixed", Mixed, [](uint16_t c, uint32_t b) { return uint16_t(c * b); }},
      // Not a multiple of the sample size: rounded down.
      {"strided", Interleaved,
       [](uint16_t c, uint32_t b) { return uint16_t(c * b + 3 * b + b - 1); }},
  };
  return layouts;
}

Geometry RunGeometry(uint16_t stride) {
  Geometry g;
  g.count = 1100;  // two chunks
  g.pixelStride = stride;
  return g;
}
// Columns 3 to 9 of rows 2 onwards, rows 5 bytes longer than the rectangle's columns need,
// ending in a partial row.
Geometry RectGeometry(uint16_t stride, uint32_t count = 7 * 150 + 3) {
  // The default count is 1053: 150 full rows of seven pixels and a last row of three.
  Geometry g;
  g.count = count;
  g.pixelStride = stride;
  g.rect = true;
  g.firstRow = 2;
  g.firstColumn = 3;
  g.endColumn = 10;
  // With a stride of 3 a row is 35 bytes. Pixel 0 lies at 2 * 35 + 3 * 3 = 79, and pixel 7, the
  // first of the next row, at 3 * 35 + 9 = 114. The row stride is odd for any pixel stride, so the
  // alignment of multi-byte samples changes from row to row.
  g.rowStride = 10u * stride + 5;
  return g;
}

}  // namespace

// Runs each combination of path, depth, layout, channel count and geometry, and checks three
// things: the destination samples, the bytes around them, and that the source is unchanged.
TEST(PixmapRoundTrip, EveryLayoutDepthAndPathThroughBothDescriptorForms) {
  TestContext ctx;
  int cases = 0;
  for (const Path path : {Path::k8Bit, Path::k11Bit, Path::kPacked, Path::kSelfSampling}) {
    for (const uint16_t bits : {8, 12, 16, 32}) {
      for (const LayoutCase& layout : Layouts()) {
        for (uint16_t channels = 1; channels <= 10; ++channels) {
          if (bits == 32 && channels > 4) continue;
          for (const bool rect : {false, true}) {
            // A transform sampling itself walks every descriptor as a run.
            if (rect && path == Path::kSelfSampling) continue;
            // Must agree with the sample size TestPixmap works out from the depth, since the
            // channel offsets and the stride are computed from this one. 12 bits take two bytes in
            // both.
            const uint32_t sampleBytes = bits == 8 ? 1 : bits == 32 ? 4 : 2;
            const uint16_t stride = layout.stride(channels, sampleBytes);
            const Geometry g = rect ? RectGeometry(stride) : RunGeometry(stride);
            const std::string what = std::string(PathName(path)) + ", " + std::to_string(bits) +
                                     "-bit, " + layout.name + ", " + std::to_string(channels) +
                                     (rect ? " channels, rectangle" : " channels, run");
            // One transform serves both descriptor forms, so where both run, the Ext call gets a
            // transform that has already been used once.
            XformHolder transform(ctx, PathTransform(ctx, path, channels, channels));
            for (const bool ext : {false, true}) {
              // The plain descriptor has room for four channels, so wider pixmaps go through the
              // Ext form only.
              if (!ext && channels > 4) continue;
              TestPixmap source(g, bits, layout.places(channels, sampleBytes));
              TestPixmap destination(g, bits, layout.places(channels, sampleBytes));
              // The running case number is the seed, so each case has its own pixels and a failure
              // can be repeated.
              FillSource(source, static_cast<uint32_t>(cases));
              // A copy of the whole arenas, guard bytes included, so that any write to the source
              // shows up below.
              const auto before = source.arenas;
              OrxStatus status;
              if (ext) {
                const PixmapDescriptorExt in = source.Ext();
                const PixmapDescriptorExt out = destination.Ext();
                status = ORX_MatchPixmapExt(ctx, transform.get(), &in, &out, nullptr, nullptr);
              } else {
                const PixmapDescriptor in = source.Plain();
                const PixmapDescriptor out = destination.Plain();
                status = ORX_MatchPixmap(ctx, transform.get(), &in, &out, nullptr, nullptr);
              }
              ASSERT_EQ(status, ORX_OK) << what;
              ASSERT_TRUE(DestinationMatches(source, destination, path))
                  << what << (ext ? " (Ext)" : "");
              ASSERT_EQ(source.arenas, before) << what;
              ++cases;
            }
          }
        }
      }
    }
  }
  // The loops give 2100 cases: 600 for each of the first three paths and 300 for self-sampling,
  // which skips rectangles. The bound guards against a skip condition that quietly removes most of
  // them.
  EXPECT_GT(cases, 1000);
}

namespace {

// The shifts count from bit 0 of the word as the test loads it, and the stride is also the word
// size in bytes.
struct PackedCase {
  uint16_t bits[3];
  uint16_t stride;
  uint32_t mask[3];
  uint32_t shift[3];
};
// 5-5-5 uses bits 1 to 15 and leaves bit 0 spare, 10-10-10 uses bits 2 to 31 and leaves two spare,
// and 5-6-5 fills its word.
const PackedCase kPackedLayouts[] = {
    {{5, 5, 5}, 2, {31, 31, 31}, {11, 6, 1}},
    {{5, 6, 5}, 2, {31, 63, 31}, {11, 5, 0}},
    {{10, 10, 10}, 4, {1023, 1023, 1023}, {22, 12, 2}},
};

// A 10-bit field through the 8-bit route: to the nearest of 256 levels and back.
uint32_t TenBitThroughEight(uint32_t f) {
  // A field of 512 gives 127.6, rounded to level 128, and 128 * 1023 / 255 is 513.5, rounded to
  // 514. A field of 1 falls to level 0 and comes back as 0.
  const auto v = static_cast<uint32_t>(f * 255 / 1023.0 + 0.5);
  return static_cast<uint32_t>(v * 1023 / 255.0 + 0.5);
}

}  // namespace

TEST(PixmapRoundTrip, PackedWordsKeepTheirFields) {
  TestContext ctx;
  for (const PackedCase& layout : kPackedLayouts) {
    for (const Path path : {Path::k8Bit, Path::k11Bit, Path::kPacked, Path::kSelfSampling}) {
      for (const bool rect : {false, true}) {
        for (const bool ext : {false, true}) {
          const Geometry g = rect ? RectGeometry(layout.stride) : RunGeometry(layout.stride);
          if (rect && path == Path::kSelfSampling) continue;
          // A single place with the word size given makes the whole word one sample. Sample(0, k)
          // then addresses word k, and OnlySamplesWritten accepts writes to all bytes of it.
          TestPixmap source(g, layout.bits[0], {{0, 0}}, layout.stride);
          TestPixmap destination(g, layout.bits[0], {{0, 0}}, layout.stride);
          std::mt19937 random(7);
          for (uint32_t k = 0; k < g.count; ++k) {
            // Spare bits are random too, so the check that they come out as 0 would notice a word
            // that was simply copied.
            uint32_t word = random();
            if (layout.stride == 2) word &= 0xFFFF;
            std::memcpy(source.Sample(0, k), &word, layout.stride);
          }
          XformHolder transform(ctx, PathTransform(ctx, path, 3, 3));
          // Turns the one-channel descriptor of the test pixmap into a packed one with three
          // channels. Only channel 0 has an address; the other two stay null because all fields
          // share a word. The descriptor is taken by value, so one lambda serves both types.
          auto describe = [&](TestPixmap& image, auto d) {
            d.channelCount = 3;
            for (int c = 0; c < 3; ++c) d.channelBits[c] = layout.bits[c];
            d.layoutSelector = 1;
            (void)image;
            return d;
          };
          OrxStatus status;
          if (ext) {
            const auto in = describe(source, source.Ext());
            const auto out = describe(destination, destination.Ext());
            status = ORX_MatchPixmapExt(ctx, transform.get(), &in, &out, nullptr, nullptr);
          } else {
            const auto in = describe(source, source.Plain());
            const auto out = describe(destination, destination.Plain());
            status = ORX_MatchPixmap(ctx, transform.get(), &in, &out, nullptr, nullptr);
          }
          ASSERT_EQ(status, ORX_OK);
          const bool tenBits = layout.bits[0] == 10;
          for (uint32_t k = 0; k < g.count; ++k) {
            // Both words start at 0 because a two-byte layout fills only half of them.
            uint32_t in = 0;
            uint32_t out = 0;
            std::memcpy(&in, source.Sample(0, k), layout.stride);
            std::memcpy(&out, destination.Sample(0, k), layout.stride);
            for (int c = 0; c < 3; ++c) {
              const uint32_t f = (in >> layout.shift[c]) & layout.mask[c];
              // Five and six bits survive a trip through 8 bits, so those fields must come back
              // exactly. Ten bits survive only the 11-bit path; the other three, packed and
              // self-sampling included, round through 256 levels.
              const uint32_t expected = tenBits && path != Path::k11Bit ? TenBitThroughEight(f) : f;
              ASSERT_EQ((out >> layout.shift[c]) & layout.mask[c], expected)
                  << layout.bits[1] << " " << PathName(path) << " pixel " << k;
            }
            // Spare bits are written as 0.
            uint32_t fieldBits = 0;
            // For 5-5-5 the fields cover 0xFFFE, so bit 0 is the one checked; for 10-10-10 they
            // cover 0xFFFFFFFC.
            for (int c = 0; c < 3; ++c) fieldBits |= layout.mask[c] << layout.shift[c];
            ASSERT_EQ(out & ~fieldBits, 0u);
          }
          ASSERT_TRUE(destination.OnlySamplesWritten());
        }
      }
    }
  }
}

// Several cases carry more than one fault, and the expected status shows which check must come
// first. A kind of 2 with a gamut-check transform reports the pixmap, and 99 results with a
// matching transform reports the count. Reordering the checks in the library breaks these cases.
TEST(PixmapExports, StatusesInTheirOrder) {
  TestContext ctx;
  XformHolder match(ctx, NewTestTransform(ctx, 3, 3));
  XformHolder gamut(ctx, NewTestTransform(ctx, 3, 1, 0, 0, icc::kSpaceRgb, space::kGamutCheck));
  XformHolder wide(ctx, NewTestTransform(ctx, 5, 5, 0, 1, Sig("5CLR"), Sig("5CLR")));
  Geometry g = RunGeometry(3);
  g.count = 100;
  TestPixmap image(g, 8, Interleaved(3, 1));
  TestPixmap image5(g, 8, Interleaved(5, 1));
  std::vector<uint8_t> results(100, 0);
  const PixmapDescriptor good = image.Plain();
  const PixmapDescriptorExt goodExt = image.Ext();
  CheckResultBitmap bitmap{};
  bitmap.resultBuffer = results.data();
  bitmap.pixelCount = 100;
  Context* none = nullptr;
  XformRecord* noXform = nullptr;
  // Copies the good descriptor and applies one change, so the edited field is the only difference.
  // The copy still points at the same image memory.
  auto edit = [&](std::function<void(PixmapDescriptor&)> change) {
    PixmapDescriptor d = good;
    change(d);
    return d;
  };
  struct Case {
    const char* what;
    std::function<OrxStatus()> call;
    OrxStatus expected;
  };
  const PixmapDescriptor kind2 = edit([](PixmapDescriptor& d) { d.kind = 2; });
  const PixmapDescriptor two = edit([](PixmapDescriptor& d) { d.channelCount = 2; });
  // Only the count grows, not the memory behind it, so the mismatch must be found before any pixel
  // is touched.
  const PixmapDescriptor longer = edit([](PixmapDescriptor& d) { d.pixelCount = 101; });
  const PixmapDescriptor nullChannel =
      edit([](PixmapDescriptor& d) { d.channelAddress[1] = nullptr; });
  // All three depths are 0, so they are equal to each other and the case cannot be mistaken for
  // unequal depths, which have a different status.
  const PixmapDescriptor depth0 =
      edit([](PixmapDescriptor& d) { d.channelBits[0] = d.channelBits[1] = d.channelBits[2] = 0; });
  const PixmapDescriptor unequal = edit([](PixmapDescriptor& d) { d.channelBits[2] = 16; });
  // The end column lies before the first one, so the unsigned width 4 - 9 would wrap to
  // 4294967291.
  const PixmapDescriptor reversedRect = edit([](PixmapDescriptor& d) {
    d.rectMode = 1;
    d.firstColumn = 9;
    d.endColumn = 4;
  });
  // One column and 100 pixels make 100 rows, starting at row 2^32 - 1 with a row stride of 2^32 -
  // 1 bytes. The first row's offset still fits in 64 bits, but the last row's, (2^32 + 98) * (2^32
  // - 1), exceeds 2^64.
  const PixmapDescriptor wraps = edit([](PixmapDescriptor& d) {
    d.rectMode = 1;
    d.endColumn = 1;
    d.firstRow = 0xFFFFFFFFu;
    d.rowStride = 0xFFFFFFFFu;
  });
  const PixmapDescriptor empty = edit([](PixmapDescriptor& d) { d.pixelCount = 0; });
  // The addresses and depths stay null and 0, so the expected status also shows that the channel
  // limit is checked before either of them.
  PixmapDescriptor five{};
  five.kind = 1;
  five.channelCount = 5;
  five.pixelCount = 100;
  CheckResultBitmap shortBitmap = bitmap;
  shortBitmap.pixelCount = 99;
  CheckResultBitmap nullResults = bitmap;
  nullResults.resultBuffer = nullptr;
  // Describes the same memory as the source. No matching case here both succeeds and has pixels,
  // so the image must stay as it was throughout.
  PixmapDescriptor out = image.Plain();
  // The lambdas capture by reference and run only in the loop below, which lets the loop record
  // the state before each call.
  const Case cases[] = {
      {"no transform, no context",
       [&] { return ORX_MatchPixmap(none, noXform, &good, &out, nullptr, nullptr); },
       ORX_ERR_NO_XFORM},
      {"no context",
       [&] { return ORX_MatchPixmap(none, match.get(), &good, &out, nullptr, nullptr); },
       ORX_ERR_NO_CONTEXT},
      {"no source",
       [&] { return ORX_MatchPixmap(ctx, match.get(), nullptr, nullptr, nullptr, nullptr); },
       ORX_ERR_BAD_ARGUMENT},
      {"no destination",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &good, nullptr, nullptr, nullptr); },
       ORX_ERR_BAD_ARGUMENT},
      {"kind 2", [&] { return ORX_MatchPixmap(ctx, gamut.get(), &good, &kind2, nullptr, nullptr); },
       ORX_ERR_PIXMAP_MISMATCH},
      {"gamut-check transform",
       [&] { return ORX_MatchPixmap(ctx, gamut.get(), &two, &good, nullptr, nullptr); },
       ORX_ERR_XFORM_KIND},
      {"channel count",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &two, &out, nullptr, nullptr); },
       ORX_ERR_PIXMAP_MISMATCH},
      {"pixel counts 100 and 101",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &good, &longer, nullptr, nullptr); },
       ORX_ERR_PIXMAP_MISMATCH},
      {"five channels",
       [&] { return ORX_MatchPixmap(ctx, wide.get(), &five, &five, nullptr, nullptr); },
       ORX_ERR_NOT_SUPPORTED},
      {"null channel address",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &good, &nullChannel, nullptr, nullptr); },
       ORX_ERR_BAD_ARGUMENT},
      {"depth 0",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &depth0, &out, nullptr, nullptr); },
       ORX_ERR_PIXMAP_MISMATCH},
      {"reversed rectangle",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &reversedRect, &out, nullptr, nullptr); },
       ORX_ERR_PIXMAP_MISMATCH},
      {"unequal depths",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &good, &unequal, nullptr, nullptr); },
       ORX_ERR_UNSUPPORTED_VARIANT},
      {"wrapping rows",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &good, &wraps, nullptr, nullptr); },
       ORX_ERR_PIXMAP_MISMATCH},
      {"no pixels",
       [&] { return ORX_MatchPixmap(ctx, match.get(), &empty, &empty, nullptr, nullptr); }, ORX_OK},
      {"check: no transform",
       [&] { return ORX_CheckPixmap(none, noXform, &good, &bitmap, nullptr, nullptr); },
       ORX_ERR_NO_XFORM},
      {"check: no context",
       [&] { return ORX_CheckPixmap(none, gamut.get(), &good, &bitmap, nullptr, nullptr); },
       ORX_ERR_NO_CONTEXT},
      {"check: no source",
       [&] { return ORX_CheckPixmap(ctx, gamut.get(), nullptr, &bitmap, nullptr, nullptr); },
       ORX_ERR_BAD_ARGUMENT},
      {"check: no bitmap",
       [&] { return ORX_CheckPixmap(ctx, gamut.get(), &good, nullptr, nullptr, nullptr); },
       ORX_ERR_BAD_ARGUMENT},
      {"check: 99 results for 100 pixels",
       [&] { return ORX_CheckPixmap(ctx, match.get(), &good, &shortBitmap, nullptr, nullptr); },
       ORX_ERR_CHECK_COUNT},
      {"check: matching transform",
       [&] { return ORX_CheckPixmap(ctx, match.get(), &good, &bitmap, nullptr, nullptr); },
       ORX_ERR_XFORM_KIND},
      {"check: channel count",
       [&] { return ORX_CheckPixmap(ctx, gamut.get(), &two, &bitmap, nullptr, nullptr); },
       ORX_ERR_PIXMAP_MISMATCH},
      {"check: no result buffer",
       [&] { return ORX_CheckPixmap(ctx, gamut.get(), &good, &nullResults, nullptr, nullptr); },
       ORX_ERR_BAD_ARGUMENT},
      {"check", [&] { return ORX_CheckPixmap(ctx, gamut.get(), &good, &bitmap, nullptr, nullptr); },
       ORX_OK},
      {"Ext: no transform",
       [&] { return ORX_MatchPixmapExt(none, noXform, &goodExt, &goodExt, nullptr, nullptr); },
       ORX_ERR_NO_XFORM},
      {"Ext: no destination",
       [&] { return ORX_MatchPixmapExt(ctx, match.get(), &goodExt, nullptr, nullptr, nullptr); },
       ORX_ERR_BAD_ARGUMENT},
      {"Ext: check 99 results",
       [&] {
         return ORX_CheckPixmapExt(ctx, gamut.get(), &goodExt, &shortBitmap, nullptr, nullptr);
       },
       ORX_ERR_CHECK_COUNT},
      {"Ext: check",
       [&] { return ORX_CheckPixmapExt(ctx, gamut.get(), &goodExt, &bitmap, nullptr, nullptr); },
       ORX_OK},
  };
  // The image is never filled, so all its samples are still kGuardByte, and that is the value a
  // successful check leaves in the results.
  for (const Case& c : cases) {
    // Cleared for each case, because an earlier successful check leaves its values behind.
    std::fill(results.begin(), results.end(), 0);
    const auto destinationBefore = image.arenas;
    const uint64_t allocations = ctx.allocator().allocations();
    EXPECT_EQ(c.call(), c.expected) << c.what;
    // A call with no pixels returns ORX_OK but must leave no more trace than a rejected one: no
    // allocation and no result written.
    if (c.expected != ORX_OK || std::string(c.what) == "no pixels") {
      EXPECT_EQ(ctx.allocator().allocations(), allocations) << c.what << " allocated";
      EXPECT_EQ(results, std::vector<uint8_t>(100, 0)) << c.what;
    } else if (std::string(c.what).find("check") != std::string::npos) {
      // No stages: the one output channel is the source's last channel.
      EXPECT_EQ(results, std::vector<uint8_t>(100, kGuardByte)) << c.what;
    }
    EXPECT_EQ(image.arenas, destinationBefore) << c.what;
    // Whatever a successful call allocates must be released again before it returns.
    EXPECT_EQ(ctx.liveBlocks(), 3u) << c.what;  // the three transforms
  }
}

// These exports take no context argument, so the records are made in the default context here
// instead of in a TestContext.
TEST(PixmapExports, PlainFormsRunOnTheDefaultContext) {
  Context* context = DefaultContext();
  ASSERT_NE(context, nullptr);
  XformRecord* match = NewXformRecord(context);
  XformRecord* gamut = NewXformRecord(context);
  ASSERT_NE(match, nullptr);
  ASSERT_NE(gamut, nullptr);
  // One channel in and one out without stages makes both transforms copy their input, so the
  // expected bytes below are simply the source bytes.
  match->inputChannels = match->outputChannels = gamut->inputChannels = 1;
  gamut->outputChannels = 1;
  match->kind = 1;
  uint8_t in[4] = {1, 2, 3, 4};
  uint8_t out[4] = {};
  PixmapDescriptor source{};
  source.kind = 1;
  source.channelCount = 1;
  source.channelAddress[0] = in;
  source.pixelCount = 4;
  source.channelBits[0] = 8;
  source.pixelStride = 1;
  PixmapDescriptor destination = source;
  destination.channelAddress[0] = out;
  EXPECT_EQ(ORXMatchPixmap(match, &source, &destination, nullptr, nullptr), ORX_OK);
  EXPECT_EQ(out[3], 4);
  PixmapDescriptorExt sourceExt{};
  sourceExt.kind = 1;
  sourceExt.channelCount = 1;
  sourceExt.channelAddress[0] = in;
  sourceExt.pixelCount = 4;
  sourceExt.channelBits[0] = 8;
  sourceExt.pixelStride = 1;
  PixmapDescriptorExt destinationExt = sourceExt;
  destinationExt.channelAddress[0] = out;
  // One source byte changes before each later call. The output buffer is reused, so without the
  // change a call that wrote nothing would still pass on the previous result.
  in[2] = 9;
  EXPECT_EQ(ORXMatchPixmapExt(match, &sourceExt, &destinationExt, nullptr, nullptr), ORX_OK);
  EXPECT_EQ(out[2], 9);
  CheckResultBitmap bitmap{};
  // The check results go to the buffer that the matches wrote to; out[1] holds 2 until the check
  // replaces it with 7.
  bitmap.resultBuffer = out;
  bitmap.pixelCount = 4;
  in[1] = 7;
  EXPECT_EQ(ORXCheckPixmap(gamut, &source, &bitmap, nullptr, nullptr), ORX_OK);
  EXPECT_EQ(out[1], 7);
  in[0] = 5;
  EXPECT_EQ(ORXCheckPixmapExt(gamut, &sourceExt, &bitmap, nullptr, nullptr), ORX_OK);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(ORXMatchPixmap(nullptr, &source, &destination, nullptr, nullptr), ORX_ERR_NO_XFORM);
  // The calls above are tested with EXPECT, which carries on after a failure, so both records are
  // still freed, in the context that made them.
  FreeXformRecord(context, match);
  FreeXformRecord(context, gamut);
}
