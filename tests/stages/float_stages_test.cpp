// Float pipeline stages: XYZ to Lab and the 3- and 4-input float table stages.
#include "stages/float_stages.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/context.h"
#include "support/cielab.h"
#include "support/test_alloc.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

using namespace orx;
using orx::test::TestContext;

namespace {

constexpr float kD50[3] = {96.42f, 100.0f, 82.49f};
// This equals 2047 / 200, so 100 percent lands on 1023.5. The tests undo it with the factor 2 /
// 20.47.
constexpr double kXyzScale = 10.235;  // XYZ11: percent x 10.235

// The published CIELAB formulas (CIE 15), in double precision, on the slot scales of the
// stage: L x 2.55, a + 128 and b + 128 with a and b limited to -128..127.
void PublishedLab(const double xyzPercent[3], const float white[3], double out[3]) {
  const auto f = orx::test::cielab::F;
  const double fx = f(xyzPercent[0] / white[0]);
  const double fy = f(xyzPercent[1] / white[1]);
  const double fz = f(xyzPercent[2] / white[2]);
  // L has no upper limit, unlike a and b, so a Y above the white gives more than 255. For the
  // white itself fy is 1 and the result is (116 - 16) x 2.55 = 255.
  out[0] = (116.0 * fy - 16.0) * 2.55;
  // The limits map onto the ends of the slot scale: -128 becomes 0 and 127 becomes 255.
  out[1] = std::clamp(500.0 * (fx - fy), -128.0, 127.0) + 128.0;
  out[2] = std::clamp(200.0 * (fy - fz), -128.0, 127.0) + 128.0;
}

// Prepares one stage for a given white and disposes of it at the end of the scope. Tests that need
// other pixel counts call the apply themselves with ctx and data.
struct XyzStage {
  TestContext ctx;
  void* data = nullptr;
  explicit XyzStage(const float white[3]) {
    WhitePointConversionPayload p{{white[0], white[1], white[2]}, 11, 8};
    EXPECT_EQ(PrepareXyzToLabFloat(ctx, &p, &data), ORX_OK);
  }
  ~XyzStage() { DisposeXyzToLabFloat(ctx, data); }
  FloatWorkPixel4 Run(double x, double y, double z) {
    // X, Y and Z go into slots 1 to 3. Slot 0 holds a marker that the stage has to leave as it is,
    // checked on each run.
    FloatWorkPixel4 px{{-3.0f, float(x * kXyzScale), float(y * kXyzScale), float(z * kXyzScale)}};
    EXPECT_EQ(ApplyXyzToLabFloat(ctx, &px, data, 1), ORX_OK);
    EXPECT_EQ(px.slot[0], -3.0f);
    return px;
  }
};

std::vector<double> XyzSamples() {
  std::vector<double> v;
  // For Y with a white of 100, the samples up to 0.88 lie on the linear part of the Lab curve near
  // black and those from 2.0 on its cube root part. 115 and 150 lie above the white.
  for (double s :
       {0.0, 0.05, 0.4, 0.88, 2.0, 5.0, 12.5, 18.0, 33.3, 50.0, 71.2, 90.0, 100.0, 115.0, 150.0}) {
    v.push_back(s);
  }
  return v;
}

}  // namespace

