// Table stages case by case: the end rule, output placement, the memo, statuses, allocation
// failures, the luminance tables and the table view.
#include <gtest/gtest.h>

#include <functional>

#include "clut/clut_blocks.h"
#include "clut_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

// ---- End rule ----

TEST(ClutEndRule, TopInputsStretchOverTheLastHalfCell) {
  // One input, one output; nodes zero but for those named; the output shows the fraction.
  struct Case {
    StageCode code;
    unsigned bits;
    unsigned g;
    std::function<uint32_t(unsigned)> node;
    uint32_t input;
    uint32_t want;
  };
  const Case cases[] = {
      // 2 points (step 256): 128 takes fraction 129, 255 the upper node.
      {StageCode::kClut8In1, 8, 2, [](unsigned k) { return k * 255; }, 127, 127 * 255 / 256},
      {StageCode::kClut8In1, 8, 2, [](unsigned k) { return k * 255; }, 128, 129 * 255 / 256},
      {StageCode::kClut8In1, 8, 2, [](unsigned k) { return k * 255; }, 255, 255},
      // 17 points (step 16): 247 keeps fraction 7, 248 takes 9, 255 lands on node 16.
      {StageCode::kClut8In1, 8, 17, [](unsigned k) { return k == 16 ? 160 : 0; }, 247, 70},
      {StageCode::kClut8In1, 8, 17, [](unsigned k) { return k == 16 ? 160 : 0; }, 248, 90},
      {StageCode::kClut8In1, 8, 17, [](unsigned k) { return k == 16 ? 160 : 0; }, 255, 160},
      // 257 points (step 1): every input a node; 255 takes fraction 1 and gives node 256.
      {StageCode::kClut8In1, 8, 257, [](unsigned k) { return k == 256 ? 7 : k; }, 254, 254},
      {StageCode::kClut8In1, 8, 257, [](unsigned k) { return k == 256 ? 7 : k; }, 255, 7},
      // 16-bit, 11 bits, 33 points (step 64): 2016 keeps 32, 2017 takes 34, 2047 the last node.
      {StageCode::kClut16In1, 11, 33, [](unsigned k) { return k == 32 ? 6400 : 0; }, 2016, 3200},
      {StageCode::kClut16In1, 11, 33, [](unsigned k) { return k == 32 ? 6400 : 0; }, 2017, 3400},
      {StageCode::kClut16In1, 11, 33, [](unsigned k) { return k == 32 ? 6400 : 0; }, 2047, 6400},
      // 8 bits, 3 points (step 128): 192 keeps 64, 193 takes 66, 255 the last node.
      {StageCode::kClut16In1, 8, 3, [](unsigned k) { return k == 2 ? 12800 : 0; }, 192, 6400},
      {StageCode::kClut16In1, 8, 3, [](unsigned k) { return k == 2 ? 12800 : 0; }, 193, 6600},
      {StageCode::kClut16In1, 8, 3, [](unsigned k) { return k == 2 ? 12800 : 0; }, 255, 12800},
      // Step 2: nothing stretched, 255 stays halfway between the last two nodes (truncated).
      {StageCode::kClut16In1, 8, 129, [](unsigned k) { return k == 128 ? 20 : 11; }, 255, 15},
      // Step 1: 255 is node 255 (g - 2), node 256 never weighs.
      {StageCode::kClut16In1, 8, 257, [](unsigned k) { return k == 256 ? 9999 : 2 * k; }, 255, 510},
      // 11 bits, 2 points (step 2048): 1024 keeps 1024, 1025 takes 1026, 2047 the upper node.
      {StageCode::kClut16In1, 11, 2, [](unsigned k) { return k * 2048; }, 1024, 1024},
      {StageCode::kClut16In1, 11, 2, [](unsigned k) { return k * 2048; }, 1025, 1026},
      {StageCode::kClut16In1, 11, 2, [](unsigned k) { return k * 2048; }, 2047, 2048},
  };
  for (const Case& c : cases) {
    const ClutFamilyCase& f = FamilyOf(c.code);
    SCOPED_TRACE(testing::Message() << f.name << " g " << c.g << " input " << c.input);
    RefClut table = MakeRefClut(1, 1, c.g);
    for (unsigned k = 0; k < c.g; ++k) table.values[k] = c.node(k);
    TestContext ctx;
    ClutStage stage(ctx, f, table, c.bits);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint16_t> slots = InputRecords({{c.input}}, 1);
    ASSERT_EQ(stage.Apply(slots, 1), ORX_OK);
    EXPECT_EQ(slots[3], c.want);
  }
}

