// Per-channel curve stages: integer, neutral-preserving and float members.
#include "stages/curve_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/context.h"
#include "support/test_alloc.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

using namespace orx;
using orx::test::TestContext;

namespace {

// A distinct curve per channel: entry v of channel c.
uint16_t CurveEntry(unsigned c, uint32_t v) {
  // Channel c multiplies by c + 2 and adds 97c + 1, so code 40 gives 81 in channel 0 and 218 in
  // channel 1. At any code two channels differ, and an entry never equals its own code, so a slot
  // read from the wrong curve or left unmapped shows up. The largest value used, channel 9 at code
  // 2047, is 23391, so the cast to 16 bits loses nothing.
  return static_cast<uint16_t>(v * (c + 2) + 97 * c + 1);
}

// Lays the curves out one channel after another, each with 2^inputBits entries. The caller owns
// the block until a prepare succeeds; from then on the stage's dispose frees it. Returns null when
// the allocation fails, which the failing-allocator test relies on.
uint16_t* MakeCurveTable(Context* context, unsigned channels, unsigned inputBits) {
  const uint32_t entries = 1u << inputBits;
  // Two bytes per entry: 10 channels at 11 bits take 10 * 2048 * 2 = 40960 bytes.
  auto* table = static_cast<uint16_t*>(Allocate(context, uint64_t{channels} * entries * 2));
  if (table == nullptr) return nullptr;
  for (unsigned c = 0; c < channels; ++c) {
    for (uint32_t v = 0; v < entries; ++v) table[c * entries + v] = CurveEntry(c, v);
  }
  return table;
}

// One row of the test tables. The three functions must belong together, and channels must match
// the count that apply works on, because it sizes both the table and the pixels.
struct CurveMember {
  const char* name;
  unsigned channels;
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
};

// The integer members, 4-slot and 10-slot, with and without differing bits.
const CurveMember kIntegerMembers[] = {
    {"Curves1", 1, &PrepareChannelCurves, &ApplyChannelCurves1, &DisposeChannelCurves},
    {"Curves3", 3, &PrepareChannelCurves, &ApplyChannelCurves3, &DisposeChannelCurves},
    {"Curves4", 4, &PrepareChannelCurves, &ApplyChannelCurves4, &DisposeChannelCurves},
    {"Curves5", 5, &PrepareChannelCurves, &ApplyChannelCurves5, &DisposeChannelCurves},
    {"Curves7", 7, &PrepareChannelCurves, &ApplyChannelCurves7, &DisposeChannelCurves},
    {"Curves10", 10, &PrepareChannelCurves, &ApplyChannelCurves10, &DisposeChannelCurves},
    {"Shared1", 1, &PrepareChannelCurvesWithShared, &ApplyChannelCurvesWithShared1,
     &DisposeChannelCurvesWithShared},
    {"Shared3", 3, &PrepareChannelCurvesWithShared, &ApplyChannelCurvesWithShared3,
     &DisposeChannelCurvesWithShared},
    {"Shared4", 4, &PrepareChannelCurvesWithShared, &ApplyChannelCurvesWithShared4,
     &DisposeChannelCurvesWithShared},
    {"Shared6", 6, &PrepareChannelCurvesWithShared, &ApplyChannelCurvesWithShared6,
     &DisposeChannelCurvesWithShared},
    {"Shared10", 10, &PrepareChannelCurvesWithShared, &ApplyChannelCurvesWithShared10,
     &DisposeChannelCurvesWithShared},
};

// These go through the plain ChannelCurvesParams branch of PrepareMember, with the same 16-bit
// tables as the integer members; only the pixels are float.
const CurveMember kFloatMembers[] = {
    {"Float1", 1, &PrepareCurveTablesFloat, &ApplyCurveTablesFloat1, &DisposeCurveTablesFloat},
    {"Float3", 3, &PrepareCurveTablesFloat, &ApplyCurveTablesFloat3, &DisposeCurveTablesFloat},
    {"Float4", 4, &PrepareCurveTablesFloat, &ApplyCurveTablesFloat4, &DisposeCurveTablesFloat},
    {"Float5", 5, &PrepareCurveTablesFloat, &ApplyCurveTablesFloat5, &DisposeCurveTablesFloat},
    {"Float8", 8, &PrepareCurveTablesFloat, &ApplyCurveTablesFloat8, &DisposeCurveTablesFloat},
    {"Float10", 10, &PrepareCurveTablesFloat, &ApplyCurveTablesFloat10, &DisposeCurveTablesFloat},
};

// Both records forms of the prepares; the bits record carries different output bits.
void* PrepareMember(Context* context, const CurveMember& m, uint16_t* table, unsigned bits,
                    OrxStatus* status) {
  void* data = nullptr;
  // A prepare takes its record untyped, so the record has to be chosen by the function's identity.
  // A new member whose prepare expects the bits record must be added to this condition.
  if (m.prepare == &PrepareChannelCurvesWithShared) {
    // The output bits stay at 11 whatever the input bits are. They do not limit the mapped values:
    // with 11 input bits, channel 9 of pixel 0 has code 279, and its entry 3943 is expected back
    // whole although it exceeds 2047.
    const ChannelCurvesBitsParams p{table, static_cast<uint16_t>(m.channels),
                                    static_cast<uint16_t>(bits), 11};
    *status = m.prepare(context, &p, &data);
  } else {
    const ChannelCurvesParams p{table, static_cast<uint16_t>(m.channels),
                                static_cast<uint16_t>(bits)};
    *status = m.prepare(context, &p, &data);
  }
  return data;
}

// Fills the slots in front of the channels. It is larger than any input code or curve entry used
// here, so it cannot be mistaken for either.
constexpr uint16_t kSentinel = 0xBEEF;

}  // namespace

