// The colour-list engines and their exports: colours are cut into chunks, moved into working
// records, run through every stage and moved back into the caller's records or check bytes.
#include "match/color_match.h"

#include <algorithm>

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "match/chunk_loop.h"
#include "match/color_records.h"
#include "match/pixmap.h"
#include "record/xform.h"

namespace orx {

namespace {

// Values of the transform's kind field. RunColorList refuses just the opposite kind, while the two
// Ex exports demand an exact match.
enum : uint32_t { kMatchingXform = 1, kGamutCheckXform = 0 };

// The body of both engines; kExt selects 20-byte records (ExtColorRecord, FloatColorRecord)
// of up to 10 channels over 8-byte ColorRecords.
template <bool kExt>
OrxStatus RunColorList(Context* context, XformRecord* transform, const void* source,
                       void* destination, uint8_t* checkBytes, uint32_t count, int32_t checkMode,
                       int32_t sourceFloat, int32_t destinationFloat) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  // An empty list succeeds here before the kind is looked at. The ColorRecord engine tests the
  // kind first, so with count 0 and the wrong kind it returns ORX_ERR_XFORM_KIND where this one
  // returns ORX_OK.
  if (kExt && count == 0) return ORX_OK;
  const bool check = checkMode != 0;
  if ((check && transform->kind == kMatchingXform) ||
      (!check && transform->kind == kGamutCheckXform)) {
    return ORX_ERR_XFORM_KIND;
  }
  if (count == 0) return ORX_OK;

  const uint32_t flags = transform->flags;
  const uint16_t inputChannels = transform->inputChannels;
  const uint16_t outputChannels = transform->outputChannels;
  uint32_t inputSpace = transform->inputSpace;
  uint32_t outputSpace = transform->outputSpace;
  // The XYZ ends are noted before a float array renames its side.
  const uint32_t mode = PixelIoMode(flags, inputSpace, outputSpace, false);
  // Renaming the local space steers the movers to float records; the transform keeps its own
  // space, which PlanChunks tests below. FloatArraySpace knows 1, 3 and 4 channels, so a side of 2
  // or 6 channels is refused, and a float side never reaches the ten-slot movers.
  if (sourceFloat == kFloatArray) {
    if (!kExt) return ORX_ERR_NOT_SUPPORTED;
    inputSpace = FloatArraySpace(inputChannels);
    if (inputSpace == 0) return ORX_ERR_NOT_SUPPORTED;
  }
  if (destinationFloat == kFloatArray) {
    if (!kExt) return ORX_ERR_NOT_SUPPORTED;
    outputSpace = FloatArraySpace(outputChannels);
    if (outputSpace == 0) return ORX_ERR_NOT_SUPPORTED;
  }
  // One target is enough. source is not tested here; the exports do that before they call the
  // engine.
  if (checkBytes == nullptr && destination == nullptr) return ORX_ERR_BAD_ARGUMENT;

  const ChunkPlan plan = PlanChunks(*transform, check, kXformNeutralColors);
  // A short list allocates no more than it needs: 10 colours get buffers for 10 records, not for a
  // full chunk.
  const uint32_t capacity = std::min(count, plan.capacity);
  // These follow the channel count of each end, not plan.wide. A chain from 3 to 4 channels with 6
  // in the middle gets ten-slot room but uses four-slot movers at both ends.
  const bool wideInput = kExt && inputChannels >= 5;
  const bool wideOutput = kExt && outputChannels >= 5;
  ChunkRunner runner(context, transform, plan, mode, wideInput, wideOutput);
  const OrxStatus allocated = runner.Allocate(capacity);
  if (allocated != ORX_OK) return allocated;
  void* work = runner.records();

