// Repeat skipping: compaction with its back-off, expansion, the switch exports, and results
// that equal those without the record over random runs, in every engine.
#include "match/repeat_skipping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/context.h"
#include "match/color_match.h"
#include "match/pixmap.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using orx::test::ExpectCleanUnderAllocationFailures;
using orx::test::TestContext;

namespace {

// A chunk of 1024 four-channel records of which `repeats` (taken from the start) equal their
// predecessor and all others differ from it.
std::vector<WorkPixel4> ChunkWithRepeats(uint16_t repeats, uint16_t n = 1024) {
  std::vector<WorkPixel4> records(n);
  uint16_t value = 0;
  for (uint16_t i = 0; i < n; ++i) {
    // Records 1 to repeats keep the value of record 0, and every later one takes a new value. With
    // repeats = 3, records 0 to 3 hold 1 and record 4 holds 2. The value is split over two slots
    // so that each stays on the 8-bit scale.
    if (i == 0 || i > repeats) ++value;
    records[i] =
        WorkPixel4{{static_cast<uint16_t>(value & 0xFF), static_cast<uint16_t>(value >> 8), 7, 9}};
  }
  return records;
}

// What the stages would be given: the buffer to run on, which is the compact buffer or, during a
// pause, the work records, and the number of records in it.
struct Compacted {
  void* buffer;
  uint16_t count;
};

// The count goes in as the chunk size and comes back as the number of records to run. It has 16
// bits, so a chunk must stay below 65536 records, and flags and compact need room for as many
// entries as work.
Compacted Compact(RepeatCache& record, std::vector<WorkPixel4>& work, std::vector<uint8_t>& flags,
                  std::vector<WorkPixel4>& compact) {
  uint16_t count = static_cast<uint16_t>(work.size());
  void* buffer = CompactRepeats4(&record, work.data(), flags.data(), compact.data(), &count);
  return {buffer, count};
}

}  // namespace

// Few repeats make compaction not worth its cost, so the pause grows as their share falls. In mode
// 1 up to n/16 repeats give 10 chunks, up to n/8 give 7, up to n/2 give 3, and more give none; the
// limits are inclusive, so 64 gives 10 and 65 gives 7. Mode 2 doubles each pause and the other
// modes tested here do not pause.
TEST(RepeatCompaction, BackOffByModeAndRepeatShare) {
  struct Case {
    uint32_t mode;
    uint16_t repeats;
    uint16_t countdown;
  };
  // With n = 1024: n >> 4 = 64, n >> 3 = 128, n >> 1 = 512.
  const Case cases[] = {
      {1, 0, 10},  {1, 64, 10},  {1, 65, 7},  {1, 100, 7},         {1, 128, 7},
      {1, 129, 3}, {1, 512, 3},  {1, 513, 0}, {1, 1023, 0},        {2, 0, 20},
      {2, 64, 20}, {2, 100, 14}, {2, 129, 6}, {2, 512, 6},         {2, 513, 0},
      {0, 0, 0},   {5, 0, 0},    {3, 100, 0}, {0xFFFFFFFFu, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.repeats << " repeats");
    // The fields are mode, input channels, output channels, countdown and skip. Skip starts at 1
    // to show that a compacted chunk sets it back to 0; otherwise expansion would leave the
    // results in the compact buffer.
    RepeatCache record{c.mode, 4, 4, 0, 1};
    std::vector<WorkPixel4> work = ChunkWithRepeats(c.repeats);
    // The filler is neither 0 nor 1, so the two counts below add up to 1024 only when each record
    // had its flag written.
    std::vector<uint8_t> flags(1024, 0xEE);
    std::vector<WorkPixel4> compact(1024);
    const Compacted result = Compact(record, work, flags, compact);
    EXPECT_EQ(result.buffer, compact.data());
    EXPECT_EQ(result.count, 1024 - c.repeats);
    EXPECT_EQ(record.countdown, c.countdown);
    EXPECT_EQ(record.skip, 0);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 0), c.repeats);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 1024 - c.repeats);
  }
}

