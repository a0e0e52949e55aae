// Parametric curves: sampled tables on the integer paths, direct evaluation on the float path.
#include "stages/parametric_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/context.h"
#include "stages/curve_stages.h"
#include "support/test_alloc.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

using namespace orx;
using orx::test::TestContext;

namespace {

// Realistic curves of the five ICC function types (continuous at their break points, as the
// curves of real profiles are): gamma, then a..f.
struct Curve {
  const char* name;
  uint16_t type;
  float g;
  float p[6];
};

// Picks f so that the two branches meet at the break point d = 0.1: the power branch gives (0.9 x
// 0.1 + 0.1)^2.2 + 0.01, about 0.036, and the linear branch gives 0.25 x 0.1 + f, so f comes out
// near 0.011. Changing any of a to e means recomputing f, or the curve jumps at d.
Curve Type4Curve() {
  Curve c{"type 4", 4, 2.2f, {0.9f, 0.1f, 0.25f, 0.1f, 0.01f, 0.0f}};
  c.p[5] = static_cast<float>(std::pow(0.9 * 0.1 + 0.1, 2.2) + 0.01 - 0.25 * 0.1);  // f
  return c;
}

const Curve kCurves[] = {
    {"type 0", 0, 2.2f, {}},
    {"type 1", 1, 2.4f, {1.1f, -0.1f}},
    {"type 2", 2, 2.2f, {0.95f, 0.05f, 0.02f}},
    {"type 3 (sRGB)", 3, 2.4f, {1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f}},
    Type4Curve(),
};

// Gives each of the channels the same curve. An inverse is described by the reciprocal exponent
// plus the kInverseCurve bit in the type, while a to f stay those of the forward curve; 2.4 is
// stored as about 0.4167 with unchanged parameters.
ParametricCurvesParams OneCurve(const Curve& c, bool inverse, uint16_t inBits, uint16_t outBits,
                                uint16_t channels = 1) {
  ParametricCurvesParams p{};
  p.inputBits = inBits;
  p.outputBits = outBits;
  p.channels = channels;
  for (unsigned k = 0; k < channels; ++k) {
    p.gamma[k] = inverse ? 1.0f / c.g : c.g;
    p.curveType[k] = static_cast<uint16_t>(c.type | (inverse ? kInverseCurve : 0));
    std::memcpy(p.params[k], c.p, sizeof c.p);
  }
  return p;
}

// The table a prepare built, read back through its curve stage's block.
const uint16_t* TableOf(void* data) { return static_cast<ChannelCurvesData*>(data)->table; }

// Runs a complete prepare and dispose and returns one channel's table. The channels' tables lie
// one after another, each 2^inputBits entries long, so channel 1 of an 8-bit curve starts at entry
// 256. The caller must pass a channel below p.channels.
std::vector<uint16_t> Sample(const ParametricCurvesParams& p, unsigned channel = 0) {
  TestContext ctx;
  void* data = nullptr;
  // EXPECT and not ASSERT, because a fatal assertion can only return from a void function. The
  // null check after it turns a failed prepare into an empty vector.
  EXPECT_EQ(PrepareChannelCurvesFromParametric(ctx, &p, &data), ORX_OK);
  if (data == nullptr) return {};
  const uint32_t entries = 1u << p.inputBits;
  const uint16_t* t = TableOf(data) + channel * entries;
  // The entries are copied out before the dispose, since the table is released along with the
  // block.
  std::vector<uint16_t> out(t, t + entries);
  DisposeChannelCurves(ctx, data);
  return out;
}

}  // namespace

