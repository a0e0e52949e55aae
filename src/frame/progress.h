// Progress reporters of device-link creation: objects allocated on a context that turn work
// done into a percentage of work remaining and report it through the caller's callback.
#ifndef ORX_FRAME_PROGRESS_H
#define ORX_FRAME_PROGRESS_H

#include <cstddef>
#include <cstdint>

#include "frame/library_api.h"

namespace orx {

class ObjectRoot {};

// Ties an object to the context whose callbacks allocated it. Objects are destroyed by their
// virtual destructor and then released with operator delete (pointer, context).
class ContextObject : public virtual ObjectRoot {
 public:
  explicit ContextObject(Context* context) : context_(context) {}
  virtual ~ContextObject() = 0;

  // Null for a null context or a failed allocation; the block's address is kept in front of
  // the object.
  static void* operator new(size_t size, Context* context) noexcept;
  static void operator delete(void* object, Context* context) noexcept;
  // Objects of this family are never released by a plain delete; their context frees them.
  static void operator delete(void*) noexcept {}

  Context* context() const { return context_; }

 private:
  Context* context_;
};

class ProgressReporter : public virtual ContextObject {
 public:
  explicit ProgressReporter(Context* context) : ContextObject(context) {}
  ~ProgressReporter() override = default;

  // Without a callback 0; otherwise calls it; an answer of -1 gives 1200.
  OrxStatus Report();
  int32_t GetLastAnswer() const { return lastAnswer_; }
  int32_t percentage() const { return percentage_; }

 protected:
  ProgressCallback callback_ = nullptr;
  void* userData_ = nullptr;
  int32_t percentage_ = 0;
  int32_t lastAnswer_ = 0;
};

class StepProgressReporter : public ProgressReporter {
 public:
  explicit StepProgressReporter(Context* context)
      : ContextObject(context), ProgressReporter(context) {}
  ~StepProgressReporter() override = default;

  void SetCallback(ProgressCallback callback, void* userData, uint32_t flags);
  void SetFlags(uint32_t flags) { flags_ = flags; }
  void SetTotal(uint32_t n) { total_ = remaining_ = n; }
  void Step(uint32_t n);

  uint32_t total() const { return total_; }
  uint32_t remaining() const { return remaining_; }

 private:
  uint32_t total_ = 0;
  uint32_t remaining_ = 0;
  uint32_t flags_ = 0;
};

}  // namespace orx

#endif  // ORX_FRAME_PROGRESS_H
