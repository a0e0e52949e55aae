// Load-time glue: the shared object's constructor and destructor play the roles of the
// process attach and detach notifications. A failed attach cannot fail a load here; the
// plain export forms then find no default context and answer 1680.
#include "frame/context.h"

extern "C" void* __dso_handle;  // NOLINT(bugprone-reserved-identifier): the module's own handle

namespace {

__attribute__((constructor)) void OrxProcessAttach() {
  (void)orx::DllMain(&__dso_handle, orx::kDllProcessAttach, nullptr);
}

__attribute__((destructor)) void OrxProcessDetach() {
  (void)orx::DllMain(&__dso_handle, orx::kDllProcessDetach, nullptr);
}

}  // namespace
