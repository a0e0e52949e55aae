// The sampling grid of a collapse: its points per input by flags and input count, its axis
// coordinates, the point order, and the descriptors the pixmap engine reads.
#include <gtest/gtest.h>

#include <vector>

#include "xform/collapse.h"

using namespace orx;

namespace {

constexpr uint32_t kDirect = kXformDirectRgbTable;
constexpr uint32_t kTable = kXformCollapse;
constexpr uint32_t kDense = kXformDenseGrid;

TEST(CollapseGrid, PointsPerInputByFlagsAndInputs) {
  struct Case {
    uint32_t flags;
    uint16_t inputs;
    uint32_t marker;  // the transform's three-input marker
    uint16_t g;
  };
  const Case cases[] = {
      // Three inputs without flag 1.
      {kTable, 3, 1, 17},
      {kTable | kDense, 3, 1, 33},
      {kTable | kXform11Bit, 3, 1, 17},
      // Any non-zero marker counts: it is a truth value.
      {kTable, 3, 0xFFFFFFFFu, 17},
      // Flag 1 takes the other rows.
      {kDirect, 3, 1, 33},
      {kDirect | kDense, 3, 1, 33},
      // Without flag 32.
      {kTable, 1, 0, 33},
      {kTable, 4, 0, 9},
      {kTable, 5, 0, 5},
      {kTable, 6, 0, 5},
      {kTable, 10, 0, 5},
      // With flag 32.
      {kTable | kDense, 1, 0, 33},
      {kTable | kDense, 4, 0, 17},
      {kTable | kDense, 5, 0, 9},
      {kTable | kDense, 6, 0, 9},
      {kTable | kDense, 7, 0, 5},
      {kTable | kDense, 10, 0, 5},
      // A marker of 0 on three inputs (as a caller other than the compiler may pass).
      {kTable, 3, 0, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " inputs " << c.inputs);
    EXPECT_EQ(CollapseGridPoints(c.flags, c.inputs, c.marker), c.g);
  }
  EXPECT_EQ(GridPointCount(17, 3), 4913u);
  EXPECT_EQ(GridPointCount(33, 3), 35937u);
  EXPECT_EQ(GridPointCount(5, 10), 9765625u);
  EXPECT_EQ(GridPointCount(257, 5), 0u);  // beyond 32 bits
}

std::vector<uint16_t> Axis16(uint16_t g, bool centre, uint16_t bits) {
  std::vector<uint16_t> axis;
  for (uint16_t k = 0; k < g; ++k) axis.push_back(GridCoordinate16(g, k, centre, bits));
  return axis;
}

TEST(CollapseGrid, SixteenBitCoordinates) {
  std::vector<uint16_t> eight;
  for (uint16_t k = 0; k < 16; ++k) eight.push_back(static_cast<uint16_t>(16 * k));
  eight.push_back(255);
  EXPECT_EQ(Axis16(17, false, 8), eight);

  const std::vector<uint16_t> eleven = Axis16(33, false, 11);
  EXPECT_EQ(eleven.front(), 0);
  EXPECT_EQ(eleven[1], 64);
  EXPECT_EQ(eleven[31], 1984);
  EXPECT_EQ(eleven.back(), 2047);

  // A grid of cell centres: g cells, the first centre at half a step.
  EXPECT_EQ(Axis16(16, true, 8), (std::vector<uint16_t>{8, 24, 40, 56, 72, 88, 104, 120, 136, 152,
                                                        168, 184, 200, 216, 232, 248}));
  EXPECT_EQ(Axis16(5, false, 16), (std::vector<uint16_t>{0, 16384, 32768, 49152, 65535}));
}

TEST(CollapseGrid, SixteenBitGridAndDescriptors) {
  const uint16_t g = 3;
  const uint32_t points = GridPointCount(g, 2 + 1);
  std::vector<uint16_t> buffer(points * 4, 0xEEEE);
  PixmapDescriptorExt source, destination;
  ASSERT_EQ(FillSamplingGrid16(&source, &destination, 3, 4, buffer.data(), g, points, false, 8),
            ORX_OK);
  // The first input slowest, the last fastest; the axis is 0, 128, 255.
  const uint16_t axis[3] = {0, 128, 255};
  for (uint32_t p = 0; p < points; ++p) {
    EXPECT_EQ(buffer[3 * p + 0], axis[p / 9]) << p;
    EXPECT_EQ(buffer[3 * p + 1], axis[(p / 3) % 3]) << p;
    EXPECT_EQ(buffer[3 * p + 2], axis[p % 3]) << p;
  }
  EXPECT_EQ(buffer[3 * points], 0xEEEE);  // nothing past the points
  for (const PixmapDescriptorExt* d : {&source, &destination}) {
    EXPECT_EQ(d->kind, 1);
    // The record is packed: its fields are copied out before they are compared.
    const uint32_t pixelCount = d->pixelCount, rowStride = d->rowStride;
    EXPECT_EQ(pixelCount, points);
    EXPECT_EQ(d->rectMode, 0);
    EXPECT_EQ(rowStride, 0u);
    EXPECT_EQ(d->layoutSelector, 0);
    for (int k = 0; k < 10; ++k) {
      const void* address = d->channelAddress[k];
      EXPECT_EQ(address, buffer.data() + k);
      EXPECT_EQ(d->channelBits[k], 16);
    }
  }
  EXPECT_EQ(source.channelCount, 3);
  EXPECT_EQ(source.pixelStride, 6);
  EXPECT_EQ(destination.channelCount, 4);
  EXPECT_EQ(destination.pixelStride, 8);
}

TEST(CollapseGrid, EightBitGridAndDescriptors) {
  // 17 points per input: 0, 16, ..., 240, 255.
  const uint32_t points = GridPointCount(17, 3);
  std::vector<uint8_t> buffer(points * 4 + 1, 0xEE);
  PixmapDescriptorExt source, destination;
  ASSERT_EQ(FillSamplingGrid8(&source, &destination, 3, 4, buffer.data(), 17, points, 4, 0),
            ORX_OK);
  for (uint32_t p = 0; p < points; ++p) {
    const uint32_t digit[3] = {p / 289, (p / 17) % 17, p % 17};
    for (int i = 0; i < 3; ++i) {
      const uint32_t expected = digit[i] == 16 ? 255 : 16 * digit[i];
      ASSERT_EQ(buffer[3 * p + i], expected) << p;
    }
  }
  EXPECT_EQ(buffer[3 * points], 0xEE);
  EXPECT_EQ(source.channelCount, 3);
  EXPECT_EQ(source.pixelStride, 3);
  EXPECT_EQ(destination.channelCount, 4);
  EXPECT_EQ(destination.pixelStride, 4);
  for (int k = 0; k < 10; ++k) {
    const void* address = source.channelAddress[k];
    EXPECT_EQ(address, buffer.data() + k);
    EXPECT_EQ(destination.channelBits[k], 8);
  }

  // One input of 33 points: 0, 8, ..., 248, 255. A start value shifts the axis, which then
  // stops below 257 and never writes more points than asked for.
  std::vector<uint8_t> line(34, 0xEE);
  ASSERT_EQ(FillSamplingGrid8(&source, &destination, 1, 1, line.data(), 33, 33, 1, 0), ORX_OK);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(line[k], 8 * k);
  EXPECT_EQ(line[32], 255);
  EXPECT_EQ(line[33], 0xEE);
  std::vector<uint8_t> shifted(34, 0xEE);
  ASSERT_EQ(FillSamplingGrid8(&source, &destination, 1, 1, shifted.data(), 33, 33, 1, 4), ORX_OK);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(shifted[k], 4 + 8 * k);
  EXPECT_EQ(shifted[32], 0xEE);  // 260 is past the end of the axis
}

}  // namespace
