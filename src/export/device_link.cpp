// Device-link creation: the chain's mappings, its transform, the sampling and the writer, and
// everything made on the way released on every exit.
#include "export/device_link.h"

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "frame/progress.h"
#include "profile/icc_layout.h"
#include "record/xform.h"

namespace orx {
namespace {

// Builds a device link in one pass: the chain's mappings are fetched, compiled into one transform,
// sampled over a grid, and the samples are written as a new profile. Both exported functions check
// their arguments and end in CreateLink; the one that saves to a location goes through the one
// that returns a handle. Each stage needs the result of the one before it, so the first failing
// status ends the run. What a stage makes is put in a scoped holder, in most places before its
// status is tested, so that early returns release it.
constexpr uint32_t kMinLinkProfiles = 2;
constexpr uint32_t kMaxLinkProfiles = 5;
// The only refused value of the reserved word; others, such as the 0 that ORX_CreateLinkProfile
// passes, are let through and not used further.
constexpr uint32_t kReservedRefused = 0xFFFFFFFFu;
constexpr uint32_t kDeviceToPcs = 2;
constexpr uint32_t kPcsToDevice = 3;
constexpr uint32_t kPreview = 4;

// Zero is refused too. Because both entry points apply this test, CreateLink can later narrow an
// intent to 16 bits without loss.
bool IntentOk(uint32_t intent) { return intent >= 1 && intent <= 4; }

// The mappings of the chain, disposed of with their array.
class ChainMappings {
 public:
  // Allocates nothing, so construction cannot fail; the array of slots is made in Build, which can
  // report a lack of memory.
  explicit ChainMappings(Context* context) : context_(context), slots_(context) {}
  ChainMappings(const ChainMappings&) = delete;
  ChainMappings& operator=(const ChainMappings&) = delete;
  ~ChainMappings() {
    auto* slots = slots_.as<ProfileMapping*>();
    // Runs over the capacity, not the used count, so a slot touched by a failed lookup is handed
    // over as well. Slots never filled are null because the array was zeroed. The array itself is
    // still alive here: slots_ is destroyed after this body.
    for (uint32_t i = 0; i < capacity_; ++i) ORX_DisposeMapping(context_, slots[i]);
  }

  OrxStatus Build(ProfileRecord* const* profiles, const uint16_t* intents, uint32_t count) {
    // The two ends take one mapping each and a middle profile at most two, which gives 2 + 2 *
    // (count - 2). A chain of 2 needs 2 slots, a chain of 5 needs 8. The count must be at least 2,
    // which the entry points ensure.
    capacity_ = 2 * (count - 1);
    slots_.reset(AllocateZeroed(context_, sizeof(ProfileMapping*) * uint64_t{capacity_}));
    if (!slots_) {
      // Without this the destructor would walk a null array.
      capacity_ = 0;
      return ORX_ERR_NO_MEMORY;
    }
    auto* slots = slots_.as<ProfileMapping*>();
    for (uint32_t i = 0; i < count; ++i) {
      const bool first = i == 0;
      const bool last = i + 1 == count;
      // The first profile leads into the connection space, the last leads out of it, and those
      // between stay in it by way of their preview mapping. A chain of three asks for directions
      // 2, 4, 3.
      const uint32_t direction = first ? kDeviceToPcs : last ? kPcsToDevice : kPreview;
      OrxStatus status =
          ORX_GetMappingFromProfile(context_, profiles[i], direction, intents[i], &slots[used_]);
      // A middle profile without a preview mapping is replaced by a round trip through its device
      // space: connection space to device, then back. The order matters, as the next profile
      // expects connection space values. The failed lookup did not advance used_, so the same slot
      // is tried again. Three profiles with this fallback give four mappings.
      if (status == ORX_ERR_MAPPING_ABSENT && direction == kPreview) {
        status = ORX_GetMappingFromProfile(context_, profiles[i], kPcsToDevice, intents[i],
                                           &slots[used_]);
        if (status != ORX_OK) return status;
        ++used_;
        status = ORX_GetMappingFromProfile(context_, profiles[i], kDeviceToPcs, intents[i],
                                           &slots[used_]);
      }
      if (status != ORX_OK) return status;
      // Advanced only after a success, so the used slots stay contiguous and count() covers just
      // mappings that were obtained.
      ++used_;
    }
    return ORX_OK;
  }

