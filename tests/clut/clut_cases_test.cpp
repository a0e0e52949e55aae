// Table stages of every family case by case: the end rule, the common fraction scale of
// per-input grids, output placement, the memo, statuses, allocation failures, the luminance
// tables and the table view.
#include <gtest/gtest.h>

#include <functional>

#include "clut/clut_blocks.h"
#include "clut_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

// The families of 1, 3 and 4 inputs on equal grids, whose prepares and applies split some
// refusals between them.
bool Narrow(const ClutFamilyCase& f) { return f.inputs <= 4 && !f.perInput; }

// ---- End rule ----

// A table whose output 0 is input 0's position (node * step), so the stage answers it; the
// other inputs on 2 points (per-input grids) or on the same grid.
RefClut PositionTable(const ClutFamilyCase& f, unsigned g, uint32_t range) {
  // Only input 0 needs g points. Two points on the others keep a per-input table small, while an
  // equal-grid family has to repeat g on every input.
  std::vector<unsigned> grid(f.inputs, f.perInput ? 2 : g);
  grid[0] = g;
  RefClut t = MakeRefClut(grid, 1);
  // Input 0 varies slowest, so its node changes once every `inner` entries. With 3 inputs on 17
  // points, inner is 4913 / 17 = 289, and entries 289 to 577 belong to node 1.
  const size_t inner = Nodes(grid) / g;
  for (size_t k = 0; k < t.values.size(); ++k) {
    // The last node holds the whole range, one more than the top input: 17 points over 256 give 0,
    // 16, 32 and so on up to 256. That is what lets a test see whether input 255 reaches the last
    // node or stops short of it.
    t.values[k] = static_cast<uint32_t>(k / inner) * (range / (g - 1));
  }
  return t;
}

// The table is linear in input 0 and flat along the others, so the interpolated output is the very
// position the stage gave to input 0. For steps of 2 and more, the first moved entry is range -
// step / 2 in 8-bit tables and one later in 16-bit tables: with step 128 over 256 inputs that is
// 192 and 193. Each pair of neighbouring cases sits on the two sides of that border.
TEST(ClutEndRule, TopInputsStretchOverTheLastHalfCellByOneEntryMoreInEightBitTables) {
  struct Case {
    const char* family;
    unsigned bits;
    unsigned g;
    uint32_t input;
    uint32_t position;  // node * step + fraction
  };
  const Case cases[] = {
      // 2 points (step 256): 128 takes fraction 129, 255 the upper node.
      {"Clut8In1", 8, 2, 127, 127},
      {"Clut8In1", 8, 2, 128, 129},
      {"Clut8In1", 8, 2, 255, 256},
      // 17 points (step 16): 247 keeps fraction 7, 248 takes 9, 255 lands on node 16.
      {"Clut8In1", 8, 17, 247, 247},
      {"Clut8In1", 8, 17, 248, 249},
      {"Clut8In1", 8, 17, 255, 256},
      // 257 points (step 1): every input a node; 255 takes fraction 1 and gives node 256.
      {"Clut8In1", 8, 257, 254, 254},
      {"Clut8In1", 8, 257, 255, 256},
      {"Clut8In5", 8, 3, 191, 191},
      {"Clut8In5", 8, 3, 192, 193},
      {"Clut8In5NonUniform", 8, 129, 255, 256},
      // 16-bit tables stretch one entry less: 11 bits, 33 points (step 64): 2016 keeps 32,
      // 2017 takes 34, 2047 the last node.
      {"Clut16In1", 11, 33, 2016, 2016},
      {"Clut16In1", 11, 33, 2017, 2018},
      {"Clut16In1", 11, 33, 2047, 2048},
      {"Clut16In5NonUniform", 11, 33, 2016, 2016},
      {"Clut16In5NonUniform", 11, 33, 2017, 2018},
      // 8 bits, 3 points (step 128): 192 keeps 64, 193 takes 66, 255 the last node.
      {"Clut16In1", 8, 3, 192, 192},
      {"Clut16In1", 8, 3, 193, 194},
      {"Clut16In1", 8, 3, 255, 256},
      {"Clut16In5", 8, 3, 192, 192},
      {"Clut16In5", 8, 3, 193, 194},
      {"Clut16In10", 11, 3, 1537, 1538},
      {"Clut16In5", 11, 5, 1792, 1792},  // step 512: 1793 to 2047 stretched
      {"Clut16In5", 11, 5, 1793, 1794},
      // Step 2: nothing stretched, 255 stays halfway between the last two nodes.
      {"Clut16In1", 8, 129, 255, 255},
      {"Clut16In7NonUniform", 8, 129, 255, 255},
      // Step 1: 255 is node 255 (g - 2), node 256 never weighs.
      {"Clut16In1", 8, 257, 255, 255},
      // 11 bits, 2 points (step 2048): 1024 keeps 1024, 1025 takes 1026, 2047 the upper node.
      {"Clut16In1", 11, 2, 1024, 1024},
      {"Clut16In1", 11, 2, 1025, 1026},
      {"Clut16In1", 11, 2, 2047, 2048},
  };
  for (const Case& c : cases) {
    const ClutFamilyCase& f = FamilyNamed(c.family);
    SCOPED_TRACE(testing::Message()
                 << c.family << " bits " << c.bits << " g " << c.g << " input " << c.input);
    RefClut table = PositionTable(f, c.g, 1u << c.bits);
    // 8-bit values stop at 255: halve the table, and the answer with it.
    const unsigned halve = f.values16 ? 0 : 1;
    // Nodes are halved before the interpolation and the expected position after it, and both round
    // down. On 2 points the top node 256 becomes 128, and input 128 at fraction 129 gives 129 *
    // 128 / 256 = 64.5, taken as 64, which is 129 >> 1.
    for (uint32_t& v : table.values) v >>= halve;
    TestContext ctx;
    ClutStage stage(ctx, f, table, c.bits);
    ASSERT_EQ(stage.status(), ORX_OK);
    // All inputs get the same value, but the answer depends on input 0 alone because the table
    // does not change along the others.
    std::vector<uint16_t> slots =
        InputRecords({std::vector<uint32_t>(f.inputs, c.input)}, f.inputs);
    // The stage works in place: the buffer that held the inputs holds the outputs afterwards.
    ASSERT_EQ(stage.Apply(slots, 1), ORX_OK);
    EXPECT_EQ(OutputOf(slots, 0, 1, 0), c.position >> halve);
  }
}

