// The creators most callers use: transforms from the locations or handles of a source, a
// destination and a proofing target, the direct-RGB shortcuts, the information record and the
// creators this build declares without carrying.
#include <cstring>
#include <initializer_list>

#include "frame/paired_forms.h"
#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"
#include "xform/create.h"

namespace orx {

namespace {

// Size of the buffer a private record is read into. The furthest word used, index 66, ends at byte
// 268, so the three device words lie inside it.
constexpr uint32_t kPrivateRecordSize = 300;
// Private information naming the RGB device whose curve a destination's tables start from.
constexpr uint32_t kVersionWord = 1;
// The least value that lets a shortcut run. It is compared with the record's own version word and,
// in TryDirectRgbDestination, with the mapping's privateVersion; higher values pass too.
constexpr uint32_t kDirectRgbFrom = 0x01060001;
// Indexes of 32-bit words, not byte offsets: 64, 65 and 66 are read at bytes 256, 260 and 264.
constexpr uint32_t kDeviceModelWord = 64;
constexpr uint32_t kDeviceGammaWord = 65;
constexpr uint32_t kDeviceMakerWord = 66;

// A chain holds at most source, two target mappings and destination.
constexpr uint16_t kMaxCreatorMappings = 4;

// The mappings a creator made, disposed of on every exit.
class Chain {
 public:
  explicit Chain(Context* context) : context_(context) {}
  // A copy would hold the same mapping pointers and dispose of them a second time.
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  ~Chain() {
    // Walks all four slots, not just the first count, so unused slots reach ORX_DisposeMapping as
    // null. A slot whose mapping was freed or moved elsewhere must therefore be set to null first.
    for (ProfileMapping* m : mappings) (void)ORX_DisposeMapping(context_, m);
  }
  // Appends one mapping. The count moves only on success, so a failed call leaves no gap and the
  // caller can simply return the status. There is no bound check: the creators must not add more
  // than kMaxCreatorMappings.
  OrxStatus Add(ProfileRecord* profile, uint32_t direction, uint16_t intent) {
    ProfileMapping* m = nullptr;
    const OrxStatus status = ORX_GetMappingFromProfile(context_, profile, direction, intent, &m);
    if (status == ORX_OK) mappings[count++] = m;
    return status;
  }
  // Open to callers because TryDirectRgbPair rewrites both the array and the count in place.
  ProfileMapping* mappings[kMaxCreatorMappings] = {};
  uint16_t count = 0;

 private:
  Context* context_;
};

// The profiles a creator opened, closed on every exit in the order source, destination,
// target.
class OpenedProfiles {
 public:
  explicit OpenedProfiles(Context* context) : context_(context) {}
  OpenedProfiles(const OpenedProfiles&) = delete;
  OpenedProfiles& operator=(const OpenedProfiles&) = delete;
  ~OpenedProfiles() {
    // Null marks a profile that was not given or not reached before an earlier failure; those are
    // skipped.
    for (ProfileRecord* p : {source, destination, target}) {
      if (p != nullptr) (void)ORX_CloseProfile(context_, p);
    }
  }
  // Callers pass one of the members below as the place for the handle, which is what makes the
  // destructor close it.
  OrxStatus Open(ProfileLocation* location, ProfileRecord** profile) {
    return ORX_OpenProfile(context_, location, profile, ORX_MODE_READ_ONLY);
  }
  ProfileRecord* source = nullptr;
  ProfileRecord* destination = nullptr;
  ProfileRecord* target = nullptr;

