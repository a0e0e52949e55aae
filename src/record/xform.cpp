// The transform record: channel counts, stage slots and disposal.
#include "record/xform.h"

#include "frame/context.h"
#include "frame/paired_forms.h"

namespace orx {

namespace {

// Looks up how many channels a colour space has, fills the stage slots of a transform record and
// tears the record down. Installers share a running index: a successful install writes four
// parallel arrays there, advances the index and copies it into stageCount, which later bounds
// disposal. PrepareAndInstallStage ends in InstallStage, and the exported dispose goes through
// FreeXformRecord, which frees stages and nested record before the record that points to them.
struct SpaceChannels {
  uint32_t space;
  uint16_t channels;
};

constexpr SpaceChannels kSpaceChannels[] = {
    {icc::kSpaceGray, 1},     {icc::kSpaceCmyk, 4},    {Sig("4CLR"), 4},
    {Sig("5CLR"), 5},         {Sig("6CLR"), 6},        {Sig("7CLR"), 7},
    {Sig("8CLR"), 8},         {Sig("9CLR"), 9},        {Sig("ACLR"), 10},
    {space::kGamutCheck, 1},  {icc::kSpaceRgb, 3},     {icc::kSpaceCmy, 3},
    {Sig("3CLR"), 3},         {icc::kSpaceLab, 3},     {icc::kSpaceXyz, 3},
    {icc::kSpaceLuv, 3},      {icc::kSpaceYxy, 3},     {icc::kSpaceYCbCr, 3},
    {icc::kSpaceHls, 3},      {icc::kSpaceHsv, 3},     {space::kPrivateRgb, 3},
    {space::kXyzFloat, 3},
};

// Passes each block to the dispose operation of its own slot. The second loop bound keeps the
// index inside the arrays whatever stageCount holds. The pointers stay as they are; the zeroed
// count is what makes a repeated call do nothing.
void DisposeStageSlots(Context* context, XformRecord* transform) {
  for (uint16_t i = 0; i < transform->stageCount && i < kMaxStages; ++i) {
    if (transform->data[i] != nullptr && transform->dispose[i] != nullptr) {
      transform->dispose[i](context, transform->data[i]);
    }
  }
  transform->stageCount = 0;
}

}  // namespace

uint16_t GetColorSpaceChannelCount(uint32_t colorSpace) {
  for (const SpaceChannels& entry : kSpaceChannels) {
    if (entry.space == colorSpace) return entry.channels;
  }
  return kNoChannelCount;
}

OrxStatus SetXformColorSpaces(XformRecord* transform, uint32_t inputSpace, uint32_t outputSpace) {
  if (transform == nullptr) return ORX_ERR_MISSING_DATA;
  const uint16_t in = GetColorSpaceChannelCount(inputSpace);
  const uint16_t out = GetColorSpaceChannelCount(outputSpace);
  if (in == kNoChannelCount || out == kNoChannelCount) return ORX_ERR_COLOR_SPACE;
  transform->inputSpace = inputSpace;
  transform->outputSpace = outputSpace;
  transform->inputChannels = in;
  transform->outputChannels = out;
  return ORX_OK;
}

OrxStatus InstallStage(XformRecord* transform, int32_t* index, StageCode code, StageApplyFn apply,
                       StageDisposeFn dispose, void* data) {
  // The index is tested first, so a full array is reported even without a transform.
  if (*index < 0 || *index >= kMaxStages) return ORX_ERR_LIST_FULL;
  if (transform == nullptr) return ORX_ERR_MISSING_DATA;
  const int32_t i = *index;
  transform->code[i] = code;
  transform->apply[i] = apply;
  transform->dispose[i] = dispose;
  transform->data[i] = data;
  *index = i + 1;
  // The count follows the caller's index: filling slot 4 leaves both at 5. An index set back to a
  // lower slot would lower the count too and hide later slots from disposal.
  transform->stageCount = static_cast<uint16_t>(*index);
  return ORX_OK;
}

OrxStatus PrepareAndInstallStage(Context* context, XformRecord* transform, int32_t* index,
                                 StageCode code, StagePrepareFn prepare, const void* params,
                                 StageApplyFn apply, StageDisposeFn dispose) {
  // Repeats InstallStage's checks before prepare runs, so that the final install cannot refuse a
  // block that is already prepared and leave it without an owner.
  if (*index < 0 || *index >= kMaxStages) return ORX_ERR_LIST_FULL;
  if (transform == nullptr) return ORX_ERR_MISSING_DATA;
  void* data = nullptr;
  const OrxStatus status = prepare(context, params, &data);
  if (status != ORX_OK) {
    Release(context, data);
    return status;
  }
  return InstallStage(transform, index, code, apply, dispose, data);
}

OrxStatus DisposeXformStages(Context* context, XformRecord* transform) {
  if (context == nullptr || transform == nullptr) return ORX_OK;
  if (XformRecord* nested = transform->nested) {
    DisposeStageSlots(context, nested);
    Release(context, nested);
    // Cleared because the record outlives this call and FreeXformRecord may come through here
    // again.
    transform->nested = nullptr;
  }
  DisposeStageSlots(context, transform);
  return ORX_OK;
}

XformRecord* NewXformRecord(Context* context) {
  return static_cast<XformRecord*>(AllocateZeroed(context, sizeof(XformRecord)));
}

void FreeXformRecord(Context* context, XformRecord* transform) {
  if (context == nullptr || transform == nullptr) return;
  DisposeXformStages(context, transform);
  // The repeat record owns nothing, so it is freed here without the matching engine's help;
  // left to the caller, a dispose without a disable would lose it.
  Release(context, transform->repeatCache);
  transform->repeatCache = nullptr;
  Release(context, transform);
}

}  // namespace orx

extern "C" {

ORX_API OrxStatus ORX_DisposeXform(Context* context, XformRecord* transform) {
  // Tested before the context, so disposing of null succeeds even without a context.
  if (transform == nullptr) return ORX_OK;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  orx::FreeXformRecord(context, transform);
  return ORX_OK;
}

ORX_PLAIN_FORM(DisposeXform, (XformRecord* transform), transform)

}  // extern "C"
