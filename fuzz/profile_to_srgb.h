// Transforms between each profile the target opens and a small sRGB-like profile built in
// memory, with a fixed colour list converted through each.
#ifndef ORX_FUZZ_PROFILE_TO_SRGB_H
#define ORX_FUZZ_PROFILE_TO_SRGB_H

#include <cstdint>

#include "frame/context.h"
#include "profile/profile.h"

namespace orx::fuzz {

// The profile as source to the sRGB-like profile and as destination from it, in one intent:
// the caller varies it over inputs. Statuses are not judged.
void ExerciseSrgbConversions(Context* context, ProfileRecord* profile, uint16_t intent);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_PROFILE_TO_SRGB_H