 private:
  Context* context_;
};

bool ValidIntent(uint16_t intent) { return intent >= 1 && intent <= 4; }

// Source to connection, the target's preview (or its way there and back when it has no
// preview tables), connection to destination.
OrxStatus AddMatchingMappings(Chain* chain, ProfileRecord* source, ProfileRecord* destination,
                              ProfileRecord* target, uint16_t intent) {
  // The order of the Add calls is the order of the chain, so each mapping must start in the space
  // where the one before it ends.
  OrxStatus status = chain->Add(source, kDeviceToConnection, intent);
  if (status != ORX_OK) return status;
  if (target != nullptr) {
    status = chain->Add(target, kPreview, intent);
    // Only an absent preview leads to the two-step way; other failures end the chain. With a
    // destination, a preview gives three mappings and the two-step way gives four: source, target
    // to device, target back to connection, destination.
    if (status == ORX_ERR_MAPPING_ABSENT) {
      status = chain->Add(target, kConnectionToDevice, intent);
      if (status == ORX_OK) status = chain->Add(target, kDeviceToConnection, intent);
    }
    if (status != ORX_OK) return status;
  }
  // Without a destination the chain stops in the connection space, and a source alone gives a
  // chain of one.
  if (destination != nullptr) return chain->Add(destination, kConnectionToDevice, intent);
  return ORX_OK;
}

// The RGB device words of a profile's private information, when it names one.
struct DirectRgbDevice {
  uint32_t model;
  uint32_t gamma;
  uint32_t maker;
};

// Answers false when the buffer cannot be had, the record cannot be read, its version is too low
// or one of the three words is zero. The device may already be filled when the answer is false, so
// use it only after true.
bool ReadDirectRgbDevice(Context* context, ProfileRecord* profile, DirectRgbDevice* device) {
  ContextBlock buffer(context, Allocate(context, kPrivateRecordSize));
  if (!buffer) return false;
  uint32_t size = kPrivateRecordSize;
  if (ORX_GetPrivateInfo(context, profile, buffer.get(), &size) != ORX_OK) return false;
  const ByteView words(buffer.get(), kPrivateRecordSize);
  // The index is widened before it is multiplied, so the byte offset is computed in 64 bits: index
  // 65 gives 260.
  auto word = [&](uint32_t index) { return words.Native32Or0(uint64_t{index} * 4); };
  *device = {word(kDeviceModelWord), word(kDeviceGammaWord), word(kDeviceMakerWord)};
  return word(kVersionWord) >= kDirectRgbFrom && device->model != 0 && device->gamma != 0 &&
         device->maker != 0;
}

// Makes the mapping start from RGB instead of XYZ. Only the gamma word is carried over; model and
// maker serve to decide whether the shortcut applies.
void TakeDirectRgb(ProfileMapping* mapping, const DirectRgbDevice& device) {
  mapping->directRgbGamma = device.gamma;
  mapping->inputSpace = icc::kSpaceRgb;
  mapping->directRgbFlag = 1;
}

// A transform handed back only on success.
OrxStatus Finish(XformChainCreator create, Context* context, const Chain& chain,
                 XformRecord** out, ProgressCallback progress, void* userData, uint32_t flags) {
  // The chain keeps its mappings through this call and disposes of them when the calling function
  // returns, whether or not the creation succeeds.
  const OrxStatus status =
      create(context, chain.mappings, chain.count, out, progress, userData, flags);
  // A failed creation may still have stored a transform, so it is disposed of and the caller sees
  // null. The callers set *out to null beforehand, so nothing stale is disposed of here.
  if (status != ORX_OK) {
    (void)ORX_DisposeXform(context, *out);
    *out = nullptr;
  }
  return status;
}

}  // namespace

// Every test comes before the first change, so an answer of false leaves the mappings and the
// count as they were.
bool TryDirectRgbPair(Context* context, ProfileMapping** mappings, uint16_t* count) {
  if (*count != 2) return false;
  ProfileMapping* first = mappings[0];
  ProfileMapping* second = mappings[1];
  // The second mapping's output space is not tested; it stays as it is after the merge.
  if (first->inputSpace != icc::kSpaceRgb || first->outputSpace != icc::kSpaceXyz ||
      second->inputSpace != icc::kSpaceXyz) {
    return false;
  }
  ProfileHeader header;
  std::memset(&header, 0, sizeof header);
  if (ORX_GetProfileInfo(context, first->profile, &header) != ORX_OK) return false;
  DirectRgbDevice device;
  if (!ReadDirectRgbDevice(context, second->profile, &device)) return false;
  // The second profile's record must name the very device that the first profile's header
  // describes, since its gamma is about to stand in for the first mapping.
  if (device.model != header.model || device.maker != header.manufacturer) return false;
  TakeDirectRgb(second, device);
  (void)ORX_DisposeMapping(context, first);
  // The survivor moves to slot 0 and slot 1 is cleared; left in both slots, it would be disposed
  // of twice by the chain.
  mappings[0] = second;
  mappings[1] = nullptr;
  *count = 1;
  return true;
}

// With no source header to compare, the model and maker need only be nonzero here, unlike in the
// pair form. The tests on the mapping come first, so the private record is read only for a mapping
// that could use it.
bool TryDirectRgbDestination(Context* context, ProfileMapping* mapping) {
  if (mapping->privateVersion < kDirectRgbFrom || mapping->inputSpace != icc::kSpaceXyz ||
      (mapping->method != kMethodLut && mapping->method != kMethodPrivateSequence)) {
    return false;
  }
  DirectRgbDevice device;
  if (!ReadDirectRgbDevice(context, mapping->profile, &device)) return false;
  TakeDirectRgb(mapping, device);
  return true;
}

OrxStatus CreateColorMatchingXform(XformChainCreator create, Context* context,
                                   ProfileLocation* source, ProfileLocation* destination,
                                   ProfileLocation* target, XformRecord** out,
                                   ProgressCallback progress, void* userData, uint32_t flags,
                                   uint16_t intent) {
  // Without a place for the result nothing else can be done. Once past this test *out is null, so
  // each later failure leaves null there.
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!ValidIntent(intent)) return ORX_ERR_BAD_ARGUMENT;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // The mask comes before kXformCollapse is added below, so it cannot remove that flag.
  flags &= kXformCallerFlags;
  // Declared before the chain so that it is destroyed after it: the mappings are disposed of while
  // their profiles are still open.
  OpenedProfiles profiles(context);
  Chain chain(context);
  // A missing source is accepted only for a destination on its own, and only if its private
  // information lets it start from RGB. If it does not, the answer is ORX_ERR_NO_PROFILE, as for a
  // source that was simply left out.
  if (source == nullptr) {
    if (target != nullptr || destination == nullptr) return ORX_ERR_NO_PROFILE;
    OrxStatus status = profiles.Open(destination, &profiles.destination);
    if (status == ORX_OK) status = chain.Add(profiles.destination, kConnectionToDevice, intent);
    if (status != ORX_OK) return status;
    if (!TryDirectRgbDestination(context, chain.mappings[0])) return ORX_ERR_NO_PROFILE;
    return Finish(create, context, chain, out, progress, userData, flags | kXformCollapse);
  }
  OrxStatus status = profiles.Open(source, &profiles.source);
  // Each later profile is opened only if the ones before it succeeded; the first failure is the
  // status returned.
  if (status == ORX_OK && target != nullptr) status = profiles.Open(target, &profiles.target);
  if (status == ORX_OK && destination != nullptr) {
    status = profiles.Open(destination, &profiles.destination);
  }
  if (status == ORX_OK) {
    status = AddMatchingMappings(&chain, profiles.source, profiles.destination, profiles.target,
                                 intent);
  }
  if (status != ORX_OK) return status;
  // Can succeed only for a chain of two: source and destination, or source and the target's
  // preview when there is no destination. The chain then holds one mapping, which is what the
  // added flag goes with.
  if (TryDirectRgbPair(context, chain.mappings, &chain.count)) flags |= kXformCollapse;
  return Finish(create, context, chain, out, progress, userData, flags);
}

