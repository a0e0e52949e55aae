// The transform record: channel counts, stage slots, stage ownership and disposal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/context.h"
#include "stages/curve_stages.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using orx::test::TestContext;

namespace {

// A fake stage family that records the order in which its blocks are disposed of.
std::vector<int>* g_disposed = nullptr;

struct FakeBlock {
  int id;
};

OrxStatus FakeApply(Context*, void*, void*, uint16_t) { return ORX_OK; }
OrxStatus FakeDispose(Context* context, void* data) {
  if (g_disposed != nullptr) g_disposed->push_back(static_cast<FakeBlock*>(data)->id);
  Release(context, data);
  return ORX_OK;
}

void* NewFakeBlock(Context* context, int id) {
  auto* block = static_cast<FakeBlock*>(Allocate(context, sizeof(FakeBlock)));
  block->id = id;
  return block;
}

XformRecord* NewRecord(Context* context) {
  return static_cast<XformRecord*>(AllocateZeroed(context, sizeof(XformRecord)));
}

}  // namespace

TEST(XformRecord, ChannelCountsOfColourSpaces) {
  struct Case {
    const char* space;
    uint16_t channels;
  };
  const Case cases[] = {
      {"GRAY", 1},      {"RGB ", 3},      {"CMY ", 3},      {"3CLR", 3},      {"Lab ", 3},
      {"XYZ ", 3},      {"Luv ", 3},      {"Yxy ", 3},      {"YCbr", 3},      {"HLS ", 3},
      {"HSV ", 3},      {"QRGB", 3},      {"XYZf", 3},      {"CMYK", 4},      {"4CLR", 4},
      {"5CLR", 5},      {"6CLR", 6},      {"7CLR", 7},      {"8CLR", 8},      {"9CLR", 9},
      {"ACLR", 10},     {"2CLR", 0xFFFF}, {"BCLR", 0xFFFF}, {"FCLR", 0xFFFF}, {"1CHf", 0xFFFF},
      {"rgb ", 0xFFFF},
  };
  for (const Case& c : cases) {
    char s[5] = {c.space[0], c.space[1], c.space[2], c.space[3], 0};
    EXPECT_EQ(GetColorSpaceChannelCount(Sig(s)), c.channels) << c.space;
  }
  EXPECT_EQ(GetColorSpaceChannelCount(space::kGamutCheck), 1);
  EXPECT_EQ(GetColorSpaceChannelCount(0), 0xFFFF);

  XformRecord record{};
  ASSERT_EQ(SetXformColorSpaces(&record, icc::kSpaceCmyk, Sig("6CLR")), ORX_OK);
  EXPECT_EQ(record.inputChannels, 4);
  EXPECT_EQ(record.outputChannels, 6);
  EXPECT_EQ(record.inputSpace, icc::kSpaceCmyk);
  // An end without a channel count is refused and changes nothing.
  EXPECT_EQ(SetXformColorSpaces(&record, icc::kSpaceRgb, Sig("2CLR")), ORX_ERR_COLOR_SPACE);
  EXPECT_EQ(SetXformColorSpaces(&record, Sig("FCLR"), icc::kSpaceRgb), ORX_ERR_COLOR_SPACE);
  EXPECT_EQ(record.inputChannels, 4);
  EXPECT_EQ(record.outputSpace, Sig("6CLR"));
}

