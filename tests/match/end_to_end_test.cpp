// Colour lists end to end: every ordered pair of the installed matrix/TRC RGB and gray profiles,
// created with the exported creators and converted with the exported colour-list calls, against
// Little CMS as an independent engine (doubles, no optimisation; its outputs clipped and rounded
// to the depth compared).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/library_api.h"
#include "support/icc_builder.h"
#include "support/lcms_harness.h"
#include "support/matrix3.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

#ifdef ORX_HAVE_LCMS2

// The precision of the destination's linear intermediate, which bounds what a pair can reach.
enum class Precision { k8 = 8, k10 = 10, k12 = 12 };

struct Candidate {
  std::string path;
  uint16_t channels;  // 3 or 1
  Precision trc;      // of its own first TRC, as a destination
};

// The entry count of a 'curv' TRC decides 8, 10 or 12 bits; a gamma or 'para' curve gives 12.
Precision TrcPrecision(cmsHPROFILE profile, cmsTagSignature tag) {
  uint8_t head[12] = {};
  if (cmsReadRawTag(profile, tag, head, sizeof head) < sizeof head) return Precision::k12;
  const uint32_t type = uint32_t{head[0]} << 24 | head[1] << 16 | head[2] << 8 | head[3];
  const uint32_t count = uint32_t{head[8]} << 24 | head[9] << 16 | head[10] << 8 | head[11];
  if (type != 0x63757276u) return Precision::k12;  // 'curv'
  if (count >= 2 && count <= 256) return Precision::k8;
  if (count >= 257 && count <= 1024) return Precision::k10;
  return Precision::k12;
}

// Installed monitor profiles built on colorants and tone curves (or one tone curve for gray),
// without lookup tables.
const std::vector<Candidate>& Candidates() {
  static const std::vector<Candidate> found = [] {
    std::vector<Candidate> list;
    for (const std::string& path : InstalledProfiles()) {
      cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
      if (p == nullptr) continue;
      const cmsColorSpaceSignature space = cmsGetColorSpace(p);
      const bool rgb = space == cmsSigRgbData;
      if ((rgb || space == cmsSigGrayData) && cmsIsMatrixShaper(p) &&
          cmsGetDeviceClass(p) == cmsSigDisplayClass && !cmsIsTag(p, cmsSigAToB0Tag) &&
          !cmsIsTag(p, cmsSigBToA0Tag)) {
        list.push_back({path, uint16_t(rgb ? 3 : 1),
                        TrcPrecision(p, rgb ? cmsSigRedTRCTag : cmsSigGrayTRCTag)});
      }
      cmsCloseProfile(p);
    }
    return list;
  }();
  return found;
}

// What both engines convert: as 8-bit colours, a 9^3 grid, the neutral ramp and the three
// primary ramps (for gray, the ramp); as 16-bit colours, random words.
struct ColorSet {
  std::vector<ColorRecord> eight;    // v x 257
  std::vector<ColorRecord> sixteen;  // random
};

ColorSet MakeColors(uint16_t channels) {
  ColorSet set;
  auto add = [&](uint16_t r, uint16_t g, uint16_t b) {
    set.eight.push_back(ColorRecord{{uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257), 0}});
  };
  if (channels == 3) {
    for (int r = 0; r < 9; ++r) {
      for (int g = 0; g < 9; ++g) {
        for (int b = 0; b < 9; ++b) {
          add(uint16_t(std::min(255, r * 32)), uint16_t(std::min(255, g * 32)),
              uint16_t(std::min(255, b * 32)));
        }
      }
    }
    for (uint16_t v = 0; v < 256; ++v) {
      add(v, v, v);
      add(v, 0, 0);
      add(0, v, 0);
      add(0, 0, v);
    }
  } else {
    for (uint16_t v = 0; v < 256; ++v) add(v, 0, 0);
  }
  std::mt19937 random(channels * 7919u);
  for (int i = 0; i < 1500; ++i) {
    ColorRecord c{};
    for (uint16_t k = 0; k < channels; ++k) c.channels[k] = uint16_t(random());
    set.sixteen.push_back(c);
  }
  return set;
}