TEST(RepeatCompaction, PausesForTheCountdownThenCompactsAgain) {
  for (const auto& [mode, pause] : {std::pair<uint32_t, int>{1, 10}, {2, 20}}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    RepeatCache record{mode, 4, 4, 0, 0};
    std::vector<uint8_t> flags(1024);
    std::vector<WorkPixel4> compact(1024);
    std::vector<WorkPixel4> different = ChunkWithRepeats(0);
    EXPECT_EQ(Compact(record, different, flags, compact).count, 1024);
    // A chunk without repeats is still compacted itself; the pause starts with the next chunk.
    EXPECT_EQ(record.countdown, pause);
    std::vector<WorkPixel4> equal = ChunkWithRepeats(1023);
    // These chunks would compact to one record, yet they pass through whole until the countdown is
    // used up. Each one lowers it by one and hands back the work buffer itself.
    for (int chunk = 0; chunk < pause; ++chunk) {
      const Compacted paused = Compact(record, equal, flags, compact);
      EXPECT_EQ(paused.buffer, equal.data());
      EXPECT_EQ(paused.count, 1024);
      // Skip carries information that the countdown cannot: after the last paused chunk the
      // countdown is 0, just as it is after a chunk with many repeats, but only the latter has
      // results to expand.
      EXPECT_EQ(record.skip, 1);
    }
    EXPECT_EQ(record.countdown, 0);
    // One record of 1024 equal ones reaches the stages, and 1023 > 512 keeps compaction on.
    const Compacted again = Compact(record, equal, flags, compact);
    EXPECT_EQ(again.buffer, compact.data());
    EXPECT_EQ(again.count, 1);
    EXPECT_EQ(record.skip, 0);
    EXPECT_EQ(record.countdown, 0);
  }
}

// A slot outside the compared ones may differ in a repeat; a compared one may not.
TEST(RepeatCompaction, ComparesTheChannelSlotsAndTheLeadingSlotsOfTenSlotRecords) {
  struct Case {
    uint16_t channels;
    unsigned firstCompared;
  };
  // Channels lie at the end of a record, so one channel compares slot 3, three compare slots 1 to
  // 3 and four compare all. A leftover value in an unused slot must not hide a repeat.
  const Case fourSlot[] = {{1, 3}, {3, 1}, {4, 0}};
  for (const Case& c : fourSlot) {
    for (unsigned slot = 0; slot < 4; ++slot) {
      SCOPED_TRACE(testing::Message() << c.channels << " channels, slot " << slot);
      RepeatCache record{0, c.channels, 4, 0, 0};
      WorkPixel4 work[2] = {{{10, 20, 30, 40}}, {{10, 20, 30, 40}}};
      // 99 occurs nowhere else in the records, so exactly one slot differs between the two.
      work[1].slot[slot] = 99;
      uint8_t flags[2];
      WorkPixel4 compact[2] = {};
      uint16_t count = 2;
      CompactRepeats4(&record, work, flags, compact, &count);
      EXPECT_EQ(count, slot >= c.firstCompared ? 2 : 1);
      EXPECT_EQ(std::memcmp(&compact[0], &work[0], sizeof(WorkPixel4)), 0);
    }
  }
  // Odd channel counts compare from slot 1 and even ones from slot 0, which covers more than the
  // channels themselves: ApplyMix below reads five channels from slots 5 to 9. Comparing too much
  // can miss a repeat but cannot merge two different colours.
  const Case tenSlot[] = {{5, 1}, {6, 0}, {7, 1}, {8, 0}, {9, 1}, {10, 0}};
  for (const Case& c : tenSlot) {
    for (unsigned slot = 0; slot < 10; ++slot) {
      SCOPED_TRACE(testing::Message() << c.channels << " channels, slot " << slot);
      RepeatCache record{0, c.channels, 4, 0, 0};
      WorkPixel10 work[2] = {};
      for (unsigned s = 0; s < 10; ++s) work[0].slot[s] = work[1].slot[s] = uint16_t(s * 3);
      work[1].slot[slot] = 200;
      uint8_t flags[2];
      WorkPixel10 compact[2] = {};
      uint16_t count = 2;
      CompactRepeats10(&record, work, flags, compact, &count);
      EXPECT_EQ(count, slot >= c.firstCompared ? 2 : 1);
      // When the second record was kept, it must have been copied whole. When it was a repeat,
      // compact[1] is compared with itself, which leaves its contents unchecked.
      EXPECT_EQ(std::memcmp(&compact[1], slot >= c.firstCompared ? &work[1] : &compact[1],
                            sizeof(WorkPixel10)),
                0);
    }
  }
}

// The first record of a chunk goes to the stages whatever its values, 0xFFFF included: raw
// 16-bit samples can hold it while a transform samples itself.
TEST(RepeatCompaction, FirstRecordIsAlwaysCopied) {
  RepeatCache record{0, 4, 4, 0, 0};
  WorkPixel4 work[3] = {
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, {{0, 0, 0, 0}}};
  uint8_t flags[3];
  WorkPixel4 compact[3] = {};
  uint16_t count = 3;
  CompactRepeats4(&record, work, flags, compact, &count);
  // Record 1 repeats record 0 and record 2 differs, so two records go on and the flags read 1, 0,
  // 1.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 1);
  EXPECT_EQ(compact[0].slot[0], 0xFFFF);
  EXPECT_EQ(compact[1].slot[3], 0);
}

