// The pixmap engines beyond single transfers: pixmaps converted in place on one buffer, the
// in-place path of collapsed transforms, progress and cancellation, failing allocations, and
// agreement with the colour-list calls on real profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "frame/context.h"
#include "match/pixmap.h"
#include "pixmap_test_support.h"
#include "stages/direct_rgb_table.h"
#include "support/profile_files.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

// Widens 3 channels (slots 1 to 3) to 4 (slots 0 to 3): the new first channel is the
// complement of the old first one.
OrxStatus WidenTo4(Context*, void* pixels, void*, uint16_t count) {
  auto* records = static_cast<WorkPixel4*>(pixels);
  // Three-channel records leave slot 0 unused, so the fourth channel can be put there while slots
  // 1 to 3 pass through unchanged. A record with 200 in slot 1 gets 55 in slot 0. The fourth
  // output therefore depends on the pixel's own input, and a source pixel overwritten too early
  // shows up in it as well.
  for (uint16_t i = 0; i < count; ++i) records[i].slot[0] = 255 - records[i].slot[1];
  return ORX_OK;
}
// Fits stages whose data is null or belongs to the test, such as a log on the test's stack:
// disposing of the transform must not free that data.
OrxStatus NoDispose(Context*, void*) { return ORX_OK; }

// A failed installation is recorded by EXPECT_EQ and does not end the function, so the caller
// still gets the transform and can put it in a holder.
XformRecord* WideningTransform(TestContext& ctx) {
  XformRecord* t = NewTestTransform(ctx, 3, 4, 0, 1, icc::kSpaceRgb, icc::kSpaceCmyk);
  int32_t index = 0;
  EXPECT_EQ(InstallStage(t, &index, StageCode::kChannelCurves3, &WidenTo4, &NoDispose, nullptr),
            ORX_OK);
  return t;
}

// Describes channels that follow one another without gaps, so four 16-bit channels lie at base +
// 0, 2, 4 and 6 with a pixel stride of 8. The descriptor borrows the buffer, which must outlive
// it. Without a rectangle the zero-initialised rectMode stays 0 and the pixels form one run. With
// one, the stride within a row still comes from the channels, and only the row fields come from
// the geometry.
PixmapDescriptor Interleave(uint8_t* base, uint16_t channels, uint16_t bits, uint32_t count,
                            const Geometry* rect = nullptr) {
  const uint32_t sampleBytes = bits / 8;
  PixmapDescriptor d{};
  d.kind = 1;
  d.channelCount = channels;
  for (uint16_t i = 0; i < channels; ++i) {
    d.channelAddress[i] = base + i * sampleBytes;
    d.channelBits[i] = bits;
  }
  d.pixelCount = count;
  d.pixelStride = static_cast<uint16_t>(channels * sampleBytes);
  if (rect != nullptr) {
    d.rectMode = 1;
    d.rowStride = rect->rowStride;
    d.firstRow = rect->firstRow;
    d.firstColumn = rect->firstColumn;
    d.endColumn = rect->endColumn;
  }
  return d;
}

// The seed fixes the whole sequence, so a failing pixel number can be reproduced. Each byte keeps
// the low 8 bits of one draw.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

}  // namespace

TEST(PixmapOverlap, OneBufferGivesWhatSeparateBuffersGive) {
  TestContext ctx;
  XformHolder widen(ctx, WideningTransform(ctx));
  XformHolder narrow(ctx, NewTestTransform(ctx, 4, 3, 0, 1, icc::kSpaceCmyk, icc::kSpaceRgb));
  // That is 3017 pixels, which a capacity of 1024 splits into 1024, 1024 and 969. With 50 pixels a
  // row, the first chunk ends 24 pixels into its 21st row, so the engine has to resume in the
  // middle of a row.
  const uint32_t count = 50 * 60 + 17;  // chunks end inside rows
  for (const uint16_t bits : {8, 16}) {
    for (const bool rect : {false, true}) {
      for (const bool widening : {true, false}) {
        const uint32_t sampleBytes = bits / 8;
        const uint16_t inputs = widening ? 3 : 4;
        const uint16_t outputs = widening ? 4 : 3;
        // A rectangle of columns 2 to 51, each row room for the wider pixels and 8 bytes.
        Geometry g;
        // The same row stride serves both sides, so it is sized for the wider, four-channel
        // pixels: 52 * 4 + 8 = 216 bytes at 8 bits and 424 at 16. The bytes left over in each row
        // are what the last loop of the test examines.
        g.rowStride = 52 * 4 * sampleBytes + 8;
        g.firstRow = 1;
        g.firstColumn = 2;
        g.endColumn = 52;
        // The 3017 pixels fill 60 rows and 17 pixels of a 61st, and the one skipped row comes on
        // top: 1 + 60 + 1 = 62 rows. A run needs room for the wider of the two pixel sizes,
        // whichever direction is being converted.
        const size_t bytes = rect ? (g.firstRow + count / 50 + 1) * size_t{g.rowStride}
                                  : size_t{count} * 4 * sampleBytes;
        const std::vector<uint8_t> original = RandomBytes(bytes, bits + rect);
        // Both runs must start from identical input, so the shared buffer and the separate source
        // are copies of the same bytes. The untouched original is kept for checking the gaps
        // afterwards.
        std::vector<uint8_t> shared = original;
        std::vector<uint8_t> source = original;
        std::vector<uint8_t> separate(bytes, 0);
        const PixmapDescriptor sharedIn =
            Interleave(shared.data(), inputs, bits, count, rect ? &g : nullptr);
        const PixmapDescriptor sharedOut =
            Interleave(shared.data(), outputs, bits, count, rect ? &g : nullptr);
        const PixmapDescriptor in =
            Interleave(source.data(), inputs, bits, count, rect ? &g : nullptr);
        const PixmapDescriptor out =
            Interleave(separate.data(), outputs, bits, count, rect ? &g : nullptr);
        XformRecord* t = widening ? widen.get() : narrow.get();
        ASSERT_EQ(ORX_MatchPixmap(ctx, t, &in, &out, nullptr, nullptr), ORX_OK);
        ASSERT_EQ(ORX_MatchPixmap(ctx, t, &sharedIn, &sharedOut, nullptr, nullptr), ORX_OK);
        // Every destination sample agrees; bytes outside them keep the source's values.
        Geometry walk = g;
        // The walk follows the destination, so it takes the stride of the output pixels. With the
        // input stride, the offsets would be wrong from the second pixel on, as the two sides
        // differ in channel count.
        walk.count = count;
        walk.rect = rect;
        walk.pixelStride = static_cast<uint16_t>(outputs * sampleBytes);
        std::vector<bool> written(bytes, false);
        for (uint32_t k = 0; k < count; ++k) {
          // The first channel sits at the start of the buffer, so the pixel's offset is also the
          // offset of its first byte, and its samples fill the next outputs * sampleBytes bytes
          // without a gap.
          const uint64_t at = PixelOffset(walk, sampleBytes, k);
          for (uint32_t b = 0; b < outputs * sampleBytes; ++b) {
            ASSERT_EQ(shared[at + b], separate[at + b])
                << bits << "-bit " << (rect ? "rectangle" : "run")
                << (widening ? " widened" : " narrowed") << ", pixel " << k;
            written[at + b] = true;
          }
        }
        // Narrowing a run leaves its last quarter unwritten: 3 of every 4 bytes are used, so at 8
        // bits the bytes from 9051 to 12067 must still hold the source. In a rectangle the skipped
        // row, the leading columns and the row ends must survive too.
        for (size_t i = 0; i < bytes; ++i) {
          if (!written[i]) {
            ASSERT_EQ(shared[i], original[i]) << "byte " << i;
          }
        }
      }
    }
  }
}

