// A counting allocator for contexts under test: counts live blocks and can fail the Nth
// allocation (reallocations count as allocations). Also the checks every operation meets
// without a context and under failing allocations.
#ifndef ORX_TESTS_SUPPORT_TEST_ALLOC_H
#define ORX_TESTS_SUPPORT_TEST_ALLOC_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "frame/library_api.h"

namespace orx::test {

class TestAllocator {
 public:
  TestAllocator() = default;
  TestAllocator(const TestAllocator&) = delete;
  TestAllocator& operator=(const TestAllocator&) = delete;
  ~TestAllocator();

  // Fail the nth allocation counted from now (1 = the next one); 0 fails none.
  void FailAt(uint64_t n);
  // Fail every allocation from the nth on.
  void FailFrom(uint64_t n);
  bool failureTriggered() const { return triggered_; }
  size_t liveBlocks() const { return live_.size(); }
  uint64_t allocations() const { return count_; }
  uint64_t frees() const { return frees_; }
  size_t BlockSize(const void* block) const;
  bool IsLive(const void* block) const { return live_.count(block) != 0; }

  // The memory callbacks of this allocator; file callbacks null (defaults).
  ContextCallbacks Callbacks();

  static void* Alloc(void* self, uint32_t size);
  static void* Realloc(void* self, void* block, uint32_t size);
  static void Free(void* self, void* block);

 private:
  bool ShouldFail();
  std::unordered_map<const void*, size_t> live_;
  uint64_t count_ = 0;
  uint64_t frees_ = 0;
  uint64_t failAt_ = 0;
  bool failOnward_ = false;
  bool triggered_ = false;
};

// A context on a TestAllocator (and optionally caller file callbacks), terminated at the end.
class TestContext {
 public:
  explicit TestContext(const ContextCallbacks* files = nullptr);
  ~TestContext();
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  Context* get() const { return context_; }
  operator Context*() const { return context_; }
  Context* operator->() const { return context_; }
  TestAllocator& allocator() { return allocator_; }
  // Blocks live besides the context itself.
  size_t liveBlocks() const { return allocator_.liveBlocks() - (context_ != nullptr ? 1 : 0); }

 private:
  TestAllocator allocator_;
  Context* context_ = nullptr;
};

// Calls op with a null context, which it must refuse with `expected` (ORX_ERR_NO_CONTEXT
// unless the operation answers another); `outputs`, when given, then checks what the refused
// call had to leave untouched or null. A failure names the line of the caller.
void ExpectNoContext(const std::function<OrxStatus(Context*)>& op,
                     const std::function<void()>& outputs = nullptr,
                     OrxStatus expected = ORX_ERR_NO_CONTEXT, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE());

// Runs op with allocation N failing, N = 1, 2, ... until a run meets no failure. Each failing
// run must return a non-zero status and leave no block allocated; the last run must succeed.
// op must release whatever its successful run created. Returns the number of failing runs.
uint64_t ExpectCleanUnderAllocationFailures(TestContext& context,
                                            const std::function<OrxStatus(Context*)>& op,
                                            uint64_t limit = 100000);

// The same for operations that may absorb a failure, as the read-only probe of a read-write
// open gives up on a failed allocation as on a missing file and the open goes on: a run that
// meets a failure reports it or succeeds, and op checks its result itself when it succeeds.
// Returns the runs that succeeded that way.
uint64_t ExpectCleanOrCorrectUnderAllocationFailures(
    TestContext& context, const std::function<OrxStatus(Context*)>& op, uint64_t limit = 100000);

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_TEST_ALLOC_H
