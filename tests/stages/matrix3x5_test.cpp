// 3x5 matrix stage (code 29) against the matrix evaluated in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "appearance_test_util.h"
#include "stages/matrix3x5.h"

using namespace orx;
using namespace orx::test;
using namespace orx::appearance_test;

namespace {

constexpr uint32_t kProduct = 10;
constexpr uint32_t kMinimum = 11;
// Above the 0x01050000 threshold, so tests that don't pass a version get the newer bias of the
// first coefficient.
constexpr uint32_t kCurrentVersion = 0x03010000;

// The matrix is row-major, three rows of five: the weights of the three inputs, of w, and of w x w
// / 255.
Matrix3x5Params MakeParams(uint32_t type, const std::array<float, 15>& m,
                           uint32_t version = kCurrentVersion) {
  Matrix3x5Params p{};
  p.inputBits = 8;
  p.outputBits = 8;
  p.elementType = type;
  for (int i = 0; i < 15; ++i) p.matrix[i] = m[i];
  p.dataVersion = version;
  return p;
}

// Each output: the inputs, w (the minimum, or the product on the 0..255 scale, rounded) and
// w x w / 255, weighted by the row, rounded and limited to 0..255.
Triple Expected(uint32_t type, const std::array<float, 15>& m, const Triple& in) {
  // 65025 is 255 x 255, which brings the product of three codes back to 0..255: 128 x 128 x 128 /
  // 65025 = 32.25, rounded to 32.
  const double w = type == kProduct
                       ? std::round(double(in[0]) * in[1] * in[2] / 65025.0)
                       : std::min<double>(in[0], std::min<double>(in[1], in[2]));
  const double terms[5] = {double(in[0]), double(in[1]), double(in[2]), w, w * w / 255};
  Triple out;
  for (int r = 0; r < 3; ++r) {
    double s = 0;
    for (int t = 0; t < 5; ++t) s += m[5 * r + t] * terms[t];
    // Halves round up. The limits are applied before the cast because converting a negative double
    // to an unsigned type is undefined.
    out[r] = static_cast<uint16_t>(std::min(255.0, std::max(0.0, std::floor(s + 0.5))));
  }
  return out;
}

// The ones sit at 0, 6 and 12, the diagonal of the input columns. Both w columns are 0, so the
// result is the same for either element type.
const std::array<float, 15> kIdentity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};

}  // namespace

TEST(Matrix3x5, CasesAgainstTheMatrix) {
  const struct {
    const char* name;
    uint32_t type;
    std::array<float, 15> m;
    std::vector<std::pair<Triple, Triple>> cases;  // input, exact output
  } tables[] = {
      {"identity", kMinimum, kIdentity,
       {{{0, 0, 0}, {0, 0, 0}}, {{255, 255, 255}, {255, 255, 255}}, {{1, 254, 128}, {1, 254, 128}}}},
      {"minimum in row 1", kMinimum, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {{{10, 200, 30}, {10, 0, 0}}, {{255, 255, 255}, {255, 0, 0}}, {{0, 255, 255}, {0, 0, 0}}}},
      {"product in row 1", kProduct, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {{{255, 255, 255}, {255, 0, 0}}, {{255, 255, 0}, {0, 0, 0}}, {{128, 128, 128}, {32, 0, 0}}}},
      {"square of the minimum", kMinimum, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
       {{{200, 210, 220}, {157, 157, 0}}, {{255, 255, 255}, {255, 255, 0}}, {{0, 9, 9}, {0, 0, 0}}}},
      {"limited at both ends", kMinimum, {2, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0.5f, 0.5f, -1.5f, 0, 0},
       {{{200, 0, 0}, {255, 0, 100}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 255}, {0, 0, 0}}}},
  };
  TestContext context;
  for (const auto& table : tables) {
    SCOPED_TRACE(table.name);
    const Matrix3x5Params params = MakeParams(table.type, table.m);
    PreparedStage stage(context, PrepareMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, &params);
    ASSERT_EQ(stage.status(), ORX_OK);
    for (const auto& [in, out] : table.cases) {
      EXPECT_EQ(stage.Run(in), out) << in[0] << " " << in[1] << " " << in[2];
      // The model is held to the same written values as the stage, so an error in Expected can't
      // go unnoticed in the random test. For example, the square case with minimum 200 gives 200 x
      // 200 / 255 = 156.9, hence 157.
      EXPECT_EQ(Expected(table.type, table.m, in), out) << "the case table itself";
    }
  }
  // The identity returns every 8-bit value of every channel.
  const Matrix3x5Params params = MakeParams(kMinimum, kIdentity);
  PreparedStage identity(context, PrepareMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, &params);
  std::vector<Triple> ramp;
  // The slots rise, fall and rise at half speed, so a swap of channels shows: v = 85 gives 85,
  // 170, 42.
  for (uint16_t v = 0; v <= 255; ++v) ramp.push_back({v, uint16_t(255 - v), uint16_t(v / 2)});
  EXPECT_EQ(identity.Run(ramp), ramp);
}

