// HLS stages (codes 0, 40, 41, 2) and the hue remap (code 42): tables of cases with the top
// and bottom of every range, and sweeps against the HLS model in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "appearance_test_util.h"
#include "stages/hls.h"

using namespace orx;
using namespace orx::test;
using namespace orx::appearance_test;

namespace {

// The hexcone HLS model: hue in turns, lightness and saturation 0 to 1.
struct Hls {
  double h, l, s;
};
// Hue is found by which channel is largest, and the distance between the other two gives the
// position around it. The formula is written out here, apart from the stages, so that both can be
// held against each other.
Hls ToHls(double r, double g, double b) {
  const double max = std::max(r, std::max(g, b)), min = std::min(r, std::min(g, b));
  const double d = max - min;
  Hls out{0, (max + min) / 2, 0};
  // Greys leave with hue 0 and saturation 0 before any division. Going on would divide by d = 0,
  // and for black and white the saturation divisor is 0 as well.
  if (d == 0) return out;
  out.s = out.l <= 0.5 ? d / (max + min) : d / (2 - max - min);
  // Ties go to red, then green: yellow (1, 1, 0) takes the red branch and gives sextant (1 - 0) /
  // 1 = 1.
  double sextant = max == r ? (g - b) / d : max == g ? (b - r) / d + 2 : (r - g) / d + 4;
  // Only the red branch with more blue than green falls below 0. For 255, 0, 1 it is -1/255 + 6 =
  // 5.996, which is code 254.8 on the hue scale, not a code near 0.
  if (sextant < 0) sextant += 6;
  out.h = sextant / 6;
  return out;
}
std::array<double, 3> FromHls(const Hls& c) {
  const double chroma = (1 - std::fabs(2 * c.l - 1)) * c.s;
  const double sextant = c.h * 6;
  const double x = chroma * (1 - std::fabs(std::fmod(sextant, 2.0) - 1));
  // The offset added to all channels, which puts the middle between the largest and the smallest
  // at the wanted lightness.
  const double m = c.l - chroma / 2;
  // Hue 1.0, which code 255 decodes to, gives sextant 6 and would read past the table. Held to row
  // 5 it has x = 0 and comes out as pure red.
  const int k = std::min(5, static_cast<int>(sextant));
  // One row per sextant and one column per output channel; the entry picks chroma, x or 0. Row 1
  // gives red x and green the full chroma, the way from yellow to green.
  static const int kOrder[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
  const double parts[3] = {chroma, x, 0};
  std::array<double, 3> rgb;
  for (int i = 0; i < 3; ++i) rgb[i] = parts[kOrder[k][i]] + m;
  return rgb;
}

// Hue codes lie on a circle of 256, so 255 and 0 are 1 apart: d = 255, and 256 - 255 = 1.
int HueDistance(int a, int b) {
  const int d = std::abs(a - b) % 256;
  return std::min(d, 256 - d);
}

// The context comes first because members are built in order and destroyed in reverse, so it
// outlives the four stages that use it. The CMY stages share prepare and dispose with their RGB
// counterparts and differ only in apply.
struct Stages {
  TestContext context;
  PreparedStage rgbToHls{context, PrepareRgbToHls, ApplyRgbToHls, DisposeRgbToHls, nullptr};
  PreparedStage cmyToHls{context, PrepareRgbToHls, ApplyCmyToHls, DisposeRgbToHls, nullptr};
  PreparedStage hlsToRgb{context, PrepareHlsToRgb, ApplyHlsToRgb, DisposeHlsToRgb, nullptr};
  PreparedStage hlsToCmy{context, PrepareHlsToRgb, ApplyHlsToCmy, DisposeHlsToRgb, nullptr};
};

Triple Complement(const Triple& t) {
  // The subtraction yields int, which braces would refuse to narrow without the casts.
  return {uint16_t(255 - t[0]), uint16_t(255 - t[1]), uint16_t(255 - t[2])};
}

}  // namespace

TEST(HlsStages, Cases) {
  Stages s;
  ASSERT_EQ(s.rgbToHls.status(), ORX_OK);
  ASSERT_EQ(s.hlsToRgb.status(), ORX_OK);
  // Expected codes carry the stage's own rounding. Red has lightness 127.5 and gives 127; yellow
  // has hue 42.5 and gives 43, while 255, 254, 255 has hue 212.5 and gives 212.
  const struct {
    Triple rgb, hls;
  } toHls[] = {
      {{0, 0, 0}, {0, 0, 0}},           {{255, 255, 255}, {0, 255, 0}},
      {{1, 1, 1}, {0, 1, 0}},           {{128, 128, 128}, {0, 128, 0}},
      {{255, 0, 0}, {0, 127, 255}},     {{0, 255, 0}, {85, 127, 255}},
      {{0, 0, 255}, {170, 127, 255}},   {{255, 0, 1}, {255, 127, 255}},
      {{255, 255, 0}, {43, 127, 255}},  {{255, 254, 255}, {212, 254, 255}},
      {{1, 0, 0}, {0, 0, 255}},         {{128, 0, 0}, {0, 64, 255}},
  };
  for (const auto& c : toHls) {
    EXPECT_EQ(s.rgbToHls.Run(c.rgb), c.hls) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
    // CMY is the complement of RGB.
    EXPECT_EQ(s.cmyToHls.Run(Complement(c.rgb)), c.hls);
  }
  // Lightness 127 is just under half, so full saturation reaches 2 x 127 = 254 and not 255. At
  // lightness 0 or 255 hue and saturation have no effect.
  const struct {
    Triple hls, rgb;
  } fromHls[] = {
      {{0, 0, 0}, {0, 0, 0}},         {{255, 255, 0}, {255, 255, 255}},
      {{77, 128, 0}, {128, 128, 128}}, {{0, 127, 255}, {254, 0, 0}},
      {{85, 127, 255}, {0, 254, 0}},  {{170, 127, 255}, {0, 0, 254}},
      {{255, 127, 255}, {254, 0, 1}}, {{0, 0, 255}, {0, 0, 0}},
      {{0, 255, 255}, {255, 255, 255}}, {{128, 255, 128}, {255, 255, 255}},
  };
  for (const auto& c : fromHls) {
    EXPECT_EQ(s.hlsToRgb.Run(c.hls), c.rgb) << c.hls[0] << " " << c.hls[1] << " " << c.hls[2];
    EXPECT_EQ(s.hlsToCmy.Run(c.hls), Complement(c.rgb));
  }
}

TEST(HlsStages, SweepsAgainstTheModel) {
  Stages s;
  std::vector<Triple> rgb;
  // Steps of 17 land on 255 exactly, giving 16 values per channel and 4096 colours. The 16-bit
  // counter can pass 255 and end the loop.
  for (uint16_t r = 0; r <= 255; r += 17) {
    for (uint16_t g = 0; g <= 255; g += 17) {
      for (uint16_t b = 0; b <= 255; b += 17) rgb.push_back({r, g, b});
    }
  }
  rgb.push_back({255, 0, 1});
  // Next to white, a single code of difference is already full saturation: (1/255) / (2 - 509/255)
  // = 1.
  rgb.push_back({254, 255, 255});
  const std::vector<Triple> hls = s.rgbToHls.Run(rgb);
  for (size_t i = 0; i < rgb.size(); ++i) {
    const Hls e = ToHls(rgb[i][0] / 255.0, rgb[i][1] / 255.0, rgb[i][2] / 255.0);
    SCOPED_TRACE(testing::Message() << rgb[i][0] << " " << rgb[i][1] << " " << rgb[i][2]);
    EXPECT_NEAR(hls[i][1], e.l * 255, 0.5 + 1e-9);
    // Saturation scales by 256 where the model scales by 255.
    EXPECT_NEAR(hls[i][2], std::min(255.0, e.s * 256), 1.0);
    // A grey has no hue to compare.
    if (e.s > 0) {
      EXPECT_LE(HueDistance(hls[i][0], static_cast<int>(std::lround(e.h * 255))), 1);
    }
  }
  // HLS to RGB over the whole hue circle and the ends of lightness and saturation.
  std::vector<Triple> in;
  for (uint16_t h = 0; h <= 255; h += 5) {
    // 127 and 128 lie on either side of half lightness, where the chroma formula changes
    // direction.
    for (uint16_t l : {0, 1, 64, 127, 128, 200, 254, 255}) {
      for (uint16_t sat : {0, 1, 100, 254, 255}) in.push_back({h, l, sat});
    }
  }
  const std::vector<Triple> out = s.hlsToRgb.Run(in);
  for (size_t i = 0; i < in.size(); ++i) {
    const auto e = FromHls({in[i][0] / 255.0, in[i][1] / 255.0, in[i][2] / 255.0});
    for (int k = 0; k < 3; ++k) {
      ASSERT_NEAR(out[i][k], e[k] * 255, 2.0)
          << in[i][0] << " " << in[i][1] << " " << in[i][2] << " slot " << k + 1;
    }
  }
  // And back: one of the 256 hue steps moves a saturated channel by 6 codes.
  const std::vector<Triple> back = s.hlsToRgb.Run(hls);
  for (size_t i = 0; i < rgb.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_NEAR(back[i][k], rgb[i][k], 6) << rgb[i][0] << " " << rgb[i][1] << " " << rgb[i][2];
    }
  }
}

