// Named colours: the 'ncl2' list of a named-colour profile, by name and by 1-based index.
// Every operation reads the whole tag afresh, measures it once into a list of checked counts
// and frees it before returning.
#include <cstddef>
#include <cstring>

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "profile/profile.h"
#include "profile/profile_io.h"

static_assert(sizeof(NamedProfileInfo) == 76);
static_assert(offsetof(NamedProfileInfo, colorCount) == 4);
static_assert(offsetof(NamedProfileInfo, deviceCoordinateCount) == 8);
static_assert(offsetof(NamedProfileInfo, prefix) == 12);
static_assert(offsetof(NamedProfileInfo, suffix) == 44);
static_assert(sizeof(ColorRecord) == 8);
static_assert(sizeof(ExtColorRecord) == 20);

namespace orx {
namespace {

constexpr size_t kNameSize = 32;
constexpr uint32_t kPcsCoordinates = 3;
constexpr uint32_t kVendorFlagsOffset = 8;
constexpr uint32_t kColorCountOffset = 12;
constexpr uint32_t kDeviceCountOffset = 16;
constexpr uint32_t kPrefixOffset = 20;
constexpr uint32_t kSuffixOffset = 52;

// A native 'ncl2' body measured once: its counts, and entries that have been checked to fit.
class NamedColorList {
 public:
  NamedColorList() = default;

  // The counts and the entry area of a body; false when the entries do not fit it. The entry
  // area is measured by division, so no product of the counts can wrap.
  bool Measure(ByteView body) {
    if (body.size() < kNamedColor2EntriesOffset) return false;
    const uint32_t colors = body.Native32Or0(kColorCountOffset);
    const uint32_t device = body.Native32Or0(kDeviceCountOffset);
    if (!NamedColor2EntriesFit(static_cast<uint32_t>(body.size()), colors, device)) return false;
    body_ = body;
    colorCount_ = colors;
    deviceCount_ = device;
    entrySize_ = NamedColor2EntrySize(device);
    return true;
  }

  uint32_t vendorFlags() const { return body_.Native32Or0(kVendorFlagsOffset); }
  uint32_t colorCount() const { return colorCount_; }
  uint32_t deviceCount() const { return deviceCount_; }
  ByteView prefix() const { return body_.Sub(kPrefixOffset, kNameSize); }
  ByteView suffix() const { return body_.Sub(kSuffixOffset, kNameSize); }
  // index: 1 to colorCount().
  ByteView Name(uint32_t index) const { return body_.Sub(EntryAt(index), kNameSize); }
  uint16_t Coordinate(uint32_t index, uint32_t k) const {
    return body_.Native16Or0(EntryAt(index) + kNameSize + 2 * uint64_t{k});
  }

 private:
  uint64_t EntryAt(uint32_t index) const {
    return kNamedColor2EntriesOffset + (uint64_t{index} - 1) * entrySize_;
  }
  ByteView body_;
  uint32_t colorCount_ = 0;
  uint32_t deviceCount_ = 0;
  uint64_t entrySize_ = 0;
};

// The header's spaces and the whole 'ncl2' tag, after the checks every export shares.
class NamedColorTag {
 public:
  explicit NamedColorTag(Context* context) : block_(context) {}

  OrxStatus Load(Context* context, ProfileRecord* profile) {
    if (context == nullptr) return ORX_ERR_NO_CONTEXT;
    if (profile == nullptr) return ORX_ERR_MISSING_DATA;
    if (profile->location.accessMode == ORX_MODE_CREATE) return ORX_ERR_ACCESS_MODE;
    ProfileHeader header{};
    OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
    if (status != ORX_OK) return status;
    if (header.deviceClass != icc::kClassNamedColor) return ORX_ERR_BAD_PROFILE;
    deviceSpace_ = header.colorSpace;
    connectionSpace_ = header.connectionSpace;

    uint32_t size = 0;
    status = ORX_GetProfileTag(context, profile, nullptr, icc::kTagNamedColor2, &size);
    if (status != ORX_OK) return status;
    if (size < 4) return ORX_ERR_TAG_TOO_SHORT;
    block_.reset(Allocate(context, size));
    if (!block_) return ORX_ERR_NO_MEMORY;
    status = ORX_GetProfileTag(context, profile, block_.get(), icc::kTagNamedColor2, &size);
    if (status != ORX_OK) return status;
    const ByteView body(block_.get(), size);
    uint32_t type = 0;
    if (!body.Native32(0, &type) || type != icc::kTypeNamedColor2) return ORX_ERR_BAD_PROFILE;
    if (!list_.Measure(body)) return ORX_ERR_TAG_TOO_SHORT;
    return ORX_OK;
  }

  const NamedColorList& list() const { return list_; }
  uint32_t deviceSpace() const { return deviceSpace_; }
  uint32_t connectionSpace() const { return connectionSpace_; }

