// The elements of private sequences.
#include "xform/sequence_elements.h"

namespace orx {

OrxStatus AppendPrivateSequenceElements(Context*, ElementList*, int32_t*, ProfileRecord*,
                                        MappingView, ProfileRecord*, uint32_t) {
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

}  // namespace orx
