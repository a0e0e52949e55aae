/*
 * Decides how a transform's pixels are cut into chunks and takes one chunk of working records
 * through the transform's stage functions. PlanChunks comes first; its plan fixes which buffers
 * Allocate makes, and Allocate must succeed before Run. An engine then fills the working records,
 * calls Run and reads the results from the same records. Run takes one of four paths (neutral
 * split, repeat compaction, plain or float), and all of them reach the stages through ApplyStages.
 */
#include "match/chunk_loop.h"

#include "match/neutral_axis.h"
#include "match/pixmap.h"
#include "match/repeat_skipping.h"
#include "profile/icc_layout.h"

namespace orx {

namespace {

bool IsNeutralAxisOutput(uint32_t colorSpace) {
  return colorSpace == icc::kSpaceCmyk || colorSpace == icc::kSpaceRgb;
}

}  // namespace

ChunkPlan PlanChunks(const XformRecord& transform, bool check, uint32_t neutralFlag) {
  ChunkPlan plan{};
  // One of the three counts is enough: a chain from 3 to 4 channels that passes through 6 still
  // needs ten-slot room, because the stages work in place in one buffer.
  plan.wide = transform.inputChannels >= 5 || transform.outputChannels >= 5 ||
              transform.largestChannelCount >= 5;
  plan.floatPath = (transform.flags & kXformFloat) != 0;
  plan.capacity = plan.floatPath ? kChunkPixelsFloat : plan.wide ? kChunkPixelsWide : kChunkPixels;
  plan.repeatSkipping = transform.repeatCache != nullptr && !plan.floatPath;
  if (!check && transform.nested != nullptr &&
      FindNeutralAxisRoutines(transform.inputSpace) != nullptr &&
      IsNeutralAxisOutput(transform.outputSpace)) {
    // Cleared even when the transform lacks neutralFlag, so such a transform runs with neither
    // skipping nor split. A gamut check bypasses this block and keeps repeat skipping.
    plan.repeatSkipping = false;
    // The float path's stages run on the float buffer, which the split does not sort.
    plan.neutralSplit = (transform.flags & neutralFlag) != 0 && !plan.floatPath;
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
      neutralFlags_(context),
      neutralMain_(context),
      neutralSide_(context),
      repeatFlags_(context),
      compact_(context),
      floats_(context) {}

OrxStatus ChunkRunner::Allocate(uint32_t capacity) {
  // Sized for the larger layout: a wide plan takes 20 bytes a record even if one end uses 8-byte
  // records, so 100 pixels take 2000 bytes. The product is formed in 64 bits and cannot wrap.
  const uint64_t recordBytes = uint64_t{capacity} * (plan_.wide ? 20u : 8u);
  work_.reset(AllocateZeroed(context_, recordBytes));
  if (!work_) return ORX_ERR_NO_MEMORY;
  if (plan_.neutralSplit) {
    neutralFlags_.reset(AllocateZeroed(context_, capacity));
    if (!neutralFlags_) return ORX_ERR_NO_MEMORY;
    neutralMain_.reset(AllocateZeroed(context_, recordBytes));
    if (!neutralMain_) return ORX_ERR_NO_MEMORY;
    neutralSide_.reset(AllocateZeroed(context_, recordBytes));
    if (!neutralSide_) return ORX_ERR_NO_MEMORY;
  }
  if (plan_.repeatSkipping) {
    repeatFlags_.reset(AllocateZeroed(context_, capacity));
    if (!repeatFlags_) return ORX_ERR_NO_MEMORY;
    compact_.reset(AllocateZeroed(context_, recordBytes));
    if (!compact_) return ORX_ERR_NO_MEMORY;
    ResetRepeatCache(transform_->repeatCache);
  }
  if (plan_.floatPath) {
    // Ten or four floats a record, hence 40 or 16 bytes.
    floats_.reset(AllocateZeroed(context_, uint64_t{capacity} * (plan_.wide ? 40u : 16u)));
    if (!floats_) return ORX_ERR_NO_MEMORY;
  }
  return ORX_OK;
}

void ChunkRunner::Run(uint16_t n) {
  if (plan_.neutralSplit) {
    RunSplit(n);
    return;
  }
  if (plan_.repeatSkipping) {
    RunCompacted(n);
    return;
  }
  if (!plan_.floatPath) {
    ApplyStages(context_, transform_, work_.get(), n);
    return;
  }
  // Input and output widths are tested separately, since the stages may turn four-slot records
  // into ten-slot ones or the reverse within floats_.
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

void ChunkRunner::RunSplit(uint16_t n) {
  // Not tested for null: PlanChunks turns the split on only after the same lookup on inputSpace
  // succeeded.
  const NeutralAxisRoutines* routines = FindNeutralAxisRoutines(transform_->inputSpace);
  const uint32_t flags = transform_->flags;
  uint16_t mainCount = n;
  uint16_t sideCount = 0;
  // Both counts come back through their pointers. The later calls use the returned pointer for the
  // main set and do not assume it is neutralMain_.
  void* main = routines->split(work_.get(), neutralFlags_.as<uint8_t>(), neutralMain_.get(),
                               neutralSide_.get(), &mainCount, &sideCount, flags);
  ApplyStages(context_, transform_, main, mainCount);
  ApplyStages(context_, transform_->nested, neutralSide_.get(), sideCount);
  routines->merge(work_.get(), neutralFlags_.as<uint8_t>(), main, neutralSide_.get(), mainCount,
                  sideCount, flags);
}

void ChunkRunner::RunCompacted(uint16_t n) {
  RepeatCache* record = transform_->repeatCache;
  uint8_t* flags = repeatFlags_.as<uint8_t>();
  uint16_t count = n;
  // count goes in as n and comes back as the number of records the stages have to process.
  void* records = wideInput_ ? CompactRepeats10(record, work_.as<WorkPixel10>(), flags,
                                                compact_.as<WorkPixel10>(), &count)
                             : CompactRepeats4(record, work_.as<WorkPixel4>(), flags,
                                               compact_.as<WorkPixel4>(), &count);
  ApplyStages(context_, transform_, records, count);
  // Expansion gets the full n, not count, because the engine goes on to read n records from work_.
  if (wideOutput_) {
    ExpandRepeats10(record, work_.as<WorkPixel10>(), n, flags, compact_.as<WorkPixel10>());
  } else {
    ExpandRepeats4(record, work_.as<WorkPixel4>(), n, flags, compact_.as<WorkPixel4>());
  }
}

void ApplyStages(Context* context, XformRecord* transform, void* buffer, uint16_t count) {
  // apply[s] belongs with data[s], and a stage reads what the one before it left in buffer, so the
  // order matters. With no stages the buffer stays as it was.
  for (uint16_t s = 0; s < transform->stageCount; ++s) {
    transform->apply[s](context, buffer, transform->data[s], count);
  }
}

}  // namespace orx
