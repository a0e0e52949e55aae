// Cases of the table families of 5 to 10 inputs and of per-input grids: end rules, the
// common fraction scale, placement, statuses and failing allocations.
#include <gtest/gtest.h>

#include "clut/clut_blocks.h"
#include "clut_wide_support.h"

using namespace orx;
using namespace orx::test;

namespace {

// A table whose output 0 is input 0's position (node * step), so the stage answers it.
RefClut PositionTable(const std::vector<unsigned>& grid, uint32_t range) {
  // The values run with input 0 slowest: grid {3, 2, 2, 2, 2} over a range of 256 gives 16 entries
  // of 0, 16 of 128 and 16 of 256. The table is constant along the other inputs, so their places
  // cannot change the answer. grid[0] must be at least 2, or the division by grid[0] - 1 fails.
  RefClut t;
  t.inputs = static_cast<unsigned>(grid.size());
  t.outputs = 1;
  t.grid = grid;
  size_t inner = 1;
  for (size_t i = 1; i < grid.size(); ++i) inner *= grid[i];
  t.values.resize(inner * grid[0]);
  for (size_t k = 0; k < t.values.size(); ++k) {
    // The last node holds the full range, one more than the largest input, so a top input reaches
    // it only when its fraction is stretched.
    t.values[k] = static_cast<uint32_t>(k / inner) * (range / (grid[0] - 1));
  }
  return t;
}

// With a step s, the 16-bit rule adds one to the fraction from range - s / 2 + 1 on, and the 8-bit
// rule from range - s / 2 on. For 8 bits and 3 points s is 128: input 193 has node 1 and fraction
// 65, taken as 66, and 128 + 66 is the 194 expected. With a step of 2 the 16-bit rule would start
// at 256, past the last input, so 255 stays 255.
TEST(ClutWideEndRule, SixteenBitTopValuesStretchOneEntryLessThanEightBit) {
  struct Case {
    const char* family;
    unsigned bits;
    unsigned g;
    uint32_t input;
    uint32_t position;  // node * step + fraction
  };
  const Case cases[] = {
      {"Clut16In5NonUniform", 11, 33, 2016, 2016},  // fraction 32 of 64
      {"Clut16In5NonUniform", 11, 33, 2017, 2018},  // fraction 34 of 64
      {"Clut16In5", 8, 3, 193, 194},                // fraction 66 of 128
      {"Clut16In5", 8, 3, 192, 192},
      {"Clut16In10", 11, 3, 1537, 1538},
      {"Clut16In5", 11, 5, 1792, 1792},  // step 512: 1793 to 2047 stretched
      {"Clut16In5", 11, 5, 1793, 1794},
      {"Clut16In7NonUniform", 8, 129, 255, 255},  // a step of 2 does not reach the last node
      {"Clut8In5", 8, 3, 192, 193},               // one more entry in the 8-bit rule
      {"Clut8In5", 8, 3, 191, 191},
      {"Clut8In5NonUniform", 8, 129, 255, 256},
  };
  for (const Case& c : cases) {
    const WideFamily& f = WideFamilyNamed(c.family);
    SCOPED_TRACE(testing::Message()
                 << c.family << " b " << c.bits << " g " << c.g << " input " << c.input);
    // Per-input families put the grid under test on input 0 and 2 points elsewhere, which keeps
    // tables small: 129 points on 7 inputs take 129 * 64 entries. Equal-grid families have one
    // count, so the whole grid takes g.
    std::vector<unsigned> grid(f.inputs, 2);
    grid[0] = c.g;
    if (!f.perInput) grid.assign(f.inputs, c.g);
    const uint32_t range = 1u << c.bits;
    RefClut table = PositionTable(grid, range);
    // 8-bit values stop at 255: halve the table, and the answer with it.
    const unsigned halve = f.values16 ? 0 : 1;
    // The last node of an 8-bit table would be 256, which a byte stores as 0. Halved it is 128,
    // the answer expected for input 255 on 129 points.
    for (uint32_t& v : table.values) v >>= halve;
    TestContext ctx;
    WideStage stage(ctx, f, table, c.bits);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint16_t> slots = WideRecords({std::vector<uint32_t>(f.inputs, c.input)}, f.inputs);
    ASSERT_EQ(stage.Apply(slots, 1), ORX_OK);
    EXPECT_EQ(OutputOf(slots, 0, 1, 0), c.position >> halve);
  }
}

// Pixel 0 holds 2047, the top of the 11-bit range, and serves as the reference for pixel 1, which
// holds 0xFFFF. That way a random table needs no computed answers.
TEST(ClutWideEndRule, SixteenBitSlotsAboveTheInputRangeAreTakenAsItsTop) {
  for (const char* name : {"Clut16In5", "Clut16In7NonUniform", "Clut16In3NonUniform"}) {
    SCOPED_TRACE(name);
    const WideFamily& f = WideFamilyNamed(name);
    std::mt19937 rng(5);
    const RefClut table = RandomRefClut(std::vector<unsigned>(f.inputs, 3), 3, 0xFFFF, rng);
    TestContext ctx;
    WideStage stage(ctx, f, table, 11);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint16_t> slots = WideRecords(
        {std::vector<uint32_t>(f.inputs, 2047), std::vector<uint32_t>(f.inputs, 0xFFFF)}, f.inputs);
    ASSERT_EQ(stage.Apply(slots, 2), ORX_OK);
    for (unsigned m = 0; m < 3; ++m) EXPECT_EQ(OutputOf(slots, 1, 3, m), OutputOf(slots, 0, 3, m));
  }
}

TEST(ClutPerInput, FractionsOfEveryInputMeetOnTheLargestStep) {
  // Grids 9, 17, 5, 33, 3 at input 200: steps 32, 16, 64, 8, 128 and the common scale 128.
  const WideFamily& f = WideFamilyNamed("Clut8In5NonUniform");
  // Grid and values are replaced together, because the value count must be the product of the
  // grids times the 3 outputs. Zeros will do: the test reads the block's index tables, not
  // interpolated outputs.
  const RefClut table = MakeRefClut(5, 3, 2);
  RefClut shaped = table;
  shaped.grid = {9, 17, 5, 33, 3};
  shaped.values.assign(size_t{9} * 17 * 5 * 33 * 3 * 3, 0);
  TestContext ctx;
  WideStage stage(ctx, f, shaped);
  ASSERT_EQ(stage.status(), ORX_OK);
  const auto& b = *static_cast<const Clut8PerInputBlock<5>*>(stage.data());
  EXPECT_EQ(b.shift, 7u);
  EXPECT_EQ(b.step, 128u);
  // A multiplier is the outputs times the grids of the later inputs, so node entries are ready
  // offsets into the values: node 6 of input 0 adds 6 * 25245 = 151470. Their sum is the base of
  // the cell.
  const uint32_t multiplier[5] = {3 * 3 * 33 * 5 * 17, 3 * 3 * 33 * 5, 3 * 3 * 33, 3 * 3, 3};
  const uint32_t nodes[5] = {6, 12, 3, 25, 1};
  // Input 200 leaves a fraction of 8 on step 32, which becomes 8 * 128 / 32 = 32 on the common
  // scale. Input 4 has step 128 and stretches from 192 on, so its 72 is taken as 73.
  const uint32_t aligned[5] = {32, 64, 16, 0, 73};
  uint32_t f5[5];
  uint32_t base = 0;
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(b.node[i][200], nodes[i] * multiplier[i]) << i;
    f5[i] = Path8PerInput<5>::Fraction(b, i, 200);
    EXPECT_EQ(f5[i], aligned[i]) << i;
    base += b.node[i][200];
  }
  // The first entries the end rule moves, per input.
  const uint32_t firstStretched[5] = {240, 248, 224, 252, 192};
  // The stored fractions stay on the input's own step, and Fraction does the scaling. For input 0,
  // entry 240 is (240 & 31) + 1 = 17, while entry 239 is still 15.
  for (unsigned i = 0; i < 5; ++i) {
    const uint32_t mask = (1u << b.shiftOf[i]) - 1;
    EXPECT_EQ(b.fraction[i][firstStretched[i]], (firstStretched[i] & mask) + 1) << i;
    EXPECT_EQ(b.fraction[i][firstStretched[i] - 1], (firstStretched[i] - 1) & mask) << i;
  }
  // Vertices climb input 4, 1, 0, 2, then 3 (whose fraction is 0).
  Simplex<5> s;
  BuildSimplex<5>(base, f5, b.step, b.corner, s);
  // Input i owns bit 4 - i of a corner number, so input 4 adds 1, input 1 adds 8, input 0 adds 16,
  // input 2 adds 4 and input 3 adds 2. The path takes the inputs by falling fraction.
  const uint32_t corners[6] = {0, 1, 1 | 8, 1 | 8 | 16, 1 | 8 | 16 | 4, 31};
  // A weight is the drop from one sorted fraction to the next: 55, 9, 32, 16, 16 and 0, which add
  // up to the scale of 128.
  const uint32_t weights[6] = {128 - 73, 73 - 64, 64 - 32, 32 - 16, 16, 0};
  for (unsigned k = 0; k < 6; ++k) {
    EXPECT_EQ(s.offset[k], base + b.corner[corners[k]]) << k;
    EXPECT_EQ(s.weight[k], weights[k]) << k;
  }
}