TEST(XformRecord, TakesStagesUpToTheLimit) {
  TestContext ctx;
  XformRecord* record = NewRecord(ctx);
  int32_t index = 0;
  for (int i = 0; i < kMaxStages; ++i) {
    ASSERT_EQ(InstallStage(record, &index, StageCode::kChannelCurves3, &FakeApply, &FakeDispose,
                           NewFakeBlock(ctx, i)),
              ORX_OK);
    EXPECT_EQ(index, i + 1);
    EXPECT_EQ(record->stageCount, i + 1);
  }
  void* extra = NewFakeBlock(ctx, 99);
  EXPECT_EQ(InstallStage(record, &index, StageCode::kMatrixTrc, &FakeApply, &FakeDispose, extra),
            ORX_ERR_LIST_FULL);
  EXPECT_EQ(index, kMaxStages);
  EXPECT_EQ(record->stageCount, kMaxStages);
  Release(ctx, extra);
  // The full array is refused before the prepare runs.
  bool prepared = false;
  static bool* s_prepared = nullptr;
  s_prepared = &prepared;
  auto prepare = [](Context*, const void*, void**) -> OrxStatus {
    *s_prepared = true;
    return ORX_OK;
  };
  EXPECT_EQ(PrepareAndInstallStage(ctx, record, &index, StageCode::kMatrixTrc, prepare, nullptr,
                                   &FakeApply, &FakeDispose),
            ORX_ERR_LIST_FULL);
  EXPECT_FALSE(prepared);
  EXPECT_EQ(record->code[34], StageCode::kChannelCurves3);
  EXPECT_EQ(ORX_DisposeXform(ctx, record), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(XformRecord, PrepareOwnsItsTablesOnlyOnSuccess) {
  TestContext ctx;
  XformRecord* record = NewRecord(ctx);
  int32_t index = 0;
  // A prepare that fails after storing a block: the block is freed with the free callback,
  // not the dispose operation, so the table stays with the caller.
  auto failing = [](Context* context, const void*, void** data) -> OrxStatus {
    *data = Allocate(context, 16);
    return ORX_ERR_NOT_SUPPORTED;
  };
  auto* table = static_cast<uint16_t*>(Allocate(ctx, 256 * 2));
  const ChannelCurvesParams params{table, 1, 8};
  std::vector<int> disposed;
  g_disposed = &disposed;
  EXPECT_EQ(PrepareAndInstallStage(ctx, record, &index, StageCode::kChannelCurves1, failing,
                                   &params, &ApplyChannelCurves1, &FakeDispose),
            ORX_ERR_NOT_SUPPORTED);
  EXPECT_TRUE(disposed.empty());
  EXPECT_EQ(index, 0);
  EXPECT_EQ(record->stageCount, 0);
  EXPECT_TRUE(ctx.allocator().IsLive(table));
  EXPECT_EQ(ctx.liveBlocks(), 2u);  // the record and the table
  // A real prepare that succeeds takes the table; disposing of the transform frees it.
  EXPECT_EQ(
      PrepareAndInstallStage(ctx, record, &index, StageCode::kChannelCurves1, &PrepareChannelCurves,
                             &params, &ApplyChannelCurves1, &DisposeChannelCurves),
      ORX_OK);
  EXPECT_EQ(record->code[0], StageCode::kChannelCurves1);
  EXPECT_EQ(record->apply[0], &ApplyChannelCurves1);
  EXPECT_EQ(record->stageCount, 1);
  EXPECT_EQ(ORX_DisposeXform(ctx, record), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
  g_disposed = nullptr;
}

TEST(XformRecord, DisposalTakesNestedStagesFirst) {
  TestContext ctx;
  XformRecord* record = NewRecord(ctx);
  XformRecord* nested = NewRecord(ctx);
  record->nested = nested;
  int32_t index = 0;
  for (int id : {1, 2}) {
    InstallStage(record, &index, StageCode::kChannelCurves3, &FakeApply, &FakeDispose,
                 NewFakeBlock(ctx, id));
  }
  // A slot without a data block is skipped: its dispose operation is not called.
  InstallStage(record, &index, StageCode::kChannelCurves3, &FakeApply, &FakeDispose, nullptr);
  int32_t nestedIndex = 0;
  for (int id : {10, 11}) {
    InstallStage(nested, &nestedIndex, StageCode::kChannelCurves3, &FakeApply, &FakeDispose,
                 NewFakeBlock(ctx, id));
  }
  // The stages go, the repeat-skipping record stays; disposing of the transform frees it.
  void* cache = Allocate(ctx, 12);
  record->repeatCache = static_cast<RepeatCache*>(cache);

  std::vector<int> disposed;
  g_disposed = &disposed;
  EXPECT_EQ(DisposeXformStages(ctx, record), ORX_OK);
  EXPECT_EQ(disposed, (std::vector<int>{10, 11, 1, 2}));
  EXPECT_EQ(record->stageCount, 0);
  EXPECT_EQ(record->nested, nullptr);
  EXPECT_EQ(ctx.liveBlocks(), 2u);  // the record and the repeat-skipping record
  EXPECT_EQ(DisposeXformStages(nullptr, record), ORX_OK);
  EXPECT_EQ(DisposeXformStages(ctx, nullptr), ORX_OK);
  EXPECT_TRUE(ctx.allocator().IsLive(cache));
  EXPECT_EQ(ORX_DisposeXform(ctx, record), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
  g_disposed = nullptr;
}

TEST(XformRecord, DisposeXformArguments) {
  EXPECT_EQ(ORX_DisposeXform(nullptr, nullptr), ORX_OK);
  EXPECT_EQ(ORXDisposeXform(nullptr), ORX_OK);
  XformRecord record{};
  orx::test::ExpectNoContext([&](Context* none) { return ORX_DisposeXform(none, &record); });
  // The plain form works on the default context.
  auto* onDefault =
      static_cast<XformRecord*>(AllocateZeroed(DefaultContext(), sizeof(XformRecord)));
  ASSERT_NE(onDefault, nullptr);
  EXPECT_EQ(ORXDisposeXform(onDefault), ORX_OK);
}

TEST(XformRecord, StagesInstalledUnderFailingAllocatorLeaveNothing) {
  TestContext ctx;
  orx::test::ExpectCleanUnderAllocationFailures(ctx, [](Context* c) -> OrxStatus {
    auto* record = static_cast<XformRecord*>(AllocateZeroed(c, sizeof(XformRecord)));
    if (record == nullptr) return ORX_ERR_NO_MEMORY;
    int32_t index = 0;
    for (uint16_t channels : {uint16_t{3}, uint16_t{1}}) {
      auto* table = static_cast<uint16_t*>(Allocate(c, channels * 256 * 2));
      if (table == nullptr) {
        ORX_DisposeXform(c, record);
        return ORX_ERR_NO_MEMORY;
      }
      const ChannelCurvesParams p{table, channels, 8};
      const OrxStatus s = PrepareAndInstallStage(
          c, record, &index,
          channels == 3 ? StageCode::kChannelCurves3 : StageCode::kChannelCurves1,
          &PrepareChannelCurves, &p, channels == 3 ? &ApplyChannelCurves3 : &ApplyChannelCurves1,
          &DisposeChannelCurves);
      if (s != 0) {
        Release(c, table);
        ORX_DisposeXform(c, record);
        return s;
      }
    }
    return ORX_DisposeXform(c, record);
  });
}
