// Chromatic adaptation and colour appearance across a join, in the private RGB space: colours
// arrive relative to white 1 and leave relative to white 2.
#ifndef ORX_XFORM_ADAPTATION_H
#define ORX_XFORM_ADAPTATION_H

#include <cstdint>

#include "frame/library_api.h"
#include "xform/element_list.h"

namespace orx {

// The chromaticities (x, y, z) of the private RGB primaries, one primary per column. P(W), the
// matrix from XYZ to the private RGB of a white W, is BuildPrimariesMatrix(these, W).
extern const float kPrivatePrimaries[9];

// The answers of CompareViewingConditions for a join that needs an adaptation and one that
// does not.
inline constexpr OrxStatus kAdaptationNeeded = ORX_OK;
inline constexpr OrxStatus kNoAdaptationNeeded = 0xFFFFFFFFu;

// -1 when the join needs no adaptation, 0 when it does, 1180 for method 0 between distinct
// whites without flag 8 or a method above 5. Fills missing luminances and surrounds of both
// records.
OrxStatus CompareViewingConditions(uint32_t tableBased1, uint32_t tableBased2,
                                   const float white1[3], const float white2[3],
                                   ViewingConditions* conditions1,
                                   ViewingConditions* conditions2, uint32_t flags);

// None, one matrix or one appearance element, by the larger adaptation method of the two
// records; 1660 when a white has no private RGB matrix (Y of 0). None of these allocates, so
// none takes a context.
OrxStatus AppendAdaptationElements(ElementList* list, int32_t* index, const float white1[3],
                                   const float white2[3], const ViewingConditions* conditions1,
                                   const ViewingConditions* conditions2);

// A type-0 element of encoding 0, which the neighbour pass leaves unscaled.
OrxStatus AppendMatrixElement(ElementList* list, int32_t* index, const float matrix[9]);

// toXyz: private RGB of white 1 to XYZ; fromXyz: XYZ to private RGB of white 2.
OrxStatus AppendCie94AdaptationElement(ElementList* list, int32_t* index, const float white1[3],
                                       const float white2[3], const float toXyz[9],
                                       const float fromXyz[9],
                                       const ViewingConditions* conditions1,
                                       const ViewingConditions* conditions2);
OrxStatus AppendCam97ConvertElement(ElementList* list, int32_t* index, const float white1[3],
                                    const float white2[3], const float toXyz[9],
                                    const float fromXyz[9], const ViewingConditions* conditions1,
                                    const ViewingConditions* conditions2);
OrxStatus AppendCam02ConvertElement(ElementList* list, int32_t* index, const float white1[3],
                                    const float white2[3], const float toXyz[9],
                                    const float fromXyz[9], const ViewingConditions* conditions1,
                                    const ViewingConditions* conditions2);

}  // namespace orx

#endif  // ORX_XFORM_ADAPTATION_H
