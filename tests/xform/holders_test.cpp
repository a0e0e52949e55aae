// Holders of half-built transform records and element lists: everything they own goes back
// to the context on every exit.
#include <gtest/gtest.h>

#include "frame/context.h"
#include "stages/curve_stages.h"
#include "support/test_alloc.h"
#include "xform/element_list.h"
#include "record/xform.h"

using namespace orx;
using orx::test::TestContext;

namespace {

// Installs a 3-channel curve stage whose table comes from the context.
OrxStatus InstallCurves(Context* context, XformRecord* transform, int32_t* index) {
  ContextBlock table(context, Allocate(context, 3 * 256 * sizeof(uint16_t)));
  if (!table) return ORX_ERR_NO_MEMORY;
  const ChannelCurvesParams params{table.as<uint16_t>(), 3, 8};
  const OrxStatus status =
      PrepareAndInstallStage(context, transform, index, StageCode::kChannelCurves3,
                             &PrepareChannelCurves, &params, &ApplyChannelCurves3,
                             &DisposeChannelCurves);
  if (status == ORX_OK) table.release();  // the stage owns it now
  return status;
}

// Appends an active curve-table element that owns one table through its payload.
OrxStatus AppendCurveTables(Context* context, ElementList* list) {
  void* table = Allocate(context, 256);
  if (table == nullptr) return ORX_ERR_NO_MEMORY;
  const uint16_t i = list->count++;
  list->active[i] = kElementActive;
  list->elements[i].type = ElementType::kCurveTables;
  list->elements[i].payload.curves.table = table;
  return ORX_OK;
}

}  // namespace

TEST(XformHolder, ReleasesStagesNestedRecordAndRecordOnEveryExit) {
  TestContext ctx;
  const uint64_t failures = orx::test::ExpectCleanUnderAllocationFailures(
      ctx, [](Context* c) -> OrxStatus {
        XformHolder transform(c, NewXformRecord(c));
        if (!transform) return ORX_ERR_NO_MEMORY;
        int32_t index = 0;
        for (int i = 0; i < 2; ++i) {
          if (OrxStatus s = InstallCurves(c, transform.get(), &index); s != ORX_OK) return s;
        }
        transform->nested = NewXformRecord(c);
        if (transform->nested == nullptr) return ORX_ERR_NO_MEMORY;
        int32_t nestedIndex = 0;
        if (OrxStatus s = InstallCurves(c, transform->nested, &nestedIndex); s != ORX_OK) {
          return s;
        }
        return transform->stageCount == 2 && transform->nested->stageCount == 1
                   ? ORX_OK
                   : ORX_ERR_CANNOT_COMPLETE;
      });
  // The record, two stages of a table and a block each, the nested record and its stage.
  EXPECT_EQ(failures, 8u);
}

TEST(XformHolder, ReleaseHandsTheRecordOn) {
  TestContext ctx;
  XformRecord* kept = nullptr;
  {
    XformHolder transform(ctx, NewXformRecord(ctx));
    ASSERT_TRUE(transform);
    int32_t index = 0;
    ASSERT_EQ(InstallCurves(ctx, transform.get(), &index), ORX_OK);
    kept = transform.release();
    EXPECT_FALSE(transform);
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->stageCount, 1);
  EXPECT_EQ(ctx.liveBlocks(), 3u);
  EXPECT_EQ(ORX_DisposeXform(ctx, kept), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
  XformHolder empty(ctx, nullptr);  // holds nothing, frees nothing
}

TEST(ElementListHolder, ReleasesElementTablesAndListOnEveryExit) {
  TestContext ctx;
  const uint64_t failures = orx::test::ExpectCleanUnderAllocationFailures(
      ctx, [](Context* c) -> OrxStatus {
        ElementListHolder list(c, NewElementList(c));
        if (!list) return ORX_ERR_NO_MEMORY;
        for (int i = 0; i < 3; ++i) {
          if (OrxStatus s = AppendCurveTables(c, list.get()); s != ORX_OK) return s;
        }
        // A dropped element's table is no longer the list's: the pass that dropped it
        // freed or moved it.
        list->active[1] = kElementDropped;
        Release(c, list->elements[1].payload.curves.table);
        return list->count == 3 ? ORX_OK : ORX_ERR_CANNOT_COMPLETE;
      });
  EXPECT_EQ(failures, 4u);  // the list and three tables
}

TEST(ElementListHolder, ReleaseHandsTheListOn) {
  TestContext ctx;
  ElementList* kept = nullptr;
  {
    ElementListHolder list(ctx, NewElementList(ctx));
    ASSERT_TRUE(list);
    ASSERT_EQ(AppendCurveTables(ctx, list.get()), ORX_OK);
    kept = list.release();
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(ctx.liveBlocks(), 2u);
  { ElementListHolder again(ctx, kept); }  // a second holder takes it back
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}
