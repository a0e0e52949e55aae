// Each export is asked for its length, then read into a buffer of exactly that size and into
// one that falls short, both on the heap so that a write past either end is caught.
#include "postscript.h"

#include <memory>

#include "frame/library_api.h"
#include "record/xform.h"

namespace orx::fuzz {
namespace {

// A colour space array of more inks is refused, but only after the profile's table has been
// sampled into one of that many inputs: seconds an input from 7 inks on, for no more reach.
constexpr uint16_t kMostArrayInks = 6;

// Texts above this are only measured: reading them whole reaches nothing more.
constexpr uint32_t kLongestRead = 1u << 20;

// The flag word a caller passes: none, hex (0), binary (1) or a word that is neither.
constexpr uint32_t kNoFlag = 0xFFFFFFFF;
constexpr uint32_t kFlagWords[] = {1, 0, kNoFlag, 2};

// How the second buffer falls short of the text: not at all, by one byte, by half, wholly.
enum class Shortfall : uint32_t { kNone, kOneByte, kHalf, kAll };

template <typename Export>
void ReadExport(uint32_t flagWord, Shortfall shortfall, Export call) {
  uint32_t binary = flagWord;
  uint32_t* flag = flagWord == kNoFlag ? nullptr : &binary;
  uint32_t length = 0;
  if (call(nullptr, &length, flag) != ORX_OK || length == 0 || length > kLongestRead) return;
  // Generation runs again for each call, so the full read is left out where the short one
  // reaches the same writer: it copies whole texts and cut ones alike.
  const uint32_t size = shortfall == Shortfall::kNone      ? length
                        : shortfall == Shortfall::kOneByte ? length - 1
                        : shortfall == Shortfall::kHalf    ? length / 2
                                                           : 0;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size == 0 ? 1 : size]);
  uint32_t capacity = size;
  binary = flagWord;
  (void)call(buffer.get(), &capacity, flag);
}

}  // namespace

void ExercisePostScript(Context* context, ProfileRecord* profile, uint32_t choice) {
  const uint32_t flagWord = kFlagWords[choice % 4];
  const auto intent = static_cast<uint16_t>(1 + (choice >> 2) % 4);
  const auto cut = static_cast<Shortfall>((choice >> 4) % 4);
  ProfileHeader header{};
  const bool wide = ORX_GetProfileInfo(context, profile, &header) == ORX_OK &&
                    GetColorSpaceChannelCount(header.colorSpace) != kNoChannelCount &&
                    GetColorSpaceChannelCount(header.colorSpace) > kMostArrayInks;
  if (!wide) {
    ReadExport(flagWord, cut, [&](void* b, uint32_t* s, uint32_t* f) {
      return ORX_GetPS2ColorSpace(context, profile, b, s, f);
    });
  }
  ReadExport(flagWord, cut, [&](void* b, uint32_t* s, uint32_t* f) {
    return ORX_GetPS2ColorRendering(context, profile, intent, b, s, f);
  });
  ReadExport(flagWord, cut, [&](void* b, uint32_t* s, uint32_t* f) {
    return ORX_GetPS2ColorRenderingIntent(context, profile, b, s, f);
  });
}

}  // namespace orx::fuzz
