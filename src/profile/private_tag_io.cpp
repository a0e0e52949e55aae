// What the readers and rebuilders of the private tags share.
#include "profile/private_tags.h"

namespace orx {

OrxStatus FindOldTag(ProfileRecord* profile, uint32_t signature, OldTag* tag) {
  *tag = OldTag{};
  if (profile == nullptr) return ORX_ERR_MISSING_DATA;
  // The store refuses to write a profile without a data buffer whatever the tag holds.
  if (profile->location.accessMode == ORX_MODE_READ_ONLY || profile->data == nullptr) {
    return ORX_ERR_ACCESS_MODE;
  }
  if (profile->directory == nullptr) return ORX_ERR_MISSING_DATA;
  const TagEntry* entry = FindTagEntry(profile->directory, signature);
  if (entry == nullptr) return ORX_OK;
  if (!InsideData(profile, entry->offset, entry->size)) return ORX_ERR_BAD_PROFILE;
  tag->present = true;
  tag->bytes = DataView(profile).Sub(entry->offset, entry->size);
  return ORX_OK;
}

bool ReadsUnconverted(const ProfileRecord* profile) {
  if (profile->data != nullptr) return false;
  return !(IsImageKind(profile->location.kind) && profile->location.nativeOrder != 0);
}

}  // namespace orx