namespace {

uint8_t* NewGrid(Context* context) {
  auto* grid = static_cast<uint8_t*>(Allocate(context, 33 * 33 * 33 * 3));
  // Steps of 7 alone would repeat every 256 entries, so an extra 1 is added after each 99. Entry
  // 99 is 693 + 1 = 694, stored as 182. Neighbouring grid points thus differ, and a lookup at a
  // wrong place is likely to change the result.
  for (int i = 0; i < 33 * 33 * 33 * 3; ++i) grid[i] = static_cast<uint8_t>(i * 7 + i / 99);
  return grid;
}

// A transform collapsed into the direct RGB table (flag 2 here, so that the packed records
// are the caller's 4-byte pixels).
XformRecord* CollapsedTransform(TestContext& ctx, uint32_t flags = 2) {
  XformRecord* t = NewTestTransform(ctx, 3, 3, flags);
  const DirectRgbTableParams params{NewGrid(ctx), 33};
  void* data = nullptr;
  EXPECT_EQ(PrepareDirectRgbTable(ctx, &params, &data), ORX_OK);
  int32_t index = 0;
  EXPECT_EQ(InstallStage(t, &index, StageCode::kDirectRgbTable, &ApplyDirectRgbTable,
                         &DisposeDirectRgbTable, data),
            ORX_OK);
  return t;
}

// Writes into every byte of its 4-byte records, channels or not.
OrxStatus ClobberRecords(Context*, void* pixels, void*, uint16_t count) {
  // The stage overwrites slot 0 on purpose, although three-channel records do not use it. When the
  // records are the caller's own pixels, that write would land in the byte beside the channels,
  // which the engine has to leave as it was. Flipping bits in the other three slots makes it
  // visible whether a pixel was processed exactly once, since a second pass would restore the
  // input.
  auto* records = static_cast<PackedWorkPixel4*>(pixels);
  for (uint16_t i = 0; i < count; ++i) {
    records[i].slot[0] = 0xEE;
    for (int c = 1; c < 4; ++c)
      records[i].slot[c] = static_cast<uint8_t>(records[i].slot[c] ^ 0x3C);
  }
  return ORX_OK;
}

// RGB pixels in the last three bytes of 4-byte pixels, the first byte of the first pixel
// outside the channels (poisoned under AddressSanitizer, so that touching it fails).
struct FourBytePixels {
  explicit FourBytePixels(uint32_t count_) : count(count_), bytes(new uint8_t[4 * count_]) {
    const std::vector<uint8_t> r = RandomBytes(4 * count, 11);
    std::memcpy(bytes.get(), r.data(), r.size());
    // Kept because an in-place run overwrites the channels in bytes; the byte in front of each
    // pixel's channels is compared with this copy.
    original = r;
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(bytes.get(), 1);
#endif
  }
  ~FourBytePixels() {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(bytes.get(), 1);
#endif
  }
  // Channels are aligned to the end of the 4-byte pixel: three channels take bytes 1 to 3, one
  // channel takes byte 3, and four take the whole pixel. The descriptor points into bytes and must
  // not outlive this object.
  PixmapDescriptor Describe(uint16_t channels) {
    PixmapDescriptor d{};
    d.kind = 1;
    d.channelCount = channels;
    for (uint16_t i = 0; i < channels; ++i) {
      d.channelAddress[i] = bytes.get() + 4 - channels + i;
      d.channelBits[i] = 8;
    }
    d.pixelCount = count;
    d.pixelStride = 4;
    return d;
  }
  uint32_t count;
  std::unique_ptr<uint8_t[]> bytes;
  std::vector<uint8_t> original;
};

}  // namespace

