// Element lists from chains of profile mappings: for each mapping the join to the one before
// it, then the elements of its own data.
#ifndef ORX_XFORM_ELEMENT_BUILDER_H
#define ORX_XFORM_ELEMENT_BUILDER_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "xform/element_list.h"
#include "xform/mapping.h"

namespace orx {

// Marks what an appender wrote from the list's count up to index, and counts it.
void AdoptElements(ElementList* list, int32_t index);

// The matrix/TRC appender of a mapping's own elements: the transform's, or PostScript's,
// which writes every precision as 8 and knows no gamut-check mapping.
enum class MatrixTrcForm { kTransform, kPostScript };
// The elements of one mapping's own data at *index, by its method (1180 for another).
OrxStatus AppendMappingOwnElements(Context* context, ElementList* list, int32_t* index,
                                   const ProfileMapping& m, uint32_t flags,
                                   ProfileRecord* previousProfile, MatrixTrcForm form);

// On success *out owns a new list; on failure *out is null and nothing is left allocated. The
// mapping records are read, never changed.
OrxStatus BuildElementList(Context* context, ElementList** out,
                           const ProfileMapping* const* mappings, uint16_t count,
                           uint32_t flags);
// The list of the nested neutral-axis transform: the last mapping's elements are replaced by a
// join to 'Lab ' and the neutral tail. The neutral curve, when given, passes to the list (or
// is freed on failure).
OrxStatus BuildNeutralElementList(Context* context, ElementList** out,
                                  const ProfileMapping* const* mappings, uint16_t count,
                                  uint32_t flags, void* neutralCurve, uint32_t entries,
                                  uint16_t bytesPerEntry);

}  // namespace orx

#endif  // ORX_XFORM_ELEMENT_BUILDER_H