TEST(ClutEndRule, SixteenBitSlotsAboveTheInputRangeAreTakenAsItsTop) {
  // Such values never come from the earlier stages; taken as they stand they would read past
  // the index tables, or past the table from the last node.
  std::mt19937 rng(5);
  for (unsigned bits : {8u, 11u}) {
    SCOPED_TRACE(bits);
    const uint32_t top = (1u << bits) - 1;
    TestContext ctx;
    const RefClut table = RandomRefClut(3, 3, 17, 0xFFFF, rng);
    ClutStage stage(ctx, FamilyOf(StageCode::kClut16In3), table, bits);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint16_t> slots =
        InputRecords({{top + 1, 0xFFFF, top}, {top, top, top}, {top + 1, 5, 2 * top}}, 3);
    ASSERT_EQ(stage.Apply(slots, 3), ORX_OK);
    const uint32_t clamped[3] = {top, 5, top};
    const auto last = EvaluateClutExact(table, RuleOf(FamilyOf(StageCode::kClut16In3), bits),
                                        std::vector<uint32_t>(3, top).data());
    const auto other =
        EvaluateClutExact(table, RuleOf(FamilyOf(StageCode::kClut16In3), bits), clamped);
    for (unsigned m = 0; m < 3; ++m) {
      EXPECT_EQ(slots[1 + m], last[m]);
      EXPECT_EQ(slots[4 + 1 + m], last[m]);
      EXPECT_EQ(slots[8 + 1 + m], other[m]);
    }
  }
}

// ---- Placement ----

constexpr uint16_t kSpare = 0x5A5A;
constexpr uint16_t kGuard = 0xDEAD;
constexpr uint16_t kHighByte = 0x7700;  // 8-bit families read only the low-order byte

enum class Spare { kKept, kZeroed, kNone };

