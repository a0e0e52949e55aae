// The byte writer: both byte orders, padding and patches against the test side's own writer,
// growth through the context, and failures remembered once with nothing left allocated.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/byte_writer.h"
#include "support/icc_builder.h"
#include "support/test_alloc.h"

namespace orx::test {
namespace {

using Writer = ::orx::BlockWriter;

Bytes Written(const Writer& w) {
  return w.data() == nullptr ? Bytes() : Bytes(w.data(), w.data() + w.size());
}

TEST(BlockWriter, WritesBothOrdersPaddingAndPatches) {
  TestContext context;
  {
    Writer w(context);
    const uint8_t raw[3] = {0xDE, 0xAD, 0x01};
    w.Big32(Sig4("curv")).Native32(0x01020304).Big16(0xABCD).Native16(0x0506).U8(7);
    w.PadTo(4).Bytes(raw, sizeof raw).Bytes(nullptr, 0).Zeros(2).PadTo(1).PadTo(8);
    w.PatchBig32(4, 0x11223344).PatchNative16(8, 0x7788).PatchBytes(20, raw, 2);
    ASSERT_EQ(w.status(), ORX_OK);
    const Bytes expected = BE()
                               .sig("curv")
                               .u32(0x11223344)
                               .bytes(LE().u16(0x7788).u16(0x0506))
                               .u8(7)
                               .zeros(3)
                               .bytes(raw, 3)
                               .zeros(1)
                               .bytes(raw, 2)
                               .zeros(2);
    EXPECT_EQ(Written(w), expected);
    EXPECT_EQ(w.size(), 24u);
    EXPECT_EQ(w.size32(), 24u);
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(BlockWriter, GrowsThroughTheContextAndHandsTheBlockOn) {
  TestContext context;
  uint8_t* taken = nullptr;
  {
    Writer w(context);
    EXPECT_EQ(w.data(), nullptr);
    for (uint32_t i = 0; i < 5000; ++i) w.Big32(i);
    ASSERT_TRUE(w.ok());
    ASSERT_EQ(w.size(), 20000u);
    const Bytes written = Written(w);
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(GetBe32(written, 4 * i), i);
    EXPECT_GE(context.allocator().BlockSize(w.data()), 20000u);
    taken = w.Take();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(w.size(), 0u);
  }
  EXPECT_EQ(context.liveBlocks(), 1u) << "the taken block outlives the writer";
  EXPECT_EQ(GetBe32(Bytes(taken, taken + 8), 4), 1u);
  ::orx::Release(context, taken);
  EXPECT_EQ(context.liveBlocks(), 0u);

  // A reserved size is allocated once, exactly.
  Writer exact(context);
  exact.Reserve(40);
  const uint64_t allocations = context.allocator().allocations();
  for (int i = 0; i < 10; ++i) exact.Native32(0);
  EXPECT_EQ(context.allocator().allocations(), allocations);
  EXPECT_EQ(context.allocator().BlockSize(exact.data()), 40u);
}

TEST(BlockWriter, TheFirstFailureIsRememberedAndReportedOnce) {
  TestContext context;
  // A failed growth: later writes, patches and reservations change nothing.
  for (uint64_t failAt : {1u, 2u, 4u}) {
    SCOPED_TRACE(failAt);
    context.allocator().FailAt(failAt);
    {
      Writer w(context);
      for (uint32_t i = 0; i < 200; ++i) w.Native32(i);
      EXPECT_EQ(w.status(), ORX_ERR_NO_MEMORY);
      w.Big16(1).Zeros(8).Reserve(4).PatchBig32(0, 1);
      w.Fail(ORX_ERR_BAD_PROFILE);
      EXPECT_EQ(w.status(), ORX_ERR_NO_MEMORY);
      EXPECT_EQ(w.data(), nullptr);
      EXPECT_EQ(w.Take(), nullptr);
    }
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
  context.allocator().FailAt(0);
  // The caller's status for a growth, and for a failure of its own.
  context.allocator().FailAt(1);
  {
    Writer w(context, ORX_ERR_REALLOC);
    w.U8(1);
    EXPECT_EQ(w.status(), ORX_ERR_REALLOC);
  }
  {
    Writer w(context);
    w.U8(1).Fail(ORX_ERR_BAD_ARGUMENT);
    w.U8(2);
    EXPECT_EQ(w.status(), ORX_ERR_BAD_ARGUMENT);
  }
  // A patch must lie inside the bytes written.
  for (uint64_t offset : {uint64_t{5}, uint64_t{7}, uint64_t{8}, ~uint64_t{1}}) {
    SCOPED_TRACE(offset);
    Writer w(context);
    w.Zeros(8).PatchBig32(offset, 1);
    EXPECT_EQ(w.status(), ORX_ERR_BAD_ARGUMENT);
  }
  // Sizes are counted in 64 bits: a buffer beyond 32 bits is refused before any allocation.
  const uint64_t before = context.allocator().allocations();
  for (uint64_t n : {uint64_t{UINT32_MAX} + 1, ~uint64_t{0}}) {
    Writer w(context);
    w.Zeros(n);
    EXPECT_EQ(w.status(), ORX_ERR_NO_MEMORY);
    Writer r(context);
    r.Reserve(n);
    EXPECT_EQ(r.status(), ORX_ERR_NO_MEMORY);
  }
  {
    Writer w(context);
    w.Zeros(16).Zeros(uint64_t{UINT32_MAX} - 15);
    EXPECT_EQ(w.status(), ORX_ERR_NO_MEMORY);
    EXPECT_EQ(w.size(), 16u);
  }
  EXPECT_EQ(context.allocator().allocations(), before + 1);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(BlockWriter, CleanUnderEveryAllocationFailure) {
  TestContext context;
  const uint64_t failures = ExpectCleanUnderAllocationFailures(context, [](Context* c) {
    Writer w(c);
    for (uint32_t i = 0; i < 3000; ++i) w.Big32(i).U8(1).PadTo(4);
    return w.status();
  });
  EXPECT_GE(failures, 5u);
}

}  // namespace
}  // namespace orx::test
