// The table of stage codes: each code's operations.
#include "record/stage_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "clut/clut.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using orx::test::TestContext;

// Walks the table once. The set catches a code that two rows share, and comparing addresses
// demands that a lookup return this very row. With a repeated code, a lookup could return at most
// one of the two rows, so the other would fail here too.
TEST(StageCodes, EveryRowIsCompleteAndFoundByItsCode) {
  std::set<uint16_t> seen;
  for (const StageCodeRule& rule : StageCodeRules()) {
    const uint16_t code = static_cast<uint16_t>(rule.code);
    EXPECT_TRUE(seen.insert(code).second) << code;
    EXPECT_NE(rule.apply, nullptr) << code;
    EXPECT_NE(rule.dispose, nullptr) << code;
    EXPECT_EQ(FindStageCodeRule(rule.code), &rule) << code;
  }
}

// Export reads the tables of the interpolation stages back through their rows: every such
// stage of transforms made from installed profiles, on both paths, answers its table there.
TEST(StageCodes, TheTableStagesOfRealTransformsAnswerTheirTablesThroughTheirRows) {
  const std::string icc = "/usr/share/color/icc/";
  const std::pair<std::string, std::string> pairs[] = {
      {icc + "colord/sRGB.icc", icc + "ghostscript/default_cmyk.icc"},
      {icc + "ghostscript/default_cmyk.icc", icc + "colord/sRGB.icc"},
      {icc + "ghostscript/default_cmyk.icc", icc + "ghostscript/default_cmyk.icc"}};
  // Stages with a code outside this set are skipped below, since a null tableView is an error just
  // for the codes listed here.
  const std::set<StageCode> tableCodes = {StageCode::kClut8In1,     StageCode::kClut8In3,
                                          StageCode::kClut8In3Out3, StageCode::kClut8In3Out3Mmx,
                                          StageCode::kClut8In4,     StageCode::kClut16In1,
                                          StageCode::kClut16In3,    StageCode::kClut16In4};
  std::set<StageCode> met;
  for (const auto& [source, destination] : pairs) {
    if (orx::test::ReadFileBytes(source).empty() || orx::test::ReadFileBytes(destination).empty()) {
      // The skip leaves the whole test, not just this pair, so one absent profile also ends the
      // pairs after it and the final count of codes.
      GTEST_SKIP() << "profiles not installed";
    }
    for (uint32_t flags : {0u, uint32_t{kXform11Bit}}) {
      SCOPED_TRACE(source + " -> " + destination + " flags " + std::to_string(flags));
      // A fresh context for each build makes liveBlocks() count this transform's memory alone, so
      // the 0 after disposal shows that nothing of it remains.
      TestContext ctx;
      ProfileLocation a = orx::test::FileLocation(source), b = orx::test::FileLocation(destination);
      XformRecord* xform = nullptr;
      ASSERT_EQ(
          ORX_CreateColorMatchingXform(ctx, &a, &b, nullptr, &xform, nullptr, nullptr, flags, 1),
          ORX_OK);
      for (uint16_t i = 0; i < xform->stageCount; ++i) {
        if (tableCodes.count(xform->code[i]) == 0) continue;
        met.insert(xform->code[i]);
        const StageCodeRule* rule = FindStageCodeRule(xform->code[i]);
        ASSERT_NE(rule, nullptr);
        ASSERT_NE(rule->tableView, nullptr) << static_cast<int>(xform->code[i]);
        // The row's function and the direct call get the same stage data and code. Comparing table
        // pointers, not contents, requires both to name the one table the stage holds; an equal
        // copy would fail.
        const ClutTableView view = rule->tableView(xform->data[i], xform->code[i]);
        const ClutTableView held = GetClutStageTable(xform->data[i], xform->code[i]);
        EXPECT_NE(view.table, nullptr);
        EXPECT_EQ(view.table, held.table);
        EXPECT_EQ(view.outputs, held.outputs);
      }
      EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
      EXPECT_EQ(ctx.liveBlocks(), 0u);
    }
  }
  // Six builds, three pairs by two flag values, must meet at least three different table codes.
  // Without this the loop could pass having checked no table, because stages with other codes are
  // skipped silently.
  EXPECT_GE(met.size(), 3u);
}

TEST(StageCodes, OperationsOfARowServeTheStageItsPrepareBuilt) {
  // The hue, lightness and saturation stages share two prepares between four codes: each
  // row's dispose frees what the prepare of its code built, and its apply runs on it.
  struct Case {
    StageCode code;
    StagePrepareFn prepare;
  };
  // Codes that share a prepare can still have rows with different operations, so all four are run,
  // not one for each prepare.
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
    // The stage is installed with the row's own apply and dispose, so the calls below go through
    // the table's functions. The index starts at 0, which is why the stage is read back from slot
    // 0.
    ASSERT_EQ(PrepareAndInstallStage(ctx, transform.get(), &index, c.code, c.prepare, nullptr,
                                     rule->apply, rule->dispose),
              ORX_OK);
    WorkPixel4 pixel{{0, 200, 100, 50}};
    EXPECT_EQ(transform->apply[0](ctx, &pixel, transform->data[0], 1), ORX_OK);
    // This releases the stages but not the record, which the holder still keeps. One live block is
    // therefore right: 2 would mean the stage's data was left behind, 0 that the record went with
    // it.
    EXPECT_EQ(DisposeXformStages(ctx, transform.get()), ORX_OK);
    EXPECT_EQ(ctx.liveBlocks(), 1u) << static_cast<int>(c.code);  // the record
  }
}
