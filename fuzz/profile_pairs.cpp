// Two profiles from one input, and the transforms and device links made from them.
#include "profile_pairs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "built_profiles.h"
#include "color_lists.h"
#include "memory_files.h"
#include "profile/icc_layout.h"
#include "profile/profile.h"
#include "xform/mapping.h"
#include "record/xform.h"

namespace orx::fuzz {
namespace {

constexpr size_t kLengthWord = 4;
constexpr size_t kSignatureOffset = 36;
constexpr size_t kReservedOffset = 100;  // the header's reserved bytes
constexpr uint32_t kDirections = 5;
constexpr uint16_t kIntents = 4;

uint32_t Big32At(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

uint64_t Hash(const uint8_t* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001b3u;
  }
  return hash ^ hash >> 29;
}

// The profiles an input can name: its two, and two the target builds, so that a proofing
// target or a link member of 5 to 10 inks is there whatever the input holds.
enum Member : uint8_t { kFirst, kSecond, kSrgb, kInkPrinter, kMemberCount };

class Pool {
 public:
  Pool(Context* context, const uint8_t* data, size_t firstSize, size_t secondSize,
       uint16_t inks)
      : context_(context), inks_(inks) {
    images_[kFirst].assign(data, data + firstSize);
    images_[kSecond].assign(data + firstSize, data + firstSize + secondSize);
    // The reserved bytes hold the controls: the library sees them zero, as written.
    if (firstSize >= kReservedOffset + kControlBytes) {
      std::memset(images_[kFirst].data() + kReservedOffset, 0, kControlBytes);
    }
  }
  ~Pool() {
    for (auto& row : mappings_) {
      for (ProfileMapping* m : row) (void)ORX_DisposeMapping(context_, m);
    }
    for (ProfileRecord* p : profiles_) {
      if (p != nullptr) (void)ORX_CloseProfile(context_, p);
    }
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Opened when first asked for; null when it does not open.
  ProfileRecord* Profile(uint32_t member) {
    member %= kMemberCount;
    if (!opened_[member]) {
      opened_[member] = true;
      if (member == kSrgb) {
        static const Bytes kSrgbImage = SrgbLikeImage();
        images_[member] = kSrgbImage;
      } else if (member == kInkPrinter) {
        images_[member] = InkPrinter(inks_);
      }
      profiles_[member] = OpenImage(context_, &images_[member]);
    }
    return profiles_[member];
  }

  // Each taken when first asked for and shared by the chains after; intents outside 1 to 4
  // are asked for every time.
  ProfileMapping* Mapping(uint32_t member, uint32_t direction, uint16_t intent) {
    ProfileRecord* profile = Profile(member);
    if (profile == nullptr) return nullptr;
    member %= kMemberCount;
    if (direction < 1 || direction > kDirections || intent < 1 || intent > kIntents) {
      ProfileMapping* m = nullptr;
      (void)ORX_GetMappingFromProfile(context_, profile, direction, intent, &m);
      (void)ORX_DisposeMapping(context_, m);
      return nullptr;
    }
    const size_t k = (direction - 1) * kIntents + intent - 1;
    if (!asked_[member][k]) {
      asked_[member][k] = true;
      (void)ORX_GetMappingFromProfile(context_, profile, direction, intent, &mappings_[member][k]);
    }
    return mappings_[member][k];
  }

 private:
  static const Bytes& InkPrinter(uint16_t inks) {
    static const std::array<Bytes, 6> kImages = [] {
      std::array<Bytes, 6> images;
      for (uint16_t n = 5; n <= 10; ++n) images[n - 5] = InkPrinterImage({.inks = n});
      return images;
    }();
    return kImages[(inks - 5) % 6];
  }

  Context* context_;
  uint16_t inks_;
  std::array<Bytes, kMemberCount> images_;
  std::array<ProfileRecord*, kMemberCount> profiles_{};
  std::array<bool, kMemberCount> opened_{};
  std::array<std::array<ProfileMapping*, kDirections * kIntents>, kMemberCount> mappings_{};
  std::array<std::array<bool, kDirections * kIntents>, kMemberCount> asked_{};
};

// What an input asks for, from the first image's reserved header bytes (kControlBytes of
// them, in profile_pairs.h). All zero, as in every profile written as it should be, leaves
// the choices to a hash of the whole input.
struct Controls {
  explicit Controls(const uint8_t* c) : bytes(c) {}
  const uint8_t* bytes;
  uint8_t operator[](size_t i) const { return bytes[i]; }

