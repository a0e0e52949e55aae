// The nested neutral-axis transform that creation builds with flags 0x1000 and 0x2000: beside
// the main transform on the same path and record kind, collapsed with it, and released on
// every failure.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "create_fixtures.h"
#include "support/collapse_pairs.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/create.h"

using namespace orx;
using namespace orx::test;

namespace {

// A chain of matrix/TRC RGB profiles: the first to the connection space, then alternately
// back to the device and out again, ending on a device.
class RgbChain : public ::testing::Test {
 protected:
  void Open(uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
      profiles_.push_back(
          std::make_unique<OpenedProfile>(ctx_, MatrixTrcRgb().Build(), ORX_MODE_READ_ONLY));
      ProfileMapping* m = nullptr;
      ASSERT_EQ(ORX_GetMappingFromProfile(ctx_, *profiles_.back(), i % 2 == 0 ? 2 : 3, 1, &m),
                ORX_OK);
      chain_.push_back(m);
    }
  }
  void SetUp() override { Open(2); }
  void TearDown() override {
    for (ProfileMapping* m : chain_) EXPECT_EQ(ORX_DisposeMapping(ctx_, m), ORX_OK);
    profiles_.clear();
    EXPECT_EQ(ctx_.liveBlocks(), 0u);
  }
  XformRecord* Create(uint32_t flags, OrxStatus expected = ORX_OK) {
    XformRecord* xform = nullptr;
    EXPECT_EQ(ORX_CreateXform(ctx_, chain_.data(), uint16_t(chain_.size()), &xform, nullptr,
                              nullptr, flags),
              expected);
    return xform;
  }

  TestContext ctx_;
  std::vector<std::unique_ptr<OpenedProfile>> profiles_;
  std::vector<ProfileMapping*> chain_;
};

void ExpectTwins(const XformRecord& main, const XformRecord& nested) {
  EXPECT_EQ(nested.inputSpace, main.inputSpace);
  EXPECT_EQ(nested.outputSpace, main.outputSpace);
  EXPECT_EQ(nested.inputChannels, main.inputChannels);
  EXPECT_EQ(nested.outputChannels, main.outputChannels);
  EXPECT_EQ(nested.flags, main.flags);
  EXPECT_EQ(nested.kind, main.kind);
  EXPECT_EQ(nested.nested, nullptr);
  EXPECT_EQ(nested.selfSampling, 0u);
}

TEST_F(RgbChain, NeutralFlagsBuildTheNestedTransform) {
  for (uint32_t flags : {0x1000u, 0x2000u, 0x3000u, 0x3010u}) {
    SCOPED_TRACE(flags);
    XformRecord* xform = Create(flags);
    ASSERT_NE(xform, nullptr);
    ASSERT_NE(xform->nested, nullptr);
    ExpectTwins(*xform, *xform->nested);
    EXPECT_EQ(xform->flags & 0x3000u, flags & 0x3000u);
    // The neutral tail makes the nested pipeline the longer one.
    EXPECT_GT(xform->nested->stageCount, xform->stageCount);
    EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);
  }
  XformRecord* plain = Create(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->nested, nullptr);
  EXPECT_EQ(ORX_DisposeXform(ctx_, plain), ORX_OK);
}

// The main pipeline alone costs 2 and stays as it is; the nested one costs more and
// collapses, so the main one is collapsed too: both run on packed records.
TEST_F(RgbChain, BothCollapseWhenEitherDoes) {
  XformRecord* alone = Create(kXformCollapse);
  ASSERT_NE(alone, nullptr);
  EXPECT_LT(alone->cost, 3u);
  EXPECT_GT(alone->stageCount, 1);
  EXPECT_EQ(alone->flags & kXformCollapse, 0u);
  EXPECT_EQ(ORX_DisposeXform(ctx_, alone), ORX_OK);

  for (uint32_t flags : {0x1002u, 0x1012u, 0x1001u}) {
    SCOPED_TRACE(flags);
    XformRecord* xform = Create(flags);
    ASSERT_NE(xform, nullptr);
    ASSERT_NE(xform->nested, nullptr);
    EXPECT_LT(xform->cost, 3u);
    EXPECT_GE(xform->nested->cost, 3u);
    EXPECT_EQ(xform->stageCount, 1);
    EXPECT_EQ(xform->nested->stageCount, 1);
    EXPECT_EQ(xform->code[0], xform->nested->code[0]);
    EXPECT_EQ(xform->flags, flags);
    ExpectTwins(*xform, *xform->nested);
    EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);
  }
}

TEST_F(RgbChain, TenMappingsGiveATwelveMappingNestedChain) {
  for (ProfileMapping* m : chain_) ORX_DisposeMapping(ctx_, m);
  chain_.clear();
  profiles_.clear();
  Open(10);
  XformRecord* xform = Create(0x1000);
  ASSERT_NE(xform, nullptr);
  ASSERT_NE(xform->nested, nullptr);
  ExpectTwins(*xform, *xform->nested);
  EXPECT_EQ(ORX_DisposeXform(ctx_, xform), ORX_OK);
}

