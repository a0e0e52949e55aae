// Colours sent through a transform the fuzz target made, by every colour-list and check call
// and a small pixmap of each record form.
#ifndef ORX_FUZZ_COLOR_LISTS_H
#define ORX_FUZZ_COLOR_LISTS_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"

namespace orx::fuzz {

// A matching transform meets the matching calls and a gamut check the check calls (each also
// meets one call of the other kind, which refuses it). `seed` varies the colours. Statuses
// are not judged.
void MatchThrough(Context* context, XformRecord* transform, uint32_t seed);

}  // namespace orx::fuzz

#endif  // ORX_FUZZ_COLOR_LISTS_H
