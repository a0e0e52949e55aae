// Tables of 5 to 10 inputs and tables with per-input grids against the reference evaluators,
// against closed forms on linear tables, and per-input families against equal-grid ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "clut_wide_support.h"

using namespace orx;
using namespace orx::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Table stages are run on random, linear and equal-grid tables, and their output slots are
// compared with reference evaluators, a closed form or a second stage. GridsFor supplies grids to
// the first two tests, which build a table, prepare a stage on it, apply it to sampled inputs and
// compare each pixel. The last test sets per-input families against equal-grid ones, exhaustively
// for one 8-bit family and through ExpectSameAsEqualGrid for the sampled rest. Apply overwrites
// its buffer, so inputs are kept apart or copied beforehand. Generators have fixed seeds, which
// makes failures repeatable.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested #if because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Grids of the sizes the installers hand over, kept to tables the tests can hold.
std::vector<std::vector<unsigned>> GridsFor(const WideFamily& f) {
  // Each grid count used here is a power of two plus one, from 2 to 129. The linear test relies on
  // this: 256 and 2048 then divide evenly by the count minus one.
  const unsigned n = f.inputs;
  std::vector<std::vector<unsigned>> grids;
  const auto equal = [&](unsigned g) { grids.push_back(std::vector<unsigned>(n, g)); };
  switch (n) {
    case 3:
      equal(17);
      grids.push_back({9, 17, 33});
      grids.push_back({2, 129, 5});
      break;
    case 4:
      equal(9);
      grids.push_back({9, 5, 17, 3});
      break;
    case 5:
      equal(2);
      equal(9);
      grids.push_back({9, 17, 5, 33, 3});
      break;
    case 6:
      equal(3);
      equal(5);
      grids.push_back({3, 5, 9, 2, 3, 5});
      break;
    case 7:
      equal(3);
      equal(5);
      grids.push_back({3, 2, 5, 3, 2, 9, 3});
      break;
    case 8:
      equal(2);
      equal(3);
      grids.push_back({2, 3, 2, 5, 3, 2, 3, 5});
      break;
    case 9:
      equal(3);
      grids.push_back({3, 2, 3, 2, 3, 5, 2, 3, 2});
      break;
    default:
      equal(2);
      equal(3);
      grids.push_back({2, 3, 2, 3, 2, 3, 2, 3, 5, 2});
      break;
  }
  // An equal-grid stage takes a single count, so grids with differing neighbours are dropped: {9,
  // 5, 17, 3} goes at the pair 9, 5. Each input count above lists at least one equal grid, so the
  // result is not empty.
  if (!f.perInput) {
    std::erase_if(grids, [](const std::vector<unsigned>& g) {
      return std::adjacent_find(g.begin(), g.end(), std::not_equal_to<>()) != g.end();
    });
  }
  return grids;
}

// Being in the unnamed namespace, this overload is found before one that the using directives
// bring in.
size_t Nodes(const std::vector<unsigned>& grid) {
  size_t n = 1;
  for (unsigned g : grid) n *= g;
  return n;
}

TEST(ClutWideAccuracy, RandomTablesMatchTheExactEvaluatorAndTheFloorOfTheDoubleOne) {
  std::mt19937 rng(20261230);
  for (const WideFamily& f : WideFamilies()) {
    for (unsigned bits : f.values16 ? std::vector<unsigned>{8, 11} : std::vector<unsigned>{8}) {
      const RefInputRule rule = RuleOf(f, bits);
      for (const auto& grid : GridsFor(f)) {
        // Larger tables run with 3 outputs alone to limit time and memory: 9 points on 5 inputs
        // make 59049 nodes, while 3 points on 9 inputs make 19683 and still get all five output
        // counts.
        const bool small = Nodes(grid) <= 20000;
        for (unsigned outputs :
             small ? std::vector<unsigned>{1, 3, 4, 6, 10} : std::vector<unsigned>{3}) {
          SCOPED_TRACE(testing::Message() << f.name << " bits " << bits << " grid " << grid[0]
                                          << "," << grid[1] << ".. M " << outputs);
          // Declared before the stage, so it is destroyed after it and is still there when the
          // stage is torn down.
          TestContext ctx;
          const RefClut table = RandomRefClut(grid, outputs, f.values16 ? 0xFFFF : 0xFF, rng);
          WideStage stage(ctx, f, table, bits);
          ASSERT_EQ(stage.status(), ORX_OK);
          const auto inputs = WideSampleInputs(f.inputs, rule.range, 200, rng);
          std::vector<uint16_t> slots = WideRecords(inputs, f.inputs);
          ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
          unsigned bad = 0;
          // The limit is checked between pixels, so the pixel that reaches five mismatches still
          // reports all its outputs.
          for (size_t p = 0; p < inputs.size() && bad < 5; ++p) {
            const auto exact = EvaluateClutExact(table, rule, inputs[p].data());
            const auto real = EvaluateClutDouble(table, rule, inputs[p].data());
            for (unsigned m = 0; m < outputs; ++m) {
              const uint16_t got = OutputOf(slots, p, outputs, m);
              // Two checks in one: the stage must equal the exact evaluator, and that must equal
              // the floor of the double result. The 1e-9 lifts a sum that rounding left just under
              // a whole number, such as 41.9999999999, so that it floors to 42.
              if (got != exact[m] || std::floor(real[m] + 1e-9) != exact[m]) {
                ++bad;
                ADD_FAILURE() << "pixel " << p << " output " << m << ": stage " << got << ", exact "
                              << exact[m] << ", double " << real[m];
              }
            }
          }
        }
      }
    }
  }
}