OrxStatus CreateGamutCheckingXform(XformChainCreator create, Context* context,
                                   ProfileLocation* source, ProfileLocation* destination,
                                   XformRecord** out, ProgressCallback progress, void* userData,
                                   uint32_t flags, uint16_t intent) {
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!ValidIntent(intent)) return ORX_ERR_BAD_ARGUMENT;
  // Tested on the caller's flags before masking and before the context, so this flag with a null
  // context gives ORX_ERR_UNSUPPORTED_VARIANT.
  if ((flags & kXformDirectRgbTable) != 0) return ORX_ERR_UNSUPPORTED_VARIANT;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (source == nullptr) return ORX_ERR_NO_PROFILE;
  OpenedProfiles profiles(context);
  Chain chain(context);
  OrxStatus status = profiles.Open(source, &profiles.source);
  if (status == ORX_OK && destination != nullptr) {
    status = profiles.Open(destination, &profiles.destination);
  }
  if (status == ORX_OK) {
    // With a destination the source is taken to the connection space and checked against the
    // destination's gamut. Without one, the source's own gamut mapping is the whole chain.
    if (profiles.destination != nullptr) {
      status = chain.Add(profiles.source, kDeviceToConnection, intent);
      if (status == ORX_OK) status = chain.Add(profiles.destination, kGamutCheck, intent);
    } else {
      status = chain.Add(profiles.source, kGamutCheck, intent);
    }
  }
  if (status != ORX_OK) return status;
  return Finish(create, context, chain, out, progress, userData, flags & kXformCallerFlags);
}

