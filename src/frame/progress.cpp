/*
 * Places objects in blocks obtained from a context's allocator and turns counted work into a
 * percentage of work remaining. StepProgressReporter::SetCallback starts the percentage at 100 and
 * Step recomputes it; neither calls out. Report passes the stored percentage to the callback, so
 * work is counted with Step before Report is called.
 */
#include "frame/progress.h"

#include "frame/context.h"
#include "frame/helpers.h"

namespace orx {

ContextObject::~ContextObject() = default;

void* ContextObject::operator new(size_t size, Context* context) noexcept {
  if (context == nullptr) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(size == 0 ? 1 : size) + sizeof(void*);
  void* block = Allocate(context, bytes);
  if (block == nullptr) return nullptr;
  *static_cast<void**>(block) = block;
  return static_cast<char*>(block) + sizeof(void*);
}

void ContextObject::operator delete(void* object, Context* context) noexcept {
  if (object == nullptr || context == nullptr) return;
  void* block = *reinterpret_cast<void**>(static_cast<char*>(object) - sizeof(void*));
  Release(context, block);
}

void ContextObject::Destroy(ContextObject* object) noexcept {
  if (object == nullptr) return;
  // Read before the destructor runs, because context_ is gone afterwards and the block still has
  // to go back through it.
  Context* context = object->context_;
  // The block starts in front of the complete object, which a base pointer may not address.
  void* complete = dynamic_cast<void*>(object);
  object->~ContextObject();
  operator delete(complete, context);
}

OrxStatus ProgressReporter::Report() {
  if (callback_ == nullptr) return ORX_OK;
  lastAnswer_ = CallProgressCallback(callback_, percentage_, userData_);
  return lastAnswer_ == -1 ? ORX_ERR_CANNOT_COMPLETE : ORX_OK;
}

void StepProgressReporter::SetCallback(ProgressCallback callback, void* userData,
                                       uint32_t flags) {
  callback_ = callback;
  userData_ = userData;
  flags_ = flags;
  percentage_ = 100;
}

void StepProgressReporter::Step(uint32_t n) {
  remaining_ -= n;
  if (total_ == 0) {
    percentage_ = 0;
    return;
  }
  // Adding 0.5 rounds to the nearest percent: with 2 of 3 steps remaining, 66.67 + 0.5 is cut to
  // 67.
  const float p = 100.0f / static_cast<float>(total_) * static_cast<float>(remaining_) + 0.5f;
  // remaining_ can exceed total_ after a wrap; limit before converting.
  percentage_ = p >= 100.0f ? 100 : p <= 0.0f ? 0 : static_cast<int32_t>(p);
}

}  // namespace orx