TEST(PixmapInPlace, TakenOnlyForRightAlignedEightBitPixelsOfCollapsedTransforms) {
  TestContext ctx;
  XformHolder collapsed(ctx, CollapsedTransform(ctx));
  alignas(4) uint8_t pixels[64] = {};
  // Unlike FourBytePixels::Describe, this takes the offset as an argument, so it can also describe
  // channels that do not end at the pixel's last byte.
  auto view = [&](uint16_t channels, uint32_t offset) {
    PixmapDescriptor d{};
    d.kind = 1;
    d.channelCount = channels;
    for (uint16_t i = 0; i < channels; ++i) {
      d.channelAddress[i] = pixels + offset + i;
      d.channelBits[i] = 8;
    }
    d.pixelCount = 4;
    d.pixelStride = 4;
    return d;
  };
  const PixmapDescriptor rgb = view(3, 1);
  // The views are accepted when offset and channel count add up to 4, the end of the pixel: 1 + 3,
  // 3 + 1 and 0 + 4. Three channels from offset 0 end at 3 and are refused. The two sides need not
  // have the same number of channels, as the pairing of three with one shows.
  EXPECT_TRUE(PixmapInPlaceApplies(collapsed.get(), ViewOf(rgb), ViewOf(rgb)));
  EXPECT_TRUE(PixmapInPlaceApplies(collapsed.get(), ViewOf(rgb), ViewOf(view(1, 3))));
  EXPECT_FALSE(PixmapInPlaceApplies(collapsed.get(), ViewOf(view(3, 0)), ViewOf(view(3, 0))));
  EXPECT_TRUE(PixmapInPlaceApplies(collapsed.get(), ViewOf(view(4, 0)), ViewOf(view(4, 0))));
  // A plain copy of the record, so changing its flags leaves the held transform alone. Its
  // pointers are still those of the held transform, and nothing may dispose of them through the
  // copy.
  XformRecord direct = *collapsed.get();
  direct.flags = kXformDirectRgbTable;
  EXPECT_TRUE(PixmapInPlaceApplies(&direct, ViewOf(rgb), ViewOf(rgb)));
  // Each case makes a change to an otherwise accepted combination of transform, source and
  // destination, so a refusal can be traced to that change alone.
  struct Case {
    const char* what;
    std::function<void(XformRecord&, PixmapDescriptor&, PixmapDescriptor&)> change;
  };
  // Only a non-null address is needed for the case that uses it. No RepeatCache lives there, so
  // the pointer must not be followed.
  RepeatCache* someCache = reinterpret_cast<RepeatCache*>(pixels);
  const Case refused[] = {
      {"rectangle", [](XformRecord&, PixmapDescriptor& s, PixmapDescriptor&) { s.rectMode = 1; }},
      {"layout selector",
       [](XformRecord&, PixmapDescriptor&, PixmapDescriptor& d) { d.layoutSelector = 1; }},
      {"16-bit samples",
       [](XformRecord&, PixmapDescriptor& s, PixmapDescriptor&) {
         // Only the source changes, and the destination stays at 8 bits: one unsuitable side is
         // enough for a refusal.
         s.channelBits[0] = s.channelBits[1] = s.channelBits[2] = 16;
       }},
      {"stride 3", [](XformRecord&, PixmapDescriptor& s, PixmapDescriptor&) { s.pixelStride = 3; }},
      {"not collapsed", [](XformRecord& t, PixmapDescriptor&, PixmapDescriptor&) { t.flags = 0; }},
      {"float path", [](XformRecord& t, PixmapDescriptor&, PixmapDescriptor&) { t.flags |= 4; }},
      {"11-bit path", [](XformRecord& t, PixmapDescriptor&, PixmapDescriptor&) { t.flags |= 16; }},
      {"XYZ input",
       [](XformRecord& t, PixmapDescriptor&, PixmapDescriptor&) { t.inputSpace = icc::kSpaceXyz; }},
      {"XYZ output", [](XformRecord& t, PixmapDescriptor&,
                        PixmapDescriptor&) { t.outputSpace = icc::kSpaceXyz; }},
      {"repeat record",
       [&](XformRecord& t, PixmapDescriptor&, PixmapDescriptor&) { t.repeatCache = someCache; }},
      {"neutral-axis split",
       [&](XformRecord& t, PixmapDescriptor&, PixmapDescriptor&) {
         // The record points to itself, which gives a non-null nested transform without creating
         // another one. It is the loop's local copy, so the link ends with the iteration.
         t.nested = &t;
         t.flags |= kXformNeutralPixmaps;
       }},
      {"destination not right-aligned",
       [](XformRecord&, PixmapDescriptor&, PixmapDescriptor& d) {
         // Moves the third channel from byte 3 to byte 1, so the offsets become 1, 2, 1. The first
         // two channels are still in place, hence the check has to look at more than the first
         // address.
         d.channelAddress[2] = static_cast<uint8_t*>(d.channelAddress[2]) - 2;
       }},
  };
  for (const Case& c : refused) {
    // Fresh copies for every case keep one change from carrying over into the next.
    XformRecord t = *collapsed.get();
    PixmapDescriptor s = rgb;
    PixmapDescriptor d = rgb;
    c.change(t, s, d);
    EXPECT_FALSE(PixmapInPlaceApplies(&t, ViewOf(s), ViewOf(d))) << c.what;
  }
}

TEST(PixmapInPlace, DestinationChannelsMatchTheNormalPathAndNothingElseChanges) {
  TestContext ctx;
  XformHolder collapsed(ctx, CollapsedTransform(ctx));
  XformHolder clobbering(ctx, NewTestTransform(ctx, 3, 3, 2));
  int32_t index = 0;
  ASSERT_EQ(InstallStage(clobbering.get(), &index, StageCode::kDirectRgbTable, &ClobberRecords,
                         &NoDispose, nullptr),
            ORX_OK);
  // The table transform checks real lookups, and the clobbering one checks that a stage writing
  // outside the channels does no damage. Both must give the same colours on either path.
  for (XformRecord* t : {collapsed.get(), clobbering.get()}) {
    const uint32_t count = 2500;
    FourBytePixels image(count);
    const PixmapDescriptor pixels = image.Describe(3);
    // The normal path: the same pixels, the results in planes of their own.
    std::vector<uint8_t> planes(3 * count, 0);
    PixmapDescriptor planar = pixels;
    // Three planes with a stride of 1 cannot take the in-place path, which needs 4-byte pixels, so
    // this destination forces the ordinary transfers.
    for (int c = 0; c < 3; ++c) planar.channelAddress[c] = planes.data() + c * count;
    planar.pixelStride = 1;
    // This run has to come first: the next one overwrites the very pixels that both read.
    ASSERT_EQ(ORX_MatchPixmap(ctx, t, &pixels, &planar, nullptr, nullptr), ORX_OK);
    ASSERT_EQ(ORX_MatchPixmap(ctx, t, &pixels, &pixels, nullptr, nullptr), ORX_OK);
    for (uint32_t k = 0; k < count; ++k) {
      for (int c = 0; c < 3; ++c) {
        // Channel c of pixel k is at 4k + 1 + c in the image and at c * count + k in the planes.
        // For pixel 10 and channel 2 that is byte 43 against plane byte 5010.
        ASSERT_EQ(image.bytes[4 * k + 1 + c], planes[c * count + k]) << "pixel " << k;
      }
      if (k > 0) {
        ASSERT_EQ(image.bytes[4 * k], image.original[4 * k]) << "pixel " << k;
      }
    }
  }
}

namespace {

// The answer is returned for the first call only. A test that cancels can therefore see from the
// number of percentages whether the engine called again after being told to stop.
struct ProgressLog {
  std::vector<int32_t> percents;
  int32_t answer = 0;
};
int32_t LogProgress(int32_t percent, void* userData) {
  auto* log = static_cast<ProgressLog*>(userData);
  log->percents.push_back(percent);
  return log->percents.size() == 1 ? log->answer : 0;
}

}  // namespace

