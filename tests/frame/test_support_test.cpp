// The test allocator and in-memory files that the other subsystems' tests build on.
#include <gtest/gtest.h>

#include <cstdio>

#include "frame/context.h"
#include "support/mem_files.h"
#include "support/test_alloc.h"

using namespace orx;
using orx::test::MemFiles;

TEST(TestSupport, AllocatorCountsAndFailsTheNthAllocation) {
  test::TestContext context;
  test::TestAllocator& allocator = context.allocator();
  void* a = Allocate(context, 8);
  // The count starts at this call, so the earlier block a is left out: b is number 1, c is number
  // 2 and fails, and d succeeds again.
  allocator.FailAt(2);
  void* b = Allocate(context, 8);
  void* c = Allocate(context, 8);
  void* d = Allocate(context, 8);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_TRUE(allocator.failureTriggered());
  EXPECT_EQ(context.liveBlocks(), 3u);
  // From here on a must not be used or released; its storage now belongs to grown.
  void* grown = Reallocate(context, a, 64);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(allocator.BlockSize(grown), 64u);
  Release(context, grown);
  Release(context, b);
  Release(context, d);
  EXPECT_EQ(context.liveBlocks(), 0u);

  // The failure loop: a two-allocation operation fails cleanly at each step, then succeeds.
  auto op = [](Context* ctx) -> OrxStatus {
    // Owned by the holder, so when the second allocation fails the return gives this block back as
    // well.
    ContextBlock first(ctx, Allocate(ctx, 4));
    if (!first) return ORX_ERR_NO_MEMORY;
    ContextBlock second(ctx, Allocate(ctx, 4));
    return second ? ORX_OK : ORX_ERR_NO_MEMORY;
  };
  // The result is the number of runs that failed: one at the first allocation, one at the second,
  // and then the third run succeeds.
  EXPECT_EQ(test::ExpectCleanUnderAllocationFailures(context, op), 2u);
}

TEST(TestSupport, MemFilesServeAndFailChosenCalls) {
  MemFiles files;
  ContextCallbacks callbacks = files.Callbacks();
  test::TestContext context(&callbacks);
  ProfileLocation location = MemFiles::Location("a.icc");
  EXPECT_EQ(context->openFile(context, context->fileUserData, &location, "rb"), nullptr);

  void* out = context->openFile(context, context->fileUserData, &location, "wb");
  ASSERT_NE(out, nullptr);
  // Two items of 3 bytes: the result counts items, not bytes, as fwrite does.
  EXPECT_EQ(context->writeFile(context, context->fileUserData, "abcdef", 3, 2, out), 2u);
  EXPECT_EQ(context->closeFile(context, context->fileUserData, out), 0);
  EXPECT_EQ(files.files["a.icc"].size(), 6u);

  void* in = context->openFile(context, context->fileUserData, &location, "rb+");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(context->seekFile(context, context->fileUserData, in, 0, SEEK_END), 0);
  EXPECT_EQ(context->tellFile(context, context->fileUserData, in), 6);
  EXPECT_EQ(context->seekFile(context, context->fileUserData, in, 2, SEEK_SET), 0);
  char buffer[4] = {};
  // Four bytes are left after offset 2, so of the three 2-byte items asked for only two arrive
  // whole.
  EXPECT_EQ(context->readFile(context, context->fileUserData, buffer, 2, 3, in), 2u);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  files.FailCall(MemFiles::kRead, 1);
  EXPECT_EQ(context->readFile(context, context->fileUserData, buffer, 1, 1, in), 0u);
  EXPECT_TRUE(files.failureTriggered());
  // A close that reports failure still ends the stream, hence no open streams afterwards.
  files.FailCall(MemFiles::kClose, 1);
  EXPECT_EQ(context->closeFile(context, context->fileUserData, in), -1);
  EXPECT_EQ(files.openStreams(), 0u);

  // The failed delete keeps the file, so the second call still finds it to remove.
  files.FailCall(MemFiles::kDelete, 1);
  EXPECT_EQ(context->deleteFile(context, context->fileUserData, &location), -1);
  EXPECT_EQ(context->deleteFile(context, context->fileUserData, &location), 0);
  EXPECT_TRUE(files.files.empty());
}