TEST(ClutEndRule, SixteenBitSlotsAboveTheInputRangeAreTakenAsItsTop) {
  // Such values never come from the earlier stages; taken as they stand they would read past
  // the index tables, or past the table from the last node.
  std::mt19937 rng(5);
  for (const char* name :
       {"Clut16In3", "Clut16In5", "Clut16In3NonUniform", "Clut16In7NonUniform"}) {
    const ClutFamilyCase& f = FamilyNamed(name);
    for (unsigned bits : {8u, 11u}) {
      SCOPED_TRACE(testing::Message() << name << " bits " << bits);
      const uint32_t top = (1u << bits) - 1;
      TestContext ctx;
      // Node counts are powers of the grid size, so the families of 5 and 7 inputs drop to 3
      // points: 3^7 is 2187 nodes, while 17^7 would be over 400 million.
      const RefClut table = RandomRefClut(f.inputs, 3, f.inputs <= 4 ? 17 : 3, 0xFFFF, rng);
      ClutStage stage(ctx, f, table, bits);
      ASSERT_EQ(stage.status(), ORX_OK);
      // At 11 bits the rows are 2048, 65535, 2047, then 2047 three times, then 2048, 5, 4094.
      // Clamped, the first row equals the second and the third becomes 2047, 5, 2047, so values
      // above the range are tried both together and beside an ordinary one.
      const uint32_t patterns[3][3] = {
          {top + 1, 0xFFFF, top}, {top, top, top}, {top + 1, 5, 2 * top}};
      std::vector<std::vector<uint32_t>> inputs(3, std::vector<uint32_t>(f.inputs));
      for (size_t p = 0; p < 3; ++p) {
        // The three pattern values repeat along the inputs, so input 3 takes the value of input 0
        // and input 4 that of input 1.
        for (unsigned i = 0; i < f.inputs; ++i) inputs[p][i] = patterns[p][i % 3];
      }
      std::vector<uint16_t> slots = InputRecords(inputs, f.inputs);
      ASSERT_EQ(stage.Apply(slots, 3), ORX_OK);
      for (size_t p = 0; p < 3; ++p) {
        // The reference evaluator gets the clamped values and the stage the raw ones. Equal
        // results therefore show that the stage does the clamping itself.
        std::vector<uint32_t> clamped = inputs[p];
        for (uint32_t& v : clamped) v = std::min(v, top);
        const auto want = EvaluateClutExact(table, RuleOf(f, bits), clamped.data());
        for (unsigned m = 0; m < 3; ++m) EXPECT_EQ(OutputOf(slots, p, 3, m), want[m]) << p;
      }
    }
  }
}