TEST(PixmapProgress, ReportsEvery512ChunksAndStopsOnANonZeroAnswer) {
  TestContext ctx;
  XformHolder identity(ctx, NewTestTransform(ctx, 1, 1, 0, 1, icc::kSpaceGray, icc::kSpaceGray));
  const uint32_t big = 2000000;
  std::vector<uint8_t> source(big, 0x11);
  std::vector<uint8_t> destination(big, 0);
  auto describe = [](uint8_t* at, uint32_t count) {
    PixmapDescriptor d{};
    d.kind = 1;
    d.channelCount = 1;
    d.channelAddress[0] = at;
    d.pixelCount = count;
    d.channelBits[0] = 8;
    d.pixelStride = 1;
    return d;
  };
  PixmapDescriptor in = describe(source.data(), big);
  PixmapDescriptor out = describe(destination.data(), big);
  ProgressLog log;
  EXPECT_EQ(ORX_MatchPixmap(ctx, identity.get(), &in, &out, &LogProgress, &log), ORX_OK);
  // The values are the share of pixels still to do, rounded up. The 2000000 pixels make 1954
  // chunks, and after 513 of them 1474688 pixels remain, which is 73.7 percent and reported as 74.
  // After 1025 and 1537 chunks it is 48 and 22, and the 0 comes at the end.
  EXPECT_EQ(log.percents, std::vector<int32_t>({74, 48, 22, 0}));

  // Exactly 512 chunks of 1024 pixels. The first report would need one more chunk, and a
  // conversion that made no report on the way makes no closing call with 0 either.
  in.pixelCount = out.pixelCount = 524288;
  log = {};
  EXPECT_EQ(ORX_MatchPixmap(ctx, identity.get(), &in, &out, &LogProgress, &log), ORX_OK);
  EXPECT_TRUE(log.percents.empty());
  in.pixelCount = out.pixelCount = 0;
  EXPECT_EQ(ORX_MatchPixmap(ctx, identity.get(), &in, &out, &LogProgress, &log), ORX_OK);
  EXPECT_TRUE(log.percents.empty());

  // Stopped at the first call: 513 chunks written, no call with 0.
  std::fill(destination.begin(), destination.end(), 0);
  in.pixelCount = out.pixelCount = big;
  log = {};
  log.answer = 1;
  // Cancelling is not an error to the caller: the status is still ORX_OK, and only the destination
  // shows how far the conversion got.
  EXPECT_EQ(ORX_MatchPixmap(ctx, identity.get(), &in, &out, &LogProgress, &log), ORX_OK);
  EXPECT_EQ(log.percents, std::vector<int32_t>({74}));
  // The last pixel of the 513th chunk is converted and the one after it still has the fill value,
  // so the engine stopped between chunks and started no further one.
  EXPECT_EQ(destination[513 * 1024 - 1], 0x11);
  EXPECT_EQ(destination[513 * 1024], 0);
  // The transform is still held here, so one block may remain; the work buffer has to be released
  // on the cancelled path too.
  EXPECT_EQ(ctx.liveBlocks(), 1u);

  // Smaller chunks: 408 pixels for a chain of 5 channels, 256 on the float path.
  XformHolder wideChain(ctx, NewTestTransform(ctx, 1, 1, 0, 1, icc::kSpaceGray, icc::kSpaceGray));
  // Raised by hand: both ends of the transform stay gray, so the smaller chunk can come only from
  // the widest point of the chain and not from the pixmaps.
  wideChain->largestChannelCount = 5;
  XformHolder floatPath(ctx, NewTestTransform(ctx, 1, 1, 4, 1, icc::kSpaceGray, icc::kSpaceGray));
  for (const auto& [t, chunk] :
       {std::pair{wideChain.get(), 408u}, std::pair{floatPath.get(), 256u}}) {
    // Resets the answer as well as the list. It is still 1 from the cancelled run and would stop
    // the first of these conversions at its first report.
    log = {};
    EXPECT_EQ(ORX_MatchPixmap(ctx, t, &in, &out, &LogProgress, &log), ORX_OK);
    const uint32_t chunks = (big + chunk - 1) / chunk;
    // One report for each 512 chunks before the last, plus the closing 0. Chunks of 408 pixels
    // give 4902 chunks and 9 + 1 = 10 calls; chunks of 256 give 7813 and 15 + 1 = 16. The formula
    // holds only for more than 512 chunks, since shorter conversions report nothing.
    ASSERT_EQ(log.percents.size(), (chunks - 1) / 512 + 1) << chunk;
    for (size_t i = 0; i < log.percents.size(); ++i) {
      EXPECT_GE(log.percents[i], 0);
      EXPECT_LE(log.percents[i], 100);
      if (i > 0) {
        EXPECT_LT(log.percents[i], log.percents[i - 1]) << chunk;
      }
    }
    EXPECT_EQ(log.percents.back(), 0);
    // Rounding must not bring an earlier report down to 0, because a caller may take 0 to mean
    // that the work is done.
    EXPECT_GT(log.percents[log.percents.size() - 2], 0) << chunk;
  }
}

TEST(PixmapAllocation, EveryFailureLeavesNothingAllocated) {
  TestContext ctx;
  XformHolder plain(ctx, NewTestTransform(ctx, 3, 3));
  XformHolder floats(ctx, NewTestTransform(ctx, 3, 3, 4));
  XformHolder wide(ctx, NewTestTransform(ctx, 6, 6, 0, 1, Sig("6CLR"), Sig("6CLR")));
  // Sized for the largest layout below, six 16-bit samples for each of 3000 pixels, or 36000
  // bytes. The smaller layouts use the front of the same buffers.
  std::vector<uint8_t> bytes = RandomBytes(6 * 3000 * 2, 3);
  std::vector<uint8_t> out(bytes.size(), 0);
  const PixmapDescriptor in = Interleave(bytes.data(), 3, 8, 3000);
  const PixmapDescriptor to = Interleave(out.data(), 3, 8, 3000);
  PixmapDescriptor packedIn = in;
  // The three channels share one 16-bit word of 5 + 6 + 5 bits, hence the stride of 2 and the
  // layout selector in place of separate byte samples.
  packedIn.channelBits[0] = packedIn.channelBits[2] = 5;
  packedIn.channelBits[1] = 6;
  packedIn.pixelStride = 2;
  packedIn.layoutSelector = 1;
  PixmapDescriptor packedOut = packedIn;
  packedOut.channelAddress[0] = out.data();
  // Six channels go through the extended descriptor. Its samples are interleaved two bytes apart,
  // so a pixel takes 12 bytes.
  PixmapDescriptorExt wideIn{};
  wideIn.kind = 1;
  wideIn.channelCount = 6;
  wideIn.pixelCount = 3000;
  wideIn.pixelStride = 12;
  for (int i = 0; i < 6; ++i) {
    wideIn.channelAddress[i] = bytes.data() + 2 * i;
    wideIn.channelBits[i] = 16;
  }
  PixmapDescriptorExt wideOut = wideIn;
  for (int i = 0; i < 6; ++i) wideOut.channelAddress[i] = out.data() + 2 * i;
  // The helper calls the lambda with allocations made to fail, so the call must be repeatable: it
  // captures the descriptors by reference and changes none of them. The number returned is
  // compared with the count of allocations the conversion needs, here just the work buffer.
  const uint64_t plainRuns = ExpectCleanUnderAllocationFailures(
      ctx, [&](Context* c) { return ORX_MatchPixmap(c, plain.get(), &in, &to, nullptr, nullptr); });
  EXPECT_EQ(plainRuns, 1u);
  EXPECT_EQ(
      ExpectCleanUnderAllocationFailures(
          ctx,
          [&](Context* c) { return ORX_MatchPixmap(c, floats.get(), &in, &to, nullptr, nullptr); }),
      2u);
  // Packed words: the work buffer, then one temporary buffer per transfer of each chunk.
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(
                ctx,
                [&](Context* c) {
                  return ORX_MatchPixmap(c, plain.get(), &packedIn, &packedOut, nullptr, nullptr);
                }),
            1u + 2 * 3);
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(
                ctx,
                [&](Context* c) {
                  return ORX_MatchPixmapExt(c, wide.get(), &wideIn, &wideOut, nullptr, nullptr);
                }),
            1u);
  // A source that no order reads intact: its copy, then the work buffer.
  XformHolder gray(ctx, NewTestTransform(ctx, 1, 1, 0, 1, icc::kSpaceGray, icc::kSpaceGray));
  PixmapDescriptor oneByte = Interleave(bytes.data(), 1, 8, 3000);
  // With a stride of 0 all 3000 pixels read and write the same byte. Whichever chunk goes first
  // changes what the others have yet to read, so the source must be copied.
  oneByte.pixelStride = 0;
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(ctx,
                                               [&](Context* c) {
                                                 return ORX_MatchPixmap(c, gray.get(), &oneByte,
                                                                        &oneByte, nullptr, nullptr);
                                               }),
            2u);
}