cmsUInt32Number DoubleType(uint16_t channels) {
  return channels == 3 ? TYPE_RGB_DBL : TYPE_GRAY_DBL;
}

// The reference side of a pair: the forward transform and the destination's Lab.
class Reference {
 public:
  Reference(const Candidate& source, const Candidate& destination)
      : channelsIn_(source.channels), channelsOut_(destination.channels) {
    src_ = lcms::Profile::FromFile(source.path);
    dst_ = lcms::Profile::FromFile(destination.path);
    if (!src_.ok() || !dst_.ok()) return;
    forward_ = lcms::Transform(src_, DoubleType(channelsIn_), dst_, DoubleType(channelsOut_),
                               INTENT_RELATIVE_COLORIMETRIC);
    toLab_ = std::make_unique<lcms::ToLab>(dst_, DoubleType(channelsOut_));
    const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (uint16_t k = 0; k < channelsOut_; ++k) {
      const auto* trc = static_cast<const cmsToneCurve*>(
          cmsReadTag(dst_.get(), channelsOut_ == 1 ? cmsSigGrayTRCTag : trcs[k]));
      if (trc != nullptr) {
        trc_[k] = cmsDupToneCurve(trc);
        inverse_[k] = cmsReverseToneCurveEx(16384, trc);
      }
    }
    // Between RGB profiles, how the source's linear values reach the destination's.
    M3 sourceColorants{}, destinationColorants{};
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                          cmsSigBlueColorantTag};
    for (int c = 0; c < 3 && channelsIn_ == 3 && channelsOut_ == 3; ++c) {
      const auto* from = static_cast<const cmsCIEXYZ*>(cmsReadTag(src_.get(), colorants[c]));
      const auto* to = static_cast<const cmsCIEXYZ*>(cmsReadTag(dst_.get(), colorants[c]));
      const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(src_.get(), trcs[c]));
      if (from == nullptr || to == nullptr || trc == nullptr) return;
      sourceColorants.m[c] = from->X;
      sourceColorants.m[3 + c] = from->Y;
      sourceColorants.m[6 + c] = from->Z;
      destinationColorants.m[c] = to->X;
      destinationColorants.m[3 + c] = to->Y;
      destinationColorants.m[6 + c] = to->Z;
      sourceTrc_[c] = cmsDupToneCurve(trc);
    }
    if (sourceTrc_[0] == nullptr) return;
    toLinear_ = Inverse(destinationColorants);
    sourceToDestination_ = Mul(toLinear_, sourceColorants);
    toXyz_ = lcms::Transform(src_, TYPE_RGB_DBL, lcms::Profile::Xyz(), TYPE_XYZ_DBL,
                             INTENT_RELATIVE_COLORIMETRIC);
  }
  // Between RGB profiles: the destination's linear values of a source colour, from its XYZ.
  std::array<double, 3> DestinationLinear(const ColorRecord& c, int inputShift = 0) const {
    double in[3];
    for (int k = 0; k < 3; ++k) in[k] = double(c.channels[k] >> inputShift) / (65535 >> inputShift);
    cmsCIEXYZ xyz;
    toXyz_.Run(in, &xyz);
    const V3 linear = Mul(toLinear_, V3{{xyz.X, xyz.Y, xyz.Z}});
    return {linear.v[0], linear.v[1], linear.v[2]};
  }
  ~Reference() {
    for (cmsToneCurve* c : {trc_[0], trc_[1], trc_[2], inverse_[0], inverse_[1], inverse_[2],
                            sourceTrc_[0], sourceTrc_[1], sourceTrc_[2]}) {
      if (c != nullptr) cmsFreeToneCurve(c);
    }
  }
  bool ok() const {
    for (uint16_t k = 0; k < channelsOut_; ++k) {
      if (trc_[k] == nullptr || inverse_[k] == nullptr) return false;
    }
    return forward_.ok() && toLab_ != nullptr && toLab_->ok();
  }

  // Destination values 0..1, clipped.
  // The inputs as a path holds them: the 8-bit path keeps the high byte of each word, the
  // 11-bit path its top 11 bits.
  std::array<double, 3> Convert(const ColorRecord& c, int inputShift = 0) const {
    double in[3], out[3] = {};
    for (uint16_t k = 0; k < channelsIn_; ++k) {
      in[k] = double(c.channels[k] >> inputShift) / double(65535 >> inputShift);
    }
    forward_.Run(in, out);
    std::array<double, 3> result{};
    for (uint16_t k = 0; k < channelsOut_; ++k) result[k] = std::clamp(out[k], 0.0, 1.0);
    return result;
  }
  // How far, in destination values, the linear values one step of a linear intermediate away
  // on either side of where the colour lands reach (steps per channel): where that is wider
  // than the tolerance, as near black on pure gamma curves and on flat stretches of a
  // curve, no arithmetic through that intermediate holds the tolerance.
  // Between RGB profiles the steps grow by what half an input step of the path (of `inputBits`
  // bits, 0 for none) moves the source's linear values.
  double Span(const std::array<double, 3>& values, std::array<double, 3> steps,
              const ColorRecord* input = nullptr, int inputBits = 0) const {
    if (input != nullptr && inputBits > 0 && sourceTrc_[0] != nullptr) {
      const double half = 0.5 / double((1 << inputBits) - 1);
      for (int j = 0; j < 3; ++j) {
        const double u = input->channels[j] / 65535.0;
        const double moved =
            std::fabs(cmsEvalToneCurveFloat(sourceTrc_[j], float(std::min(u + half, 1.0))) -
                      cmsEvalToneCurveFloat(sourceTrc_[j], float(std::max(u - half, 0.0)))) /
            2;
        for (int k = 0; k < 3; ++k) {
          steps[k] += std::fabs(sourceToDestination_.m[3 * k + j]) * moved;
        }
      }
    }
    // A channel clipped by more than its step is the same end for any arithmetic.
    std::array<double, 3> linear{0.5, 0.5, 0.5};
    if (input != nullptr && toXyz_.ok() &&
        std::any_of(values.begin(), values.end(), [](double v) { return v == 0 || v == 1; })) {
      linear = DestinationLinear(*input, 16 - inputBits);
    }
    double widest = 0;
    for (uint16_t k = 0; k < channelsOut_; ++k) {
      const double y = cmsEvalToneCurveFloat(trc_[k], float(values[k]));
      const float below = float(std::max(values[k] - 0.5 / 255, 0.0));
      const float above = float(std::min(values[k] + 0.5 / 255, 1.0));
      if (cmsEvalToneCurveFloat(trc_[k], below) == cmsEvalToneCurveFloat(trc_[k], above)) {
        return 1.0;  // a flat stretch: every code in it is the same colour
      }
      if (linear[k] < -steps[k] || linear[k] > 1 + steps[k]) continue;
      const double lo = cmsEvalToneCurveFloat(inverse_[k], float(std::max(y - steps[k], 0.0)));
      const double hi = cmsEvalToneCurveFloat(inverse_[k], float(std::min(y + steps[k], 1.0)));
      widest = std::max({widest, hi - values[k], values[k] - lo});
    }
    return widest;
  }
  // Where exact arithmetic through the intermediate alone takes a colour: the destination's
  // linear values rounded to `bits` bits, then its curves.
  std::array<double, 3> ThroughIntermediate(const std::array<double, 3>& values, int bits) const {
    std::array<double, 3> out{};
    const double levels = double((1 << bits) - 1);
    for (uint16_t k = 0; k < channelsOut_; ++k) {
      const double y = cmsEvalToneCurveFloat(trc_[k], float(values[k]));
      const double q = std::round(std::clamp(y, 0.0, 1.0) * levels) / levels;
      out[k] = cmsEvalToneCurveFloat(inverse_[k], float(q));
    }
    return out;
  }
  cmsCIELab Lab(const double* values) const { return toLab_->Of(values); }

 private:
  uint16_t channelsIn_, channelsOut_;
  lcms::Profile src_, dst_;
  lcms::Transform forward_;
  std::unique_ptr<lcms::ToLab> toLab_;
  cmsToneCurve* trc_[3] = {};
  cmsToneCurve* inverse_[3] = {};
  // RGB pairs only:
  cmsToneCurve* sourceTrc_[3] = {};
  M3 toLinear_ = Identity();  // XYZ to the destination's linear values
  M3 sourceToDestination_ = Identity();
  lcms::Transform toXyz_;
};