TEST(HlsStages, HueBeyondTheScaleStaysInsideTheTable) {
  Stages s;
  // Slot values above 255 are not made by the 8-bit stages; read as the top of the hue scale.
  for (uint16_t h : {256, 511, 0xFFFF}) {
    EXPECT_EQ(s.hlsToRgb.Run(Triple{h, 127, 255}), s.hlsToRgb.Run(Triple{255, 127, 255}));
  }
}

TEST(HueRemap, Cases) {
  TestContext context;
  // Runs all 256 hues through a stage built from the anchors and returns the resulting hue codes.
  // The anchors are in sextants, 0 to 6: range start, range end, the moved hue, and the hue it is
  // moved from.
  auto remapped = [&](const std::array<float, 4>& anchors) {
    HueRemapPayload payload{};
    for (int i = 0; i < 4; ++i) payload.anchors[i] = anchors[i];
    PreparedStage stage(context, PrepareHueRemap, ApplyHueRemap, DisposeHueRemap, &payload);
    // An ASSERT would not compile here, since it returns nothing and this lambda returns a vector.
    EXPECT_EQ(stage.status(), ORX_OK);
    std::vector<Triple> in;
    for (uint16_t h = 0; h <= 255; ++h) in.push_back({h, 77, 99});
    const std::vector<Triple> out = stage.Run(in);
    std::vector<int> hue;
    for (const Triple& t : out) {
      // Lightness and saturation have to pass through unchanged.
      EXPECT_EQ(t[1], 77);
      EXPECT_EQ(t[2], 99);
      hue.push_back(t[0]);
    }
    return hue;
  };
  // A range with no hue of the scale: identity.
  std::vector<int> hue = remapped({2.01f, 2.02f, 2.015f, 2.012f});
  // Codes are 6/255 = 0.0235 sextants apart: code 85 is 2.0 and code 86 is 2.0235, so none falls
  // between 2.01 and 2.02.
  for (int i = 0; i <= 255; ++i) EXPECT_EQ(hue[i], i);

  // Yellow (sextant 1) moved halfway to green within red..green: the model's piecewise map.
  const std::array<float, 4> p = {0.0f, 2.0f, 1.5f, 1.0f};
  hue = remapped(p);
  for (int i = 0; i <= 255; ++i) {
    const double h = i / 255.0 * 6;
    double e = h;
    if (p[0] < h && h < p[1]) {
      // Below the old hue 0..1 stretches to 0..1.5, above it 1..2 shrinks to 1.5..2. Both pieces
      // meet at 1.5, and the range ends stay where they are, so the map has no jump.
      e = h < p[3] ? p[2] - (p[3] - h) * (p[2] - p[0]) / (p[3] - p[0])
                   : p[2] + (h - p[3]) * (p[1] - p[2]) / (p[1] - p[3]);
    }
    EXPECT_NEAR(hue[i], e / 6 * 255, 0.5 + 1e-3) << i;
  }
  EXPECT_EQ(hue[0], 0);
  EXPECT_EQ(hue[43], 64);  // 1.0118 -> about 1.5
  EXPECT_EQ(hue[255], 255);

  // A range around red with the moved hue below 0 wraps to the top of the scale.
  hue = remapped({-1.0f, 1.0f, -0.5f, 0.0f});
  EXPECT_EQ(hue[0], 234);  // -0.5 + 6 = 5.5
  EXPECT_EQ(hue[1], 235);  // -0.5 + 0.0235 x 1.5 + 6 = 5.535
  EXPECT_EQ(hue[42], 42);  // -0.5 + 0.988 x 1.5 = 0.98 is not below 0
  EXPECT_EQ(hue[128], 128);
}