  uint32_t family() const { return bytes[0] % 3; }
  uint32_t flags() const { return Big32At(bytes + 1); }
  // Mostly 1 to 4; a byte with its top bit set passes 0 to 7, so refusals are met too.
  static uint16_t Intent(uint8_t b) { return (b & 0x80) != 0 ? b & 7 : 1 + b % kIntents; }
  uint16_t intent() const { return Intent(bytes[5]); }
  uint16_t inks() const { return static_cast<uint16_t>(5 + bytes[6] % 6); }
  uint32_t colorSeed() const { return bytes[7]; }
};

constexpr size_t kFamilyChain = 0, kFamilyCreators = 1, kFamilyLink = 2;

// Sampling a table of many inputs (a collapse, a link) takes seconds an input from 7 inks on
// under the sanitizers: such sources meet every path but those.
constexpr uint16_t kMostSampledInks = 6;

uint16_t Channels(uint32_t space) {
  const uint16_t n = GetColorSpaceChannelCount(space);
  return n == kNoChannelCount ? 0 : n;
}
uint16_t DeviceChannels(Context* context, ProfileRecord* profile) {
  ProfileHeader header{};
  return ORX_GetProfileInfo(context, profile, &header) == ORX_OK ? Channels(header.colorSpace) : 0;
}
constexpr uint32_t kSamplingFlags = kXformDirectRgbTable | kXformCollapse | kXformDenseGrid;

void MatchAndDispose(Context* context, XformRecord* transform, uint32_t seed) {
  if (transform == nullptr) return;
  MatchThrough(context, transform, seed);
  (void)ORX_DisposeXform(context, transform);
}

void BuildAndMatch(Context* context, ProfileMapping* const* chain, uint16_t count,
                   uint32_t flags, uint32_t seed, bool ext = false) {
  for (uint16_t k = 0; k < count; ++k) {
    if (chain[k] == nullptr) return;
  }
  if (Channels(chain[0]->inputSpace) > kMostSampledInks) flags &= ~kSamplingFlags;
  XformRecord* transform = nullptr;
  const OrxStatus status =
      ext ? ORX_CreateXformExt(context, chain, count, flags, &transform, nullptr, nullptr, 0, 0)
          : ORX_CreateXform(context, chain, count, &transform, nullptr, nullptr, flags);
  if (status == ORX_OK) MatchAndDispose(context, transform, seed);
}

// The choices of an input whose controls are all zero: the two chained pairs and two single
// mappings, in one intent with one flag word, all from a hash of the whole input.
void HashedChains(Context* context, Pool& pool, uint64_t hash) {
  const auto intent = static_cast<uint16_t>(1 + hash % kIntents);
  constexpr uint32_t kFlagChoices[] = {0, 16, 2, 1, 0x3000, 0x3012};
  const uint32_t flags = kFlagChoices[(hash >> 40) % std::size(kFlagChoices)];
  const auto seed = static_cast<uint32_t>(hash >> 48);
  for (const uint32_t last : {3u, 5u}) {
    ProfileMapping* const chain[2] = {pool.Mapping(kFirst, 2, intent),
                                      pool.Mapping(kSecond, last, intent)};
    BuildAndMatch(context, chain, 2, flags, seed);
  }
  // Two different singles of the ten: each profile in each direction.
  constexpr uint32_t kSingles = 2 * kDirections;
  const uint32_t one = (hash >> 3) % kSingles;
  const uint32_t other = (one + 1 + (hash >> 16) % (kSingles - 1)) % kSingles;
  for (const uint32_t single : {one, other}) {
    ProfileMapping* const mapping = pool.Mapping(single < kDirections ? kFirst : kSecond,
                                                 single % kDirections + 1, intent);
    BuildAndMatch(context, &mapping, 1, flags, seed);
  }
}

// A chain of 1 to 5 mappings, each a member in a direction, with the input's flag word.
void Chain(Context* context, Pool& pool, const Controls& c) {
  const uint16_t count = static_cast<uint16_t>(1 + c[8] % 5);
  ProfileMapping* chain[5];
  for (uint16_t k = 0; k < count; ++k) {
    const uint8_t b = c[9 + k];
    chain[k] = pool.Mapping(b & 3, 1 + (b >> 2) % kDirections, c.intent());
  }
  BuildAndMatch(context, chain, count, c.flags(), c.colorSeed(), (c[14] & 1) != 0);
}

// The creators from handles: source, destination and proofing target each a member or none.
void Creators(Context* context, Pool& pool, const Controls& c) {
  auto role = [&](uint8_t b) -> ProfileRecord* {
    return b % (kMemberCount + 1) == kMemberCount ? nullptr : pool.Profile(b % kMemberCount);
  };
  ProfileRecord* source = pool.Profile(c[8] % kMemberCount);
  ProfileRecord* destination = role(c[9]);
  ProfileRecord* target = role(c[10]);
  uint32_t flags = c.flags();
  if (source != nullptr && DeviceChannels(context, source) > kMostSampledInks) {
    flags &= ~kSamplingFlags;
  }
  XformRecord* transform = nullptr;
  if (source != nullptr &&
      ORX_CreateColorMatchingXformFromProfileHandles(context, source, destination, target,
                                                     &transform, nullptr, nullptr, flags,
                                                     c.intent()) == ORX_OK) {
    MatchAndDispose(context, transform, c.colorSeed());
  }
  transform = nullptr;
  if (source != nullptr && destination != nullptr &&
      ORX_CreateGamutCheckingXformFromProfileHandles(context, source, destination, &transform,
                                                     nullptr, nullptr, flags,
                                                     c.intent()) == ORX_OK) {
    MatchAndDispose(context, transform, c.colorSeed());
  }
}

// A link of 2 to 5 members, saved, opened again from what was written and matched through.
void Link(Context* context, Pool& pool, const Controls& c) {
  const uint32_t count = 2 + c[8] % 4;
  ProfileRecord* members[5];
  uint32_t intents[5];
  for (uint32_t k = 0; k < count; ++k) {
    members[k] = pool.Profile(c[9 + k] & 3);
    if (members[k] == nullptr) return;
    intents[k] = Controls::Intent(c[14 + k]);
  }
  if (DeviceChannels(context, members[0]) > kMostSampledInks) return;
  constexpr uint32_t kLinkFlags[] = {0, 2, 16, 32};
  const uint32_t flags = (c[19] & 0x80) != 0 ? c.flags() : kLinkFlags[c[19] % 4];
  ProfileLocation saved = FileLocation(kSavedName);
  if ((c[20] & 1) != 0) {
    // The one-call form validates and saves the link itself.
    if (ORX_CreateLinkProfile(context, members, count, intents[0], flags, &saved) != ORX_OK) {
      return;
    }
  } else {
    ProfileRecord* link = nullptr;
    if (ORX_CreateLinkProfileHandle(context, members, intents, count, flags, 0, &link, nullptr,
                                    nullptr) != ORX_OK) {
      return;
    }
    const OrxStatus status = ORX_SaveProfileAs(context, link, &saved);
    (void)ORX_CloseProfile(context, link);
    if (status != ORX_OK) return;
  }
  const std::vector<uint8_t>* written = SavedFile();
  if (written == nullptr) return;
  Bytes image = *written;
  ProfileRecord* reopened = OpenImage(context, &image);
  if (reopened == nullptr) return;
  ProfileMapping* mapping = nullptr;
  if (ORX_GetMappingFromProfile(context, reopened, 1 + c[21] % 2, c.intent(), &mapping) ==
      ORX_OK) {
    BuildAndMatch(context, &mapping, 1, (c[21] & 0x80) != 0 ? c.flags() : 0, c.colorSeed());
  }
  (void)ORX_DisposeMapping(context, mapping);
  (void)ORX_CloseProfile(context, reopened);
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
  const uint8_t* controlBytes = data + kLengthWord + kReservedOffset;
  const bool controlled =
      std::any_of(controlBytes, controlBytes + kControlBytes, [](uint8_t b) { return b != 0; });
  const Controls controls(controlBytes);
  Pool pool(context, data + kLengthWord, firstSize, size - kLengthWord - firstSize,
            controls.inks());
  if (!controlled) {
    // Every chain in every intent with every flag word is about a hundred transforms, near a
    // tenth of a second an input under the sanitizers: each input builds a few.
    HashedChains(context, pool, Hash(data, size));
    return;
  }
  switch (controls.family()) {
    case kFamilyChain: Chain(context, pool, controls); break;
    case kFamilyCreators: Creators(context, pool, controls); break;
    case kFamilyLink: Link(context, pool, controls); break;
  }
}

}  // namespace orx::fuzz