TEST(ChannelCurves, IntegerMembersMapTheirSlotsOnly) {
  for (const CurveMember& m : kIntegerMembers) {
    for (unsigned bits : {8u, 11u}) {
      for (uint16_t count : {uint16_t{0}, uint16_t{1}, kChunkPixels}) {
        SCOPED_TRACE(testing::Message() << m.name << " bits " << bits << " count " << count);
        TestContext ctx;
        uint16_t* table = MakeCurveTable(ctx, m.channels, bits);
        OrxStatus status = 1;
        void* data = PrepareMember(ctx, m, table, bits, &status);
        ASSERT_EQ(status, ORX_OK);
        const unsigned slots = SlotsForChannels(m.channels);
        // Channels sit at the end of the pixel: three channels in four slots start at slot 1, and
        // the slots before them must pass through unchanged.
        const unsigned first = slots - m.channels;
        const uint32_t mask = (1u << bits) - 1;
        // The buffer holds a full chunk even when count is 0 or 1, so that writes beyond count are
        // caught.
        std::vector<uint16_t> pixels(size_t{kChunkPixels} * slots, kSentinel);
        for (size_t i = 0; i < kChunkPixels; ++i) {
          for (unsigned c = 0; c < m.channels; ++c) {
            // The step of 31 gives the channels of one pixel different codes, and the mask keeps
            // each code inside the table. With 8 bits, pixel 10 and channel 8 give 70 + 248 = 318,
            // which becomes 62.
            pixels[i * slots + first + c] = static_cast<uint16_t>((i * 7 + c * 31) & mask);
          }
        }
        const std::vector<uint16_t> before = pixels;
        EXPECT_EQ(m.apply(ctx, pixels.data(), data, count), ORX_OK);
        for (size_t i = 0; i < kChunkPixels; ++i) {
          for (unsigned s = 0; s < slots; ++s) {
            const uint16_t in = before[i * slots + s];
            const bool mapped = i < count && s >= first;
            ASSERT_EQ(pixels[i * slots + s], mapped ? CurveEntry(s - first, in) : in)
                << "pixel " << i << " slot " << s;
          }
        }
        EXPECT_EQ(m.dispose(ctx, data), ORX_OK);
        // The test never releases the table itself, so zero live blocks also proves that dispose
        // freed it.
        EXPECT_EQ(ctx.liveBlocks(), 0u);
      }
    }
  }
}

