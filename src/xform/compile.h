// Compilation of a prepared element list into a transform: one stage per active element, by
// the installer of its element type on the 8-bit or the 11-bit path, and the collapse of the
// finished pipeline into one sampled table when the caller asks for it.
#ifndef ORX_XFORM_COMPILE_H
#define ORX_XFORM_COMPILE_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "xform/element_list.h"
#include "record/xform.h"

namespace orx {

// A collapse pays off only for a pipeline that costs at least this much (the sum of the
// element types' weights).
inline constexpr uint32_t kMinCollapseCost = 3;

// The 8-bit integer and float pipelines; with flag 16 it returns 0 and touches nothing.
// *transform is filled when it points to a record, else a new record is allocated; on
// success it holds the transform, on failure it is disposed of and *transform is null.
// *lastIndex is the number of elements done (0 before the first), so that after a failure
// FreeElementData(list, *lastIndex) frees exactly the tables no stage took. The progress
// callback and its user data are not called.
OrxStatus CompileElementList8(Context* context, ElementList* list, XformRecord** transform,
                              ProgressCallback progress, void* userData, uint32_t flags,
                              int32_t* lastIndex);
// The 11-bit path (flag 16); without flag 16 it returns 0 and touches nothing.
OrxStatus CompileElementList11(Context* context, ElementList* list, XformRecord** transform,
                               ProgressCallback progress, void* userData, uint32_t flags,
                               int32_t* lastIndex);

// Replace the transform's stages by one table sampled from them: 8-bit on packed pixels (or
// the direct RGB table with flag 1), or 16-bit for the 11-bit path and XYZ ends. threeInputs
// is the transform's three-input marker, flags the caller's flags.
OrxStatus CollapseXformToClut8(Context* context, XformRecord** transform, uint32_t threeInputs,
                               uint32_t flags);
OrxStatus CollapseXformToClut16(Context* context, XformRecord** transform, uint32_t threeInputs,
                                uint32_t flags);

}  // namespace orx

#endif  // ORX_XFORM_COMPILE_H
