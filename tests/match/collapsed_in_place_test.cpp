// The in-place pixmap path on transforms collapsed from installed profiles: the destination
// channels equal the normal path's, every other byte of the caller's pixels keeps its value,
// and nothing is read or written outside the caller's buffer, also when the buffer begins at
// the first channel.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "match/pixmap.h"
#include "support/collapse_pairs.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

PixmapDescriptor Descriptor(uint8_t* first, uint16_t channels, uint32_t count, uint16_t stride) {
  PixmapDescriptor d{};
  d.kind = 1;
  d.channelCount = channels;
  for (uint16_t k = 0; k < channels; ++k) {
    d.channelAddress[k] = first + k;
    d.channelBits[k] = 8;
  }
  d.pixelCount = count;
  d.pixelStride = stride;
  return d;
}

// Random pixels with runs of repeats, so that the kernels' memos are crossed too.
std::vector<uint8_t> Pixels(uint32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size_t{count} * 4);
  for (uint32_t p = 0; p < count; ++p) {
    const bool repeat = p > 0 && random() % 4 == 0;
    for (int b = 0; b < 4; ++b) {
      bytes[4 * p + b] = repeat ? bytes[4 * (p - 1) + b] : uint8_t(random());
    }
  }
  return bytes;
}

struct InPlaceCase {
  ProfilePair pair;
  uint32_t flags;
  bool needsPacked;
};

TEST(CollapsedInPlace, DestinationChannelsAsTheNormalPathEveryOtherByteKept) {
  std::vector<InPlaceCase> cases;
  for (const ProfilePair& p : DebianPairs()) {
    if (!PairInstalled(p)) GTEST_SKIP() << "profiles not installed";
    cases.push_back({p, kXformCollapse, true});
    cases.push_back({p, kXformCollapse | kXformDenseGrid, true});
    if (p.inputs == 3 && p.outputs == 3) cases.push_back({p, kXformDirectRgbTable, false});
  }
  std::erase_if(cases, [](const InPlaceCase& c) { return c.pair.outputs > c.pair.inputs; });
  const bool packed = PackedKernelsBuilt();
  TestContext ctx;
  // Over a chunk boundary, with a short last chunk.
  const uint32_t count = 2 * 1024 + 77;
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pair.name << " flags " << c.flags);
    if (c.needsPacked && !packed) continue;
    XformRecord* xform = CreatePairXform(ctx, c.pair, c.flags);
    ASSERT_NE(xform, nullptr);
    ASSERT_EQ(xform->stageCount, 1);
    const uint16_t in = c.pair.inputs, out = c.pair.outputs;
    const std::vector<uint8_t> original = Pixels(count, in * 31 + out + c.flags);

    // The normal path: from the pixels into a separate buffer.
    std::vector<uint8_t> source = original;
    std::vector<uint8_t> normal(size_t{count} * 4, 0);
    const PixmapDescriptor from = Descriptor(source.data() + 4 - in, in, count, 4);
    const PixmapDescriptor into = Descriptor(normal.data() + 4 - out, out, count, 4);
    ASSERT_FALSE(PixmapInPlaceApplies(xform, ViewOf(from), ViewOf(into)));
    ASSERT_EQ(ORX_MatchPixmap(ctx, xform, &from, &into, nullptr, nullptr), ORX_OK);

    // In place, in a buffer that ends at the last pixel's last byte; a four-channel source
    // begins at the buffer's first byte. The leading bytes of the first pixel before three
    // source channels belong to the caller too and must keep their values.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t{count} * 4]);
    std::memcpy(buffer.get(), original.data(), size_t{count} * 4);
    const PixmapDescriptor s = Descriptor(buffer.get() + 4 - in, in, count, 4);
    const PixmapDescriptor d = Descriptor(buffer.get() + 4 - out, out, count, 4);
    ASSERT_TRUE(PixmapInPlaceApplies(xform, ViewOf(s), ViewOf(d)));
    ASSERT_EQ(ORX_MatchPixmap(ctx, xform, &s, &d, nullptr, nullptr), ORX_OK);
    uint32_t wrong = 0;
    for (uint32_t p = 0; p < count; ++p) {
      for (uint32_t b = 0; b < 4; ++b) {
        const uint8_t got = buffer[4 * p + b];
        const uint8_t expected = b >= 4u - out ? normal[4 * p + b] : original[4 * p + b];
        if (got != expected && wrong++ < 5) {
          ADD_FAILURE() << "pixel " << p << " byte " << b << ": " << int(got) << " expected "
                        << int(expected);
        }
      }
    }
    EXPECT_EQ(wrong, 0u);
    ORX_DisposeXform(ctx, xform);
  }
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// Three-channel sources with four-channel results (RGB to CMYK) fill whole pixels: the
// destination begins a byte before the source, so the buffer has that byte.
TEST(CollapsedInPlace, ResultsWiderThanTheSourceFillWholePixels) {
  const ProfilePair pair = DebianPairs()[0];
  if (!PairInstalled(pair)) GTEST_SKIP() << "profiles not installed";
  if (!PackedKernelsBuilt()) GTEST_SKIP() << "packed table kernels not in this build";
  TestContext ctx;
  XformRecord* xform = CreatePairXform(ctx, pair, kXformCollapse);
  ASSERT_NE(xform, nullptr);
  const uint32_t count = 1500;
  const std::vector<uint8_t> original = Pixels(count, 7);
  std::vector<uint8_t> source = original, normal(size_t{count} * 4, 0);
  const PixmapDescriptor from = Descriptor(source.data() + 1, 3, count, 4);
  const PixmapDescriptor into = Descriptor(normal.data(), 4, count, 4);
  ASSERT_EQ(ORX_MatchPixmap(ctx, xform, &from, &into, nullptr, nullptr), ORX_OK);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t{count} * 4]);
  std::memcpy(buffer.get(), original.data(), size_t{count} * 4);
  const PixmapDescriptor s = Descriptor(buffer.get() + 1, 3, count, 4);
  const PixmapDescriptor d = Descriptor(buffer.get(), 4, count, 4);
  ASSERT_TRUE(PixmapInPlaceApplies(xform, ViewOf(s), ViewOf(d)));
  ASSERT_EQ(ORX_MatchPixmap(ctx, xform, &s, &d, nullptr, nullptr), ORX_OK);
  EXPECT_EQ(std::memcmp(buffer.get(), normal.data(), size_t{count} * 4), 0);
  ORX_DisposeXform(ctx, xform);
}

}  // namespace
