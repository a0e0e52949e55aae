// Internal services of the library frame: default callbacks, the default context and the
// allocation helpers every subsystem uses.
#ifndef ORX_FRAME_CONTEXT_H
#define ORX_FRAME_CONTEXT_H

#include <cstdint>
#include <cstdio>

#include "frame/library_api.h"

namespace orx {

// Default callbacks, installed by ORX_Initialize for every null slot.
void* DefaultAlloc(void* userData, uint32_t size);
void* DefaultRealloc(void* userData, void* block, uint32_t size);
void DefaultFree(void* userData, void* block);
void* DefaultOpenFile(Context* context, void* userData, ProfileLocation* location, const char* mode);
int32_t DefaultCloseFile(Context* context, void* userData, void* stream);
int32_t DefaultDeleteFile(Context* context, void* userData, ProfileLocation* location);
uint32_t DefaultReadFile(Context* context, void* userData, void* buffer, uint32_t itemSize,
                         uint32_t itemCount, void* stream);
uint32_t DefaultWriteFile(Context* context, void* userData, const void* buffer, uint32_t itemSize,
                          uint32_t itemCount, void* stream);
int32_t DefaultSeekFile(Context* context, void* userData, void* stream, int32_t offset,
                        int32_t origin);
int32_t DefaultTellFile(Context* context, void* userData, void* stream);

// The stream handle of the default file callbacks.
struct DefaultFileHandle {
  int32_t openMarker;  // -1 while open; 0 counts as closed
  std::FILE* file;
};

// Process-wide state kept by the entry point.
Context* DefaultContext();
uint32_t AttachCount();

// Windows-style entry point, called by the load-time glue (frame/elf_entry.cpp).
enum : uint32_t {
  kDllProcessDetach = 0,
  kDllProcessAttach = 1,
  kDllThreadAttach = 2,
  kDllThreadDetach = 3
};
int32_t DllMain(void* instance, uint32_t reason, void* reserved);

// Allocation through a context. Sizes above 32 bits are refused rather than truncated.
inline void* Allocate(Context* context, uint64_t size) {
  if (context == nullptr || size > UINT32_MAX) return nullptr;
  return context->allocate(context->memoryUserData, static_cast<uint32_t>(size));
}
inline void* Reallocate(Context* context, void* block, uint64_t size) {
  if (context == nullptr || size > UINT32_MAX) return nullptr;
  return context->reallocate(context->memoryUserData, block, static_cast<uint32_t>(size));
}
inline void Release(Context* context, void* block) {
  if (context != nullptr && block != nullptr) context->release(context->memoryUserData, block);
}
// Zero-filled allocation.
void* AllocateZeroed(Context* context, uint64_t size);

// Owns one block allocated through a context until released or handed on.
class ContextBlock {
 public:
  ContextBlock(Context* context, void* block = nullptr) : context_(context), block_(block) {}
  ContextBlock(const ContextBlock&) = delete;
  ContextBlock& operator=(const ContextBlock&) = delete;
  ~ContextBlock() { Release(context_, block_); }
  void* get() const { return block_; }
  template <typename T>
  T* as() const { return static_cast<T*>(block_); }
  void reset(void* block = nullptr) {
    Release(context_, block_);
    block_ = block;
  }
  void* release() {
    void* b = block_;
    block_ = nullptr;
    return b;
  }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  Context* context_;
  void* block_;
};

// Owns one half-built T on a context until released or handed on; Free(context, object)
// undoes everything that built it, on every exit. The shape of every holder of the library.
template <typename T, void (*Free)(Context*, T*)>
class ContextHolder {
 public:
  ContextHolder(Context* context, T* object) : context_(context), object_(object) {}
  ContextHolder(const ContextHolder&) = delete;
  ContextHolder& operator=(const ContextHolder&) = delete;
  ~ContextHolder() {
    if (object_ != nullptr) Free(context_, object_);
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T* release() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  Context* context_;
  T* object_;
};

}  // namespace orx

#endif  // ORX_FRAME_CONTEXT_H