TEST(XyzToLabFloat, EdgeCases) {
  XyzStage stage(kD50);
  const FloatWorkPixel4 white = stage.Run(96.42, 100, 82.49);
  EXPECT_NEAR(white.slot[1], 255.0f, 1e-3);
  EXPECT_NEAR(white.slot[2], 128.0f, 1e-3);
  EXPECT_NEAR(white.slot[3], 128.0f, 1e-3);
  // a limited at 127 gives exactly 255; b limited at -128 gives exactly 0.
  const FloatWorkPixel4 limited = stage.Run(96.42, 2.0, 82.49);
  // Y at 2 percent gives fy of about 0.271 against fx = 1, so a would be about 364 before the
  // limit.
  EXPECT_EQ(limited.slot[2], 255.0f);
  // X plays no part in b, so it can be 0 here: 200 x (0.271 - 1) is about -146, below the limit of
  // -128.
  EXPECT_EQ(stage.Run(0.0, 2.0, 82.49).slot[3], 0.0f);
  // Y above the white: L above 255, not limited.
  EXPECT_GT(stage.Run(96.42 * 1.2, 120.0, 82.49 * 1.2).slot[1], 255.0f + 10.0f);
  // Black.
  const FloatWorkPixel4 black = stage.Run(0, 0, 0);
  // At zero the linear part gives 16 / 116, which cancels the 16 in the formula for L.
  EXPECT_EQ(black.slot[1], 0.0f);
  EXPECT_NEAR(black.slot[2], 128.0f, 1e-4);
  // A chunk converts every pixel as a single one does; a count of 0 converts none.
  std::vector<FloatWorkPixel4> chunk(kChunkPixelsFloat);
  // X and Y rise with the index while Z falls, so neighbouring pixels differ and a result taken
  // from the wrong pixel would show.
  for (uint16_t i = 0; i < kChunkPixelsFloat; ++i) {
    chunk[i] =
        FloatWorkPixel4{{-3.0f, float(i * 4.1 * kXyzScale / 10), float(i * 3.9 * kXyzScale / 10),
                         float((255 - i) * 3.3 * kXyzScale / 10)}};
  }
  // The apply overwrites its input, so this copy serves both as the reference for the count of 0
  // and as the source for the single-pixel runs.
  std::vector<FloatWorkPixel4> before = chunk;
  ASSERT_EQ(ApplyXyzToLabFloat(stage.ctx, chunk.data(), stage.data, 0), ORX_OK);
  ASSERT_EQ(std::memcmp(chunk.data(), before.data(), chunk.size() * sizeof(FloatWorkPixel4)), 0);
  ASSERT_EQ(ApplyXyzToLabFloat(stage.ctx, chunk.data(), stage.data, kChunkPixelsFloat), ORX_OK);
  for (uint16_t i = 0; i < kChunkPixelsFloat; ++i) {
    FloatWorkPixel4 one = before[i];
    ASSERT_EQ(ApplyXyzToLabFloat(stage.ctx, &one, stage.data, 1), ORX_OK);
    // The comparison is bit for bit, without a tolerance: the number of pixels in a call must not
    // change the arithmetic for any of them.
    ASSERT_EQ(std::memcmp(&one, &chunk[i], sizeof one), 0) << i;
  }
}

TEST(XyzToLabFloat, AgreesWithPublishedFormulas) {
  // The second white has other X and Z values, so a stage that ignored its payload and used a
  // fixed white would fail.
  const float whites[][3] = {{96.42f, 100.0f, 82.49f}, {95.047f, 100.0f, 108.883f}};
  for (const auto& w : whites) {
    XyzStage stage(w);
    for (double x : XyzSamples()) {
      for (double y : XyzSamples()) {
        for (double z : XyzSamples()) {
          // The reference starts from the value after rounding to float, the same one the stage
          // receives, so that rounding does not count as a stage error. For 50 percent: 511.75 x 2
          // / 20.47 = 50.
          const double xyz[3] = {float(x * kXyzScale) * 2 / 20.47, float(y * kXyzScale) * 2 / 20.47,
                                 float(z * kXyzScale) * 2 / 20.47};
          double ref[3];
          PublishedLab(xyz, w, ref);
          const FloatWorkPixel4 px = stage.Run(x, y, z);
          for (int i = 0; i < 3; ++i) {
            ASSERT_NEAR(px.slot[1 + i], ref[i], 0.02) << x << " " << y << " " << z << " ch " << i;
          }
        }
      }
    }
  }
}

