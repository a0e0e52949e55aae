// Matrix/TRC profiles whose curves are tables of any length, converted to themselves through
// the exported creators and colour-list calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/library_api.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// A matrix/TRC profile whose three TRCs are tables of that many entries of a 2.2 gamma.
Bytes GammaTableRgb(uint32_t entries) {
  std::vector<uint16_t> table(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    table[i] = uint16_t(std::lround(65535.0 * std::pow(i / double(entries - 1), 2.2)));
  }
  return MatrixTrcMonitor(CurveBody(table)).Build();
}

// Tables of any length invert over their whole range: a profile to itself returns the neutral
// ramp, and each channel alone, within a code (within 3 for tables of 256 entries or fewer,
// which keep 8 bits of linear values), on both integer paths.
TEST(CurveTablesOfAnyLength, ReturnAColourThroughTheSameProfile) {
  for (uint32_t entries : {26u, 256u, 300u, 1000u, 1024u, 3000u, 4096u, 5000u, 8192u}) {
    for (uint32_t flags : {0u, 16u}) {
      SCOPED_TRACE("entries " + std::to_string(entries) + ", flags " + std::to_string(flags));
      TestContext ctx;
      const Bytes image = GammaTableRgb(entries);
      ProfileLocation s = ImageLocation(image), d = ImageLocation(image);
      XformRecord* xform = nullptr;
      ASSERT_EQ(
          ORX_CreateColorMatchingXform(ctx, &s, &d, nullptr, &xform, nullptr, nullptr, flags, 1),
          ORX_OK);
      std::vector<ColorRecord> colors;
      for (uint16_t v = 32; v < 256; ++v) {
        const auto w = uint16_t(v * 257);
        colors.push_back({{w, w, w, 0}});
        colors.push_back({{w, 0, 0, 0}});
        colors.push_back({{0, 0, w, 0}});
      }
      std::vector<ColorRecord> out(colors.size());
      ASSERT_EQ(ORX_MatchColors(ctx, xform, colors.data(), out.data(), uint32_t(colors.size())),
                ORX_OK);
      const int slack = entries <= 256 && flags == 0 ? 3 : 1;
      int worst = 0;
      for (size_t i = 0; i < colors.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
          const int want = colors[i].channels[k] / 257;
          const int got = int(std::lround(out[i].channels[k] / 257.0));
          worst = std::max(worst, std::abs(got - want));
        }
      }
      EXPECT_LE(worst, slack);
      EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
    }
  }
}

}  // namespace