// The intermediate that holds a comparison: its linear steps per destination channel (0 holds
// every colour), its bits, the bits of the path's outputs and the bits its inputs drop.
struct Intermediate {
  std::array<double, 3> steps;
  int bits;
  int outputBits;
  int inputShift;
};

// One comparison: the library's 16-bit outputs against the reference's values, on a scale of
// 255 or 65535, over the colours that the intermediate resolves to the tolerance; the others
// are counted apart. The mean colour difference of exact arithmetic through the intermediate,
// on the same colours, is what no implementation of it can beat.
struct Figures {
  double meanDe = 0, maxDe = 0;
  int maxCodes = 0;
  double within = 0;  // share within the tolerance
  double idealMeanDe = 0;
  size_t unresolved = 0;
  double unresolvedMeanDe = 0, unresolvedIdealMeanDe = 0;
  double overallMeanDe = 0;  // over every colour
};

Figures Compare(const Reference& reference, const std::vector<ColorRecord>& inputs,
                const std::vector<ColorRecord>& outputs, uint16_t channels, double scale,
                int tolerance, const Intermediate& intermediate) {
  Figures f;
  size_t within = 0, resolved = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::array<double, 3> expected = reference.Convert(inputs[i], intermediate.inputShift);
    const std::array<double, 3> ideal = reference.ThroughIntermediate(expected, intermediate.bits);
    double want[3] = {}, got[3] = {}, best[3] = {};
    int codes = 0;
    for (uint16_t k = 0; k < channels; ++k) {
      const double e = std::round(expected[k] * scale);
      const double g = scale == 255.0 ? std::round(outputs[i].channels[k] / 257.0)
                                      : double(outputs[i].channels[k]);
      codes = std::max(codes, int(std::fabs(g - e)));
      want[k] = e / scale;
      got[k] = g / scale;
      const double levels = double((1 << intermediate.outputBits) - 1);
      best[k] = std::round(std::round(ideal[k] * levels) / levels * scale) / scale;
    }
    const cmsCIELab a = reference.Lab(want), b = reference.Lab(got), c = reference.Lab(best);
    const double de = lcms::DeltaE00(a, b);
    const double idealDe = lcms::DeltaE00(a, c);
    if (reference.Span(expected, intermediate.steps, &inputs[i], 16 - intermediate.inputShift) *
            scale >
        tolerance) {
      ++f.unresolved;
      f.unresolvedMeanDe += de;
      f.unresolvedIdealMeanDe += idealDe;
      continue;
    }
    ++resolved;
    f.maxCodes = std::max(f.maxCodes, codes);
    if (codes <= tolerance) ++within;
    f.meanDe += de;
    f.maxDe = std::max(f.maxDe, de);
    f.idealMeanDe += idealDe;
  }
  f.overallMeanDe = (f.meanDe + f.unresolvedMeanDe) / double(inputs.size());
  f.meanDe = resolved > 0 ? f.meanDe / double(resolved) : 0;
  f.idealMeanDe = resolved > 0 ? f.idealMeanDe / double(resolved) : 0;
  f.within = resolved > 0 ? double(within) / double(resolved) : 1;
  if (f.unresolved > 0) {
    f.unresolvedMeanDe /= double(f.unresolved);
    f.unresolvedIdealMeanDe /= double(f.unresolved);
  }
  return f;
}

