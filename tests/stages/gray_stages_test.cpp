// Gray, black generation, gray expansion and under-colour removal stages.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/context.h"
#include "pixel_stage_harness.h"
#include "stages/stage.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr uint32_t kGraySpace = 0x47524159;  // 'GRAY'
constexpr uint32_t kXyzSpace = 0x58595A20;   // 'XYZ '
constexpr uint32_t kLabSpace = 0x4C616220;   // 'Lab '
constexpr uint32_t kRgbSpace = 0x52474220;   // 'RGB '
constexpr uint32_t kCmykSpace = 0x434D594B;  // 'CMYK'

// Modes 0 and 1 go from one gray channel to three, modes 2 and 3 back again. Even modes use XYZ
// and odd ones Lab, so mode 2 gives 3 channels in, 1 out, XYZ to gray.
GrayConversionPayload Gray(uint16_t inBits, uint16_t outBits, uint32_t mode) {
  const bool toPcs = mode == 0 || mode == 1;
  const uint32_t pcs = mode == 0 || mode == 2 ? kXyzSpace : kLabSpace;
  return GrayConversionPayload{inBits,
                               outBits,
                               uint16_t(toPcs ? 1 : 3),
                               uint16_t(toPcs ? 3 : 1),
                               toPcs ? kGraySpace : pcs,
                               toPcs ? pcs : kGraySpace,
                               {96.42f, 100.0f, 82.49f},
                               mode};
}

GrayExpandPayload Expand(uint32_t outputSpace) {
  return GrayExpandPayload{8, 8, 3, 1, kRgbSpace, outputSpace, {0, 0, 0}, 0};
}

// The cases below store the addresses of these payloads as untyped pointers, so the payloads must
// live as long as the tests that run them.
const GrayConversionPayload kGrayToXyz8 = Gray(8, 11, 0);
const GrayConversionPayload kGrayToXyz11 = Gray(11, 11, 0);
const GrayConversionPayload kGrayToLab8 = Gray(8, 8, 1);
const GrayConversionPayload kGrayToLab11 = Gray(11, 11, 1);
const GrayConversionPayload kXyzToGray8 = Gray(11, 8, 2);
const GrayConversionPayload kXyzToGray11 = Gray(11, 11, 2);
const GrayConversionPayload kLabToGray8 = Gray(8, 8, 3);
const GrayExpandPayload kExpandRgb = Expand(kRgbSpace);
const GrayExpandPayload kExpandCmyk = Expand(kCmykSpace);
const BlackFromMinimumPayload kBlack{8, 8, 0};
// Removal by black and by minimum works without tables; the null entries here show that the shared
// prepare accepts that.
const UcrPayload kUcrNoTables{8, 8, {nullptr, nullptr, nullptr, nullptr}, 256, 1};

// The four gray stages share one prepare and one dispose and differ only in the apply, so the
// payload has to match the direction of the apply paired with it.
const StageOps kGrayToXyz{&PrepareGray, &ApplyGrayToXyz, &DisposeGray};
const StageOps kGrayToLab{&PrepareGray, &ApplyGrayToLab, &DisposeGray};
const StageOps kGrayFromXyz{&PrepareGray, &ApplyGrayFromXyz, &DisposeGray};
const StageOps kGrayFromLab{&PrepareGray, &ApplyGrayFromLab, &DisposeGray};
const StageOps kGrayExpand{&PrepareGrayExpand, &ApplyGrayExpand, &DisposeGrayExpand};
const StageOps kBlackFromMinimum{&PrepareBlackFromMinimum, &ApplyBlackFromMinimum,
                                 &DisposeBlackFromMinimum};
const StageOps kUcrByBlack{&PrepareUcr, &ApplyUcrByBlack, &DisposeUcr};
const StageOps kUcrByMinimum{&PrepareUcr, &ApplyUcrByMinimum, &DisposeUcr};
const StageOps kUcrByTables{&PrepareUcr, &ApplyUcrByTables, &DisposeUcr};

struct GrayCase {
  const char* name;
  StageOps ops;
  // Untyped, so the compiler cannot check that it points to the payload type that ops expects.
  const void* params;
  WorkPixel4 in;
  WorkPixel4 out;
};

// gtest finds this by argument lookup and prints the name of a case instead of its raw bytes.
void PrintTo(const GrayCase& c, std::ostream* os) { *os << c.name; }

