// The readers the fuzz target asks of every profile it opens, beyond the tag reads: the
// private tags and their rebuilders, classification and the lookup-table, colorant and
// tone-curve loaders, tag texts, named colours, validation and the header readers.
#ifndef ORX_FUZZ_PROFILE_READERS_H
#define ORX_FUZZ_PROFILE_READERS_H

#include <cstdint>

#include "frame/context.h"
#include "profile/profile.h"

namespace orx::fuzz {

// Reads what the profile holds; a read-write profile is then written to and read again.
// Statuses are not judged: only crashes, reads out of bounds and leaks count.
void ExerciseProfileReaders(Context* context, ProfileRecord* profile, uint32_t mode);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_PROFILE_READERS_H
