// The neutral-axis split and merge: the routines as tables of records, and the engines, where
// neutral colours must get exactly the nested transform's results and all others the main
// one's, in pixel order.
#include "match/neutral_axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/context.h"
#include "match/color_match.h"
#include "match/pixmap.h"
#include "match/repeat_skipping.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using orx::test::ExpectCleanUnderAllocationFailures;
using orx::test::TestContext;

namespace {

using Slots = std::array<uint16_t, 4>;

// Records of either form, built from and read back to four slot values.
template <typename Record>
std::vector<Record> Records(const std::vector<Slots>& slots, size_t room) {
  // At least room records, so the callers get spare ones behind the chunk. They are
  // value-initialised, and the engine-side code is handed a buffer that does not end exactly at
  // its last record.
  std::vector<Record> records(std::max(room, slots.size()));
  for (size_t i = 0; i < slots.size(); ++i) {
    for (int s = 0; s < 4; ++s) {
      // The cast narrows to 8 bits for packed records. The tables hold no value above 255, so one
      // table serves both record forms without loss.
      records[i].slot[s] = static_cast<typename Record::SampleType>(slots[i][s]);
    }
  }
  return records;
}
// Widens the slots of either form to 16 bits, so that one set of expected values can be compared
// with both. The caller must keep n within the size of the vector.
template <typename Record>
std::vector<Slots> SlotsOf(const std::vector<Record>& records, size_t n) {
  std::vector<Slots> slots(n);
  for (size_t i = 0; i < n; ++i) {
    for (int s = 0; s < 4; ++s) slots[i][s] = records[i].slot[s];
  }
  return slots;
}

// One row of the tables: the input records, and what the split must make of them. The main and
// side lists hold the expected records in pixel order, with unused leading slots already cleared,
// so they can differ from the input in slot 0.
struct SplitCase {
  const char* what;
  uint32_t space;
  uint32_t flags;
  std::vector<Slots> records;
  std::vector<uint8_t> where;  // 1 main, 2 side
  std::vector<Slots> main;
  std::vector<Slots> side;
};

// Runs one split and the merge that undoes it, for one record form. Record must be the form that
// the flags of the case select, because the routines take plain buffers and learn the form from
// the flags alone. A case may have at most 8 records.
template <typename Record>
void CheckSplitAndMerge(const SplitCase& c) {
  const NeutralAxisRoutines* routines = FindNeutralAxisRoutines(c.space);
  ASSERT_NE(routines, nullptr);
  const size_t room = 8;
  std::vector<Record> work = Records<Record>(c.records, room);
  std::vector<Record> main(room), side(room);
  // 0xEE is neither of the two marks, so a pixel the split forgot to mark fails the comparison
  // below.
  std::vector<uint8_t> flags(room, 0xEE);
  // This count goes both ways: it carries the number of records in and comes back as the number
  // sent to the main side. For the CMYK table it goes in as 5 and comes back as 3.
  uint16_t mainCount = static_cast<uint16_t>(c.records.size());
  // Starts at a value no case expects, so the split has to write it even when nothing goes to the
  // side buffer, as with the empty chunk.
  uint16_t sideCount = 0xFFFF;
  void* stageBuffer = routines->split(work.data(), flags.data(), main.data(), side.data(),
                                      &mainCount, &sideCount, c.flags);
  // The split returns the buffer that the main transform's stages are to work on next, which is
  // the main buffer and not the work buffer.
  EXPECT_EQ(stageBuffer, main.data());
  ASSERT_EQ(mainCount, c.main.size());
  ASSERT_EQ(sideCount, c.side.size());
  // Only as many flags as there were input records are compared; the entries behind them keep
  // their filler.
  EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.begin() + c.records.size()), c.where);
  EXPECT_EQ(SlotsOf(main, mainCount), c.main);
  EXPECT_EQ(SlotsOf(side, sideCount), c.side);

  // Mark what each side's stages would have made, then merge back in pixel order.
  for (uint16_t i = 0; i < mainCount; ++i) main[i].slot[0] = static_cast<uint8_t>(100 + i);
  // The two number ranges cannot meet, so a merged record shows both its side and its place there.
  // The CMYK marks 2, 1, 1, 1, 2 must merge to slot 0 values of 200, 100, 101, 102, 201.
  for (uint16_t i = 0; i < sideCount; ++i) side[i].slot[0] = static_cast<uint8_t>(200 + i);
  // A fresh zeroed buffer rather than work, so that records the merge skips, or writes past the
  // chunk, can be told from leftovers of the split.
  std::vector<Record> merged(room);
  routines->merge(merged.data(), flags.data(), main.data(), side.data(), mainCount, sideCount,
                  c.flags);
  size_t m = 0;
  size_t s = 0;
  for (size_t i = 0; i < c.records.size(); ++i) {
    // This line must read the record at m or s before the next one moves that index on. Slot 0 is
    // then replaced by the mark, while slots 1 to 3 must come through the merge unchanged.
    Slots expected = c.where[i] == kToMain ? c.main[m] : c.side[s];
    expected[0] = c.where[i] == kToMain ? uint16_t(100 + m++) : uint16_t(200 + s++);
    EXPECT_EQ(SlotsOf(merged, c.records.size())[i], expected) << "pixel " << i;
  }
  // Nothing beyond the chunk is written.
  for (size_t i = c.records.size(); i < room; ++i) {
    EXPECT_EQ(SlotsOf(merged, room)[i], Slots{}) << "pixel " << i;
  }
}

}  // namespace