namespace {

struct Pair {
  const char* source;
  const char* destination;
};

// Creation failures are reported with the pair's paths but do not stop the test from here, and the
// result may then be null. Callers check it before use. The caller owns the transform.
XformRecord* FromFiles(Context* ctx, const Pair& pair, uint32_t flags) {
  ProfileLocation s = FileLocation(pair.source), d = FileLocation(pair.destination);
  XformRecord* t = nullptr;
  EXPECT_EQ(ORX_CreateColorMatchingXform(ctx, &s, &d, nullptr, &t, nullptr, nullptr, flags, 1),
            ORX_OK)
      << pair.source << " -> " << pair.destination;
  return t;
}

}  // namespace

TEST(PixmapAgreement, PixmapsAndColourListsGiveTheSameColours) {
  const Pair pairs[] = {
      {"/usr/share/color/icc/colord/sRGB.icc", "/usr/share/color/argyll/ref/Rec2020.icm"},
      {"/usr/share/color/icc/colord/sRGB.icc", "/usr/share/color/icc/ghostscript/default_cmyk.icc"},
      {"/usr/share/color/icc/ghostscript/default_cmyk.icc", "/usr/share/color/icc/colord/sRGB.icc"},
  };
  TestContext ctx;
  for (const Pair& pair : pairs) {
    if (ReadFileBytes(pair.source).empty() || ReadFileBytes(pair.destination).empty()) {
      GTEST_SKIP() << "profiles not installed";
    }
    // Runs each pair on the ordinary path and on the 11-bit path, since the two entry points have
    // to agree whichever arithmetic the transform uses.
    for (const uint32_t flags : {0u, 16u}) {
      XformHolder t(ctx, FromFiles(ctx, pair, flags));
      ASSERT_TRUE(t);
      const uint16_t inputs = t->inputChannels;
      const uint16_t outputs = t->outputChannels;
      const uint32_t count = 3000;
      std::vector<ColorRecord> colors(count);
      std::mt19937 random(flags + inputs);
      for (ColorRecord& c : colors) {
        // Channels beyond the transform's inputs are set to 0, so an RGB source has defined values
        // in all four places of its records.
        for (uint16_t i = 0; i < 4; ++i) c.channels[i] = i < inputs ? uint16_t(random()) : 0;
      }
      std::vector<ColorRecord> listed(count);
      ASSERT_EQ(ORX_MatchColors(ctx, t.get(), colors.data(), listed.data(), count), ORX_OK);
      // The colour records themselves, described as 16-bit pixmaps of stride 8.
      auto describe = [&](auto d, ColorRecord* records, uint16_t channels) {
        d.kind = 1;
        d.channelCount = channels;
        for (uint16_t i = 0; i < channels; ++i) {
          // The address is that of the channel in the first record, and the stride of 8 leads to
          // the same channel in the next. Taking the descriptor by value as auto lets one lambda
          // fill both the plain and the extended form.
          d.channelAddress[i] = &records[0].channels[i];
          d.channelBits[i] = 16;
        }
        d.pixelCount = count;
        d.pixelStride = 8;
        return d;
      };
      std::vector<ColorRecord> plain(count), ext(count);
      const auto in = describe(PixmapDescriptor{}, colors.data(), inputs);
      const auto out = describe(PixmapDescriptor{}, plain.data(), outputs);
      ASSERT_EQ(ORX_MatchPixmap(ctx, t.get(), &in, &out, nullptr, nullptr), ORX_OK);
      const auto inExt = describe(PixmapDescriptorExt{}, colors.data(), inputs);
      const auto outExt = describe(PixmapDescriptorExt{}, ext.data(), outputs);
      ASSERT_EQ(ORX_MatchPixmapExt(ctx, t.get(), &inExt, &outExt, nullptr, nullptr), ORX_OK);
      for (uint32_t k = 0; k < count; ++k) {
        // Only the transform's output channels are compared. For three outputs the fourth place of
        // a record is not part of the result.
        for (uint16_t i = 0; i < outputs; ++i) {
          ASSERT_EQ(plain[k].channels[i], listed[k].channels[i]) << pair.destination << " " << k;
          ASSERT_EQ(ext[k].channels[i], listed[k].channels[i]) << pair.destination << " " << k;
        }
      }

      ProfileLocation s = FileLocation(pair.source), d = FileLocation(pair.destination);
      XformRecord* check = nullptr;
      // A pair for which no gamut-checking transform can be made is not a failure here; its
      // colours have been compared already, and the loop goes on to the next flags.
      if (ORX_CreateGamutCheckingXform(ctx, &s, &d, &check, nullptr, nullptr, flags, 1) != ORX_OK) {
        continue;
      }
      XformHolder checkHolder(ctx, check);
      std::vector<uint8_t> listResults(count), pixmapResults(count), extResults(count);
      ASSERT_EQ(ORX_CheckColors(ctx, check, colors.data(), listResults.data(), count), ORX_OK);
      CheckResultBitmap bitmap{};
      bitmap.resultBuffer = pixmapResults.data();
      bitmap.pixelCount = count;
      ASSERT_EQ(ORX_CheckPixmap(ctx, check, &in, &bitmap, nullptr, nullptr), ORX_OK);
      // The same description is used again with another result buffer, so the first engine's
      // results stay intact for the comparison below.
      bitmap.resultBuffer = extResults.data();
      ASSERT_EQ(ORX_CheckPixmapExt(ctx, check, &inExt, &bitmap, nullptr, nullptr), ORX_OK);
      EXPECT_EQ(pixmapResults, listResults);
      EXPECT_EQ(extResults, listResults);
    }
  }
}