  ProfileMapping* const* get() const { return slots_.as<ProfileMapping*>(); }
  // The capacity is 8 at most for the chains let in here, so the narrowing loses nothing.
  uint16_t count() const { return static_cast<uint16_t>(used_); }

 private:
  Context* context_;
  ContextBlock slots_;
  uint32_t capacity_ = 0;
  uint32_t used_ = 0;
};

// Samples the transform at the depth its path and ends call for and writes the link.
OrxStatus SampleAndWrite(Context* context, XformRecord* transform, ProfileRecord* const* profiles,
                         uint32_t count, ProfileRecord** link, StepProgressReporter* reporter) {
  // A copy, so that the depth bit added further down reaches the writer and the reporter but not
  // the transform.
  uint32_t flags = transform->flags;
  uint32_t gridPoints = 0;
  uint32_t inputSpace = 0;
  uint32_t outputSpace = 0;
  // An XYZ end needs the 16-bit route even on an 8-bit path, because the 8-bit sampler answers
  // ORX_ERR_NOT_SUPPORTED for it.
  const bool xyzEnd =
      transform->inputSpace == icc::kSpaceXyz || transform->outputSpace == icc::kSpaceXyz;
  if ((flags & kXform11Bit) == 0 && !xyzEnd) {
    uint8_t* grid = nullptr;
    uint8_t* centre = nullptr;
    OrxStatus status = SampleXformToGrid8(context, transform, &grid, &centre, &gridPoints,
                                          &inputSpace, &outputSpace, reporter);
    // The blocks take the grids before the status is looked at, so they are released after the
    // writer has copied them and on each return in between.
    ContextBlock gridBlock(context, grid);
    ContextBlock centreBlock(context, centre);
    if (status != ORX_OK) return status;
    return WriteLinkProfileMft1(context, profiles, count, link, grid, centre, gridPoints,
                                inputSpace, outputSpace, flags);
  }
  // Widened for the link only: the transform's stages keep the coordinates of their path.
  flags |= kXform11Bit;
  // The reporter was set up with the transform's own flags and has to follow the change.
  if (reporter != nullptr) reporter->SetFlags(flags);
  uint16_t* grid = nullptr;
  uint16_t* centre = nullptr;
  OrxStatus status = SampleXformToGrid16(context, transform, &grid, &centre, &gridPoints,
                                         &inputSpace, &outputSpace, reporter);
  ContextBlock gridBlock(context, grid);
  ContextBlock centreBlock(context, centre);
  if (status != ORX_OK) return status;
  return WriteLinkProfileMft2(context, profiles, count, link, grid, centre, gridPoints, inputSpace,
                              outputSpace, flags);
}

OrxStatus CreateLink(Context* context, ProfileRecord* const* profiles, const uint32_t* intents,
                     uint32_t count, uint32_t flags, ProfileRecord** link,
                     ProgressCallback progress, void* userData) {
  ContextBlock intentCopy(context, Allocate(context, 2 * uint64_t{count}));
  if (!intentCopy) return ORX_ERR_NO_MEMORY;
  auto* intents16 = intentCopy.as<uint16_t>();
  // Lossless, as the values were tested to lie in 1 to 4.
  for (uint32_t i = 0; i < count; ++i) intents16[i] = static_cast<uint16_t>(intents[i]);

  ChainMappings mappings(context);
  OrxStatus status = mappings.Build(profiles, intents16, count);
  if (status != ORX_OK) return status;
  XformRecord* made = nullptr;
  status =
      ORX_CreateXform(context, mappings.get(), mappings.count(), &made, nullptr, nullptr, flags);
  // Held before the status test, so a transform handed back along with an error is released too.
  XformHolder transform(context, made);
  if (status != ORX_OK) return status;
  // A success without a transform gets an error of its own, as the sampling reads the record's
  // fields straight away.
  if (!transform) return ORX_ERR_NO_XFORM;

  ContextObjectPtr<StepProgressReporter> reporter;
  // Without a callback the reporter stays null, and the samplers then convert each grid in a
  // single call.
  if (progress != nullptr) {
    reporter = MakeContextObject<StepProgressReporter>(context);
    if (!reporter) return ORX_ERR_NO_MEMORY;
    reporter->SetCallback(progress, userData, transform->flags);
  }
  status = SampleAndWrite(context, transform.get(), profiles, count, link, reporter.get());
  // Tested before the status is returned: a stop makes the sampling fail with an error, and this
  // turns that error into success.
  if (reporter && reporter->GetLastAnswer() == -1) {
    // A cancelled creation is no failure, and leaves no link.
    if (*link != nullptr) {
      // The entry point cleared *link and the writer sets it only when done, so a non-null value
      // is a finished link.
      ORX_CloseProfile(context, *link);
      *link = nullptr;
    }
    return ORX_OK;
  }
  return status;
}

}  // namespace

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_CreateLinkProfileHandle(Context* context, ProfileRecord* const* profiles,
                                              const uint32_t* intents, uint32_t count,
                                              uint32_t flags, uint32_t reserved,
                                              ProfileRecord** link, ProgressCallback progress,
                                              void* userData) {
  // Checked first so that *link can be cleared before the other tests; each later failure then
  // leaves it null.
  if (link == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *link = nullptr;
  if (reserved == kReservedRefused) return ORX_ERR_UNSUPPORTED_VARIANT;
  if (profiles == nullptr || intents == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // The intents are tested before the context, but only as many as a chain can hold: the
  // caller's array is no longer than the count allows, and a count out of range fails below.
  const bool countOk = count >= kMinLinkProfiles && count <= kMaxLinkProfiles;
  // With a count out of range the loop does not run at all. A null context together with an intent
  // of 5 gives ORX_ERR_BAD_ARGUMENT, not ORX_ERR_NO_CONTEXT.
  for (uint32_t i = 0; countOk && i < count; ++i) {
    if (!IntentOk(intents[i])) return ORX_ERR_BAD_ARGUMENT;
  }
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  flags &= kXformCallerFlags;
  if (!countOk) return ORX_ERR_BAD_ARGUMENT;
  return CreateLink(context, profiles, intents, count, flags, link, progress, userData);
}

ORX_PLAIN_FORM(CreateLinkProfileHandle,
               (ProfileRecord* const* profiles, const uint32_t* intents, uint32_t count,
                uint32_t flags, uint32_t reserved, ProfileRecord** link, ProgressCallback progress,
                void* userData),
               profiles, intents, count, flags, reserved, link, progress, userData)

ORX_API OrxStatus ORX_CreateLinkProfile(Context* context, ProfileRecord* const* profiles,
                                        uint32_t count, uint32_t intent, uint32_t flags,
                                        ProfileLocation* location) {
  if (!IntentOk(intent)) return ORX_ERR_BAD_ARGUMENT;
  // The missing context has a different code here than in ORX_CreateLinkProfileHandle, so it must
  // be caught before the call below.
  if (context == nullptr) return ORX_ERR_MISSING_DATA;
  flags &= kXformCallerFlags;
  // Refused before the intent array is made: its size would wrap for a large count.
  if (count < kMinLinkProfiles || count > kMaxLinkProfiles) return ORX_ERR_BAD_ARGUMENT;
  ContextBlock intents(context, Allocate(context, sizeof(uint32_t) * uint64_t{count}));
  if (!intents) return ORX_ERR_NO_MEMORY;
  for (uint32_t i = 0; i < count; ++i) intents.as<uint32_t>()[i] = intent;

  ProfileRecord* link = nullptr;
  // With no callback there can be no cancellation, so ORX_OK here means that link is set.
  OrxStatus status = ORX_CreateLinkProfileHandle(context, profiles, intents.as<uint32_t>(), count,
                                                 flags, 0, &link, nullptr, nullptr);
  if (status == ORX_OK) status = ORX_ValidateProfile(context, link);
  if (status == ORX_OK) status = ORX_SaveProfileAs(context, link, location);
  // Closed whether or not validation and saving worked; the result of closing is not reported, so
  // the caller sees the first error.
  if (link != nullptr) ORX_CloseProfile(context, link);
  return status;
}

ORX_PLAIN_FORM(CreateLinkProfile,
               (ProfileRecord* const* profiles, uint32_t count, uint32_t intent, uint32_t flags,
                ProfileLocation* location),
               profiles, count, intent, flags, location)

}  // extern "C"
