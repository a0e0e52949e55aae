// Inputs read as two profiles: a big-endian length word, the first image, then the second
// image (the rest). Both are opened read-only from memory, and transforms are built from their
// mappings and match a few colours.
#ifndef ORX_FUZZ_PROFILE_PAIRS_H
#define ORX_FUZZ_PROFILE_PAIRS_H

#include <cstddef>
#include <cstdint>

#include "frame/context.h"

namespace orx::fuzz {

// A pair has its first image's 'acsp' at 4 + 36. A single profile has its platform word there,
// which is never 'acsp', so single profiles keep their own paths.
bool IsProfilePair(const uint8_t* data, size_t size);

// Statuses are not judged: only crashes, reads out of bounds, leaks and hangs count.
void ExerciseProfilePair(Context* context, const uint8_t* data, size_t size);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_PROFILE_PAIRS_H
