// The PostScript colour space array, rendering dictionary and rendering intent of a profile
// the fuzz target opened.
#ifndef ORX_FUZZ_POSTSCRIPT_H
#define ORX_FUZZ_POSTSCRIPT_H

#include <cstdint>

#include "frame/context.h"
#include "profile/profile.h"

namespace orx::fuzz {

// `choice` picks the rendering intent, binary or hex strings and how short the second
// buffer falls; over many inputs every combination is met. Statuses are not judged.
void ExercisePostScript(Context* context, ProfileRecord* profile, uint32_t choice);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_POSTSCRIPT_H
