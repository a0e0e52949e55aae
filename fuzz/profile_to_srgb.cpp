// The sRGB-like profile is written here by hand: a version 2 RGB monitor of the sRGB
// primaries adapted to D50 and one shared gamma 2.2 curve, so that the target reads no file.
#include "profile_to_srgb.h"

#include <cstdint>
#include <vector>

#include "frame/library_api.h"

namespace orx::fuzz {

namespace {

class BigEndian {
 public:
  void u32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
  }
  void u16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
  }
  void sig(const char* s) { u32(Sig(s)); }
  void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  static constexpr uint32_t Sig(const char* s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
  }
  std::vector<uint8_t> bytes;
};

// s15Fixed16 numbers as stored.
struct XyzTag {
  const char* signature;
  int32_t x, y, z;
};
constexpr XyzTag kColorants[] = {{"wtpt", 0xF6D6, 0x10000, 0xD32D},
                                 {"rXYZ", 0x6FA2, 0x38F5, 0x0390},
                                 {"gXYZ", 0x6299, 0xB785, 0x18DA},
                                 {"bXYZ", 0x24A0, 0x0F84, 0xB6CF}};
constexpr uint32_t kXyzBodySize = 20;
constexpr uint32_t kCurveBodySize = 14;  // 'curv', reserved, count 1, u8Fixed8 gamma
constexpr uint16_t kGamma22 = 0x0233;

std::vector<uint8_t> BuildSrgbLike() {
  constexpr uint32_t kTags = 7;
  constexpr uint32_t kFirstBody = 128 + 4 + 12 * kTags;
  const uint32_t curveAt = kFirstBody + 4 * kXyzBodySize;
  const uint32_t size = curveAt + kCurveBodySize + 2;  // padded to a multiple of 4

  BigEndian w;
  w.u32(size);
  w.sig("test");
  w.u32(0x02100000);
  w.sig("mntr");
  w.sig("RGB ");
  w.sig("XYZ ");
  w.zeros(12);  // date and time
  w.sig("acsp");
  w.zeros(4 + 4 + 4 + 4 + 8 + 4);  // platform, flags, maker, model, attributes, intent
  w.u32(0xF6D6);
  w.u32(0x10000);
  w.u32(0xD32D);
  w.zeros(4 + 16 + 28);  // creator, identifier, reserved
  w.u32(kTags);
  uint32_t at = kFirstBody;
  for (const XyzTag& t : kColorants) {
    w.sig(t.signature);
    w.u32(at);
    w.u32(kXyzBodySize);
    at += kXyzBodySize;
  }
  for (const char* trc : {"rTRC", "gTRC", "bTRC"}) {
    w.sig(trc);
    w.u32(curveAt);
    w.u32(kCurveBodySize);
  }
  for (const XyzTag& t : kColorants) {
    w.sig("XYZ ");
    w.u32(0);
    w.u32(static_cast<uint32_t>(t.x));
    w.u32(static_cast<uint32_t>(t.y));
    w.u32(static_cast<uint32_t>(t.z));
  }
  w.sig("curv");
  w.u32(0);
  w.u32(1);
  w.u16(kGamma22);
  w.zeros(2);
  return w.bytes;
}

const std::vector<uint8_t>& SrgbLike() {
  static const std::vector<uint8_t> image = BuildSrgbLike();
  return image;
}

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

void ExerciseSrgbConversions(Context* context, ProfileRecord* profile) {
  std::vector<uint8_t> image = SrgbLike();
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.kind = ORX_LOCATION_MEMORY;
  location.u.address = image.data();
  ProfileRecord* srgb = nullptr;
  if (ORX_OpenProfile(context, &location, &srgb, ORX_MODE_READ_ONLY) != ORX_OK) return;
  for (uint16_t intent : {uint16_t{1}, uint16_t{2}}) {
    Convert(context, profile, srgb, intent);
    Convert(context, srgb, profile, intent);
  }
  (void)ORX_CloseProfile(context, srgb);
}

}  // namespace orx::fuzz