TEST(NeutralAxisRoutines, SplitAndMergeAsTables) {
  const uint32_t cmyk = icc::kSpaceCmyk;
  const uint32_t rgb = icc::kSpaceRgb;
  const uint32_t gray = icc::kSpaceGray;
  // Only the first three slots decide for CMYK: with 0, 0, 0 the record is neutral whatever the
  // fourth holds, so both 200 and 0 there go to the side. A single 1 in any of the three sends it
  // to main.
  const std::vector<Slots> cmykRecords = {
      {0, 0, 0, 200}, {1, 0, 0, 200}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
  const std::vector<Slots> cmykMain = {{1, 0, 0, 200}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const std::vector<Slots> cmykSide = {{0, 0, 0, 200}, {0, 0, 0, 0}};
  // RGB sits in slots 1 to 3 and is neutral when the three are equal, so a difference of one, as
  // in 128, 128, 129, is enough for main. Slot 0 holds stray values that must not affect the
  // choice and that the split clears.
  const std::vector<Slots> rgbRecords = {
      {77, 128, 128, 128}, {77, 128, 128, 129}, {5, 0, 0, 0}, {9, 255, 254, 255}, {3, 17, 17, 17}};
  const std::vector<Slots> rgbMain = {{0, 128, 128, 129}, {0, 255, 254, 255}};
  const std::vector<Slots> rgbSide = {{0, 128, 128, 128}, {0, 0, 0, 0}, {0, 17, 17, 17}};
  // Gray sits in slot 3 alone. Each record is neutral, even with unequal values in the slots
  // before it, and those slots come out as 0.
  const std::vector<Slots> grayRecords = {
      {9, 8, 7, 0}, {1, 1, 1, 255}, {0, 0, 0, 3}, {4, 4, 4, 4}, {5, 6, 7, 128}};
  const std::vector<Slots> graySide = {
      {0, 0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 3}, {0, 0, 0, 4}, {0, 0, 0, 128}};
  // The empty chunk checks that both counts come back as 0 and that the merge then writes nothing.
  // The 11-bit row expects the same result as plain CMYK, on the same wide records.
  const SplitCase cases[] = {
      {"CMYK", cmyk, 0, cmykRecords, {2, 1, 1, 1, 2}, cmykMain, cmykSide},
      {"RGB", rgb, 0, rgbRecords, {2, 1, 2, 1, 2}, rgbMain, rgbSide},
      {"GRAY", gray, 0, grayRecords, {2, 2, 2, 2, 2}, {}, graySide},
      {"empty chunk", rgb, 0, {}, {}, {}, {}},
      {"CMYK on the 11-bit path",
       cmyk,
       kXform11Bit,
       cmykRecords,
       {2, 1, 1, 1, 2},
       cmykMain,
       cmykSide},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    CheckSplitAndMerge<WorkPixel4>(c);
  }
  // Collapsed transforms work on packed records, unless on the 11-bit path.
  const SplitCase packed[] = {
      {"packed CMYK", cmyk, kXformCollapse, cmykRecords, {2, 1, 1, 1, 2}, cmykMain, cmykSide},
      {"packed RGB", rgb, kXformDirectRgbTable, rgbRecords, {2, 1, 2, 1, 2}, rgbMain, rgbSide},
      {"packed GRAY", gray, kXformCollapse, grayRecords, {2, 2, 2, 2, 2}, {}, graySide},
  };
  for (const SplitCase& c : packed) {
    SCOPED_TRACE(c.what);
    CheckSplitAndMerge<PackedWorkPixel4>(c);
  }
  // With both flags set the 11-bit one decides the record form, so this case runs on the wide
  // records although the collapse flag alone would mean packed ones.
  const SplitCase eightBytes = {"flag 2 on the 11-bit path",
                                rgb,
                                kXformCollapse | kXform11Bit,
                                rgbRecords,
                                {2, 1, 2, 1, 2},
                                rgbMain,
                                rgbSide};
  SCOPED_TRACE(eightBytes.what);
  CheckSplitAndMerge<WorkPixel4>(eightBytes);
}

// What each space's routines do is checked above through the same lookup; the other spaces
// have none.
TEST(NeutralAxisRoutines, OnlyTheThreeInputSpacesHaveRoutines) {
  for (uint32_t other : {icc::kSpaceLab, icc::kSpaceCmy, Sig("4CLR"), icc::kSpaceXyz}) {
    EXPECT_EQ(FindNeutralAxisRoutines(other), nullptr);
  }
}

namespace {

// A stage on four-slot records of 8-bit values (16-bit or packed): each output channel is a
// function of all input channels that differs between the main and the nested transform. It
// logs the counts it is given.
struct Paint {
  // Selects which of the two formulas in Painted the stage uses, and so lets a result be traced to
  // the transform that made it.
  bool nested;
  uint16_t in;
  uint16_t out;
  // Must agree with the record form the engine passes for the transform's flags, as the stage gets
  // an untyped pointer and steps through it by this choice.
  bool packed;
  // One entry for each call, calls with 0 records included. A log of {0} therefore means the stage
  // was run on nothing, while an empty log means it was not run.
  std::vector<uint16_t> counts;
};

// Folds the inputs into one number in an order-dependent way, so swapped channels show up too. For
// inputs 0, 0, 0 and j = 0 the main form goes 1, 31, 961, 29791 and gives 173; the nested form
// goes 101, 707, 4949, 34643 and gives 5. The remainder by 251 keeps results within 8 bits.
uint8_t Painted(bool nested, const std::vector<uint8_t>& inputs, uint16_t j) {
  uint32_t v = nested ? 101 + 29 * j : 13 * j + 1;
  for (size_t c = 0; c < inputs.size(); ++c) {
    v = nested ? v * 7 + inputs[c] * 3 : v * 31 + inputs[c] * (c + j + 2);
  }
  return static_cast<uint8_t>(v % 251);
}

template <typename Record>
void PaintRecords(const Paint& paint, void* pixels, uint16_t count) {
  auto* records = static_cast<Record*>(pixels);
  for (uint16_t i = 0; i < count; ++i) {
    // The inputs are all gathered before the first output is written, because both share the same
    // slots. Channels are aligned to the end of the record: gray is read from slot 3 and RGB
    // written to slots 1 to 3, which would overwrite the input midway.
    std::vector<uint8_t> inputs;
    for (uint16_t c = 0; c < paint.in; ++c) {
      inputs.push_back(static_cast<uint8_t>(records[i].slot[4 - paint.in + c]));
    }
    for (uint16_t j = 0; j < paint.out; ++j) {
      records[i].slot[4 - paint.out + j] = Painted(paint.nested, inputs, j);
    }
  }
}

// The stage callback. Its data pointer is one of the Paint members of SplitTransform, so the log
// filled here can be read by the test after the engine returns.
OrxStatus ApplyPaint(Context*, void* pixels, void* data, uint16_t count) {
  auto& paint = *static_cast<Paint*>(data);
  paint.counts.push_back(count);
  if (paint.packed) {
    PaintRecords<PackedWorkPixel4>(paint, pixels, count);
  } else {
    PaintRecords<WorkPixel4>(paint, pixels, count);
  }
  return ORX_OK;
}
// The stage data belongs to the SplitTransform object, so there is nothing to free here, and the
// pointer must not be touched.
OrxStatus NoDispose(Context*, void*) { return ORX_OK; }

// Takes channel values without the leading unused slots, unlike the tables above. The black
// channel of CMYK is ignored, and for any space but CMYK and RGB each colour counts as neutral,
// which in these tests means gray.
bool IsNeutral(uint32_t space, const std::vector<uint8_t>& v) {
  if (space == icc::kSpaceCmyk) return v[0] == 0 && v[1] == 0 && v[2] == 0;
  if (space == icc::kSpaceRgb) return v[0] == v[1] && v[1] == v[2];
  return true;
}

// A main transform with a nested one attached by hand, each of one painting stage.
struct SplitTransform {
  // The installed stages keep the addresses of the members main and nested, so an object of this
  // type must stay where it was built for as long as its transform is used.
  SplitTransform(TestContext& ctx, uint32_t input, uint32_t output, uint32_t flags)
      : transform(ctx, NewXformRecord(ctx)) {
    XformRecord* nestedRecord = NewXformRecord(ctx);
    for (XformRecord* t : {transform.get(), nestedRecord}) {
      EXPECT_EQ(SetXformColorSpaces(t, input, output), ORX_OK);
      t->flags = flags;
      t->kind = 1;
    }
    // Repeats the record-form rule the table tests use: packed when one of the two low flag bits
    // is set, unless the 11-bit flag is set as well. ApplyPaint relies on this to read the records
    // at the right size.
    const bool packed = (flags & 3) != 0 && (flags & kXform11Bit) == 0;
    main = {false, transform->inputChannels, transform->outputChannels, packed, {}};
    nested = {true, transform->inputChannels, transform->outputChannels, packed, {}};
    int32_t index = 0;
    EXPECT_EQ(InstallStage(transform.get(), &index, StageCode::kChannelCurves3, &ApplyPaint,
                           &NoDispose, &main),
              ORX_OK);
    // InstallStage takes the index by address, and the nested record has a stage list of its own,
    // so the count has to start from 0 again.
    index = 0;
    EXPECT_EQ(InstallStage(nestedRecord, &index, StageCode::kChannelCurves3, &ApplyPaint,
                           &NoDispose, &nested),
              ORX_OK);
    transform->nested = nestedRecord;
  }
  // The 8-bit result of each colour: the nested transform's for neutral colours when split.
  std::vector<std::vector<uint8_t>> Expected(const std::vector<std::vector<uint8_t>>& inputs,
                                             bool split) const {
    // Works out the results without the engine, colour by colour. With split false the main
    // formula applies to neutral colours as well, which is what the tests expect when the other
    // engine's flag is set.
    std::vector<std::vector<uint8_t>> results;
    for (const auto& v : inputs) {
      const bool toNested = split && IsNeutral(transform->inputSpace, v);
      std::vector<uint8_t> r;
      for (uint16_t j = 0; j < transform->outputChannels; ++j) r.push_back(Painted(toNested, v, j));
      results.push_back(r);
    }
    return results;
  }
  // Declared before the two Paint members and so destroyed after them; this works because
  // NoDispose does not look at its data.
  XformHolder transform;
  Paint main;
  Paint nested;
};

// 8-bit colours of which about half are neutral for the input space.
std::vector<std::vector<uint8_t>> MixedColors(std::mt19937& rng, uint32_t space, uint16_t channels,
                                              uint32_t count) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::vector<uint8_t>> colors;
  for (uint32_t k = 0; k < count; ++k) {
    std::vector<uint8_t> v(channels);
    for (uint8_t& b : v) b = static_cast<uint8_t>(byte(rng));
    // About half the colours are made neutral. CMYK keeps its random black value, RGB copies the
    // first channel to the others, and gray needs no change. A random colour can also be neutral
    // by chance, so the tests ask IsNeutral instead of relying on this branch.
    if (byte(rng) < 128) {
      if (space == icc::kSpaceCmyk) v[0] = v[1] = v[2] = 0;
      if (space == icc::kSpaceRgb) v[1] = v[2] = v[0];
    }
    colors.push_back(v);
  }
  return colors;
}

struct Chain {
  uint32_t input;
  uint32_t output;
};
// The pairs cover outputs with more channels than the input, the same number, and fewer, since
// input and output slots overlap differently in each. Gray input is the case where the main side
// stays empty.
constexpr Chain kChains[] = {
    {icc::kSpaceRgb, icc::kSpaceCmyk}, {icc::kSpaceCmyk, icc::kSpaceCmyk},
    {icc::kSpaceCmyk, icc::kSpaceRgb}, {icc::kSpaceGray, icc::kSpaceRgb},
    {icc::kSpaceRgb, icc::kSpaceRgb},
};
// The first form runs on wide records, the other two on packed ones.
constexpr uint32_t kCollapseForms[] = {0, kXformCollapse, kXformDirectRgbTable};

}  // namespace

TEST(NeutralAxisSplit, ColourListsWithFlag0x1000) {
  std::mt19937 rng(1000);
  for (const Chain& chain : kChains) {
    for (uint32_t collapse : kCollapseForms) {
      // The second flag belongs to the pixmap engine. With it alone a colour list must not split,
      // and each result is the main transform's.
      for (uint32_t neutralFlag : {kXformNeutralColors, kXformNeutralPixmaps}) {
        // A new context and transform for each combination, so that the count logs start empty.
        TestContext ctx;
        SplitTransform t(ctx, chain.input, chain.output, collapse | neutralFlag);
        const uint16_t in = t.transform->inputChannels;
        const uint16_t out = t.transform->outputChannels;
        const bool split = neutralFlag == kXformNeutralColors;
        SCOPED_TRACE(testing::Message()
                     << in << " to " << out << ", flags " << std::hex << t.transform->flags);
        const uint32_t count = 2500;
        const auto colors = MixedColors(rng, chain.input, in, count);
        const auto expected = t.Expected(colors, split);

        std::vector<ColorRecord> plain(count);
        std::vector<ExtColorRecord> ext(count);
        std::vector<FloatColorRecord> floats(count);
        for (uint32_t k = 0; k < count; ++k) {
          for (uint16_t c = 0; c < in; ++c) {
            // Low bytes that differ from the high ones: only the high byte is the slot value.
            plain[k].channels[c] = static_cast<uint16_t>(colors[k][c] << 8 | (k & 0xFF));
            ext[k].channels[c] = plain[k].channels[c];
            floats[k].channels[c] = colors[k][c] / 255.0f;
          }
          // RGB input does not use the fourth channel, so it gets a value that would show in the
          // results if it were read. For CMYK this channel is black and keeps its value.
          plain[k].channels[3] = chain.input == icc::kSpaceRgb ? 0x5A5A : plain[k].channels[3];
        }
        // Source and destination are the same array in all three calls, so the split must have
        // taken in a colour before its result is written back. Each call has its own array, as the
        // previous one's input is gone by then.
        ASSERT_EQ(ORX_MatchColors(ctx, t.transform.get(), plain.data(), plain.data(), count),
                  ORX_OK);
        ASSERT_EQ(ORX_MatchColorsExt(ctx, t.transform.get(), ext.data(), ext.data(), count),
                  ORX_OK);
        // Float arrays split by the transform's own spaces, as integer ones do.
        ASSERT_EQ(ORX_MatchExColors(ctx, t.transform.get(), ORX_COLORS_FLOAT, floats.data(),
                                    ORX_COLORS_FLOAT, floats.data(), count),
                  ORX_OK);
        for (uint32_t k = 0; k < count; ++k) {
          for (uint16_t j = 0; j < out; ++j) {
            // An 8-bit result is widened by repeating its byte: 0x12 times 257 is 0x1212.
            ASSERT_EQ(plain[k].channels[j], expected[k][j] * 257) << "colour " << k;
            ASSERT_EQ(ext[k].channels[j], expected[k][j] * 257) << "colour " << k;
            ASSERT_FLOAT_EQ(floats[k].channels[j], expected[k][j] / 255.0f) << "colour " << k;
          }
        }
        if (split && chain.input == icc::kSpaceGray) {
          // A gray chunk goes wholly to the nested transform; the main stages see 0 records.
          for (uint16_t n : t.main.counts) EXPECT_EQ(n, 0);
        }
        // Without a split the nested stage is not called at all, not even with a count of 0.
        if (!split) {
          EXPECT_TRUE(t.nested.counts.empty());
        }
      }
    }
  }
}

TEST(NeutralAxisSplit, PixmapsWithFlag0x2000) {
  std::mt19937 rng(2000);
  for (const Chain& chain : kChains) {
    for (uint32_t collapse : kCollapseForms) {
      // The roles are swapped against the colour list test: here the pixmap flag splits, and the
      // list flag alone must leave everything to the main transform.
      for (uint32_t neutralFlag : {kXformNeutralPixmaps, kXformNeutralColors}) {
        for (bool fourBytePixels : {false, true}) {
          TestContext ctx;
          SplitTransform t(ctx, chain.input, chain.output, collapse | neutralFlag);
          const uint16_t in = t.transform->inputChannels;
          const uint16_t out = t.transform->outputChannels;
          const bool split = neutralFlag == kXformNeutralPixmaps;
          SCOPED_TRACE(testing::Message()
                       << in << " to " << out << ", flags " << std::hex << t.transform->flags
                       << (fourBytePixels ? ", 4-byte" : ""));
          const uint32_t count = 2100;
          const auto colors = MixedColors(rng, chain.input, in, count);
          const auto expected = t.Expected(colors, split);
          // Either the channels at the ends of 4-byte pixels, converted in place (the layout
          // of the in-place path, which the split must not take), or planes of their own.
          const uint16_t stride = fourBytePixels ? 4 : 1;
          // The filler stands in the bytes of a 4-byte pixel that carry no input channel, so a
          // mistake in the channel offsets changes the results.
          std::vector<uint8_t> source(size_t{count} * 4, 0xC3), destination(size_t{count} * 4);
          PixmapDescriptor s{}, d{};
          s.kind = d.kind = 1;
          s.channelCount = in;
          d.channelCount = out;
          s.pixelCount = d.pixelCount = count;
          s.pixelStride = d.pixelStride = stride;
          for (uint16_t c = 0; c < in; ++c) {
            // In 4-byte pixels the channels end at the last byte: RGB takes bytes 1 to 3, CMYK 0
            // to 3, gray byte 3. As planes, channel c starts count bytes after the one before it.
            s.channelAddress[c] =
                fourBytePixels ? source.data() + 4 - in + c : source.data() + c * count;
            s.channelBits[c] = 8;
            for (uint32_t k = 0; k < count; ++k) {
              static_cast<uint8_t*>(s.channelAddress[c])[k * stride] = colors[k][c];
            }
          }
          // With 4-byte pixels the output goes into the source buffer, at offsets set by the
          // output's channel count. From RGB to CMYK it therefore also fills byte 0, which held no
          // input.
          uint8_t* outBase = fourBytePixels ? source.data() : destination.data();
          for (uint16_t j = 0; j < out; ++j) {
            d.channelAddress[j] = fourBytePixels ? outBase + 4 - out + j : outBase + j * count;
            d.channelBits[j] = 8;
          }
          PixmapDescriptorExt se{}, de{};
          se.kind = de.kind = 1;
          se.channelCount = in;
          de.channelCount = out;
          se.pixelCount = de.pixelCount = count;
          se.pixelStride = de.pixelStride = 1;
          // The second call needs input of its own, since the first one has overwritten the source
          // when it ran in place. These are planes in both layouts of the loop.
          std::vector<uint8_t> extIn(size_t{count} * 4), extOut(size_t{count} * 4);
          for (uint16_t c = 0; c < in; ++c) {
            se.channelAddress[c] = extIn.data() + c * count;
            se.channelBits[c] = 8;
            for (uint32_t k = 0; k < count; ++k) extIn[c * count + k] = colors[k][c];
          }
          for (uint16_t j = 0; j < out; ++j) {
            de.channelAddress[j] = extOut.data() + j * count;
            de.channelBits[j] = 8;
          }
          ASSERT_EQ(ORX_MatchPixmap(ctx, t.transform.get(), &s, &d, nullptr, nullptr), ORX_OK);
          ASSERT_EQ(ORX_MatchPixmapExt(ctx, t.transform.get(), &se, &de, nullptr, nullptr), ORX_OK);
          for (uint32_t k = 0; k < count; ++k) {
            for (uint16_t j = 0; j < out; ++j) {
              ASSERT_EQ(static_cast<uint8_t*>(d.channelAddress[j])[k * stride], expected[k][j])
                  << "pixel " << k;
              ASSERT_EQ(extOut[j * count + k], expected[k][j]) << "pixel " << k;
            }
          }
          if (!split) {
            EXPECT_TRUE(t.nested.counts.empty());
          }
        }
      }
    }
  }
}

// The split is not in force in check mode, with other end spaces or on the float path; a
// repeat record then is used only outside the split's conditions.
TEST(NeutralAxisSplit, GivesWayToRepeatSkippingOnlyByItsConditions) {
  TestContext ctx;
  SplitTransform t(ctx, icc::kSpaceRgb, icc::kSpaceCmyk, kXformNeutralColors);
  ASSERT_EQ(ORX_EnableCache(ctx, t.transform.get(), 0), ORX_OK);
  // Zeroed records are black in RGB, hence neutral. The calls below convert in place, so later
  // ones see other values, but equal inputs give equal outputs and the ten records stay equal
  // throughout.
  std::vector<ColorRecord> colors(10);  // all equal and neutral
  ASSERT_EQ(ORX_MatchColors(ctx, t.transform.get(), colors.data(), colors.data(), 10), ORX_OK);
  // All ten records reach the nested stage although they are equal, so no repeats were skipped;
  // the main stage is still called, with 0 records.
  EXPECT_EQ(t.nested.counts, std::vector<uint16_t>{10});
  EXPECT_EQ(t.main.counts, std::vector<uint16_t>{0});
  // Without the flag neither the split nor the record is used.
  t.transform->flags = 0;
  t.main.counts.clear();
  t.nested.counts.clear();
  ASSERT_EQ(ORX_MatchColors(ctx, t.transform.get(), colors.data(), colors.data(), 10), ORX_OK);
  EXPECT_EQ(t.main.counts, std::vector<uint16_t>{10});
  EXPECT_TRUE(t.nested.counts.empty());
  // Without a nested transform the record is used.
  XformRecord* nested = t.transform->nested;
  // The flags are still 0 from the step before, so the missing nested transform is the one change
  // that lets the ten equal records shrink to the single one counted below.
  t.transform->nested = nullptr;
  t.main.counts.clear();
  ASSERT_EQ(ORX_MatchColors(ctx, t.transform.get(), colors.data(), colors.data(), 10), ORX_OK);
  EXPECT_EQ(t.main.counts, std::vector<uint16_t>{1});
  // The transform's own pointer was the link to the nested record, so it is put back before the
  // holder goes out of scope.
  t.transform->nested = nested;
}

TEST(NeutralAxisSplit, EngineBuffersAreFreedWhenAllocationFails) {
  TestContext ctx;
  // Both flags are set, so that the split buffers are allocated by the list engine as well as by
  // the pixmap engine.
  SplitTransform t(ctx, icc::kSpaceCmyk, icc::kSpaceRgb,
                   kXformNeutralColors | kXformNeutralPixmaps);
  std::vector<ColorRecord> colors(300);
  const uint64_t lists = ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
    return ORX_MatchColors(c, t.transform.get(), colors.data(), colors.data(), 300);
  });
  EXPECT_EQ(lists, 4u);  // work, flag, main and side buffers
  std::vector<uint8_t> planes(300 * 4);
  PixmapDescriptor s{};
  s.kind = 1;
  s.channelCount = 4;
  s.pixelCount = 300;
  s.pixelStride = 1;
  for (uint16_t c = 0; c < 4; ++c) {
    s.channelAddress[c] = planes.data() + c * 300;
    s.channelBits[c] = 8;
  }
  // The copy keeps the plane addresses, so the three output channels overwrite the first three
  // input planes.
  PixmapDescriptor d = s;
  d.channelCount = 3;
  const uint64_t pixmaps = ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
    return ORX_MatchPixmap(c, t.transform.get(), &s, &d, nullptr, nullptr);
  });
  // The same number of allocations as for colour lists.
  EXPECT_EQ(pixmaps, 4u);
}