TEST(ClutPerInput, FractionsOfEveryInputMeetOnTheLargestStep) {
  // Grids 9, 17, 5, 33, 3 at input 200: steps 32, 16, 64, 8, 128 and the common scale 128.
  const ClutFamilyCase& f = FamilyNamed("Clut8In5NonUniform");
  const RefClut table = MakeRefClut(5, 3, 2);
  // MakeRefClut builds one size for all inputs, so the grid and the values are replaced together.
  // The value count must stay the product of the grids times the 3 outputs. Zeros will do, because
  // the checks read the block's lookup tables and not any output.
  RefClut shaped = table;
  shaped.grid = {9, 17, 5, 33, 3};
  shaped.values.assign(size_t{9} * 17 * 5 * 33 * 3 * 3, 0);
  TestContext ctx;
  ClutStage stage(ctx, f, shaped);
  ASSERT_EQ(stage.status(), ORX_OK);
  // The data pointer is untyped, so the block type named here has to match the family: 8-bit
  // values, per-input grids, 5 inputs.
  const auto& b = *static_cast<const Clut8PerInputBlock<5>*>(stage.data());
  // The common scale is the step of the coarsest grid, 256 / (3 - 1) = 128, or 2^7. Finer grids
  // have smaller power-of-two steps, so their fractions reach this scale by an exact
  // multiplication.
  EXPECT_EQ(b.shift, 7u);
  EXPECT_EQ(b.step, 128u);
  // Distance in table values between neighbouring nodes of each input: the 3 outputs times the
  // grids of all later inputs. Input 4 moves by 3, input 3 by 9, input 2 by 297.
  const uint32_t multiplier[5] = {3 * 3 * 33 * 5 * 17, 3 * 3 * 33 * 5, 3 * 3 * 33, 3 * 3, 3};
  // 200 divided by each step: 200 / 32 is node 6 with 8 left over, 200 / 8 is node 25 with nothing
  // left, 200 / 128 is node 1 with 72 left.
  const uint32_t nodes[5] = {6, 12, 3, 25, 1};
  // Leftovers brought to the scale of 128: 8 of 32 becomes 32, 8 of 16 becomes 64, 8 of 64 becomes
  // 16. Input 4 has 72 of 128, and as 200 lies in the stretched half of its last cell, from 192
  // on, it counts as 73.
  const uint32_t aligned[5] = {32, 64, 16, 0, 73};
  uint32_t f5[5];
  uint32_t base = 0;
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(b.node[i][200], nodes[i] * multiplier[i]) << i;
    f5[i] = Path8PerInput<5>::Fraction(b, i, 200);
    EXPECT_EQ(f5[i], aligned[i]) << i;
    // The node entries are already multiplied by their strides, so their plain sum is the offset
    // of the cell's low corner.
    base += b.node[i][200];
  }
  // The first entries the end rule moves, per input.
  const uint32_t firstStretched[5] = {240, 248, 224, 252, 192};
  // Each border is 256 less half the input's own step, such as 256 - 16 = 240 for step 32. There
  // the plain fraction 240 & 31 = 16 becomes 17, while 239 keeps 15. The fractions compared here
  // are on the input's own scale, before they are aligned.
  for (unsigned i = 0; i < 5; ++i) {
    const uint32_t mask = (1u << b.shiftOf[i]) - 1;
    EXPECT_EQ(b.fraction[i][firstStretched[i]], (firstStretched[i] & mask) + 1) << i;
    EXPECT_EQ(b.fraction[i][firstStretched[i] - 1], (firstStretched[i] - 1) & mask) << i;
  }
  // Vertices climb input 4, 1, 0, 2, then 3 (whose fraction is 0).
  Simplex<5> s;
  // The walk goes from the low corner to the high one, adding one input at a time in order of
  // falling fraction, so 6 of the cell's 32 corners are enough.
  BuildSimplex<5>(base, f5, b.step, b.corner, s);
  // Input i owns bit 4 - i of the corner number. Input 4 therefore adds 1, input 1 adds 8, input 0
  // adds 16, input 2 adds 4, and input 3 completes 31.
  const uint32_t corners[6] = {0, 1, 1 | 8, 1 | 8 | 16, 1 | 8 | 16 | 4, 31};
  // Differences of neighbouring sorted fractions: 55, 9, 32, 16, 16 and 0, which add up to the
  // common step of 128. Without that sum a flat table would not give back its own value.
  const uint32_t weights[6] = {128 - 73, 73 - 64, 64 - 32, 32 - 16, 16, 0};
  for (unsigned k = 0; k < 6; ++k) {
    EXPECT_EQ(s.offset[k], base + b.corner[corners[k]]) << k;
    EXPECT_EQ(s.weight[k], weights[k]) << k;
  }
}

TEST(ClutPerInput, SixteenBitEndRuleRunsOnEachInputsOwnTable) {
  const ClutFamilyCase& f = FamilyNamed("Clut16In5NonUniform");
  // Same reshaping as for the 8-bit block: grid and value count have to change together, and the
  // values themselves are not looked at.
  RefClut table = MakeRefClut(5, 3, 2);
  table.grid = {9, 17, 5, 33, 3};
  table.values.assign(size_t{9} * 17 * 5 * 33 * 3 * 3, 0);
  TestContext ctx;
  ClutStage stage(ctx, f, table, 11);
  ASSERT_EQ(stage.status(), ORX_OK);
  const auto& b = *static_cast<const Clut16PerInputBlock<5>*>(stage.data());
  // Steps are 2048 / (points - 1), and each border is 2048 - step / 2 + 1. For 9 points that is
  // 256 and 1921, where the plain fraction 129 becomes 130 while 1920 keeps 128.
  const uint32_t steps[5] = {256, 128, 512, 64, 1024};
  const uint32_t first[5] = {1921, 1985, 1793, 2017, 1537};
  for (unsigned i = 0; i < 5; ++i) {
    // All inputs share one fraction array, with 2049 entries for each: the 2048 inputs of 11 bits
    // and one more. A wrong stride would read a neighbour's fractions.
    const uint32_t* fr = b.fraction + i * 2049;
    EXPECT_EQ(fr[first[i]], (first[i] & (steps[i] - 1)) + 1) << i;
    EXPECT_EQ(fr[first[i] - 1], (first[i] - 1) & (steps[i] - 1)) << i;
    // The top input's fraction is a whole step, so the upper node of the last cell takes all the
    // weight. For step 256 the plain 255 is raised to 256.
    EXPECT_EQ(fr[2047], steps[i]) << i;
    EXPECT_EQ(fr[2048], 0u) << i;
  }
}