  // The tables for the two ends are chosen separately, so a 4-channel source can be unpacked into
  // four slots and a 6-channel result packed from ten.
  const ColorRecordMovers& inputMovers =
      !kExt ? kColorMovers : wideInput ? kExtColorMoversWide : kExtColorMovers;
  const ColorRecordMovers& outputMovers =
      !kExt ? kColorMovers : wideOutput ? kExtColorMoversWide : kExtColorMovers;
  const ColorMoveFn unpack = inputMovers.unpack[static_cast<int>(UnpackScale(mode))];
  const ColorMoveFn pack = outputMovers.pack[static_cast<int>(PackScale(mode))];
  const CheckExtractFn extract = kCheckExtractors[static_cast<int>(CheckScale(mode))];
  // One step size serves integer and float arrays alike in the extended engine, which relies on
  // ExtColorRecord and FloatColorRecord having the same size.
  constexpr size_t kRecordBytes = kExt ? sizeof(ExtColorRecord) : sizeof(ColorRecord);

  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  // With a capacity of 1000 and a count of 2500 the chunks are 1000, 1000 and 500. The cast to 16
  // bits relies on the capacity being at most 65535.
  for (uint32_t done = 0; done < count;) {
    const auto n = static_cast<uint16_t>(std::min(capacity, count - done));
    OrxStatus status = unpack(in, work, n, inputSpace);
    // The movers fail only over the colour space, which is the same for every chunk. An error
    // therefore shows up on the first chunk, before anything has been written to the destination.
    if (status != ORX_OK) return status;
    runner.Run(n);
    // Check bytes take precedence: if both targets are given, the destination is left unwritten.
    // The byte pointer moves by one per colour, the record pointers by a whole record.
    if (checkBytes != nullptr) {
      extract(work, checkBytes, n);
      checkBytes += n;
    } else {
      status = pack(work, out, n, outputSpace);
      if (status != ORX_OK) return status;
      out += n * kRecordBytes;
    }
    in += n * kRecordBytes;
    done += n;
  }
  return ORX_OK;
}

// Types other than the float one give 0, so callers first pass the type through IsColorArrayType
// to keep an unknown value from being read as an integer array.
constexpr int32_t FloatMarker(uint32_t arrayType) {
  return arrayType == ORX_COLORS_FLOAT ? kFloatArray : 0;
}
constexpr bool IsColorArrayType(uint32_t arrayType) {
  return arrayType == ORX_COLORS_FLOAT || arrayType == ORX_COLORS_EXT;
}

}  // namespace

OrxStatus MatchColorsEngine(Context* context, XformRecord* transform, const void* source,
                            void* destination, uint8_t* checkBytes, uint32_t count,
                            int32_t checkMode, int32_t sourceFloat, int32_t destinationFloat) {
  // Both engines share one body. In this instantiation a float marker of -1 on either side returns
  // ORX_ERR_NOT_SUPPORTED, and both ends use four-slot records.
  return RunColorList<false>(context, transform, source, destination, checkBytes, count,
                             checkMode, sourceFloat, destinationFloat);
}