namespace {

const std::string kSrgb = "/usr/share/color/icc/sRGB.icc";
const std::string kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const std::string kGrayProfile = "/usr/share/color/icc/ghostscript/default_gray.icc";

// An empty read counts as not installed, so a profile that is missing leads to a skipped test and
// not to a failed one.
bool ProfilesInstalled() {
  for (const std::string& path : {kSrgb, kCmykProfile, kGrayProfile}) {
    if (orx::test::ReadFileBytes(path).empty()) return false;
  }
  return true;
}

// The transform with its nested one's stages in place of its own, or with its own alone: run
// on every colour, each gives what the split must hand out for its share. Neither owns
// anything.
XformRecord StagesOf(const XformRecord& transform, const XformRecord* stages) {
  XformRecord view = transform;
  // Without a nested transform the split is not in force, even though the copied flags still ask
  // for it. This is what lets a view run its stages on neutral and other colours alike.
  view.nested = nullptr;
  // The count and the three arrays describe the same stages and must come from the same record.
  // The data pointers stay shared, so a view may be used only while the original transform exists.
  view.stageCount = stages->stageCount;
  std::memcpy(view.code, stages->code, sizeof view.code);
  std::memcpy(view.apply, stages->apply, sizeof view.apply);
  std::memcpy(view.data, stages->data, sizeof view.data);
  return view;
}

struct EndToEndCase {
  const std::string* source;
  const std::string* destination;
  uint32_t flags;
};

// Creates the transform of the case; false when this build cannot run it collapsed (the
// packed table kernel of its shape is refused or not there).
bool CreateCase(TestContext& ctx, const EndToEndCase& c, XformRecord** out) {
  ProfileLocation s = orx::test::FileLocation(*c.source);
  ProfileLocation d = orx::test::FileLocation(*c.destination);
  const OrxStatus status =
      ORX_CreateColorMatchingXform(ctx, &s, &d, nullptr, out, nullptr, nullptr, c.flags, 1);
  // Being refused is accepted only for collapsed cases; for the others the check below reports it
  // as a failure.
  if (status == ORX_ERR_NOT_SUPPORTED && (c.flags & kXformCollapse) != 0) return false;
  EXPECT_EQ(status, ORX_OK);
  if (status != ORX_OK || (c.flags & kXformCollapse) == 0) return status == ORX_OK;
  uint8_t probe[10] = {};
  // Creation can succeed and the kernel still refuse when it runs, so the first stage of each
  // transform is tried on one pixel. The loop needs a nested transform, which holds because each
  // collapsed case carries a neutral-axis flag. If either stage refuses, the transform is disposed
  // of here and the caller gets a null pointer.
  for (const XformRecord* t : {*out, (*out)->nested}) {
    if (t->apply[0](ctx, probe, t->data[0], 1) == ORX_ERR_NOT_SUPPORTED) {
      ORX_DisposeXform(ctx, *out);
      *out = nullptr;
      return false;
    }
  }
  return true;
}

// Runs the same colours three times, through the split, the nested stages alone and the main
// stages alone, and then picks for each colour the run that the split must match. No expected
// values are stored, so the test does not depend on the contents of the profiles.
void CheckSplitResults(TestContext& ctx, XformRecord* transform, std::mt19937& rng) {
  ASSERT_NE(transform->nested, nullptr);
  XformRecord nestedOnly = StagesOf(*transform, transform->nested);
  XformRecord mainOnly = StagesOf(*transform, transform);
  const uint16_t in = transform->inputChannels;
  const uint16_t out = transform->outputChannels;
  const uint32_t count = 3000;
  const auto colors = MixedColors(rng, transform->inputSpace, in, count);

  // Colour lists: split with 0x1000.
  std::vector<ColorRecord> source(count);
  for (uint32_t k = 0; k < count; ++k) {
    for (uint16_t i = 0; i < in; ++i) source[k].channels[i] = uint16_t(colors[k][i] * 257);
  }
  std::vector<ColorRecord> split(count), viaNested(count), viaMain(count);
  ASSERT_EQ(ORX_MatchColors(ctx, transform, source.data(), split.data(), count), ORX_OK);
  ASSERT_EQ(ORX_MatchColors(ctx, &nestedOnly, source.data(), viaNested.data(), count), ORX_OK);
  ASSERT_EQ(ORX_MatchColors(ctx, &mainOnly, source.data(), viaMain.data(), count), ORX_OK);
  // A case with only the pixmap flag must give the main results for all list colours, and the
  // other way round in the pixmap half below.
  const bool listsSplit = (transform->flags & kXformNeutralColors) != 0;
  uint32_t nestedDiffers = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const bool neutral = listsSplit && IsNeutral(transform->inputSpace, colors[k]);
    const ColorRecord& expected = neutral ? viaNested[k] : viaMain[k];
    // Compares just the output channels, two bytes each; what the remaining channels of a record
    // hold is left open.
    ASSERT_EQ(std::memcmp(split[k].channels, expected.channels, out * 2), 0) << "colour " << k;
    // Counted whether or not this list was split. If both transforms agreed on each neutral
    // colour, the comparison above would pass without any split, so at least one difference is
    // required.
    if (IsNeutral(transform->inputSpace, colors[k]) &&
        std::memcmp(viaNested[k].channels, viaMain[k].channels, out * 2) != 0) {
      ++nestedDiffers;
    }
  }
  EXPECT_GT(nestedDiffers, 0u) << "the nested transform gives the main one's results";

