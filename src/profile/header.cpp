// Header exchange: the ICC header in native byte order, as many bytes as the caller's
// location record and interface version call for.
#include <cstring>

#include "frame/context.h"
#include "frame/paired_forms.h"
#include "profile/profile.h"
#include "profile/profile_io.h"

namespace orx {
namespace {

// The writer version that decides how the attributes come out; the library's own version
// when the profile has no private information.
OrxStatus HeaderWriterVersion(Context* context, ProfileRecord* profile, uint32_t* version) {
  *version = ORX_INTERFACE_VERSION;
  uint32_t size = 0;
  if (ORX_GetPrivateInfo(context, profile, nullptr, &size) != ORX_OK) return ORX_OK;
  if (size < 8) return ORX_OK;
  const uint32_t capacity = size;
  ContextBlock buffer(context, Allocate(context, capacity));
  if (!buffer) return ORX_ERR_NO_MEMORY;
  const OrxStatus status = ORX_GetPrivateInfo(context, profile, buffer.get(), &size);
  if (status != ORX_OK) return status;
  // The reader zero-fills the whole buffer, so the bytes a short record lacks give 0.
  *version = ByteView(buffer.get(), capacity).Native32Or0(icc::kPrivateInfoWriterWord);
  return ORX_OK;
}

// The compact layout of header version 0x00000100.
void CopyCompactHeader(const uint8_t* from, uint8_t* to) {
  struct Move {
    uint8_t to, from, size;
  };
  static constexpr Move kMoves[] = {{0, 0, 12},  {12, 16, 4}, {16, 12, 4}, {48, 20, 4},
                                    {52, 24, 4}, {56, 28, 8}, {64, 48, 4}};
  for (const Move& m : kMoves) std::memcpy(to + m.to, from + m.from, m.size);
}

}  // namespace
}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_GetProfileInfo(Context* context, ProfileRecord* profile,
                                     ProfileHeader* header) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (header == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (profile->callerMade == kCallerMadeMarker) return ORX_OK;
  uint32_t writerVersion;
  OrxStatus status = HeaderWriterVersion(context, profile, &writerVersion);
  if (status != ORX_OK) return status;
  const uint32_t count = HeaderExchangeSize(profile->location);
  if (profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  const auto* stored = reinterpret_cast<const uint8_t*>(&profile->directory->header);
  auto* out = reinterpret_cast<uint8_t*>(header);
  const uint32_t version = profile->directory->header.version;
  if (version == kCompactHeaderVersion) {
    CopyCompactHeader(stored, out);
  } else {
    if (!IsKnownMajorVersion(version)) return ORX_ERR_BAD_PROFILE;
    std::memcpy(out, stored, count);
  }
  if (writerVersion == icc::kWriterVersion1_1) {
    // Profiles of this writer version hold the attribute bytes rotated by two places.
    uint8_t a[8];
    std::memcpy(a, header->attributes, 8);
    for (int i = 0; i < 8; ++i) header->attributes[i] = a[(i + 2) % 8];
  }
  return ORX_OK;
}

ORX_PLAIN_FORM(GetProfileInfo, (ProfileRecord* profile, ProfileHeader* header), profile, header)

// The new header is stored as given: nothing is tested or converted, and the size field is
// replaced when the profile is saved.
ORX_API OrxStatus ORX_SetProfileInfo(Context* context, ProfileRecord* profile,
                                     const ProfileHeader* header) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (header == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  if (profile->location.accessMode == ORX_MODE_READ_ONLY) return ORX_ERR_ACCESS_MODE;
  if (profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  std::memcpy(&profile->directory->header, header, HeaderExchangeSize(profile->location));
  return ORX_OK;
}

ORX_PLAIN_FORM(SetProfileInfo, (ProfileRecord* profile, const ProfileHeader* header), profile,
               header)

}  // extern "C"
