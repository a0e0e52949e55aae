// Template profiles.
#include "profile/profile.h"

namespace orx {

OrxStatus OpenMonitorTemplate(Context* context, const MonitorDescription* description,
                              ProfileRecord** out) {
  if (out != nullptr) *out = nullptr;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (description == nullptr) return ORX_ERR_MISSING_DATA;
  // Monitor templates are not built yet: a description without a file name is refused.
  return ORX_ERR_NOT_SUPPORTED;
}

}  // namespace orx