// The steps are 2048 / (grid - 1) and the first stretched entry is 2048 - step / 2 + 1, so input 0
// starts at 2048 - 128 + 1 = 1921.
TEST(ClutPerInput, SixteenBitEndRuleRunsOnEachInputsOwnTable) {
  const WideFamily& f = WideFamilyNamed("Clut16In5NonUniform");
  RefClut table = MakeRefClut(5, 3, 2);
  table.grid = {9, 17, 5, 33, 3};
  table.values.assign(size_t{9} * 17 * 5 * 33 * 3 * 3, 0);
  TestContext ctx;
  WideStage stage(ctx, f, table, 11);
  ASSERT_EQ(stage.status(), ORX_OK);
  const auto& b = *static_cast<const Clut16PerInputBlock<5>*>(stage.data());
  const uint32_t steps[5] = {256, 128, 512, 64, 1024};
  const uint32_t first[5] = {1921, 1985, 1793, 2017, 1537};
  for (unsigned i = 0; i < 5; ++i) {
    // The fraction tables lie one after another in a single array, with 2049 entries per input: 0
    // to 2047 for the input values and one more for position 2048.
    const uint32_t* fr = b.fraction + i * 2049;
    EXPECT_EQ(fr[first[i]], (first[i] & (steps[i] - 1)) + 1) << i;
    EXPECT_EQ(fr[first[i] - 1], (first[i] - 1) & (steps[i] - 1)) << i;
    // At 2047 the stretch makes the fraction a whole step, 255 + 1 = 256 for input 0, so the top
    // input lands on the last node. Entry 2048 is that node itself, with nothing left over.
    EXPECT_EQ(fr[2047], steps[i]) << i;
    EXPECT_EQ(fr[2048], 0u) << i;
  }
}