// A mean colour difference bound, loosened only to what the intermediate itself reaches.
double MeanBound(double bound, const Figures& f) { return std::max(bound, f.idealMeanDe + 0.1); }

// A transform made by a creator, disposed at the end of the scope.
class Made {
 public:
  Made(Context* context, OrxStatus status, XformRecord* xform)
      : context_(context), status_(status), xform_(xform) {}
  ~Made() {
    if (xform_ != nullptr) (void)ORX_DisposeXform(context_, xform_);
  }
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
  OrxStatus status() const { return status_; }
  XformRecord* get() const { return xform_; }

 private:
  Context* context_;
  OrxStatus status_;
  XformRecord* xform_;
};

std::unique_ptr<Made> CreateMatching(Context* context, const std::string& source,
                                     const std::string& destination, uint32_t flags,
                                     uint16_t intent) {
  ProfileLocation s = FileLocation(source), d = FileLocation(destination);
  XformRecord* xform = nullptr;
  const OrxStatus status = ORX_CreateColorMatchingXform(context, &s, &d, nullptr, &xform, nullptr,
                                                        nullptr, flags, intent);
  return std::make_unique<Made>(context, status, xform);
}

std::vector<ColorRecord> Match(Context* context, XformRecord* xform,
                               const std::vector<ColorRecord>& colors) {
  std::vector<ColorRecord> out(colors.size());
  EXPECT_EQ(ORX_MatchColors(context, xform, colors.data(), out.data(), uint32_t(colors.size())),
            ORX_OK);
  return out;
}