TEST(ParametricCurves, SampledEdgeCases) {
  {  // a plain gamma of 1 is the identity
    Curve c{"", 0, 1.0f, {}};
    const std::vector<uint16_t> t = Sample(OneCurve(c, false, 8, 8));
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  }
  {  // type 1 with a = 1, b = -0.5, g = 1: 0 below x = 0.5, and 0.5 x 255 + 0.5 at the top
    Curve c{"", 1, 1.0f, {1.0f, -0.5f}};
    const std::vector<uint16_t> t = Sample(OneCurve(c, false, 8, 8));
    // Entry 127 is x = 0.498, where a x + b is still negative, so the curve is held at 0.
    for (unsigned i = 0; i < 128; ++i) ASSERT_EQ(t[i], 0) << i;
    EXPECT_EQ(t[255], 128);
  }
  {  // type 3: the linear branch c x below d, the power branch from d on
    // The branches deliberately do not meet at d = 0.25 (0.125 against 0.0625), so a wrong choice
    // of branch shows. Entry 62 is linear and gives 31, entry 64 is on the power branch and gives
    // 16.
    Curve c{"", 3, 2.0f, {1.0f, 0.0f, 0.5f, 0.25f}};
    const std::vector<uint16_t> t = Sample(OneCurve(c, false, 8, 8));
    for (unsigned i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      const double y = x < 0.25 ? 0.5 * x : x * x;
      ASSERT_EQ(t[i], static_cast<uint16_t>(y * 255 + 0.5)) << i;
    }
    EXPECT_EQ(t[0], 0);
  }
  {  // inverse type 4 switches branches at c d + f, where the forward linear branch ends
    // With these numbers the switch is at 0.5 x 0.5 + 0.1 = 0.35, or 89.25 on the 8-bit scale, so
    // entries 89 and 90 lie on either side of it. Had the linear branch been kept up to 0.5, entry
    // 90 would be (90 - 25.5) x 2 = 129.
    Curve c{"", 4, 1.0f, {1.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.1f}};
    const std::vector<uint16_t> t = Sample(OneCurve(c, true, 8, 8));
    EXPECT_EQ(t[89], 127);  // x = 0.349: (x - f) / c
    EXPECT_EQ(t[90], 90);   // x = 0.353: the power branch, x itself
    EXPECT_EQ(t[20], 0);    // below f the linear branch is limited at 0
  }
}

TEST(ParametricCurves, EqualChannelsShareOneCurve) {
  Curve c = kCurves[3];
  ParametricCurvesParams p = OneCurve(c, false, 8, 8, 3);
  const std::vector<uint16_t> a = Sample(p, 0), b = Sample(p, 1), d = Sample(p, 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, d);
  // Raising d from 0.04045 to 0.3 moves the inputs between the two onto the linear branch: x = 0.2
  // then gives 0.015 and not 0.033. Channels 0 and 2 still match each other but not channel 1, so
  // sharing has to work for channels that are not neighbours.
  p.params[1][3] = 0.3f;  // another break point on channel 1
  EXPECT_EQ(Sample(p, 0), a);
  EXPECT_NE(Sample(p, 1), a);
  EXPECT_EQ(Sample(p, 2), a);
}

