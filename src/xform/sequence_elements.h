// The elements of a mapping whose data is a private sequence of operations: matrices, curves,
// tables from PI tables, colour-model conversions, hue remapping, black generation and
// under-colour removal.
#ifndef ORX_XFORM_SEQUENCE_ELEMENTS_H
#define ORX_XFORM_SEQUENCE_ELEMENTS_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/profile.h"
#include "xform/element_list.h"
#include "xform/mapping.h"

namespace orx {

// previousProfile: the profile of the mapping before this one (its white faces a connection
// conversion inside the sequence). On failure every table the walk allocated is freed.
OrxStatus AppendPrivateSequenceElements(Context* context, ElementList* list, int32_t* index,
                                        ProfileRecord* profile, MappingView view,
                                        ProfileRecord* previousProfile, uint32_t sequenceId);

}  // namespace orx

#endif  // ORX_XFORM_SEQUENCE_ELEMENTS_H