// Gray 128 widens to 1028, so X is 1028 x 96.42 / 200 + 0.5 = 496.1, truncated to 496. In the
// other direction Y doubles for 11-bit gray: 1000 gives 2000, and 1200 stops at 2047. Gray
// conversions keep slot 0, while expansion sets it to 0. Removal stops at 0: black 80 takes 50,
// 100 and 150 to 0, 20 and 70. Removal by minimum subtracts the smallest of the three colours and
// leaves black unchanged.
const GrayCase kCases[] = {
    // Full 8-bit gray widens to 2047: 2047 x white / 200, plus 0.5, truncated.
    {"GrayToXyzWhite", kGrayToXyz, &kGrayToXyz8, Pixel(7, 1, 2, 255), Pixel(7, 987, 1024, 844)},
    {"GrayToXyzBlack", kGrayToXyz, &kGrayToXyz8, Pixel(7, 1, 2, 0), Pixel(7, 0, 0, 0)},
    {"GrayToXyzMiddle", kGrayToXyz, &kGrayToXyz8, Pixel(7, 1, 2, 128), Pixel(7, 496, 514, 424)},
    {"GrayToXyzFrom11Bits", kGrayToXyz, &kGrayToXyz11, Pixel(7, 1, 2, 2047),
     Pixel(7, 987, 1024, 844)},
    {"GrayToLab8", kGrayToLab, &kGrayToLab8, Pixel(7, 1, 2, 200), Pixel(7, 200, 128, 128)},
    {"GrayToLab11", kGrayToLab, &kGrayToLab11, Pixel(7, 1, 2, 2000), Pixel(7, 2000, 1024, 1024)},
    // 11-bit Y to 8-bit gray: the white at 1023 gives 255.
    {"XyzWhiteToGray8", kGrayFromXyz, &kXyzToGray8, Pixel(7, 5, 1023, 9), Pixel(7, 0, 0, 255)},
    {"XyzFullToGray8", kGrayFromXyz, &kXyzToGray8, Pixel(7, 5, 2047, 9), Pixel(7, 0, 0, 255)},
    {"XyzDarkToGray8", kGrayFromXyz, &kXyzToGray8, Pixel(7, 5, 4, 9), Pixel(7, 0, 0, 1)},
    {"XyzToGray11", kGrayFromXyz, &kXyzToGray11, Pixel(7, 5, 1000, 9), Pixel(7, 0, 0, 2000)},
    {"XyzToGray11Limited", kGrayFromXyz, &kXyzToGray11, Pixel(7, 5, 1200, 9), Pixel(7, 0, 0, 2047)},
    {"LabToGray", kGrayFromLab, &kLabToGray8, Pixel(7, 200, 30, 40), Pixel(7, 0, 0, 200)},
    {"ExpandToRgb", kGrayExpand, &kExpandRgb, Pixel(9, 77, 1, 2), Pixel(0, 77, 77, 77)},
    {"ExpandToCmyk", kGrayExpand, &kExpandCmyk, Pixel(9, 77, 1, 2), Pixel(0, 0, 0, 77)},
    {"BlackFromMinimum", kBlackFromMinimum, &kBlack, Pixel(9, 200, 100, 150),
     Pixel(200, 100, 150, 100)},
    {"UcrByBlack", kUcrByBlack, &kUcrNoTables, Pixel(50, 100, 150, 80), Pixel(0, 20, 70, 80)},
    {"UcrByBlackAllRemoved", kUcrByBlack, &kUcrNoTables, Pixel(10, 20, 255, 255),
     Pixel(0, 0, 0, 255)},
    {"UcrByMinimum", kUcrByMinimum, &kUcrNoTables, Pixel(50, 100, 150, 33), Pixel(0, 50, 100, 33)},
    {"UcrByMinimumOfM", kUcrByMinimum, &kUcrNoTables, Pixel(255, 3, 200, 0), Pixel(252, 0, 197, 0)},
};

class GrayStage : public ::testing::TestWithParam<GrayCase> {};

TEST_P(GrayStage, GivesTheValue) {
  const GrayCase& c = GetParam();
  TestContext context;
  PreparedStage stage(context, c.ops, c.params);
  // Stops the test here, since applying a stage that was not prepared would tell nothing about its
  // values.
  ASSERT_EQ(stage.status(), ORX_OK);
  const WorkPixel4 out = stage.Applied(c.in);
  EXPECT_TRUE(SamePixel(out, c.out)) << out << ", expected " << c.out;
}