  // Pixmaps: split with 0x2000, through planes of 8-bit samples.
  std::vector<uint8_t> planes(size_t{count} * in);
  for (uint32_t k = 0; k < count; ++k) {
    for (uint16_t i = 0; i < in; ++i) planes[i * count + k] = colors[k][i];
  }
  PixmapDescriptor ps{};
  ps.kind = 1;
  ps.channelCount = in;
  ps.pixelCount = count;
  ps.pixelStride = 1;
  for (uint16_t i = 0; i < in; ++i) {
    ps.channelAddress[i] = planes.data() + i * count;
    ps.channelBits[i] = 8;
  }
  // Sizes the given vector first and then points the descriptor into it, so the vector must not be
  // resized while the descriptor is in use. Pixel count and stride are taken over from the source.
  const auto destination = [&](std::vector<uint8_t>& bytes) {
    bytes.assign(size_t{count} * out, 0);
    PixmapDescriptor pd = ps;
    pd.channelCount = out;
    for (uint16_t j = 0; j < out; ++j) {
      pd.channelAddress[j] = bytes.data() + j * count;
      pd.channelBits[j] = 8;
    }
    return pd;
  };
  std::vector<uint8_t> pixSplit, pixNested, pixMain;
  const PixmapDescriptor d1 = destination(pixSplit);
  const PixmapDescriptor d2 = destination(pixNested);
  const PixmapDescriptor d3 = destination(pixMain);
  ASSERT_EQ(ORX_MatchPixmap(ctx, transform, &ps, &d1, nullptr, nullptr), ORX_OK);
  ASSERT_EQ(ORX_MatchPixmap(ctx, &nestedOnly, &ps, &d2, nullptr, nullptr), ORX_OK);
  ASSERT_EQ(ORX_MatchPixmap(ctx, &mainOnly, &ps, &d3, nullptr, nullptr), ORX_OK);
  const bool pixmapsSplit = (transform->flags & kXformNeutralPixmaps) != 0;
  for (uint32_t k = 0; k < count; ++k) {
    const bool neutral = pixmapsSplit && IsNeutral(transform->inputSpace, colors[k]);
    const std::vector<uint8_t>& expected = neutral ? pixNested : pixMain;
    for (uint16_t j = 0; j < out; ++j) {
      ASSERT_EQ(pixSplit[j * count + k], expected[j * count + k]) << "pixel " << k;
    }
  }
}

}  // namespace