bool SameColors(const std::vector<ColorRecord>& a, const std::vector<ColorRecord>& b,
                uint16_t channels) {
  for (size_t i = 0; i < a.size(); ++i) {
    for (uint16_t k = 0; k < channels; ++k) {
      if (a[i].channels[k] != b[i].channels[k]) return false;
    }
  }
  return true;
}

std::string ShortName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t parent = slash == std::string::npos || slash == 0 ? 0 : path.rfind('/', slash - 1);
  return path.substr(parent == std::string::npos ? 0 : parent + 1);
}

// The other colour-list calls give the results of ORX_MatchColors.
void ExpectOtherCallsAgree(Context* context, XformRecord* xform,
                           const std::vector<ColorRecord>& colors,
                           const std::vector<ColorRecord>& expected, uint16_t channelsIn,
                           uint16_t channelsOut) {
  const auto n = uint32_t(colors.size());
  std::vector<ExtColorRecord> ext(n), extOut(n);
  std::vector<FloatColorRecord> floats(n), floatOut(n);
  for (uint32_t i = 0; i < n; ++i) {
    for (uint16_t k = 0; k < channelsIn; ++k) ext[i].channels[k] = colors[i].channels[k];
  }
  ASSERT_EQ(ORX_MatchColorsExt(context, xform, ext.data(), extOut.data(), n), ORX_OK);
  std::vector<ExtColorRecord> exOut(n);
  ASSERT_EQ(ORX_MatchExColors(context, xform, ORX_COLORS_EXT, ext.data(), ORX_COLORS_EXT,
                              exOut.data(), n),
            ORX_OK);
  size_t extDiffer = 0, exDiffer = 0;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint16_t k = 0; k < channelsOut; ++k) {
      extDiffer += extOut[i].channels[k] != expected[i].channels[k];
      exDiffer += exOut[i].channels[k] != expected[i].channels[k];
    }
  }
  EXPECT_EQ(extDiffer, 0u) << "ORX_MatchColorsExt";
  EXPECT_EQ(exDiffer, 0u) << "ORX_MatchExColors, extended records";

  // Floats 0..1 carry the same 8-bit codes (v x 257 / 65535 = v / 255).
  for (uint32_t i = 0; i < n; ++i) {
    for (uint16_t k = 0; k < channelsIn; ++k)
      floats[i].channels[k] = colors[i].channels[k] / 65535.0f;
  }
  ASSERT_EQ(ORX_MatchExColors(context, xform, ORX_COLORS_FLOAT, floats.data(), ORX_COLORS_FLOAT,
                              floatOut.data(), n),
            ORX_OK);
  size_t floatDiffer = 0;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint16_t k = 0; k < channelsOut; ++k) {
      floatDiffer += std::lround(floatOut[i].channels[k] * 65535.0f) != expected[i].channels[k];
    }
  }
  EXPECT_EQ(floatDiffer, 0u) << "ORX_MatchExColors, float records";
}

struct Totals {
  double worstMean[3] = {};  // per class 8, 10, 12: 8-bit colours
  int pairs = 0;
};

class PairsFrom : public ::testing::TestWithParam<size_t> {};

