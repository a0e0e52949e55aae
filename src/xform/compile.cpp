// The compilers: one stage per active element, by its type's installer on the path compiled.
#include "xform/compile.h"

#include "profile/icc_layout.h"
#include "xform/collapse.h"
#include "xform/element_types.h"
#include "record/stage_codes.h"

namespace orx {

namespace {

// The caller's flags without the collapse requests, which the collapse itself acts on, and
// with the private white points that the chain's private flag asks for.
uint32_t WorkingFlags(uint32_t flags, uint32_t privateFlagValue) {
  // The two collapse requests are hidden from the record and the installers; CompileList tests
  // them in the caller's own flags instead. Only a private flag value of 2 adds the private white
  // points.
  uint32_t working = flags & ~uint32_t{kXformDirectRgbTable | kXformCollapse};
  if (privateFlagValue == 2) working |= kXformPrivateWhites;
  return working;
}

// The direction of gamut-check mappings; a chain that ends in one gives a checking transform.
constexpr uint32_t kGamutCheckDirection = 5;

OrxStatus CompileList(Context* context, ElementList* list, XformRecord** out, uint32_t flags,
                      int32_t* lastIndex, bool path11) {
  *lastIndex = 0;
  if (list == nullptr) {
    *out = nullptr;
    return ORX_ERR_MISSING_DATA;
  }
  // The holder takes over the caller's record or a new one and disposes of it on each early return
  // below. *out is cleared next, so no failure leaves the caller a pointer to a disposed record.
  XformHolder transform(context, *out != nullptr ? *out : NewXformRecord(context));
  *out = nullptr;
  if (!transform) return ORX_ERR_NO_MEMORY;

  XformRecord& record = *transform.get();
  const uint32_t working = WorkingFlags(flags, list->privateFlagValue);
  record.repeatCache = nullptr;
  record.stageCount = 0;
  record.threeInputs = 0;
  record.cost = 0;
  record.flags = working;
  record.kind = list->lastDirection == kGamutCheckDirection ? 0 : 1;
  record.largestChannelCount = list->largestChannelCount;
  if (OrxStatus status = SetXformColorSpaces(&record, list->inputSpace, list->outputSpace);
      status != ORX_OK) {
    return status;
  }

  int32_t stageIndex = 0;
  uint32_t cost = 0;
  const int32_t count = list->count < kMaxElements ? list->count : kMaxElements;
  for (int32_t i = 0; i < count; ++i) {
    // A dropped element runs no installer and adds no cost, yet still counts in *lastIndex. If the
    // installer fails at i = 2, *lastIndex stays 2, so that element is not counted as handed over.
    if (list->active[i] != kElementDropped) {
      MappingElement& element = list->elements[i];
      const ElementTypeRow* row = FindElementType(element.type);
      const ElementInstaller install =
          row == nullptr ? nullptr : path11 ? row->path11 : row->path8;
      if (install == nullptr) return ORX_ERR_UNSUPPORTED_VARIANT;
      const uint16_t weight = row->weight;
      const OrxStatus status =
          install(context, &element.payload, &stageIndex, &record, working, element.type);
      if (status != ORX_OK) return status;
      cost += weight;
    }
    *lastIndex = i + 1;
  }
  record.threeInputs = record.inputChannels == 3 ? 1 : 0;
  record.cost = cost;

  // The caller's flags are tested here because working has lost both requests. Weights that sum to
  // 2 leave the stages as they are; a sum of 3 is enough to collapse.
  const bool collapse = (flags & (kXformDirectRgbTable | kXformCollapse)) != 0 &&
                        cost >= kMinCollapseCost && record.inputChannels >= 1;
  if (!collapse) {
    *out = transform.release();
    return ORX_OK;
  }
  // The collapse works through the address of the pointer, so the record leaves the holder first
  // and is disposed of by hand on failure. *lastIndex already equals count, which keeps the list
  // from freeing tables that the stages own.
  XformRecord* collapsed = transform.release();
  const OrxStatus status = CollapseCompiledXform(context, &collapsed, flags);
  if (status != ORX_OK) {
    ORX_DisposeXform(context, collapsed);
    return status;
  }
  *out = collapsed;
  return ORX_OK;
}

}  // namespace

OrxStatus CompileElementList8(Context* context, ElementList* list, XformRecord** transform,
                              ProgressCallback, void*, uint32_t flags, int32_t* lastIndex) {
  if (context == nullptr) {
    *transform = nullptr;
    *lastIndex = 0;
    return ORX_ERR_NO_CONTEXT;
  }
  // Neither *transform nor *lastIndex is written here, so CompileAndFreeList can call this after
  // the 11-bit compiler without losing that one's result.
  if ((flags & kXform11Bit) != 0) return ORX_OK;
  return CompileList(context, list, transform, flags, lastIndex, false);
}

OrxStatus CompileElementList11(Context* context, ElementList* list, XformRecord** transform,
                               ProgressCallback, void*, uint32_t flags, int32_t* lastIndex) {
  if ((flags & kXform11Bit) == 0) return ORX_OK;
  if (context == nullptr) {
    *transform = nullptr;
    *lastIndex = 0;
    return ORX_ERR_NO_CONTEXT;
  }
  return CompileList(context, list, transform, flags, lastIndex, true);
}

}  // namespace orx