// Transforms created with the neutral-axis flags: neutral colours get exactly what the nested
// transform alone gives them, all others what the main transform alone gives.
TEST(NeutralAxisEndToEnd, RealTransformsSplitByTheirFlags) {
  if (!ProfilesInstalled()) GTEST_SKIP() << "the Debian profiles are not installed";
  const EndToEndCase cases[] = {
      {&kSrgb, &kCmykProfile, kXformNeutralColors},
      {&kCmykProfile, &kSrgb, kXformNeutralPixmaps},
      {&kCmykProfile, &kCmykProfile, kXformNeutralColors | kXformNeutralPixmaps},
      {&kGrayProfile, &kSrgb, kXformNeutralColors | kXformNeutralPixmaps},
      {&kGrayProfile, &kCmykProfile, kXformNeutralPixmaps},
  };
  std::mt19937 rng(3000);
  for (const EndToEndCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << *c.source << " to " << *c.destination << ", flags " << std::hex << c.flags);
    TestContext ctx;
    XformRecord* made = nullptr;
    // No case here is collapsed, so a false result is a real failure and not a reason to skip.
    ASSERT_TRUE(CreateCase(ctx, c, &made));
    XformHolder transform(ctx, made);
    // The flags of these cases hold nothing but neutral-axis bits, so the whole value can be
    // compared: the transform must keep exactly the bits asked for.
    EXPECT_EQ(transform->flags & (kXformNeutralColors | kXformNeutralPixmaps), c.flags);
    CheckSplitResults(ctx, transform.get(), rng);
  }
}

