// Operations declared for features this build does not carry.
#include "frame/declared_only.h"

extern "C" {

// Expands once per listed name into an underscore form and a plain form. Both are variadic, so
// they accept arguments of whatever signature and read none.
#define ORX_DEFINE_DECLARED_ONLY(name)                                                   \
  ORX_API OrxStatus ORX_##name(Context* /*context*/, ...) { return ORX_ERR_NOT_SUPPORTED; } \
  ORX_API OrxStatus ORX##name(...) { return ORX_ERR_NOT_SUPPORTED; }
ORX_FRAME_DECLARED_ONLY(ORX_DEFINE_DECLARED_ONLY)
#undef ORX_DEFINE_DECLARED_ONLY

}  // extern "C"

namespace orx {

// Built from the same list as the definitions, so table and functions cannot drift apart.
const DeclaredOnlyEntry kFrameDeclaredOnly[] = {
#define ORX_LIST_DECLARED_ONLY(name) {#name, &ORX_##name, &ORX##name},
    ORX_FRAME_DECLARED_ONLY(ORX_LIST_DECLARED_ONLY)
#undef ORX_LIST_DECLARED_ONLY
};
const size_t kFrameDeclaredOnlyCount = sizeof kFrameDeclaredOnly / sizeof kFrameDeclaredOnly[0];

}  // namespace orx
