// Whole pipelines before the matching engine: chains of installed matrix/TRC and gray profiles
// built into element lists, prepared, merged, compiled, and their stages applied by hand to
// working pixels, against Little CMS as an independent engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "stages/work_pixel.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/compile.h"
#include "xform/element_builder.h"
#include "xform/element_merge.h"
#include "xform/element_prepare.h"
#include "xform/mapping.h"
#include "xform/xform.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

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
  const char* source;
  const char* destination;
  uint16_t channels;  // 3 for RGB, 1 for gray
  double meanDe00;
  double withinOneCode;  // share of colours whose every channel is within 1 code
};

#ifdef ORX_HAVE_LCMS2
// Little CMS on doubles without optimisation, the outputs clipped and rounded to 8 bits; the
// colour difference of two destination colours through the destination's Lab.
class Reference {
 public:
  Reference(const PairCase& c)
      : source_(cmsOpenProfileFromFile(c.source, "r")),
        destination_(cmsOpenProfileFromFile(c.destination, "r")),
        lab_(cmsCreateLab4Profile(nullptr)) {
    const cmsUInt32Number type = c.channels == 3 ? TYPE_RGB_DBL : TYPE_GRAY_DBL;
    if (source_ == nullptr || destination_ == nullptr) return;
    forward_ = cmsCreateTransform(source_, type, destination_, type, INTENT_PERCEPTUAL,
                                  cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    toLab_ = cmsCreateTransform(destination_, type, lab_, TYPE_Lab_DBL, INTENT_PERCEPTUAL,
                                cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  }
  ~Reference() {
    if (forward_ != nullptr) cmsDeleteTransform(forward_);
    if (toLab_ != nullptr) cmsDeleteTransform(toLab_);
    for (cmsHPROFILE p : {source_, destination_, lab_}) {
      if (p != nullptr) cmsCloseProfile(p);
    }
  }
  bool ok() const { return forward_ != nullptr && toLab_ != nullptr; }

  // Channel values in percent for gray and 0..1 for RGB, as the double formats take them.
  void Convert(const double* in, double* out, uint16_t channels) const {
    double scaled[3];
    const double scale = 1.0;
    for (uint16_t i = 0; i < channels; ++i) scaled[i] = in[i] / 255.0 * scale;
    double result[3];
    cmsDoTransform(forward_, scaled, result, 1);
    for (uint16_t i = 0; i < channels; ++i) {
      out[i] = std::round(std::clamp(result[i] / scale, 0.0, 1.0) * 255.0);
    }
  }
  double DeltaE00(const double* a, const double* b, uint16_t channels) const {
    const double scale = 1.0;
    double sa[3], sb[3];
    for (uint16_t i = 0; i < channels; ++i) {
      sa[i] = a[i] / 255.0 * scale;
      sb[i] = b[i] / 255.0 * scale;
    }
    cmsCIELab la, lb;
    cmsDoTransform(toLab_, sa, &la, 1);
    cmsDoTransform(toLab_, sb, &lb, 1);
    return cmsCIE2000DeltaE(&la, &lb, 1.0, 1.0, 1.0);
  }

 private:
  cmsHPROFILE source_;
  cmsHPROFILE destination_;
  cmsHPROFILE lab_;
  cmsHTRANSFORM forward_ = nullptr;
  cmsHTRANSFORM toLab_ = nullptr;
};
#endif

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
  Reference reference(c);
  ASSERT_TRUE(reference.ok());
  double sum = 0, worst = 0;
  size_t within = 0;
  int maxCode = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    double expected[3] = {};
    double got[3] = {};
    reference.Convert(inputs[i].data(), expected, c.channels);
    for (uint16_t k = 0; k < c.channels; ++k) got[k] = pixels[i].slot[4 - c.channels + k];
    int codes = 0;
    for (uint16_t k = 0; k < c.channels; ++k) {
      codes = std::max(codes, int(std::fabs(got[k] - expected[k])));
    }
    maxCode = std::max(maxCode, codes);
    if (codes <= 1) ++within;
    const double de = reference.DeltaE00(got, expected, c.channels);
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
    ::testing::Values(
        PairCase{"/usr/share/color/icc/colord/sRGB.icc", "/usr/share/color/argyll/ref/Rec2020.icm",
                 3, 0.15, 0.95},
        PairCase{"/usr/share/color/icc/colord/AdobeRGB1998.icc",
                 "/usr/share/color/icc/colord/sRGB.icc", 3, 0.15, 0.95},
        PairCase{"/usr/share/color/icc/ghostscript/sgray.icc",
                 "/usr/share/color/icc/ghostscript/default_gray.icc", 1, 0.15, 0.90}));

}  // namespace
