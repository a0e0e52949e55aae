// Holders of context objects: destruction runs once, through the object's own context.
#include <gtest/gtest.h>

#include "frame/progress.h"
#include "support/test_alloc.h"

using namespace orx;
using orx::test::TestContext;

namespace {

// Adds its weight to a counter when destroyed, so the count tells which destructors ran.
int g_destroyed = 0;
class Counted : public StepProgressReporter {
 public:
  Counted(Context* context, int weight) : ContextObject(context), StepProgressReporter(context),
                                          weight_(weight) {}
  ~Counted() override { g_destroyed += weight_; }

 private:
  int weight_;
};

}  // namespace

TEST(ContextObjectPtr, DestroysThroughTheObjectsContext) {
  TestContext a;
  TestContext b;
  g_destroyed = 0;
  {
    ContextObjectPtr<Counted> onA = MakeContextObject<Counted>(a, 1);
    ContextObjectPtr<ProgressReporter> onB(MakeContextObject<Counted>(b, 10).release());
    ASSERT_TRUE(onA && onB);
    EXPECT_EQ(onB->context(), b.get());
    EXPECT_EQ(a.liveBlocks(), 1u);
    EXPECT_EQ(b.liveBlocks(), 1u);
    // Moving hands the object on; the moved-from holder destroys nothing.
    ContextObjectPtr<Counted> moved = static_cast<ContextObjectPtr<Counted>&&>(onA);
    EXPECT_FALSE(onA);
    onB.reset();
    EXPECT_EQ(g_destroyed, 10);
    EXPECT_EQ(b.liveBlocks(), 0u);
    EXPECT_EQ(a.liveBlocks(), 1u);
  }
  EXPECT_EQ(g_destroyed, 11);
  EXPECT_EQ(a.liveBlocks(), 0u);

  // Released objects are the caller's; Destroy takes them back and ignores null.
  Counted* loose = MakeContextObject<Counted>(a, 100).release();
  ASSERT_NE(loose, nullptr);
  ContextObject::Destroy(loose);
  ContextObject::Destroy(nullptr);
  EXPECT_EQ(g_destroyed, 111);
  EXPECT_EQ(a.liveBlocks(), 0u);
}

TEST(ContextObjectPtr, EmptyWithoutContextOrMemory) {
  EXPECT_FALSE(MakeContextObject<StepProgressReporter>(nullptr));
  TestContext ctx;
  orx::test::ExpectCleanUnderAllocationFailures(ctx, [](Context* c) -> OrxStatus {
    ContextObjectPtr<StepProgressReporter> first = MakeContextObject<StepProgressReporter>(c);
    if (!first) return ORX_ERR_NO_MEMORY;
    ContextObjectPtr<StepProgressReporter> second = MakeContextObject<StepProgressReporter>(c);
    if (!second) return ORX_ERR_NO_MEMORY;
    second->SetTotal(4);
    return second->total() == 4 ? ORX_OK : ORX_ERR_CANNOT_COMPLETE;
  });
}