OrxStatus MatchColorsExtEngine(Context* context, XformRecord* transform, const void* source,
                               void* destination, uint8_t* checkBytes, uint32_t count,
                               int32_t checkMode, int32_t sourceFloat, int32_t destinationFloat) {
  return RunColorList<true>(context, transform, source, destination, checkBytes, count,
                            checkMode, sourceFloat, destinationFloat);
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_MatchColors(Context* context, XformRecord* transform,
                                  const ColorRecord* source, ColorRecord* destination,
                                  uint32_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (source == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // Reading the channel counts needs the null test on transform above. A ColorRecord has room for
  // four 16-bit channels, so larger transforms have to use the extended exports.
  if (transform->inputChannels > 4 || transform->outputChannels > 4) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  // A null destination is left to the engine, which returns ORX_ERR_BAD_ARGUMENT, but only after
  // the kind and zero-count tests: an empty list with a null destination succeeds.
  return ColorListStatus(
      MatchColorsEngine(context, transform, source, destination, nullptr, count, 0, 0, 0));
}
ORX_PLAIN_FORM(MatchColors,
               (XformRecord * transform, const ColorRecord* source, ColorRecord* destination,
                uint32_t count),
               transform, source, destination, count)

ORX_API OrxStatus ORX_CheckColors(Context* context, XformRecord* transform,
                                  const ColorRecord* source, uint8_t* results, uint32_t count) {
  // The transform is tested before the context here, so with both null the caller gets
  // ORX_ERR_NO_XFORM, whereas ORX_MatchColors returns ORX_ERR_NO_CONTEXT.
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (source == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (transform->inputChannels > 4) return ORX_ERR_NOT_SUPPORTED;
  if (transform->outputChannels > 4) return ORX_ERR_NOT_SUPPORTED;
  // The destination is null, so null results leave the engine without a target and it returns
  // ORX_ERR_BAD_ARGUMENT unless count is 0.
  return ColorListStatus(
      MatchColorsEngine(context, transform, source, nullptr, results, count, 1, 0, 0));
}
ORX_PLAIN_FORM(CheckColors,
               (XformRecord * transform, const ColorRecord* source, uint8_t* results,
                uint32_t count),
               transform, source, results, count)

ORX_API OrxStatus ORX_MatchColorsExt(Context* context, XformRecord* transform,
                                     const ExtColorRecord* source, ExtColorRecord* destination,
                                     uint32_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (source == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // No channel limit is tested here. A side with 5 or more channels goes to the ten-slot movers,
  // which refuse colour spaces they do not know.
  return ColorListStatus(
      MatchColorsExtEngine(context, transform, source, destination, nullptr, count, 0, 0, 0));
}
ORX_PLAIN_FORM(MatchColorsExt,
               (XformRecord * transform, const ExtColorRecord* source,
                ExtColorRecord* destination, uint32_t count),
               transform, source, destination, count)

ORX_API OrxStatus ORX_CheckColorsExt(Context* context, XformRecord* transform,
                                     const ExtColorRecord* source, uint8_t* results,
                                     uint32_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (source == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  return ColorListStatus(
      MatchColorsExtEngine(context, transform, source, nullptr, results, count, 1, 0, 0));
}
ORX_PLAIN_FORM(CheckColorsExt,
               (XformRecord * transform, const ExtColorRecord* source, uint8_t* results,
                uint32_t count),
               transform, source, results, count)

ORX_API OrxStatus ORX_MatchExColors(Context* context, XformRecord* transform,
                                    uint32_t sourceType, const void* source,
                                    uint32_t destinationType, void* destination,
                                    uint32_t count) {
  // Arguments are tested before the handles, so a bad array type is reported even when context is
  // null.
  if (source == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (!IsColorArrayType(sourceType) || !IsColorArrayType(destinationType)) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  // The engine would accept an empty list before testing the kind; testing it here makes a wrong
  // transform fail for count 0 as well.
  if (transform->kind != kMatchingXform) return ORX_ERR_XFORM_KIND;
  // Each side has its own marker, so a float source can be matched into an integer destination and
  // the other way round.
  return ColorListStatus(MatchColorsExtEngine(context, transform, source, destination, nullptr,
                                              count, 0, FloatMarker(sourceType),
                                              FloatMarker(destinationType)));
}
ORX_PLAIN_FORM(MatchExColors,
               (XformRecord * transform, uint32_t sourceType, const void* source,
                uint32_t destinationType, void* destination, uint32_t count),
               transform, sourceType, source, destinationType, destination, count)

ORX_API OrxStatus ORX_CheckExColors(Context* context, XformRecord* transform,
                                    uint32_t sourceType, const void* source, uint8_t* results,
                                    uint32_t count) {
  if (source == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (!IsColorArrayType(sourceType)) return ORX_ERR_BAD_ARGUMENT;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (transform->kind != kGamutCheckXform) return ORX_ERR_XFORM_KIND;
  // The destination marker is 0 because no records are written; the results are bytes whatever the
  // source type.
  return ColorListStatus(MatchColorsExtEngine(context, transform, source, nullptr, results,
                                              count, 1, FloatMarker(sourceType), 0));
}
ORX_PLAIN_FORM(CheckExColors,
               (XformRecord * transform, uint32_t sourceType, const void* source,
                uint8_t* results, uint32_t count),
               transform, sourceType, source, results, count)

}  // extern "C"