OrxStatus CreateColorMatchingXformFromHandles(XformChainCreator create, Context* context,
                                              ProfileRecord* source, ProfileRecord* destination,
                                              ProfileRecord* target, XformRecord** out,
                                              ProgressCallback progress, void* userData,
                                              uint32_t flags, uint16_t intent) {
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;
  // A null source is a bad argument here, where the location form answers ORX_ERR_NO_PROFILE or
  // tries the destination alone.
  if (!ValidIntent(intent) || source == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // Only the mappings are released on exit; the profile handles belong to the caller and stay
  // open.
  Chain chain(context);
  const OrxStatus status = AddMatchingMappings(&chain, source, destination, target, intent);
  if (status != ORX_OK) return status;
  // No direct-RGB shortcut is tried on this path, so a pair that the location form would merge
  // goes on as two mappings.
  return Finish(create, context, chain, out, progress, userData, flags & kXformCallerFlags);
}

OrxStatus CreateGamutCheckingXformFromHandles(XformChainCreator create, Context* context,
                                              ProfileRecord* source, ProfileRecord* destination,
                                              XformRecord** out, ProgressCallback progress,
                                              void* userData, uint32_t flags, uint16_t intent) {
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!ValidIntent(intent)) return ORX_ERR_BAD_ARGUMENT;
  if ((flags & kXformDirectRgbTable) != 0) return ORX_ERR_UNSUPPORTED_VARIANT;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // Both handles are required, unlike in the location form, which can check the source against its
  // own gamut.
  if (source == nullptr || destination == nullptr) return ORX_ERR_BAD_ARGUMENT;
  Chain chain(context);
  OrxStatus status = chain.Add(source, kDeviceToConnection, intent);
  if (status == ORX_OK) status = chain.Add(destination, kGamutCheck, intent);
  if (status != ORX_OK) return status;
  return Finish(create, context, chain, out, progress, userData, flags & kXformCallerFlags);
}

}  // namespace orx

using namespace orx;