// Output m follows input m alone: node k of input m holds k * step_m (halved for 8-bit
// values, which stop at 255), so every output is that input's position, exactly.
TEST(ClutWideAccuracy, LinearTablesComeBackExactly) {
  for (const WideFamily& f : WideFamilies()) {
    for (unsigned bits : f.values16 ? std::vector<unsigned>{8, 11} : std::vector<unsigned>{8}) {
      std::vector<unsigned> grid;
      for (const auto& g : GridsFor(f)) {
        // The last grid that fits wins. Per-input families thus get their mixed grid, which
        // GridsFor lists last, and equal-grid families their largest equal one within the limit.
        if (Nodes(g) <= 200000) grid = g;
      }
      SCOPED_TRACE(testing::Message() << f.name << " bits " << bits);
      const RefInputRule rule = RuleOf(f, bits);
      const unsigned outputs = std::min(f.inputs, 10u);
      RefClut table;
      table.inputs = f.inputs;
      table.outputs = outputs;
      table.grid = grid;
      table.values.resize(Nodes(grid) * outputs);
      // The last node sits at the full range, 256 for 8-bit tables, which a byte cannot hold;
      // halved it is 128. The smallest 8-bit step is 256 / 128 = 2, so halving loses nothing at
      // the nodes.
      const unsigned halve = f.values16 ? 0 : 1;
      std::vector<unsigned> node(f.inputs, 0);
      for (size_t k = 0; k < Nodes(grid); ++k) {
        size_t rest = k;
        // Splits the node number into one index per input, the last input varying fastest. On the
        // grid {2, 129, 5}, node 647 gives 647 % 5 = 2, then 129 % 129 = 0, then 1, which is (1,
        // 0, 2).
        for (unsigned i = f.inputs; i-- > 0;) {
          node[i] = static_cast<unsigned>(rest % grid[i]);
          rest /= grid[i];
        }
        for (unsigned m = 0; m < outputs; ++m) {
          table.values[k * outputs + m] = (node[m] * (rule.range / (grid[m] - 1))) >> halve;
        }
      }
      TestContext ctx;
      WideStage stage(ctx, f, table, bits);
      ASSERT_EQ(stage.status(), ORX_OK);
      std::mt19937 rng(7);
      const auto inputs = WideSampleInputs(f.inputs, rule.range, 400, rng);
      std::vector<uint16_t> slots = WideRecords(inputs, f.inputs);
      ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
      for (size_t p = 0; p < inputs.size(); ++p) {
        for (unsigned m = 0; m < outputs; ++m) {
          const RefPosition pos = RefPositionOf(inputs[p][m], grid[m], rule);
          // Expected is the position on the grid, not the raw input, because the end rule
          // stretches the top of the range. Node 6 with step 16 and fraction 4 is 100: a 16-bit
          // table returns 100, an 8-bit one 50.
          ASSERT_EQ(OutputOf(slots, p, outputs, m), (pos.node * pos.step + pos.fraction) >> halve)
              << "pixel " << p << " input " << m << " value " << inputs[p][m];
        }
      }
    }
  }
}

// With equal grids the per-input families give what the equal-grid families of the same
// width and input count give, in every output slot.
void ExpectSameAsEqualGrid(const WideFamily& perInput, const ClutFamilyCase* narrow,
                           const WideFamily* wide, unsigned g, unsigned outputs, unsigned bits,
                           const std::vector<std::vector<uint32_t>>& inputs) {
  // Pass either narrow or wide: wide is dereferenced whenever narrow is null. A failed ASSERT
  // leaves just this helper, so the caller goes on with its next combination.
  SCOPED_TRACE(testing::Message() << perInput.name << " g " << g << " M " << outputs << " bits "
                                  << bits);
  // Seeded from the grid count and outputs, so a combination gets the same table whichever others
  // ran before it.
  std::mt19937 rng(g * 31 + outputs);
  const unsigned n = perInput.inputs;
  const RefClut table =
      RandomRefClut(std::vector<unsigned>(n, g), outputs, perInput.values16 ? 0xFFFF : 0xFF, rng);
  TestContext ctx;
  WideStage stage(ctx, perInput, table, bits);
  ASSERT_EQ(stage.status(), ORX_OK);
  std::vector<uint16_t> a = WideRecords(inputs, n);
  // Copied before the first Apply, which replaces the inputs in a with outputs.
  std::vector<uint16_t> b = a;
  ASSERT_EQ(stage.Apply(a, static_cast<uint16_t>(inputs.size())), ORX_OK);
  if (narrow != nullptr) {
    ClutStage other(ctx, *narrow, table, bits);
    ASSERT_EQ(other.status(), ORX_OK);
    ASSERT_EQ(other.Apply(b, static_cast<uint16_t>(inputs.size())), ORX_OK);
  } else {
    WideStage other(ctx, *wide, table, bits);
    ASSERT_EQ(other.status(), ORX_OK);
    ASSERT_EQ(other.Apply(b, static_cast<uint16_t>(inputs.size())), ORX_OK);
  }
  for (size_t p = 0; p < inputs.size(); ++p) {
    for (unsigned m = 0; m < outputs; ++m) {
      ASSERT_EQ(OutputOf(a, p, outputs, m), OutputOf(b, p, outputs, m)) << "pixel " << p;
    }
  }
}

