// The table of stage codes: each code's operations.
#include "xform/stage_codes.h"

#include <gtest/gtest.h>

#include <set>

#include "support/test_alloc.h"
#include "xform/xform.h"

using namespace orx;
using orx::test::TestContext;

TEST(StageCodes, EveryRowIsCompleteAndFoundByItsCode) {
  std::set<uint16_t> seen;
  for (const StageCodeRule& rule : StageCodeRules()) {
    const uint16_t code = static_cast<uint16_t>(rule.code);
    EXPECT_TRUE(seen.insert(code).second) << code;
    EXPECT_NE(rule.apply, nullptr) << code;
    EXPECT_NE(rule.dispose, nullptr) << code;
    EXPECT_EQ(FindStageCodeRule(rule.code), &rule) << code;
  }
  // 27 curve stages over the channel counts, 2 more curves, 3 matrices, 7 Lab/XYZ, 5 HLS,
  // 9 gray, 3 appearance, 3 tables, 8 interpolated tables of 1, 3 and 4 inputs, 18 of 5 to 10, 2
  // with cell centres.
  EXPECT_EQ(seen.size(), 87u);
  // The interpolation stages of 1, 3 and 4 inputs on slot records are built, each with the
  // table view, and so are those of 5 to 10 inputs and with cell centres; packed ones are not.
  for (StageCode code : {StageCode::kClut8In1, StageCode::kClut8In3, StageCode::kClut8In3Out3,
                         StageCode::kClut8In3Out3Mmx, StageCode::kClut8In4, StageCode::kClut16In1,
                         StageCode::kClut16In3, StageCode::kClut16In4}) {
    const StageCodeRule* rule = FindStageCodeRule(code);
    ASSERT_NE(rule, nullptr) << static_cast<int>(code);
    EXPECT_EQ(rule->tableView, &GetClutStageTable) << static_cast<int>(code);
  }
  for (StageCode code : {StageCode::kClut8In10Packed, StageCode::kClut8In3Packed}) {
    EXPECT_EQ(FindStageCodeRule(code), nullptr) << static_cast<int>(code);
  }
  size_t views = 0;
  for (const StageCodeRule& rule : StageCodeRules()) views += rule.tableView != nullptr;
  EXPECT_EQ(views, 28u);
}

TEST(StageCodes, OperationsOfARowServeTheStageItsPrepareBuilt) {
  // The hue, lightness and saturation stages share two prepares between four codes: each
  // row's dispose frees what the prepare of its code built, and its apply runs on it.
  struct Case {
    StageCode code;
    StagePrepareFn prepare;
  };
  const Case cases[] = {{StageCode::kRgbToHls, &PrepareRgbToHls},
                        {StageCode::kCmyToHls, &PrepareRgbToHls},
                        {StageCode::kHlsToRgb, &PrepareHlsToRgb},
                        {StageCode::kHlsToCmy, &PrepareHlsToRgb}};
  for (const Case& c : cases) {
    TestContext ctx;
    const StageCodeRule* rule = FindStageCodeRule(c.code);
    ASSERT_NE(rule, nullptr);
    XformHolder transform(ctx, NewXformRecord(ctx));
    ASSERT_TRUE(transform);
    int32_t index = 0;
    ASSERT_EQ(PrepareAndInstallStage(ctx, transform.get(), &index, c.code, c.prepare, nullptr,
                                     rule->apply, rule->dispose),
              ORX_OK);
    WorkPixel4 pixel{{0, 200, 100, 50}};
    EXPECT_EQ(transform->apply[0](ctx, &pixel, transform->data[0], 1), ORX_OK);
    EXPECT_EQ(DisposeXformStages(ctx, transform.get()), ORX_OK);
    EXPECT_EQ(ctx.liveBlocks(), 1u) << static_cast<int>(c.code);  // the record
  }
}
