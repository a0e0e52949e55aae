// Two profiles from one input, and the transforms between them.
#include "profile_pairs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "profile/icc_byte_order.h"
#include "profile/icc_layout.h"
#include "profile/profile.h"
#include "xform/xform.h"

namespace orx::fuzz {
namespace {

constexpr size_t kLengthWord = 4;
constexpr size_t kSignatureOffset = 36;
constexpr uint32_t kDirections = 5;
constexpr uint16_t kIntents = 4;

uint32_t Big32At(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// One image as the single-profile image path opens it: a copy whose size field holds the
// image's own length, in file order.
class Image {
 public:
  Image(const uint8_t* data, size_t size) : bytes_(data, data + size) {
    if (bytes_.size() < 4) return;
    const uint32_t field = ByteSwap32(static_cast<uint32_t>(bytes_.size()));
    std::memcpy(bytes_.data(), &field, 4);
  }

  ProfileRecord* Open(Context* context) {
    if (bytes_.size() < 4) return nullptr;
    ProfileLocation location{};
    location.recordVersion = 0x02000000;
    location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
    location.kind = ORX_LOCATION_MEMORY;
    location.u.address = bytes_.data();
    ProfileRecord* profile = nullptr;
    if (ORX_OpenProfile(context, &location, &profile, ORX_MODE_READ_ONLY) != ORX_OK) {
      return nullptr;
    }
    return profile;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// A profile's mappings, each taken when first asked for and shared by the chains after.
class Mappings {
 public:
  Mappings(Context* context, ProfileRecord* profile) : context_(context), profile_(profile) {}
  ~Mappings() {
    for (auto& row : table_) {
      for (ProfileMapping* m : row) (void)ORX_DisposeMapping(context_, m);
    }
  }
  Mappings(const Mappings&) = delete;
  Mappings& operator=(const Mappings&) = delete;

  ProfileMapping* Get(uint32_t direction, uint16_t intent) {
    bool& asked = asked_[direction - 1][intent - 1];
    ProfileMapping*& mapping = table_[direction - 1][intent - 1];
    if (!asked && profile_ != nullptr) {
      (void)ORX_GetMappingFromProfile(context_, profile_, direction, intent, &mapping);
    }
    asked = true;
    return mapping;
  }

 private:
  Context* context_;
  ProfileRecord* profile_;
  std::array<std::array<ProfileMapping*, kIntents>, kDirections> table_{};
  std::array<std::array<bool, kIntents>, kDirections> asked_{};
};

// Black, white, a mid gray and two saturated colours, in whichever space the source side has.
constexpr ColorRecord kColors[] = {
    {{0, 0, 0, 0}},      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, {{0x8000, 0x8000, 0x8000, 0x8000}},
    {{0xFFFF, 0, 0, 0}}, {{0, 0xFFFF, 0, 0xFFFF}},
};
constexpr uint32_t kColorCount = sizeof kColors / sizeof kColors[0];

void BuildAndMatch(Context* context, ProfileMapping* const* chain, uint16_t count, uint32_t flags) {
  for (uint16_t k = 0; k < count; ++k) {
    if (chain[k] == nullptr) return;
  }
  XformRecord* transform = nullptr;
  if (ORX_CreateXform(context, chain, count, &transform, nullptr, nullptr, flags) != ORX_OK ||
      transform == nullptr) {
    return;
  }
  ColorRecord out[kColorCount];
  (void)ORX_MatchColors(context, transform, kColors, out, kColorCount);
  uint8_t checks[kColorCount];
  (void)ORX_CheckColors(context, transform, kColors, checks, kColorCount);
  // In place: the colour list, and a small pixmap of 4-byte pixels when both ends fit in one.
  std::memcpy(out, kColors, sizeof out);
  (void)ORX_MatchColors(context, transform, out, out, kColorCount);
  if (transform->inputChannels <= 4 && transform->outputChannels <= 4) {
    constexpr uint32_t kPixels = 16;
    alignas(4) uint8_t pixels[4 * kPixels];
    for (uint32_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<uint8_t>(i * 37);
    auto descriptor = [&pixels](uint16_t channels) {
      PixmapDescriptor d{};
      d.channelCount = channels;
      for (uint16_t c = 0; c < channels; ++c) {
        d.channelAddress[c] = pixels + 4 - channels + c;  // right-aligned: the in-place path
        d.channelBits[c] = 8;
      }
      d.pixelCount = kPixels;
      d.pixelStride = 4;
      return d;
    };
    const PixmapDescriptor source = descriptor(transform->inputChannels);
    const PixmapDescriptor destination = descriptor(transform->outputChannels);
    (void)ORX_MatchPixmap(context, transform, &source, &destination, nullptr, nullptr);
  }
  (void)ORX_DisposeXform(context, transform);
}

uint64_t Hash(const uint8_t* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001b3u;
  }
  return hash ^ hash >> 29;
}

}  // namespace

bool IsProfilePair(const uint8_t* data, size_t size) {
  return size >= kLengthWord + kIccHeaderSize &&
         Big32At(data + kLengthWord + kSignatureOffset) == Sig("acsp");
}

void ExerciseProfilePair(Context* context, const uint8_t* data, size_t size) {
  // A length past the end gives the first image all the rest, so mutations of the word still
  // open something.
  const size_t firstSize = std::min<size_t>(Big32At(data), size - kLengthWord);
  Image firstImage(data + kLengthWord, firstSize);
  Image secondImage(data + kLengthWord + firstSize, size - kLengthWord - firstSize);
  ProfileRecord* first = firstImage.Open(context);
  ProfileRecord* second = secondImage.Open(context);
  {
    // Every chain in every intent with both flags values is about a hundred transforms, near
    // a tenth of a second an input under the sanitizers. So each input builds the two chained
    // pairs and two single mappings in one intent with one flags value, all taken from a hash
    // of the whole input: over many inputs every combination is met, and an input's cost
    // stays a few transforms.
    const uint64_t hash = Hash(data, size);
    const auto intent = static_cast<uint16_t>(1 + hash % kIntents);
    // The integer paths, the two collapses (the direct table only takes RGB ends) and the
    // nested neutral-axis transforms.
    constexpr uint32_t kFlagChoices[] = {0, 16, 2, 1, 0x3000, 0x3012};
    const uint32_t flags = kFlagChoices[(hash >> 40) % std::size(kFlagChoices)];
    Mappings a(context, first);
    Mappings b(context, second);
    for (const uint32_t last : {3u, 5u}) {
      ProfileMapping* const chain[2] = {a.Get(2, intent), b.Get(last, intent)};
      BuildAndMatch(context, chain, 2, flags);
    }
    // Two different singles of the ten: each profile in each direction.
    constexpr uint32_t kSingles = 2 * kDirections;
    const uint32_t one = (hash >> 3) % kSingles;
    const uint32_t other = (one + 1 + (hash >> 16) % (kSingles - 1)) % kSingles;
    for (const uint32_t single : {one, other}) {
      Mappings& m = single < kDirections ? a : b;
      ProfileMapping* const mapping = m.Get(single % kDirections + 1, intent);
      BuildAndMatch(context, &mapping, 1, flags);
    }
  }
  if (second != nullptr) (void)ORX_CloseProfile(context, second);
  if (first != nullptr) (void)ORX_CloseProfile(context, first);
}

}  // namespace orx::fuzz
