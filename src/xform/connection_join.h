// The elements between two consecutive mappings that meet in a connection space: 'Lab ',
// 'XYZ ', 'RGB ' (fixed by two preset matrices) or 'QRGB' (the private RGB space).
#ifndef ORX_XFORM_CONNECTION_JOIN_H
#define ORX_XFORM_CONNECTION_JOIN_H

#include <cstdint>

#include "frame/library_api.h"
#include "xform/element_list.h"

namespace orx {

// Side 1 is the mapping before the join, side 2 the one after; the methods are theirs. The
// index is written back only on success.
OrxStatus AppendPcsConnectionElements(ElementList* list, int32_t* index, uint32_t fromSpace,
                                      uint32_t toSpace, const float white1[3],
                                      const float white2[3], ViewingConditions* conditions1,
                                      ViewingConditions* conditions2, uint32_t method1,
                                      uint32_t method2, uint32_t flags);

// The preset connection matrices, by the connection subtype (1 to 6) of the slot at *index:
// one type-0 element of precisions 11 and encoding 3. Subtype 1 with select -1 is private RGB
// of white A to XYZ, with select 0 XYZ to private RGB of white B; 2 private RGB of white B to
// white-relative XYZ; 3 white-relative XYZ to private RGB of white A; 4, 5, 6 the matrix given,
// with 8-bit input and output, input, or output. Any other subtype gives 1180, a white whose
// private RGB matrix cannot be built (Y of 0) 1660; nothing is written then.
OrxStatus AppendConnectionPresetElement(ElementList* list, int32_t* index, const float whiteA[3],
                                        const float whiteB[3], int32_t select,
                                        const float matrix[9]);

}  // namespace orx

#endif  // ORX_XFORM_CONNECTION_JOIN_H