#ifdef ORX_HAVE_LCMS2
TEST(XyzToLabFloat, AgreesWithReferenceEngineAtD50) {
  XyzStage stage(kD50);
  const cmsCIEXYZ* d50 = cmsD50_XYZ();
  for (double x : XyzSamples()) {
    for (double y : XyzSamples()) {
      for (double z : XyzSamples()) {
        const double xyz[3] = {float(x * kXyzScale) * 2 / 20.47, float(y * kXyzScale) * 2 / 20.47,
                               float(z * kXyzScale) * 2 / 20.47};
        // The library works with Y = 1 for the white, hence the division of the percentages by
        // 100.
        const cmsCIEXYZ in{xyz[0] / 100, xyz[1] / 100, xyz[2] / 100};
        cmsCIELab lab;
        cmsXYZ2Lab(d50, &lab, &in);
        const FloatWorkPixel4 px = stage.Run(x, y, z);
        ASSERT_NEAR(px.slot[1], lab.L * 2.55, 0.03) << x << " " << y << " " << z;
        // cmsXYZ2Lab returns a and b without limits, so the stage's limits are applied here before
        // comparing.
        ASSERT_NEAR(px.slot[2], std::clamp(lab.a, -128.0, 127.0) + 128, 0.03);
        ASSERT_NEAR(px.slot[3], std::clamp(lab.b, -128.0, 127.0) + 128, 0.03);
      }
    }
  }
}
#endif

TEST(XyzToLabFloat, ContractAndFailingAllocator) {
  TestContext ctx;
  WhitePointConversionPayload p{{96.42f, 100.0f, 82.49f}, 11, 8};
  void* data = nullptr;
  orx::test::ExpectNoContext([&](Context* none) { return PrepareXyzToLabFloat(none, &p, &data); });
  FloatWorkPixel4 px{{1, 2, 3, 4}};
  // The data pointer is non-null but points at a payload, not at prepared data. The missing
  // context therefore has to be refused before the data is read.
  orx::test::ExpectNoContext([&](Context* none) { return ApplyXyzToLabFloat(none, &px, &p, 1); });
  EXPECT_EQ(ApplyXyzToLabFloat(ctx, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(px.slot[1], 2.0f);
  orx::test::ExpectNoContext([&](Context* none) { return DisposeXyzToLabFloat(none, &p); });
  EXPECT_EQ(DisposeXyzToLabFloat(ctx, nullptr), ORX_ERR_MISSING_DATA);
  orx::test::ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    void* d = nullptr;
    const OrxStatus s = PrepareXyzToLabFloat(c, &p, &d);
    if (s != 0) return s;
    // A count of 0 goes through the apply without converting px, which keeps the check independent
    // of pixel values.
    EXPECT_EQ(ApplyXyzToLabFloat(c, &px, d, 0), ORX_OK);
    return DisposeXyzToLabFloat(c, d);
  });
}

// ---- Float tables ----

