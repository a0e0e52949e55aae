// The pixmap engines and their exports: a pixmap is cut into chunks, moved into working
// records by the transfer drivers, run through every stage and moved into the destination,
// or, for collapsed transforms on 4-byte pixels, run through the stages where it lies.
#include <algorithm>
#include <cstring>

#include "frame/helpers.h"
#include "frame/paired_forms.h"
#include "match/chunk_loop.h"
#include "match/pixmap.h"
#include "record/xform.h"

namespace orx {

namespace {

// Values of the transform's kind field, compared with the check mode in RunPixmap.
enum : uint32_t { kMatchingXform = 1, kGamutCheckXform = 0 };

// Chunks between two progress calls.
constexpr int32_t kChunksPerProgressCall = 512;

// Counts chunks and reports the percentage still to do, falling from 100 towards 0.
struct Progress {
  Progress(ProgressCallback callback_, void* userData_, uint32_t count, uint32_t capacity)
      : callback(callback_), userData(userData_) {
    // The step is the share of the pixmap that 512 chunks of the real chunk size cover, so
    // the percentage stays above 0 whatever the capacity.
    const double perCall = double{kChunksPerProgressCall} * capacity;
    // With a capacity of 1000 and 2048000 pixels, 512 chunks cover 512000 pixels and the step is
    // 25, so the calls report 75, 50 and 25 before Finish reports 0. The product is a double, so
    // it cannot overflow.
    if (count > perCall) step = static_cast<int32_t>(perCall / count * 100.0);
  }
  // After each chunk; true when the caller asks to stop.
  bool ChunkDone() {
    // The countdown starts at 512 and is tested before it is lowered, so the first call comes
    // after chunk 513. A pixmap of 512 chunks or fewer makes no call at all.
    if (countdown == 0 && callback != nullptr) {
      percent = std::max(0, percent - step);
      called = true;
      countdown = kChunksPerProgressCall;
      if (CallProgressCallback(callback, percent, userData) != 0) return true;
    }
    // Without a callback the countdown reaches 0 and must stay there, hence the test.
    if (countdown > 0) --countdown;
    return false;
  }
  // The closing 0 is sent only when an earlier call was made, and its answer is ignored because no
  // work is left to stop.
  void Finish() {
    if (called && callback != nullptr) CallProgressCallback(callback, 0, userData);
  }
  ProgressCallback callback;
  void* userData;
  int32_t percent = 100;
  int32_t step = 100;
  int32_t countdown = kChunksPerProgressCall;
  bool called = false;
};

// The in-place path on the caller's 4-byte pixels at base. The bytes of a pixel that are not
// destination channels keep their values whatever the stages write there, and the bytes of
// the first pixel that lie before its first channel are never touched: that pixel runs
// through a working record of its own.
class InPlaceChunks {
 public:
  // Channels sit at the end of each 4-byte pixel, so with 3 source channels the pixel begins one
  // byte before the first channel. The members are meaningful only where PixmapInPlaceApplies
  // holds, which also makes the destination share this base.
  InPlaceChunks(const PixmapView& source, const PixmapView& destination)
      : base_(source.address[0] - (4 - source.channelCount)),
        sourceFirst_(4u - source.channelCount),
        kept_(4u - destination.channelCount) {}

  // Runs pixels first to first + n - 1, with n at least 1. The scratch buffer first holds the
  // record of pixel 0 and is then reused for the saved bytes. ApplyStages gets a 16-bit count, so
  // a chunk must not exceed 65535 pixels.
  void Run(Context* context, XformRecord* transform, uint8_t* scratch, uint32_t first, uint32_t n) {
    uint8_t* pixels = base_ + uintptr_t{first} * 4;
    if (first == 0) {
      // The bytes before the first source channel are not read; the stages see 0 in their place.
      uint8_t record[4] = {};
      std::memcpy(record + sourceFirst_, pixels + sourceFirst_, 4 - sourceFirst_);
      std::memcpy(scratch, record, 4);
      ApplyStages(context, transform, scratch, 1);
      // Only the destination's channels are copied back. With one output channel, kept_ is 3 and
      // just byte 3 of the pixel changes.
      std::memcpy(pixels + kept_, scratch + kept_, 4 - kept_);
      pixels += 4;
      --n;
    }
    if (n == 0) return;
    // Byte loops, not a call per pixel: this path runs at memory speed.
    if (kept_ == 0) {
      // With four output channels every byte is a result, so there is nothing to save.
      ApplyStages(context, transform, pixels, static_cast<uint16_t>(n));
      return;
    }
    // The kept bytes are saved side by side, kept_ per pixel: with kept_ 3, pixel 2 uses scratch
    // bytes 6 to 8. That is at most 3 bytes per pixel, less than a 4-byte record.
    for (uint32_t k = 0; k < n; ++k) {
      for (uint32_t j = 0; j < kept_; ++j) scratch[k * kept_ + j] = pixels[k * 4 + j];
    }
    ApplyStages(context, transform, pixels, static_cast<uint16_t>(n));
    // Restoring has to follow the stages, which may write all four bytes of a pixel.
    for (uint32_t k = 0; k < n; ++k) {
      for (uint32_t j = 0; j < kept_; ++j) pixels[k * 4 + j] = scratch[k * kept_ + j];
    }
  }

