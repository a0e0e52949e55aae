// Closing profiles.
#include "frame/context.h"
#include "profile/profile.h"

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_CloseProfile(Context* context, ProfileRecord* profile) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->callerMade == kCallerMadeMarker) {
    Release(context, profile->directory);
    Release(context, profile);
    return ORX_OK;
  }
  Release(context, profile->directory);
  Release(context, profile->data);
  if (profile->stream != nullptr) {
    (void)context->closeFile(context, context->fileUserData, profile->stream);
  }
  Release(context, profile);
  return ORX_OK;
}

ORX_API OrxStatus ORXCloseProfile(ProfileRecord* profile) {
  return ORX_CloseProfile(DefaultContext(), profile);
}

}  // extern "C"
