// Joins between mappings in a connection space, and the preset matrices they are built from.
#include "xform/connection_join.h"

namespace orx {

OrxStatus AppendConnectionPresetElement(ElementList*, int32_t*, const float*, const float*,
                                        int32_t, const float*) {
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

}  // namespace orx
