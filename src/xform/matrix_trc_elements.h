// The elements of mappings built on colorants and tone curves, and of gray mappings built on
// one tone curve.
#ifndef ORX_XFORM_MATRIX_TRC_ELEMENTS_H
#define ORX_XFORM_MATRIX_TRC_ELEMENTS_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/profile.h"
#include "xform/element_list.h"
#include "xform/mapping.h"

namespace orx {

// When the slot at *index carries a connection subtype, writes that preset matrix instead
// (AppendConnectionPresetElement, which needs no context); whiteA, whiteB, select and matrix
// serve only that path.
OrxStatus AppendMatrixTrcElements(Context* context, ElementList* list, int32_t* index,
                                  ProfileRecord* profile, MappingView view, uint32_t flags,
                                  const float whiteA[3], const float whiteB[3], int32_t select,
                                  const float matrix[9]);
OrxStatus AppendMatrixTrcGamutElements(Context* context, ElementList* list, int32_t* index,
                                       ProfileRecord* profile, MappingView view, uint32_t flags);
// The PostScript form: every precision 8.
OrxStatus AppendMatrixTrcElementsPs(Context* context, ElementList* list, int32_t* index,
                                    ProfileRecord* profile, MappingView view, uint32_t flags);
OrxStatus AppendGrayTrcElements(Context* context, ElementList* list, int32_t* index,
                                ProfileRecord* profile, MappingView view, uint32_t flags,
                                uint32_t inputSpace, uint32_t outputSpace);
// The table, when given, passes to the appender: it ends in an element or is freed.
OrxStatus AppendNeutralTailElements(Context* context, ElementList* list, int32_t* index,
                                    ProfileRecord* profile, MappingView view, uint32_t flags,
                                    uint32_t inputSpace, uint32_t outputSpace,
                                    void* neutralTable, uint16_t entries,
                                    uint16_t bytesPerEntry);

}  // namespace orx

#endif  // ORX_XFORM_MATRIX_TRC_ELEMENTS_H