TEST(ChannelCurves, ThreeChannelTablesAreChannelMajor) {
  // With 8 input bits channel 2 reads from index 512 on.
  TestContext ctx;
  auto* table = static_cast<uint16_t*>(Allocate(ctx, 3 * 256 * 2));
  // Each entry holds its own index, so an output tells directly which position of the table was
  // read.
  for (int i = 0; i < 3 * 256; ++i) table[i] = static_cast<uint16_t>(i);
  const ChannelCurvesParams p{table, 3, 8};
  void* data = nullptr;
  ASSERT_EQ(PrepareChannelCurves(ctx, &p, &data), ORX_OK);
  // Entries counts one channel's curve, not the 768 values of the whole table.
  EXPECT_EQ(static_cast<ChannelCurvesData*>(data)->entries, 256u);
  // Code 0 in the three channels reads the first entry of each curve, which gives the offsets 0,
  // 256 and 512. Slot 0 holds 9 to show that it is not mapped.
  WorkPixel4 px{{9, 0, 0, 0}};
  ASSERT_EQ(ApplyChannelCurves3(ctx, &px, data, 1), ORX_OK);
  EXPECT_EQ(px.slot[0], 9);
  EXPECT_EQ(px.slot[1], 0);
  EXPECT_EQ(px.slot[2], 256);
  EXPECT_EQ(px.slot[3], 512);
  DisposeChannelCurves(ctx, data);
}

TEST(ChannelCurves, SkipNeutralLeavesEqualTriplesAlone) {
  TestContext ctx;
  uint16_t* table = MakeCurveTable(ctx, 3, 8);
  const ChannelCurvesParams p{table, 3, 8};
  void* data = nullptr;
  ASSERT_EQ(PrepareChannelCurves(ctx, &p, &data), ORX_OK);
  struct Case {
    WorkPixel4 in;
    WorkPixel4 out;
  };
  // Neutral means that slots 1 to 3 are exactly equal; slot 0 has no part in it. A difference of
  // one is enough to map the pixel: 40, 40, 41 becomes 81, 218, 359. In the third case only the
  // middle slot differs, so comparing the first and last channel alone would wrongly keep it.
  const Case cases[] = {
      {{{5, 40, 40, 40}}, {{5, 40, 40, 40}}},  // the curves differ at 40, the pixel is kept
      {{{5, 40, 40, 41}}, {{5, CurveEntry(0, 40), CurveEntry(1, 40), CurveEntry(2, 41)}}},
      {{{0, 0, 255, 0}}, {{0, CurveEntry(0, 0), CurveEntry(1, 255), CurveEntry(2, 0)}}},
      {{{7, 255, 255, 255}}, {{7, 255, 255, 255}}},
  };
  for (const Case& c : cases) {
    WorkPixel4 px = c.in;
    ASSERT_EQ(ApplyChannelCurves3SkipNeutral(ctx, &px, data, 1), ORX_OK);
    EXPECT_EQ(std::memcmp(&px, &c.out, sizeof px), 0)
        << px.slot[0] << " " << px.slot[1] << " " << px.slot[2] << " " << px.slot[3];
  }
  // A full chunk of alternating neutral and coloured pixels.
  std::vector<WorkPixel4> chunk(kChunkPixels);
  // The cases repeat as neutral, coloured, coloured, neutral, so the decision has to be made anew
  // for each pixel. The 4 here and below is the number of cases and must grow with the list.
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = cases[i % 4].in;
  ASSERT_EQ(ApplyChannelCurves3SkipNeutral(ctx, chunk.data(), data, kChunkPixels), ORX_OK);
  for (size_t i = 0; i < chunk.size(); ++i) {
    ASSERT_EQ(std::memcmp(&chunk[i], &cases[i % 4].out, sizeof(WorkPixel4)), 0) << i;
  }
  EXPECT_EQ(DisposeChannelCurves(ctx, data), ORX_OK);
}

