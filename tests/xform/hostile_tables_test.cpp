// Inputs that the fuzzer found writing past the working pixels, kept among its seeds: a 6-ink
// printer whose preview or gamut table gives six channels where the connection space has
// three. Each is replayed as the fuzzer's pair path runs it: both profiles opened from memory,
// every mapping alone and the pair chained, colours matched or checked through each transform
// made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

// A pair input: the first profile's length as a big-endian word, then both profiles.
std::vector<Bytes> SplitPair(const Bytes& input) {
  if (input.size() < 4) return {};
  const uint64_t first = GetBe32(input, 0);
  if (first > input.size() - 4) return {};
  return {Bytes(input.begin() + 4, input.begin() + 4 + first),
          Bytes(input.begin() + 4 + first, input.end())};
}

void RunThrough(Context* context, ProfileMapping* const* chain, uint16_t count, bool gamut) {
  XformRecord* xform = nullptr;
  if (ORX_CreateXform(context, chain, count, &xform, nullptr, nullptr, 0) != ORX_OK) return;
  std::vector<ColorRecord> colors(64);
  for (uint16_t i = 0; i < colors.size(); ++i) {
    colors[i] = {{uint16_t(i * 1040), uint16_t(65535 - i * 1040), uint16_t(i * 520), 0}};
  }
  if (gamut) {
    std::vector<uint8_t> results(colors.size());
    (void)ORX_CheckColors(context, xform, colors.data(), results.data(), 64);
  } else {
    (void)ORX_MatchColors(context, xform, colors.data(), colors.data(), 64);
  }
  EXPECT_EQ(ORX_DisposeXform(context, xform), ORX_OK);
}

TEST(HostileTables, SixOutputConnectionTablesAreRefused) {
  struct Case {
    const char* file;
    uint32_t direction;
    uint16_t intent;
  };
  for (const Case& c : {Case{"pair-preview-table-six-outputs", 4, 2},
                        Case{"pair-gamut-table-six-outputs", 5, 1}}) {
    SCOPED_TRACE(c.file);
    const std::vector<Bytes> pair =
        SplitPair(ReadFileBytes(std::string(ORX_TESTS_SOURCE_DIR) + "/../fuzz/seeds/" + c.file));
    ASSERT_EQ(pair.size(), 2u);
    TestContext ctx;
    {
      OpenedProfile printer(ctx, pair[0], ORX_MODE_READ_ONLY);
      ASSERT_EQ(printer.status(), ORX_OK);
      ProfileMapping* bad = nullptr;
      EXPECT_EQ(ORX_GetMappingFromProfile(ctx, printer, c.direction, c.intent, &bad),
                ORX_ERR_BAD_PROFILE);
      EXPECT_EQ(bad, nullptr);

      OpenedProfile other(ctx, pair[1], ORX_MODE_READ_ONLY);
      std::vector<ProfileRecord*> opened = {printer.get()};
      if (other.status() == ORX_OK) opened.push_back(other.get());
      for (ProfileRecord* profile : opened) {
        for (uint32_t direction = 1; direction <= 5; ++direction) {
          for (uint16_t intent = 1; intent <= 4; ++intent) {
            ProfileMapping* m = nullptr;
            if (ORX_GetMappingFromProfile(ctx, profile, direction, intent, &m) != ORX_OK) continue;
            RunThrough(ctx, &m, 1, direction == 5);
            ProfileMapping* last = nullptr;
            ProfileRecord* end = opened.back();
            if (ORX_GetMappingFromProfile(ctx, end, 3, intent, &last) == ORX_OK) {
              ProfileMapping* const chain[] = {m, last};
              RunThrough(ctx, chain, 2, false);
              EXPECT_EQ(ORX_DisposeMapping(ctx, last), ORX_OK);
            }
            EXPECT_EQ(ORX_DisposeMapping(ctx, m), ORX_OK);
          }
        }
      }
    }
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

// A chain that starts from the connection space into a 5-ink printer and goes on through an
// RGB monitor's device side (its spaces do not meet, as a caller's chain may not): the five
// inks between the first two mappings need the wide records. The fuzzer found the table
// kernel writing past four-slot records here.
TEST(HostileTables, AnInkDeviceBetweenMappingsWidensTheRecords) {
  TestContext ctx;
  {
    OpenedProfile printer(ctx,
                          IccProfile(Sig4("prtr"), Sig4("5CLR"), Sig4("Lab "))
                              .Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D))
                              .Tag("A2B0", Lut16Body(5, 3, 3, 2, 2))
                              .Tag("B2A0", Lut16Body(3, 5, 3, 2, 2))
                              .Build(),
                          ORX_MODE_READ_ONLY);
    OpenedProfile monitor(ctx, MatrixTrcMonitor(CurveBody({0x01CD})).Build(), ORX_MODE_READ_ONLY);
    ASSERT_EQ(printer.status(), ORX_OK);
    ASSERT_EQ(monitor.status(), ORX_OK);
    ProfileMapping* chain[2] = {};
    ASSERT_EQ(ORX_GetMappingFromProfile(ctx, printer, 3, 1, &chain[0]), ORX_OK);
    ASSERT_EQ(ORX_GetMappingFromProfile(ctx, monitor, 2, 1, &chain[1]), ORX_OK);
    for (const uint32_t flags : {0u, 16u}) {
      SCOPED_TRACE(flags);
      XformRecord* xform = nullptr;
      ASSERT_EQ(ORX_CreateXform(ctx, chain, 2, &xform, nullptr, nullptr, flags), ORX_OK);
      EXPECT_EQ(xform->largestChannelCount, 5);
      RunThrough(ctx, chain, 2, false);
      EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
    }
    for (ProfileMapping* m : chain) EXPECT_EQ(ORX_DisposeMapping(ctx, m), ORX_OK);
  }
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

}  // namespace