namespace {

struct BufferLog {
  TestContext* context;
  std::vector<size_t> bytes;
  std::vector<uint16_t> counts;
};
OrxStatus LogBuffer(Context*, void* pixels, void* data, uint16_t count) {
  auto* log = static_cast<BufferLog*>(data);
  // Asks the allocator for the size of the block that starts at the records' address. This reveals
  // the capacity the engine allocated, which the pixel count passed to the stage does not show.
  log->bytes.push_back(log->context->allocator().BlockSize(pixels));
  log->counts.push_back(count);
  return ORX_OK;
}

}  // namespace

TEST(PixmapChunks, PlainEngineLowersItsCapacityToThePixelsAndExtKeepsIt) {
  TestContext ctx;
  BufferLog log{&ctx, {}, {}};
  XformHolder t(ctx, NewTestTransform(ctx, 1, 1, 0, 1, icc::kSpaceGray, icc::kSpaceGray));
  int32_t index = 0;
  ASSERT_EQ(InstallStage(t.get(), &index, StageCode::kChannelCurves3, &LogBuffer, &NoDispose, &log),
            ORX_OK);
  std::vector<uint8_t> in(1500, 1), out(1500, 0);
  PixmapDescriptor d{};
  d.kind = 1;
  d.channelCount = 1;
  d.channelAddress[0] = in.data();
  d.pixelCount = 100;
  d.channelBits[0] = 8;
  d.pixelStride = 1;
  PixmapDescriptor o = d;
  o.channelAddress[0] = out.data();
  ASSERT_EQ(ORX_MatchPixmap(ctx, t.get(), &d, &o, nullptr, nullptr), ORX_OK);
  PixmapDescriptorExt e{};
  e.kind = 1;
  e.channelCount = 1;
  e.channelAddress[0] = in.data();
  e.pixelCount = 100;
  e.channelBits[0] = 8;
  e.pixelStride = 1;
  PixmapDescriptorExt eo = e;
  eo.channelAddress[0] = out.data();
  ASSERT_EQ(ORX_MatchPixmapExt(ctx, t.get(), &e, &eo, nullptr, nullptr), ORX_OK);
  // A record takes 8 bytes here. For 100 pixels the plain engine allocates 800 bytes, while the
  // extended one allocates its full 1024 records, or 8192 bytes. Both still hand the stage only
  // the 100 pixels that exist.
  EXPECT_EQ(log.bytes, std::vector<size_t>({100 * 8, 1024 * 8}));
  EXPECT_EQ(log.counts, std::vector<uint16_t>({100, 100}));
  // 1500 pixels: chunks of 1024 and 476, in both engines.
  log = {&ctx, {}, {}};
  d.pixelCount = o.pixelCount = e.pixelCount = eo.pixelCount = 1500;
  ASSERT_EQ(ORX_MatchPixmap(ctx, t.get(), &d, &o, nullptr, nullptr), ORX_OK);
  ASSERT_EQ(ORX_MatchPixmapExt(ctx, t.get(), &e, &eo, nullptr, nullptr), ORX_OK);
  EXPECT_EQ(log.counts, std::vector<uint16_t>({1024, 476, 1024, 476}));
  EXPECT_EQ(out, in);
}

namespace {

// One side of a pixmap pair on a shared buffer: the channels' byte offsets in the buffer and
// the walk over them. Packed 5-6-5 words take the first offset.
struct SideLayout {
  uint16_t bits;
  std::vector<size_t> at;
  Geometry g;
  bool packed565 = false;

  uint32_t SampleBytes() const { return packed565 ? 2 : bits / 8; }
  // The smallest buffer that holds this side. All pixels are looked at, since the last one need
  // not lie furthest out, for example when rows are repeated with a row stride of 0. For a run of
  // 3017 three-byte pixels it is 9048 + 1 + 2 = 9051 bytes. The list of offsets must not be empty.
  size_t Reach() const {
    size_t reach = 0;
    for (uint32_t k = 0; k < g.count; ++k) {
      reach = std::max<size_t>(reach, PixelOffset(g, SampleBytes(), k) + SampleBytes());
    }
    return reach + *std::max_element(at.begin(), at.end());
  }
  template <typename Descriptor>
  Descriptor Describe(uint8_t* buffer) const {
    Descriptor d{};
    d.kind = 1;
    d.channelCount = static_cast<uint16_t>(packed565 ? 3 : at.size());
    for (uint16_t i = 0; i < d.channelCount; ++i) {
      // A packed layout has a single offset, so all three channels get the address of the word,
      // and their widths of 5, 6 and 5 bits tell them apart.
      d.channelAddress[i] = buffer + at[packed565 ? 0 : i];
      d.channelBits[i] = packed565 ? (i == 1 ? 6 : 5) : bits;
    }
    d.pixelCount = g.count;
    d.pixelStride = g.pixelStride;
    d.rectMode = g.rect ? 1 : 0;
    d.rowStride = g.rowStride;
    d.firstRow = g.firstRow;
    d.firstColumn = g.firstColumn;
    d.endColumn = g.endColumn;
    d.layoutSelector = packed565 ? 1 : 0;
    return d;
  }
};

constexpr uint32_t kOverlapPixels = 50 * 60 + 17;  // three chunks, ending inside rows

// The fields after the false describe rows and mean nothing for a run, so they are left at 0.
Geometry RunOf(uint16_t stride, uint32_t count = kOverlapPixels) {
  return {count, stride, false, 0, 0, 0, 0};
}
// Columns 0 to 49 from row 1.
Geometry RowsOf(uint16_t stride, uint32_t rowStride, uint32_t count = kOverlapPixels) {
  return {count, stride, true, rowStride, 1, 0, 50};
}
// Offsets of neighbouring samples: Pixels(3, 2) gives 0, 2 and 4. The last argument shifts the
// whole pixel within the buffer.
std::vector<size_t> Pixels(uint16_t channels, size_t sampleBytes, size_t first = 0) {
  std::vector<size_t> at;
  for (uint16_t i = 0; i < channels; ++i) at.push_back(first + i * sampleBytes);
  return at;
}
// The step is the distance between planes, so Planes(3, 3081) gives 0, 3081 and 6162, and the
// matching run has the stride of a single sample.
std::vector<size_t> Planes(uint16_t channels, size_t pitch, size_t first = 0) {
  std::vector<size_t> at;
  for (uint16_t i = 0; i < channels; ++i) at.push_back(first + i * pitch);
  return at;
}

// The order follows from where a chunk is written. Turning 3-byte into 4-byte pixels, the first
// 1024 pixels fill bytes 0 to 4095, which still hold source pixels 1024 to 1365, so the last chunk
// must go first. Narrower pixels land behind the part already read and can go forwards. Staged
// means that the source is copied before any chunk is written.
enum class Walk { kForwards, kBackwards, kStaged };

struct OverlapCase {
  const char* what;
  int pair;  // into the pairs below
  bool ext;
  // Both sides give offsets from the start of the same buffer, so an overlap can be worked out by
  // comparing them directly.
  SideLayout in;
  SideLayout out;
  // Two staged cases in numbers: with the source at 1000 + 3k and the destination at 4k, the
  // destination overtakes the source at pixel 1000, so neither order works throughout. The
  // repeated row takes bytes 4050 to 4199, and the two destination chunks meet at byte 4096, so
  // both write into it.
  Walk walk;
};

}  // namespace

