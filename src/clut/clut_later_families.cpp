// Table families this build does not carry yet: packed records. Their prepares answer 1430, so an
// installer that reaches one fails cleanly with nothing built; applies and disposes keep the
// statuses of their families.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

OrxStatus RefusePrepare(Context* context, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  return ORX_ERR_NOT_SUPPORTED;
}

OrxStatus RefuseApply(Context* context, void* data, OrxStatus missingData) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return missingData;
  return ORX_ERR_NOT_SUPPORTED;
}

// No prepare here builds a block, so one that arrives belongs to a built family: its tag says
// what to free.
OrxStatus DisposeAny(Context* context, void* data, OrxStatus missingData) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return missingData;
  ReleaseClutStage(context, data);
  return ORX_OK;
}

}  // namespace

#define ORX_LATER_PREPARE(name) \
  OrxStatus Prepare##name(Context* c, const void*, void** d) { return RefusePrepare(c, d); }
#define ORX_LATER_APPLY(name, missing) \
  OrxStatus Apply##name(Context* c, void*, void* d, uint16_t) { return RefuseApply(c, d, missing); }
#define ORX_LATER_DISPOSE(name, missing) \
  OrxStatus Dispose##name(Context* c, void* d) { return DisposeAny(c, d, missing); }
#define ORX_LATER_FAMILY(name, applyMissing, disposeMissing) \
  ORX_LATER_PREPARE(name)                                    \
  ORX_LATER_APPLY(name, applyMissing)                        \
  ORX_LATER_DISPOSE(name, disposeMissing)

// Packed records and the packed MMX kernel; their 1-, 3- and 4-input blocks are those of the
// slot families, whose disposes free them.
ORX_LATER_PREPARE(Clut8In1Packed)
ORX_LATER_APPLY(Clut8In1Packed, ORX_ERR_NO_XFORM)
ORX_LATER_APPLY(Clut8In3Packed, ORX_ERR_NO_XFORM)
ORX_LATER_APPLY(Clut8In3Out3Packed, ORX_ERR_NO_XFORM)
ORX_LATER_APPLY(Clut8In3Out3PackedMmx, ORX_ERR_NO_XFORM)
ORX_LATER_PREPARE(Clut8In4Packed)
ORX_LATER_APPLY(Clut8In4Packed, ORX_ERR_NO_XFORM)

// Packed records, 5 to 10 inputs.
#define ORX_LATER_WIDE(n) ORX_LATER_FAMILY(Clut8In##n##Packed, ORX_ERR_NO_XFORM, ORX_ERR_NO_XFORM)
ORX_CLUT_WIDE_INPUTS(ORX_LATER_WIDE)

#undef ORX_LATER_WIDE
#undef ORX_LATER_FAMILY
#undef ORX_LATER_DISPOSE
#undef ORX_LATER_APPLY
#undef ORX_LATER_PREPARE

}  // namespace orx
