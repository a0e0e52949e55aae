// Table stages against the reference evaluators on random tables, and against closed forms on
// linear tables.
#include <gtest/gtest.h>

#include <cmath>

#include "clut_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr unsigned kGrids[] = {2, 3, 5, 9, 17, 33, 65, 129, 257};

// Table sizes the tests can hold: 3 inputs up to 129 points, 4 inputs up to 33.
bool GridFits(unsigned inputs, unsigned g) {
  return inputs == 1 || (inputs == 3 && g <= 129) || (inputs == 4 && g <= 33);
}

// Every output count on the smaller tables, 3 on the large ones.
std::vector<unsigned> OutputCounts(const ClutFamilyCase& f, unsigned g) {
  if (f.threeOutputsOnly || (f.inputs > 1 && g > 33)) return {3};
  return {1, 3, 4, 6};
}

// Random inputs, with the corners and the stretched top of the range mixed in.
std::vector<std::vector<uint32_t>> SampleInputs(unsigned n, uint32_t range, size_t count,
                                                std::mt19937& rng) {
  std::vector<std::vector<uint32_t>> in;
  in.push_back(std::vector<uint32_t>(n, 0));
  in.push_back(std::vector<uint32_t>(n, range - 1));
  std::uniform_int_distribution<uint32_t> any(0, range - 1);
  std::uniform_int_distribution<uint32_t> top(range - range / 4, range - 1);
  std::bernoulli_distribution pickTop(0.3);
  while (in.size() < count) {
    std::vector<uint32_t> v(n);
    for (uint32_t& x : v) x = pickTop(rng) ? top(rng) : any(rng);
    in.push_back(v);
    if (in.size() % 7 == 0) in.push_back(v);  // a repeat for the memo
  }
  return in;
}

TEST(ClutAccuracy, RandomTablesMatchTheExactEvaluatorAndTheFloorOfTheDoubleOne) {
  std::mt19937 rng(20261229);
  for (const ClutFamilyCase& f : kClutFamilies) {
    for (unsigned bits : f.values16 ? std::vector<unsigned>{8, 11} : std::vector<unsigned>{8}) {
      const RefInputRule rule = RuleOf(f, bits);
      for (unsigned g : kGrids) {
        if (!GridFits(f.inputs, g)) continue;
        for (unsigned outputs : OutputCounts(f, g)) {
          SCOPED_TRACE(testing::Message()
                       << f.name << " bits " << bits << " g " << g << " M " << outputs);
          TestContext ctx;
          const RefClut table =
              RandomRefClut(f.inputs, outputs, g, f.values16 ? 0xFFFF : 0xFF, rng);
          ClutStage stage(ctx, f, table, bits);
          ASSERT_EQ(stage.status(), ORX_OK);
          const auto inputs = SampleInputs(f.inputs, rule.range, 300, rng);
          std::vector<uint16_t> slots = InputRecords(inputs, f.inputs);
          ASSERT_EQ(stage.Apply(slots, static_cast<uint16_t>(inputs.size())), ORX_OK);
          unsigned bad = 0;
          for (size_t p = 0; p < inputs.size() && bad < 5; ++p) {
            const auto exact = EvaluateClutExact(table, rule, inputs[p].data());
            const auto real = EvaluateClutDouble(table, rule, inputs[p].data());
            for (unsigned m = 0; m < outputs; ++m) {
              const uint16_t got = OutputOf(slots, p, outputs, m);
              if (got != exact[m] || std::floor(real[m]) != exact[m]) {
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

}  // namespace

namespace {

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