TEST(NeutralAxisEndToEnd, CollapsedTransformsSplitByTheirFlags) {
  if (!ProfilesInstalled()) GTEST_SKIP() << "the Debian profiles are not installed";
  const uint32_t both = kXformNeutralColors | kXformNeutralPixmaps;
  const EndToEndCase cases[] = {
      {&kSrgb, &kCmykProfile, both | kXformCollapse},
      {&kCmykProfile, &kSrgb, both | kXformCollapse},
      {&kCmykProfile, &kCmykProfile, kXformNeutralColors | kXformCollapse},
      {&kSrgb, &kSrgb, kXformNeutralPixmaps | kXformCollapse},
      {&kGrayProfile, &kSrgb, both | kXformCollapse},
  };
  std::mt19937 rng(4000);
  int ran = 0;
  for (const EndToEndCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << *c.source << " to " << *c.destination << ", flags " << std::hex << c.flags);
    TestContext ctx;
    XformRecord* made = nullptr;
    // Nothing is left to dispose of at this point, which is why the holder is set up only after a
    // success.
    if (!CreateCase(ctx, c, &made)) continue;
    XformHolder transform(ctx, made);
    // One split hands records of a single form to both sides, so the two transforms must agree on
    // the flags that choose that form.
    EXPECT_EQ(transform->flags & (kXformDirectRgbTable | kXformCollapse),
              transform->nested->flags & (kXformDirectRgbTable | kXformCollapse));
    CheckSplitResults(ctx, transform.get(), rng);
    ++ran;
  }
  // Skipped only when none of the cases could run; a build that supports some of the shapes is
  // tested on those.
  if (ran == 0) GTEST_SKIP() << "no packed table kernel of these shapes in this build";
}
