// Table stages of 1 to 10 inputs and of per-input grids against the reference evaluators on
// random tables, against closed forms on linear tables, and per-input families against
// equal-grid ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "clut_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Grids of the sizes the installers hand over, kept to tables the tests can hold: every
// equal grid up to 257 points for 1 input, 129 for 3 and 33 for 4, a few for the wide families,
// and uneven ones for the per-input families.
std::vector<std::vector<unsigned>> GridsFor(const ClutFamilyCase& f) {
  const unsigned n = f.inputs;
  std::vector<std::vector<unsigned>> grids;
  const auto equal = [&](std::initializer_list<unsigned> points) {
    for (unsigned g : points) grids.push_back(std::vector<unsigned>(n, g));
  };
  switch (n) {
    case 1:
      equal({2, 3, 5, 9, 17, 33, 65, 129, 257});
      break;
    case 3:
      equal({2, 3, 5, 9, 17, 33, 65, 129});
      grids.push_back({9, 17, 33});
      grids.push_back({2, 129, 5});
      break;
    case 4:
      equal({2, 3, 5, 9, 17, 33});
      grids.push_back({9, 5, 17, 3});
      break;
    case 5:
      equal({2, 9});
      grids.push_back({9, 17, 5, 33, 3});
      break;
    case 6:
      equal({3, 5});
      grids.push_back({3, 5, 9, 2, 3, 5});
      break;
    case 7:
      equal({3, 5});
      grids.push_back({3, 2, 5, 3, 2, 9, 3});
      break;
    case 8:
      equal({2, 3});
      grids.push_back({2, 3, 2, 5, 3, 2, 3, 5});
      break;
    case 9:
      equal({3});
      grids.push_back({3, 2, 3, 2, 3, 5, 2, 3, 2});
      break;
    default:
      equal({2, 3});
      grids.push_back({2, 3, 2, 3, 2, 3, 2, 3, 5, 2});
      break;
  }
  if (!f.perInput) {
    std::erase_if(grids, [](const std::vector<unsigned>& g) {
      return std::adjacent_find(g.begin(), g.end(), std::not_equal_to<>()) != g.end();
    });
  }
  return grids;
}

// Every output count on tables of grids up to 33 points, 3 on the larger ones.
std::vector<unsigned> OutputCounts(const ClutFamilyCase& f, const std::vector<unsigned>& grid) {
  const bool large = f.inputs > 1 && *std::max_element(grid.begin(), grid.end()) > 33;
  if (f.threeOutputsOnly || large || Nodes(grid) > 2000000) return {3};
  return {1, 3, 4, 6, 10};
}