TEST(ClutPlacement, EachFamilyWritesClearsAndKeepsItsOwnSlots) {
  struct Case {
    StageCode code;
    unsigned outputs;
    Spare spare;
    bool lowByteOnly;
  };
  const Case cases[] = {
      {StageCode::kClut8In1, 1, Spare::kKept, false},
      {StageCode::kClut8In1, 3, Spare::kKept, false},
      {StageCode::kClut8In1, 4, Spare::kNone, false},
      {StageCode::kClut8In1, 6, Spare::kNone, false},
      {StageCode::kClut8In3, 1, Spare::kZeroed, false},
      {StageCode::kClut8In3, 3, Spare::kKept, false},
      {StageCode::kClut8In3, 4, Spare::kNone, false},
      {StageCode::kClut8In3, 6, Spare::kNone, false},
      {StageCode::kClut8In3Out3, 3, Spare::kKept, true},
      {StageCode::kClut8In3Out3Mmx, 3, Spare::kZeroed, false},
      {StageCode::kClut8In4, 1, Spare::kZeroed, false},
      {StageCode::kClut8In4, 3, Spare::kZeroed, false},
      {StageCode::kClut8In4, 4, Spare::kNone, false},
      {StageCode::kClut8In4, 6, Spare::kNone, false},
      {StageCode::kClut16In1, 1, Spare::kKept, false},
      {StageCode::kClut16In1, 3, Spare::kKept, false},
      {StageCode::kClut16In1, 4, Spare::kNone, false},
      {StageCode::kClut16In1, 6, Spare::kNone, false},
      {StageCode::kClut16In3, 1, Spare::kKept, false},
      {StageCode::kClut16In3, 3, Spare::kKept, false},
      {StageCode::kClut16In3, 4, Spare::kNone, false},
      {StageCode::kClut16In3, 6, Spare::kNone, false},
      {StageCode::kClut16In4, 1, Spare::kKept, false},
      {StageCode::kClut16In4, 3, Spare::kKept, false},
      {StageCode::kClut16In4, 4, Spare::kNone, false},
      {StageCode::kClut16In4, 6, Spare::kNone, false},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    const ClutFamilyCase& f = FamilyOf(c.code);
    SCOPED_TRACE(testing::Message() << f.name << " M " << c.outputs);
    const unsigned n = f.inputs;
    const RefClut table = RandomRefClut(n, c.outputs, 9, f.values16 ? 0xFFFF : 0xFF, rng);
    const RefInputRule rule = RuleOf(f, 8);
    TestContext ctx;
    ClutStage stage(ctx, f, table);
    ASSERT_EQ(stage.status(), ORX_OK);

    // Five distinct pixels, spare slots holding a sentinel and guard slots after the buffer.
    std::vector<std::vector<uint32_t>> inputs;
    std::uniform_int_distribution<uint32_t> any(0, 255);
    for (unsigned p = 0; p < 5; ++p) {
      std::vector<uint32_t> v(n);
      for (uint32_t& x : v) x = any(rng);
      v[0] = p * 50;  // keep them distinct
      inputs.push_back(v);
    }
    const unsigned record = c.outputs >= 5 ? 10 : 4;
    std::vector<uint16_t> slots = InputRecords(inputs, n, kSpare);
    slots.resize(inputs.size() * 10 + 4, kGuard);
    if (!f.values16) {
      for (size_t p = 0; p < inputs.size(); ++p) {
        for (unsigned i = 4 - n; i < 4; ++i) slots[p * 4 + i] |= kHighByte;
      }
    }
    const std::vector<uint16_t> before = slots;
    ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);

    for (size_t p = 0; p < inputs.size(); ++p) {
      const auto want = EvaluateClutExact(table, rule, inputs[p].data());
      const uint16_t* out = &slots[p * record];
      for (unsigned m = 0; m < c.outputs; ++m) {
        const uint16_t old = before[p * record + record - c.outputs + m];
        const uint16_t expect =
            c.lowByteOnly ? static_cast<uint16_t>((old & 0xFF00) | want[m]) : want[m];
        EXPECT_EQ(out[record - c.outputs + m], expect) << "pixel " << p << " output " << m;
      }
      for (unsigned j = 0; j < record - c.outputs; ++j) {
        const uint16_t expect =
            record == 10 || c.spare == Spare::kZeroed ? 0 : before[p * record + j];
        EXPECT_EQ(out[j], expect) << "pixel " << p << " spare slot " << j;
      }
    }
    for (size_t k = inputs.size() * 10; k < slots.size(); ++k) EXPECT_EQ(slots[k], kGuard);
  }
}

// ---- Memo ----

