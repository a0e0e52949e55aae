// The plain form of an exported operation: the underscore form on the default context.
//   ORX_PLAIN_FORM(OpenProfile, (ProfileLocation* location, ProfileRecord** out, uint32_t mode),
//                  location, out, mode)
// defines ORXOpenProfile(location, out, mode) as ORX_OpenProfile(DefaultContext(), ...).
// Use it at namespace scope inside the extern "C" block that defines the underscore form.
#ifndef ORX_FRAME_PAIRED_FORMS_H
#define ORX_FRAME_PAIRED_FORMS_H

#include "frame/context.h"
#include "frame/library_api.h"

#define ORX_PLAIN_FORM(name, params, ...)                        \
  ORX_API OrxStatus ORX##name params {                           \
    return ORX_##name(::orx::DefaultContext() __VA_OPT__(, ) __VA_ARGS__); \
  }

#endif  // ORX_FRAME_PAIRED_FORMS_H