TEST_P(GrayStage, CountsZeroOneAndChunkAgree) {
  const GrayCase& c = GetParam();
  TestContext context;
  PreparedStage stage(context, c.ops, c.params);
  ASSERT_EQ(stage.status(), ORX_OK);
  // The expected output serves as a second input, and a third pixel adds the extremes 0 and 255,
  // so the pixels of a chunk are not all alike.
  ExpectCountsAgree(stage, {c.in, c.out, Pixel(255, 0, 128, 255)});
}

TEST_P(GrayStage, PrepareUnderFailingAllocator) {
  TestContext context;
  ExpectPrepareClean(context, GetParam().ops, GetParam().params);
}

TEST_P(GrayStage, RefusesMissingContext) {
  TestContext context;
  ExpectNoContextRefused(context, GetParam().ops, GetParam().params);
}

// gtest needs the name suffix of each case to be unique and made of letters, digits and
// underscores, which restricts the names given to new cases.
INSTANTIATE_TEST_SUITE_P(Stages, GrayStage, ::testing::ValuesIn(kCases), CaseName<GrayCase>);

// Every 8-bit gray against the published scaling: the gray's share of the white on the XYZ11
// scale (Y = 100 at 1023.5). Widening by bit replication stays within 0.9 of a wide code of
// g x 2047 / 255, half a code after the division by 200, and the rounding adds half a code.
TEST(GrayToXyz, EveryGrayMatchesTheWhiteShare) {
  TestContext context;
  PreparedStage stage(context, kGrayToXyz, &kGrayToXyz8);
  ASSERT_EQ(stage.status(), ORX_OK);
  std::vector<WorkPixel4> in;
  // Slot 0 carries a 3 through the whole batch to show that no gray changes it.
  for (unsigned g = 0; g < 256; ++g) in.push_back(Pixel(3, 0, 0, uint16_t(g)));
  const std::vector<WorkPixel4> out = stage.Applied(in);
  const double white[3] = {96.42, 100.0, 82.49};
  for (unsigned g = 0; g < 256; ++g) {
    for (unsigned c = 0; c < 3; ++c) {
      // Gray 128 expects 128 / 255 x 1023.5 = 513.8 for Y, and the stage gives 514.
      const double expected = g / 255.0 * white[c] / 100.0 * 1023.5;
      ASSERT_LE(std::fabs(out[g].slot[1 + c] - expected), 1.0) << g << " channel " << c;
    }
    ASSERT_EQ(out[g].slot[0], 3);
  }
}

// ---- Under-colour removal by tables ----

// Four 256-entry tables allocated through the context, as the element hands them over.
struct UcrTables {
  // The entries start as null, so after a Make that stopped early Free hands no stray pointer to
  // Release.
  uint8_t* t[4] = {};
  bool Make(Context* context, uint8_t (*entry)(unsigned table, unsigned k)) {
    for (unsigned i = 0; i < 4; ++i) {
      t[i] = static_cast<uint8_t*>(Allocate(context, 256));
      // Tables made before the failure stay in t, and the caller has to call Free for them.
      if (t[i] == nullptr) return false;
      for (unsigned k = 0; k < 256; ++k) t[i][k] = entry(i, k);
    }
    return true;
  }
  void Free(Context* context) {
    // Clearing each pointer keeps a second Free from releasing the same table again.
    for (uint8_t*& p : t) Release(context, p), p = nullptr;
  }
  // Only the pointers are copied. Once a prepare has succeeded with them, the stage owns the
  // tables and Free must not be called for them.
  UcrPayload Payload() const { return UcrPayload{8, 8, {t[0], t[1], t[2], t[3]}, 256, 1}; }
};

// The amount removed equals the black value, as in removal by black, but the black that comes out
// is 0.
uint8_t IdentityAndZeroBlack(unsigned table, unsigned k) { return table < 3 ? uint8_t(k) : 0; }
uint8_t Distinct(unsigned table, unsigned k) {
  // The first three tables hold k / 2, k / 3 and k / 4, so swapped tables give different results.
  return uint8_t(table < 3 ? k / (table + 2) : 255 - k);
}