TEST(ClutMemo, RepeatsCopyThePreviousRecordWithinOneCallOnly) {
  std::mt19937 rng(11);
  TestContext ctx;
  const RefClut table = RandomRefClut(1, 1, 17, 255, rng);
  ClutStage stage(ctx, FamilyOf(StageCode::kClut8In1), table);
  ASSERT_EQ(stage.status(), ORX_OK);
  // Clut8In1 with 1 output keeps slots 0 to 2, so a repeat shows as the previous pixel's
  // whole record; the repeat is found by the low-order byte alone.
  std::vector<uint16_t> slots = {1, 2, 3, 100, 4, 5, 6, 0x0100 | 100, 7, 8, 9, 101};
  ASSERT_EQ(stage.Apply(slots, 3), ORX_OK);
  const uint16_t first = slots[3];
  EXPECT_EQ(std::vector<uint16_t>(slots.begin() + 4, slots.begin() + 8),
            (std::vector<uint16_t>{1, 2, 3, first}));
  EXPECT_EQ(std::vector<uint16_t>(slots.begin() + 8, slots.begin() + 11),
            (std::vector<uint16_t>{7, 8, 9}));
  // A new call starts with an empty memo: the same input is interpolated again.
  std::vector<uint16_t> again = {4, 5, 6, 100};
  ASSERT_EQ(stage.Apply(again, 1), ORX_OK);
  EXPECT_EQ(again, (std::vector<uint16_t>{4, 5, 6, first}));
}

TEST(ClutMemo, RunsOfEqualPixelsGiveTheResultsOfSinglePixels) {
  std::mt19937 rng(12);
  for (const ClutFamilyCase& f : kClutFamilies) {
    for (unsigned outputs :
         f.threeOutputsOnly ? std::vector<unsigned>{3} : std::vector<unsigned>{1, 3, 4, 6}) {
      SCOPED_TRACE(testing::Message() << f.name << " M " << outputs);
      TestContext ctx;
      const RefClut table = RandomRefClut(f.inputs, outputs, 5, f.values16 ? 0xFFFF : 0xFF, rng);
      ClutStage stage(ctx, f, table);
      ASSERT_EQ(stage.status(), ORX_OK);
      std::vector<std::vector<uint32_t>> inputs;
      std::uniform_int_distribution<uint32_t> any(0, 255);
      for (unsigned run = 0; run < 4; ++run) {
        std::vector<uint32_t> v(f.inputs);
        for (uint32_t& x : v) x = any(rng);
        for (unsigned k = 0; k < 3; ++k) inputs.push_back(v);
      }
      std::vector<uint16_t> slots = InputRecords(inputs, f.inputs);
      const uint64_t allocations = ctx.allocator().allocations();
      ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
      EXPECT_EQ(ctx.allocator().allocations(), allocations);  // applies allocate nothing
      for (size_t p = 0; p < inputs.size(); ++p) {
        std::vector<uint16_t> single = InputRecords({inputs[p]}, f.inputs);
        ASSERT_EQ(stage.Apply(single, 1), ORX_OK);
        for (unsigned m = 0; m < outputs; ++m) {
          EXPECT_EQ(OutputOf(slots, p, outputs, m), OutputOf(single, 0, outputs, m)) << p;
        }
      }
    }
  }
}

// ---- Statuses ----

