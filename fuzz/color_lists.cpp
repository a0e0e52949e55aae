// Sixteen colours reach every branch a list of thousands would: the chunk loops run the same
// stages on each chunk, and repeats and in-place runs show within a few records.
#include "color_lists.h"

#include "record/xform.h"

namespace orx::fuzz {
namespace {

constexpr uint32_t kColors = 16;
constexpr uint16_t kLevels[] = {0, 0xFFFF, 0x8000, 0x0101, 0x4000, 0xC000, 0xFEFE, 0x7FFF};
constexpr uint32_t kLevelCount = sizeof kLevels / sizeof kLevels[0];

// Black, white and grey first (every channel alike), then mixed levels, the last two records
// repeating the one before them.
uint16_t Level(uint32_t record, uint32_t channel, uint32_t seed) {
  if (record < 3) return kLevels[record];
  const uint32_t r = record >= kColors - 2 ? kColors - 3 : record;
  return kLevels[(r * 3 + channel * 5 + seed) % kLevelCount];
}

template <typename Record, uint32_t kChannels>
void Fill(Record (&records)[kColors], uint32_t seed) {
  for (uint32_t i = 0; i < kColors; ++i) {
    for (uint32_t c = 0; c < kChannels; ++c) records[i].channels[c] = Level(i, c, seed);
  }
}

// A pixmap of 8-bit samples, each channel in a plane of its own, and one of interleaved
// 16-bit samples matched in place.
template <typename Descriptor, uint16_t kRoom>
Descriptor Planes(uint8_t* buffer, uint16_t channels, uint16_t bits, uint16_t stride,
                  uint32_t pixels) {
  Descriptor d{};
  d.channelCount = channels;
  for (uint16_t c = 0; c < channels && c < kRoom; ++c) {
    d.channelAddress[c] = buffer + (bits > 8 ? 2u * c : uint32_t{c} * kColors);
    d.channelBits[c] = bits;
  }
  d.pixelCount = pixels;
  d.pixelStride = stride;
  return d;
}

void Pixmaps(Context* context, XformRecord* transform, bool check) {
  const uint16_t in = transform->inputChannels;
  const uint16_t out = transform->outputChannels;
  if (in == 0 || in > 10 || out == 0 || out > 10) return;
  alignas(8) uint8_t source[2 * 10 * kColors];
  alignas(8) uint8_t destination[2 * 10 * kColors];
  for (uint32_t i = 0; i < sizeof source; ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
  uint8_t results[kColors];
  CheckResultBitmap bitmap{};
  bitmap.resultBuffer = results;
  bitmap.pixelCount = kColors;
  if (in <= 4 && out <= 4) {
    const auto s = Planes<PixmapDescriptor, 4>(source, in, 8, 1, kColors);
    if (check) {
      (void)ORX_CheckPixmap(context, transform, &s, &bitmap, nullptr, nullptr);
    } else {
      const auto d = Planes<PixmapDescriptor, 4>(destination, out, 8, 1, kColors);
      (void)ORX_MatchPixmap(context, transform, &s, &d, nullptr, nullptr);
    }
  }
  // Interleaved 16-bit samples, in place when both ends have as many channels.
  const uint16_t stride = static_cast<uint16_t>(2 * (in > out ? in : out));
  const auto s = Planes<PixmapDescriptorExt, 10>(source, in, 16, stride, kColors / 2);
  if (check) {
    bitmap.pixelCount = kColors / 2;
    (void)ORX_CheckPixmapExt(context, transform, &s, &bitmap, nullptr, nullptr);
  } else {
    const auto d = Planes<PixmapDescriptorExt, 10>(source, out, 16, stride, kColors / 2);
    (void)ORX_MatchPixmapExt(context, transform, &s, &d, nullptr, nullptr);
  }
}

}  // namespace

void MatchThrough(Context* context, XformRecord* transform, uint32_t seed) {
  if (transform == nullptr) return;
  const bool check = transform->kind == 0;
  ColorRecord colors[kColors];
  ColorRecord matched[kColors];
  ExtColorRecord ext[kColors];
  ExtColorRecord extMatched[kColors];
  FloatColorRecord floats[kColors];
  uint8_t results[kColors];
  Fill<ColorRecord, 4>(colors, seed);
  Fill<ExtColorRecord, 10>(ext, seed);
  for (uint32_t i = 0; i < kColors; ++i) {
    for (uint32_t c = 0; c < 5; ++c) floats[i].channels[c] = Level(i, c, seed) / 65535.0f;
  }
  floats[kColors - 1].channels[0] = 1.5f;  // outside the range: taken as the nearer end
  if (check) {
    (void)ORX_CheckColors(context, transform, colors, results, kColors);
    (void)ORX_CheckColorsExt(context, transform, ext, results, kColors);
    (void)ORX_CheckExColors(context, transform, ORX_COLORS_FLOAT, floats, results, kColors);
    (void)ORX_CheckExColors(context, transform, ORX_COLORS_EXT, ext, results, kColors);
    (void)ORX_MatchColors(context, transform, colors, matched, 1);
  } else {
    (void)ORX_MatchColors(context, transform, colors, matched, kColors);
    (void)ORX_MatchColors(context, transform, colors, colors, kColors);  // in place
    (void)ORX_MatchColorsExt(context, transform, ext, extMatched, kColors);
    FloatColorRecord floatMatched[kColors];
    (void)ORX_MatchExColors(context, transform, ORX_COLORS_FLOAT, floats, ORX_COLORS_EXT,
                            extMatched, kColors);
    (void)ORX_MatchExColors(context, transform, ORX_COLORS_EXT, ext, ORX_COLORS_FLOAT,
                            floatMatched, kColors);
    (void)ORX_MatchExColors(context, transform, ORX_COLORS_FLOAT, floats, ORX_COLORS_FLOAT,
                            floats, kColors);
    (void)ORX_CheckColors(context, transform, colors, results, 1);
  }
  Pixmaps(context, transform, check);
}

}  // namespace orx::fuzz