TEST(Matrix3x5, RandomMatricesWithinOneCode) {
  // The fixed seed repeats the same matrices from run to run, so a failing trial number can be
  // reproduced with the same standard library.
  std::mt19937 random(12345);
  // Five weights of up to 1.5 can take a sum far beyond 0..255 on both sides, so the limiting is
  // exercised along with the rounding.
  std::uniform_real_distribution<float> coefficient(-1.5f, 1.5f);
  std::uniform_int_distribution<int> value(0, 255);
  TestContext context;
  for (int trial = 0; trial < 40; ++trial) {
    std::array<float, 15> m;
    for (float& c : m) c = coefficient(random);
    for (uint32_t type : {kProduct, kMinimum}) {
      const Matrix3x5Params params = MakeParams(type, m);
      PreparedStage stage(context, PrepareMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, &params);
      ASSERT_EQ(stage.status(), ORX_OK);
      // Black, white and the three primaries are in each trial; random pixels alone would rarely
      // hit these ends.
      std::vector<Triple> in = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
      for (int i = 0; i < 200; ++i) {
        in.push_back({uint16_t(value(random)), uint16_t(value(random)), uint16_t(value(random))});
      }
      const std::vector<Triple> out = stage.Run(in);
      for (size_t i = 0; i < in.size(); ++i) {
        const Triple e = Expected(type, m, in[i]);
        for (int k = 0; k < 3; ++k) {
          // Four fraction bits and a 0.2 lean per table: at most one code off.
          ASSERT_NEAR(out[i][k], e[k], 1) << "trial " << trial << " pixel " << i << " slot " << k;
        }
      }
    }
  }
}