TEST(ClutStatus, ApplyTestsContextDataAndTablesBeforeTheCount) {
  for (const ClutFamilyCase& f : kClutFamilies) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    RefClut table = MakeRefClut(f.inputs, 3, 2);
    ClutStage stage(ctx, f, table);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint16_t> slots(40, 0x1234);
    const std::vector<uint16_t> before = slots;
    EXPECT_EQ(f.apply(nullptr, slots.data(), stage.data(), 1), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(f.apply(ctx, slots.data(), nullptr, 0), ORX_ERR_NO_XFORM);
    EXPECT_EQ(f.apply(ctx, slots.data(), stage.data(), 0), ORX_OK);
    EXPECT_EQ(slots, before);

    // A block whose table is missing.
    const ClutStageParams params{static_cast<uint16_t>(f.inputs), 8, 3, 8, 2, nullptr, nullptr};
    void* data = nullptr;
    ASSERT_EQ(f.prepare(ctx, &params, &data), ORX_OK);
    EXPECT_EQ(f.apply(ctx, slots.data(), data, 0), ORX_ERR_MISSING_DATA);
    EXPECT_EQ(slots, before);
    EXPECT_EQ(f.dispose(ctx, data), ORX_OK);

    // Dispose: nothing freed on a refusal.
    const size_t live = ctx.liveBlocks();
    EXPECT_EQ(f.dispose(nullptr, stage.data()), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(f.dispose(ctx, nullptr), f.values16 ? ORX_ERR_MISSING_DATA : ORX_ERR_NO_XFORM);
    EXPECT_EQ(ctx.liveBlocks(), live);
  }
}

TEST(ClutStatus, KernelsRefuseOutputCountsTheyDoNotServe) {
  struct Case {
    StageCode code;
    unsigned outputs;
    OrxStatus want;
  };
  const Case cases[] = {
      {StageCode::kClut8In3Out3, 4, ORX_ERR_UNSUPPORTED_VARIANT},
      {StageCode::kClut8In3Out3, 1, ORX_ERR_UNSUPPORTED_VARIANT},
      {StageCode::kClut8In3Out3Mmx, 4, ORX_ERR_UNSUPPORTED_VARIANT},
      {StageCode::kClut16In1, 2, ORX_ERR_BAD_ARGUMENT},
      {StageCode::kClut16In3, 2, ORX_ERR_BAD_ARGUMENT},
      {StageCode::kClut16In4, 11, ORX_ERR_BAD_ARGUMENT},
      {StageCode::kClut16In3, 0, ORX_ERR_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    const ClutFamilyCase& f = FamilyOf(c.code);
    SCOPED_TRACE(testing::Message() << f.name << " M " << c.outputs);
    TestContext ctx;
    ClutStage stage(ctx, f, MakeRefClut(f.inputs, c.outputs, 2));
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint16_t> slots(40, 0x0042);
    const std::vector<uint16_t> before = slots;
    EXPECT_EQ(stage.Apply(slots, 4), c.want);
    EXPECT_EQ(slots, before);
  }
}

TEST(ClutStatus, ApplyRefusesABlockWithoutTheTablesItsKernelReads) {
  TestContext ctx;
  // The scalar MMX block has no product table, which code 48's kernel needs.
  ClutStage mmx(ctx, FamilyOf(StageCode::kClut8In3Out3Mmx), MakeRefClut(3, 3, 17));
  ASSERT_EQ(mmx.status(), ORX_OK);
  std::vector<uint16_t> slots(8, 0x11);
  const std::vector<uint16_t> before = slots;
  EXPECT_EQ(ApplyClut8In3(ctx, slots.data(), mmx.data(), 2), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(ApplyClut8In3Out3Mmx(ctx, slots.data(), mmx.data(), 0), ORX_OK);
  EXPECT_EQ(slots, before);

  // 16-bit blocks without index or fraction tables.
  ClutStage s16(ctx, FamilyOf(StageCode::kClut16In3), MakeRefClut(3, 3, 9));
  ASSERT_EQ(s16.status(), ORX_OK);
  auto* b = static_cast<Clut16Block<3>*>(s16.data());
  for (uint32_t** table : {&b->node, &b->fraction}) {
    uint32_t* kept = *table;
    *table = nullptr;
    EXPECT_EQ(ApplyClut16In3(ctx, slots.data(), b, 2), ORX_ERR_MISSING_DATA);
    *table = kept;
  }
  EXPECT_EQ(slots, before);
}

TEST(ClutStatus, PreparesRefuseWhatTheyDoNotServe) {
  struct Case {
    const char* what;
    uint16_t inputs;  // 0: the family's own
    uint16_t bits;
    uint16_t outputs;
    uint16_t grid;
    bool only8;   // a refusal of the 8-bit families only
    bool only16;  // a refusal of the 16-bit families only
  };
  const Case cases[] = {
      {"two inputs", 2, 8, 3, 17, false, false},     {"five inputs", 5, 8, 3, 17, false, false},
      {"grid 0", 0, 8, 3, 0, false, false},          {"grid 1", 0, 8, 3, 1, false, false},
      {"grid 4", 0, 8, 3, 4, false, false},          {"grid 16", 0, 8, 3, 16, false, false},
      {"grid 258", 0, 8, 3, 258, false, false},      {"grid 513", 0, 8, 3, 513, false, false},
      {"11-bit inputs", 0, 11, 3, 17, true, false},  {"10-bit inputs", 0, 10, 3, 17, true, false},
      {"16-bit inputs", 0, 16, 3, 17, false, false}, {"11 outputs", 0, 8, 11, 2, true, false},
  };
  for (const ClutFamilyCase& f : kClutFamilies) {
    for (const Case& c : cases) {
      if ((c.only8 && f.values16) || (c.only16 && !f.values16)) continue;
      SCOPED_TRACE(testing::Message() << f.name << ": " << c.what);
      TestContext ctx;
      uint8_t table[64] = {};
      const ClutStageParams params{c.inputs != 0 ? c.inputs : static_cast<uint16_t>(f.inputs),
                                   c.bits,
                                   c.outputs,
                                   8,
                                   c.grid,
                                   table,
                                   nullptr};
      void* data = reinterpret_cast<void*>(1);
      EXPECT_EQ(f.prepare(ctx, &params, &data), ORX_ERR_NOT_SUPPORTED);
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
    // The null context comes first and leaves the out-parameter alone.
    void* data = reinterpret_cast<void*>(1);
    const ClutStageParams params{static_cast<uint16_t>(f.inputs), 8, 3, 8, 17, nullptr, nullptr};
    EXPECT_EQ(f.prepare(nullptr, &params, &data), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(data, reinterpret_cast<void*>(1));
  }
}

TEST(ClutStatus, PreparesAcceptTheirExtremes) {
  // Grid 2 everywhere; 257 points with 1 input; 11-bit inputs and 11-bit values for 16-bit
  // tables; 10 outputs.
  for (const ClutFamilyCase& f : kClutFamilies) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    for (unsigned g : {2u, f.inputs == 1 ? 257u : 17u}) {
      ClutStage stage(ctx, f, MakeRefClut(f.inputs, f.threeOutputsOnly ? 3 : 10, g));
      EXPECT_EQ(stage.status(), ORX_OK) << g;
    }
    if (f.values16) {
      ClutStage stage(ctx, f, MakeRefClut(f.inputs, 3, 33), 11);
      EXPECT_EQ(stage.status(), ORX_OK);
    }
  }
}

TEST(ClutStatus, EveryAllocationOfEveryPrepareMayFailCleanly) {
  for (const ClutFamilyCase& f : kClutFamilies) {
    for (unsigned bits : f.values16 ? std::vector<unsigned>{8, 11} : std::vector<unsigned>{8}) {
      SCOPED_TRACE(testing::Message() << f.name << " bits " << bits);
      TestContext ctx;
      const RefClut table = MakeRefClut(f.inputs, 3, 9);
      const uint64_t failures = ExpectCleanUnderAllocationFailures(ctx, [&](Context*) {
        ClutStage stage(ctx, f, table, bits);
        return stage.status();
      });
      // The table, the block, and the product table or the index and fraction tables.
      const bool mmx = f.code == StageCode::kClut8In3Out3Mmx;
      EXPECT_EQ(failures, f.values16 ? 4u : (mmx ? 2u : 3u));
    }
  }
}

// ---- Luminance tables and the table view ----

TEST(ClutLuminance, OneInputStagesCarryTheirLightnessToLuminanceTables) {
  TestContext ctx;
  ClutStage s8(ctx, FamilyOf(StageCode::kClut8In1), MakeRefClut(1, 3, 17));
  ClutStage s16(ctx, FamilyOf(StageCode::kClut16In1), MakeRefClut(1, 3, 17), 11);
  ClutStage s3(ctx, FamilyOf(StageCode::kClut8In3), MakeRefClut(3, 3, 2));
  ASSERT_EQ(s8.status(), ORX_OK);
  ASSERT_EQ(s16.status(), ORX_OK);
  ASSERT_EQ(s3.status(), ORX_OK);
  struct Case {
    const void* data;
    uint32_t entries;
    std::vector<std::pair<unsigned, uint16_t>> values;
  };
  const Case cases[] = {
      {s8.data(), 256, {{0, 0}, {128, 190}, {255, 1023}}},
      {s16.data(), 2048, {{0, 0}, {163, 9}, {164, 9}, {1023, 188}, {2046, 1022}, {2047, 1024}}},
  };
  for (const Case& c : cases) {
    uint32_t entries = 0;
    const uint16_t* lum = GetClutLuminanceTable(c.data, &entries);
    ASSERT_NE(lum, nullptr);
    ASSERT_EQ(entries, c.entries);
    for (const auto& [index, value] : c.values) EXPECT_EQ(lum[index], value) << index;
    for (uint32_t k = 1; k < entries; ++k) EXPECT_LE(lum[k - 1], lum[k]) << k;
  }
  uint32_t entries = 7;
  EXPECT_EQ(GetClutLuminanceTable(s3.data(), &entries), nullptr);
  EXPECT_EQ(entries, 0u);
}

TEST(ClutTableView, EveryFamilyAnswersItsTableFromItsBlock) {
  for (const ClutFamilyCase& f : kClutFamilies) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    ClutStage stage(ctx, f, MakeRefClut(f.inputs, 3, 5));
    ASSERT_EQ(stage.status(), ORX_OK);
    // The code does not decide: the per-input-grid families share these codes.
    for (StageCode code : {f.code, StageCode::kRgbToHls}) {
      const ClutTableView view = GetClutStageTable(stage.data(), code);
      EXPECT_NE(view.table, nullptr);
      EXPECT_EQ(view.gridPoints, 5);
      EXPECT_EQ(view.inputs, f.inputs);
      EXPECT_EQ(view.outputs, 3);
      EXPECT_EQ(view.valueBits, f.values16 ? 16 : 8);
    }
  }
  EXPECT_EQ(GetClutStageTable(nullptr, StageCode::kClut8In3).table, nullptr);
}

TEST(ClutTableView, DisposesFreeByTheBlocksFamilyNotByTheirOwnName) {
  // Families share disposes (and codes): whichever table dispose meets a block frees what that
  // block owns.
  const StageDisposeFn disposes[] = {DisposeClut8In1,  DisposeClut8In3,  DisposeClut8In4,
                                     DisposeClut16In1, DisposeClut16In3, DisposeClut16In4};
  for (const ClutFamilyCase& f : kClutFamilies) {
    for (StageDisposeFn dispose : disposes) {
      SCOPED_TRACE(f.name);
      TestContext ctx;
      const RefClut table = MakeRefClut(f.inputs, 3, 3);
      void* copy = Allocate(ctx, table.values.size() * 2);
      const ClutStageParams params{static_cast<uint16_t>(f.inputs), 8, 3, 8, 3, copy, nullptr};
      void* data = nullptr;
      ASSERT_EQ(f.prepare(ctx, &params, &data), ORX_OK);
      EXPECT_EQ(dispose(ctx, data), ORX_OK);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
  }
}

// ---- Families not built yet ----

TEST(ClutLaterFamilies, PreparesAnswerNotSupportedAndLeaveNothing) {
  const StagePrepareFn prepares[] = {PrepareClut8In1Packed, PrepareClut8In4Packed,
                                     PrepareClut8In7Packed};
  for (StagePrepareFn prepare : prepares) {
    TestContext ctx;
    ClutStageParams params{3, 8, 3, 8, 17, nullptr, nullptr};
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(prepare(ctx, &params, &data), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
    EXPECT_EQ(prepare(nullptr, &params, &data), ORX_ERR_NO_CONTEXT);
  }
  TestContext ctx;
  EXPECT_EQ(ApplyClut8In5Packed(ctx, nullptr, nullptr, 0), ORX_ERR_NO_XFORM);
}

}  // namespace
