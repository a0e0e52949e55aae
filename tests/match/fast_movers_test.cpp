// The stride-specialised channel movers against their plain forms, and the one-pass packed
// word coding against the field rules, byte for byte on random data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "match/channel_movers.h"
#include "match/pixmap.h"
#include "pixmap_test_support.h"

using namespace orx;
using namespace orx::test;

namespace {

// Random bytes; for float samples a share of them are values in and around 0 to 1, the rest
// whatever the bits say (NaN, infinities, huge and tiny values).
std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t size, bool floats) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  if (floats) {
    std::uniform_real_distribution<float> near(-0.25f, 1.25f);
    for (size_t i = 0; i + 4 <= size; i += 8) {
      const float f = near(random);
      std::memcpy(&bytes[i], &f, 4);
    }
  }
  return bytes;
}

}  // namespace

TEST(FastMovers, MatchThePlainFormsByteForByte) {
  std::mt19937 random(2027);
  const uint32_t strides[] = {0, 1, 2, 3, 4, 5, 7, 16};
  const uint32_t counts[] = {0, 1, 2, 3, 7, 15, 16, 17, 31, 33, 257};
  const uint32_t offsets[] = {0, 1, 3};
  int compared = 0;
  for (int load = 0; load < 2; ++load) {
    for (int ten = 0; ten < 2; ++ten) {
      for (int kind = 0; kind < kSampleKindCount; ++kind) {
        for (int scale = 0; scale < kMoverScaleCount; ++scale) {
          const auto sample = static_cast<SampleKind>(kind);
          const auto slotScale = static_cast<MoverScale>(scale);
          const ChannelMoverFn fast = load != 0 ? LoadMover(sample, slotScale, ten != 0)
                                                : StoreMover(sample, slotScale, ten != 0);
          const ChannelMoverFn plain = load != 0 ? PlainLoadMover(sample, slotScale, ten != 0)
                                                 : PlainStoreMover(sample, slotScale, ten != 0);
          ASSERT_EQ(fast == nullptr, plain == nullptr);
          if (fast == nullptr) continue;
          ASSERT_NE(fast, plain);
          const uint32_t sampleBytes = kind == 0 ? 1 : kind == 1 ? 2 : 4;
          for (uint32_t stride : strides) {
            for (uint32_t count : counts) {
              for (uint32_t offset : offsets) {
                SCOPED_TRACE(testing::Message()
                             << "load " << load << " ten " << ten << " kind " << kind << " scale "
                             << scale << " stride " << stride << " count " << count << " offset "
                             << offset);
                // Both sides sized for the largest step, with slack beyond the last pixel.
                const size_t sampleSize = size_t{count} * (stride + 1) * sampleBytes + 64;
                const size_t recordSize = size_t{count} * 20 + 64;
                const bool floats = kind == 2;
                const std::vector<uint8_t> from =
                    RandomBytes(random, load != 0 ? sampleSize : recordSize, floats && load != 0);
                const std::vector<uint8_t> start =
                    RandomBytes(random, load != 0 ? recordSize : sampleSize, false);
                std::vector<uint8_t> byFast = start;
                std::vector<uint8_t> byPlain = start;
                fast(from.data() + offset, byFast.data() + offset, count, stride);
                plain(from.data() + offset, byPlain.data() + offset, count, stride);
                ASSERT_EQ(byFast, byPlain);
                ++compared;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 34 * 8 * 11 * 3);
}

namespace {

// The field rules written out: nearest values on the other scale.
uint32_t FieldTo8(uint32_t field, uint32_t bits) {
  const uint32_t top = (1u << bits) - 1;
  return static_cast<uint32_t>(std::floor(field * 255.0 / top + 0.5));
}
uint32_t FieldFrom8(uint32_t value, uint32_t bits) {
  const uint32_t top = (1u << bits) - 1;
  return static_cast<uint32_t>(std::floor(value * double(top) / 255.0 + 0.5));
}
uint32_t FieldTo16(uint32_t field, uint32_t bits) {
  return bits == 10 ? (field << 6) | (field >> 4) : FieldTo8(field, bits) * 257;
}
uint32_t FieldFrom16(uint32_t value, uint32_t bits) {
  return bits == 10 ? value >> 6 : FieldFrom8(value >> 8, bits);
}

struct PackedCase {
  uint16_t bits[3];
  uint32_t shift[3];
  uint16_t wordBytes;
};
constexpr PackedCase kPackedCases[] = {
    {{5, 5, 5}, {11, 6, 1}, 2},
    {{5, 6, 5}, {11, 5, 0}, 2},
    {{10, 10, 10}, {22, 12, 2}, 4},
};

}  // namespace

// Every 16-bit word and a spread of 10-10-10 words, odd counts, unaligned words, run and
// rectangle walks, both routes: each record slot and each word as the field rules give it.
TEST(FastMovers, PackedWordsFollowTheFieldRules) {
  TestContext ctx;
  std::mt19937 random(77);
  for (const PackedCase& c : kPackedCases) {
    const uint32_t pixels = c.wordBytes == 2 ? 65536 : 65536 + 37;
    std::vector<uint32_t> words(pixels);
    for (uint32_t k = 0; k < pixels; ++k) {
      words[k] = c.wordBytes == 2 ? k : static_cast<uint32_t>(random());
    }
    for (int rect = 0; rect < 2; ++rect) {
      for (int route16 = 0; route16 < 2; ++route16) {
        SCOPED_TRACE(testing::Message()
                     << "bits " << c.bits[1] << " rect " << rect << " route16 " << route16);
        // On the 16-bit route an XYZ output loads the high bytes, an XYZ input stores v x 257.
        const uint32_t unpackMode = route16 != 0 ? 0x2000 : 0;
        const uint32_t packMode = route16 != 0 ? 0x1000 : 0;
        // Rows of 255 pixels 256 words apart leave a gap word after each row.
        auto place = [&](uint32_t k) {
          return size_t{rect != 0 ? k / 255 * 256 + k % 255 : k} * c.wordBytes;
        };
        std::vector<uint8_t> arena(place(pixels) + 256 * c.wordBytes + 3, kGuardByte);
        uint8_t* base = arena.data() + 1;
        for (uint32_t k = 0; k < pixels; ++k) std::memcpy(base + place(k), &words[k], c.wordBytes);
        PixmapDescriptor d{};
        d.kind = 1;
        d.channelCount = 3;
        d.channelAddress[0] = base;
        for (int i = 0; i < 3; ++i) d.channelBits[i] = c.bits[i];
        d.pixelCount = pixels;
        d.pixelStride = c.wordBytes;
        d.layoutSelector = 1;
        if (rect != 0) {  // rows of 255 pixels, the first begins at column 0
          d.rectMode = 1;
          d.rowStride = 256 * c.wordBytes;
          d.firstRow = 0;
          d.firstColumn = 0;
          d.endColumn = 255;
        }
        const uint32_t chunk = 1000 + 3;
        std::vector<WorkPixel4> records(chunk);
        std::vector<uint8_t> written(arena.size(), kGuardByte);
        PixmapDescriptor out = d;
        out.channelAddress[0] = written.data() + 1;
        for (uint32_t done = 0; done < pixels;) {
          uint32_t n = 0;
          const uint32_t first = done;
          const OrxStatus unpacked =
              route16 != 0
                  ? UnpackPackedRgbTo16(ctx, &d, records.data(), done, 0, &n, chunk, unpackMode)
                  : UnpackPackedRgbTo8(ctx, &d, records.data(), done, 0, &n, chunk, unpackMode);
          ASSERT_EQ(unpacked, ORX_OK);
          for (uint32_t j = 0; j < n; ++j) {
            const uint32_t w = words[first + j];
            for (int f = 0; f < 3; ++f) {
              const uint32_t field = (w >> c.shift[f]) & ((1u << c.bits[f]) - 1);
              const uint32_t expected =
                  route16 != 0 ? FieldTo16(field, c.bits[f]) >> 8 : FieldTo8(field, c.bits[f]);
              ASSERT_EQ(records[j].slot[1 + f], expected) << "pixel " << first + j;
            }
          }
          // Slots of other scales on the way back: 16-bit values through the raw route.
          for (uint32_t j = 0; j < n; ++j) {
            for (int f = 0; f < 3; ++f) {
              records[j].slot[1 + f] = static_cast<uint16_t>(random() & 0xFF);
            }
          }
          const std::vector<WorkPixel4> given(records.begin(), records.begin() + n);
          const OrxStatus packed =
              route16 != 0
                  ? PackPackedRgbFrom16(ctx, records.data(), &out, &done, 0, chunk, packMode)
                  : PackPackedRgbFrom8(ctx, records.data(), &out, &done, 0, chunk, packMode);
          ASSERT_EQ(packed, ORX_OK);
          ASSERT_EQ(done, first + n);
          for (uint32_t j = 0; j < n; ++j) {
            uint32_t expected = 0;
            for (int f = 0; f < 3; ++f) {
              const uint32_t v = given[j].slot[1 + f];
              const uint32_t field =
                  route16 != 0 ? FieldFrom16((v << 8) | v, c.bits[f]) : FieldFrom8(v, c.bits[f]);
              expected |= field << c.shift[f];
            }
            uint32_t word = 0;
            std::memcpy(&word, written.data() + 1 + place(first + j), c.wordBytes);
            ASSERT_EQ(word, expected) << "pixel " << first + j;
            std::memset(written.data() + 1 + place(first + j), kGuardByte, c.wordBytes);
          }
        }
        // With every word checked and reset, any byte written outside them shows.
        EXPECT_EQ(written, std::vector<uint8_t>(arena.size(), kGuardByte));
      }
    }
  }
}
