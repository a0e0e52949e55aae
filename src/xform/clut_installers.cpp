// The lookup-table installers. The interpolation stages are not in this build yet, so every
// table element is refused rather than left out of a transform.
#include "xform/installers.h"

namespace orx {

OrxStatus AddClut8Stage(Context*, const ClutPayload*, int32_t*, XformRecord*, uint32_t) {
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

OrxStatus AddClut8NonUniformStage(Context*, const ClutPayload*, int32_t*, XformRecord*,
                                  uint32_t) {
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

OrxStatus AddClut16Stage(Context*, const ClutPayload*, int32_t*, XformRecord*, uint32_t) {
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

OrxStatus AddClut16NonUniformStage(Context*, const ClutPayload*, int32_t*, XformRecord*,
                                   uint32_t) {
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

OrxStatus AddClutStage11(Context*, const ClutPayload*, int32_t*, XformRecord*, uint32_t) {
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

}  // namespace orx