namespace {

// Bundles the number of inputs with its three stage functions, so one test body can run over both
// the 3-input and the 4-input stage.
struct FloatTable {
  unsigned inputs;
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
};
const FloatTable kIn3{3, &PrepareClutFloatIn3, &ApplyClutFloatIn3, &DisposeClutFloatIn3};
const FloatTable kIn4{4, &PrepareClutFloatIn4, &ApplyClutFloatIn4, &DisposeClutFloatIn4};

// The largest table here, 257 nodes on three axes with 2 outputs, needs 33949186 bytes, well
// inside 32 bits.
uint32_t Nodes(unsigned inputs, uint32_t g) {
  uint32_t n = 1;
  for (unsigned i = 0; i < inputs; ++i) n *= g;
  return n;
}

// A table of pseudo-random bytes, allocated through the context at its exact size.
uint8_t* MakeTable(Context* context, unsigned inputs, uint32_t g, uint32_t outputs, uint32_t seed) {
  const uint32_t size = Nodes(inputs, g) * outputs;
  auto* t = static_cast<uint8_t*>(Allocate(context, size));
  if (t == nullptr) return nullptr;
  for (uint32_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of a generator that wraps at a power of two repeat
    // after short periods.
    t[i] = static_cast<uint8_t>(seed >> 24);
  }
  return t;
}

// Multilinear interpolation in double precision. Positions are x / step, except that inputs
// that round to 255 land on the last node (the stage's end rule; with a step of 1, where
// 255 is a node, only 255 itself).
double Reference(const uint8_t* table, unsigned inputs, uint32_t g, uint32_t outputs,
                 const double* x, uint32_t output) {
  // This is an integer division: 33 nodes give a step of 8, 257 give 1 and 2 give 256. g must be
  // at least 2 or the divisor is 0.
  const double step = 256 / (g - 1);
  uint32_t cell[4];
  double f[4];
  for (unsigned i = 0; i < inputs; ++i) {
    const double v = std::clamp(x[i], 0.0, 255.0);
    // With a step of 8, 254.6 goes straight to node 32, whereas 254.4 lies at 31.8 between two
    // nodes.
    const bool last = step == 1 ? v >= 255.0 : v >= 254.5;
    const double pos = last ? g - 1 : v / step;
    // Holding the cell at g - 2 keeps its upper neighbour inside the table. On the last of 33
    // nodes the position 32 becomes cell 31 with a fraction of 1, so the whole weight falls on
    // node 32.
    cell[i] = std::min<uint32_t>(static_cast<uint32_t>(pos), g - 2);
    f[i] = pos - cell[i];
  }
  double sum = 0;
  for (unsigned corner = 0; corner < (1u << inputs); ++corner) {
    double w = 1;
    uint32_t index = 0;
    for (unsigned i = 0; i < inputs; ++i) {
      // The first input takes the highest bit of the corner number and is also the slowest index
      // of the table. The weights of all corners add up to 1.
      const bool upper = (corner >> (inputs - 1 - i)) & 1u;
      w *= upper ? f[i] : 1 - f[i];
      index = index * g + cell[i] + (upper ? 1 : 0);
    }
    sum += w * table[index * outputs + output];
  }
  return sum;
}

struct TableStage {
  // The context must stay the first member: the initialiser of table allocates from it, and
  // members are initialised in the order they are declared.
  TestContext ctx;
  const FloatTable& kind;
  uint32_t g, outputs;
  uint8_t* table;
  void* data = nullptr;
  TableStage(const FloatTable& k, uint32_t grid, uint32_t out, uint32_t seed = 1)
      : kind(k), g(grid), outputs(out), table(MakeTable(ctx, k.inputs, grid, out, seed)) {
    const ClutFloatParams p{table, g, outputs};
    EXPECT_EQ(kind.prepare(ctx, &p, &data), ORX_OK);
  }
  // The table is not released here because the prepared stage owns it. Zero live blocks after the
  // dispose shows that both the table and the stage's own block are gone.
  ~TableStage() {
    EXPECT_EQ(kind.dispose(ctx, data), ORX_OK);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
  uint8_t Node(const uint32_t* index, uint32_t output) const {
    uint32_t n = 0;
    for (unsigned i = 0; i < kind.inputs; ++i) n = n * g + index[i];
    // The table is read through the pointer kept from before the prepare, which is valid until the
    // destructor disposes of the stage.
    return table[n * outputs + output];
  }
};

FloatWorkPixel4 Pixel(unsigned inputs, const double* x) {
  FloatWorkPixel4 px{{-7.0f, -7.0f, -7.0f, -7.0f}};
  // Inputs are right-aligned: three fill slots 1 to 3, four fill all slots. An unused slot keeps
  // the marker -7.
  for (unsigned i = 0; i < inputs; ++i) px.slot[4 - inputs + i] = static_cast<float>(x[i]);
  return px;
}

}  // namespace

TEST(ClutFloat, GridOf33NodesEdgeCases) {
  TableStage s(kIn3, 33, 3);
  for (uint32_t k = 0; k <= 31; ++k) {  // multiples of the step read one node each
    // k / 2 is an integer division, so the third input also stays on a multiple of 8.
    const double x[3] = {8.0 * k, 8.0 * (31 - k), 8.0 * (k / 2)};
    FloatWorkPixel4 px = Pixel(3, x);
    ASSERT_EQ(s.kind.apply(s.ctx, &px, s.data, 1), ORX_OK);
    const uint32_t index[3] = {k, 31 - k, k / 2};
    // Exact equality is right here, since the fractions are 0 and no second node contributes.
    for (uint32_t o = 0; o < 3; ++o) ASSERT_EQ(px.slot[1 + o], s.Node(index, o)) << k;
  }
  {  // 255 reads node 32 with full weight; 254 blends nodes 31 and 32 as 2/8 and 6/8
    const double x[3] = {255, 254, 0};
    FloatWorkPixel4 px = Pixel(3, x);
    ASSERT_EQ(s.kind.apply(s.ctx, &px, s.data, 1), ORX_OK);
    // 255 / 8 would be 31.875, but the end rule moves it to node 32. 254 / 8 = 31.75 remains a
    // blend.
    const uint32_t n31[3] = {32, 31, 0}, n32[3] = {32, 32, 0};
    for (uint32_t o = 0; o < 3; ++o) {
      EXPECT_NEAR(px.slot[1 + o], (2.0 * s.Node(n31, o) + 6.0 * s.Node(n32, o)) / 8, 1e-4);
    }
  }
}

TEST(ClutFloat, OutputsGoToTheLastSlots) {
  for (uint32_t outputs : {1u, 2u, 3u, 4u}) {
    TableStage s(kIn3, 17, outputs);
    const double x[3] = {255, 255, 255};
    FloatWorkPixel4 px = Pixel(3, x);
    ASSERT_EQ(s.kind.apply(s.ctx, &px, s.data, 1), ORX_OK);
    const uint32_t last[3] = {16, 16, 16};
    for (uint32_t slot = 0; slot < 4; ++slot) {
      // With 2 outputs, slots 2 and 3 are written, slot 1 still holds its input 255 and slot 0 its
      // marker. With 4 outputs the marker is overwritten too.
      const bool written = slot >= 4 - outputs;
      const float expected =
          written ? s.Node(last, slot - (4 - outputs)) : (slot == 0 ? -7.0f : 255.0f);
      EXPECT_EQ(px.slot[slot], expected) << outputs << " outputs, slot " << slot;
    }
  }
}

TEST(ClutFloat, AgreesWithMultilinearInterpolation) {
  struct Case {
    const FloatTable* kind;
    uint32_t g, outputs;
  };
  // The grids include both extremes: 2 nodes form a single cell with a step of 256, and 257 nodes
  // have a step of 1.
  const Case cases[] = {{&kIn3, 17, 3}, {&kIn3, 33, 4}, {&kIn3, 2, 1}, {&kIn3, 257, 2},
                        {&kIn4, 9, 3},  {&kIn4, 17, 1}, {&kIn4, 5, 4}};
  for (const Case& c : cases) {
    for (uint16_t count : {uint16_t{1}, kChunkPixelsFloat}) {
      SCOPED_TRACE(testing::Message() << c.kind->inputs << " inputs, g " << c.g << ", " << c.outputs
                                      << " outputs, count " << count);
      TableStage s(*c.kind, c.g, c.outputs, c.g * 31 + c.outputs);
      std::vector<FloatWorkPixel4> px(count);
      std::vector<std::array<double, 4>> in(count);
      uint32_t seed = 7;
      for (uint16_t n = 0; n < count; ++n) {
        for (unsigned i = 0; i < 4; ++i) {
          seed = seed * 1664525u + 1013904223u;
          // The range runs past 254.5, so a part of the inputs exercises the end rule.
          in[n][i] = (seed >> 8) % 25600 / 100.0;  // 0 to 255.99, 0.01 apart
        }
        px[n] = Pixel(c.kind->inputs, in[n].data());
      }
      ASSERT_EQ(s.kind.apply(s.ctx, px.data(), s.data, count), ORX_OK);
      for (uint16_t n = 0; n < count; ++n) {
        for (uint32_t o = 0; o < c.outputs; ++o) {
          // The inputs are taken from the separate array because the apply has already replaced
          // those in px.
          ASSERT_NEAR(px[n].slot[4 - c.outputs + o],
                      Reference(s.table, c.kind->inputs, c.g, c.outputs, in[n].data(), o), 2e-3)
              << n << " output " << o;
        }
      }
    }
  }
}

TEST(ClutFloat, InputsOutsideTheTableReadItsEnds) {
  // Out-of-gamut values of earlier stages (XYZ above the white gives L above 255) must not
  // read past the table: they read as 255 (or 0 below the range, and for NaN).
  const float inf = std::numeric_limits<float>::infinity();
  // Comparisons with NaN are false, so a plain clamp would let it through to an integer conversion
  // with no defined result.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const FloatTable* kind : {&kIn3, &kIn4}) {
    // For 18 nodes, 256 / 17 truncates to 15. 255 then sits exactly on node 17, the last one, and
    // 263.5 / 15 would already lie beyond it.
    for (uint32_t g : {9u, 33u, 18u}) {
      TableStage s(*kind, g, 4);
      const float highs[] = {255.5f, 256.0f, 263.5f, 300.0f, 1e9f, inf};
      const float lows[] = {-0.4f, -9.0f, -inf, nan};
      for (float high : highs) {
        for (float low : lows) {
          FloatWorkPixel4 px{}, clamped{};
          for (unsigned i = 0; i < kind->inputs; ++i) {
            px.slot[4 - kind->inputs + i] = i % 2 == 0 ? high : low;
            // The same mix of ends in regular values. All four outputs are requested, so every
            // slot is overwritten and can be compared.
            clamped.slot[4 - kind->inputs + i] = i % 2 == 0 ? 255.0f : 0.0f;
          }
          ASSERT_EQ(s.kind.apply(s.ctx, &px, s.data, 1), ORX_OK);
          ASSERT_EQ(s.kind.apply(s.ctx, &clamped, s.data, 1), ORX_OK);
          for (int k = 0; k < 4; ++k) ASSERT_EQ(px.slot[k], clamped.slot[k]) << high << " " << low;
        }
      }
    }
  }
}

