// Profile validation: the header names known spaces and carries 'acsp', and the tags that
// the device class and colour space require are present. No tag is looked inside.
#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "profile/profile.h"
#include "profile/profile_io.h"
#include "profile/tag_loaders.h"

namespace orx {
namespace {

constexpr uint32_t kKnownSpaces[] = {
    Sig("XYZ "), Sig("Lab "), Sig("Luv "), Sig("YCbr"), Sig("Yxy "), Sig("RGB "),
    Sig("GRAY"), Sig("HSV "), Sig("HLS "), Sig("CMYK"), Sig("CMY "), Sig("3CLR"),
    Sig("4CLR"), Sig("5CLR"), Sig("6CLR"), Sig("7CLR"), Sig("8CLR"), Sig("9CLR"),
    Sig("ACLR"),
};

bool IsKnownSpace(uint32_t space) {
  return std::find(std::begin(kKnownSpaces), std::end(kKnownSpaces), space) !=
         std::end(kKnownSpaces);
}

constexpr uint32_t kMaxListed = 11;

struct SigList {
  uint32_t count;
  uint32_t sigs[kMaxListed];
  constexpr SigList() : count(0), sigs{} {}
  constexpr SigList(std::initializer_list<uint32_t> list) : count(0), sigs{} {
    for (uint32_t s : list) sigs[count++] = s;
  }
  bool Contains(uint32_t sig) const { return std::find(sigs, sigs + count, sig) != sigs + count; }
};

enum class SpaceMatch {
  kListed,    // the colour space is one of `spaces`
  kAny,       // any colour space
  kLabOrXyz,  // the colour space or the connection space is 'Lab ' or 'XYZ '
};

struct ClassRule {
  uint32_t deviceClass;
  SpaceMatch match;
  SigList spaces;
  SigList required;
  // The lookup-table form that stands in when a required tag is absent, counted only from
  // version 2.1 on; empty when there is none.
  SigList lutForm;
};

// Matrix and curve tags are asked for in this order; the first absent one switches to the
// lookup-table form.
constexpr SigList kRgbMatrixTags = {Sig("bXYZ"), Sig("gXYZ"), Sig("rXYZ"),
                                    Sig("bTRC"), Sig("gTRC"), Sig("rTRC")};
constexpr SigList kPrinterTags = {Sig("A2B0"), Sig("A2B1"), Sig("A2B2"), Sig("B2A0"),
                                  Sig("B2A1"), Sig("B2A2"), Sig("gamt")};

// Classes and colour spaces without a row here are invalid.
constexpr ClassRule kClassRules[] = {
    {Sig("scnr"), SpaceMatch::kListed, {Sig("GRAY")}, {Sig("kTRC")}, {Sig("A2B0")}},
    {Sig("scnr"), SpaceMatch::kListed, {Sig("RGB "), Sig("3CLR")}, kRgbMatrixTags, {Sig("A2B0")}},
    {Sig("scnr"), SpaceMatch::kListed, {Sig("CMYK"), Sig("4CLR"), Sig("CMY ")}, {Sig("A2B0")}, {}},
    {Sig("mntr"), SpaceMatch::kListed, {Sig("GRAY")}, {Sig("kTRC")}, {Sig("B2A0"), Sig("A2B0")}},
    {Sig("mntr"), SpaceMatch::kListed, {Sig("RGB "), Sig("3CLR")}, kRgbMatrixTags,
     {Sig("B2A0"), Sig("A2B0")}},
    {Sig("mntr"), SpaceMatch::kListed, {Sig("4CLR")}, {Sig("B2A0"), Sig("A2B0")}, {}},
    {Sig("prtr"), SpaceMatch::kListed, {Sig("GRAY")}, {Sig("kTRC")}, {}},
    {Sig("prtr"), SpaceMatch::kListed,
     {Sig("RGB "), Sig("CMY "), Sig("CMYK"), Sig("3CLR"), Sig("4CLR"), Sig("5CLR"), Sig("6CLR"),
      Sig("7CLR"), Sig("8CLR"), Sig("9CLR"), Sig("ACLR")},
     kPrinterTags, {}},
    {Sig("link"), SpaceMatch::kAny, {}, {Sig("pseq"), Sig("A2B0")}, {}},
    {Sig("spac"), SpaceMatch::kAny, {}, {Sig("B2A0"), Sig("A2B0")}, {}},
    {Sig("abst"), SpaceMatch::kLabOrXyz, {}, {Sig("A2B0")}, {}},
    {Sig("nmcl"), SpaceMatch::kAny, {}, {Sig("ncl2")}, {}},
};

constexpr uint32_t kLutFormVersion = 0x02100000;

bool RuleApplies(const ClassRule& rule, const ProfileHeader& header) {
  if (rule.deviceClass != header.deviceClass) return false;
  switch (rule.match) {
    case SpaceMatch::kAny:
      return true;
    case SpaceMatch::kLabOrXyz: {
      auto labOrXyz = [](uint32_t s) { return s == icc::kSpaceLab || s == icc::kSpaceXyz; };
      return labOrXyz(header.colorSpace) || labOrXyz(header.connectionSpace);
    }
    case SpaceMatch::kListed:
      break;
  }
  return rule.spaces.Contains(header.colorSpace);
}

// 0 when present, 1160 when absent, any other status of the size query as it is.
OrxStatus TagPresence(Context* context, ProfileRecord* profile, uint32_t signature) {
  uint32_t size = 0;
  return ORX_GetProfileTag(context, profile, nullptr, signature, &size);
}

// A tag that must be there: absence makes the profile invalid.
OrxStatus Require(Context* context, ProfileRecord* profile, const SigList& tags) {
  for (uint32_t i = 0; i < tags.count; ++i) {
    const OrxStatus status = TagPresence(context, profile, tags.sigs[i]);
    if (status == ORX_ERR_TAG_NOT_FOUND) return ORX_ERR_BAD_PROFILE;
    if (status != ORX_OK) return status;
  }
  return ORX_OK;
}

OrxStatus CheckClassTags(Context* context, ProfileRecord* profile, const ProfileHeader& header) {
  const ClassRule* rule = nullptr;
  for (const ClassRule& r : kClassRules) {
    if (RuleApplies(r, header)) {
      rule = &r;
      break;
    }
  }
  if (rule == nullptr) return ORX_ERR_BAD_PROFILE;
  for (uint32_t i = 0; i < rule->required.count; ++i) {
    const OrxStatus status = TagPresence(context, profile, rule->required.sigs[i]);
    if (status == ORX_OK) continue;
    if (status != ORX_ERR_TAG_NOT_FOUND) return status;
    if (rule->lutForm.count == 0 || (header.version & 0xFFFF0000u) < kLutFormVersion) {
      return ORX_ERR_BAD_PROFILE;
    }
    return Require(context, profile, rule->lutForm);
  }
  return ORX_OK;
}

}  // namespace
}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_ValidateProfile(Context* context, ProfileRecord* profile) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_CREATE) return ORX_ERR_ACCESS_MODE;
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status == ORX_ERR_TAG_NOT_FOUND) return ORX_ERR_BAD_PROFILE;
  if (status != ORX_OK) return status;

  if (!IsKnownSpace(header.colorSpace)) {
    return (header.colorSpace & icc::kColorantFamilyBits) == icc::kColorantFamilyBits
               ? ORX_ERR_NOT_SUPPORTED
               : ORX_ERR_BAD_PROFILE;
  }
  if (!IsKnownSpace(header.connectionSpace)) return ORX_ERR_BAD_PROFILE;
  if (header.signature != icc::kAcsp) return ORX_ERR_BAD_PROFILE;

  status = Require(context, profile, {icc::kTagDescription, icc::kTagCopyright});
  if (status != ORX_OK) return status;
  if (header.deviceClass != icc::kClassLink) {
    status = Require(context, profile, {icc::kTagMediaWhitePoint});
    if (status != ORX_OK) return status;
  }
  return CheckClassTags(context, profile, header);
}

ORX_PLAIN_FORM(ValidateProfile, (ProfileRecord* profile), profile)

}  // extern "C"
