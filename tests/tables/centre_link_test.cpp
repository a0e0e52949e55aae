// A device link whose private tags carry a grid of cell centres beside its 'mft2' table: the
// link as this library writes them, made here by hand. Used as a mapping it runs through the
// private sequence on the cell-centre stages of both integer paths, and the centre values,
// big-endian in the file, reach the stage native whatever the access mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/clut_reference.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr unsigned kGrid = 9;
constexpr unsigned kChannels = 3;

// A smooth colour function with enough curvature that a cell's centre differs from what its
// corners give; the centre grid holds it with an added bump, so a stage that ignored the centres
// or read them byte-swapped would miss by far more than rounding.
double Surface(unsigned channel, const double* x) {
  const double r = x[0], g = x[1], b = x[2];
  switch (channel) {
    case 0:
      return 0.15 + 0.7 * r * r * (1 - 0.3 * b);
    case 1:
      return 0.1 + 0.8 * std::sqrt(g) * (0.8 + 0.2 * r);
    default:
      return 0.05 + 0.9 * (0.5 * b + 0.5 * b * g);
  }
}
constexpr double kCentreBump = 0.06;

uint16_t Word(double unit) {
  return static_cast<uint16_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 65535));
}

struct Grids {
  RefCentredClut table;  // 16-bit values
};

Grids MakeGrids() {
  Grids grids;
  RefCentredClut& t = grids.table;
  t.gridPoints = kGrid;
  t.outputs = kChannels;
  for (unsigned i = 0; i < kGrid; ++i) {
    for (unsigned j = 0; j < kGrid; ++j) {
      for (unsigned k = 0; k < kGrid; ++k) {
        const double x[3] = {i / 8.0, j / 8.0, k / 8.0};
        for (unsigned c = 0; c < kChannels; ++c) t.values.push_back(Word(Surface(c, x)));
      }
    }
  }
  for (unsigned i = 0; i + 1 < kGrid; ++i) {
    for (unsigned j = 0; j + 1 < kGrid; ++j) {
      for (unsigned k = 0; k + 1 < kGrid; ++k) {
        const double x[3] = {(i + 0.5) / 8.0, (j + 0.5) / 8.0, (k + 0.5) / 8.0};
        for (unsigned c = 0; c < kChannels; ++c) {
          t.centres.push_back(Word(Surface(c, x) + kCentreBump));
        }
      }
    }
  }
  return grids;
}

// The link: RGB to RGB, an 'mft2' A2B0 with identity curves and matrix, the private information
// with sequence 51 for every intent and the given flag word, the centre grid as PI table 1 in
// 'qtmT' and sequence 51 in 'qtmP' with its one table operation.
Bytes MakeCentreLink(const RefCentredClut& t, uint32_t flagWord) {
  IccProfile p(Sig4("link"), Sig4("RGB "), Sig4("RGB "));
  p.version = 0x02100000;
  p.renderingIntent = 0;

  ByteWriter a2b0 = BE();
  a2b0.sig("mft2").u32(0).u8(3).u8(kChannels).u8(kGrid).u8(0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) a2b0.s15f16(r == c ? 1.0 : 0.0);
  }
  a2b0.u16(256).u16(256);
  for (unsigned c = 0; c < 3; ++c) {
    for (uint32_t v = 0; v < 256; ++v) a2b0.u16(v * 257);
  }
  for (uint32_t v : t.values) a2b0.u16(v);
  for (unsigned c = 0; c < kChannels; ++c) {
    for (uint32_t v = 0; v < 256; ++v) a2b0.u16(v * 257);
  }
  p.Tag("A2B0", a2b0);

  ByteWriter info = BE();
  info.sig("qtmI").u32(0).u32(268);
  info.u32(0x01070000).u32(0x01070000).u32(0x01000000).u32(1).u32(2).u32(51);
  info.zeros(36);
  for (int w = 15; w <= 24; ++w) info.u32(flagWord);
  info.field("VRDK&MBT", 64).field("VRDK&MBT", 64).zeros(40);
  p.Tag("qtmI", info);

  const uint32_t centreBytes = static_cast<uint32_t>(2 * t.centres.size());
  ByteWriter tables = BE();
  tables.sig("qtmT").u32(0).u32(1).u32(0);
  tables.u32(1).u32(16 + centreBytes).u32(28);
  tables.u32(1).sig("A2B0").u8(3).u8(16).u8(kChannels).u8(16).u8(kGrid).u8(0).u8(0).u8(0);
  for (uint32_t v : t.centres) tables.u16(v);
  p.Tag("qtmT", tables);

  ByteWriter sequence = BE();
  sequence.sig("qtmP").u32(0).u32(1).u32(0);
  sequence.u32(51).u32(0).u32(1).sig("RGB ").u32(20).u32(40);
  sequence.u32(7).u32(0).u32(4).u32(0).u32(1);
  p.Tag("qtmP", sequence);
  return p.Build();
}

