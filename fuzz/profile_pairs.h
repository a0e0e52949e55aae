// Inputs read as two profiles: a big-endian length word, the first image, then the second
// image (the rest). Both are opened read-only from memory, and transforms and device links
// are made from them and from two profiles the target builds, and colours matched through
// each. The first image's reserved header bytes say what is made (see Controls in
// profile_pairs.cpp): a chain of mappings, the creators with a proofing target, or a link.
#ifndef ORX_FUZZ_PROFILE_PAIRS_H
#define ORX_FUZZ_PROFILE_PAIRS_H

#include <cstddef>
#include <cstdint>

#include "frame/context.h"

namespace orx::fuzz {

// The reserved bytes of the first image's header that hold an input's controls.
inline constexpr size_t kControlBytes = 28;

// A pair has its first image's 'acsp' at 4 + 36. A single profile has its platform word there,
// which is never 'acsp', so single profiles keep their own paths.
bool IsProfilePair(const uint8_t* data, size_t size);

// Statuses are not judged: only crashes, reads out of bounds, leaks and hangs count.
void ExerciseProfilePair(Context* context, const uint8_t* data, size_t size);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_PROFILE_PAIRS_H
