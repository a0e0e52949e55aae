// The mappings the fuzz target takes from every profile it opens, and the readers of the
// tables, curves and white points that the element builders run on them.
#ifndef ORX_FUZZ_MAPPING_READERS_H
#define ORX_FUZZ_MAPPING_READERS_H

#include "frame/context.h"
#include "profile/profile.h"

namespace orx::fuzz {

// Every direction and intent: each mapping builds its element list, and each distinct one has
// its tables read, resampled, inverted and regridded as the preparation passes would.
// Statuses are not judged.
void ExerciseMappings(Context* context, ProfileRecord* profile);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_MAPPING_READERS_H
