#include "profile_to_srgb.h"

#include <cstdint>
#include <vector>

#include "built_profiles.h"
#include "frame/library_api.h"

namespace orx::fuzz {

namespace {

// Corners, mid-greys and a few colours in between, for up to four channels.
constexpr uint16_t kLevels[] = {0, 0x0101, 0x4000, 0x8080, 0xC000, 0xFEFE, 0xFFFF};

void ConvertList(Context* context, XformRecord* xform) {
  constexpr size_t kCount = 3 * sizeof kLevels / sizeof kLevels[0];
  ColorRecord colors[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    for (size_t c = 0; c < 4; ++c) colors[i].channels[c] = kLevels[(i + 2 * c) % 7];
  }
  (void)ORX_MatchColors(context, xform, colors, colors, kCount);
}

void Convert(Context* context, ProfileRecord* from, ProfileRecord* to, uint16_t intent) {
  ProfileMapping* mappings[2] = {};
  if (ORX_GetMappingFromProfile(context, from, 2, intent, &mappings[0]) == ORX_OK &&
      ORX_GetMappingFromProfile(context, to, 3, intent, &mappings[1]) == ORX_OK) {
    XformRecord* xform = nullptr;
    if (ORX_CreateXform(context, mappings, 2, &xform, nullptr, nullptr, 0) == ORX_OK) {
      ConvertList(context, xform);
      (void)ORX_DisposeXform(context, xform);
    }
  }
  for (ProfileMapping* m : mappings) (void)ORX_DisposeMapping(context, m);
}

}  // namespace

void ExerciseSrgbConversions(Context* context, ProfileRecord* profile, uint16_t intent) {
  static const Bytes kImage = SrgbLikeImage();
  Bytes image = kImage;
  ProfileRecord* srgb = OpenImage(context, &image);
  if (srgb == nullptr) return;
  Convert(context, profile, srgb, intent);
  Convert(context, srgb, profile, intent);
  (void)ORX_CloseProfile(context, srgb);
}

}  // namespace orx::fuzz