TEST(RepeatExpansion, SpreadsResultsInPixelOrder) {
  // A flag of 1 takes the next compact record and 0 repeats the one before. These flags therefore
  // draw on compact records 0, 0, 0, 1, 2, 2, and the number of ones must equal the number of
  // compact records.
  const uint8_t flags[6] = {1, 0, 0, 1, 1, 0};
  {
    RepeatCache record{0, 3, 4, 0, 0};
    const WorkPixel4 compact[3] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 10, 11, 12}}};
    WorkPixel4 work[6];
    // Filling the destination first makes a record that expansion passed over visible in the
    // comparison.
    std::memset(work, 0xAB, sizeof work);
    ExpandRepeats4(&record, work, 6, flags, compact);
    const int from[6] = {0, 0, 0, 1, 2, 2};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(std::memcmp(&work[i], &compact[from[i]], sizeof(WorkPixel4)), 0) << i;
    }
  }
  {
    // A one-channel result moves as slots 2 and 3; slots 0 and 1 keep what they held.
    RepeatCache record{0, 3, 1, 0, 0};
    const WorkPixel4 compact[3] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 10, 11, 12}}};
    WorkPixel4 work[6];
    // The first two slots get marks that occur in no compact record, so a copy of the full eight
    // bytes would show.
    for (WorkPixel4& w : work) w = {{0xAAAA, 0xBBBB, 0, 0}};
    ExpandRepeats4(&record, work, 6, flags, compact);
    const int from[6] = {0, 0, 0, 1, 2, 2};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(work[i].slot[0], 0xAAAA);
      EXPECT_EQ(work[i].slot[1], 0xBBBB);
      EXPECT_EQ(work[i].slot[2], compact[from[i]].slot[2]);
      EXPECT_EQ(work[i].slot[3], compact[from[i]].slot[3]);
    }
  }
  {
    // Six output channels call for ten-slot records even though the input has four; expansion goes
    // by the output side because the stages have already run. The values r * 100 + s tell both the
    // record and the slot apart.
    RepeatCache record{0, 4, 6, 0, 0};
    WorkPixel10 compact[3];
    for (int r = 0; r < 3; ++r) {
      for (int s = 0; s < 10; ++s) compact[r].slot[s] = uint16_t(r * 100 + s);
    }
    WorkPixel10 work[6];
    std::memset(work, 0xAB, sizeof work);
    ExpandRepeats10(&record, work, 6, flags, compact);
    const int from[6] = {0, 0, 0, 1, 2, 2};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(std::memcmp(&work[i], &compact[from[i]], sizeof(WorkPixel10)), 0) << i;
    }
  }
  {
    // While compaction pauses the stages ran on the work records themselves.
    RepeatCache record{1, 4, 4, 3, 1};
    const WorkPixel4 compact[3] = {};
    WorkPixel4 work[6];
    std::memset(work, 0xAB, sizeof work);
    ExpandRepeats4(&record, work, 6, flags, compact);
    // Skip is 1, so the call must leave the results where they are. Copying from compact would
    // replace them with zeros.
    for (const WorkPixel4& w : work) EXPECT_EQ(w.slot[0], 0xABAB);
  }
}