TEST(ChannelCurves, FloatMembersRoundIntoTheTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    uint32_t index;  // into an 8-bit table
  };
  // Nearest entry; values outside the table (from out-of-range earlier stages) read its ends.
  const Case cases[] = {{254.5f, 255}, {254.49f, 254}, {-0.7f, 0},    {0.0f, 0},
                        {17.5f, 18},   {255.0f, 255},  {300.0f, 255}, {inf, 255},
                        {-inf, 0},     {nan, 0},       {1e30f, 255}};
  const size_t kinds = std::size(cases);
  for (const CurveMember& m : kFloatMembers) {
    for (uint16_t count : {uint16_t{0}, uint16_t{1}, kChunkPixelsFloat}) {
      SCOPED_TRACE(testing::Message() << m.name << " count " << count);
      TestContext ctx;
      uint16_t* table = MakeCurveTable(ctx, m.channels, 8);
      OrxStatus status = 1;
      void* data = PrepareMember(ctx, m, table, 8, &status);
      ASSERT_EQ(status, ORX_OK);
      const unsigned slots = SlotsForChannels(m.channels);
      const unsigned first = slots - m.channels;
      std::vector<float> pixels(size_t{kChunkPixelsFloat} * slots, -5.0f);
      for (size_t i = 0; i < kChunkPixelsFloat; ++i) {
        for (unsigned c = 0; c < m.channels; ++c) {
          // Shifting the cases by one per pixel and per channel brings every kind of input to
          // every channel over any 11 consecutive pixels.
          pixels[i * slots + first + c] = cases[(i + c) % kinds].in;
        }
      }
      const std::vector<float> before = pixels;
      ASSERT_EQ(m.apply(ctx, pixels.data(), data, count), ORX_OK);
      for (size_t i = 0; i < kChunkPixelsFloat; ++i) {
        for (unsigned s = 0; s < slots; ++s) {
          const float got = pixels[i * slots + s];
          if (i >= count || s < first) {
            // Compared as bytes because untouched pixels may hold NaN, which is not equal to
            // itself.
            ASSERT_TRUE(std::memcmp(&got, &before[i * slots + s], sizeof got) == 0)
                << i << " " << s;
          } else {
            const Case& c = cases[(i + s - first) % kinds];
            // Exact comparison is right here: the entries are whole numbers far below 2^24, which
            // a float holds without rounding.
            ASSERT_EQ(got, float(CurveEntry(s - first, c.index)))
                << "input " << c.in << " slot " << s;
          }
        }
      }
      EXPECT_EQ(m.dispose(ctx, data), ORX_OK);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
  }
}

TEST(ChannelCurves, ContractFailures) {
  TestContext ctx;
  WorkPixel4 px{{1, 2, 3, 4}};
  const WorkPixel4 before = px;
  const ChannelCurvesParams p{nullptr, 3, 8};
  // Not null, yet not a valid address either: a call without a context must fail before it follows
  // this pointer.
  void* data = reinterpret_cast<void*>(0x1);
  for (StagePrepareFn prepare : {&PrepareChannelCurves, &PrepareCurveTablesFloat}) {
    orx::test::ExpectNoContext([&](Context* none) { return prepare(none, &p, &data); });
  }
  // The record passed is the plain one, not the bits record this prepare takes otherwise, so the
  // call counts on the missing context being rejected first.
  orx::test::ExpectNoContext(
      [&](Context* none) { return PrepareChannelCurvesWithShared(none, &p, &data); });
  // The single four-slot pixel also goes to members that work on ten slots. This is only possible
  // because both calls must fail before touching any pixel, which the comparison after the loop
  // confirms for px.
  for (const CurveMember& m : kIntegerMembers) {
    SCOPED_TRACE(m.name);
    orx::test::ExpectNoContext([&](Context* none) { return m.apply(none, &px, data, 1); });
    EXPECT_EQ(m.apply(ctx, &px, nullptr, 1), ORX_ERR_MISSING_DATA) << m.name;
  }
  orx::test::ExpectNoContext(
      [&](Context* none) { return ApplyChannelCurves3SkipNeutral(none, &px, data, 1); });
  EXPECT_EQ(std::memcmp(&px, &before, sizeof px), 0);
  for (StageDisposeFn dispose :
       {&DisposeChannelCurves, &DisposeChannelCurvesWithShared, &DisposeCurveTablesFloat}) {
    orx::test::ExpectNoContext([&](Context* none) { return dispose(none, data); });
    EXPECT_EQ(dispose(ctx, nullptr), ORX_ERR_MISSING_DATA);
  }
}

TEST(ChannelCurves, PrepareUnderFailingAllocator) {
  // A failed prepare leaves the table with the caller, which frees it.
  for (const CurveMember& m : kIntegerMembers) {
    TestContext ctx;
    // Every way out of the callback has to leave nothing allocated: without a table there is
    // nothing to free, after a failed prepare the table is released here, and after a successful
    // one dispose frees it.
    orx::test::ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
      uint16_t* table = MakeCurveTable(c, m.channels, 8);
      if (table == nullptr) return ORX_ERR_NO_MEMORY;
      OrxStatus status = 1;
      void* data = PrepareMember(c, m, table, 8, &status);
      if (status != ORX_OK) {
        Release(c, table);
        return status;
      }
      return m.dispose(c, data);
    });
  }
}