TEST(ClutFloat, ContractFailures) {
  for (const FloatTable* kind : {&kIn3, &kIn4}) {
    TestContext ctx;
    // The array is not allocated through the context, so no prepare in this test may succeed with
    // it: the dispose would then release memory the context never gave out.
    uint8_t table[16] = {};
    void* data = nullptr;
    const ClutFloatParams ok{table, 2, 1};
    orx::test::ExpectNoContext([&](Context* none) { return kind->prepare(none, &ok, &data); });
    // Outputs beyond the 4-float record, or grids without a cell or a step: refused.
    for (ClutFloatParams bad : {ClutFloatParams{table, 17, 0}, ClutFloatParams{table, 17, 5},
                                ClutFloatParams{table, 0, 3}, ClutFloatParams{table, 1, 3},
                                ClutFloatParams{table, 258, 3}}) {
      // 258 nodes would give a step of 256 / 257 = 0, and a single node leaves 0 cells to divide
      // by.
      EXPECT_EQ(kind->prepare(ctx, &bad, &data), ORX_ERR_UNSUPPORTED_VARIANT);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
    // Built by hand with valid sizes, so the missing table is the only reason left to refuse it.
    ClutFloatData noTable{};
    noTable.gridPoints = 2;
    noTable.step = 256;
    noTable.outputs = 1;
    FloatWorkPixel4 px{{1, 2, 3, 4}};
    orx::test::ExpectNoContext([&](Context* none) { return kind->apply(none, &px, &noTable, 1); });
    EXPECT_EQ(kind->apply(ctx, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
    EXPECT_EQ(kind->apply(ctx, &px, &noTable, 1), ORX_ERR_MISSING_DATA);
    // A single output would go to slot 3, so this is the slot that a wrongly executed apply would
    // change.
    EXPECT_EQ(px.slot[3], 4.0f);
    orx::test::ExpectNoContext([&](Context* none) { return kind->dispose(none, &noTable); });
    EXPECT_EQ(kind->dispose(ctx, nullptr), ORX_ERR_MISSING_DATA);
    // Count 0 touches nothing.
    TableStage s(*kind, 3, 2);
    EXPECT_EQ(s.kind.apply(s.ctx, &px, s.data, 0), ORX_OK);
    EXPECT_EQ(px.slot[3], 4.0f);
  }
}

TEST(ClutFloat, PrepareUnderFailingAllocator) {
  for (const FloatTable* kind : {&kIn3, &kIn4}) {
    TestContext ctx;
    orx::test::ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
      // Each run needs a fresh table, because a successful prepare hands it to the stage and the
      // dispose frees it.
      uint8_t* table = MakeTable(c, kind->inputs, 5, 3, 9);
      if (table == nullptr) return ORX_ERR_NO_MEMORY;
      const ClutFloatParams p{table, 5, 3};
      void* data = nullptr;
      const OrxStatus s = kind->prepare(c, &p, &data);
      if (s != 0) {
        Release(c, table);  // a failed prepare leaves the table with the caller
        return s;
      }
      return kind->dispose(c, data);
    });
  }
}