// ---- Placement ----

constexpr uint16_t kSpare = 0x5A5A;
// Differs from kSpare, so a spare slot copied beyond the buffer's pixels cannot pass for an
// untouched guard.
constexpr uint16_t kGuard = 0xDEAD;
constexpr uint16_t kHighByte = 0x7700;  // 8-bit families read only the low-order byte

// Whether a family clears the slots before its outputs in a 4-slot record (grown 10-slot
// records and the wide families always do).
bool ClearsSpareSlots(const ClutFamilyCase& f, unsigned outputs) {
  // This test comes first, so what follows speaks only of families and outputs that fit 4-slot
  // records on both sides.
  if (f.inputs >= 5 || outputs >= 5) return true;
  if (f.perInput || f.values16) return false;
  // What is left here is the 8-bit families on equal grids. For kClut8In3 the answer depends on
  // the output count: spare slots are cleared with 1 output and kept with 3 or 4.
  return f.code == StageCode::kClut8In3Out3Mmx ||
         (f.code == StageCode::kClut8In3 && outputs == 1) || f.code == StageCode::kClut8In4;
}

// Outputs are right-aligned in their record. With 3 outputs in 4 slots, slot 0 is the spare one;
// with 6 outputs in 10 slots, slots 0 to 3 are.
TEST(ClutPlacement, EachFamilyWritesClearsAndKeepsItsOwnSlots) {
  std::mt19937 rng(7);
  for (const ClutFamilyCase& f : ClutFamilies()) {
    for (unsigned outputs :
         f.threeOutputsOnly ? std::vector<unsigned>{3} : std::vector<unsigned>{1, 3, 4, 6, 10}) {
      SCOPED_TRACE(testing::Message() << f.name << " M " << outputs);
      const unsigned n = f.inputs;
      const RefClut table =
          RandomRefClut(n, outputs, n <= 4 ? 9 : 2, f.values16 ? 0xFFFF : 0xFF, rng);
      const RefInputRule rule = RuleOf(f, 8);
      TestContext ctx;
      ClutStage stage(ctx, f, table);
      ASSERT_EQ(stage.status(), ORX_OK);

      // Five distinct pixels and a repeat of the last, spare slots holding a sentinel, guard
      // slots after the buffer, and on 8-bit families a high byte on every input.
      std::vector<std::vector<uint32_t>> inputs;
      std::uniform_int_distribution<uint32_t> any(0, 255);
      for (unsigned p = 0; p < 5; ++p) {
        std::vector<uint32_t> v(n);
        for (uint32_t& x : v) x = any(rng);
        // The values 0, 50, 100, 150 and 200 stay within the 8-bit range. Two equal neighbours
        // here would let the memo copy a whole record and blur the checks on kept slots.
        v[0] = p * 50;  // keep them distinct
        inputs.push_back(v);
      }
      inputs.push_back(inputs.back());
      const unsigned inRecord = SlotsForChannels(n), record = SlotsForChannels(outputs);
      std::vector<uint16_t> slots = InputRecords(inputs, n, kSpare, 4);
      // Records can grow from 4 to 10 slots in place, so a pixel needs room for 10 whatever its
      // input record is. The guards start after the 60 slots of the 6 pixels.
      for (size_t k = inputs.size() * 10; k < slots.size(); ++k) slots[k] = kGuard;
      if (!f.values16) {
        for (size_t p = 0; p < inputs.size(); ++p) {
          // Inputs are right-aligned, so 3 inputs in a 4-slot record occupy slots 1 to 3. The
          // spare slots are left without the high byte.
          for (unsigned i = inRecord - n; i < inRecord; ++i) slots[p * inRecord + i] |= kHighByte;
        }
      }
      const std::vector<uint16_t> before = slots;
      ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);

      // This family replaces only the low-order byte of an output slot. An old 0x7710 with the
      // answer 0x42 has to become 0x7742, where the others write 0x0042.
      const bool lowByteOnly = f.code == StageCode::kClut8In3Out3;
      for (size_t p = 0; p < inputs.size(); ++p) {
        const auto want = EvaluateClutExact(table, rule, inputs[p].data());
        const uint16_t* out = &slots[p * record];
        for (unsigned m = 0; m < outputs; ++m) {
          const uint16_t old = before[p * record + record - outputs + m];
          const uint16_t expect =
              lowByteOnly ? static_cast<uint16_t>((old & 0xFF00) | want[m]) : want[m];
          EXPECT_EQ(out[record - outputs + m], expect) << "pixel " << p << " output " << m;
        }
        for (unsigned j = 0; j < record - outputs; ++j) {
          if (ClearsSpareSlots(f, outputs)) {
            EXPECT_EQ(out[j], 0) << "pixel " << p << " spare slot " << j;
          } else if (p + 1 < inputs.size()) {
            // Comparing with the same index of the old buffer works because families that keep
            // spare slots have 4-slot records before and after, so pixel p does not move.
            EXPECT_EQ(out[j], before[p * record + j]) << "pixel " << p << " spare slot " << j;
          } else {
            // A memo copy may repeat the whole record it copies.
            EXPECT_TRUE(out[j] == before[p * record + j] || out[j] == out[j - record])
                << "the repeat's spare slot " << j;
          }
        }
      }
      // Growing records are the risk here: the last pixel of a 10-slot output ends exactly where
      // the guards begin.
      for (size_t k = inputs.size() * 10; k < slots.size(); ++k) EXPECT_EQ(slots[k], kGuard);
    }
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
  // The second record held 4, 5, 6 and an input of 0x0164, whose low byte is 100 as in the first
  // pixel. It ends as a copy of the first record, spare slots included.
  EXPECT_EQ(std::vector<uint16_t>(slots.begin() + 4, slots.begin() + 8),
            (std::vector<uint16_t>{1, 2, 3, first}));
  // Input 101 differs from the one before it, so this record is interpolated and keeps its own
  // spare slots.
  EXPECT_EQ(std::vector<uint16_t>(slots.begin() + 8, slots.begin() + 11),
            (std::vector<uint16_t>{7, 8, 9}));
  // A new call starts with an empty memo: the same input is interpolated again.
  std::vector<uint16_t> again = {4, 5, 6, 100};
  ASSERT_EQ(stage.Apply(again, 1), ORX_OK);
  // The answer matches the earlier call, but the record keeps 4, 5, 6 where a memo surviving from
  // that call would have brought in 1, 2, 3.
  EXPECT_EQ(again, (std::vector<uint16_t>{4, 5, 6, first}));
}

