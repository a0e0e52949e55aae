// The elements of lookup-table mappings.
#include "xform/lut_elements.h"

namespace orx {

OrxStatus AppendLutElements(Context*, ElementList*, int32_t*, ProfileRecord*, MappingView,
                            uint32_t, uint32_t) {
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

}  // namespace orx