TEST(HueRemap, AnchorsOffTheScaleAreRefused) {
  TestContext context;
  const struct {
    const char* name;
    std::array<float, 4> anchors;
  } refused[] = {
      {"not a number", {0.0f, 2.0f, NAN, 1.0f}},
      {"infinite", {-INFINITY, 2.0f, 1.5f, 1.0f}},
      {"moved beyond a full turn", {0.0f, 6.0f, 9.0f, 3.0f}},
      {"moved below one turn back", {0.0f, 6.0f, -9.0f, 3.0f}},
      {"range ending beyond a full turn", {0.0f, 12.0f, 1.0f, 0.5f}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    HueRemapPayload payload{};
    for (int i = 0; i < 4; ++i) payload.anchors[i] = c.anchors[i];
    // A non-null marker that is never followed; it makes the reset to null on refusal visible.
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(PrepareHueRemap(context, &payload, &data), ORX_ERR_BAD_PROFILE);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
  // Every accepted table feeds the 256 hues of the HLS-to-RGB stage.
  HueRemapPayload payload{{0.0f, 6.0f, 5.9f, 0.01f}};
  PreparedStage stage(context, PrepareHueRemap, ApplyHueRemap, DisposeHueRemap, &payload);
  ASSERT_EQ(stage.status(), ORX_OK);
  // Moving 0.01 to 5.9 squeezes nearly the whole circle into 5.9..6, so code 1 already lands near
  // 251. The values 256 and 0xFFFF lie beyond the 256 hues and must still give a hue code.
  for (uint16_t h : {0, 1, 128, 255, 256, 0xFFFF}) EXPECT_LE(stage.Run(Triple{h, 0, 0})[0], 255);
}

TEST(HlsStages, PreparesAndArguments) {
  const HueRemapPayload payload{{0.0f, 2.0f, 1.5f, 1.0f}};
  ExpectPrepareCleanUnderFailures(PrepareRgbToHls, DisposeRgbToHls, nullptr);
  ExpectPrepareCleanUnderFailures(PrepareHlsToRgb, DisposeHlsToRgb, nullptr);
  ExpectPrepareCleanUnderFailures(PrepareHueRemap, DisposeHueRemap, &payload);

  TestContext context;
  void* data = reinterpret_cast<void*>(1);
  ExpectNoContext([&](Context* none) { return PrepareRgbToHls(none, nullptr, &data); });
  ExpectNoContext([&](Context* none) { return PrepareHueRemap(none, &payload, &data); },
                  [&] { EXPECT_EQ(data, nullptr); });
  WorkPixel4 px = {{1, 2, 3, 4}};
  const StageApplyFn applies[] = {ApplyRgbToHls, ApplyCmyToHls, ApplyHlsToRgb, ApplyHlsToCmy,
                                  ApplyHueRemap};
  for (StageApplyFn apply : applies) {
    // The pixel's address serves as a non-null block, leaving the context as the only thing
    // missing. It is no real table, so the context has to be checked before the block is read.
    ExpectNoContext([&](Context* none) { return apply(none, &px, &px, 1); });
    EXPECT_EQ(apply(context, &px, nullptr, 1), ORX_ERR_MISSING_DATA);
  }
  // The refused calls must not have written to the pixel.
  EXPECT_EQ(px.slot[1], 2);
  ExpectNoContext([&](Context* none) { return DisposeHueRemap(none, nullptr); });
}
