// Whole pipelines before the matching engine: chains of installed matrix/TRC and gray profiles
// built into element lists, prepared, merged, compiled, and their stages applied by hand to
// working pixels, against Little CMS as an independent engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "stages/work_pixel.h"
#include "support/lcms_harness.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/compile.h"
#include "xform/element_builder.h"
#include "xform/element_merge.h"
#include "xform/element_prepare.h"
#include "xform/mapping.h"
#include "record/xform.h"

using namespace orx;
using namespace orx::test;

namespace {

// Builds, prepares, merges and compiles the chain of (source direction 2, destination
// direction 3) on the 8-bit path.
class Pipeline {
 public:
  Pipeline(Context* context, const std::string& source, const std::string& destination)
      : context_(context),
        source_(context, FileLocation(source), ORX_MODE_READ_ONLY),
        destination_(context, FileLocation(destination), ORX_MODE_READ_ONLY) {
    if (source_.status() != ORX_OK || destination_.status() != ORX_OK) return;
    ProfileMapping* mappings[2] = {};
    status_ = ORX_GetMappingFromProfile(context, source_, 2, 1, &mappings[0]);
    if (status_ == ORX_OK) {
      status_ = ORX_GetMappingFromProfile(context, destination_, 3, 1, &mappings[1]);
    }
    if (status_ == ORX_OK) status_ = Compile(mappings);
    for (ProfileMapping* m : mappings) (void)ORX_DisposeMapping(context, m);
  }
  ~Pipeline() {
    if (xform_ != nullptr) (void)ORX_DisposeXform(context_, xform_);
  }

  OrxStatus status() const { return status_; }
  const XformRecord* xform() const { return xform_; }

  // Three 8-bit channels in slots 1 to 3 (one channel in slot 3), through every stage.
  void Run(std::vector<WorkPixel4>& pixels) const {
    for (size_t at = 0; at < pixels.size(); at += 1024) {
      const auto count = static_cast<uint16_t>(std::min<size_t>(1024, pixels.size() - at));
      for (uint16_t s = 0; s < xform_->stageCount; ++s) {
        (void)xform_->apply[s](context_, pixels.data() + at, xform_->data[s], count);
      }
    }
  }

 private:
  // Once compiled, the stages own the element tables and only the list record is freed; on
  // a failure the tables no stage took are freed from the failing element on.
  OrxStatus Compile(ProfileMapping* mappings[2]) {
    ElementList* list = nullptr;
    const ProfileMapping* chain[2] = {mappings[0], mappings[1]};
    uint32_t flags = 0;
    OrxStatus s = BuildElementList(context_, &list, chain, 2, flags);
    if (s != ORX_OK) return s;
    s = PrepareElementList(context_, list, &flags);
    if (s != ORX_OK) {
      Release(context_, list);  // the preparation has freed the tables
      return s;
    }
    s = FoldDirectRgbGamma(context_, list, chain, 2, flags);
    if (s == ORX_OK) s = MergeAdjacentElements(context_, list, flags);
    if (s == ORX_OK) s = OptimiseElementList(context_, list);
    int32_t last = 0;
    if (s == ORX_OK)
      s = CompileElementList8(context_, list, &xform_, nullptr, nullptr, flags, &last);
    if (s != ORX_OK) FreeElementData(context_, list, last);
    Release(context_, list);
    return s;
  }

