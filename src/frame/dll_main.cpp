// The process-wide default context and the entry point that keeps it.
#include "frame/context.h"

namespace orx {
namespace {

Context* gDefaultContext = nullptr;
uint32_t gAttachCount = 0;
void* gModuleHandle = nullptr;  // stored at each attach; nothing reads it

}  // namespace

Context* DefaultContext() { return gDefaultContext; }
uint32_t AttachCount() { return gAttachCount; }

int32_t DllMain(void* instance, uint32_t reason, void* /*reserved*/) {
  switch (reason) {
    case kDllProcessAttach: {
      gModuleHandle = instance;
      if (gAttachCount != 0) {
        ++gAttachCount;
        return 1;
      }
      gAttachCount = 1;
      const uint32_t version = ORX_INTERFACE_VERSION;
      return ORX_Initialize(&version, nullptr, &gDefaultContext) == ORX_OK ? 1 : 0;
    }
    case kDllProcessDetach: {
      if (gAttachCount == 0) return 1;
      if (--gAttachCount != 0) return 1;
      const OrxStatus status = ORX_Terminate(gDefaultContext);
      gDefaultContext = nullptr;
      return status == ORX_OK ? 1 : 0;
    }
    default:
      return 1;
  }
}

}  // namespace orx
