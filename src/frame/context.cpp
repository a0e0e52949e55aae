// Context creation and destruction, and the library information record.
#include "frame/context.h"

#include <cstring>

#include "frame/paired_forms.h"

using namespace orx;

namespace orx {

// A null result means that the context was null, the size exceeded 32 bits or the allocator gave
// nothing; the block is only cleared once it exists.
void* AllocateZeroed(Context* context, uint64_t size) {
  void* block = Allocate(context, size);
  if (block != nullptr && size != 0) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

}  // namespace orx

namespace {

template <typename Fn>
Fn OrDefault(Fn given, Fn fallback) {
  return given != nullptr ? given : fallback;
}

}  // namespace

extern "C" {

ORX_API OrxStatus ORX_Initialize(const uint32_t* version, const ContextCallbacks* callbacks,
                                 Context** out) {
  if (version == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // Older interface versions are accepted and newer ones refused. The version is judged before out
  // is looked at, so a bad version is reported even when out is null.
  if (*version > ORX_INTERFACE_VERSION) return ORX_ERR_INTERFACE_VERSION;
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;

  void* memoryUserData = callbacks != nullptr ? callbacks->memoryUserData : nullptr;
  // The allocator has to be chosen before any context exists, because the context's own block
  // comes from it, with the caller's user data.
  OrxAllocFn allocate = callbacks != nullptr ? OrDefault(callbacks->allocate, &DefaultAlloc)
                                             : &DefaultAlloc;
  auto* context = static_cast<Context*>(allocate(memoryUserData, sizeof(Context)));
  if (context == nullptr) return ORX_ERR_NO_MEMORY;

  // Zero-initialised, so a null callbacks pointer acts like a record whose slots are all null and
  // the assignments below need no second case.
  ContextCallbacks given{};
  if (callbacks != nullptr) given = *callbacks;
  context->memoryUserData = given.memoryUserData;
  context->allocate = allocate;
  // Slots fall back one by one. A caller who supplies allocate must therefore supply matching
  // reallocate and release too, since the defaults hand the block to the C heap.
  context->reallocate = OrDefault(given.reallocate, &DefaultRealloc);
  context->release = OrDefault(given.release, &DefaultFree);
  context->fileUserData = given.fileUserData;
  context->openFile = OrDefault(given.openFile, &DefaultOpenFile);
  context->closeFile = OrDefault(given.closeFile, &DefaultCloseFile);
  context->deleteFile = OrDefault(given.deleteFile, &DefaultDeleteFile);
  context->readFile = OrDefault(given.readFile, &DefaultReadFile);
  context->writeFile = OrDefault(given.writeFile, &DefaultWriteFile);
  context->seekFile = OrDefault(given.seekFile, &DefaultSeekFile);
  context->tellFile = OrDefault(given.tellFile, &DefaultTellFile);
  context->mmxAllowed = -1;
  context->specialKernelsForbidden = 0;
  // Keeps the version the caller asked for, which may be lower than the library's own.
  context->interfaceVersion = *version;
  *out = context;
  return ORX_OK;
}

ORX_API OrxStatus ORX_Terminate(Context* context) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // Frees the context block alone. Blocks obtained through the context must be released earlier,
  // because Release reads its callback from the context.
  context->release(context->memoryUserData, context);
  return ORX_OK;
}

// Checks the version and creates nothing: the plain forms work on the default context, which
// DllMain makes at the first process attach.
ORX_API OrxStatus ORXInitialize(const uint32_t* version) {
  if (version == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (*version > ORX_INTERFACE_VERSION) return ORX_ERR_INTERFACE_VERSION;
  return ORX_OK;
}

// The default context belongs to the entry point; the plain form frees nothing.
ORX_API OrxStatus ORXTerminate(void) { return ORX_OK; }

ORX_API OrxStatus ORX_GetNOVIXInfo(Context* context, LibraryInfo* info) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (info == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // Reports the library's version, not the one stored in the context.
  info->interfaceVersion = ORX_INTERFACE_VERSION;
  std::memcpy(info->name, "NOVIX", 6);  // the rest of the name field stays as the caller had it
  for (uint32_t& word : info->reserved) word = 0xFFFFFFFFu;
  return ORX_OK;
}

ORX_PLAIN_FORM(GetNOVIXInfo, (LibraryInfo* info), info)

}  // extern "C"
