// The elements of a mapping built on a lookup-table tag: curves, grid and matrix of 'mft1' and
// 'mft2' tags, and the curve sets, grid and matrix of 'mAB ' and 'mBA ' tags, with 11-bit
// precision beside an XYZ side.
#ifndef ORX_XFORM_LUT_ELEMENTS_H
#define ORX_XFORM_LUT_ELEMENTS_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/profile.h"
#include "xform/element_list.h"
#include "xform/lut_readers.h"
#include "xform/mapping.h"

namespace orx {

// How a grid's Lab values are encoded, for the requantisation of the preparation pass.
enum GridLabEncoding : uint16_t {
  kGridLabNone = 0,
  kGridLabMft2Output = 1,
  kGridLabMft2Input = 2,
  kGridLabAToB16Output = 3,
  kGridLabBToA16Input = 4,
  kGridLab8BitOutput = 0xFFFF,  // 'mft1' or 8-bit 'mAB '
};

// outputIsXyz and inputIsXyz: the mapping's output or input space is 'XYZ '. On failure every
// table read in the call is freed, also those already in elements past the list's count.
OrxStatus AppendLutElements(Context* context, ElementList* list, int32_t* index,
                            ProfileRecord* profile, MappingView view, uint32_t outputIsXyz,
                            uint32_t inputIsXyz);
// 'mft2' with an XYZ side.
OrxStatus AppendLut16XyzElements(Context* context, ElementList* list, int32_t* index,
                                 ProfileRecord* profile, MappingView view, uint32_t outputIsXyz,
                                 uint32_t inputIsXyz);
OrxStatus AppendLutAtoBElements(Context* context, ElementList* list, int32_t* index,
                                ProfileRecord* profile, MappingView view, uint32_t outputIsXyz,
                                uint32_t inputIsXyz);
// 'mAB ' and 'mBA ' with a 16-bit grid and an XYZ side.
OrxStatus AppendLutAtoBXyzElements(Context* context, ElementList* list, int32_t* index,
                                   ProfileRecord* profile, MappingView view,
                                   uint32_t outputIsXyz, uint32_t inputIsXyz);

// -1 when every curve of the set is the identity by its gammas and parameters (an empty set
// too); its table is not looked at.
int32_t IsIdentityCurveSet(const LutCurveSet& set);

}  // namespace orx

#endif  // ORX_XFORM_LUT_ELEMENTS_H
