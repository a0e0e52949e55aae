#include "match/chunk_loop.h"

#include "match/pixmap.h"
#include "profile/icc_layout.h"

namespace orx {

namespace {

bool IsNeutralAxisInput(uint32_t colorSpace) {
  return colorSpace == icc::kSpaceCmyk || colorSpace == icc::kSpaceRgb ||
         colorSpace == icc::kSpaceGray;
}
bool IsNeutralAxisOutput(uint32_t colorSpace) {
  return colorSpace == icc::kSpaceCmyk || colorSpace == icc::kSpaceRgb;
}

}  // namespace

ChunkPlan PlanChunks(const XformRecord& transform, bool check, uint32_t inputSpace,
                     uint32_t outputSpace, uint32_t neutralFlag) {
  ChunkPlan plan{};
  plan.wide = transform.inputChannels >= 5 || transform.outputChannels >= 5 ||
              transform.largestChannelCount >= 5;
  plan.floatPath = (transform.flags & kXformFloat) != 0;
  plan.capacity = plan.floatPath ? kChunkPixelsFloat : plan.wide ? kChunkPixelsWide : kChunkPixels;
  plan.repeatSkipping = transform.repeatCache != nullptr && !plan.floatPath;
  if (!check && transform.nested != nullptr && IsNeutralAxisInput(inputSpace) &&
      IsNeutralAxisOutput(outputSpace)) {
    plan.repeatSkipping = false;
    plan.neutralSplit = (transform.flags & neutralFlag) != 0;
  }
  return plan;
}

ChunkRunner::ChunkRunner(Context* context, XformRecord* transform, const ChunkPlan& plan,
                         uint32_t mode, bool wideInput, bool wideOutput)
    : context_(context),
      transform_(transform),
      plan_(plan),
      wideInput_(wideInput),
      wideOutput_(wideOutput),
      slotLimit_(OutputSlotLimit(mode)),
      work_(context),
      floats_(context) {}

OrxStatus ChunkRunner::Allocate(uint32_t capacity) {
  // Neither the neutral-axis split nor repeat skipping is carried by this build.
  if (plan_.neutralSplit || plan_.repeatSkipping) return ORX_ERR_UNSUPPORTED_VARIANT;
  work_.reset(AllocateZeroed(context_, uint64_t{capacity} * (plan_.wide ? 20u : 8u)));
  if (!work_) return ORX_ERR_NO_MEMORY;
  if (plan_.floatPath) {
    floats_.reset(AllocateZeroed(context_, uint64_t{capacity} * (plan_.wide ? 40u : 16u)));
    if (!floats_) return ORX_ERR_NO_MEMORY;
  }
  return ORX_OK;
}

void ChunkRunner::Run(uint16_t n) {
  if (!plan_.floatPath) {
    ApplyStages(context_, transform_, work_.get(), n);
    return;
  }
  if (wideInput_) {
    ConvertPixelsToFloat10(work_.as<WorkPixel10>(), floats_.as<FloatWorkPixel10>(), n);
  } else {
    ConvertPixelsToFloat4(work_.as<WorkPixel4>(), floats_.as<FloatWorkPixel4>(), n);
  }
  ApplyStages(context_, transform_, floats_.get(), n);
  if (wideOutput_) {
    ConvertFloatToPixels10(floats_.as<FloatWorkPixel10>(), work_.as<WorkPixel10>(), n, slotLimit_);
  } else {
    ConvertFloatToPixels4(floats_.as<FloatWorkPixel4>(), work_.as<WorkPixel4>(), n, slotLimit_);
  }
}

void ApplyStages(Context* context, XformRecord* transform, void* buffer, uint16_t count) {
  for (uint16_t s = 0; s < transform->stageCount; ++s) {
    transform->apply[s](context, buffer, transform->data[s], count);
  }
}

}  // namespace orx