 private:
  ContextBlock block_;
  NamedColorList list_;
  uint32_t deviceSpace_ = 0;
  uint32_t connectionSpace_ = 0;
};

OrxStatus FindNamedColorIndex(const NamedColorList& list, const char* name, uint32_t* index) {
  for (uint32_t i = 1; i <= list.colorCount(); ++i) {
    if (list.Name(i).BeginsWith(0, name, kNameSize)) {
      *index = i;
      return ORX_OK;
    }
  }
  return ORX_ERR_COLOR_NAME;
}

OrxStatus GetNamedColorName(const NamedColorList& list, uint32_t index, char* name) {
  if (index == 0 || index > list.colorCount()) return ORX_ERR_COLOR_INDEX;
  (void)list.Name(index).Copy(0, name, kNameSize);
  return ORX_OK;
}

// Device coordinates that a device space gives, for the plain and the Ext records; 0 for a
// space the records cannot take.
struct DeviceSpaceRule {
  uint32_t space;
  uint32_t plain;
  uint32_t ext;
};

constexpr DeviceSpaceRule kDeviceSpaces[] = {
    {Sig("RGB "), 3, 3}, {Sig("CMY "), 3, 3}, {Sig("3CLR"), 3, 3}, {Sig("CMYK"), 4, 4},
    {Sig("4CLR"), 4, 4}, {Sig("5CLR"), 0, 5}, {Sig("6CLR"), 0, 6}, {Sig("7CLR"), 0, 7},
    {Sig("8CLR"), 0, 8}, {Sig("9CLR"), 0, 9}, {Sig("ACLR"), 0, 10},
};

uint32_t DeviceCoordinates(uint32_t space, bool ext) {
  for (const DeviceSpaceRule& rule : kDeviceSpaces) {
    if (rule.space == space) return ext ? rule.ext : rule.plain;
  }
  return 0;
}

// GetNamedColorValues and GetNamedColorValuesExt: one template over the record type.
template <typename Record>
OrxStatus GetNamedColorValuesOf(const NamedColorList& list, uint32_t index,
                                uint32_t deviceSpace, uint32_t connectionSpace, Record* pcs,
                                Record* device) {
  constexpr bool kExt = sizeof(Record) == sizeof(ExtColorRecord);
  if (index == 0 || index > list.colorCount()) return ORX_ERR_COLOR_INDEX;
  if (connectionSpace != icc::kSpaceLab && connectionSpace != icc::kSpaceXyz) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  const uint32_t coordinates = DeviceCoordinates(deviceSpace, kExt);
  if (coordinates == 0) return ORX_ERR_NOT_SUPPORTED;
  if (list.deviceCount() < coordinates) return ORX_ERR_BAD_PROFILE;
  for (uint32_t k = 0; k < kPcsCoordinates; ++k) pcs->channels[k] = list.Coordinate(index, k);
  for (uint32_t k = 0; k < coordinates; ++k) {
    device->channels[k] = list.Coordinate(index, kPcsCoordinates + k);
  }
  return ORX_OK;
}

// The list exports: the tag is loaded and checked first, then with count 0 nothing more is
// asked of the arguments; the items go in turn and the first failure ends the call.
template <typename Item>
OrxStatus ForEachItem(Context* context, ProfileRecord* profile, uint32_t count,
                      bool argumentsGiven, Item&& item) {
  NamedColorTag tag(context);
  const OrxStatus status = tag.Load(context, profile);
  if (status != ORX_OK) return status;
  if (count == 0) return ORX_OK;
  if (!argumentsGiven) return ORX_ERR_BAD_ARGUMENT;
  for (uint32_t i = 0; i < count; ++i) {
    const OrxStatus s = item(tag, i);
    if (s != ORX_OK) return s;
  }
  return ORX_OK;
}

// The value exports, by index or by name.
template <typename Record>
OrxStatus GetValuesByIndex(Context* context, ProfileRecord* profile, const uint32_t* indices,
                           Record* pcs, Record* device, uint32_t count) {
  return ForEachItem(context, profile, count,
                     indices != nullptr && pcs != nullptr && device != nullptr,
                     [&](const NamedColorTag& tag, uint32_t i) {
                       return GetNamedColorValuesOf(tag.list(), indices[i], tag.deviceSpace(),
                                                    tag.connectionSpace(), &pcs[i], &device[i]);
                     });
}

template <typename Record>
OrxStatus GetValuesByName(Context* context, ProfileRecord* profile, const char* names,
                          Record* pcs, Record* device, uint32_t count) {
  return ForEachItem(context, profile, count,
                     names != nullptr && pcs != nullptr && device != nullptr,
                     [&](const NamedColorTag& tag, uint32_t i) {
                       uint32_t index = 0;
                       const OrxStatus s =
                           FindNamedColorIndex(tag.list(), names + kNameSize * i, &index);
                       if (s != ORX_OK) return s;
                       return GetNamedColorValuesOf(tag.list(), index, tag.deviceSpace(),
                                                    tag.connectionSpace(), &pcs[i], &device[i]);
                     });
}

}  // namespace
}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_GetNamedProfileInfo(Context* context, ProfileRecord* profile,
                                          NamedProfileInfo* info) {
  NamedColorTag tag(context);
  const OrxStatus status = tag.Load(context, profile);
  if (status != ORX_OK) return status;
  if (info == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const NamedColorList& list = tag.list();
  info->vendorFlags = list.vendorFlags();
  info->colorCount = list.colorCount();
  info->deviceCoordinateCount = list.deviceCount();
  (void)list.prefix().Copy(0, info->prefix, sizeof info->prefix);
  (void)list.suffix().Copy(0, info->suffix, sizeof info->suffix);
  return ORX_OK;
}

ORX_PLAIN_FORM(GetNamedProfileInfo, (ProfileRecord* profile, NamedProfileInfo* info), profile,
               info)

ORX_API OrxStatus ORX_ConvertColorNameToIndex(Context* context, ProfileRecord* profile,
                                              const char* names, uint32_t* indices,
                                              uint32_t count) {
  return ForEachItem(context, profile, count, names != nullptr && indices != nullptr,
                     [&](const NamedColorTag& tag, uint32_t i) {
                       return FindNamedColorIndex(tag.list(), names + kNameSize * i, &indices[i]);
                     });
}

ORX_PLAIN_FORM(ConvertColorNameToIndex,
               (ProfileRecord* profile, const char* names, uint32_t* indices, uint32_t count),
               profile, names, indices, count)

ORX_API OrxStatus ORX_ConvertIndexToColorName(Context* context, ProfileRecord* profile,
                                              const uint32_t* indices, char* names,
                                              uint32_t count) {
  return ForEachItem(context, profile, count, names != nullptr && indices != nullptr,
                     [&](const NamedColorTag& tag, uint32_t i) {
                       return GetNamedColorName(tag.list(), indices[i], names + kNameSize * i);
                     });
}

ORX_PLAIN_FORM(ConvertIndexToColorName,
               (ProfileRecord* profile, const uint32_t* indices, char* names, uint32_t count),
               profile, indices, names, count)

ORX_API OrxStatus ORX_GetIndexNamedColorValue(Context* context, ProfileRecord* profile,
                                              const uint32_t* indices, ColorRecord* pcsValues,
                                              ColorRecord* deviceValues, uint32_t count) {
  return GetValuesByIndex(context, profile, indices, pcsValues, deviceValues, count);
}

ORX_PLAIN_FORM(GetIndexNamedColorValue,
               (ProfileRecord* profile, const uint32_t* indices, ColorRecord* pcsValues,
                ColorRecord* deviceValues, uint32_t count),
               profile, indices, pcsValues, deviceValues, count)

ORX_API OrxStatus ORX_GetIndexNamedColorValueExt(Context* context, ProfileRecord* profile,
                                                 const uint32_t* indices,
                                                 ExtColorRecord* pcsValues,
                                                 ExtColorRecord* deviceValues, uint32_t count) {
  return GetValuesByIndex(context, profile, indices, pcsValues, deviceValues, count);
}

ORX_PLAIN_FORM(GetIndexNamedColorValueExt,
               (ProfileRecord* profile, const uint32_t* indices, ExtColorRecord* pcsValues,
                ExtColorRecord* deviceValues, uint32_t count),
               profile, indices, pcsValues, deviceValues, count)

ORX_API OrxStatus ORX_GetNamedColorValue(Context* context, ProfileRecord* profile,
                                         const char* names, ColorRecord* pcsValues,
                                         ColorRecord* deviceValues, uint32_t count) {
  return GetValuesByName(context, profile, names, pcsValues, deviceValues, count);
}

ORX_PLAIN_FORM(GetNamedColorValue,
               (ProfileRecord* profile, const char* names, ColorRecord* pcsValues,
                ColorRecord* deviceValues, uint32_t count),
               profile, names, pcsValues, deviceValues, count)

ORX_API OrxStatus ORX_GetNamedColorValueExt(Context* context, ProfileRecord* profile,
                                            const char* names, ExtColorRecord* pcsValues,
                                            ExtColorRecord* deviceValues, uint32_t count) {
  return GetValuesByName(context, profile, names, pcsValues, deviceValues, count);
}

ORX_PLAIN_FORM(GetNamedColorValueExt,
               (ProfileRecord* profile, const char* names, ExtColorRecord* pcsValues,
                ExtColorRecord* deviceValues, uint32_t count),
               profile, names, pcsValues, deviceValues, count)

}  // extern "C"