TEST(ParametricCurves, IntegerStageAppliesTheSampledTables) {
  TestContext ctx;
  ParametricCurvesParams p = OneCurve(kCurves[0], false, 11, 11, 3);
  p.gamma[1] = 1.0f;  // channel 1 the identity
  void* data = nullptr;
  ASSERT_EQ(PrepareChannelCurvesFromParametric(ctx, &p, &data), ORX_OK);
  std::vector<WorkPixel4> px(kChunkPixels);
  // Slot 0 holds a marker that a three-channel stage must leave alone; channels 0 to 2 sit in
  // slots 1 to 3. The ramps stay inside the 2048-entry tables only while kChunkPixels is at most
  // 2048.
  for (uint16_t i = 0; i < kChunkPixels; ++i) px[i] = WorkPixel4{{7, i, i, uint16_t(2047 - i)}};
  ASSERT_EQ(ApplyChannelCurves3(ctx, px.data(), data, kChunkPixels), ORX_OK);
  for (uint16_t i = 0; i < kChunkPixels; ++i) {
    ASSERT_EQ(px[i].slot[0], 7);
    // Rounds as the sampler does, by adding 0.5 and truncating: i = 100 gives about 2.67 on the 0
    // to 2047 scale and is stored as 3.
    ASSERT_EQ(px[i].slot[1], uint16_t(std::pow(i / 2047.0, 2.2) * 2047 + 0.5)) << i;
    ASSERT_EQ(px[i].slot[2], i);
  }
  EXPECT_EQ(DisposeChannelCurves(ctx, data), ORX_OK);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(ParametricCurves, UnsupportedTypes) {
  TestContext ctx;
  uint16_t table[4] = {};
  const float params[6] = {};
  for (uint16_t type : {uint16_t{5}, uint16_t{0x8005}, uint16_t{0x4001}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(SampleParametricCurve(table, 1, 3, 3, 4, type, params), ORX_ERR_NOT_SUPPORTED);
    ParametricCurvesParams p = OneCurve(kCurves[1], false, 8, 8, 3);
    // Only the last channel is bad, so the refusal has to hold after two valid channels, and the
    // live block count shows that nothing stays allocated.
    p.curveType[2] = type;
    void* data = nullptr;
    EXPECT_EQ(PrepareChannelCurvesFromParametric(ctx, &p, &data), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
    // The float stage cannot evaluate it either: it refuses, so no transform is built.
    EXPECT_EQ(PrepareParametricCurvesFloat(ctx, &p, &data), ORX_ERR_UNSUPPORTED_VARIANT);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
  for (uint16_t channels : {uint16_t{0}, uint16_t{11}}) {
    ParametricCurvesParams p = OneCurve(kCurves[1], false, 8, 8, 1);
    // The count is overwritten after OneCurve has filled a single channel, so its loop does not
    // run with the invalid count.
    p.channels = channels;
    void* data = nullptr;
    EXPECT_EQ(PrepareParametricCurvesFloat(ctx, &p, &data), ORX_ERR_UNSUPPORTED_VARIANT);
  }
  // The refused sampling calls must not have written to the first entry.
  EXPECT_EQ(table[0], 0);
}

TEST(ParametricCurves, FloatStagePlacesChannelsLikeTheRecords) {
  // 1 channel in slot 3, 3 in slots 1-3, 4 in 0-3 of 4-float records; 5 and 10 channels in
  // the last slots of 10-float records. Other slots are not touched.
  for (uint16_t channels : {uint16_t{1}, uint16_t{3}, uint16_t{4}, uint16_t{5}, uint16_t{10}}) {
    SCOPED_TRACE(channels);
    TestContext ctx;
    Curve c{"", 0, 2.0f, {}};
    ParametricCurvesParams p = OneCurve(c, false, 8, 8, channels);
    void* data = nullptr;
    ASSERT_EQ(PrepareParametricCurvesFloat(ctx, &p, &data), ORX_OK);
    const unsigned slots = SlotsForChannels(channels);
    // Channels are packed against the end of the record: 5 channels in 10 slots start at slot 5,
    // and 1 channel in 4 slots is slot 3.
    const unsigned first = slots - channels;
    // The fill value 51 is 0.2 of the 8-bit maximum, so a squared channel becomes 0.04 x 255 =
    // 10.2, well away from the untouched 51.
    std::vector<float> px(3 * slots, 51.0f);
    ASSERT_EQ(ApplyParametricCurvesFloat(ctx, px.data(), data, 3), ORX_OK);
    for (unsigned s = 0; s < px.size(); ++s) {
      const float expected = s % slots < first ? 51.0f : 0.2f * 0.2f * 255.0f;
      EXPECT_NEAR(px[s], expected, 1e-3) << s;
    }
    // A value equal to inMax gives outMax for any exponent.
    px.assign(slots, 255.0f);
    ASSERT_EQ(ApplyParametricCurvesFloat(ctx, px.data(), data, 1), ORX_OK);
    EXPECT_EQ(px[slots - 1], 255.0f);
    EXPECT_EQ(DisposeParametricCurvesFloat(ctx, data), ORX_OK);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

TEST(ParametricCurves, FloatStageAppliesInverseCurves) {
  // Inverse curves are evaluated on the float path too, and agree with the sampled tables of
  // the integer path at the table's own inputs.
  for (const Curve& c : kCurves) {
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (inverse ? " inverse" : ""));
      TestContext ctx;
      const ParametricCurvesParams p = OneCurve(c, inverse, 8, 8, 3);
      const std::vector<uint16_t> table = Sample(p);
      void* data = nullptr;
      ASSERT_EQ(PrepareParametricCurvesFloat(ctx, &p, &data), ORX_OK);
      std::vector<FloatWorkPixel4> px(256);
      for (unsigned i = 0; i < 256; ++i)
        px[i] = FloatWorkPixel4{{-1.0f, float(i), float(i), float(i)}};
      ASSERT_EQ(ApplyParametricCurvesFloat(ctx, px.data(), data, 256), ORX_OK);
      for (unsigned i = 0; i < 256; ++i) {
        const float y = px[i].slot[3];
        // The table is limited to 0 to 255 but a forward curve may exceed it: type 2 reaches 1 +
        // 0.02 at full input, or 260.1. The float result is therefore limited before the
        // comparison, and a tolerance of 1 covers the table's rounding to whole numbers.
        ASSERT_NEAR(std::min(std::max(y, 0.0f), 255.0f), table[i], 1.0) << i;
        ASSERT_EQ(px[i].slot[1], y);
        ASSERT_EQ(px[i].slot[0], -1.0f);
      }
      DisposeParametricCurvesFloat(ctx, data);
    }
  }
}

TEST(ParametricCurves, ContractFailuresAndFailingAllocator) {
  TestContext ctx;
  const ParametricCurvesParams p = OneCurve(kCurves[3], true, 11, 11, 4);
  void* data = nullptr;
  orx::test::ExpectNoContext(
      [&](Context* none) { return PrepareChannelCurvesFromParametric(none, &p, &data); });
  orx::test::ExpectNoContext(
      [&](Context* none) { return PrepareParametricCurvesFloat(none, &p, &data); });
  FloatWorkPixel4 px{{1, 2, 3, 4}};
  // The pixel also stands in for the stage data, which works only because a call without a context
  // must return before it looks at the data. The dispose check below relies on the same order.
  orx::test::ExpectNoContext(
      [&](Context* none) { return ApplyParametricCurvesFloat(none, &px, &px, 1); });
  EXPECT_EQ(ApplyParametricCurvesFloat(ctx, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(px.slot[3], 4.0f);
  orx::test::ExpectNoContext(
      [&](Context* none) { return DisposeParametricCurvesFloat(none, &px); });
  EXPECT_EQ(DisposeParametricCurvesFloat(ctx, nullptr), ORX_ERR_MISSING_DATA);

  // Each run pairs a successful prepare with its dispose, so blocks left over come from a failing
  // path. The expected result follows the number of allocations in the prepare and has to change
  // when an allocation is added or merged.
  EXPECT_EQ(orx::test::ExpectCleanUnderAllocationFailures(
                ctx,
                [&](Context* c) -> OrxStatus {
                  void* d = nullptr;
                  const OrxStatus s = PrepareChannelCurvesFromParametric(c, &p, &d);
                  return s != 0 ? s : DisposeChannelCurves(c, d);
                }),
            2u);  // the table, then the block
  EXPECT_EQ(orx::test::ExpectCleanUnderAllocationFailures(
                ctx,
                [&](Context* c) -> OrxStatus {
                  void* d = nullptr;
                  const OrxStatus s = PrepareParametricCurvesFloat(c, &p, &d);
                  return s != 0 ? s : DisposeParametricCurvesFloat(c, d);
                }),
            1u);
}

#ifdef ORX_HAVE_LCMS2
namespace {

// The reference library numbers these types from 1 and marks an inverse by a negative type, so
// type 3 becomes 4 or -4. It inverts the curve itself and must get the forward exponent, not the
// reciprocal that OneCurve stores. The caller frees the curve with cmsFreeToneCurve.
cmsToneCurve* ReferenceCurve(const Curve& c, bool inverse) {
  const cmsFloat64Number params[7] = {c.g, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]};
  const cmsInt32Number type = (c.type + 1) * (inverse ? -1 : 1);
  return cmsBuildParametricToneCurve(nullptr, type, params);
}

}  // namespace

TEST(ParametricCurves, SampledTablesAgreeWithReferenceEngine) {
  struct Bits {
    uint16_t in, out;
  };
  for (const Curve& c : kCurves) {
    for (bool inverse : {false, true}) {
      cmsToneCurve* ref = ReferenceCurve(c, inverse);
      ASSERT_NE(ref, nullptr);
      for (Bits bits : {Bits{8, 8}, Bits{11, 11}, Bits{8, 11}, Bits{11, 16}}) {
        SCOPED_TRACE(testing::Message() << c.name << (inverse ? " inverse" : "") << " bits "
                                        << bits.in << "/" << bits.out);
        const std::vector<uint16_t> t = Sample(OneCurve(c, inverse, bits.in, bits.out));
        const double inMax = (1u << bits.in) - 1, outMax = (1u << bits.out) - 1;
        for (uint32_t i = 0; i < t.size(); ++i) {
          double y = cmsEvalToneCurveFloat(ref, static_cast<cmsFloat32Number>(i / inMax));
          // The reference value is limited before scaling, because the integer tables cannot hold
          // anything outside 0 to outMax.
          y = std::min(std::max(y, 0.0), 1.0) * outMax;
          ASSERT_NEAR(t[i], y, 1.0) << i;
        }
      }
      cmsFreeToneCurve(ref);
    }
  }
}

TEST(ParametricCurves, FloatStageAgreesWithReferenceEngine) {
  for (const Curve& c : kCurves) {
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (inverse ? " inverse" : ""));
      cmsToneCurve* ref = ReferenceCurve(c, inverse);
      TestContext ctx;
      const ParametricCurvesParams p = OneCurve(c, inverse, 11, 11, 1);
      void* data = nullptr;
      ASSERT_EQ(PrepareParametricCurvesFloat(ctx, &p, &data), ORX_OK);
      std::vector<FloatWorkPixel4> px(kChunkPixelsFloat);
      // Steps of 7.993 put nearly all inputs between whole 11-bit codes, which a sampled table
      // could not represent. A single channel lives in slot 3.
      for (unsigned i = 0; i < px.size(); ++i) px[i].slot[3] = i * 7.993f;
      ASSERT_EQ(ApplyParametricCurvesFloat(ctx, px.data(), data, 0), ORX_OK);
      // Pixel 1 is checked because pixel 0 holds 0, which several of the curves map to itself.
      ASSERT_EQ(px[1].slot[3], 7.993f);
      ASSERT_EQ(ApplyParametricCurvesFloat(ctx, px.data(), data, kChunkPixelsFloat), ORX_OK);
      for (unsigned i = 0; i < px.size(); ++i) {
        double y = cmsEvalToneCurveFloat(ref, static_cast<cmsFloat32Number>(i * 7.993f / 2047.0f));
        // Inverse results are expected within 0 to 1, while forward ones are compared unlimited.
        // Inverse type 4 at input 0 would otherwise be (0 - f) / c, about -0.04.
        if (inverse) y = std::min(std::max(y, 0.0), 1.0);
        // No rounding to whole codes takes place here, so the tolerance is far tighter than the
        // 1.0 used for the tables.
        ASSERT_NEAR(px[i].slot[3], y * 2047, 0.05) << i;
      }
      DisposeParametricCurvesFloat(ctx, data);
      cmsFreeToneCurve(ref);
    }
  }
}
#endif