extern "C" {

// The exported creators differ from the functions above only in fixing ORX_CreateXform as the one
// that receives the chain.
ORX_API OrxStatus ORX_CreateColorMatchingXform(Context* context, ProfileLocation* source,
                                               ProfileLocation* destination,
                                               ProfileLocation* target, XformRecord** out,
                                               ProgressCallback progress, void* userData,
                                               uint32_t flags, uint16_t intent) {
  return CreateColorMatchingXform(ORX_CreateXform, context, source, destination, target, out,
                                  progress, userData, flags, intent);
}

ORX_PLAIN_FORM(CreateColorMatchingXform,
               (ProfileLocation* source, ProfileLocation* destination, ProfileLocation* target,
                XformRecord** out, ProgressCallback progress, void* userData, uint32_t flags,
                uint16_t intent),
               source, destination, target, out, progress, userData, flags, intent)

ORX_API OrxStatus ORX_CreateGamutCheckingXform(Context* context, ProfileLocation* source,
                                               ProfileLocation* destination, XformRecord** out,
                                               ProgressCallback progress, void* userData,
                                               uint32_t flags, uint16_t intent) {
  return CreateGamutCheckingXform(ORX_CreateXform, context, source, destination, out, progress,
                                  userData, flags, intent);
}

ORX_PLAIN_FORM(CreateGamutCheckingXform,
               (ProfileLocation* source, ProfileLocation* destination, XformRecord** out,
                ProgressCallback progress, void* userData, uint32_t flags, uint16_t intent),
               source, destination, out, progress, userData, flags, intent)

ORX_API OrxStatus ORX_CreateColorMatchingXformFromProfileHandles(
    Context* context, ProfileRecord* source, ProfileRecord* destination, ProfileRecord* target,
    XformRecord** out, ProgressCallback progress, void* userData, uint32_t flags,
    uint16_t intent) {
  return CreateColorMatchingXformFromHandles(ORX_CreateXform, context, source, destination,
                                             target, out, progress, userData, flags, intent);
}

ORX_PLAIN_FORM(CreateColorMatchingXformFromProfileHandles,
               (ProfileRecord* source, ProfileRecord* destination, ProfileRecord* target,
                XformRecord** out, ProgressCallback progress, void* userData, uint32_t flags,
                uint16_t intent),
               source, destination, target, out, progress, userData, flags, intent)

ORX_API OrxStatus ORX_CreateGamutCheckingXformFromProfileHandles(
    Context* context, ProfileRecord* source, ProfileRecord* destination, XformRecord** out,
    ProgressCallback progress, void* userData, uint32_t flags, uint16_t intent) {
  return CreateGamutCheckingXformFromHandles(ORX_CreateXform, context, source, destination, out,
                                             progress, userData, flags, intent);
}

ORX_PLAIN_FORM(CreateGamutCheckingXformFromProfileHandles,
               (ProfileRecord* source, ProfileRecord* destination, XformRecord** out,
                ProgressCallback progress, void* userData, uint32_t flags, uint16_t intent),
               source, destination, out, progress, userData, flags, intent)

ORX_API OrxStatus ORX_GetXformInfo(Context* context, const XformRecord* transform,
                                   XformInfo* info) {
  // When several arguments are null, the context is reported first, then the transform, then the
  // information record.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (transform == nullptr) return ORX_ERR_NO_XFORM;
  if (info == nullptr) return ORX_ERR_BAD_ARGUMENT;
  info->kind = transform->kind;
  info->inputChannels = transform->inputChannels;
  info->outputChannels = transform->outputChannels;
  info->inputSpace = transform->inputSpace;
  info->outputSpace = transform->outputSpace;
  info->flags = transform->flags;
  // Tells only whether a repeat cache exists, as all ones or zero; the pointer itself is not given
  // out.
  info->repeatCacheMarker = transform->repeatCache != nullptr ? 0xFFFFFFFFu : 0;
  // The reserved words are filled too, so the caller does not read back whatever its record held
  // before.
  for (uint32_t& word : info->reserved) word = 0xFFFFFFFFu;
  return ORX_OK;
}

ORX_PLAIN_FORM(GetXformInfo, (const XformRecord* transform, XformInfo* info), transform, info)

#define ORX_DEFINE_XFORM_ANSWER(name, status)                               \
  ORX_API OrxStatus ORX_##name(Context* /*context*/, ...) { return status; } \
  ORX_API OrxStatus ORX##name(...) { return status; }
#define ORX_DEFINE_XFORM_NOT_SUPPORTED(name) ORX_DEFINE_XFORM_ANSWER(name, ORX_ERR_NOT_SUPPORTED)
#define ORX_DEFINE_XFORM_UNSUPPORTED_VARIANT(name) \
  ORX_DEFINE_XFORM_ANSWER(name, ORX_ERR_UNSUPPORTED_VARIANT)
ORX_XFORM_DECLARED_ONLY(ORX_DEFINE_XFORM_NOT_SUPPORTED)
ORX_XFORM_UNSUPPORTED_VARIANTS(ORX_DEFINE_XFORM_UNSUPPORTED_VARIANT)
#undef ORX_DEFINE_XFORM_NOT_SUPPORTED
#undef ORX_DEFINE_XFORM_UNSUPPORTED_VARIANT
#undef ORX_DEFINE_XFORM_ANSWER

}  // extern "C"