TEST_P(PairsFrom, AgreeWithAnIndependentEngine) {
  const Candidate& source = Candidates()[GetParam()];
  TestContext ctx;
  const ColorSet colors = MakeColors(source.channels);
  for (const Candidate& destination : Candidates()) {
    SCOPED_TRACE(ShortName(source.path) + " -> " + ShortName(destination.path));
    const Reference reference(source, destination);
    ASSERT_TRUE(reference.ok());
    const uint16_t out = destination.channels;
    const bool gray = source.channels == 1 || out == 1;
    const Precision precision = gray ? Precision::k8 : destination.trc;

    // The 8-bit path: intents 1 to 4 give one result.
    auto made = CreateMatching(ctx, source.path, destination.path, 0, 1);
    ASSERT_EQ(made->status(), ORX_OK);
    const std::vector<ColorRecord> eight = Match(ctx, made->get(), colors.eight);
    const std::vector<ColorRecord> sixteen = Match(ctx, made->get(), colors.sixteen);
    for (uint16_t intent = 2; intent <= 4; ++intent) {
      auto other = CreateMatching(ctx, source.path, destination.path, 0, intent);
      ASSERT_EQ(other->status(), ORX_OK) << "intent " << intent;
      EXPECT_TRUE(SameColors(Match(ctx, other->get(), colors.eight), eight, out))
          << "intent " << intent;
    }
    ExpectOtherCallsAgree(ctx, made->get(), colors.eight, eight, source.channels, out);

    // 16-bit colours carry their high bytes.
    std::vector<ColorRecord> highBytes = colors.sixteen;
    for (ColorRecord& c : highBytes) {
      for (uint16_t& w : c.channels) w = uint16_t((w >> 8) * 257);
    }
    const std::vector<ColorRecord> ofHighBytes = Match(ctx, made->get(), highBytes);
    EXPECT_TRUE(SameColors(sixteen, ofHighBytes, out));

    // The 8-bit class is held on every colour; the others where their intermediate resolves
    // the tolerance.
    const int bits = int(precision);
    const double linear = precision == Precision::k8 ? 0.0 : 1.0 / ((1 << bits) - 1);
    const Intermediate narrow{{linear, linear, linear}, bits, 8, 0};
    const Figures f8 = Compare(reference, colors.eight, eight, out, 255.0, 1, narrow);
    Intermediate highBytesOnly = narrow;
    highBytesOnly.inputShift = 8;
    const Figures f16 =
        Compare(reference, colors.sixteen, sixteen, out, 65535.0, 2 * 257, highBytesOnly);

    // Flag 16, with the intermediate of the destination's curves (12 bits for gamma curves), and
    // 16-bit colours held at the 11 bits of the path's slots. A gray side keeps 8 bits of its
    // curve here too, so it stays in the 8-bit class.
    auto wide = CreateMatching(ctx, source.path, destination.path, 16, 1);
    ASSERT_EQ(wide->status(), ORX_OK);
    const std::vector<ColorRecord> wideEight = Match(ctx, wide->get(), colors.eight);
    const std::vector<ColorRecord> wideSixteen = Match(ctx, wide->get(), colors.sixteen);
    const int curveBits = int(destination.trc);
    const double curveStep = gray ? 0.0 : 1.0 / ((1 << curveBits) - 1);
    const Intermediate eleven{{curveStep, curveStep, curveStep}, curveBits, 11, 0};
    Intermediate slots = eleven;
    slots.inputShift = 5;
    const Figures w8 = Compare(reference, colors.eight, wideEight, out, 255.0, 1, eleven);
    const Figures w16 =
        Compare(reference, colors.sixteen, wideSixteen, out, 65535.0, 3 * 32, slots);

    std::printf("%s -> %s (%d bits)", ShortName(source.path).c_str(),
                ShortName(destination.path).c_str(), int(precision));
    for (const Figures* f : {&f8, &f16, &w8, &w16}) {
      std::printf("; %.3f/%.2f (%.3f) %d %.1f %% (%zu apart, %.3f (%.3f))", f->meanDe, f->maxDe,
                  f->idealMeanDe, f->maxCodes, 100 * f->within, f->unresolved, f->unresolvedMeanDe,
                  f->unresolvedIdealMeanDe);
    }
    std::printf("\n");
    if (!gray && precision != Precision::k8) {
      EXPECT_LE(f8.meanDe, MeanBound(0.15, f8));
      EXPECT_GE(f8.within, precision == Precision::k12 ? 0.95 : 0.90);
      EXPECT_LE(f16.meanDe, MeanBound(0.35, f16));
      EXPECT_GE(f16.within, 0.90);
    }
    if (!gray) {
      EXPECT_LE(w8.meanDe, MeanBound(0.15, w8));
      EXPECT_GE(w8.within, 0.95);
      EXPECT_LE(w16.meanDe, MeanBound(0.1, w16));
      EXPECT_GE(w16.within, 0.95);
    }
    // Over every colour, resolved or not, the bound of the 8-bit class, which still catches a
    // wrong matrix, scale or channel order.
    for (const Figures* f : {&f8, &f16, &w8, &w16}) EXPECT_LE(f->overallMeanDe, 1.0);

    // Gamut checks: colours well inside the destination's gamut check 0, colours clearly
    // outside it check non-zero; a gray destination has no gamut check.
    if (source.channels == 3) {
      ProfileLocation s = FileLocation(source.path), d = FileLocation(destination.path);
      XformRecord* check = nullptr;
      const OrxStatus status =
          ORX_CreateGamutCheckingXform(ctx, &s, &d, &check, nullptr, nullptr, 0, 1);
      if (out == 1) {
        EXPECT_EQ(status, ORX_ERR_TAG_NOT_FOUND);
      } else {
        ASSERT_EQ(status, ORX_OK);
        std::vector<uint8_t> results(colors.eight.size(), 0xA5);
        EXPECT_EQ(ORX_CheckColors(ctx, check, colors.eight.data(), results.data(),
                                  uint32_t(results.size())),
                  ORX_OK);
        size_t inside = 0, outside = 0;
        for (size_t i = 0; i < results.size(); ++i) {
          const std::array<double, 3> v = reference.DestinationLinear(colors.eight[i]);
          const auto [low, high] = std::minmax({v[0], v[1], v[2]});
          if (low >= 0.01 && high <= 0.99) {
            ++inside;
            EXPECT_EQ(results[i], 0) << "colour " << i << " lies inside";
          } else if (low < -0.01 || high > 1.01) {
            ++outside;
            EXPECT_NE(results[i], 0) << "colour " << i << " lies outside";
          }
        }
        EXPECT_GT(inside, 0u);
        std::printf("  gamut check: %zu colours inside, %zu outside\n", inside, outside);
      }
      if (check != nullptr) {
        EXPECT_EQ(ORX_DisposeXform(ctx, check), ORX_OK);
      }
    }

    // A profile to itself.
    if (destination.path == source.path && precision != Precision::k8) {
      for (size_t i = 0; i < colors.eight.size(); ++i) {
        const ColorRecord& c = colors.eight[i];
        if (std::min({c.channels[0], c.channels[1], c.channels[2]}) < 16 * 257) continue;
        const std::array<double, 3> values = {c.channels[0] / 65535.0, c.channels[1] / 65535.0,
                                              c.channels[2] / 65535.0};
        if (reference.Span(values, narrow.steps) * 255 > 1)
          continue;  // a flat stretch of the curve
        for (uint16_t k = 0; k < out; ++k) {
          EXPECT_LE(std::abs(eight[i].channels[k] / 257 - c.channels[k] / 257), 1)
              << "colour " << i << " channel " << k;
        }
      }
    }
  }
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

std::string PairName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = std::to_string(info.param) + "_" + ShortName(Candidates()[info.param].path);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::vector<size_t> CandidateIndices() {
  std::vector<size_t> indices(Candidates().size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  return indices;
}

INSTANTIATE_TEST_SUITE_P(InstalledProfiles, PairsFrom, ::testing::ValuesIn(CandidateIndices()),
                         PairName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PairsFrom);

#else

TEST(PairsFrom, NeedAnIndependentEngine) {
  GTEST_SKIP() << "no Little CMS in this build: the end-to-end comparisons are skipped";
}

#endif

}  // namespace