TEST(UcrByTables, RemovesTheTableAmountsAndReplacesBlack) {
  TestContext context;
  UcrTables tables;
  ASSERT_TRUE(tables.Make(context, &IdentityAndZeroBlack));
  {
    const UcrPayload p = tables.Payload();
    // The inner scope makes the stage dispose of its data before the live blocks are counted
    // below.
    PreparedStage stage(context, kUcrByTables, &p);
    ASSERT_EQ(stage.status(), ORX_OK);
    EXPECT_TRUE(SamePixel(stage.Applied(Pixel(50, 100, 150, 80)), Pixel(0, 20, 70, 0)));
    EXPECT_TRUE(SamePixel(stage.Applied(Pixel(255, 255, 255, 255)), Pixel(0, 0, 0, 0)));
    ExpectCountsAgree(stage, {Pixel(50, 100, 150, 80), Pixel(0, 20, 70, 0), Pixel(9, 9, 9, 9)});
  }
  // The stage owned the tables: its dispose freed them.
  EXPECT_EQ(context.liveBlocks(), 0u);

  // The old addresses in t can simply be overwritten, because the first stage has already freed
  // those tables.
  ASSERT_TRUE(tables.Make(context, &Distinct));
  const UcrPayload p = tables.Payload();
  PreparedStage stage(context, kUcrByTables, &p);
  ASSERT_EQ(stage.status(), ORX_OK);
  // Black 100: C loses 50, M 33, Y 25; the new black is 155.
  EXPECT_TRUE(SamePixel(stage.Applied(Pixel(60, 30, 200, 100)), Pixel(10, 0, 175, 155)));
  // A black beyond the tables reads their last entry.
  EXPECT_TRUE(SamePixel(stage.Applied(Pixel(200, 200, 200, 999)),
                        stage.Applied(Pixel(200, 200, 200, 255))));
}

TEST(UcrByTables, RefusesMissingTables) {
  TestContext context;
  UcrTables tables;
  ASSERT_TRUE(tables.Make(context, &IdentityAndZeroBlack));
  for (unsigned missing = 0; missing < 4; ++missing) {
    UcrPayload p = tables.Payload();
    p.tables[missing] = nullptr;
    void* data = nullptr;
    // The prepare succeeds even with a table missing, as the other two removal stages need none.
    // The check is therefore made in the apply.
    ASSERT_EQ(PrepareUcr(context, &p, &data), ORX_OK);
    WorkPixel4 px = Pixel(50, 100, 150, 80);
    EXPECT_EQ(ApplyUcrByTables(context, &px, data, 1), ORX_ERR_MISSING_DATA);
    EXPECT_TRUE(SamePixel(px, Pixel(50, 100, 150, 80)));
    // The block holds the other three tables; take them back before disposing of it.
    static_cast<UcrData*>(data)->tables[0] = nullptr;
    static_cast<UcrData*>(data)->tables[1] = nullptr;
    static_cast<UcrData*>(data)->tables[2] = nullptr;
    static_cast<UcrData*>(data)->tables[3] = nullptr;
    // With its four pointers cleared, the dispose frees no table, so the addresses in tables stay
    // valid for the next round and for the Free at the end.
    EXPECT_EQ(DisposeUcr(context, data), ORX_OK);
  }
  WorkPixel4 px = Pixel(1, 2, 3, 4);
  EXPECT_EQ(ApplyUcrByTables(context, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
  ExpectNoContext([&](Context* none) { return ApplyUcrByTables(none, &px, nullptr, 1); });
  tables.Free(context);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

// The tables stay with the caller when the prepare fails and pass to the stage when it
// succeeds; either way nothing is left once the caller and the stage have released theirs.
TEST(UcrByTables, PrepareUnderFailingAllocator) {
  TestContext context;
  ExpectCleanUnderAllocationFailures(context, [](Context* c) -> OrxStatus {
    UcrTables tables;
    if (!tables.Make(c, &IdentityAndZeroBlack)) {
      // Some of the four tables may already exist at this point, and they still belong to this
      // function.
      tables.Free(c);
      return ORX_ERR_NO_MEMORY;
    }
    const UcrPayload p = tables.Payload();
    void* data = nullptr;
    const OrxStatus status = PrepareUcr(c, &p, &data);
    if (status != ORX_OK) {
      tables.Free(c);
      return status;
    }
    // The dispose releases the tables along with the stage; calling Free as well would release
    // them twice.
    return DisposeUcr(c, data);
  });
}

}  // namespace