TEST(ClutMemo, RunsOfEqualPixelsGiveTheResultsOfSinglePixels) {
  std::mt19937 rng(12);
  for (const ClutFamilyCase& f : ClutFamilies()) {
    for (unsigned outputs :
         f.threeOutputsOnly ? std::vector<unsigned>{3} : std::vector<unsigned>{1, 3, 4, 6, 10}) {
      SCOPED_TRACE(testing::Message() << f.name << " M " << outputs);
      TestContext ctx;
      const RefClut table =
          RandomRefClut(f.inputs, outputs, f.inputs <= 4 ? 5 : 2, f.values16 ? 0xFFFF : 0xFF, rng);
      ClutStage stage(ctx, f, table);
      ASSERT_EQ(stage.status(), ORX_OK);
      std::vector<std::vector<uint32_t>> inputs;
      std::uniform_int_distribution<uint32_t> any(0, 255);
      for (unsigned run = 0; run < 4; ++run) {
        std::vector<uint32_t> v(f.inputs);
        for (uint32_t& x : v) x = any(rng);
        // Three equal pixels in a row make the memo answer twice, with the second copy taken from
        // a record that was itself copied. Four such runs also check that the memo is replaced
        // when the input changes.
        for (unsigned k = 0; k < 3; ++k) inputs.push_back(v);
      }
      std::vector<uint16_t> slots = InputRecords(inputs, f.inputs);
      const uint64_t allocations = ctx.allocator().allocations();
      ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
      EXPECT_EQ(ctx.allocator().allocations(), allocations);  // applies allocate nothing
      for (size_t p = 0; p < inputs.size(); ++p) {
        // A one-pixel call has no previous pixel to repeat, so its result comes from the
        // interpolation alone.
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

// The tables each family's kernel reads, as the block holds them.
std::vector<void**> TablesOf(const ClutFamilyCase& f, void* data) {
  std::vector<void**> pointers;
  // Takes the addresses of the block's pointer members, not the tables themselves, so that a
  // caller can null a member and put it back. The fold expression lets one call add members of
  // different pointer types.
  auto add = [&](auto*... p) { (pointers.push_back(reinterpret_cast<void**>(p)), ...); };
  // The block types are templates on the input count, which is known only at run time. The switch
  // below picks N, and the family's flags pick the block type within it.
  auto in = [&]<unsigned N>() {
    if (f.perInput && f.values16) {
      auto* b = static_cast<Clut16PerInputBlock<N>*>(data);
      add(&b->table, &b->node, &b->fraction);
    } else if (f.perInput) {
      // Only the values are behind a pointer here. The node and fraction arrays are part of the
      // block itself and cannot be missing.
      add(&static_cast<Clut8PerInputBlock<N>*>(data)->table);
    } else if (f.values16) {
      auto* b = static_cast<Clut16Block<N>*>(data);
      add(&b->table, &b->node, &b->fraction);
    } else if constexpr (N >= 5) {
      auto* b = static_cast<Clut8WideBlock<N>*>(data);
      add(&b->table, &b->node, &b->product);
    } else {
      auto* b = static_cast<Clut8Block<N>*>(data);
      add(&b->table);
      if (f.code != StageCode::kClut8In3Out3Mmx) add(&b->product);
    }
  };
  switch (f.inputs) {
    case 1:
      if (!f.perInput) in.template operator()<1>();
      break;
// Turns an input count into a case with a compile-time N. ORX_CLUT_WIDE_INPUTS applies it to the
// wide counts, so this switch follows that list without naming its members.
#define ORX_TABLES_OF(n)         \
  case n:                        \
    in.template operator()<n>(); \
    break;
      ORX_TABLES_OF(3)
      ORX_TABLES_OF(4)
      ORX_CLUT_WIDE_INPUTS(ORX_TABLES_OF)
#undef ORX_TABLES_OF
  }
  return pointers;
}

TEST(ClutStatus, ApplyAndDisposeTestContextDataAndTablesBeforeTheCount) {
  for (const ClutFamilyCase& f : ClutFamilies()) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    std::mt19937 rng(2);
    ClutStage stage(ctx, f, RandomRefClut(f.inputs, 3, 3, 9, rng));
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<uint16_t> slots(40, 0x1234);
    const std::vector<uint16_t> before = slots;
    EXPECT_EQ(f.apply(nullptr, slots.data(), stage.data(), 1), ORX_ERR_NO_CONTEXT);
    // A count of 0 would succeed with valid data, as the next call shows. The error here means the
    // data pointer is tested before the count.
    EXPECT_EQ(f.apply(ctx, slots.data(), nullptr, 0), ORX_ERR_NO_XFORM);
    EXPECT_EQ(f.apply(ctx, slots.data(), stage.data(), 0), ORX_OK);
    // Each table the kernel reads, missing.
    const std::vector<void**> tables = TablesOf(f, stage.data());
    // Guards the loop below: a family that TablesOf does not know would otherwise pass without a
    // single check.
    EXPECT_FALSE(tables.empty());
    for (void** table : tables) {
      // The pointer has to go back after the call, because the stage still frees this table at the
      // end of the test.
      void* kept = *table;
      *table = nullptr;
      EXPECT_EQ(f.apply(ctx, slots.data(), stage.data(), 1), ORX_ERR_MISSING_DATA);
      *table = kept;
    }
    EXPECT_EQ(slots, before);

    // Dispose: nothing freed on a refusal.
    const size_t live = ctx.liveBlocks();
    EXPECT_EQ(f.dispose(nullptr, stage.data()), ORX_ERR_NO_CONTEXT);
    // The answer to missing data differs between families, so it comes from the family's own
    // record.
    EXPECT_EQ(f.dispose(ctx, nullptr), f.disposeMissing);
    EXPECT_EQ(ctx.liveBlocks(), live);
  }
}

// The prepares accept these output counts, and the refusal comes from the apply. It must come
// before the first write, since the buffer is compared whole afterwards.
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
  // The same block is valid for its own kernel, so the refusal above is about the pairing of block
  // and kernel and not about the block.
  EXPECT_EQ(ApplyClut8In3Out3Mmx(ctx, slots.data(), mmx.data(), 0), ORX_OK);
  EXPECT_EQ(slots, before);
  // A block prepared without its table.
  for (const ClutFamilyCase& f : ClutFamilies()) {
    if (!Narrow(f)) continue;
    SCOPED_TRACE(f.name);
    const ClutStageParams params{static_cast<uint16_t>(f.inputs), 8, 3, 8, 2, nullptr, nullptr};
    void* data = nullptr;
    ASSERT_EQ(f.prepare(ctx, &params, &data), ORX_OK);
    // Even with no pixels to process, the narrow kernels report the missing table: for them the
    // table test precedes the count test.
    EXPECT_EQ(f.apply(ctx, slots.data(), data, 0), ORX_ERR_MISSING_DATA);
    EXPECT_EQ(slots, before);
    EXPECT_EQ(f.dispose(ctx, data), ORX_OK);
  }
}

// Each case names the families that must refuse it at prepare time, and the others skip it. A
// refusal has to clear the out-parameter and leave no block allocated.
TEST(ClutStatus, PreparesRefuseWhatTheyDoNotServe) {
  using Refuses = std::function<bool(const ClutFamilyCase&)>;
  const Refuses all = [](const ClutFamilyCase&) { return true; };
  const Refuses eightBit = [](const ClutFamilyCase& f) { return !f.values16; };
  const Refuses notNarrow = [](const ClutFamilyCase& f) { return !Narrow(f); };
  struct Case {
    const char* what;
    int inputs;  // 0: the family's own; negative: one more than its own
    unsigned bits;
    unsigned g;  // on the last input of a per-input grid, the others on 3
    unsigned outputs;
    Refuses refusedBy;
  };
  const Case cases[] = {
      {"two inputs", 2, 8, 3, 3, all},
      {"one input more", -1, 8, 3, 3, all},
      {"grid 0", 0, 8, 0, 3, all},
      {"grid 1", 0, 8, 1, 3, all},
      {"grid 4", 0, 8, 4, 3, all},
      {"grid 6", 0, 8, 6, 3, all},
      {"grid 16", 0, 8, 16, 3, all},
      {"grid 258", 0, 8, 258, 3, all},
      {"grid 513", 0, 8, 513, 3, all},
      {"10-bit inputs", 0, 10, 17, 3, eightBit},
      {"11-bit inputs", 0, 11, 3, 3, eightBit},
      {"12-bit inputs", 0, 12, 3, 3, all},
      {"16-bit inputs", 0, 16, 3, 3, all},
      {"grid above the input range", 0, 4, 33, 3, notNarrow},
      // The narrow 16-bit kernels refuse these output counts when applied instead.
      {"no outputs", 0, 8, 3, 0, notNarrow},
      {"11 outputs", 0, 8, 3, 11,
       [](const ClutFamilyCase& f) { return !f.values16 || !Narrow(f); }},
      {"offsets past 32 bits", 0, 8, 257, 10,
       [](const ClutFamilyCase& f) { return f.inputs >= 5; }},
  };
  for (const ClutFamilyCase& f : ClutFamilies()) {
    for (const Case& c : cases) {
      if (!c.refusedBy(f) || (c.inputs == 2 && f.inputs == 2)) continue;
      SCOPED_TRACE(testing::Message() << f.name << ": " << c.what);
      TestContext ctx;
      uint8_t table[64] = {};
      // A positive count is used as it stands, -1 adds one to the family's own count, and 0 keeps
      // it: for a family of 4 inputs the three kinds of case give 2, 5 and 4.
      const auto inputs = static_cast<uint16_t>(c.inputs > 0   ? unsigned(c.inputs)
                                                : c.inputs < 0 ? f.inputs + 1
                                                               : f.inputs);
      ClutStageParamsNonUniform uneven{};
      uneven.inputs = inputs;
      uneven.inputBits = static_cast<uint16_t>(c.bits);
      uneven.outputs = static_cast<uint16_t>(c.outputs);
      uneven.outputBits = 8;
      for (uint16_t& g : uneven.gridPoints)
        g = std::string(c.what) == "offsets past 32 bits" ? 257 : 3;
      // In the overflow case 257 points on every input are needed: 257^4 is already 4362470401,
      // above 2^32 = 4294967296, and 5 inputs and 10 outputs multiply it further.
      uneven.gridPoints[std::min(f.inputs, 10u) - 1] = static_cast<uint16_t>(c.g);
      uneven.table = table;
      const ClutStageParams equal{
          inputs, uneven.inputBits, uneven.outputs, 8, static_cast<uint16_t>(c.g), table, nullptr};
      // A recognisable non-null value shows what the prepare did to the out-parameter: refusals
      // set it to null, while a null context leaves it as it was.
      void* data = reinterpret_cast<void*>(1);
      const void* params = f.perInput ? static_cast<const void*>(&uneven) : &equal;
      EXPECT_EQ(f.prepare(ctx, params, &data), ORX_ERR_NOT_SUPPORTED);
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
  // Grid 2 with 10 outputs; the largest grids; 11-bit inputs and 1-bit ones for 16-bit tables.
  std::mt19937 rng(1);
  for (const ClutFamilyCase& f : ClutFamilies()) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    const unsigned outputs = f.threeOutputsOnly ? 3 : 10;
    std::vector<std::vector<unsigned>> grids = {std::vector<unsigned>(f.inputs, 2)};
    if (f.perInput) {
      grids.push_back(std::vector<unsigned>(f.inputs, 2));
      // One input at the largest grid and the rest at the smallest reaches the 257-point limit
      // without a huge table: with 5 inputs it has 257 * 16 = 4112 nodes.
      grids.back()[0] = 257;
    } else if (f.inputs <= 4) {
      grids.push_back(std::vector<unsigned>(f.inputs, f.inputs == 1 ? 257 : 17));
    }
    for (const auto& grid : grids) {
      ClutStage stage(ctx, f, RandomRefClut(grid, outputs, 0, rng));
      EXPECT_EQ(stage.status(), ORX_OK) << grid[0];
    }
    if (f.values16) {
      ClutStage stage(ctx, f, RandomRefClut(f.inputs, 3, f.inputs <= 4 ? 33 : 3, 0, rng), 11);
      EXPECT_EQ(stage.status(), ORX_OK);
      // One input bit gives a range of 2, and 3 points divide it into steps of 1, the smallest
      // step there can be.
      ClutStage tiny(ctx, f, RandomRefClut(f.inputs, 1, 3, 0, rng), 1);
      EXPECT_EQ(tiny.status(), ORX_OK);
    }
  }
}

TEST(ClutStatus, EveryAllocationOfEveryPrepareMayFailCleanly) {
  for (const ClutFamilyCase& f : ClutFamilies()) {
    for (unsigned bits : BitsOf(f)) {
      SCOPED_TRACE(testing::Message() << f.name << " bits " << bits);
      TestContext ctx;
      const RefClut table = MakeRefClut(f.inputs, 3, f.inputs <= 4 ? 9 : 3);
      // Built outside the lambda, so the reference table is not made again for each attempt and
      // the stage is all that is retried.
      const uint64_t failures = ExpectCleanUnderAllocationFailures(ctx, [&](Context*) {
        ClutStage stage(ctx, f, table, bits);
        return stage.status();
      });
      // The table, the block, and the product table or the index and fraction tables; the
      // MMX block has no product table and the 8-bit per-input blocks hold their indices.
      const bool mmx = f.code == StageCode::kClut8In3Out3Mmx;
      const bool eightBitNarrow = !f.values16 && Narrow(f);
      // Two means table and block. Three adds the product table of the narrow 8-bit families. Four
      // is the table, the block and two lookup tables, either nodes with fractions or, in the wide
      // 8-bit blocks, nodes with products.
      EXPECT_EQ(failures, (mmx || (f.perInput && !f.values16)) ? 2u : eightBitNarrow ? 3u : 4u);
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
  // The single values pin the curve: 128 of 255 is lightness 50.2, whose CIE luminance ((50.2 +
  // 16) / 116)^3 is about 0.186, or 190 of 1023. The last loop then requires that the table does
  // not fall anywhere, equal neighbours being allowed.
  for (const Case& c : cases) {
    uint32_t entries = 0;
    const uint16_t* lum = GetClutLuminanceTable(c.data, &entries);
    ASSERT_NE(lum, nullptr);
    ASSERT_EQ(entries, c.entries);
    for (const auto& [index, value] : c.values) EXPECT_EQ(lum[index], value) << index;
    for (uint32_t k = 1; k < entries; ++k) EXPECT_LE(lum[k - 1], lum[k]) << k;
  }
  // Starts non-zero so that the check below proves the count is written even when there is no
  // table to return.
  uint32_t entries = 7;
  EXPECT_EQ(GetClutLuminanceTable(s3.data(), &entries), nullptr);
  EXPECT_EQ(entries, 0u);
}

TEST(ClutTableView, EveryFamilyAnswersItsTableFromItsBlock) {
  for (const ClutFamilyCase& f : ClutFamilies()) {
    SCOPED_TRACE(f.name);
    TestContext ctx;
    ClutStage stage(ctx, f, MakeRefClut(f.inputs, 3, f.inputs <= 4 ? 5 : 3));
    ASSERT_EQ(stage.status(), ORX_OK);
    // The code does not decide: the per-input-grid families share these codes.
    for (StageCode code : {f.code, StageCode::kRgbToHls}) {
      const ClutTableView view = GetClutStageTable(stage.data(), code);
      EXPECT_NE(view.table, nullptr);
      // Per-input grids have no single point count to report, so their view says 0. A caller has
      // to treat 0 as "differs by input" and not as an empty table.
      EXPECT_EQ(view.gridPoints, f.perInput ? 0 : f.inputs <= 4 ? 5 : 3);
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
  const StageDisposeFn disposes[] = {DisposeClut8In1,  DisposeClut8In3,           DisposeClut8In4,
                                     DisposeClut16In1, DisposeClut16In3,          DisposeClut16In4,
                                     DisposeClut8In7,  DisposeClut16In9NonUniform};
  for (const ClutFamilyCase& f : ClutFamilies()) {
    for (StageDisposeFn dispose : disposes) {
      SCOPED_TRACE(f.name);
      TestContext ctx;
      // Allocated from the context because the block takes it over: nothing here releases it, and
      // the zero live blocks at the end show that the dispose did.
      void* copy = Allocate(ctx, 4096 * 2);
      const ClutStageParams params{static_cast<uint16_t>(f.inputs), 8, 3, 8, 3, copy, nullptr};
      ClutStageParamsNonUniform uneven{};
      uneven.inputs = params.inputs;
      uneven.inputBits = 8;
      uneven.outputs = 3;
      uneven.outputBits = 8;
      for (uint16_t& g : uneven.gridPoints) g = 2;
      uneven.table = copy;
      void* data = nullptr;
      ASSERT_EQ(f.prepare(ctx, f.perInput ? static_cast<const void*>(&uneven) : &params, &data),
                ORX_OK);
      // The dispose has to learn from the block which lookup tables exist. Going by its own
      // family, it would leave some allocated or treat other fields as pointers.
      EXPECT_EQ(dispose(ctx, data), ORX_OK);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
  }
}

// ---- Packed prepares ----

TEST(ClutPackedPrepares, ANullContextComesFirstAndLeavesTheOutParameter) {
  const struct {
    StagePrepareFn prepare;
    uint16_t inputs;
  } prepares[] = {
      {PrepareClut8In1Packed, 1}, {PrepareClut8In4Packed, 4}, {PrepareClut8In7Packed, 7}};
  for (const auto& p : prepares) {
    // Sized for the largest case, 2^7 nodes of 3 outputs, which is 384 bytes. The smaller input
    // counts use the same array.
    uint8_t table[2 * 2 * 2 * 2 * 2 * 2 * 2 * 3] = {};
    const ClutStageParams params{p.inputs, 8, 3, 8, 2, table, nullptr};
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(p.prepare(nullptr, &params, &data), ORX_ERR_NO_CONTEXT);
    EXPECT_EQ(data, reinterpret_cast<void*>(1));
  }
}

}  // namespace