 private:
  uint8_t* base_;
  // Offset of the first source channel within a 4-byte pixel.
  uint32_t sourceFirst_;
  // Number of leading bytes in each pixel that are not destination channels.
  uint32_t kept_;
};

// Common body of both engines: all argument and descriptor checks, then the plan, the walk order
// and the buffers, then the chunk loop. No pixel is written before the checks and allocations have
// succeeded.
template <bool kExt, typename Descriptor>
OrxStatus RunPixmap(Context* context, XformRecord* transform, const Descriptor* source,
                    const Descriptor* destination, ProgressCallback progress, void* userData,
                    int32_t checkMode) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (source == nullptr || destination == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const PixmapView in = ViewOf(*source);
  const PixmapView out = ViewOf(*destination);
  if (in.kind > 1 || out.kind > 1) return ORX_ERR_PIXMAP_MISMATCH;
  const bool check = checkMode != 0;
  // Only the two known mismatches are refused; a transform of another kind value passes in either
  // mode.
  if ((check && transform->kind == kMatchingXform) ||
      (!check && transform->kind == kGamutCheckXform)) {
    return ORX_ERR_XFORM_KIND;
  }
  const uint32_t mode = PixelIoMode(transform->flags, transform->inputSpace, transform->outputSpace,
                                    transform->selfSampling != 0);
  // Equal pixel counts let one count drive both sides. For a check the destination is the
  // one-channel result bitmap, so the transform must have one output channel.
  if (transform->inputChannels != in.channelCount ||
      transform->outputChannels != out.channelCount || out.pixelCount != in.pixelCount) {
    return ORX_ERR_PIXMAP_MISMATCH;
  }
  OrxStatus status = CheckPixmapView(in, mode);
  if (status != ORX_OK) return status;
  status = CheckPixmapView(out, mode);
  if (status != ORX_OK) return status;
  const uint32_t count = in.pixelCount;
  // An empty pixmap succeeds without a progress call, but only after its descriptors have passed
  // the checks above.
  if (count == 0) return ORX_OK;

  const ChunkPlan plan = PlanChunks(*transform, check, kXformNeutralPixmaps);
  // In the four-channel form a small pixmap gets buffers no larger than itself: 100 pixels need
  // room for at most 100 records. The extended form keeps the planned capacity.
  const uint32_t capacity = kExt ? plan.capacity : std::min(plan.capacity, count);
  const bool inPlace = !kExt && PixmapInPlaceApplies(transform, in, out);
  // In place each pixel is written over itself, so the empty walk, forwards and unstaged, is
  // enough.
  const PixmapWalk walk = inPlace ? PixmapWalk{} : ChoosePixmapWalk(in, out, mode, capacity);
  const bool backwards = walk.backwards;
  // Declared outside the branch because the view in reading may point into this copy until the
  // loop ends.
  ContextBlock stagedCopy(context);
  PixmapView reading = in;
  if (walk.stage) {
    status = StagePixmapSource(context, in, mode, &stagedCopy, &reading);
    if (status != ORX_OK) return status;
  }
  // Ten-slot records are needed from 5 channels on, decided for each end by itself; an extended
  // pixmap with fewer channels uses four-slot records.
  const bool wideInput = kExt && transform->inputChannels >= 5;
  const bool wideOutput = kExt && transform->outputChannels >= 5;
  ChunkRunner runner(context, transform, plan, mode, wideInput, wideOutput);
  status = runner.Allocate(capacity);
  if (status != ORX_OK) return status;
  InPlaceChunks inPlaceChunks(in, out);

  Progress report(progress, userData, count, capacity);
  // done counts finished pixels upwards in either direction. Unpacking and packing both start from
  // the same value of it, and so address the same chunk, because it moves on only when packing
  // succeeds.
  for (uint32_t done = 0; done < count;) {
    uint32_t n = 0;
    if (inPlace) {
      n = std::min(capacity, count - done);
      // The runner's record buffer is just scratch space here; the stages work on the caller's
      // pixels.
      inPlaceChunks.Run(context, transform, static_cast<uint8_t*>(runner.records()), done, n);
      done += n;
    } else {
      // The chunk is read completely before packing writes any of it, which the choice of walk
      // order depends on.
      status = UnpackPixmapView(context, reading, runner.records(), done, backwards, &n, capacity,
                                mode, wideInput);
      if (status != ORX_OK) return status;
      runner.Run(static_cast<uint16_t>(n));
      status = PackPixmapView(context, runner.records(), out, &done, backwards, capacity, mode,
                              wideOutput);
      if (status != ORX_OK) return status;
    }
    // A stop asked for by the caller counts as success: chunks already written stay, and the
    // closing progress call is left out.
    if (report.ChunkDone()) return ORX_OK;
  }
  report.Finish();
  return ORX_OK;
}

// The exports report ORX_ERR_RESERVED as success; the engines themselves pass it on unchanged.
constexpr OrxStatus PixmapStatus(OrxStatus status) {
  if (status == ORX_ERR_RESERVED) return ORX_OK;
  return status;
}

// Presents the result bitmap as a one-channel, 8-bit pixmap so that a check runs through the same
// engine. Fields not set here stay 0, and the rectangle fields are checked later with those of any
// destination.
template <typename Descriptor>
Descriptor BitmapDescriptor(const CheckResultBitmap& bitmap) {
  Descriptor d{};
  d.kind = 1;
  d.channelCount = 1;
  d.channelAddress[0] = bitmap.resultBuffer;
  d.pixelCount = bitmap.pixelCount;
  d.channelBits[0] = 8;
  d.pixelStride = 1;
  d.rectMode = bitmap.rectMode;
  d.rowStride = bitmap.rowStride;
  d.firstRow = bitmap.firstRow;
  d.firstColumn = bitmap.firstColumn;
  d.rectReserved = bitmap.rectReserved;
  d.endColumn = bitmap.endColumn;
  return d;
}

}  // namespace

bool PixmapInPlaceApplies(const XformRecord* transform, const PixmapView& source,
                          const PixmapView& destination) {
  const uint32_t flags = transform->flags;
  if ((flags & (kXformDirectRgbTable | kXformCollapse)) == 0) return false;
  // The stages must be able to take the caller's bytes as packed records, so whatever calls for
  // wider slots rules this path out, as the XYZ ends do below.
  if ((flags & (kXformFloat | kXform11Bit)) != 0) return false;
  if (transform->inputSpace == icc::kSpaceXyz || transform->outputSpace == icc::kSpaceXyz) {
    return false;
  }
  if (transform->selfSampling != 0) return false;
  const ChunkPlan plan = PlanChunks(*transform, false, kXformNeutralPixmaps);
  // Repeat skipping and the neutral split belong to the chunk runner, which the in-place path does
  // not run.
  if (plan.repeatSkipping || plan.neutralSplit) return false;
  if (source.rectMode != 0 || destination.rectMode != 0 || source.layoutSelector != 0 ||
      destination.layoutSelector != 0 || source.pixelStride != 4 || destination.pixelStride != 4) {
    return false;
  }
  const uint16_t inputs = source.channelCount;
  const uint16_t outputs = destination.channelCount;
  // Keeps 4 - inputs and 4 - outputs between 0 and 3 for the address arithmetic below.
  if (inputs < 1 || inputs > 4 || outputs < 1 || outputs > 4) return false;
  for (uint16_t i = 0; i < inputs; ++i) {
    if (source.bits[i] != 8 || source.address[i] != source.address[0] + i) return false;
  }
  // The whole pixel, not its first channel, must start on a multiple of 4: with 3 channels the
  // first address leaves remainder 1, with 1 channel remainder 3.
  if (reinterpret_cast<uintptr_t>(source.address[0]) % 4 != 4u - inputs) return false;
  uint8_t* base = source.address[0] - (4 - inputs);
  for (uint16_t j = 0; j < outputs; ++j) {
    // The output channels must end at the last byte of the very same pixels. With a source at
    // 0x1001 and 3 inputs the base is 0x1000; 4 outputs must start at 0x1000, a single one at
    // 0x1003.
    if (destination.bits[j] != 8 || destination.address[j] != base + 4 - outputs + j) {
      return false;
    }
  }
  return true;
}

OrxStatus MatchPixmapEngine(Context* context, XformRecord* transform,
                            const PixmapDescriptor* source, const PixmapDescriptor* destination,
                            ProgressCallback progress, void* userData, int32_t checkMode) {
  return RunPixmap<false>(context, transform, source, destination, progress, userData, checkMode);
}
OrxStatus MatchPixmapExtEngine(Context* context, XformRecord* transform,
                               const PixmapDescriptorExt* source,
                               const PixmapDescriptorExt* destination, ProgressCallback progress,
                               void* userData, int32_t checkMode) {
  return RunPixmap<true>(context, transform, source, destination, progress, userData, checkMode);
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_MatchPixmap(Context* context, XformRecord* transform,
                                  const PixmapDescriptor* source,
                                  const PixmapDescriptor* destination, ProgressCallback progress,
                                  void* userData) {
  // The exports test the transform before the context, the engine the other way round, so with
  // both null an export returns ORX_ERR_NO_XFORM.
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (source == nullptr || destination == nullptr) return ORX_ERR_BAD_ARGUMENT;
  return PixmapStatus(
      MatchPixmapEngine(context, transform, source, destination, progress, userData, 0));
}
ORX_PLAIN_FORM(MatchPixmap,
               (XformRecord * transform, const PixmapDescriptor* source,
                const PixmapDescriptor* destination, ProgressCallback progress, void* userData),
               transform, source, destination, progress, userData)

ORX_API OrxStatus ORX_MatchPixmapExt(Context* context, XformRecord* transform,
                                     const PixmapDescriptorExt* source,
                                     const PixmapDescriptorExt* destination,
                                     ProgressCallback progress, void* userData) {
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (source == nullptr || destination == nullptr) return ORX_ERR_BAD_ARGUMENT;
  return PixmapStatus(
      MatchPixmapExtEngine(context, transform, source, destination, progress, userData, 0));
}
ORX_PLAIN_FORM(MatchPixmapExt,
               (XformRecord * transform, const PixmapDescriptorExt* source,
                const PixmapDescriptorExt* destination, ProgressCallback progress, void* userData),
               transform, source, destination, progress, userData)

ORX_API OrxStatus ORX_CheckPixmap(Context* context, XformRecord* transform,
                                  const PixmapDescriptor* source, const CheckResultBitmap* bitmap,
                                  ProgressCallback progress, void* userData) {
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (source == nullptr || bitmap == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // Tested ahead of the engine, which would report unequal counts as ORX_ERR_PIXMAP_MISMATCH
  // instead.
  if (bitmap->pixelCount != source->pixelCount) return ORX_ERR_CHECK_COUNT;
  const auto results = BitmapDescriptor<PixmapDescriptor>(*bitmap);
  // The descriptor is a local of this call, which is enough because the engine finishes with it
  // before returning. Check mode 1 makes the engine refuse a matching transform.
  return PixmapStatus(
      MatchPixmapEngine(context, transform, source, &results, progress, userData, 1));
}
ORX_PLAIN_FORM(CheckPixmap,
               (XformRecord * transform, const PixmapDescriptor* source,
                const CheckResultBitmap* bitmap, ProgressCallback progress, void* userData),
               transform, source, bitmap, progress, userData)

ORX_API OrxStatus ORX_CheckPixmapExt(Context* context, XformRecord* transform,
                                     const PixmapDescriptorExt* source,
                                     const CheckResultBitmap* bitmap, ProgressCallback progress,
                                     void* userData) {
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (source == nullptr || bitmap == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (bitmap->pixelCount != source->pixelCount) return ORX_ERR_CHECK_COUNT;
  // The source may have more than four channels here, while the single result channel keeps the
  // output end on four-slot records.
  const auto results = BitmapDescriptor<PixmapDescriptorExt>(*bitmap);
  return PixmapStatus(
      MatchPixmapExtEngine(context, transform, source, &results, progress, userData, 1));
}
ORX_PLAIN_FORM(CheckPixmapExt,
               (XformRecord * transform, const PixmapDescriptorExt* source,
                const CheckResultBitmap* bitmap, ProgressCallback progress, void* userData),
               transform, source, bitmap, progress, userData)

}  // extern "C"