TEST(ClutWideAccuracy, PerInputFamiliesWithEqualGridsMatchTheEqualGridOnes) {
  // 8-bit, 3 inputs: every input, a chunk at a time.
  {
    const WideFamily& f = WideFamilyNamed("Clut8In3NonUniform");
    std::mt19937 rng(3);
    const RefClut table = RandomRefClut({17, 17, 17}, 3, 0xFF, rng);
    TestContext ctx;
    WideStage a(ctx, f, table);
    ClutStage b(ctx, FamilyOf(StageCode::kClut8In3), table);
    ASSERT_EQ(a.status(), ORX_OK);
    ASSERT_EQ(b.status(), ORX_OK);
    // 256 x 255 pixels per call; slot 0 stays as it was in both, so whole buffers compare.
    // Under the address sanitizer every fifth input, which still meets every value of every
    // input, keeps the run short.
    constexpr uint32_t kPerCall = 256 * 255;
    constexpr uint32_t kStride = kSanitized ? 5 : 1;
    // All 2^24 triples take 257 full calls of 65280 pixels and a last one of 256. With a stride of
    // 5 the count is 3355443, and the highest input is 16777210, still below 2^24.
    constexpr uint32_t kCount = (1u << 24) / kStride;
    // Four slots a pixel are enough here, as 3 inputs and 3 outputs both use 4-slot records.
    std::vector<uint16_t> x(4 * kPerCall), y(4 * kPerCall);
    uint32_t first = 0;
    while (first < kCount) {
      const uint32_t n = std::min(kPerCall, kCount - first);
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t v = (first + k) * kStride;
        x[4 * k + 1] = static_cast<uint16_t>(v >> 16);
        x[4 * k + 2] = static_cast<uint16_t>((v >> 8) & 0xFF);
        x[4 * k + 3] = static_cast<uint16_t>(v & 0xFF);
      }
      // Both stages must start from identical buffers. In the short last call this also copies the
      // earlier outputs lying past its pixels, so comparing whole buffers still works.
      y = x;
      ASSERT_EQ(a.Apply(x, static_cast<uint16_t>(n)), ORX_OK);
      ASSERT_EQ(b.Apply(y, static_cast<uint16_t>(n)), ORX_OK);
      ASSERT_TRUE(x == y) << "pixels from " << first;
      first += n;
    }
  }
  // Sampled everywhere else.
  std::mt19937 rng(11);
  for (const WideFamily& f : WideFamilies()) {
    if (!f.perInput) continue;
    for (unsigned bits : f.values16 ? std::vector<unsigned>{8, 11} : std::vector<unsigned>{8}) {
      const auto inputs = WideSampleInputs(f.inputs, 1u << bits, 300, rng);
      // Fewer points as inputs grow keep the tables small: 9^4 is 6561 nodes, 5^6 is 15625 and
      // 3^10 is 59049.
      const unsigned g = f.inputs <= 4 ? 9 : (f.inputs <= 6 ? 5 : 3);
      for (unsigned outputs : {1u, 3u, 4u, 6u, 10u}) {
        // Equal-grid partners for 3 and 4 inputs are looked up by code and run through ClutStage;
        // from 5 inputs on they are found by name, such as Clut16In5, and run through WideStage.
        if (f.inputs <= 4) {
          const StageCode code =
              f.values16 ? (f.inputs == 3 ? StageCode::kClut16In3 : StageCode::kClut16In4)
                         : (f.inputs == 3 ? StageCode::kClut8In3 : StageCode::kClut8In4);
          ExpectSameAsEqualGrid(f, &FamilyOf(code), nullptr, g, outputs, bits, inputs);
        } else {
          const WideFamily& equal =
              WideFamilyNamed((f.values16 ? "Clut16In" : "Clut8In") + std::to_string(f.inputs));
          ExpectSameAsEqualGrid(f, nullptr, &equal, g, outputs, bits, inputs);
        }
      }
    }
  }
}

}  // namespace
