// What each side of a join between two mappings brings to it: its white point, its viewing
// conditions, and for profiles built on colorants the matrix from device RGB to XYZ.
#ifndef ORX_XFORM_WHITE_POINTS_H
#define ORX_XFORM_WHITE_POINTS_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/profile.h"
#include "xform/element_list.h"
#include "xform/mapping.h"

namespace orx {

// The media white before chromatic adaptation: chad^-1 x the header illuminant (Y about 100).
OrxStatus GetUnadaptedWhitePoint(Context* context, ProfileRecord* profile, const float chad[9],
                                 float white[3]);

// tableBased: the mapping is built on a table tag or a private sequence. connectionSpace: the
// space of the mapping's side that faces the join. flags: the transform's flags.
OrxStatus GetViewingConditions(Context* context, uint32_t tableBased, ProfileRecord* profile,
                               uint32_t connectionSpace, float white[3],
                               ViewingConditions* conditions, uint32_t flags);

// Device RGB to XYZ (Y about 1) for a matrix/TRC mapping, inverted for directions 3 and 5;
// the matrix and offsets of its table tag for any other method.
OrxStatus GetColorantMatrix(Context* context, ProfileRecord* profile, MappingView view,
                            float matrix[9], float offsets[3], uint32_t flags);

}  // namespace orx

#endif  // ORX_XFORM_WHITE_POINTS_H