  Context* context_;
  OpenedProfile source_;
  OpenedProfile destination_;
  XformRecord* xform_ = nullptr;
  OrxStatus status_ = ORX_ERR_BAD_ARGUMENT;
};

struct PairCase {
  const char* name;
  const char* source;
  const char* destination;
  uint16_t channels;  // 3 for RGB, 1 for gray
  double meanDe00;
  double withinOneCode;  // share of colours whose every channel is within 1 code
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PipelinePairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(PipelinePairs, AgreeWithAnIndependentEngineAtEightBits) {
  const PairCase& c = GetParam();
  if (ReadFileBytes(c.source).empty() || ReadFileBytes(c.destination).empty()) {
    GTEST_SKIP() << "profiles not installed";
  }
  TestContext ctx;
  Pipeline pipeline(ctx, c.source, c.destination);
  ASSERT_EQ(pipeline.status(), ORX_OK);
  ASSERT_GT(pipeline.xform()->stageCount, 0);

  // Random 8-bit colours, and every gray level.
  std::vector<WorkPixel4> pixels;
  std::vector<std::array<double, 3>> inputs;
  if (c.channels == 3) {
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i) {
      const uint16_t r = random() & 0xFF, g = random() & 0xFF, b = random() & 0xFF;
      pixels.push_back(WorkPixel4{{0, r, g, b}});
      inputs.push_back({double(r), double(g), double(b)});
    }
  } else {
    for (uint16_t v = 0; v < 256; ++v) {
      pixels.push_back(WorkPixel4{{0, 0, 0, v}});
      inputs.push_back({double(v), 0, 0});
    }
  }
  pipeline.Run(pixels);

#ifdef ORX_HAVE_LCMS2
  // The reference on doubles without optimisation, its outputs clipped and rounded to 8 bits;
  // colour differences through the destination's Lab.
  const cmsUInt32Number type = c.channels == 3 ? TYPE_RGB_DBL : TYPE_GRAY_DBL;
  const lcms::Profile source = lcms::Profile::FromFile(c.source),
                      destination = lcms::Profile::FromFile(c.destination);
  const lcms::Transform forward(source, type, destination, type, INTENT_PERCEPTUAL);
  const lcms::ToLab lab(destination, type);
  ASSERT_TRUE(forward.ok() && lab.ok());
  double sum = 0, worst = 0;
  size_t within = 0;
  int maxCode = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    double in[3], result[3], expected[3] = {}, got[3] = {};
    for (uint16_t k = 0; k < c.channels; ++k) in[k] = inputs[i][k] / 255.0;
    forward.Run(in, result);
    int codes = 0;
    for (uint16_t k = 0; k < c.channels; ++k) {
      expected[k] = std::round(std::clamp(result[k], 0.0, 1.0) * 255.0) / 255.0;
      got[k] = pixels[i].slot[4 - c.channels + k] / 255.0;
      codes = std::max(codes, int(std::lround(std::fabs(got[k] - expected[k]) * 255)));
    }
    maxCode = std::max(maxCode, codes);
    if (codes <= 1) ++within;
    const double de = lab.DeltaE00(got, expected);
    sum += de;
    worst = std::max(worst, de);
  }
  const double mean = sum / pixels.size();
  const double share = double(within) / pixels.size();
  std::printf("%s -> %s: mean dE00 %.4f, max %.4f, max code difference %d, %.1f %% within 1 code\n",
              c.source, c.destination, mean, worst, maxCode, 100.0 * share);
  EXPECT_LE(mean, c.meanDe00);
  EXPECT_GE(share, c.withinOneCode);
#else
  GTEST_SKIP() << "no Little CMS in this build";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    InstalledProfiles, PipelinePairs,
    ::testing::Values(PairCase{"sRGB_to_Rec2020", "/usr/share/color/icc/colord/sRGB.icc",
                               "/usr/share/color/argyll/ref/Rec2020.icm", 3, 0.15, 0.95},
                      PairCase{"AdobeRGB1998_to_sRGB",
                               "/usr/share/color/icc/colord/AdobeRGB1998.icc",
                               "/usr/share/color/icc/colord/sRGB.icc", 3, 0.15, 0.95},
                      PairCase{"sgray_to_default_gray",
                               "/usr/share/color/icc/ghostscript/sgray.icc",
                               "/usr/share/color/icc/ghostscript/default_gray.icc", 1, 0.15, 0.90}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