// ---- Placement ----

TEST(ClutWidePlacement, EachFamilyWritesZeroesAndKeepsItsOwnSlots) {
  constexpr uint16_t kSentinel = 0xBEEF;
  constexpr size_t kGuard = 16;
  for (const WideFamily& f : WideFamilies()) {
    // Up to 4 outputs fit a 4-slot record, while 6 and 10 need 10 slots, so the list makes records
    // keep their size, grow and shrink.
    for (unsigned outputs : {1u, 3u, 4u, 6u, 10u}) {
      SCOPED_TRACE(testing::Message() << f.name << " M " << outputs);
      std::mt19937 rng(outputs);
      const RefClut table = RandomRefClut(std::vector<unsigned>(f.inputs, 2), outputs,
                                          f.values16 ? 0xFFFF : 0xFF, rng);
      TestContext ctx;
      WideStage stage(ctx, f, table, 8);
      ASSERT_EQ(stage.status(), ORX_OK);
      // Three pixels, the last a repeat; 8-bit inputs with a high byte the kernels ignore.
      std::vector<std::vector<uint32_t>> in = {std::vector<uint32_t>(f.inputs, 10),
                                               std::vector<uint32_t>(f.inputs, 200),
                                               std::vector<uint32_t>(f.inputs, 200)};
      std::vector<uint16_t> slots = WideRecords(in, f.inputs, kSentinel, kGuard);
      const std::vector<uint16_t> before = slots;
      ASSERT_EQ(stage.Apply(slots, 3), ORX_OK);
      // Input and output pixels have separate strides in the same buffer: pixel p starts at p *
      // inRecord before the apply and at p * outRecord after it.
      const unsigned inRecord = SlotsForChannels(f.inputs);
      const unsigned outRecord = SlotsForChannels(outputs);
      for (size_t p = 0; p < 3; ++p) {
        const auto exact = EvaluateClutExact(table, RuleOf(f, 8), in[p].data());
        for (unsigned m = 0; m < outputs; ++m) {
          EXPECT_EQ(OutputOf(slots, p, outputs, m), exact[m]) << p;
        }
        for (unsigned j = 0; j < outRecord - outputs; ++j) {
          const uint16_t slot = slots[p * outRecord + j];
          // Wide kernels and grown records zero the leading slots; 3- and 4-input records
          // keep theirs (a memo copy repeats the record it copies).
          if (f.inputs >= 5 || outRecord == 10) {
            EXPECT_EQ(slot, 0) << p << " slot " << j;
          } else {
            // Both records have 4 slots in this branch, so the strides agree. Pixel 2 repeats the
            // inputs of pixel 1, hence its leading slots are compared with those of pixel 1.
            const uint16_t held = before[(p == 2 ? 1 : p) * inRecord + j];
            EXPECT_EQ(slot, held) << p << " slot " << j;
          }
        }
      }
      // Three pixels of at most 10 slots end before slot 30, so the rest is guard.
      for (size_t k = 30; k < slots.size(); ++k) EXPECT_EQ(slots[k], before[k]) << k;
    }
  }
}

