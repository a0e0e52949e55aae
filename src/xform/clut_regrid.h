// Regridding of lookup tables onto grids whose counts the table stages can index by a shift
// and a mask, by multilinear interpolation over the old grid.
#ifndef ORX_XFORM_CLUT_REGRID_H
#define ORX_XFORM_CLUT_REGRID_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"

namespace orx {

// Tables hold grid points with the last input varying fastest, the outputs of one point
// adjacent; values are one byte when bytesPerValue is 1, else two. On 0 *newTable (allocated
// through the context) belongs to the caller and the old table is untouched; on any failure
// *newTable is null. Old counts below 2 are refused with ORX_ERR_BAD_PROFILE, and a new table
// too large for a 32-bit size with ORX_ERR_NO_MEMORY before anything is allocated.
OrxStatus RegridClut(Context* context, const uint16_t* oldGrid, const uint16_t* newGrid,
                     const void* oldTable, uint32_t inputs, uint32_t outputs,
                     uint32_t bytesPerValue, void** newTable);

}  // namespace orx

#endif  // ORX_XFORM_CLUT_REGRID_H