TEST(Matrix3x5, BiasOfAFirstCoefficientByDataVersion) {
  // A first coefficient of 0 or below starts its table at 8 - 0.2 from version 1.5 on, at
  // -0.2 before; stored matrices of older data rely on the older rounding.
  int16_t table[256];
  // An entry is index x coefficient x 16 plus the bias of 8 and a lean of 0.2 away from zero for
  // the coefficient's sign, truncated toward zero. Here each step is -8. The bias is half of the
  // scale 16, so it rounds the sum when the four fraction bits are dropped.
  FillMatrix3x5Terms(table, -0.5f, 256, 16, 8, false, 0x01050000);
  EXPECT_EQ(table[0], 7);   // 7.8
  EXPECT_EQ(table[1], -0);  // 7.8 - 8 = -0.2
  EXPECT_EQ(table[2], -8);  // -8.2
  FillMatrix3x5Terms(table, -0.5f, 256, 16, 8, false, 0x01040000);
  EXPECT_EQ(table[0], 0);   // -0.2
  EXPECT_EQ(table[1], -8);  // -8.2
  // A positive first coefficient keeps the bias in older data too. The last entry is 255 x 8 + 8.2
  // = 2048.2.
  FillMatrix3x5Terms(table, 0.5f, 256, 16, 8, false, 0x01040000);
  EXPECT_EQ(table[0], 8);   // 8.2
  EXPECT_EQ(table[255], 2048);
  // With the flag set the table holds the squared term, index x index / 255, in place of the
  // index.
  FillMatrix3x5Terms(table, 1.0f, 256, 16, 0, true, 0);
  EXPECT_EQ(table[255], 4080);  // 255 x 255 x 16 / 255
  EXPECT_EQ(table[100], 627);   // 627.45 truncated
  // Coefficients beyond the 16-bit entries saturate instead of wrapping.
  FillMatrix3x5Terms(table, 1e6f, 256, 16, 0, false, 0);
  EXPECT_EQ(table[255], INT16_MAX);

  TestContext context;
  const std::array<float, 15> m = {-0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
  const Matrix3x5Params newer = MakeParams(kMinimum, m, 0x01050000);
  const Matrix3x5Params older = MakeParams(kMinimum, m, 0x01040000);
  // The two stages differ only in data version, so any difference in output comes from the bias of
  // the first table.
  PreparedStage a(context, PrepareMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, &newer);
  PreparedStage b(context, PrepareMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, &older);
  // 100 x 1 - 1 x 0.5 = 99.5: rounded up with the bias, truncated without.
  EXPECT_EQ(a.Run(Triple{1, 100, 0})[0], 100);
  // In sixteenths, the newer tables add 0 (from -0.2) and 1600, and 1600 / 16 = 100. The older
  // ones add -8 (from -8.2) and 1600, and 1592 / 16 = 99.5 drops to 99.
  EXPECT_EQ(b.Run(Triple{1, 100, 0})[0], 99);
}

TEST(Matrix3x5, SlotValuesBeyondEightBitsStayInTheTables) {
  TestContext context;
  // Row 1 weighs all five terms, row 2 the first two inputs and row 3 w alone, so both the input
  // tables and the w tables are read.
  const std::array<float, 15> m = {0.2f, 0.3f, 0.1f, 0.2f, 0.2f, 0.5f, 0.5f, 0, 0, 0,
                                   0,    0,    0,    1,    0};
  for (uint32_t type : {kProduct, kMinimum}) {
    const Matrix3x5Params params = MakeParams(type, m);
    PreparedStage stage(context, PrepareMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, &params);
    // 256 is the first value past a 256-entry table, and 0x8000 would turn negative if taken as
    // signed 16-bit. Each has to act as 255, also in forming the product or minimum.
    EXPECT_EQ(stage.Run(Triple{0xFFFF, 0x8000, 256}), stage.Run(Triple{255, 255, 255}));
  }
}

TEST(Matrix3x5, PrepareAndArguments) {
  TestContext context;
  Matrix3x5Params params = MakeParams(kProduct, kIdentity);
  void* data = nullptr;
  ExpectNoContext([&](Context* none) { return PrepareMatrix3x5(none, &params, &data); });
  // Only the input depth changes here; the output depth stays at 8, so the refusal comes from the
  // input alone.
  params.inputBits = 11;
  EXPECT_EQ(PrepareMatrix3x5(context, &params, &data), ORX_ERR_UNSUPPORTED_VARIANT);
  EXPECT_EQ(data, nullptr);
  // Back to 8 bits, since the remaining checks need parameters that prepare accepts.
  params = MakeParams(kProduct, kIdentity);
  ExpectPrepareCleanUnderFailures(PrepareMatrix3x5, DisposeMatrix3x5, &params);

  PreparedStage stage(context, PrepareMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, &params);
  WorkPixel4 px = {{7, 1, 2, 3}};
  ExpectNoContext([&](Context* none) { return ApplyMatrix3x5(none, &px, stage.data(), 1); });
  // A count of 0 is a valid call, not an argument error.
  EXPECT_EQ(ApplyMatrix3x5(context, &px, stage.data(), 0), ORX_OK);
  EXPECT_EQ(px.slot[1], 1);
  // The stage still holds this block, so a refused dispose must leave it allocated.
  ExpectNoContext([&](Context* none) { return DisposeMatrix3x5(none, stage.data()); });
}