TEST(PixmapOverlap, EverySharedLayoutGivesWhatASeparateSourceGives) {
  const Pair pairs[] = {
      {"/usr/share/color/icc/colord/sRGB.icc", "/usr/share/color/icc/ghostscript/default_cmyk.icc"},
      {"/usr/share/color/icc/colord/sRGB.icc", "/usr/share/color/icc/colord/AdobeRGB1998.icc"},
      {"/usr/share/color/icc/ghostscript/default_cmyk.icc", "/usr/share/color/icc/colord/sRGB.icc"},
  };
  // All profiles are checked before any transform is made, because the cases use the pairs in
  // mixed order and each needs its own.
  for (const Pair& pair : pairs) {
    if (ReadFileBytes(pair.source).empty() || ReadFileBytes(pair.destination).empty()) {
      GTEST_SKIP() << "profiles not installed";
    }
  }
  // Each plane is 3081 bytes apart from the next, so a shift by 32 moves the pixels within a
  // plane's own room and does not reach its neighbour.
  const size_t plane = kOverlapPixels + 64;  // 8-bit planes with room for 64 more pixels
  // clang-format off
  const OverlapCase cases[] = {
      {"rectangles, wider destination rows", 1, false, {8, Pixels(3, 1), RowsOf(3, 150)},
       {8, Pixels(3, 1), RowsOf(3, 200)}, Walk::kBackwards},
      {"rectangles, narrower destination rows", 1, false, {8, Pixels(3, 1), RowsOf(3, 200)},
       {8, Pixels(3, 1), RowsOf(3, 150)}, Walk::kForwards},
      {"run into a rectangle of wider pixels", 0, false, {8, Pixels(3, 1), RunOf(3)},
       {8, Pixels(4, 1), RowsOf(4, 200)}, Walk::kBackwards},
      {"rectangle into a run of wider pixels", 0, false, {8, Pixels(3, 1), RowsOf(3, 150)},
       {8, Pixels(4, 1), RunOf(4)}, Walk::kBackwards},
      {"run of wider pixels", 0, false, {8, Pixels(3, 1), RunOf(3)}, {8, Pixels(4, 1), RunOf(4)},
       Walk::kBackwards},
      {"run of narrower pixels", 2, false, {8, Pixels(4, 1), RunOf(4)},
       {8, Pixels(3, 1), RunOf(3)}, Walk::kForwards},
      {"equal 16-bit pixels", 1, false, {16, Pixels(3, 2), RunOf(6)}, {16, Pixels(3, 2), RunOf(6)},
       Walk::kForwards},
      {"ten-channel form, 16-bit run into a rectangle of wider pixels", 0, true,
       {16, Pixels(3, 2), RunOf(6)}, {16, Pixels(4, 2), RowsOf(8, 400)}, Walk::kBackwards},
      {"float rectangles, wider destination rows", 1, false, {32, Pixels(3, 4), RowsOf(12, 600)},
       {32, Pixels(3, 4), RowsOf(12, 800)}, Walk::kBackwards},
      {"packed words into a rectangle of wider pixels", 1, false,
       {0, {0}, RunOf(2), true}, {8, Pixels(3, 1), RowsOf(3, 150)}, Walk::kBackwards},
      {"planes moved ahead inside their room", 1, false, {8, Planes(3, plane), RunOf(1)},
       {8, Planes(3, plane, 32), RunOf(1)}, Walk::kBackwards},
      {"planes moved back inside their room", 1, false, {8, Planes(3, plane, 32), RunOf(1)},
       {8, Planes(3, plane), RunOf(1)}, Walk::kForwards},
      // No order reads these sources intact: they are copied first.
      {"planes half over the next planes", 1, false, {8, Planes(3, kOverlapPixels), RunOf(1)},
       {8, Planes(3, kOverlapPixels, kOverlapPixels / 2), RunOf(1)}, Walk::kStaged},
      {"16-bit planes under wider pixels", 0, false, {16, Planes(3, 2 * kOverlapPixels), RunOf(2)},
       {16, Pixels(4, 2), RunOf(8)}, Walk::kStaged},
      {"wider pixels behind the source at the start, ahead at the end", 0, false,
       {8, Pixels(3, 1, 1000), RunOf(3)}, {8, Pixels(4, 1), RunOf(4)}, Walk::kStaged},
      // Two chunks, and in either order the first writes part of the row that the other reads
      // again.
      {"one row read again and again", 0, false, {8, Pixels(3, 1, 4050), RowsOf(3, 0, 2048)},
       {8, Pixels(4, 1), RunOf(4, 2048)}, Walk::kStaged},
      // Backwards would read every source pixel intact, but the last byte of each destination
      // pixel is the first of the next, and which write wins depends on the order.
      {"destination pixels sharing a byte", 0, false, {8, Pixels(3, 1), RunOf(3)},
       {8, Pixels(4, 1), RunOf(3)}, Walk::kStaged},
  };
  // clang-format on
  TestContext ctx;
  // The order must match the list of pairs, as each case picks its transform by index: 0 widens
  // RGB to CMYK, 1 keeps three channels, and 2 narrows CMYK to RGB.
  const XformHolder transforms[] = {{ctx, FromFiles(ctx, pairs[0], 0)},
                                    {ctx, FromFiles(ctx, pairs[1], 0)},
                                    {ctx, FromFiles(ctx, pairs[2], 0)}};
  for (const OverlapCase& c : cases) {
    XformRecord* t = transforms[c.pair].get();
    ASSERT_NE(t, nullptr);
    // The buffer must hold whichever side reaches further, since both are laid over it from the
    // same start.
    const size_t bytes = std::max(c.in.Reach(), c.out.Reach());
    const std::vector<uint8_t> original = [&] {
      std::vector<uint8_t> b = RandomBytes(bytes, static_cast<uint32_t>(bytes));
      // Random bytes read as floats could be NaN or enormous, so the source samples are replaced
      // by multiples of 0.001 between 0 and 1. Bytes outside the samples stay random.
      if (c.in.bits == 32) {
        std::mt19937 random(5);
        for (uint32_t k = 0; k < c.in.g.count; ++k) {
          for (size_t at : c.in.at) {
            WriteSample(b.data() + at + PixelOffset(c.in.g, 4, k), 4, (random() % 1001) / 1000.0);
          }
        }
      }
      return b;
    }();
    std::vector<uint8_t> shared = original;
    std::vector<uint8_t> copy = original;
    // Starts as a copy of the original rather than zeros, so bytes that neither run writes are
    // equal and the two buffers can be compared as a whole.
    std::vector<uint8_t> separate = original;
    // The first argument only selects the descriptor type; its value is not used. The two branches
    // are chosen at compile time, because each engine accepts only its own descriptor.
    auto run = [&](auto form, uint8_t* from, uint8_t* to) {
      using Descriptor = decltype(form);
      const Descriptor in = c.in.Describe<Descriptor>(from);
      const Descriptor out = c.out.Describe<Descriptor>(to);
      if constexpr (std::is_same_v<Descriptor, PixmapDescriptor>) {
        return ORX_MatchPixmap(ctx, t, &in, &out, nullptr, nullptr);
      } else {
        return ORX_MatchPixmapExt(ctx, t, &in, &out, nullptr, nullptr);
      }
    };
    if (c.ext) {
      ASSERT_EQ(run(PixmapDescriptorExt{}, copy.data(), separate.data()), ORX_OK) << c.what;
      ASSERT_EQ(run(PixmapDescriptorExt{}, shared.data(), shared.data()), ORX_OK) << c.what;
    } else {
      ASSERT_EQ(run(PixmapDescriptor{}, copy.data(), separate.data()), ORX_OK) << c.what;
      ASSERT_EQ(run(PixmapDescriptor{}, shared.data(), shared.data()), ORX_OK) << c.what;
    }
    // If the conversion wrote nothing, the comparison below would succeed without proving
    // anything, so the output has to differ from what was there before.
    ASSERT_NE(separate, original) << c.what;
    size_t wrong = 0;
    // Counts every differing byte instead of stopping at the first, so a failure shows how much of
    // the buffer was damaged.
    for (size_t i = 0; i < bytes; ++i) wrong += shared[i] != separate[i];
    EXPECT_EQ(wrong, 0u) << c.what;

    // The choice is also checked directly, since the right bytes alone would not reveal a needless
    // copy of the source. The plain descriptor serves the extended case too, which has no more
    // than four channels.
    const PixmapDescriptor in = c.in.Describe<PixmapDescriptor>(shared.data());
    const PixmapDescriptor out = c.out.Describe<PixmapDescriptor>(shared.data());
    const PixmapWalk walk = ChoosePixmapWalk(
        ViewOf(in), ViewOf(out), PixelIoMode(t->flags, t->inputSpace, t->outputSpace, false), 1024);
    // The copy is tested first: once the source is staged, the direction no longer matters to the
    // case.
    EXPECT_EQ(walk.stage       ? Walk::kStaged
              : walk.backwards ? Walk::kBackwards
                               : Walk::kForwards,
              c.walk)
        << c.what;
  }
}