TEST(RepeatCacheExports, AttachReplaceAndFree) {
  TestContext ctx;
  XformRecord* transform = NewXformRecord(ctx);
  ASSERT_NE(transform, nullptr);
  // Sets the channel counts 3 and 6 that ORX_EnableCache puts into the record, so it has to come
  // first.
  ASSERT_EQ(SetXformColorSpaces(transform, icc::kSpaceRgb, Sig("6CLR")), ORX_OK);
  XformInfo info{};

  // The mode is stored as given, even one such as 7 that has no pause table of its own in the
  // tests above.
  ASSERT_EQ(ORX_EnableCache(ctx, transform, 7), ORX_OK);
  ASSERT_NE(transform->repeatCache, nullptr);
  EXPECT_EQ(transform->repeatCache->mode, 7u);
  EXPECT_EQ(transform->repeatCache->inputChannels, 3);
  EXPECT_EQ(transform->repeatCache->outputChannels, 6);
  EXPECT_EQ(transform->repeatCache->countdown, 0);
  EXPECT_EQ(transform->repeatCache->skip, 0);
  EXPECT_EQ(transform->repeatMode, 7u);
  // One block is the transform and the other the attached record.
  EXPECT_EQ(ctx.liveBlocks(), 2u);
  ASSERT_EQ(ORX_GetXformInfo(ctx, transform, &info), ORX_OK);
  EXPECT_EQ(info.repeatCacheMarker, 0xFFFFFFFFu);

  // Enabling again frees the first record and attaches a new one.
  ASSERT_EQ(ORX_EnableCache(ctx, transform, 2), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 2u);
  EXPECT_EQ(transform->repeatCache->mode, 2u);
  EXPECT_EQ(transform->repeatMode, 2u);

  EXPECT_EQ(ORX_DisableCache(ctx, transform), ORX_OK);
  EXPECT_EQ(transform->repeatCache, nullptr);
  EXPECT_EQ(ctx.liveBlocks(), 1u);
  // Disabling when nothing is attached succeeds and changes nothing.
  EXPECT_EQ(ORX_DisableCache(ctx, transform), ORX_OK);
  ASSERT_EQ(ORX_GetXformInfo(ctx, transform, &info), ORX_OK);
  EXPECT_EQ(info.repeatCacheMarker, 0u);

  // A collapsed transform gets no record, and loses one it had.
  for (uint32_t collapse : {kXformDirectRgbTable, kXformCollapse}) {
    // The flags are cleared so that a record can be attached at all. Once a collapse flag is set,
    // enabling reports success but frees that record and attaches none, which the block count
    // confirms.
    transform->flags = 0;
    ASSERT_EQ(ORX_EnableCache(ctx, transform, 1), ORX_OK);
    transform->flags = collapse;
    EXPECT_EQ(ORX_EnableCache(ctx, transform, 1), ORX_OK);
    EXPECT_EQ(transform->repeatCache, nullptr);
    EXPECT_EQ(ctx.liveBlocks(), 1u);
  }

  // Disposing of the transform frees an attached record.
  transform->flags = 0;
  ASSERT_EQ(ORX_EnableCache(ctx, transform, 1), ORX_OK);
  EXPECT_EQ(ORX_DisposeXform(ctx, transform), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(RepeatCacheExports, Arguments) {
  TestContext ctx;
  XformRecord transform{};
  // The context is checked before the transform, so with both null the context status wins. The
  // plain forms take no context and can report just the missing transform.
  EXPECT_EQ(ORX_EnableCache(nullptr, nullptr, 1), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(ORX_EnableCache(ctx, nullptr, 1), ORX_ERR_NO_XFORM);
  EXPECT_EQ(ORX_DisableCache(nullptr, nullptr), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(ORX_DisableCache(ctx, nullptr), ORX_ERR_NO_XFORM);
  EXPECT_EQ(ORXEnableCache(nullptr, 1), ORX_ERR_NO_XFORM);
  EXPECT_EQ(ORXDisableCache(nullptr), ORX_ERR_NO_XFORM);
  EXPECT_EQ(ORX_DisableCache(nullptr, &transform), ORX_ERR_NO_CONTEXT);
  RepeatCache* record = nullptr;
  EXPECT_EQ(CreateRepeatCache(nullptr, 1, 3, 3, &record), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(FreeRepeatCache(nullptr, nullptr), ORX_ERR_NO_CONTEXT);
  EXPECT_EQ(FreeRepeatCache(ctx, nullptr), ORX_OK);
  // The plain forms run on the default context.
  ASSERT_EQ(ORXEnableCache(&transform, 1), ORX_OK);
  EXPECT_NE(transform.repeatCache, nullptr);
  // The transform here is a plain local, so nothing else would free the record attached to it.
  EXPECT_EQ(ORXDisableCache(&transform), ORX_OK);
  EXPECT_EQ(transform.repeatCache, nullptr);
}

TEST(RepeatCacheExports, CleanUnderFailingAllocations) {
  TestContext ctx;
  // Declared after the context and so destroyed before it, which lets the holder dispose of the
  // transform while its allocator still exists.
  XformHolder transform(ctx, NewXformRecord(ctx));
  ASSERT_TRUE(transform);
  ASSERT_EQ(SetXformColorSpaces(transform.get(), icc::kSpaceCmyk, icc::kSpaceRgb), ORX_OK);
  for (bool attachedBefore : {false, true}) {
    SCOPED_TRACE(attachedBefore ? "a record attached before" : "no record before");
    const uint64_t failing = ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
      if (attachedBefore) {
        // Attaches a record directly, ahead of the call under test. That adds an allocation, so
        // the run has two points of failure and the test expects 2 instead of 1.
        const OrxStatus made = CreateRepeatCache(c, 1, 4, 3, &transform->repeatCache);
        if (made != ORX_OK) return made;
      }
      const OrxStatus status = ORX_EnableCache(c, transform.get(), 1);
      if (status != ORX_OK) {
        EXPECT_EQ(status, ORX_ERR_NO_MEMORY);
        // A failed enable leaves no record, not even one attached before. The pointer must be null
        // as well, or disposing of the transform would free the old block a second time.
        EXPECT_EQ(transform->repeatCache, nullptr);
        return status;
      }
      EXPECT_NE(transform->repeatCache, nullptr);
      // Detaches the record again so that a successful run ends with the same live blocks it
      // started with.
      return ORX_DisableCache(c, transform.get());
    });
    EXPECT_EQ(failing, attachedBefore ? 2u : 1u);
  }
}

namespace {

// A pointwise stage from in to out channels on 8-bit slots: each output is a mix of all the
// inputs, so a result taken from the wrong record shows. Records change size in place as the
// channel counts ask (from the last record when they grow). It counts the records it runs.
struct Mix {
  // Channel counts that decide both the record size and where the channels sit in it. The records
  // total is reset by the tests between calls and shows how much work compaction saved.
  uint16_t in;
  uint16_t out;
  uint64_t records = 0;
};

template <typename In, typename Out>
void MixRecords(Mix& mix, void* pixels, uint16_t count) {
  auto* in = static_cast<In*>(pixels);
  auto* out = static_cast<Out*>(pixels);
  const bool grows = sizeof(Out) > sizeof(In);
  for (uint16_t k = 0; k < count; ++k) {
    // Input and output share one buffer. Growing from 8 to 20 bytes, output record 0 would cover
    // input records 1 and 2, so the walk starts at the last record; when the size shrinks or
    // stays, the forward order is the one that overwrites nothing unread.
    const uint16_t i = grows ? uint16_t(count - 1 - k) : k;
    uint32_t channels[10];
    // Reads the channels into a local array before out[i] is written, since that write can cover
    // the same input record. Channels are taken from the end of the record: three of four slots
    // are slots 1 to 3.
    for (uint16_t c = 0; c < mix.in; ++c) channels[c] = in[i].slot[In::kSlots - mix.in + c];
    Out result{};
    for (uint16_t j = 0; j < mix.out; ++j) {
      // Each output has its own start value and multipliers, so outputs differ from each other and
      // depend on channel order. The unsigned arithmetic wraps by definition, and the remainder of
      // 256 keeps the result on the 8-bit scale.
      uint32_t v = 17 * j + 5;
      for (uint16_t c = 0; c < mix.in; ++c) v = v * 31 + channels[c] * (c + j + 1);
      result.slot[Out::kSlots - mix.out + j] = static_cast<uint16_t>(v % 256);
    }
    out[i] = result;
  }
}

// The stage function. Five or more channels mean ten-slot records, on each side separately, so
// exactly one of the four calls runs. The count is the number of records handed over after
// compaction, not the number of pixels.
OrxStatus ApplyMix(Context*, void* pixels, void* data, uint16_t count) {
  auto& mix = *static_cast<Mix*>(data);
  mix.records += count;
  const bool wideIn = mix.in >= 5;
  const bool wideOut = mix.out >= 5;
  if (wideIn && wideOut) MixRecords<WorkPixel10, WorkPixel10>(mix, pixels, count);
  if (wideIn && !wideOut) MixRecords<WorkPixel10, WorkPixel4>(mix, pixels, count);
  if (!wideIn && wideOut) MixRecords<WorkPixel4, WorkPixel10>(mix, pixels, count);
  if (!wideIn && !wideOut) MixRecords<WorkPixel4, WorkPixel4>(mix, pixels, count);
  return ORX_OK;
}
// The stage data is a Mix on the test's stack, declared after the holder and so gone before the
// transform is disposed of. There is nothing to free, and a disposer must not touch it.
OrxStatus NoDispose(Context*, void*) { return ORX_OK; }

// Colours in runs: stretches of single colours (which pause compaction) and of long runs.
std::vector<ExtColorRecord> RandomRuns(std::mt19937& rng, uint32_t count, uint16_t channels) {
  std::vector<ExtColorRecord> colors;
  std::uniform_int_distribution<int> word(0, 65535);
  std::uniform_int_distribution<int> runLength(1, 90);
  std::uniform_int_distribution<int> stretch(200, 3000);
  bool runs = true;
  while (colors.size() < count) {
    // A stretch covers 200 to 2999 or 3000 colours, so some chunks of 1024 are full of repeats,
    // some have none and some are mixed. That brings compaction, pauses and the return from them
    // into one list.
    const int stretchEnd = static_cast<int>(colors.size()) + stretch(rng);
    while (static_cast<int>(colors.size()) < stretchEnd && colors.size() < count) {
      ExtColorRecord c{};
      for (uint16_t i = 0; i < channels; ++i) c.channels[i] = static_cast<uint16_t>(word(rng));
      const int length = runs ? runLength(rng) : 1;
      for (int k = 0; k < length && colors.size() < count; ++k) {
        // The low bytes differ within a run: the records still repeat on the 8-bit scale.
        ExtColorRecord copy = c;
        // The first copy, k = 0, keeps the colour as drawn. Runs are at most 90 long, so the
        // change stays in the low byte and the high byte is the same throughout the run.
        for (uint16_t i = 0; i < channels; ++i) copy.channels[i] ^= uint16_t(k & 0xFF);
        colors.push_back(copy);
      }
    }
    runs = !runs;
  }
  return colors;
}

struct Chain {
  uint32_t input;
  uint32_t output;
};

}  // namespace

// For each chain and mode, the same colours are converted with and without the record and the
// outputs must match byte for byte. The chains cover four-slot and ten-slot records on both sides,
// including those that change size within the buffer.
TEST(RepeatSkipping, ResultsEqualThoseWithoutTheRecord) {
  const Chain chains[] = {
      {icc::kSpaceRgb, icc::kSpaceGray},  {icc::kSpaceCmyk, icc::kSpaceCmyk},
      {icc::kSpaceRgb, Sig("5CLR")},      {icc::kSpaceCmyk, Sig("6CLR")},
      {Sig("6CLR"), icc::kSpaceGray},     {Sig("5CLR"), icc::kSpaceCmyk},
      {Sig("7CLR"), Sig("6CLR")},         {Sig("ACLR"), Sig("5CLR")},
      {icc::kSpaceGray, icc::kSpaceCmyk},
  };
  // One generator with a fixed start serves all combinations, so each gets different colours and a
  // rerun of the same build gets the same ones.
  std::mt19937 rng(20);
  for (const Chain& chain : chains) {
    for (uint32_t mode : {0u, 1u, 2u}) {
      TestContext ctx;
      XformHolder transform(ctx, NewXformRecord(ctx));
      ASSERT_EQ(SetXformColorSpaces(transform.get(), chain.input, chain.output), ORX_OK);
      transform->kind = 1;
      const uint16_t in = transform->inputChannels;
      const uint16_t out = transform->outputChannels;
      SCOPED_TRACE(testing::Message() << in << " to " << out << " channels, mode " << mode);
      Mix mix{in, out};
      int32_t index = 0;
      ASSERT_EQ(InstallStage(transform.get(), &index, StageCode::kChannelCurves3, &ApplyMix,
                             &NoDispose, &mix),
                ORX_OK);
      // Eight full chunks of 1024 and a last one of 808, so a partial chunk is converted as well.
      const uint32_t count = 9000;
      const std::vector<ExtColorRecord> colors = RandomRuns(rng, count, in);

      // Colour lists of 20-byte records.
      std::vector<ExtColorRecord> plain(count), skipped(count);
      ASSERT_EQ(ORX_MatchColorsExt(ctx, transform.get(), colors.data(), plain.data(), count),
                ORX_OK);
      // Without a record the stage sees every colour once. This is the baseline for the smaller
      // count below.
      EXPECT_EQ(mix.records, count);
      ASSERT_EQ(ORX_EnableCache(ctx, transform.get(), mode), ORX_OK);
      mix.records = 0;
      ASSERT_EQ(ORX_MatchColorsExt(ctx, transform.get(), colors.data(), skipped.data(), count),
                ORX_OK);
      EXPECT_LT(mix.records, count);  // the record was used
      EXPECT_EQ(std::memcmp(plain.data(), skipped.data(), count * sizeof(ExtColorRecord)), 0);

      // Colour lists of 8-byte records.
      if (in <= 4 && out <= 4) {
        std::vector<ColorRecord> source(count), withRecord(count), without(count);
        for (uint32_t k = 0; k < count; ++k) {
          // The short record takes the first four channels of the long one, which is enough
          // because this branch runs for at most four inputs.
          std::memcpy(&source[k], &colors[k], sizeof(ColorRecord));
        }
        ASSERT_EQ(ORX_MatchColors(ctx, transform.get(), source.data(), withRecord.data(), count),
                  ORX_OK);
        // The first of the two short-list calls used the record still attached from above; it is
        // removed for the comparison and attached again for the pixmap part.
        ASSERT_EQ(ORX_DisableCache(ctx, transform.get()), ORX_OK);
        ASSERT_EQ(ORX_MatchColors(ctx, transform.get(), source.data(), without.data(), count),
                  ORX_OK);
        ASSERT_EQ(ORX_EnableCache(ctx, transform.get(), mode), ORX_OK);
        EXPECT_EQ(std::memcmp(withRecord.data(), without.data(), count * sizeof(ColorRecord)), 0);
      }

      // Pixmaps: 8-bit samples interleaved, through the engine of the channel counts.
      std::vector<uint8_t> pixels(size_t{count} * in);
      for (uint32_t k = 0; k < count; ++k) {
        // Keeping the high byte removes the low-byte differences within a run, so equal colours
        // become equal pixels.
        for (uint16_t c = 0; c < in; ++c) pixels[k * in + c] = uint8_t(colors[k].channels[c] >> 8);
      }
      PixmapDescriptorExt source{};
      source.kind = 1;
      source.channelCount = in;
      source.pixelCount = count;
      source.pixelStride = in;
      for (uint16_t c = 0; c < in; ++c) {
        source.channelAddress[c] = pixels.data() + c;
        source.channelBits[c] = 8;
      }
      std::vector<uint8_t> withRecord(size_t{count} * out), without(size_t{count} * out);
      // The descriptor points into the vector it is given, so that vector must not be resized
      // until the conversion has run.
      const auto destination = [&](std::vector<uint8_t>& bytes) {
        PixmapDescriptorExt d{};
        d.kind = 1;
        d.channelCount = out;
        d.pixelCount = count;
        d.pixelStride = out;
        for (uint16_t c = 0; c < out; ++c) {
          d.channelAddress[c] = bytes.data() + c;
          d.channelBits[c] = 8;
        }
        return d;
      };
      const PixmapDescriptorExt a = destination(withRecord);
      const PixmapDescriptorExt b = destination(without);
      ASSERT_EQ(ORX_MatchPixmapExt(ctx, transform.get(), &source, &a, nullptr, nullptr), ORX_OK);
      ASSERT_EQ(ORX_DisableCache(ctx, transform.get()), ORX_OK);
      ASSERT_EQ(ORX_MatchPixmapExt(ctx, transform.get(), &source, &b, nullptr, nullptr), ORX_OK);
      EXPECT_EQ(withRecord, without);
      if (in <= 4 && out <= 4) {
        PixmapDescriptor s{};
        s.kind = 1;
        s.channelCount = in;
        s.pixelCount = count;
        s.pixelStride = in;
        for (uint16_t c = 0; c < in; ++c) {
          s.channelAddress[c] = pixels.data() + c;
          s.channelBits[c] = 8;
        }
        // Copies the kind and the pixel count from the source. Addresses past the output channels
        // still point at the source pixels, which does no harm because entries beyond channelCount
        // are not read.
        PixmapDescriptor d = s;
        d.channelCount = out;
        d.pixelStride = out;
        for (uint16_t c = 0; c < out; ++c) {
          d.channelAddress[c] = withRecord.data() + c;
          d.channelBits[c] = 8;
        }
        ASSERT_EQ(ORX_EnableCache(ctx, transform.get(), mode), ORX_OK);
        // The buffer already holds the right answer from the ten-channel call. Clearing it makes
        // the comparison depend on what ORX_MatchPixmap writes, which must also agree with the
        // result of the other engine.
        std::fill(withRecord.begin(), withRecord.end(), 0);
        ASSERT_EQ(ORX_MatchPixmap(ctx, transform.get(), &s, &d, nullptr, nullptr), ORX_OK);
        EXPECT_EQ(withRecord, without);
      }
    }
  }
}

// Real transforms over the installed profiles: the same results with the record as without.
TEST(RepeatSkipping, RealTransformsGiveTheSameResults) {
  const std::string srgb = "/usr/share/color/icc/sRGB.icc";
  const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  const std::string gray = "/usr/share/color/icc/ghostscript/default_gray.icc";
  // Depends on profiles installed on the machine; an empty read counts as missing and the test is
  // skipped instead of failing.
  if (orx::test::ReadFileBytes(srgb).empty() || orx::test::ReadFileBytes(cmyk).empty() ||
      orx::test::ReadFileBytes(gray).empty()) {
    GTEST_SKIP() << "the Debian profiles are not installed";
  }
  const std::pair<std::string, std::string> pairs[] = {{srgb, cmyk}, {cmyk, srgb}, {srgb, gray}};
  std::mt19937 rng(7);
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(from + " to " + to);
    TestContext ctx;
    ProfileLocation s = orx::test::FileLocation(from), d = orx::test::FileLocation(to);
    XformRecord* made = nullptr;
    ASSERT_EQ(ORX_CreateColorMatchingXform(ctx, &s, &d, nullptr, &made, nullptr, nullptr, 0, 1),
              ORX_OK);
    // Takes ownership at once, so that a failed assertion further down still disposes of the
    // transform.
    XformHolder transform(ctx, made);
    const uint32_t count = 6000;
    const std::vector<ExtColorRecord> colors = RandomRuns(rng, count, transform->inputChannels);
    std::vector<ExtColorRecord> plain(count), skipped(count);
    ASSERT_EQ(ORX_MatchColorsExt(ctx, transform.get(), colors.data(), plain.data(), count), ORX_OK);
    ASSERT_EQ(ORX_EnableCache(ctx, transform.get(), 1), ORX_OK);
    ASSERT_EQ(ORX_MatchColorsExt(ctx, transform.get(), colors.data(), skipped.data(), count),
              ORX_OK);
    EXPECT_EQ(std::memcmp(plain.data(), skipped.data(), count * sizeof(ExtColorRecord)), 0);
  }
}

// Each call starts with compaction on, so a list converted twice takes the same course.
TEST(RepeatSkipping, EachCallStartsAfresh) {
  TestContext ctx;
  XformHolder transform(ctx, NewXformRecord(ctx));
  ASSERT_EQ(SetXformColorSpaces(transform.get(), icc::kSpaceCmyk, icc::kSpaceCmyk), ORX_OK);
  transform->kind = 1;
  // With four channels on both sides the records keep their size, and the stage counts what each
  // call hands to it.
  Mix mix{4, 4};
  int32_t index = 0;
  ASSERT_EQ(InstallStage(transform.get(), &index, StageCode::kChannelCurves3, &ApplyMix, &NoDispose,
                         &mix),
            ORX_OK);
  ASSERT_EQ(ORX_EnableCache(ctx, transform.get(), 1), ORX_OK);
  // One chunk of different colours, then one of equal colours: paused after the first.
  std::vector<ColorRecord> colors(2048);
  for (uint32_t k = 0; k < 1024; ++k) {
    // Both parts of the index go into the high byte of a channel, because low bytes are lost on
    // the 8-bit scale. The 1024 colours therefore stay distinct there.
    colors[k].channels[0] = uint16_t((k & 0xFF) << 8);
    colors[k].channels[1] = uint16_t((k >> 8) << 8);
  }
  for (uint32_t k = 1024; k < 2048; ++k) colors[k].channels[0] = 0x1234;
  std::vector<ColorRecord> out(2048);
  for (int call = 0; call < 2; ++call) {
    mix.records = 0;
    ASSERT_EQ(ORX_MatchColors(ctx, transform.get(), colors.data(), out.data(), 2048), ORX_OK);
    EXPECT_EQ(mix.records, 2048u) << "call " << call;
    // The first chunk has no repeats and sets the countdown to 10; the second is passed through
    // and lowers it to 9. Were the countdown carried into the second call, both of its chunks
    // would be paused and it would end at 7.
    EXPECT_EQ(transform->repeatCache->countdown, 9);
    EXPECT_EQ(transform->repeatCache->skip, 1);
  }
  // The equal chunk alone is compacted to one record.
  mix.records = 0;
  // The previous call left a countdown of 9, so getting one record here also shows that a new call
  // clears it.
  ASSERT_EQ(ORX_MatchColors(ctx, transform.get(), colors.data() + 1024, out.data(), 1024), ORX_OK);
  EXPECT_EQ(mix.records, 1u);
}

TEST(RepeatSkipping, EngineBuffersAreFreedWhenAllocationFails) {
  TestContext ctx;
  XformHolder transform(ctx, NewXformRecord(ctx));
  // Four channels in and six out make the records grow from 8 to 20 bytes, so the buffers have to
  // be sized for the larger form.
  ASSERT_EQ(SetXformColorSpaces(transform.get(), icc::kSpaceCmyk, Sig("6CLR")), ORX_OK);
  transform->kind = 1;
  Mix mix{4, 6};
  int32_t index = 0;
  ASSERT_EQ(InstallStage(transform.get(), &index, StageCode::kChannelCurves3, &ApplyMix, &NoDispose,
                         &mix),
            ORX_OK);
  ASSERT_EQ(ORX_EnableCache(ctx, transform.get(), 1), ORX_OK);
  std::vector<ExtColorRecord> colors(500), out(500);
  // The transform and its record were allocated beforehand, so the failures fall on the buffers of
  // the conversion itself. Each failing run must free the buffers it already had.
  const uint64_t failing = ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
    return ORX_MatchColorsExt(c, transform.get(), colors.data(), out.data(), 500);
  });
  EXPECT_EQ(failing, 3u);  // work, flag and compact buffers
}