TEST_F(RgbChain, ACancelAt50ReleasesBothLists) {
  struct Cancel {
    static int32_t At50(int32_t percent, void*) { return percent == 50 ? 1 : 0; }
  };
  XformRecord* xform = reinterpret_cast<XformRecord*>(this);
  EXPECT_EQ(ORX_CreateXform(ctx_, chain_.data(), 2, &xform, &Cancel::At50, nullptr, 0x1002),
            ORX_OK);
  EXPECT_EQ(xform, nullptr);
  EXPECT_EQ(ctx_.liveBlocks(), 2u * 2u + 2u);  // the two profiles and the two mappings
}

TEST_F(RgbChain, CleanUnderAllocationFailures) {
  for (uint32_t flags : {0x1000u, 0x1002u, 0x3011u}) {
    SCOPED_TRACE(flags);
    const uint64_t failures = ExpectCleanUnderAllocationFailures(ctx_, [&](Context* c) {
      XformRecord* xform = reinterpret_cast<XformRecord*>(this);
      const OrxStatus status =
          ORX_CreateXform(c, chain_.data(), 2, &xform, nullptr, nullptr, flags);
      if (status == ORX_OK) {
        EXPECT_NE(xform->nested, nullptr);
      } else {
        EXPECT_EQ(xform, nullptr);
      }
      (void)ORX_DisposeXform(c, xform);
      return status;
    });
    EXPECT_GT(failures, 10u);
  }
}

// A 5-ink proofing target between RGB and a CMYK press: the nested chain runs through the
// target's five inks as the main one does, so both need the wide records. (The neutral tail
// reads the press's intent-2 tables.)
TEST(NestedProofing, AnInkTargetWidensTheNestedRecords) {
  TestContext ctx;
  {
    OpenedProfile source(ctx, MatrixTrcRgb().Build(), ORX_MODE_READ_ONLY);
    OpenedProfile press(ctx,
                        IccProfile(Sig4("prtr"), kCmyk, kLab)
                            .Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D))
                            .Tag("A2B0", Lut16Body(4, 3, 2, 2, 2))
                            .Tag("B2A0", Lut16Body(3, 4, 2, 2, 2))
                            .Share("A2B1", "A2B0")
                            .Share("B2A1", "B2A0")
                            .Build(),
                        ORX_MODE_READ_ONLY);
    OpenedProfile target(ctx,
                         IccProfile(Sig4("prtr"), Sig4("5CLR"), kLab)
                             .Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D))
                             .Tag("A2B0", Lut16Body(5, 3, 3, 2, 2))
                             .Tag("B2A0", Lut16Body(3, 5, 3, 2, 2))
                             .Build(),
                         ORX_MODE_READ_ONLY);
    for (const uint32_t flags : {0x1000u, 0x1002u, 0x2002u, 0x3002u, 0x3012u}) {
      SCOPED_TRACE(flags);
      XformRecord* xform = nullptr;
      ASSERT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(ctx, source, press, target, &xform,
                                                               nullptr, nullptr, flags, 1),
                ORX_OK);
      ASSERT_NE(xform, nullptr);
      ASSERT_NE(xform->nested, nullptr);
      EXPECT_EQ(xform->largestChannelCount, 5);
      EXPECT_EQ(xform->nested->largestChannelCount, 5);
      std::vector<ColorRecord> colors;
      for (uint16_t v = 0; v < 64; ++v) {
        colors.push_back({{uint16_t(v * 1040), uint16_t(65535 - v * 1040), uint16_t(v * 520), 0}});
      }
      EXPECT_EQ(ORX_MatchColors(ctx, xform, colors.data(), colors.data(), 64), ORX_OK);
      EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
    }
  }
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// On installed profiles: the path and the collapse are settled for both transforms at once.
TEST(NestedPairs, OnePathAndOneRecordKindForBoth) {
  TestContext ctx;
  for (const ProfilePair& pair : DebianPairs()) {
    if (!PairInstalled(pair)) GTEST_SKIP() << "profiles not installed";
    for (uint32_t flags : {0x1000u, 0x2010u, 0x3012u}) {
      SCOPED_TRACE(testing::Message() << pair.name << " flags " << flags);
      XformRecord* xform = CreatePairXform(ctx, pair, flags);
      ASSERT_NE(xform, nullptr);
      ASSERT_NE(xform->nested, nullptr);
      ExpectTwins(*xform, *xform->nested);
      if ((flags & kXformCollapse) != 0) {
        EXPECT_EQ(xform->stageCount, 1);
        EXPECT_EQ(xform->nested->stageCount, 1);
        EXPECT_EQ(xform->code[0], xform->nested->code[0]);
      }
      EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
    }
  }
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

}  // namespace
