/*
 * Builds a progress reporter in a context's memory, drives it with step counts and checks the
 * percentage, the status and the stored answer. Record plays the user's callback: it logs what it
 * is given in a Calls object and returns the answer that the test has put there. A reporter made
 * by MakeReporter has to go back through DestroyReporter while its context still exists, and the
 * live block count then shows that nothing is left.
 */
#include <gtest/gtest.h>

#include <new>

#include "frame/progress.h"
#include "support/test_alloc.h"

using namespace orx;

namespace {

struct Calls {
  int count = 0;
  // Starts at -1, which no percentage checked here equals, so a callback that never ran can't look
  // like one that got 0.
  int32_t lastPercent = -1;
  int32_t answer = 0;
};

int32_t Record(int32_t percent, void* userData) {
  auto* calls = static_cast<Calls*>(userData);
  ++calls->count;
  calls->lastPercent = percent;
  return calls->answer;
}

StepProgressReporter* MakeReporter(Context* context) {
  return new (context) StepProgressReporter(context);
}

// A delete expression can't pass the context along, so its two halves run by hand: the destructor
// first, then the release of the memory.
void DestroyReporter(StepProgressReporter* reporter, Context* context) {
  reporter->~StepProgressReporter();
  ContextObject::operator delete(reporter, context);
}

}  // namespace

TEST(ProgressReporter, AllocatesThroughContextWithAddressInFront) {
  test::TestContext context;
  void* raw = ContextObject::operator new(0, context);
  ASSERT_NE(raw, nullptr);
  // The block starts one pointer before the address handed out, and that slot holds the block's
  // own address.
  void* block = static_cast<char*>(raw) - sizeof(void*);
  EXPECT_TRUE(context.allocator().IsLive(block));
  // A request for 0 bytes is raised to 1, so with 8-byte pointers the block has 9.
  EXPECT_EQ(context.allocator().BlockSize(block), 1 + sizeof(void*));
  EXPECT_EQ(*static_cast<void**>(block), block);
  ContextObject::operator delete(raw, context);
  EXPECT_EQ(context.liveBlocks(), 0u);

  EXPECT_EQ(ContextObject::operator new(16, nullptr), nullptr);
  ContextObject::operator delete(nullptr, context);  // nothing happens
  context.allocator().FailAt(1);
  EXPECT_EQ(ContextObject::operator new(16, context), nullptr);

  StepProgressReporter* reporter = new (context.get()) StepProgressReporter(context);
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(reporter->context(), context.get());
  EXPECT_EQ(reporter->GetLastAnswer(), 0);
  EXPECT_EQ(reporter->total(), 0u);
  DestroyReporter(reporter, context);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(ProgressReporter, PercentageOfWorkRemaining) {
  test::TestContext context;
  StepProgressReporter* reporter = MakeReporter(context);
  ASSERT_NE(reporter, nullptr);
  Calls calls;
  reporter->SetCallback(&Record, &calls, 0);
  EXPECT_EQ(reporter->percentage(), 100);
  reporter->SetTotal(200);
  reporter->Step(1);
  EXPECT_EQ(reporter->percentage(), 100);  // trunc(0.5 x 199 + 0.5)
  // 1 + 198 steps leave 1 of 200: 0.5 x 1 + 0.5 is exactly 1.
  for (int i = 0; i < 198; ++i) reporter->Step(1);
  EXPECT_EQ(reporter->percentage(), 1);
  reporter->Step(1);
  EXPECT_EQ(reporter->percentage(), 0);
  reporter->Step(1);  // remaining wraps past zero: limited to 100
  EXPECT_EQ(reporter->percentage(), 100);

  // A new total also restarts the remaining count; 2 of 3 left is 66.67, and 67.17 truncates to
  // 67.
  reporter->SetTotal(3);
  reporter->Step(1);
  EXPECT_EQ(reporter->percentage(), 67);
  EXPECT_EQ(reporter->Report(), ORX_OK);
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.lastPercent, 67);

  // With a total of 0 there is nothing to divide by, and the result is 0.
  reporter->SetTotal(0);
  reporter->Step(0);
  EXPECT_EQ(reporter->percentage(), 0);
  DestroyReporter(reporter, context);
}

TEST(ProgressReporter, OnlyMinusOneStops) {
  test::TestContext context;
  StepProgressReporter* reporter = MakeReporter(context);
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(reporter->Report(), ORX_OK);  // no callback: nothing called, last answer unchanged
  EXPECT_EQ(reporter->GetLastAnswer(), 0);

  Calls calls;
  reporter->SetCallback(&Record, &calls, 5);
  reporter->SetFlags(9);
  // An answer other than -1 is stored for GetLastAnswer but doesn't stop the work.
  calls.answer = 3;
  EXPECT_EQ(reporter->Report(), ORX_OK);
  EXPECT_EQ(reporter->GetLastAnswer(), 3);
  calls.answer = -1;
  EXPECT_EQ(reporter->Report(), ORX_ERR_CANNOT_COMPLETE);
  EXPECT_EQ(reporter->GetLastAnswer(), -1);
  EXPECT_EQ(calls.count, 2);
  DestroyReporter(reporter, context);
  EXPECT_EQ(context.liveBlocks(), 0u);
}