TEST(ClutAccuracy, RandomTablesMatchTheExactEvaluatorAndTheFloorOfTheDoubleOne) {
  std::mt19937 rng(20261229);
  for (const ClutFamilyCase& f : ClutFamilies()) {
    for (unsigned bits : BitsOf(f)) {
      const RefInputRule rule = RuleOf(f, bits);
      for (const auto& grid : GridsFor(f)) {
        for (unsigned outputs : OutputCounts(f, grid)) {
          testing::Message trace;
          trace << f.name << " bits " << bits << " grid";
          for (unsigned g : grid) trace << " " << g;
          SCOPED_TRACE(trace << " M " << outputs);
          TestContext ctx;
          const RefClut table = RandomRefClut(grid, outputs, f.values16 ? 0xFFFF : 0xFF, rng);
          ClutStage stage(ctx, f, table, bits);
          ASSERT_EQ(stage.status(), ORX_OK);
          const auto inputs = SampleInputs(f.inputs, rule.range, f.inputs <= 4 ? 300 : 200, rng);
          std::vector<uint16_t> slots = InputRecords(inputs, f.inputs);
          ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
          unsigned bad = 0;
          for (size_t p = 0; p < inputs.size() && bad < 5; ++p) {
            const auto exact = EvaluateClutExact(table, rule, inputs[p].data());
            const auto real = EvaluateClutDouble(table, rule, inputs[p].data());
            for (unsigned m = 0; m < outputs; ++m) {
              const uint16_t got = OutputOf(slots, p, outputs, m);
              // The exact value is a multiple of 1 / 2048 at the finest: the nudge only takes
              // a whole value that the double sum leaves a rounding below.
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

// A linear table of 3 outputs over 3 inputs: node (k0, k1, k2) holds c . k per output, so the
// interpolated value is the floor of c . position / step, position = node * step + fraction.
struct LinearTable {
  unsigned g;
  uint32_t c[3][3];
};

uint32_t StretchedPosition(uint32_t v, uint32_t step, uint32_t range, bool eightBit) {
  const uint32_t stretched = eightBit ? (step + 1) / 2 : (step - 1) / 2;
  return v + (v + stretched >= range ? 1 : 0);
}

TEST(ClutAccuracy, LinearThreeInputTablesComeBackExactlyOnEveryInputInEveryKernel) {
  // 17 points (step 16): outputs 15 k0, 8 k1 + 7 k2, 5 (k0 + k1 + k2), all within 0 to 240.
  const LinearTable lin{17, {{15, 0, 0}, {0, 8, 7}, {5, 5, 5}}};
  const uint32_t step = 256 / (lin.g - 1);
  RefClut table = MakeRefClut(3, 3, lin.g);
  for (unsigned a = 0; a < lin.g; ++a) {
    for (unsigned b = 0; b < lin.g; ++b) {
      for (unsigned d = 0; d < lin.g; ++d) {
        const unsigned node[3] = {a, b, d};
        for (unsigned m = 0; m < 3; ++m) {
          table.values[((a * lin.g + b) * lin.g + d) * 3 + m] =
              lin.c[m][0] * node[0] + lin.c[m][1] * node[1] + lin.c[m][2] * node[2];
        }
      }
    }
  }
  uint32_t pos[256];
  for (uint32_t v = 0; v < 256; ++v) pos[v] = StretchedPosition(v, step, 256, true);

  TestContext ctx;
  ClutStage s48(ctx, FamilyOf(StageCode::kClut8In3), table);
  ClutStage s50(ctx, FamilyOf(StageCode::kClut8In3Out3), table);
  ClutStage s52(ctx, FamilyOf(StageCode::kClut8In3Out3Mmx), table);
  ASSERT_EQ(s48.status(), ORX_OK);
  ASSERT_EQ(s50.status(), ORX_OK);
  ASSERT_EQ(s52.status(), ORX_OK);
  // One plane of 256 x 256 inputs per round, in engine-sized chunks.
  std::vector<uint16_t> plane(256 * 256 * 4), a48, a50, a52;
  size_t mismatches = 0;
  // Every plane in optimised builds; every fourth and the last under the sanitizers, which
  // slow the kernels tenfold.
#if defined(__SANITIZE_ADDRESS__)
  constexpr uint32_t kPlaneStride = 4;
#else
  constexpr uint32_t kPlaneStride = 1;
#endif
  std::vector<uint32_t> planes;
  for (uint32_t x = 0; x < 256; x += kPlaneStride) planes.push_back(x);
  if (planes.back() != 255) planes.push_back(255);
  for (uint32_t x : planes) {
    if (mismatches != 0) break;
    for (uint32_t y = 0; y < 256; ++y) {
      for (uint32_t z = 0; z < 256; ++z) {
        uint16_t* r = &plane[(y * 256 + z) * 4];
        r[0] = 0;
        r[1] = static_cast<uint16_t>(x);
        r[2] = static_cast<uint16_t>(y);
        r[3] = static_cast<uint16_t>(z);
      }
    }
    a48 = plane;
    a50 = plane;
    a52 = plane;
    for (size_t p = 0; p < 65536; ++p) a52[p * 4] = 0xFFFF;
    for (size_t first = 0; first < 65536; first += 1024) {
      ASSERT_EQ(ApplyClut8In3(ctx, &a48[first * 4], s48.data(), 1024), ORX_OK);
      ASSERT_EQ(ApplyClut8In3Out3(ctx, &a50[first * 4], s50.data(), 1024), ORX_OK);
      ASSERT_EQ(ApplyClut8In3Out3Mmx(ctx, &a52[first * 4], s52.data(), 1024), ORX_OK);
    }
    for (uint32_t y = 0; y < 256; ++y) {
      for (uint32_t z = 0; z < 256; ++z) {
        const size_t p = (y * 256 + z) * 4;
        const uint32_t q[3] = {pos[x], pos[y], pos[z]};
        for (unsigned m = 0; m < 3; ++m) {
          const uint32_t want =
              (lin.c[m][0] * q[0] + lin.c[m][1] * q[1] + lin.c[m][2] * q[2]) / step;
          // Slot 0: kept by codes 48 and 50, cleared by 52.
          if (a48[p + 1 + m] != want || a50[p + 1 + m] != want || a52[p + 1 + m] != want ||
              a48[p] != 0 || a52[p] != 0) {
            if (++mismatches < 5) {
              ADD_FAILURE() << "(" << x << ", " << y << ", " << z << ") output " << m << ": "
                            << a48[p + 1 + m] << " " << a50[p + 1 + m] << " " << a52[p + 1 + m]
                            << ", want " << want;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(ClutAccuracy, LinearOneInputTablesComeBackExactlyOnEveryInput) {
  // Node k holds k * c, within the value width.
  struct Case {
    StageCode code;
    unsigned bits;
    unsigned g;
    uint32_t c;
  };
  const Case cases[] = {{StageCode::kClut8In1, 8, 2, 255},   {StageCode::kClut8In1, 8, 17, 15},
                        {StageCode::kClut8In1, 8, 129, 1},   {StageCode::kClut16In1, 8, 9, 2000},
                        {StageCode::kClut16In1, 11, 33, 63}, {StageCode::kClut16In1, 11, 2, 2048},
                        {StageCode::kClut16In1, 8, 257, 3}};
  for (const Case& c : cases) {
    const ClutFamilyCase& f = FamilyOf(c.code);
    SCOPED_TRACE(testing::Message() << f.name << " bits " << c.bits << " g " << c.g);
    const uint32_t range = 1u << c.bits;
    const uint32_t step = range / (c.g - 1);
    const uint32_t slope = c.c;
    RefClut table = MakeRefClut(1, 1, c.g);
    for (unsigned k = 0; k < c.g; ++k) table.values[k] = k * slope;
    TestContext ctx;
    ClutStage stage(ctx, f, table, c.bits);
    ASSERT_EQ(stage.status(), ORX_OK);
    std::vector<std::vector<uint32_t>> inputs;
    for (uint32_t v = 0; v < range; ++v) inputs.push_back({v});
    for (size_t first = 0; first < inputs.size(); first += 1024) {
      std::vector<std::vector<uint32_t>> chunk(
          inputs.begin() + first, inputs.begin() + std::min(inputs.size(), first + 1024));
      std::vector<uint16_t> slots = InputRecords(chunk, 1);
      ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(chunk.size())), ORX_OK);
      for (size_t p = 0; p < chunk.size(); ++p) {
        const uint32_t v = chunk[p][0];
        const uint32_t want = StretchedPosition(v, step, range, !f.values16) * slope / step;
        ASSERT_EQ(OutputOf(slots, p, 1, 0), want) << "input " << v;
      }
    }
  }
}

// Output m follows input m alone: node k of input m holds k * step_m (halved for 8-bit
// values, which stop at 255), so every output is that input's position, exactly.
TEST(ClutAccuracy, LinearTablesOfEveryFamilyComeBackExactly) {
  for (const ClutFamilyCase& f : ClutFamilies()) {
    for (unsigned bits : BitsOf(f)) {
      std::vector<unsigned> grid;
      for (const auto& g : GridsFor(f)) {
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
      const unsigned halve = f.values16 ? 0 : 1;
      std::vector<unsigned> node(f.inputs, 0);
      for (size_t k = 0; k < Nodes(grid); ++k) {
        size_t rest = k;
        for (unsigned i = f.inputs; i-- > 0;) {
          node[i] = static_cast<unsigned>(rest % grid[i]);
          rest /= grid[i];
        }
        for (unsigned m = 0; m < outputs; ++m) {
          table.values[k * outputs + m] = (node[m] * (rule.range / (grid[m] - 1))) >> halve;
        }
      }
      TestContext ctx;
      ClutStage stage(ctx, f, table, bits);
      ASSERT_EQ(stage.status(), ORX_OK);
      std::mt19937 rng(7);
      const auto inputs = SampleInputs(f.inputs, rule.range, 400, rng);
      std::vector<uint16_t> slots = InputRecords(inputs, f.inputs);
      ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
      for (size_t p = 0; p < inputs.size(); ++p) {
        for (unsigned m = 0; m < outputs; ++m) {
          const RefPosition pos = RefPositionOf(inputs[p][m], grid[m], rule);
          ASSERT_EQ(OutputOf(slots, p, outputs, m), (pos.node * pos.step + pos.fraction) >> halve)
              << "pixel " << p << " input " << m << " value " << inputs[p][m];
        }
      }
    }
  }
}

// With equal grids the per-input families give what the equal-grid families of the same
// width and input count give, in every output slot.
void ExpectSameAsEqualGrid(const ClutFamilyCase& perInput, const ClutFamilyCase& equal, unsigned g,
                           unsigned outputs, unsigned bits,
                           const std::vector<std::vector<uint32_t>>& inputs) {
  SCOPED_TRACE(testing::Message() << perInput.name << " g " << g << " M " << outputs << " bits "
                                  << bits);
  std::mt19937 rng(g * 31 + outputs);
  const unsigned n = perInput.inputs;
  const RefClut table =
      RandomRefClut(std::vector<unsigned>(n, g), outputs, perInput.values16 ? 0xFFFF : 0xFF, rng);
  TestContext ctx;
  ClutStage stage(ctx, perInput, table, bits);
  ClutStage other(ctx, equal, table, bits);
  ASSERT_EQ(stage.status(), ORX_OK);
  ASSERT_EQ(other.status(), ORX_OK);
  std::vector<uint16_t> a = InputRecords(inputs, n);
  std::vector<uint16_t> b = a;
  ASSERT_EQ(stage.Apply(a, static_cast<uint16_t>(inputs.size())), ORX_OK);
  ASSERT_EQ(other.Apply(b, static_cast<uint16_t>(inputs.size())), ORX_OK);
  for (size_t p = 0; p < inputs.size(); ++p) {
    for (unsigned m = 0; m < outputs; ++m) {
      ASSERT_EQ(OutputOf(a, p, outputs, m), OutputOf(b, p, outputs, m)) << "pixel " << p;
    }
  }
}

TEST(ClutAccuracy, PerInputFamiliesWithEqualGridsMatchTheEqualGridOnes) {
  // 8-bit, 3 inputs: every input, a chunk at a time.
  {
    const ClutFamilyCase& f = FamilyNamed("Clut8In3NonUniform");
    std::mt19937 rng(3);
    const RefClut table = RandomRefClut({17, 17, 17}, 3, 0xFF, rng);
    TestContext ctx;
    ClutStage a(ctx, f, table);
    ClutStage b(ctx, FamilyOf(StageCode::kClut8In3), table);
    ASSERT_EQ(a.status(), ORX_OK);
    ASSERT_EQ(b.status(), ORX_OK);
    // 256 x 255 pixels per call; slot 0 stays as it was in both, so whole buffers compare.
    // Under the address sanitizer every fifth input, which still meets every value of every
    // input, keeps the run short.
    constexpr uint32_t kPerCall = 256 * 255;
    constexpr uint32_t kStride = kSanitized ? 5 : 1;
    constexpr uint32_t kCount = (1u << 24) / kStride;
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
      y = x;
      ASSERT_EQ(a.Apply(x, static_cast<uint16_t>(n)), ORX_OK);
      ASSERT_EQ(b.Apply(y, static_cast<uint16_t>(n)), ORX_OK);
      ASSERT_TRUE(x == y) << "pixels from " << first;
      first += n;
    }
  }
  // Sampled everywhere else.
  std::mt19937 rng(11);
  for (const ClutFamilyCase& f : ClutFamilies()) {
    if (!f.perInput) continue;
    const ClutFamilyCase& equal = FamilyNamed(f.name.substr(0, f.name.size() - 10));
    for (unsigned bits : BitsOf(f)) {
      const auto inputs = SampleInputs(f.inputs, 1u << bits, 300, rng);
      const unsigned g = f.inputs <= 4 ? 9 : (f.inputs <= 6 ? 5 : 3);
      for (unsigned outputs : {1u, 3u, 4u, 6u, 10u}) {
        ExpectSameAsEqualGrid(f, equal, g, outputs, bits, inputs);
      }
    }
  }
}

TEST(ClutReference, PerInputGridsReproduceLinearTables) {
  // Grids of 2, 5 and 17 points on 8-bit inputs (steps 256, 64, 16): node k of input i holds
  // c_i * k * step_i, so the value at any input is sum c_i * position_i, each input's fraction
  // carried to the common step of 256.
  RefClut table;
  table.inputs = 3;
  table.outputs = 1;
  table.grid = {2, 5, 17};
  const uint32_t step[3] = {256, 64, 16};
  const uint32_t c[3] = {3, 2, 1};
  for (unsigned a = 0; a < 2; ++a) {
    for (unsigned b = 0; b < 5; ++b) {
      for (unsigned d = 0; d < 17; ++d) {
        table.values.push_back(c[0] * a * step[0] + c[1] * b * step[1] + c[2] * d * step[2]);
      }
    }
  }
  const RefInputRule rule{256, RefEndRule::kStretch8};
  std::mt19937 rng(3);
  std::uniform_int_distribution<uint32_t> any(0, 255);
  for (unsigned k = 0; k < 2000; ++k) {
    const uint32_t v[3] = {any(rng), any(rng), any(rng)};
    uint64_t want = 0;
    for (unsigned i = 0; i < 3; ++i) want += c[i] * StretchedPosition(v[i], step[i], 256, true);
    EXPECT_EQ(EvaluateClutExact(table, rule, v)[0], want);
    EXPECT_DOUBLE_EQ(EvaluateClutDouble(table, rule, v)[0], static_cast<double>(want));
  }
}

}  // namespace
