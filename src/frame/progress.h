// Progress reporters of device-link creation: objects allocated on a context that turn work
// done into a percentage of work remaining and report it through the caller's callback.
#ifndef ORX_FRAME_PROGRESS_H
#define ORX_FRAME_PROGRESS_H

#include <cstddef>
#include <cstdint>

#include "frame/library_api.h"

namespace orx {

class ObjectRoot {};

// Ties an object to the context whose callbacks allocated it. Objects are made with
// new (context) and destroyed by Destroy, which ContextObjectPtr calls: a plain delete does
// not compile outside the family, since the block must go back through the context.
class ContextObject : public virtual ObjectRoot {
 public:
  explicit ContextObject(Context* context) : context_(context) {}
  virtual ~ContextObject() = 0;

  // Null for a null context or a failed allocation; the block's address is kept in front of
  // the object.
  static void* operator new(size_t size, Context* context) noexcept;
  static void operator delete(void* object, Context* context) noexcept;

  // Runs the object's destructor and frees its block through its context; null does nothing.
  static void Destroy(ContextObject* object) noexcept;

  Context* context() const { return context_; }

 protected:
  // Reached only from the virtual destructors; Destroy frees the block instead. Protected,
  // so that a delete expression outside the family is refused.
  static void operator delete(void*) noexcept {}

 private:
  Context* context_;
};

// Owns one object of the family until released or handed on.
template <typename T>
class ContextObjectPtr {
 public:
  ContextObjectPtr() = default;
  explicit ContextObjectPtr(T* object) : object_(object) {}
  ContextObjectPtr(const ContextObjectPtr&) = delete;
  ContextObjectPtr& operator=(const ContextObjectPtr&) = delete;
  ContextObjectPtr(ContextObjectPtr&& other) noexcept : object_(other.release()) {}
  ContextObjectPtr& operator=(ContextObjectPtr&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~ContextObjectPtr() { ContextObject::Destroy(object_); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset(T* object = nullptr) {
    ContextObject::Destroy(object_);
    object_ = object;
  }
  T* release() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  T* object_ = nullptr;
};

// A T built on the context, its constructor given the context first; empty when the
// allocation fails.
template <typename T, typename... Args>
ContextObjectPtr<T> MakeContextObject(Context* context, Args&&... args) {
  return ContextObjectPtr<T>(new (context) T(context, static_cast<Args&&>(args)...));
}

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
