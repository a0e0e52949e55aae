// Pixmaps laid out for tests: channels in guarded arenas by any layout and geometry, the
// addressing rule written out independently of the library, and hand-built transforms.
#ifndef ORX_TESTS_MATCH_PIXMAP_TEST_SUPPORT_H
#define ORX_TESTS_MATCH_PIXMAP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/library_api.h"
#include "support/test_alloc.h"
#include "record/xform.h"

namespace orx::test {

inline constexpr uint8_t kGuardByte = 0xA5;
inline constexpr size_t kGuard = 16;

struct Geometry {
  uint32_t count = 0;
  uint16_t pixelStride = 0;  // bytes
  bool rect = false;
  uint32_t rowStride = 0;
  uint32_t firstRow = 0;
  uint32_t firstColumn = 0;
  uint32_t endColumn = 0;
};

// Byte offset of pixel k from a channel's address, by the addressing rule.
inline uint64_t PixelOffset(const Geometry& g, uint32_t sampleBytes, uint32_t k) {
  const uint64_t step = g.pixelStride / sampleBytes * sampleBytes;
  if (!g.rect) return uint64_t{k} * step;
  const uint32_t width = g.endColumn - g.firstColumn;
  return (uint64_t{g.firstRow} + k / width) * g.rowStride +
         (uint64_t{g.firstColumn} + k % width) * step;
}

// Where each channel lies: arena and byte offset of its address inside the arena.
struct ChannelPlace {
  int arena;
  size_t offset;
};

// A pixmap whose arenas carry guard bytes; every byte starts as kGuardByte.
struct TestPixmap {
  // wordBytes, when given, is the size of a packed word in place of the sample size.
  TestPixmap(const Geometry& g, uint16_t bits, std::vector<ChannelPlace> places_,
             uint32_t wordBytes = 0)
      : geometry(g), channelBits(bits), places(std::move(places_)) {
    sampleBytes = wordBytes != 0 ? wordBytes : bits <= 8 ? 1 : (bits + 7) / 8 == 4 ? 4 : 2;
    uint64_t reach = 0;
    for (uint32_t k = 0; k < g.count; ++k) reach = std::max(reach, PixelOffset(g, sampleBytes, k));
    int arenaCount = 0;
    for (const ChannelPlace& p : places) arenaCount = std::max(arenaCount, p.arena + 1);
    std::vector<size_t> size(arenaCount, 0);
    for (const ChannelPlace& p : places) {
      size[p.arena] = std::max<size_t>(size[p.arena], p.offset + reach + sampleBytes);
    }
    for (size_t s : size) arenas.emplace_back(s + 2 * kGuard, kGuardByte);
  }
  uint8_t* Address(size_t channel) {
    return arenas[places[channel].arena].data() + kGuard + places[channel].offset;
  }
  uint8_t* Sample(size_t channel, uint32_t k) {
    return Address(channel) + PixelOffset(geometry, sampleBytes, k);
  }
  template <typename Descriptor>
  Descriptor Describe(size_t room) {
    Descriptor d{};
    d.kind = 1;
    d.channelCount = static_cast<uint16_t>(places.size());
    for (size_t i = 0; i < places.size() && i < room; ++i) {
      d.channelAddress[i] = Address(i);
      d.channelBits[i] = channelBits;
    }
    d.pixelCount = geometry.count;
    d.pixelStride = geometry.pixelStride;
    d.rectMode = geometry.rect ? 1 : 0;
    d.rowStride = geometry.rowStride;
    d.firstRow = geometry.firstRow;
    d.firstColumn = geometry.firstColumn;
    d.endColumn = geometry.endColumn;
    return d;
  }
  PixmapDescriptor Plain() { return Describe<PixmapDescriptor>(4); }
  PixmapDescriptorExt Ext() { return Describe<PixmapDescriptorExt>(10); }
  // Every byte that is not a sample of some channel still holds kGuardByte.
  bool OnlySamplesWritten() {
    std::vector<std::vector<bool>> sample(arenas.size());
    for (size_t a = 0; a < arenas.size(); ++a) sample[a].assign(arenas[a].size(), false);
    for (size_t c = 0; c < places.size(); ++c) {
      for (uint32_t k = 0; k < geometry.count; ++k) {
        const size_t at = kGuard + places[c].offset + PixelOffset(geometry, sampleBytes, k);
        for (uint32_t b = 0; b < sampleBytes; ++b) sample[places[c].arena][at + b] = true;
      }
    }
    for (size_t a = 0; a < arenas.size(); ++a) {
      for (size_t i = 0; i < arenas[a].size(); ++i) {
        if (!sample[a][i] && arenas[a][i] != kGuardByte) return false;
      }
    }
    return true;
  }

  Geometry geometry;
  uint16_t channelBits;
  uint32_t sampleBytes;
  std::vector<ChannelPlace> places;
  std::vector<std::vector<uint8_t>> arenas;
};

// Channels one after another in one arena, pixels `stride` bytes apart.
inline std::vector<ChannelPlace> Interleaved(uint16_t channels, uint32_t sampleBytes) {
  std::vector<ChannelPlace> places;
  for (uint16_t i = 0; i < channels; ++i) places.push_back({0, size_t{i} * sampleBytes});
  return places;
}
// Channel 0 last, channel c - 1 first (BGRA memory described as RGB).
inline std::vector<ChannelPlace> Reversed(uint16_t channels, uint32_t sampleBytes) {
  std::vector<ChannelPlace> places;
  for (uint16_t i = 0; i < channels; ++i) {
    places.push_back({0, size_t{channels - 1u - i} * sampleBytes});
  }
  return places;
}
inline std::vector<ChannelPlace> Planar(uint16_t channels) {
  std::vector<ChannelPlace> places;
  for (uint16_t i = 0; i < channels; ++i) places.push_back({i, 0});
  return places;
}
// Channel 0 in a plane of its own, the others interleaved in a second arena.
inline std::vector<ChannelPlace> Mixed(uint16_t channels, uint32_t sampleBytes) {
  std::vector<ChannelPlace> places = {{0, 0}};
  for (uint16_t i = 1; i < channels; ++i) places.push_back({1, size_t{i - 1u} * sampleBytes});
  return places;
}

// Samples of each depth as stored and as the tests compute with them.
inline void WriteSample(uint8_t* p, uint32_t sampleBytes, double value) {
  if (sampleBytes == 1) {
    *p = static_cast<uint8_t>(value);
  } else if (sampleBytes == 2) {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(p, &v, 2);
  } else {
    const auto f = static_cast<float>(value);
    std::memcpy(p, &f, 4);
  }
}
inline double ReadSample(const uint8_t* p, uint32_t sampleBytes) {
  if (sampleBytes == 1) return *p;
  if (sampleBytes == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// A transform record with no stages, or the given stages, on channel counts of any number.
inline XformRecord* NewTestTransform(TestContext& ctx, uint16_t inputs, uint16_t outputs,
                                     uint32_t flags = 0, uint32_t kind = 1,
                                     uint32_t inputSpace = icc::kSpaceRgb,
                                     uint32_t outputSpace = icc::kSpaceRgb) {
  XformRecord* transform = NewXformRecord(ctx);
  EXPECT_NE(transform, nullptr);
  transform->inputSpace = inputSpace;
  transform->outputSpace = outputSpace;
  transform->inputChannels = inputs;
  transform->outputChannels = outputs;
  transform->flags = flags;
  transform->kind = kind;
  return transform;
}

}  // namespace orx::test

#endif  // ORX_TESTS_MATCH_PIXMAP_TEST_SUPPORT_H