// ---- Statuses ----

TEST(ClutWideStatus, PreparesRefuseWhatTheyDoNotServe) {
  struct Case {
    const char* what;
    unsigned inputsDelta;
    unsigned bits;
    unsigned g;
    unsigned outputs;
    bool eightBitOnly;  // refused by the 8-bit families only
    bool sixteenOnly;   // refused by the 16-bit families only
  };
  // A grid of 6 has 5 intervals, which do not divide 256 evenly, and 33 points have 32 intervals
  // where 4 bits give 16 values. Eleven bits are a valid input width for the 16-bit families, so
  // that row skips them.
  const Case cases[] = {
      {"input count", 1, 8, 3, 3, false, false},
      {"bits 11", 0, 11, 3, 3, true, false},
      {"bits 12", 0, 12, 3, 3, false, false},
      {"grid 1", 0, 8, 1, 3, false, false},
      {"grid 0", 0, 8, 0, 3, false, false},
      {"grid 6", 0, 8, 6, 3, false, false},
      {"grid above the range", 0, 4, 33, 3, false, true},
      {"no outputs", 0, 8, 3, 0, false, false},
      {"11 outputs", 0, 8, 3, 11, false, false},
      {"offsets past 32 bits", 0, 8, 257, 10, false, false},
  };
  for (const WideFamily& f : WideFamilies()) {
    for (const Case& c : cases) {
      if (c.eightBitOnly && f.values16) continue;
      if (c.sixteenOnly && !f.values16) continue;
      SCOPED_TRACE(testing::Message() << f.name << ": " << c.what);
      TestContext ctx;
      // The table lies on the stack, so a prepare that released the caller's table on refusal
      // would be caught here.
      uint8_t table = 0;
      ClutStageParamsNonUniform uneven{};
      uneven.inputs = static_cast<uint16_t>(f.inputs + c.inputsDelta);
      uneven.inputBits = static_cast<uint16_t>(c.bits);
      uneven.outputs = static_cast<uint16_t>(c.outputs);
      for (uint16_t& g : uneven.gridPoints) g = 3;
      // The count under test sits on the last input, after valid ones, so a prepare that looked at
      // the first grid alone would not pass.
      uneven.gridPoints[f.inputs - 1] = static_cast<uint16_t>(c.g);
      uneven.table = &table;
      const ClutStageParams equal{
          uneven.inputs, uneven.inputBits, uneven.outputs, 8, static_cast<uint16_t>(c.g),
          &table,        nullptr};
      // The offsets case needs the widest grid on every input; 3 and 4 inputs fit.
      if (std::string(c.what) == "offsets past 32 bits") {
        if (f.inputs < 5) continue;
        for (uint16_t& g : uneven.gridPoints) g = 257;
      }
      // A start value that is neither null nor a block shows whether prepare writes its result: a
      // refusal must store null, while a missing context must leave the pointer as it was.
      void* data = reinterpret_cast<void*>(1);
      const void* params = f.perInput ? static_cast<const void*>(&uneven) : &equal;
      EXPECT_EQ(f.prepare(ctx, params, &data), ORX_ERR_NOT_SUPPORTED);
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
    TestContext ctx;
    void* data = reinterpret_cast<void*>(1);
    const ClutStageParams params{};
    EXPECT_EQ(f.prepare(nullptr, &params, &data), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(data, reinterpret_cast<void*>(1));
  }
}

TEST(ClutWideStatus, PreparesAcceptTheirExtremes) {
  for (const WideFamily& f : WideFamilies()) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    std::mt19937 rng(1);
    {
      WideStage stage(ctx, f, RandomRefClut(std::vector<unsigned>(f.inputs, 2), 10, 0, rng));
      EXPECT_EQ(stage.status(), ORX_OK);
    }
    if (f.values16) {
      // Eleven-bit inputs; a grid that fills a 1-bit input range.
      WideStage stage(ctx, f, RandomRefClut(std::vector<unsigned>(f.inputs, 3), 3, 0, rng), 11);
      EXPECT_EQ(stage.status(), ORX_OK);
      // One bit gives a range of 2, so 3 points have a step of 1 and nodes at 0, 1 and 2.
      WideStage tiny(ctx, f, RandomRefClut(std::vector<unsigned>(f.inputs, 3), 1, 0, rng), 1);
      EXPECT_EQ(tiny.status(), ORX_OK);
    }
    if (f.perInput) {
      std::vector<unsigned> grid(f.inputs, 2);
      // 257 points over 256 values make a step of 1. The other inputs stay at 2 points, so 10
      // inputs need 257 * 512 entries.
      grid[0] = 257;
      WideStage stage(ctx, f, RandomRefClut(grid, 1, 0, rng));
      EXPECT_EQ(stage.status(), ORX_OK);
    }
  }
}

// Blocks start with their family tag; these views reach the pointers the applies test.
void ExpectApplyTestsTables(const WideFamily& f, void* data, std::vector<void**> pointers) {
  TestContext ctx;
  std::vector<uint16_t> slots(10, 7);
  // Each pointer is cleared alone and put back before the next, so the error belongs to that
  // pointer and the stage's dispose still finds the tables it has to free.
  for (void** pointer : pointers) {
    void* kept = *pointer;
    *pointer = nullptr;
    EXPECT_EQ(f.apply(ctx, slots.data(), data, 1), ORX_ERR_MISSING_DATA);
    *pointer = kept;
  }
  EXPECT_EQ(slots, std::vector<uint16_t>(10, 7));
}

TEST(ClutWideStatus, ApplyAndDisposeTestContextDataAndTables) {
  for (const WideFamily& f : WideFamilies()) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    std::mt19937 rng(2);
    WideStage stage(ctx, f, RandomRefClut(std::vector<unsigned>(f.inputs, 3), 3, 9, rng));
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint16_t> slots(10, 7);
    EXPECT_EQ(f.apply(nullptr, slots.data(), stage.data(), 1), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(f.apply(ctx, slots.data(), nullptr, 1), ORX_ERR_NO_XFORM);
    EXPECT_EQ(f.apply(ctx, slots.data(), stage.data(), 0), ORX_OK);
    EXPECT_EQ(slots, std::vector<uint16_t>(10, 7));
    // A dispose without a context must leave the block whole: it is used again below and disposed
    // by the stage's destructor.
    EXPECT_EQ(f.dispose(nullptr, stage.data()), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(f.dispose(ctx, nullptr), f.disposeMissing);
    void* d = stage.data();
// The block type is fixed at compile time by the input count, so the macro compares f.inputs with
// n and casts in the branch that fits. The 8-bit per-input block has one pointer to clear, because
// its node and fraction arrays are members.
#define ORX_TABLES_OF(n)                                                            \
  if (f.inputs == n) {                                                              \
    if (f.perInput && f.values16) {                                                 \
      auto* b = static_cast<Clut16PerInputBlock<n>*>(d);                            \
      ExpectApplyTestsTables(                                                       \
          f, d,                                                                     \
          {reinterpret_cast<void**>(&b->table), reinterpret_cast<void**>(&b->node), \
           reinterpret_cast<void**>(&b->fraction)});                                \
    } else if (f.perInput) {                                                        \
      auto* b = static_cast<Clut8PerInputBlock<n>*>(d);                             \
      ExpectApplyTestsTables(f, d, {reinterpret_cast<void**>(&b->table)});          \
    }                                                                               \
  }
    ORX_TABLES_OF(3)
    ORX_TABLES_OF(4)
    ORX_CLUT_WIDE_INPUTS(ORX_TABLES_OF)
#undef ORX_TABLES_OF
#define ORX_WIDE_TABLES_OF(n)                                                       \
  if (f.inputs == n && !f.perInput) {                                               \
    if (f.values16) {                                                               \
      auto* b = static_cast<Clut16Block<n>*>(d);                                    \
      ExpectApplyTestsTables(                                                       \
          f, d,                                                                     \
          {reinterpret_cast<void**>(&b->table), reinterpret_cast<void**>(&b->node), \
           reinterpret_cast<void**>(&b->fraction)});                                \
    } else {                                                                        \
      auto* b = static_cast<Clut8WideBlock<n>*>(d);                                 \
      ExpectApplyTestsTables(                                                       \
          f, d,                                                                     \
          {reinterpret_cast<void**>(&b->table), reinterpret_cast<void**>(&b->node), \
           reinterpret_cast<void**>(&b->product)});                                 \
    }                                                                               \
  }
    ORX_CLUT_WIDE_INPUTS(ORX_WIDE_TABLES_OF)
#undef ORX_WIDE_TABLES_OF
  }
}

TEST(ClutWideStatus, EveryAllocationOfEveryPrepareMayFailCleanly) {
  for (const WideFamily& f : WideFamilies()) {
    for (unsigned bits : f.values16 ? std::vector<unsigned>{8, 11} : std::vector<unsigned>{8}) {
      SCOPED_TRACE(testing::Message() << f.name << " bits " << bits);
      TestContext ctx;
      const RefClut table = MakeRefClut(f.inputs, 3, 3);
      // The stage lives inside the callback, so a successful one is disposed before control
      // returns to the helper. A failed table allocation is reported by WideStage itself, before
      // prepare is called.
      const uint64_t failures = ExpectCleanUnderAllocationFailures(ctx, [&](Context*) {
        WideStage stage(ctx, f, table, bits);
        return stage.status();
      });
      // The table, the block, and the index and product or fraction tables (8-bit per-input
      // blocks hold theirs).
      EXPECT_EQ(failures, f.perInput && !f.values16 ? 2u : 4u);
    }
  }
}

TEST(ClutWideTableView, EveryFamilyAnswersItsTableAndDisposesFreeByTheTag) {
  for (const WideFamily& f : WideFamilies()) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    void* data = nullptr;
    {
      WideStage stage(ctx, f, MakeRefClut(f.inputs, 3, 3));
      ASSERT_EQ(stage.status(), ORX_OK);
      // The same stage code is passed for every family, so the differences between the answers
      // must come from the block.
      const ClutTableView view = GetClutStageTable(stage.data(), StageCode::kRgbToHls);
      EXPECT_NE(view.table, nullptr);
      EXPECT_EQ(view.gridPoints, f.perInput ? 0 : 3);
      EXPECT_EQ(view.inputs, f.inputs);
      EXPECT_EQ(view.outputs, 3);
      EXPECT_EQ(view.valueBits, f.values16 ? 16 : 8);
      // Another family's dispose frees this block by its tag.
      ClutStageParams params{static_cast<uint16_t>(f.inputs), 8, 3, 8, 3, nullptr, nullptr};
      params.table = Allocate(ctx, 4096 * 2);
      ClutStageParamsNonUniform uneven{};
      uneven.inputs = params.inputs;
      uneven.inputBits = 8;
      uneven.outputs = 3;
      for (uint16_t& g : uneven.gridPoints) g = 2;
      uneven.table = params.table;
      // On success the block owns the table, so the dispose below has to free both.
      ASSERT_EQ(f.prepare(ctx, f.perInput ? static_cast<const void*>(&uneven) : &params, &data),
                ORX_OK);
      EXPECT_EQ(DisposeClut8In3(ctx, data), ORX_OK);
    }
    // This runs after the inner scope, when the stage's destructor has finished too, so anything
    // left by either dispose is counted.
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

}  // namespace