namespace {

OrxStatus InvertGray(Context*, void* pixels, void*, uint16_t count) {
  auto* records = static_cast<WorkPixel4*>(pixels);
  // A single channel sits in the last slot of the record, as the channels are aligned to its end.
  for (uint16_t i = 0; i < count; ++i) records[i].slot[3] = 255 - records[i].slot[3];
  return ORX_OK;
}

}  // namespace

TEST(PixmapOverlap, TheSourceCopyHasABoundAndBeyondItNothingMoves) {
  TestContext ctx;
  XformHolder invert(ctx, NewTestTransform(ctx, 1, 1, 0, 1, icc::kSpaceGray, icc::kSpaceGray));
  int32_t index = 0;
  ASSERT_EQ(InstallStage(invert.get(), &index, StageCode::kChannelCurves3, &InvertGray, &NoDispose,
                         nullptr),
            ORX_OK);
  // Every pixel reads and writes one byte, so in either order each chunk writes what the next
  // one reads; the copy takes a byte a pixel.
  uint8_t byte = 0x5A;
  // A stride of 0 keeps the walk on one byte, so a pixel count beyond the bound needs no large
  // buffer in the test. With 8-bit gray, one pixel more means one byte more to copy.
  PixmapDescriptor d = Interleave(&byte, 1, 8, static_cast<uint32_t>(kMaxStagedPixmapBytes + 1));
  d.pixelStride = 0;
  // Taken after the transform and its stage are set up, so only what the conversion itself
  // allocates is counted.
  const uint64_t allocations = ctx.allocator().allocations();
  const size_t live = ctx.liveBlocks();
  // The refusal must come before anything is done: the byte is unchanged, and the allocation count
  // shows that the copy was not even attempted.
  EXPECT_EQ(ORX_MatchPixmap(ctx, invert.get(), &d, &d, nullptr, nullptr), ORX_ERR_PIXMAP_MISMATCH);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(ctx.allocator().allocations(), allocations);
  // At the bound every pixel inverts the byte as it was; read afresh, an even number of
  // chunks would hand it back.
  d.pixelCount = static_cast<uint32_t>(kMaxStagedPixmapBytes);
  EXPECT_EQ(ORX_MatchPixmap(ctx, invert.get(), &d, &d, nullptr, nullptr), ORX_OK);
  // The result is 0xA5, a single inversion of 0x5A, and the check after it confirms that both the
  // copy and the work buffer were released.
  EXPECT_EQ(byte, 255 - 0x5A);
  EXPECT_EQ(ctx.liveBlocks(), live);
}