#ifdef ORX_HAVE_LCMS2
namespace {

// Runs a table sampled from the profile's curves through the stage and compares the result with
// the library's own float evaluation of the same curves. The curves belong to the profile and are
// not freed here. A failed ASSERT returns from this helper only, so the caller still closes the
// profile.
void CheckToneCurves(cmsHPROFILE profile) {
  const cmsTagSignature trcs[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (unsigned bits : {8u, 11u}) {
    SCOPED_TRACE(bits);
    TestContext ctx;
    const uint32_t entries = 1u << bits;
    const double max = entries - 1;
    // The table a builder would make: each channel's curve sampled at every input code, by
    // linear interpolation of the profile's curve (a transcription of the ICC rule).
    auto* table = static_cast<uint16_t*>(Allocate(ctx, 3ull * entries * 2));
    std::vector<std::vector<double>> points(3);
    for (unsigned c = 0; c < 3; ++c) {
      auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(profile, trcs[c]));
      ASSERT_NE(curve, nullptr);
      const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(curve);
      const cmsUInt16Number* nodes = cmsGetToneCurveEstimatedTable(curve);
      for (uint32_t v = 0; v < entries; ++v) {
        const double pos = v / max * (n - 1);
        // The limit n - 2 keeps nodes[k + 1] inside the curve at the last code. With 1024 nodes,
        // code 255 of 255 gives position 1023, so k is 1022 and f is 1, which yields the last node
        // exactly. The curve needs at least two nodes.
        const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(pos), n - 2);
        const double f = pos - k;
        const double y = nodes[k] + (nodes[k + 1] - nodes[k]) * f;
        table[c * entries + v] = static_cast<uint16_t>(std::lround(y / 65535.0 * max));
      }
      points[c].resize(entries);
      for (uint32_t v = 0; v < entries; ++v) {
        // The reference stays unrounded. Rounding the table entry costs up to 0.5, so the
        // tolerance of 1.0 below leaves the other half for differences in interpolation.
        points[c][v] = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / max)) * max;
      }
    }
    const ChannelCurvesParams p{table, 3, static_cast<uint16_t>(bits)};
    void* data = nullptr;
    ASSERT_EQ(PrepareChannelCurves(ctx, &p, &data), ORX_OK);
    std::vector<WorkPixel4> pixels(entries);
    for (uint32_t v = 0; v < entries; ++v) {
      // The second channel runs backwards, so at 8 bits pixel 10 carries 10, 245, 10. Its
      // reference must therefore be read at entries - 1 - v.
      pixels[v] = WorkPixel4{{0, uint16_t(v), uint16_t(entries - 1 - v), uint16_t(v)}};
    }
    // Goes through the codes a chunk at a time; the last call may take fewer pixels.
    for (uint32_t first = 0; first < entries; first += kChunkPixels) {
      ASSERT_EQ(ApplyChannelCurves3(
                    ctx, &pixels[first], data,
                    static_cast<uint16_t>(std::min<uint32_t>(kChunkPixels, entries - first))),
                ORX_OK);
    }
    for (uint32_t v = 0; v < entries; ++v) {
      EXPECT_NEAR(pixels[v].slot[1], points[0][v], 1.0) << v;
      EXPECT_NEAR(pixels[v].slot[2], points[1][entries - 1 - v], 1.0) << v;
      EXPECT_NEAR(pixels[v].slot[3], points[2][v], 1.0) << v;
    }
    DisposeChannelCurves(ctx, data);
  }
}

}  // namespace

TEST(ChannelCurves, SampledToneCurvesOfRealProfilesAgreeWithReference) {
  // Profiles whose TRC tags are sampled 'curv' tables (1024 and 256 entries).
  const char* paths[] = {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/LStar-RGB.icc"};
  // Profiles that cannot be opened are passed over. Counting the opened ones lets the test report
  // itself as skipped, rather than passed, when none was found.
  int tested = 0;
  for (const char* path : paths) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(path, "r");
    if (profile == nullptr) continue;
    SCOPED_TRACE(path);
    ++tested;
    CheckToneCurves(profile);
    cmsCloseProfile(profile);
  }
  if (tested == 0) GTEST_SKIP() << "no profile with sampled tone curves installed";
}
#endif