struct Path {
  uint32_t flagWord;
  StageCode stage;
  unsigned inputRange;  // the range the stage meets its grid on
  double tolerance;     // in 16-bit counts, for the quantisation of the path
};

const char* PathName(const Path& p) { return p.flagWord == 0x20 ? "EightBit" : "ElevenBit"; }
void PrintTo(const Path& p, std::ostream* os) { *os << PathName(p); }

class CentreGridLink : public ::testing::TestWithParam<Path> {};

TEST_P(CentreGridLink, RunsTheCentredStageWithNativeValues) {
  const Path path = GetParam();
  const Grids grids = MakeGrids();
  const Bytes image = MakeCentreLink(grids.table, path.flagWord);
  for (uint32_t mode : {uint32_t{ORX_MODE_READ_ONLY}, uint32_t{ORX_MODE_READ_WRITE}}) {
    SCOPED_TRACE(mode);
    TestContext ctx;
    OpenedProfile link(ctx, image, mode);
    ASSERT_EQ(link.status(), ORX_OK);
    // Device to connection space: the direction whose private flag words choose the path (a
    // natural-direction mapping reads none).
    ProfileMapping* mapping = nullptr;
    ASSERT_EQ(ORX_GetMappingFromProfile(ctx, link, 2, 1, &mapping), ORX_OK);
    XformRecord* transform = nullptr;
    const OrxStatus created = ORX_CreateXform(ctx, &mapping, 1, &transform, nullptr, nullptr, 0);
    ASSERT_EQ(ORX_DisposeMapping(ctx, mapping), ORX_OK);
    ASSERT_EQ(created, ORX_OK);
    ASSERT_NE(transform, nullptr);
    const StageCode* begin = transform->code;
    const StageCode* end = begin + transform->stageCount;
    EXPECT_NE(std::find(begin, end, path.stage), end) << "no stage " << int(path.stage);

    // Every cell centre of the 8-bit lattice and a spread of other colours; the cell centres
    // land on centre nodes, where a stage that lost the centre grid misses by the bump.
    std::vector<ColorRecord> colours;
    for (unsigned i = 0; i < 256; i += 17) {
      for (unsigned j = 0; j < 256; j += 17) {
        for (unsigned k = 0; k < 256; k += 17) {
          colours.push_back({{uint16_t(i * 257), uint16_t(j * 257), uint16_t(k * 257), 0}});
        }
      }
    }
    for (unsigned c = 16; c < 256; c += 32) {
      colours.push_back({{uint16_t(c * 257), uint16_t(c * 257), uint16_t(c * 257), 0}});
    }
    std::vector<ColorRecord> results = colours;
    ASSERT_EQ(ORX_MatchColors(ctx, transform, results.data(), results.data(),
                              static_cast<uint32_t>(results.size())),
              ORX_OK);
    EXPECT_EQ(ORX_DisposeXform(ctx, transform), ORX_OK);

    double worst = 0;
    for (size_t n = 0; n < colours.size(); ++n) {
      uint32_t at[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned v8 = colours[n].channels[c] / 257;
        at[c] = static_cast<uint32_t>(std::lround(v8 * (path.inputRange - 1) / 255.0));
      }
      const std::vector<double> expected = EvaluateCentredDouble(grids.table, path.inputRange, at);
      for (unsigned c = 0; c < kChannels; ++c) {
        worst = std::max(worst, std::fabs(results[n].channels[c] - expected[c]));
      }
    }
    EXPECT_LE(worst, path.tolerance);
    std::printf("    mode %u: worst %.0f of 65535 against the centred reference\n", mode, worst);
  }
}

// The 8-bit path keeps 8-bit values (a count is 257) and the 11-bit path 11-bit ones; a lost
// centre grid would miss by the bump, about 3900.
INSTANTIATE_TEST_SUITE_P(BothPaths, CentreGridLink,
                         ::testing::Values(Path{0x20, StageCode::kClut8In3Centred, 256, 2 * 257.0},
                                           Path{0x30, StageCode::kClut16In3Centred, 2048, 128.0}),
                         [](const auto& p) { return std::string(PathName(p.param)); });

}  // namespace

namespace {

// With ORX_FUZZ_SEED_DIR set, writes both forms of the link there as fuzz seeds.
TEST(CentreGridLinkSeeds, WriteFuzzSeeds) {
  const char* dir = std::getenv("ORX_FUZZ_SEED_DIR");
  if (dir == nullptr) GTEST_SKIP() << "ORX_FUZZ_SEED_DIR is not set";
  const Grids grids = MakeGrids();
  for (uint32_t flagWord : {0x20u, 0x30u}) {
    const std::string path = std::string(dir) + "/made_centre_link_" + std::to_string(flagWord);
    ASSERT_TRUE(WriteFileBytes(path, MakeCentreLink(grids.table, flagWord))) << path;
  }
}

}  // namespace
