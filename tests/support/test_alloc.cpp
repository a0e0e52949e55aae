/*
 * Backs a library context with malloc while recording the size of each live block, so tests can
 * detect leaks, foreign frees and mishandled allocation failures. Requests arrive through static
 * callbacks that recover the allocator from the user-data pointer, and one shared counter decides
 * which request fails. The context wrapper installs those callbacks over the caller's file
 * callbacks. The failure loop arms the allocator, runs the operation, reads the outcome and
 * disarms it, in that order, before comparing the live block count with its starting value.
 */
#include "test_alloc.h"

#include <cstdlib>
#include <cstring>

namespace orx::test {

// Frees leftovers without reporting them; leak checks have to read liveBlocks() earlier.
TestAllocator::~TestAllocator() {
  for (auto& [block, size] : live_) std::free(const_cast<void*>(block));
}

void TestAllocator::FailAt(uint64_t n) {
  // The target is an absolute count: with 7 requests already counted, FailAt(1) stores 8, which
  // the next request reaches. Zero can mean "off" because ShouldFail increments before it
  // compares.
  failAt_ = n == 0 ? 0 : count_ + n;
  failOnward_ = false;
  triggered_ = false;
}

void TestAllocator::FailFrom(uint64_t n) {
  FailAt(n);
  // Must follow FailAt, which clears this flag.
  failOnward_ = n != 0;
}

bool TestAllocator::ShouldFail() {
  // Refused requests count too, so after a single failure the counter has passed failAt_ and later
  // requests succeed.
  ++count_;
  if (failAt_ == 0) return false;
  if (count_ == failAt_ || (failOnward_ && count_ > failAt_)) {
    triggered_ = true;
    return true;
  }
  return false;
}

// Gives 0 for an unknown block and also for a live block requested with size 0; IsLive tells them
// apart.
size_t TestAllocator::BlockSize(const void* block) const {
  auto it = live_.find(block);
  return it == live_.end() ? 0 : it->second;
}

ContextCallbacks TestAllocator::Callbacks() {
  ContextCallbacks callbacks{};
  callbacks.memoryUserData = this;
  callbacks.allocate = &Alloc;
  callbacks.reallocate = &Realloc;
  callbacks.release = &Free;
  return callbacks;
}

void* TestAllocator::Alloc(void* self, uint32_t size) {
  auto* a = static_cast<TestAllocator*>(self);
  if (a->ShouldFail()) return nullptr;
  // Fill new blocks with a pattern so reads of unset bytes show up in comparisons.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  std::memset(block, 0xA5, size == 0 ? 1 : size);
  a->live_[block] = size;
  return block;
}

void* TestAllocator::Realloc(void* self, void* block, uint32_t size) {
  auto* a = static_cast<TestAllocator*>(self);
  if (block != nullptr && a->live_.count(block) == 0) {
    ADD_FAILURE() << "reallocate of a block this allocator does not own";
    return nullptr;
  }
  // An injected failure leaves the old block allocated and recorded, as a failed realloc would.
  if (a->ShouldFail()) return nullptr;
  const size_t oldSize = block != nullptr ? a->live_[block] : 0;
  // Erased first because realloc may free the old address; the entry is put back if realloc fails.
  if (block != nullptr) a->live_.erase(block);
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  if (grown == nullptr) {
    if (block != nullptr) a->live_[block] = oldSize;
    return nullptr;
  }
  a->live_[grown] = size;
  return grown;
}

void TestAllocator::Free(void* self, void* block) {
  auto* a = static_cast<TestAllocator*>(self);
  if (block == nullptr) return;
  auto it = a->live_.find(block);
  if (it == a->live_.end()) {
    ADD_FAILURE() << "free of a block this allocator does not own (double free?)";
    // The pointer is not passed to std::free, so the test can go on after the reported failure.
    return;
  }
  a->live_.erase(it);
  ++a->frees_;
  std::free(block);
}

TestContext::TestContext(const ContextCallbacks* files) {
  ContextCallbacks callbacks = files != nullptr ? *files : ContextCallbacks{};
  const ContextCallbacks memory = allocator_.Callbacks();
  // Only the memory members are replaced; file callbacks supplied by the caller stay in place.
  callbacks.memoryUserData = memory.memoryUserData;
  callbacks.allocate = memory.allocate;
  callbacks.reallocate = memory.reallocate;
  callbacks.release = memory.release;
  const uint32_t version = ORX_INTERFACE_VERSION;
  EXPECT_EQ(ORX_Initialize(&version, &callbacks, &context_), ORX_OK);
}

TestContext::~TestContext() {
  if (context_ != nullptr) {
    // Checked before termination, while the context's own block is still live and discounted by
    // liveBlocks(). The allocator is a member, so it outlives the ORX_Terminate call.
    EXPECT_EQ(liveBlocks(), 0u) << "blocks left allocated on the test context";
    ORX_Terminate(context_);
  }
}

namespace {

struct FailureRuns {
  uint64_t failing = 0;   // runs that met a failure
  uint64_t absorbed = 0;  // of those, runs that succeeded all the same
};

// Fails allocation 1, 2, ... in turn until a run meets no failure, checking that each run
// leaves no block behind and that the last one succeeds. Unless failures may be absorbed, a
// run that met one must report it, and the first that does not (or leaks) ends the loop.
FailureRuns RunUnderAllocationFailures(TestContext& context,
                                       const std::function<OrxStatus(Context*)>& op,
                                       uint64_t limit, bool mayAbsorb) {
  TestAllocator& allocator = context.allocator();
  // Blocks that exist beforehand, such as the context, belong to the baseline, so a clean run
  // returns to this number rather than to zero.
  const size_t baseline = allocator.liveBlocks();
  FailureRuns runs;
  // An operation making three allocations fails at n = 1, 2 and 3; the run with n = 4 triggers
  // nothing, must succeed, and leaves failing at 3.
  for (uint64_t n = 1; n <= limit; ++n) {
    allocator.FailAt(n);
    const OrxStatus status = op(context.get());
    // Read before disarming, since FailAt(0) resets the flag.
    const bool triggered = allocator.failureTriggered();
    allocator.FailAt(0);
    EXPECT_EQ(allocator.liveBlocks(), baseline) << "after failing allocation " << n;
    if (!triggered) {
      EXPECT_EQ(status, ORX_OK) << "the run without a failure should succeed";
      return runs;
    }
    runs.failing = n;
    if (status == ORX_OK) ++runs.absorbed;
    if (mayAbsorb) continue;
    EXPECT_NE(status, ORX_OK) << "failing allocation " << n << " was reported as success";
    // A leaked block would make later runs miss the baseline as well, so the loop stops at the
    // first one.
    if (allocator.liveBlocks() != baseline || status == ORX_OK) return runs;
  }
  ADD_FAILURE() << "no run completed within " << limit << " allocations";
  return runs;
}

}  // namespace

void ExpectNoContext(const std::function<OrxStatus(Context*)>& op,
                     const std::function<void()>& outputs, OrxStatus expected, const char* file,
                     int line) {
  ::testing::ScopedTrace trace(file, line, "called without a context");
  EXPECT_EQ(op(nullptr), expected);
  // An empty std::function throws when called, hence the test. The trace is still in scope, so
  // failures inside outputs also name the caller's line.
  if (outputs) outputs();
}

uint64_t ExpectCleanUnderAllocationFailures(TestContext& context,
                                            const std::function<OrxStatus(Context*)>& op,
                                            uint64_t limit) {
  return RunUnderAllocationFailures(context, op, limit, false).failing;
}

uint64_t ExpectCleanOrCorrectUnderAllocationFailures(
    TestContext& context, const std::function<OrxStatus(Context*)>& op, uint64_t limit) {
  return RunUnderAllocationFailures(context, op, limit, true).absorbed;
}

}  // namespace orx::test
