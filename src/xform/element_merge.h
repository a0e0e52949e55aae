// The passes that tidy a prepared element list before it is compiled: the gamma fold of the
// direct-RGB shortcut, the merging of neighbours (matrix products, identities dropped, curves
// composed or folded into matrices) and the precision and scale hand-overs between neighbours.
// They drop elements by clearing their active word; a table taken from a dropped element is
// freed at once or handed to exactly one present element.
#ifndef ORX_XFORM_ELEMENT_MERGE_H
#define ORX_XFORM_ELEMENT_MERGE_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "xform/element_list.h"
#include "xform/mapping.h"

namespace orx {

// For a lone mapping on the direct-RGB shortcut: drops the leading matrix and puts the
// mapping's gamma in front of the device table (into the curve that follows the matrix, or as
// a new curve element in a dropped slot before a lookup table). Nothing is done for more than
// one mapping or on the 11-bit path. After ORX_ERR_CANNOT_COMPLETE the matrix may already be
// dropped and the list is to be discarded.
OrxStatus FoldDirectRgbGamma(Context* context, ElementList* list,
                             const ProfileMapping* const* mappings, uint16_t count,
                             uint32_t flags);

// On 0 *table (channels x 2^inputPrecision entries, allocated through the context) belongs to
// the caller; on failure it is null. gamma is unsigned 16.16.
OrxStatus BuildGammaCurveTable(Context* context, uint16_t inputPrecision,
                               uint16_t outputPrecision, uint16_t channels, uint32_t gamma,
                               uint16_t** table);

// Of the flags only kXformFloat is read: on the float path curves are not folded into the
// matrices after them. ORX_ERR_UNSUPPORTED_VARIANT for neighbouring curve tables whose
// precisions do not meet (and neither feeds XYZ).
OrxStatus MergeAdjacentElements(Context* context, ElementList* list, uint32_t flags);

// The precision and encoding hand-overs of the finished row; only a missing context fails.
OrxStatus OptimiseElementList(Context* context, ElementList* list);

}  // namespace orx

#endif  // ORX_XFORM_ELEMENT_MERGE_H
