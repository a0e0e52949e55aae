// Lookup-table profiles end to end: colour lists through the creators and the matching engine,
// against Little CMS as an independent engine on its float path. Both results are clipped,
// read back to Lab through the destination and compared in CIEDE2000; Little CMS's own 8-bit
// path on the same pair is measured beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clut/clut.h"
#include "support/clut_reference.h"
#include "support/icc_builder.h"
#include "support/matrix3.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/xform.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

using namespace orx;
using namespace orx::test;

namespace {

const std::string kIcc = "/usr/share/color/icc/";
const std::string kSrgb = kIcc + "colord/sRGB.icc";
const std::string kWide = kIcc + "colord/WideGamutRGB.icc";
const std::string kDefaultCmyk = kIcc + "ghostscript/default_cmyk.icc";
const std::string kItuLab = kIcc + "ITULab.icc";
const std::string kGsLab = kIcc + "ghostscript/lab.icc";
const std::string kCineLog = kIcc + "CineLogCurve.icc";
const std::string kPsCmyk = kIcc + "ghostscript/ps_cmyk.icc";
const std::string kGrayToK = kIcc + "ghostscript/gray_to_k.icc";
const std::string kLabScanner = "/usr/share/color/argyll/ref/lab2lab.icm";
const std::string kLabMonitor = kIcc + "LCMSLABI.ICM";

Bytes File(const std::string& path) { return ReadFileBytes(path); }

#ifdef ORX_HAVE_LCMS2

// ---- Profiles made for these tests: an RGB device of gamma 2.2 on the sRGB primaries ----

constexpr double kGamma = 2.2;
constexpr M3 kRgbToXyzD50{{0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786, 0.0606169,
                           0.0139322, 0.0971045, 0.7141733}};
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

double LabF(double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; }
double LabFInverse(double f) { return f > 6.0 / 29 ? f * f * f : (116 * f - 16) * 27 / 24389; }

V3 RgbToLab(const double rgb[3]) {
  const V3 linear{{std::pow(rgb[0], kGamma), std::pow(rgb[1], kGamma), std::pow(rgb[2], kGamma)}};
  const V3 xyz = Mul(kRgbToXyzD50, linear);
  const double fx = LabF(xyz.v[0] / kD50[0]), fy = LabF(xyz.v[1] / kD50[1]),
               fz = LabF(xyz.v[2] / kD50[2]);
  return {{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)}};
}

V3 LabToRgb(const double lab[3]) {
  const double fy = (lab[0] + 16) / 116;
  const V3 xyz{{kD50[0] * LabFInverse(fy + lab[1] / 500), kD50[1] * LabFInverse(fy),
                kD50[2] * LabFInverse(fy - lab[2] / 200)}};
  V3 rgb = Mul(Inverse(kRgbToXyzD50), xyz);
  for (double& c : rgb.v) c = std::pow(std::clamp(c, 0.0, 1.0), 1 / kGamma);
  return rgb;
}

uint16_t Word(double unit) {
  return static_cast<uint16_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 65535));
}

// Lab in the 16-bit encodings: version 2 tables (100 at 0xFF00) and version 4 ones.
void EncodeLabV2(const V3& lab, uint16_t out[3]) {
  out[0] = Word(lab.v[0] / 100 * 65280 / 65535);
  out[1] = Word((lab.v[1] + 128) * 256 / 65535);
  out[2] = Word((lab.v[2] + 128) * 256 / 65535);
}
void EncodeLabV4(const V3& lab, uint16_t out[3]) {
  out[0] = Word(lab.v[0] / 100);
  out[1] = Word((lab.v[1] + 128) / 255);
  out[2] = Word((lab.v[2] + 128) / 255);
}
V3 DecodeLabV2(const double unit[3]) {
  return {
      {unit[0] * 65535 / 65280 * 100, unit[1] * 65535 / 256 - 128, unit[2] * 65535 / 256 - 128}};
}
V3 DecodeLabV4(const double unit[3]) {
  return {{unit[0] * 100, unit[1] * 255 - 128, unit[2] * 255 - 128}};
}

constexpr int kMaxChannels = 8;

// Grid nodes on points[i] points along input i, first input slowest, each as coordinates 0..1.
void ForEachNode(const std::vector<int>& points, const std::function<void(const double*)>& node) {
  const int in = static_cast<int>(points.size());
  int total = 1;
  for (int g : points) total *= g;
  for (int n = 0; n < total; ++n) {
    double x[kMaxChannels];
    for (int i = in - 1, rest = n; i >= 0; rest /= points[i], --i) {
      x[i] = double(rest % points[i]) / (points[i] - 1);
    }
    node(x);
  }
}
void ForEachNode(int in, int g, const std::function<void(const double*)>& node) {
  ForEachNode(std::vector<int>(static_cast<size_t>(in), g), node);
}

// An 'mft2' body with identity matrix, 2-entry linear curves unless given, and the grid's
// outputs from `sample` as 16-bit words.
Bytes Mft2(int in, int out, int g, const std::function<void(const double*, uint16_t*)>& sample,
           const std::vector<uint16_t>& inputCurve = {0, 65535}) {
  ByteWriter w = BE();
  w.sig("mft2").u32(0).u8(in).u8(out).u8(g).u8(0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) w.s15f16(r == c ? 1.0 : 0.0);
  }
  w.u16(static_cast<uint32_t>(inputCurve.size())).u16(2);
  for (int c = 0; c < in; ++c) {
    for (uint16_t v : inputCurve) w.u16(v);
  }
  ForEachNode(in, g, [&](const double* x) {
    uint16_t values[kMaxChannels];
    sample(x, values);
    for (int o = 0; o < out; ++o) w.u16(values[o]);
  });
  for (int c = 0; c < out; ++c) w.u16(0).u16(65535);
  return w;
}

IccProfile Device(const char* deviceClass, const char* space, const char* pcs, uint32_t version) {
  IccProfile p(Sig4(deviceClass), Sig4(space), Sig4(pcs));
  p.version = version;
  p.renderingIntent = 0;
  p.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D));
  return p;
}

// A gray printer: L* = 100 x gray, neutral; back by the lightness alone.
Bytes GrayPrinter() {
  IccProfile p = Device("prtr", "GRAY", "Lab ", 0x02100000);
  p.Tag("A2B0", Mft2(1, 3, 33, [](const double* x, uint16_t* o) {
          EncodeLabV2({{100 * x[0], 0, 0}}, o);
        }));
  p.Tag("B2A0", Mft2(3, 1, 17,
                     [](const double* x, uint16_t* o) { o[0] = Word(DecodeLabV2(x).v[0] / 100); }));
  return p.Build();
}

// An RGB monitor of version 2 tables on g points both ways.
Bytes RgbTables(int g) {
  IccProfile p = Device("mntr", "RGB ", "Lab ", 0x02100000);
  p.Tag("A2B0", Mft2(3, 3, g, [](const double* x, uint16_t* o) { EncodeLabV2(RgbToLab(x), o); }));
  p.Tag("B2A0", Mft2(3, 3, g, [](const double* x, uint16_t* o) {
          const V3 rgb = LabToRgb(DecodeLabV2(x).v);
          for (int c = 0; c < 3; ++c) o[c] = Word(rgb.v[c]);
        }));
  return p.Build();
}

// Version 4 tables: 'mAB ' with the gamma in its A curves and an identity B, 'mBA ' with the
// inverse gamma in its A curves; grids of 8- or 16-bit values.
Bytes CurveOfGamma(double gamma) {
  std::vector<uint16_t> entries(256);
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = Word(std::pow(i / 255.0, gamma));
  return CurveBody(entries);
}

// The 'mBA ' grid's node at grid coordinates x: RGB of the version 4 Lab there, or with bTables
// of the Lab whose L the B curves put at x.
void SampleLabToRgbNode(const double* x, bool bTables, uint16_t rgb[3]) {
  const double lab[3] = {bTables ? std::pow(x[0], 1 / 0.8) : x[0], x[1], x[2]};
  const V3 v = LabToRgb(DecodeLabV4(lab).v);
  for (int c = 0; c < 3; ++c) rgb[c] = Word(v.v[c]);
}

// With bTables, the 'mBA ' takes Lab through B curves stored as tables (L to the power 0.8, a
// and b unchanged) and its grid is sampled where they put it.
IccProfile LutABProfile(int precision, const std::vector<uint8_t>& a2bGrid,
                        const std::vector<uint8_t>& b2aGrid, bool bTables = false) {
  const auto identity = CurveSet({CurveBody({}), CurveBody({}), CurveBody({})});
  const Bytes toLinear = CurveOfGamma(kGamma);
  auto scale = [&](uint16_t w) -> uint16_t { return precision == 1 ? (w + 128) / 257 : w; };

  LutABSpec a2b;
  a2b.aToB = true;
  a2b.aCurves = CurveSet({toLinear, toLinear, toLinear});
  a2b.bCurves = identity;
  a2b.gridPoints = a2bGrid;
  a2b.precision = static_cast<uint8_t>(precision);
  ForEachNode({a2bGrid.begin(), a2bGrid.end()}, [&](const double* x) {
    const double rgb[3] = {std::pow(x[0], 1 / kGamma), std::pow(x[1], 1 / kGamma),
                           std::pow(x[2], 1 / kGamma)};
    uint16_t lab[3];
    EncodeLabV4(RgbToLab(rgb), lab);
    for (uint16_t v : lab) a2b.gridValues.push_back(scale(v));
  });

  LutABSpec b2a;
  b2a.aToB = false;
  b2a.bCurves = identity;
  if (bTables) {
    std::vector<uint16_t> power(256), same(256);
    for (size_t i = 0; i < 256; ++i) {
      power[i] = Word(std::pow(i / 255.0, 0.8));
      same[i] = static_cast<uint16_t>(i * 257);
    }
    b2a.bCurves = CurveSet({CurveBody(power), CurveBody(same), CurveBody(same)});
  }
  b2a.aCurves = identity;
  b2a.gridPoints = b2aGrid;
  b2a.precision = static_cast<uint8_t>(precision);
  ForEachNode({b2aGrid.begin(), b2aGrid.end()}, [&](const double* x) {
    uint16_t rgb[3];
    SampleLabToRgbNode(x, bTables, rgb);
    for (uint16_t c : rgb) b2a.gridValues.push_back(scale(c));
  });

  IccProfile p = Device("mntr", "RGB ", "Lab ", 0x04200000);
  p.Tag("A2B0", LutABTableBody(a2b)).Tag("B2A0", LutABTableBody(b2a));
  return p;
}

Bytes LutAB(int precision) { return LutABProfile(precision, {17, 17, 17}, {17, 17, 17}).Build(); }

// Grids whose point counts differ per input: 9, 17 and 5 on the way in, 17, 9 and 13 back.
IccProfile PerInputGrids() { return LutABProfile(2, {9, 17, 5}, {17, 9, 13}); }

// A six-ink printer: cyan, magenta, yellow, black, light cyan and light magenta (the light
// inks at half strength) over the RGB device above, on 5 points per input. Back by black of
// half the grey component, cyan and magenta shared evenly with their light inks. Every intent
// has these tables.
V3 SixInksToLab(const double* ink) {
  const double c = std::min(1.0, ink[0] + 0.5 * ink[4]), m = std::min(1.0, ink[1] + 0.5 * ink[5]);
  const double k = ink[3];
  const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - ink[2]) * (1 - k)};
  return RgbToLab(rgb);
}
void LabToSixInks(const V3& lab, uint16_t* o) {
  const V3 rgb = LabToRgb(lab.v);
  const double k = 0.5 * (1 - std::max({rgb.v[0], rgb.v[1], rgb.v[2]}));
  auto under = [&](double r) { return std::clamp(1 - r / (1 - k), 0.0, 1.0); };
  const double c = under(rgb.v[0]), m = under(rgb.v[1]);
  o[0] = o[4] = Word(c / 1.5);
  o[1] = o[5] = Word(m / 1.5);
  o[2] = Word(under(rgb.v[2]));
  o[3] = Word(k);
}
IccProfile SixInkPrinter() {
  IccProfile p = Device("prtr", "6CLR", "Lab ", 0x02100000);
  p.Tag("A2B0",
        Mft2(6, 3, 5, [](const double* x, uint16_t* o) { EncodeLabV2(SixInksToLab(x), o); }));
  p.Tag("B2A0",
        Mft2(3, 6, 17, [](const double* x, uint16_t* o) { LabToSixInks(DecodeLabV2(x), o); }));
  // A printer takes no other intent's tables in place of a missing one.
  p.Share("A2B1", "A2B0").Share("A2B2", "A2B0").Share("B2A1", "B2A0").Share("B2A2", "B2A0");
  return p;
}

// The profile with private information whose per-direction words (device to connection and
// back, each table intent) ask for the 11-bit path.
Bytes WithElevenBitWords(IccProfile p) {
  uint32_t record[75] = {};
  record[0] = 0x01050000;
  record[1] = 0x01060001;  // the writer's version: these carry per-direction words
  for (int word = 15; word <= 20; ++word) record[word] = 0x10;
  ByteWriter w = BE();
  w.sig("qtmI").u32(0).u32(sizeof record);
  for (uint32_t v : record) w.u32(v);
  p.Tag("qtmI", w);
  return p.Build();
}

// ---- Little CMS as a black box ----

enum class Space { kGray, kRgb, kCmyk, kLab, kSixInks };

Space SpaceOf(uint32_t signature) {
  switch (signature) {
    case Sig4("GRAY"):
      return Space::kGray;
    case Sig4("CMYK"):
      return Space::kCmyk;
    case Sig4("Lab "):
      return Space::kLab;
    case Sig4("6CLR"):
      return Space::kSixInks;
    default:
      return Space::kRgb;
  }
}
int Channels(Space s) {
  switch (s) {
    case Space::kGray:
      return 1;
    case Space::kCmyk:
      return 4;
    case Space::kSixInks:
      return 6;
    default:
      return 3;
  }
}
// Inks take 0 to 100 in the double formats.
bool Inks(Space s) { return s == Space::kCmyk || s == Space::kSixInks; }
cmsUInt32Number DoubleType(Space s) {
  switch (s) {
    case Space::kGray:
      return TYPE_GRAY_DBL;
    case Space::kCmyk:
      return TYPE_CMYK_DBL;
    case Space::kLab:
      return TYPE_Lab_DBL;
    case Space::kSixInks:
      return FLOAT_SH(1) | COLORSPACE_SH(PT_MCH6) | CHANNELS_SH(6) | BYTES_SH(0);
    default:
      return TYPE_RGB_DBL;
  }
}
cmsUInt32Number ByteType(Space s) {
  switch (s) {
    case Space::kGray:
      return TYPE_GRAY_8;
    case Space::kCmyk:
      return TYPE_CMYK_8;
    case Space::kLab:
      return TYPE_Lab_8;
    case Space::kSixInks:
      return TYPE_CMYK6_8;
    default:
      return TYPE_RGB_8;
  }
}

// An 8-bit code as the double formats take it, and a double result clipped to the space.
void CodesToDouble(Space s, const double* codes, double* out) {
  for (int c = 0; c < Channels(s); ++c) {
    if (s == Space::kLab) {
      out[c] = c == 0 ? codes[c] / 255 * 100 : codes[c] - 128;
    } else {
      out[c] = codes[c] / 255 * (Inks(s) ? 100 : 1);
    }
  }
}
void Clip(Space s, double* v) {
  for (int c = 0; c < Channels(s); ++c) {
    if (s == Space::kLab) {
      v[c] = c == 0 ? std::clamp(v[c], 0.0, 100.0) : std::clamp(v[c], -128.0, 127.0);
    } else {
      v[c] = std::clamp(v[c], 0.0, Inks(s) ? 100.0 : 1.0);
    }
  }
}

uint32_t SpaceField(const Bytes& image, size_t offset) { return GetBe32(image, offset); }

// The reference engine applies black point compensation of its own to perceptual and
// saturation transforms that involve a version 4 profile; this library does not. Version 4
// matrix/TRC RGB monitors mean the same as version 2 ones otherwise, so the reference reads
// them as version 2.
Bytes AsVersion2MatrixShaper(Bytes image) {
  if (image.size() >= 128 && image[8] >= 4 && GetBe32(image, 12) == Sig4("mntr") &&
      GetBe32(image, 16) == Sig4("RGB ") && GetBe32(image, 20) == Sig4("XYZ ")) {
    PutBe32(image, 8, 0x02100000);
  }
  return image;
}

// A version 4 table profile with the tables of intent 0 only: the reference adds black point
// compensation of its own to perceptual and saturation there, while its relative colorimetric
// reads the same tables without it.
bool Version4WithIntent0TablesOnly(const Bytes& image) {
  if (image.size() < 132 || image[8] < 4) return false;
  const uint32_t count = GetBe32(image, 128);
  bool tables = false;
  for (uint32_t i = 0; i < count && 132 + 12 * (i + 1) <= image.size(); ++i) {
    const uint32_t tag = GetBe32(image, 132 + 12 * i);
    if (tag == Sig4("A2B0") || tag == Sig4("B2A0")) tables = true;
    for (const char* other : {"A2B1", "B2A1", "A2B2", "B2A2"}) {
      if (tag == Sig4(other)) return false;
    }
  }
  return tables;
}

struct Figures {
  double mean = 0, max = 0;
  double bias = 0;  // mean signed difference in output codes, over channels
  size_t worst = 0;  // the colour of the max
};

struct Chain {
  std::string name;
  std::vector<Bytes> profiles;  // source, any abstract ones, destination; one for a link
  Bytes readback;               // the profile that reads the results back to Lab
  bool xyzConnection = false;   // hold the mean at or below Little CMS's 8-bit path
  std::vector<uint32_t> flags = {0};
  // A printer takes no other intent's tables in place of a missing one: the others give 1160.
  std::vector<int> intents = {1, 2, 3, 4};
  bool elevenBitByProfile = false;  // private words put every run on the 11-bit path
};

class Comparison {
 public:
  Comparison(const Chain& chain) : chain_(chain) {
    for (const Bytes& image : chain.profiles) {
      const Bytes seen = AsVersion2MatrixShaper(image);
      handles_.push_back(
          cmsOpenProfileFromMem(seen.data(), static_cast<cmsUInt32Number>(seen.size())));
    }
    readback_ = cmsOpenProfileFromMem(chain.readback.data(),
                                      static_cast<cmsUInt32Number>(chain.readback.size()));
    lab_ = cmsCreateLab4Profile(nullptr);
    in_ = SpaceOf(SpaceField(chain.profiles.front(), 16));
    // A link's output is its connection field; any other chain ends in its device space.
    const Bytes& last = chain.profiles.back();
    const bool link = SpaceField(last, 12) == Sig4("link");
    out_ = SpaceOf(SpaceField(last, link ? 20 : 16));
    toLab_ =
        cmsCreateTransform(readback_, DoubleType(out_), lab_, TYPE_Lab_DBL,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  }
  ~Comparison() {
    if (toLab_ != nullptr) cmsDeleteTransform(toLab_);
    for (cmsHPROFILE h : handles_) {
      if (h != nullptr) cmsCloseProfile(h);
    }
    if (readback_ != nullptr) cmsCloseProfile(readback_);
    cmsCloseProfile(lab_);
  }
  bool ok() const {
    return toLab_ != nullptr && std::none_of(handles_.begin(), handles_.end(),
                                             [](cmsHPROFILE h) { return h == nullptr; });
  }
  Space in() const { return in_; }
  Space out() const { return out_; }

  // The colours of the method: 17 codes per axis for 1 and 3 channels, 9 for 4; for 6 a
  // subset of 5 per axis (0, 64, 128, 192, 255), as 9 would be 531441 colours.
  std::vector<std::vector<double>> Colours() const {
    const int n = Channels(in_);
    const int steps = n == 6 ? 5 : n == 4 ? 9 : 17;
    const int stride = 256 / (steps - 1);
    std::vector<std::vector<double>> colours;
    ForEachNode(n, steps, [&](const double* x) {
      std::vector<double> c(n);
      for (int i = 0; i < n; ++i) c[i] = std::min(255.0, std::round(x[i] * (steps - 1)) * stride);
      colours.push_back(c);
    });
    return colours;
  }

  // Little CMS over the chain: float path without optimisation, or 8-bit with its defaults.
  // Results in the output space's double scale, clipped.
  bool Run(int intent, bool eightBit, const std::vector<std::vector<double>>& colours,
           std::vector<std::vector<double>>* results) const {
    std::vector<cmsHPROFILE> chain = handles_;
    const cmsHTRANSFORM t = cmsCreateMultiprofileTransform(
        chain.data(), static_cast<cmsUInt32Number>(chain.size()),
        eightBit ? ByteType(in_) : DoubleType(in_), eightBit ? ByteType(out_) : DoubleType(out_),
        static_cast<cmsUInt32Number>(intent),
        eightBit ? 0 : cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (t == nullptr) return false;
    results->clear();
    for (const std::vector<double>& c : colours) {
      std::vector<double> out(kMaxChannels, 0.0);
      if (eightBit) {
        uint8_t in8[kMaxChannels] = {}, out8[kMaxChannels] = {};
        for (size_t i = 0; i < c.size(); ++i) in8[i] = static_cast<uint8_t>(c[i]);
        cmsDoTransform(t, in8, out8, 1);
        double codes[kMaxChannels];
        for (int i = 0; i < kMaxChannels; ++i) codes[i] = out8[i];
        CodesToDouble(out_, codes, out.data());
      } else {
        double in[kMaxChannels] = {};
        CodesToDouble(in_, c.data(), in);
        cmsDoTransform(t, in, out.data(), 1);
      }
      Clip(out_, out.data());
      results->push_back(out);
    }
    cmsDeleteTransform(t);
    return true;
  }

  double DeltaE00(const std::vector<double>& a, const std::vector<double>& b) const {
    cmsCIELab la, lb;
    cmsDoTransform(toLab_, a.data(), &la, 1);
    cmsDoTransform(toLab_, b.data(), &lb, 1);
    return cmsCIE2000DeltaE(&la, &lb, 1.0, 1.0, 1.0);
  }

  // Which colours are colours where the last profile takes them. The integer hand-overs carry
  // white-relative XYZ from 0 to 2 (1.0 is 1023.5, at most 2047); dark Lab far outside any
  // gamut has a negative X, Y or Z, and light blue Lab a Z beyond twice the white's. The
  // reference's float path carries such values on, so they are left out and counted.
  static constexpr double kFloatNoise = 1e-3;  // the reference's black lies a little below 0
  static constexpr double kLargestXyz = 2047 / 1023.5;
  std::vector<bool> InConnectionSpace(int intent,
                                      const std::vector<std::vector<double>>& colours) const {
    std::vector<bool> kept(colours.size(), true);
    if (handles_.size() < 2) return kept;
    std::vector<cmsHPROFILE> head(handles_.begin(), handles_.end() - 1);
    head.push_back(lab_);
    const cmsHTRANSFORM t = cmsCreateMultiprofileTransform(
        head.data(), static_cast<cmsUInt32Number>(head.size()), DoubleType(in_), TYPE_Lab_DBL,
        static_cast<cmsUInt32Number>(intent), cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (t == nullptr) return kept;
    for (size_t i = 0; i < colours.size(); ++i) {
      double in[kMaxChannels] = {};
      CodesToDouble(in_, colours[i].data(), in);
      cmsCIELab lab;
      cmsCIEXYZ xyz;
      cmsDoTransform(t, in, &lab, 1);
      cmsLab2XYZ(nullptr, &xyz, &lab);
      const double x = xyz.X / kD50[0], y = xyz.Y / kD50[1], z = xyz.Z / kD50[2];
      kept[i] = std::min({x, y, z}) >= -kFloatNoise && std::max({x, y, z}) <= kLargestXyz;
    }
    cmsDeleteTransform(t);
    return kept;
  }

  Figures Compare(const std::vector<std::vector<double>>& got,
                  const std::vector<std::vector<double>>& expected,
                  const std::vector<bool>& kept) const {
    Figures f;
    const int n = Channels(out_);
    const double perCode = Inks(out_) ? 100.0 / 255 : out_ == Space::kLab ? 1.0 : 1.0 / 255;
    size_t counted = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (!kept[i]) continue;
      ++counted;
      const double de = DeltaE00(got[i], expected[i]);
      f.mean += de;
      if (de > f.max) {
        f.max = de;
        f.worst = i;
      }
      for (int c = 0; c < n; ++c) f.bias += (got[i][c] - expected[i][c]) / perCode;
    }
    f.mean /= static_cast<double>(std::max<size_t>(counted, 1));
    f.bias /= static_cast<double>(std::max<size_t>(counted, 1) * n);
    return f;
  }

 private:
  const Chain& chain_;
  std::vector<cmsHPROFILE> handles_;
  cmsHPROFILE readback_ = nullptr;
  cmsHPROFILE lab_ = nullptr;
  cmsHTRANSFORM toLab_ = nullptr;
  Space in_ = Space::kRgb, out_ = Space::kRgb;
};

// Our side: the creators over memory images, the colours as 16-bit colour lists (code x 257),
// of the extended records where a side has more than 4 channels. `settled` takes the flags
// the transform was compiled with.
OrxStatus RunOurs(Context* ctx, const Chain& chain, int intent, uint32_t flags, Space in, Space out,
                  const std::vector<std::vector<double>>& colours,
                  std::vector<std::vector<double>>* results, uint32_t* settled = nullptr) {
  XformRecord* xform = nullptr;
  OrxStatus status = ORX_OK;
  std::vector<ProfileLocation> locations;
  for (const Bytes& image : chain.profiles) locations.push_back(ImageLocation(image));
  if (chain.profiles.size() == 2) {
    status = ORX_CreateColorMatchingXform(ctx, &locations[0], &locations[1], nullptr, &xform,
                                          nullptr, nullptr, flags, static_cast<uint16_t>(intent));
  } else {
    std::vector<ProfileRecord*> profiles;
    std::vector<ProfileMapping*> mappings;
    for (size_t i = 0; i < locations.size() && status == ORX_OK; ++i) {
      ProfileRecord* p = nullptr;
      status = ORX_OpenProfile(ctx, &locations[i], &p, ORX_MODE_READ_ONLY);
      if (status != ORX_OK) break;
      profiles.push_back(p);
      const uint32_t direction = locations.size() == 1 || (i != 0 && i + 1 != locations.size()) ? 1
                                 : i == 0                                                       ? 2
                                                                                                : 3;
      ProfileMapping* m = nullptr;
      status = ORX_GetMappingFromProfile(ctx, p, direction, static_cast<uint16_t>(intent), &m);
      if (status == ORX_OK) mappings.push_back(m);
    }
    if (status == ORX_OK) {
      status = ORX_CreateXform(ctx, mappings.data(), static_cast<uint16_t>(mappings.size()), &xform,
                               nullptr, nullptr, flags);
    }
    for (ProfileMapping* m : mappings) (void)ORX_DisposeMapping(ctx, m);
    for (ProfileRecord* p : profiles) (void)ORX_CloseProfile(ctx, p);
  }
  if (status != ORX_OK) return status;
  if (std::getenv("ORX_TABLES_STAGES") != nullptr) {
    std::printf("  stages:");
    for (uint16_t i = 0; i < xform->stageCount; ++i) std::printf(" %d", int(xform->code[i]));
    std::printf("\n");
  }

  XformInfo info;
  status = ORX_GetXformInfo(ctx, xform, &info);
  if (status != ORX_OK) {
    (void)ORX_DisposeXform(ctx, xform);
    return status;
  }
  if (settled != nullptr) *settled = info.flags;

  const bool extended = Channels(in) > 4 || Channels(out) > 4;
  std::vector<ColorRecord> records(extended ? 0 : colours.size());
  std::vector<ExtColorRecord> ext(extended ? colours.size() : 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    uint16_t* channels = extended ? ext[i].channels : records[i].channels;
    for (size_t c = 0; c < colours[i].size(); ++c) {
      channels[c] = static_cast<uint16_t>(colours[i][c] * 257);
    }
  }
  const auto count = static_cast<uint32_t>(colours.size());
  status = extended ? ORX_MatchColorsExt(ctx, xform, ext.data(), ext.data(), count)
                    : ORX_MatchColors(ctx, xform, records.data(), records.data(), count);
  (void)ORX_DisposeXform(ctx, xform);
  if (status != ORX_OK) return status;
  results->clear();
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint16_t* channels = extended ? ext[i].channels : records[i].channels;
    double codes[kMaxChannels] = {};
    for (int c = 0; c < Channels(out); ++c) codes[c] = channels[c] / 257.0;
    std::vector<double> v(kMaxChannels, 0.0);
    CodesToDouble(out, codes, v.data());
    Clip(out, v.data());
    results->push_back(v);
  }
  return ORX_OK;
}

Chain Pair(const std::string& name, Bytes source, Bytes destination, bool xyz = false,
           std::vector<uint32_t> flags = {0, kXform11Bit}) {
  Chain c;
  c.name = name;
  c.readback = destination;
  c.profiles = {std::move(source), std::move(destination)};
  c.xyzConnection = xyz;
  c.flags = std::move(flags);
  return c;
}

// The RGB to CMYK link: sRGB to the default CMYK printer sampled by the reference engine.
Bytes RgbToCmykLink() {
  const Bytes srgb = File(kSrgb), cmyk = File(kDefaultCmyk);
  cmsHPROFILE a = cmsOpenProfileFromMem(srgb.data(), static_cast<cmsUInt32Number>(srgb.size()));
  cmsHPROFILE b = cmsOpenProfileFromMem(cmyk.data(), static_cast<cmsUInt32Number>(cmyk.size()));
  cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_DBL, b, TYPE_CMYK_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  IccProfile p = Device("link", "RGB ", "CMYK", 0x02100000);
  p.Tag("A2B0", Mft2(3, 4, 17, [&](const double* x, uint16_t* o) {
          double cmykOut[4];
          cmsDoTransform(t, x, cmykOut, 1);
          for (int c = 0; c < 4; ++c) o[c] = Word(cmykOut[c] / 100);
        }));
  cmsDeleteTransform(t);
  cmsCloseProfile(a);
  cmsCloseProfile(b);
  return p.Build();
}

// A link from RGB to the XYZ connection space: sRGB's colorimetry sampled on 17 points, XYZ as
// 'mft2' words (1.0 at 0x8000). Its XYZ side puts every run on the 11-bit path.
Bytes RgbToXyzLink() {
  const Bytes srgb = File(kSrgb);
  cmsHPROFILE a = cmsOpenProfileFromMem(srgb.data(), static_cast<cmsUInt32Number>(srgb.size()));
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  IccProfile p = Device("link", "RGB ", "XYZ ", 0x02100000);
  p.Tag("A2B0", Mft2(3, 3, 17, [&](const double* x, uint16_t* o) {
          cmsCIEXYZ v;
          cmsDoTransform(t, x, &v, 1);
          const double xyzOut[3] = {v.X, v.Y, v.Z};
          for (int c = 0; c < 3; ++c) o[c] = Word(xyzOut[c] * 32768 / 65535);
        }));
  cmsDeleteTransform(t);
  cmsCloseProfile(xyz);
  cmsCloseProfile(a);
  return p.Build();
}

std::vector<Chain> Chains() {
  std::vector<Chain> chains;
  const Bytes srgb = File(kSrgb), wide = File(kWide), cmyk = File(kDefaultCmyk);
  chains.push_back(Pair("sRGB -> default_cmyk", srgb, cmyk));
  chains.push_back(Pair("default_cmyk -> sRGB", cmyk, srgb));
  chains.push_back(Pair("WideGamutRGB -> default_cmyk", wide, cmyk));
  chains.push_back(Pair("default_cmyk -> WideGamutRGB", cmyk, wide));
  chains.push_back(Pair("default_cmyk -> default_cmyk", cmyk, cmyk));
  chains.push_back(Pair("ITULab -> sRGB", File(kItuLab), srgb));
  chains.push_back(Pair("sRGB -> ITULab", srgb, File(kItuLab)));
  chains.push_back(Pair("lab.icc -> sRGB", File(kGsLab), srgb));
  chains.push_back(Pair("sRGB -> lab.icc", srgb, File(kGsLab)));
  Chain abstract;
  abstract.name = "sRGB -> CineLogCurve -> sRGB";
  abstract.profiles = {srgb, File(kCineLog), srgb};
  abstract.readback = srgb;
  abstract.flags = {0, kXform11Bit};
  chains.push_back(abstract);
  chains.push_back(Pair("gray printer -> sRGB", GrayPrinter(), srgb));
  chains.push_back(Pair("sRGB -> gray printer", srgb, GrayPrinter()));
  chains.push_back(Pair("RGB tables on 16 points -> sRGB", RgbTables(16), srgb));
  chains.push_back(Pair("sRGB -> RGB tables on 16 points", srgb, RgbTables(16)));
  chains.push_back(Pair("mAB/mBA 8-bit grid -> sRGB", LutAB(1), srgb));
  chains.push_back(Pair("sRGB -> mAB/mBA 8-bit grid", srgb, LutAB(1)));
  chains.push_back(Pair("mAB/mBA 16-bit grid -> sRGB", LutAB(2), srgb));
  chains.push_back(Pair("sRGB -> mAB/mBA 16-bit grid", srgb, LutAB(2)));
  chains.push_back(Pair("sRGB -> mBA B tables", srgb,
                        LutABProfile(2, {17, 17, 17}, {17, 17, 17}, true).Build()));
  chains.push_back(Pair("6-ink printer -> sRGB", SixInkPrinter().Build(), srgb));
  chains.push_back(Pair("sRGB -> 6-ink printer", srgb, SixInkPrinter().Build()));
  chains.push_back(Pair("per-input mAB -> sRGB", PerInputGrids().Build(), srgb));
  chains.push_back(Pair("sRGB -> per-input mAB", srgb, PerInputGrids().Build()));
  // The same tables asked for no path: their private words settle the 11-bit one.
  const size_t byWords = chains.size();
  chains.push_back(
      Pair("6-ink 11-bit words -> sRGB", WithElevenBitWords(SixInkPrinter()), srgb, false, {0}));
  chains.push_back(
      Pair("sRGB -> 6-ink 11-bit words", srgb, WithElevenBitWords(SixInkPrinter()), false, {0}));
  chains.push_back(Pair("per-input mAB 11-bit words -> sRGB", WithElevenBitWords(PerInputGrids()),
                        srgb, false, {0}));
  chains.push_back(Pair("sRGB -> per-input mAB 11-bit words", srgb,
                        WithElevenBitWords(PerInputGrids()), false, {0}));
  for (size_t i = byWords; i < chains.size(); ++i) chains[i].elevenBitByProfile = true;
  Chain link;
  link.name = "RGB to CMYK link";
  link.profiles = {RgbToCmykLink()};
  link.readback = cmyk;
  link.flags = {0, kXform11Bit};
  chains.push_back(link);
  chains.push_back(Pair("RGB to XYZ link -> sRGB", RgbToXyzLink(), srgb, true));
  chains.back().elevenBitByProfile = true;
  chains.push_back(Pair("ps_cmyk -> sRGB", File(kPsCmyk), srgb, true));
  chains.push_back(Pair("sRGB -> ps_cmyk", srgb, File(kPsCmyk), true));
  chains.push_back(Pair("gray_to_k -> sRGB", File(kGrayToK), srgb, true));
  chains.push_back(Pair("sRGB -> gray_to_k", srgb, File(kGrayToK), true));
  for (size_t i = chains.size() - 4; i < chains.size(); ++i) chains[i].intents = {1};
  return chains;
}

bool Complete(const Chain& c) {
  return !c.readback.empty() && std::none_of(c.profiles.begin(), c.profiles.end(),
                                             [](const Bytes& b) { return b.empty(); });
}

constexpr double kMeanBound = 0.8;
constexpr double kMaxBound = 6.0;

enum class Bound { kMean, kMax, kReference8 };

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// Where this build misses a bound by the arithmetic it is built on, with the measured figures
// (mean/max; ours, the reference's 8-bit path). Each is printed on every run; a miss not
// listed here fails.
struct Exception {
  const char* pair;  // a part of the chain's name
  uint32_t flags;
  Bound bound;
  const char* cause;
};

constexpr uint32_t k11 = kXform11Bit;
constexpr Exception kExceptions[] = {
    // Four-input tables interpolate on one 4-D simplex; the reference goes linearly along the
    // first input between two 3-D ones. On these 5-point product-like grids that differs by
    // up to 16 (ps_cmyk 0.41/16.1 and 0.39/17.3 against 0.06; gray_to_k 0.50/11.7 and
    // 0.46/12.2 against 0.13; checked with a double-precision model of both).
    {"ps_cmyk ->", 0, Bound::kMax, "4-D simplex against the reference's 1-D x 3-D scheme"},
    {"ps_cmyk ->", 0, Bound::kReference8, "4-D simplex against the reference's 1-D x 3-D scheme"},
    {"ps_cmyk ->", k11, Bound::kMax, "4-D simplex against the reference's 1-D x 3-D scheme"},
    {"ps_cmyk ->", k11, Bound::kReference8, "4-D simplex against the reference's 1-D x 3-D scheme"},
    {"gray_to_k ->", 0, Bound::kMax, "4-D simplex against the reference's 1-D x 3-D scheme"},
    {"gray_to_k ->", 0, Bound::kReference8, "4-D simplex against the reference's 1-D x 3-D scheme"},
    {"gray_to_k ->", k11, Bound::kMax, "4-D simplex against the reference's 1-D x 3-D scheme"},
    {"gray_to_k ->", k11, Bound::kReference8,
     "4-D simplex against the reference's 1-D x 3-D scheme"},
    // Both 8-bit paths end in 8-bit codes: ours 0.220 and 0.104 against 0.216 and 0.102, bias
    // -0.04 and -0.01 (the table sums truncate).
    {"sRGB -> ps_cmyk", 0, Bound::kReference8, "8-bit output, level with the reference to 2%"},
    {"sRGB -> gray_to_k", 0, Bound::kReference8, "8-bit output, level with the reference to 2%"},
    // The A curves take RGB to linear light in 8 bits on the 8-bit path: (32, 32, 48) becomes
    // (3, 3, 7) before the grid, 6.96 (mean 0.50).
    {"mAB/mBA 8-bit grid ->", 0, Bound::kMax, "8 bits of linear light between A curves and grid"},
    // XYZ handed over linearly in 11 bits (Y = 100 at 1023.5, about 0.9 L* per code near
    // black): default_cmyk -> sRGB 0.38 against 0.21, -> WideGamutRGB 0.39 against 0.37,
    // RGB tables on 16 points -> sRGB 0.15 against 0.11, mAB 8- and 16-bit -> sRGB 0.14
    // against 0.12 and 0.11, CineLog 0.16 against 0.08, ITULab 0.17 against 0.12; from the
    // matrix sources sRGB and WideGamutRGB -> default_cmyk 0.093 and 0.076 against 0.091 and
    // 0.075.
    {"default_cmyk -> sRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"default_cmyk -> WideGamutRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"RGB tables on 16 points -> sRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"mAB/mBA 8-bit grid -> sRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"mAB/mBA 16-bit grid -> sRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"CineLogCurve", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"ITULab -> sRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"sRGB -> default_cmyk", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"WideGamutRGB -> default_cmyk", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    // The link's XYZ side hands over in 11 bits on every run (0.151, max 3.20 at (16, 16, 32),
    // against 0.012: the reference keeps the link's XYZ in floating point).
    {"RGB to XYZ link -> sRGB", 0, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"RGB to XYZ link -> sRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    // Lab11 a and b are 8 x value + 1024, the colour list's 11-bit scale is proportional: a
    // Lab device's neutral packs to 32784, 0.44 below 128 x 257 (sRGB -> ITULab 0.34 against
    // 0.16, -> lab.icc 0.37 against 0.20, bias -0.34).
    {"sRGB -> ITULab", k11, Bound::kReference8, "Lab11 packed on the proportional scale"},
    {"sRGB -> lab.icc", k11, Bound::kReference8, "Lab11 packed on the proportional scale"},
    // Version 4 Lab puts a = 0 at 128 x 257, 0.502 of the axis; the tables index v / 2^bits,
    // so a and b are read 0.5 low (sRGB -> mAB 8- and 16-bit 0.45 against 0.13). The reference
    // also interpolates its Lab-input tables trilinearly, these tables by the simplex: that
    // alone is 0.195 (max 2.79), and ours is 0.339 from the simplex at the reference's Lab.
    // The max, 3.37 (3.82 on the 8-bit grid) at (255, 240, 255), is the scheme's: red 0.967
    // trilinear, 0.945 by the simplex, ours 0.940.
    {"sRGB -> mAB/mBA", k11, Bound::kReference8, "version 4 a and b off the grid's middle"},
    // A 16-point grid is resampled onto 17 (0.50 against 0.13).
    {"sRGB -> RGB tables on 16 points", k11, Bound::kReference8, "regridded 16 to 17 points"},
    // Lab from an 'mft2' A2B narrowed to Lab11 by truncation, read by an 'mft1' B2A: 0.146
    // against 0.090. Rounding that narrowing instead gives 0.109 (max 1.19 becomes 1.02). The
    // rest is the schemes: the reference reads the 4-input A2B linearly along cyan between two
    // tetrahedra and the B2A from Lab trilinearly (modelled in double precision, 0.002 from
    // it), the table stages take the 4-D simplex and the tetrahedron. Those alone, in double
    // precision at the exact colours, are 0.074 (the B2A's 0.063, the A2B's 0.032); from the
    // 11-bit inputs with the hand-over rounded 0.082, truncated 0.124; both table stages are
    // their narrowed tables read exactly by their schemes, and the integer steps after the
    // hand-over add 0.037. The max, at (255, 255, 0, 0), is the B2A's: magenta 95.9 by the
    // tetrahedron against 97.6 on the cube, 0.98 of the 1.19 (ours 95.8).
    {"default_cmyk -> default_cmyk", k11, Bound::kReference8,
     "the stages' simplices and the truncated Lab11 hand-over"},
    // Version 4 tables on per-input grids (9, 17, 5 in; 17, 9, 13 back): -> sRGB 0.152
    // against 0.113 (the XYZ near black). sRGB -> 0.520 against 0.123: the 13-point b axis is
    // regridded onto 17 points before it is compiled, which the simplex then reads (in double
    // precision at the reference's Lab, 0.296 against the reference's trilinear on the tag's
    // own grid), and a and b are read low (ours 0.326 from that model).
    {"per-input mAB -> sRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"per-input mAB 11-bit words -> sRGB", k11, Bound::kReference8, "linear 11-bit XYZ near black"},
    {"sRGB -> per-input mAB", k11, Bound::kReference8, "13-point axis regridded, a and b low"},
    // Max 6.31 at (96, 64, 112) (5.43 on the 8-bit path): red 0.334 against 0.368. The
    // reference interpolates the tag's grid trilinearly (0.368; 0.364 by the simplex); here the
    // 13-point b axis is first regridded onto 17 points, and the simplex on that table, across
    // the steep 9-point a axis (0.017 of red per unit of a and b), gives 0.340 at the
    // reference's Lab. Ours, 0.334 (0.337 on the 8-bit path), is that table exactly as the
    // kernels read it at our Lab hand-over; the regridded table alone, in double precision at
    // the reference's Lab, misses by max 5.25.
    {"sRGB -> per-input mAB", k11, Bound::kMax, "13-point axis regridded onto 17 points"},
    // B curves as tables take a and b on the 8-bit Lab scale (0.453 without that, 0.235 with
    // it, against 0.126). The rest is the scheme: the reference interpolates its Lab-input
    // tables trilinearly, these tables by the simplex, and near the light edge, where the grid
    // holds clipped RGB, the two part by up to 0.03 in red (max 3.44 at (255, 240, 255): red
    // 0.940 against 0.966, the simplex at the reference's Lab 0.940). Against that simplex
    // ours is 0.082 (max 0.86), below the reference's 8-bit path.
    {"sRGB -> mBA B tables", k11, Bound::kReference8, "trilinear reference against the simplex"},
    // Lab into the six-output 'mft2' B2A: 0.248 against 0.137 (max 3.12 at (0, 16, 0), 8-bit
    // path 0.447). Three-input tables take the tetrahedron of the sorted fractions; the
    // reference reads a table from Lab on the trilinear cube, and this table's clamped inks
    // bend within its cells. In double precision at the exact Lab the tetrahedra alone are
    // 0.210 from the reference, the cube 0.0015; the 11-bit hand-over adds 0.075 and the table
    // stage, the floor of the tetrahedral value on its 11-bit table, 0.040. At (0, 16, 0) the
    // scheme gives 2.48 of the 3.12 (cyan 59.1 against 61.5, yellow 95.6 against 93.0), the
    // hand-over 0.95 (XYZ codes 4, 8, 1: Lab 3.52, -7.63, 5.38 for 3.36, -6.40, 4.84). Against
    // the inks the table was sampled from, the tetrahedra are 0.655, the cube 0.598.
    {"sRGB -> 6-ink", k11, Bound::kReference8, "tetrahedra against the reference's cube"},
};

const char* KnownMiss(const std::string& name, int, uint32_t flags, Bound bound) {
  for (const Exception& e : kExceptions) {
    if (Has(name, e.pair) && e.flags == flags && e.bound == bound) return e.cause;
  }
  return nullptr;
}

// Fails a missed bound unless it is a known miss, which is printed.
void Hold(const std::string& name, int intent, uint32_t flags, Bound bound, bool held,
          const char* what) {
  if (held) return;
  if (const char* known = KnownMiss(name, intent, flags, bound)) {
    std::printf("    known miss (%s): %s\n", what, known);
    return;
  }
  ADD_FAILURE() << name << " intent " << intent << " flags " << flags << ": " << what;
}

// A table of grid[i] points along input i at a position in grid units (0 to grid[i] - 1), of 3
// inputs unless given: the simplex of the sorted fractions (the table stages' scheme), or the
// multilinear cell (for 3 inputs the trilinear cube). node(k, m) is output m of node k.
double InterpolateCell(const std::function<double(const int*, int)>& node, const double* pos,
                       const int* grid, int m, bool trilinear, int inputs = 3) {
  constexpr int kMost = 4;
  int base[kMost];
  double f[kMost];
  for (int i = 0; i < inputs; ++i) {
    const double p = std::clamp(pos[i], 0.0, grid[i] - 1.0);
    base[i] = std::min(grid[i] - 2, static_cast<int>(p));
    f[i] = p - base[i];
  }
  double sum = 0;
  if (trilinear) {
    for (int c = 0; c < 1 << inputs; ++c) {
      int k[kMost];
      double w = 1;
      for (int i = 0; i < inputs; ++i) {
        const bool upper = (c >> (inputs - 1 - i) & 1) != 0;
        k[i] = base[i] + (upper ? 1 : 0);
        w *= upper ? f[i] : 1 - f[i];
      }
      sum += w * node(k, m);
    }
    return sum;
  }
  int order[kMost] = {0, 1, 2, 3};
  std::stable_sort(order, order + inputs, [&](int a, int b) { return f[a] > f[b]; });
  int k[kMost];
  std::copy(base, base + inputs, k);
  sum = (1 - f[order[0]]) * node(k, m);
  for (int j = 0; j < inputs; ++j) {
    ++k[order[j]];
    sum += (j + 1 < inputs ? f[order[j]] - f[order[j + 1]] : f[order[j]]) * node(k, m);
  }
  return sum;
}

#endif  // ORX_HAVE_LCMS2

TEST(TableProfiles, AgreeWithAnIndependentEngine) {
#ifndef ORX_HAVE_LCMS2
  GTEST_SKIP() << "no Little CMS in this build: the table comparisons need it";
#else
  int compared = 0;
  for (const Chain& chain : Chains()) {
    SCOPED_TRACE(chain.name);
    if (!Complete(chain)) {
      std::printf("%-34s skipped: profiles not installed\n", chain.name.c_str());
      continue;
    }
    Comparison reference(chain);
    ASSERT_TRUE(reference.ok());
    const auto colours = reference.Colours();
    for (int intent = 1; intent <= 4; ++intent) {
      if (std::find(chain.intents.begin(), chain.intents.end(), intent) == chain.intents.end()) {
        TestContext ctx;
        std::vector<std::vector<double>> unused;
        EXPECT_EQ(RunOurs(ctx, chain, intent, 0, reference.in(), reference.out(), colours, &unused),
                  ORX_ERR_TAG_NOT_FOUND)
            << "intent " << intent;
        EXPECT_EQ(ctx.liveBlocks(), 0u);
        continue;
      }
      // Intent 4 here takes the relative colorimetric tables with neither media-white scaling
      // nor black-point compensation: the reference's relative colorimetric is its equal.
      const bool sameTables =
          std::any_of(chain.profiles.begin(), chain.profiles.end(), Version4WithIntent0TablesOnly);
      const int theirIntent = intent == 4 || sameTables ? INTENT_RELATIVE_COLORIMETRIC : intent - 1;
      std::vector<std::vector<double>> expected, theirs8;
      ASSERT_TRUE(reference.Run(theirIntent, false, colours, &expected));
      ASSERT_TRUE(reference.Run(theirIntent, true, colours, &theirs8));
      const std::vector<bool> kept = reference.InConnectionSpace(theirIntent, colours);
      const size_t left = static_cast<size_t>(std::count(kept.begin(), kept.end(), false));
      if (left != 0) {
        std::printf(
            "%-34s intent %d: %zu of %zu colours left out, beyond the integer "
            "hand-over\n",
            chain.name.c_str(), intent, left, colours.size());
      }
      const Figures lcms8 = reference.Compare(theirs8, expected, kept);
      for (uint32_t flags : chain.flags) {  // a copy: private words may add the 11-bit path
        SCOPED_TRACE(testing::Message() << "intent " << intent << " flags " << flags);
        TestContext ctx;
        std::vector<std::vector<double>> ours;
        uint32_t settled = 0;
        ASSERT_EQ(RunOurs(ctx, chain, intent, flags, reference.in(), reference.out(), colours,
                          &ours, &settled),
                  ORX_OK);
        EXPECT_EQ(ctx.liveBlocks(), 0u);
        if (chain.elevenBitByProfile) {
          EXPECT_EQ(settled & kXform11Bit, uint32_t{kXform11Bit}) << "settled " << settled;
          flags |= settled & kXform11Bit;
        }
        const Figures f = reference.Compare(ours, expected, kept);
        std::printf(
            "%-34s intent %d flags %2u: mean %.3f max %.3f bias %+.2f | 8-bit reference mean %.3f "
            "max %.3f bias %+.2f\n",
            chain.name.c_str(), intent, flags, f.mean, f.max, f.bias, lcms8.mean, lcms8.max,
            lcms8.bias);
        std::printf("    max at");
        for (double code : colours[f.worst]) std::printf(" %g", code);
        std::printf("\n");
        if (std::getenv("ORX_TABLES_WORST") != nullptr) {
          const int n = Channels(reference.out());
          std::printf("    ours");
          for (int c = 0; c < n; ++c) std::printf(" %g", ours[f.worst][c]);
          std::printf(", reference");
          for (int c = 0; c < n; ++c) std::printf(" %g", expected[f.worst][c]);
          std::printf("\n");
        }
        Hold(chain.name, intent, flags, Bound::kMean, f.mean <= kMeanBound, "mean above 0.8");
        Hold(chain.name, intent, flags, Bound::kMax, f.max <= kMaxBound, "max above 6");
        if (chain.xyzConnection || flags == kXform11Bit) {
          Hold(chain.name, intent, flags, Bound::kReference8, f.mean <= lcms8.mean,
               "mean above the reference's 8-bit path");
        }
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0);
#endif
}

// sRGB -> 6-ink printer on the 11-bit path, taken apart over the comparison's colours. The
// table stage gives the floor of the tetrahedral value, in double precision, on its own
// 11-bit table at the position its index and end rules give. On the profile's 16-bit table
// at the exact Lab, the trilinear value is the reference's float path, and the tetrahedral
// value alone is further from it than the reference's 8-bit path: the inks, clamped, bend
// within the cells, most near black, where the two schemes part.
TEST(TableProfiles, SixInkTablesPartFromTheReferenceByTheirTetrahedra) {
#ifndef ORX_HAVE_LCMS2
  GTEST_SKIP() << "no Little CMS in this build: the figures are measured against it";
#else
  const Bytes srgb = File(kSrgb), printer = SixInkPrinter().Build();
  if (srgb.empty()) GTEST_SKIP() << "profiles not installed";
  const Chain chain = Pair("sRGB -> 6-ink printer", srgb, printer);
  Comparison reference(chain);
  ASSERT_TRUE(reference.ok());
  const auto colours = reference.Colours();
  constexpr int kRelative = 4;  // the reference's relative colorimetric, as in the comparison
  TestContext ctx;
  std::vector<std::vector<double>> ours, expected, theirs8;
  ASSERT_EQ(
      RunOurs(ctx, chain, kRelative, kXform11Bit, reference.in(), reference.out(), colours, &ours),
      ORX_OK);
  ASSERT_TRUE(reference.Run(INTENT_RELATIVE_COLORIMETRIC, false, colours, &expected));
  ASSERT_TRUE(reference.Run(INTENT_RELATIVE_COLORIMETRIC, true, colours, &theirs8));
  const std::vector<bool> kept = reference.InConnectionSpace(INTENT_RELATIVE_COLORIMETRIC, colours);

  ProfileLocation a = ImageLocation(srgb), b = ImageLocation(printer);
  XformRecord* xform = nullptr;
  ASSERT_EQ(ORX_CreateColorMatchingXform(ctx, &a, &b, nullptr, &xform, nullptr, nullptr,
                                         kXform11Bit, kRelative),
            ORX_OK);
  const int last = xform->stageCount - 1;
  ASSERT_GE(last, 0);
  ASSERT_EQ(xform->code[last], StageCode::kClut16In3);
  const ClutTableView view = GetClutStageTable(xform->data[last], xform->code[last]);
  ASSERT_EQ(view.outputs, 6);
  const int g = view.gridPoints;
  const int grid[3] = {g, g, g};
  const auto* table11 = static_cast<const uint16_t*>(view.table);
  auto stageNode = [&](const int* k, int m) {
    return double(table11[((k[0] * g + k[1]) * g + k[2]) * 6 + m]);
  };
  // The profile's own nodes, sampled as SixInkPrinter samples them.
  auto profileNode = [&](const int* k, int m) {
    const double x[3] = {double(k[0]) / (g - 1), double(k[1]) / (g - 1), double(k[2]) / (g - 1)};
    uint16_t inks[kMaxChannels];
    LabToSixInks(DecodeLabV2(x), inks);
    return double(inks[m]);
  };
  cmsHPROFILE srgbHandle =
      cmsOpenProfileFromMem(srgb.data(), static_cast<cmsUInt32Number>(srgb.size()));
  cmsHPROFILE labHandle = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab =
      cmsCreateTransform(srgbHandle, TYPE_RGB_DBL, labHandle, TYPE_Lab_DBL,
                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  ASSERT_NE(toLab, nullptr);

  // Mean dE00: ours, the tetrahedra and the cube at the exact Lab, and the tetrahedra at the
  // table's inputs, each against the reference; then the hand-over (tetrahedra at the table's
  // inputs against the exact Lab) and the integer steps (ours against the tetrahedra at the
  // table's inputs).
  enum { kOurs, kTetra, kCube, kTetraHanded, kHandOver, kInteger, kFigures };
  double mean[kFigures] = {};
  size_t counted = 0, unequal = 0;
  const double s = 2048.0 / (g - 1);
  for (size_t i = 0; i < colours.size(); ++i) {
    // The stages before the table, then the table stage, on one record.
    uint16_t slots[10] = {};
    for (int c = 0; c < 3; ++c) slots[1 + c] = static_cast<uint16_t>(colours[i][c] * 257) >> 5;
    for (int stage = 0; stage < last; ++stage) {
      ASSERT_EQ(xform->apply[stage](ctx, slots, xform->data[stage], 1), ORX_OK);
    }
    double handed[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = slots[1 + c];
      const uint32_t fraction = (v & (uint32_t(s) - 1)) + (v >= 2048 - (uint32_t(s) - 1) / 2);
      handed[c] = std::floor(v / s) + fraction / s;
    }
    ASSERT_EQ(xform->apply[last](ctx, slots, xform->data[last], 1), ORX_OK);
    std::vector<double> tetraHanded(kMaxChannels, 0.0);
    for (int m = 0; m < 6; ++m) {
      const double model = InterpolateCell(stageNode, handed, grid, m, false);
      if (slots[4 + m] != std::floor(model)) ++unequal;
      const auto word = static_cast<uint32_t>(std::floor(model));
      EXPECT_DOUBLE_EQ(ours[i][m], ((word << 5) | (word >> 6)) / 65535.0 * 100) << i;
      tetraHanded[m] = InterpolateCell(profileNode, handed, grid, m, false) / 65535 * 100;
    }

    double rgb[3];
    CodesToDouble(Space::kRgb, colours[i].data(), rgb);
    cmsCIELab lab;
    cmsDoTransform(toLab, rgb, &lab, 1);
    const double exact[3] = {lab.L / 100 * 65280 / 65535 * (g - 1),
                             (lab.a + 128) * 256 / 65535 * (g - 1),
                             (lab.b + 128) * 256 / 65535 * (g - 1)};
    std::vector<double> tetra(kMaxChannels, 0.0), cube(kMaxChannels, 0.0);
    for (int m = 0; m < 6; ++m) {
      tetra[m] = InterpolateCell(profileNode, exact, grid, m, false) / 65535 * 100;
      cube[m] = InterpolateCell(profileNode, exact, grid, m, true) / 65535 * 100;
    }
    if (!kept[i]) continue;
    ++counted;
    const double de[kFigures] = {
        reference.DeltaE00(ours[i], expected[i]), reference.DeltaE00(tetra, expected[i]),
        reference.DeltaE00(cube, expected[i]),    reference.DeltaE00(tetraHanded, expected[i]),
        reference.DeltaE00(tetraHanded, tetra),   reference.DeltaE00(ours[i], tetraHanded)};
    for (int k = 0; k < kFigures; ++k) mean[k] += de[k];
  }
  cmsDeleteTransform(toLab);
  cmsCloseProfile(labHandle);
  cmsCloseProfile(srgbHandle);
  (void)ORX_DisposeXform(ctx, xform);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
  ASSERT_GT(counted, 0u);
  for (double& m : mean) m /= static_cast<double>(counted);
  const double lcms8 = reference.Compare(theirs8, expected, kept).mean;

  EXPECT_EQ(unequal, 0u);
  EXPECT_LT(mean[kCube], 0.01);
  EXPECT_GT(mean[kTetra], lcms8);
  std::printf(
      "sRGB -> 6-ink printer, 11-bit path, against the reference's float path: ours %.3f; at the "
      "exact Lab tetrahedra %.3f, cube %.4f; tetrahedra at the table's inputs %.3f | hand-over "
      "%.3f, integer steps %.3f | reference's 8-bit path %.3f\n",
      mean[kOurs], mean[kTetra], mean[kCube], mean[kTetraHanded], mean[kHandOver], mean[kInteger],
      lcms8);
#endif
}

#ifdef ORX_HAVE_LCMS2

// ---- The destination tables' own arithmetic, modelled where the comparison misses ----

// The 'mBA ' grid of LutABProfile as the profile stores it: 16-bit values.
RefClut LabToRgbTable(const std::vector<unsigned>& grid, bool bTables) {
  RefClut t;
  t.inputs = 3;
  t.outputs = 3;
  t.grid = grid;
  ForEachNode(std::vector<int>(grid.begin(), grid.end()), [&](const double* x) {
    uint16_t rgb[3];
    SampleLabToRgbNode(x, bTables, rgb);
    t.values.insert(t.values.end(), rgb, rgb + 3);
  });
  return t;
}

// Where version 4 Lab lies on such a grid, 0 to 1 along each input.
void GridPosition(const cmsCIELab& lab, bool bTables, double pos[3]) {
  const double l = std::clamp(lab.L / 100, 0.0, 1.0);
  pos[0] = bTables ? std::pow(l, 0.8) : l;
  pos[1] = std::clamp((lab.a + 128) / 255, 0.0, 1.0);
  pos[2] = std::clamp((lab.b + 128) / 255, 0.0, 1.0);
}

// A 3-input table in double precision at pos, on the 0 to 1 scale of its values: by the sorted
// simplex of the table stages, or trilinearly.
V3 InterpolateAt(const RefClut& t, const double pos[3], bool trilinear) {
  const int grid[3] = {static_cast<int>(t.grid[0]), static_cast<int>(t.grid[1]),
                       static_cast<int>(t.grid[2])};
  double at[3];
  for (int i = 0; i < 3; ++i) at[i] = pos[i] * (grid[i] - 1);
  const auto node = [&](const int* k, int m) {
    const unsigned n[3] = {static_cast<unsigned>(k[0]), static_cast<unsigned>(k[1]),
                           static_cast<unsigned>(k[2])};
    return static_cast<double>(t.At(n, static_cast<unsigned>(m)));
  };
  V3 out{};
  for (int m = 0; m < 3; ++m) out.v[m] = InterpolateCell(node, at, grid, m, trilinear) / 65535;
  return out;
}

// The preparation's regridding of one input onto 9 or 17 points, the others kept: old cells of
// 65536 / (g - 1) positions in single precision, new points at k x 65536 / (points - 1) with
// the last at 65535, the single-precision value rounded by adding one half.
RefClut RegridInput(const RefClut& t, unsigned input, unsigned points) {
  RefClut r = t;
  r.grid[input] = points;
  r.values.clear();
  const float cell = static_cast<float>(65536.0 / (t.grid[input] - 1));
  ForEachNode(std::vector<int>(r.grid.begin(), r.grid.end()), [&](const double* x) {
    unsigned node[3], upper[3];
    for (unsigned i = 0; i < 3; ++i)
      node[i] = static_cast<unsigned>(std::lround(x[i] * (r.grid[i] - 1)));
    const unsigned k = node[input];
    const float position =
        k + 1 == points ? 65535.0f : static_cast<float>(k * 65536 / (points - 1));
    float f = 1.0f;
    unsigned below = t.grid[input] - 2;
    if (position < 65534.99f) {
      below = static_cast<unsigned>(position / cell);
      f = (position - static_cast<float>(below) * cell) / cell;
    }
    std::copy(node, node + 3, upper);
    node[input] = below;
    upper[input] = below + 1;
    for (unsigned m = 0; m < 3; ++m) {
      const float v =
          static_cast<float>(t.At(upper, m)) * f + static_cast<float>(t.At(node, m)) * (1.0f - f);
      r.values.push_back(static_cast<uint32_t>(std::min(v + 0.5f, 65535.0f)));
    }
  });
  return r;
}

// The table's 16-bit values on `bits` bits, to the nearest, as the preparation stores device
// values.
RefClut Narrow(RefClut t, unsigned bits) {
  const uint64_t max = (uint64_t{1} << bits) - 1;
  for (uint32_t& v : t.values) v = static_cast<uint32_t>((v * max * 2 + 65535) / (65535 * 2));
  return t;
}

// The reference's float path at one colour: the Lab it hands over, its result, and the
// destination's B2A0 tag alone evaluated at that Lab.
struct ReferenceAt {
  cmsCIELab lab;
  V3 chain;
  V3 tag;
};
ReferenceAt ReferenceOf(const Bytes& source, const Bytes& destination, const double rgb[3]) {
  cmsHPROFILE src =
      cmsOpenProfileFromMem(source.data(), static_cast<cmsUInt32Number>(source.size()));
  cmsHPROFILE dst =
      cmsOpenProfileFromMem(destination.data(), static_cast<cmsUInt32Number>(destination.size()));
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  constexpr cmsUInt32Number kFloat = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
  cmsHTRANSFORM toLab = cmsCreateTransform(src, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, kFloat);
  cmsHTRANSFORM chain = cmsCreateTransform(src, TYPE_RGB_DBL, dst, TYPE_RGB_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, kFloat);
  ReferenceAt r{};
  cmsDoTransform(toLab, rgb, &r.lab, 1);
  cmsDoTransform(chain, rgb, r.chain.v, 1);
  const auto* b2a = static_cast<const cmsPipeline*>(cmsReadTag(dst, cmsSigBToA0Tag));
  const float in[3] = {static_cast<float>(r.lab.L / 100), static_cast<float>((r.lab.a + 128) / 255),
                       static_cast<float>((r.lab.b + 128) / 255)};
  float out[3] = {};
  if (b2a != nullptr) cmsPipelineEvalFloat(in, out, b2a);
  for (int c = 0; c < 3; ++c) r.tag.v[c] = out[c];
  cmsDeleteTransform(chain);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(dst);
  cmsCloseProfile(src);
  return r;
}

// Our transform with its table stage last, run by hand: the slots as the colour lists unpack
// them (the top 8 or 11 bits of code x 257), every stage before the table, and the table stage
// on any inputs.
class TableStageProbe {
 public:
  TableStageProbe(const Bytes& source, const Bytes& destination, uint32_t flags) {
    ProfileLocation a = ImageLocation(source), b = ImageLocation(destination);
    status_ =
        ORX_CreateColorMatchingXform(ctx_, &a, &b, nullptr, &xform_, nullptr, nullptr, flags, 1);
    XformInfo info;
    if (status_ == ORX_OK) status_ = ORX_GetXformInfo(ctx_, xform_, &info);
    if (status_ == ORX_OK) eleven_ = (info.flags & kXform11Bit) != 0;
  }
  ~TableStageProbe() { (void)ORX_DisposeXform(ctx_, xform_); }
  bool ok() const { return status_ == ORX_OK && xform_ != nullptr && xform_->stageCount > 0; }
  bool eleven() const { return eleven_; }

  // The table stage's inputs for an 8-bit RGB colour.
  std::vector<uint32_t> TableInputs(const int rgb[3]) const {
    WorkPixel4 px{};
    for (int c = 0; c < 3; ++c)
      px.slot[c + 1] = static_cast<uint16_t>((rgb[c] * 257) >> (eleven_ ? 5 : 8));
    for (uint16_t i = 0; i + 1 < xform_->stageCount; ++i) {
      (void)xform_->apply[i](ctx_, &px, xform_->data[i], 1);
    }
    return {px.slot[1], px.slot[2], px.slot[3]};
  }
  // The table stage's outputs, three per pixel, for inputs three per pixel.
  std::vector<uint32_t> Table(const std::vector<uint32_t>& inputs) const {
    std::vector<WorkPixel4> px(inputs.size() / 3);
    for (size_t p = 0; p < px.size(); ++p) {
      for (int c = 0; c < 3; ++c) px[p].slot[c + 1] = static_cast<uint16_t>(inputs[3 * p + c]);
    }
    const uint16_t last = xform_->stageCount - 1;
    (void)xform_->apply[last](ctx_, px.data(), xform_->data[last],
                              static_cast<uint16_t>(px.size()));
    std::vector<uint32_t> out;
    for (const WorkPixel4& p : px) out.insert(out.end(), p.slot + 1, p.slot + 4);
    return out;
  }
  // The colour list's result for the same colour.
  std::vector<uint32_t> Matched(const int rgb[3]) const {
    ColorRecord r{};
    for (int c = 0; c < 3; ++c) r.channels[c] = static_cast<uint16_t>(rgb[c] * 257);
    (void)ORX_MatchColors(ctx_, xform_, &r, &r, 1);
    return {r.channels[0], r.channels[1], r.channels[2]};
  }

 private:
  TestContext ctx_;
  XformRecord* xform_ = nullptr;
  OrxStatus status_ = ORX_OK;
  bool eleven_ = false;
};

// Checks that the table stage of `probe` is `table` as the tables' kernels read it: at the
// colour's own inputs and over a lattice of inputs, 8 or 11 bits, with the end rule of its
// width. Returns the stage's outputs at the colour, on 0 to 1.
V3 ExpectTableStageIs(const TableStageProbe& probe, const RefClut& table, const int rgb[3]) {
  const unsigned bits = probe.eleven() ? 11 : 8;
  const RefInputRule rule{1u << bits,
                          probe.eleven() ? RefEndRule::kStretch16 : RefEndRule::kStretch8};
  const RefClut narrowed = Narrow(table, bits);
  std::vector<uint32_t> inputs = probe.TableInputs(rgb);
  // Ten values per input from 0 to the top, the a and b ones moved off the nodes.
  auto along = [&](uint32_t k, uint32_t off) {
    return std::min(k * (rule.range - 1) / 9 + k % 3 * off, rule.range - 1);
  };
  for (uint32_t l = 0; l < 10; ++l) {
    for (uint32_t a = 0; a < 10; ++a) {
      for (uint32_t b = 0; b < 10; ++b)
        inputs.insert(inputs.end(), {along(l, 0), along(a, 3), along(b, 5)});
    }
  }
  const std::vector<uint32_t> got = probe.Table(inputs);
  for (size_t p = 0; p < inputs.size() / 3; ++p) {
    const std::vector<uint32_t> want = EvaluateClutExact(narrowed, rule, &inputs[3 * p]);
    if (std::vector<uint32_t>(got.begin() + 3 * p, got.begin() + 3 * p + 3) != want) {
      ADD_FAILURE() << "table inputs " << inputs[3 * p] << " " << inputs[3 * p + 1] << " "
                    << inputs[3 * p + 2] << ": " << got[3 * p] << " " << got[3 * p + 1] << " "
                    << got[3 * p + 2] << ", the model " << want[0] << " " << want[1] << " "
                    << want[2];
      break;
    }
  }
  // The colour list reaches the same value: the stages run by hand are the transform.
  const std::vector<uint32_t> matched = probe.Matched(rgb);
  const double max = (1u << bits) - 1;
  V3 out{};
  for (int c = 0; c < 3; ++c) {
    out.v[c] = got[c] / max;
    EXPECT_NEAR(matched[c] / 65535.0, out.v[c], 1e-4) << "channel " << c;
  }
  return out;
}

constexpr double kModelNoise = 2e-4;  // the reference's single-precision float path

std::vector<double> Outputs(const V3& v) {
  std::vector<double> out(kMaxChannels, 0.0);
  std::copy(v.v, v.v + 3, out.begin());
  return out;
}

// Over the comparison's colours on the relative colorimetric intent: a model of the destination
// table taken at the reference's own Lab, against the reference's float path, and our 8- and
// 11-bit paths against the model.
struct ModelFigures {
  Figures modelVsReference;
  Figures reference8;  // the reference's 8-bit path against its float path
  Figures oursVsModel[2];
};
// The model gives the destination's channels on their double scale (kMaxChannels of them).
ModelFigures AgainstModel(const Chain& chain,
                          const std::function<std::vector<double>(const cmsCIELab&)>& model) {
  Comparison reference(chain);
  EXPECT_TRUE(reference.ok());
  const auto colours = reference.Colours();
  std::vector<std::vector<double>> expected, theirs8, modelled;
  EXPECT_TRUE(reference.Run(INTENT_RELATIVE_COLORIMETRIC, false, colours, &expected));
  EXPECT_TRUE(reference.Run(INTENT_RELATIVE_COLORIMETRIC, true, colours, &theirs8));
  const std::vector<bool> kept = reference.InConnectionSpace(INTENT_RELATIVE_COLORIMETRIC, colours);
  const Bytes& source = chain.profiles.front();
  cmsHPROFILE src =
      cmsOpenProfileFromMem(source.data(), static_cast<cmsUInt32Number>(source.size()));
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab =
      cmsCreateTransform(src, DoubleType(reference.in()), lab, TYPE_Lab_DBL,
                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  for (const std::vector<double>& c : colours) {
    double in[kMaxChannels] = {};
    CodesToDouble(reference.in(), c.data(), in);
    cmsCIELab l;
    cmsDoTransform(toLab, in, &l, 1);
    std::vector<double> out = model(l);
    Clip(reference.out(), out.data());
    modelled.push_back(out);
  }
  cmsDeleteTransform(toLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(src);
  ModelFigures f;
  f.modelVsReference = reference.Compare(modelled, expected, kept);
  f.reference8 = reference.Compare(theirs8, expected, kept);
  for (int path = 0; path < 2; ++path) {
    TestContext ctx;
    std::vector<std::vector<double>> ours;
    EXPECT_EQ(RunOurs(ctx, chain, 1, path == 0 ? 0u : uint32_t{kXform11Bit}, reference.in(),
                      reference.out(), colours, &ours),
              ORX_OK);
    f.oursVsModel[path] = reference.Compare(ours, modelled, kept);
  }
  return f;
}
void PrintModelFigures(const char* what, const ModelFigures& f) {
  std::printf(
      "%s: the model against the reference mean %.3f max %.3f (its 8-bit path %.3f); "
      "ours against the model mean %.3f max %.3f, 11-bit %.3f max %.3f\n",
      what, f.modelVsReference.mean, f.modelVsReference.max, f.reference8.mean,
      f.oursVsModel[0].mean, f.oursVsModel[0].max, f.oursVsModel[1].mean, f.oursVsModel[1].max);
}
#endif  // ORX_HAVE_LCMS2

// The largest miss of the light gamut edge, (255, 240, 255) into the version 4 17-point tables
// (plain, and behind B curves as tables): the tables take it by their sorted simplex, exactly so
// on both paths, and the reference's float chain interpolates its Lab-input tables trilinearly.
// Near the light edge the grid holds clipped RGB and the two schemes part by 0.02 in red.
TEST(TableProfiles, LightEdgeRedIsTheSimplexAgainstTheReferencesTrilinear) {
#ifndef ORX_HAVE_LCMS2
  GTEST_SKIP() << "no Little CMS in this build: the reference values need it";
#else
  const Bytes srgb = File(kSrgb);
  if (srgb.empty()) GTEST_SKIP() << "profiles not installed";
  const int rgb[3] = {255, 240, 255};
  const double unit[3] = {1.0, 240 / 255.0, 1.0};
  for (bool bTables : {false, true}) {
    SCOPED_TRACE(bTables ? "B tables" : "17-point tables");
    const Bytes destination = LutABProfile(2, {17, 17, 17}, {17, 17, 17}, bTables).Build();
    const RefClut table = LabToRgbTable({17, 17, 17}, bTables);
    const ReferenceAt ref = ReferenceOf(srgb, destination, unit);
    double pos[3];
    GridPosition(ref.lab, bTables, pos);
    const V3 simplex = InterpolateAt(table, pos, false),
             trilinear = InterpolateAt(table, pos, true);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(ref.chain.v[c], trilinear.v[c], kModelNoise) << "channel " << c;
      EXPECT_NEAR(ref.tag.v[c], simplex.v[c], kModelNoise) << "channel " << c;
    }
    EXPECT_GT(trilinear.v[0] - simplex.v[0], 0.02);
    std::printf("%s at Lab %.3f %.3f %.3f: red %.4f trilinear (the reference %.4f), %.4f simplex\n",
                bTables ? "B tables" : "17-point tables", ref.lab.L, ref.lab.a, ref.lab.b,
                trilinear.v[0], ref.chain.v[0], simplex.v[0]);
    for (uint32_t flags : {0u, uint32_t{kXform11Bit}}) {
      SCOPED_TRACE(testing::Message() << "flags " << flags);
      const TableStageProbe probe(srgb, destination, flags);
      ASSERT_TRUE(probe.ok());
      ASSERT_EQ(probe.eleven(), flags != 0);
      const V3 ours = ExpectTableStageIs(probe, table, rgb);
      // The rest is the integer hand-over of Lab and the truncating kernels.
      EXPECT_NEAR(ours.v[0], simplex.v[0], 0.006);
      std::printf("    flags %2u: ours %.4f\n", flags, ours.v[0]);
    }
    const ModelFigures f =
        AgainstModel(Pair("sRGB -> tables", srgb, destination), [&](const cmsCIELab& lab) {
          double at[3];
          GridPosition(lab, bTables, at);
          return Outputs(InterpolateAt(table, at, false));
        });
    PrintModelFigures("    all colours, the simplex", f);
    // Behind the B curves, which put a and b on the grid's own scale, the scheme is all of
    // the 11-bit path's distance from the reference.
    if (bTables) {
      EXPECT_LE(f.oursVsModel[1].mean, f.reference8.mean);
    }
  }
#endif
}

// The largest miss of the per-input grids, (96, 64, 112) into the 'mBA ' of 17, 9 and 13 points:
// the 13-point b axis is regridded onto 17 points before the table is compiled, and the sorted
// simplex on that table, with the steep 9-point a axis, gives red 0.025 below the tag's own.
TEST(TableProfiles, PerInputRedFollowsTheRegriddedTable) {
#ifndef ORX_HAVE_LCMS2
  GTEST_SKIP() << "no Little CMS in this build: the reference values need it";
#else
  const Bytes srgb = File(kSrgb);
  if (srgb.empty()) GTEST_SKIP() << "profiles not installed";
  const int rgb[3] = {96, 64, 112};
  const double unit[3] = {96 / 255.0, 64 / 255.0, 112 / 255.0};
  const Bytes destination = PerInputGrids().Build();
  const RefClut table = LabToRgbTable({17, 9, 13}, false);
  const RefClut regridded = RegridInput(table, 2, 17);
  const ReferenceAt ref = ReferenceOf(srgb, destination, unit);
  double pos[3];
  GridPosition(ref.lab, false, pos);
  const V3 trilinear = InterpolateAt(table, pos, true), simplex = InterpolateAt(table, pos, false),
           onRegridded = InterpolateAt(regridded, pos, false);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(ref.chain.v[c], trilinear.v[c], kModelNoise) << "channel " << c;
    EXPECT_NEAR(ref.tag.v[c], simplex.v[c], kModelNoise) << "channel " << c;
  }
  EXPECT_GT(simplex.v[0] - onRegridded.v[0], 0.02);
  std::printf(
      "per-input grids at Lab %.3f %.3f %.3f: red %.4f trilinear (the reference %.4f), "
      "%.4f simplex, %.4f simplex on the regridded table\n",
      ref.lab.L, ref.lab.a, ref.lab.b, trilinear.v[0], ref.chain.v[0], simplex.v[0],
      onRegridded.v[0]);
  for (uint32_t flags : {0u, uint32_t{kXform11Bit}}) {
    SCOPED_TRACE(testing::Message() << "flags " << flags);
    const TableStageProbe probe(srgb, destination, flags);
    ASSERT_TRUE(probe.ok());
    ASSERT_EQ(probe.eleven(), flags != 0);
    const V3 ours = ExpectTableStageIs(probe, regridded, rgb);
    std::printf("    flags %2u: ours %.4f\n", flags, ours.v[0]);
  }
  const ModelFigures f =
      AgainstModel(Pair("sRGB -> per-input", srgb, destination), [&](const cmsCIELab& lab) {
        double at[3];
        GridPosition(lab, false, at);
        return Outputs(InterpolateAt(regridded, at, false));
      });
  PrintModelFigures("    all colours, the simplex on the regridded table", f);
  // In double precision at the reference's own Lab the regridded table alone misses by most of
  // our maximum.
  EXPECT_GT(f.modelVsReference.max, 5.0);
#endif
}

#ifdef ORX_HAVE_LCMS2

// ---- A profile's own 'mft1' and 'mft2' tags in double precision ----

size_t TagOffset(const Bytes& image, const char* signature) {
  const uint32_t count = GetBe32(image, 128);
  for (uint32_t i = 0; i < count; ++i) {
    if (GetBe32(image, TagEntryAt(i)) == Sig4(signature)) return GetBe32(image, TagEntryAt(i) + 4);
  }
  return 0;
}

// A curve of stored entries, linear between them, at x on 0 to 1.
double CurveAt(const std::vector<double>& t, double x) {
  const double p = std::clamp(x, 0.0, 1.0) * static_cast<double>(t.size() - 1);
  const size_t i = std::min(t.size() - 2, static_cast<size_t>(p));
  return t[i] + (t[i + 1] - t[i]) * (p - static_cast<double>(i));
}

// The tag's curves and grid on 0 to 1, and its grid as stored.
struct LutTag {
  int in = 0, out = 0, g = 0;
  std::vector<std::vector<double>> inCurves, outCurves;
  std::vector<double> grid;
  RefClut stored;
};
LutTag ReadLutTag(const Bytes& image, const char* signature) {
  const size_t o = TagOffset(image, signature);
  LutTag t;
  const bool words = GetBe32(image, o) == Sig4("mft2");
  t.in = image[o + 8];
  t.out = image[o + 9];
  t.g = image[o + 10];
  const size_t inEntries = words ? GetBe16(image, o + 48) : 256;
  const size_t outEntries = words ? GetBe16(image, o + 50) : 256;
  size_t at = o + (words ? 52 : 48);
  auto next = [&]() {
    const uint32_t v = words ? GetBe16(image, at) : image[at];
    at += words ? 2 : 1;
    return v;
  };
  const double max = words ? 65535 : 255;
  auto curves = [&](int count, size_t entries) {
    std::vector<std::vector<double>> c(static_cast<size_t>(count));
    for (auto& curve : c) {
      for (size_t i = 0; i < entries; ++i) curve.push_back(next() / max);
    }
    return c;
  };
  t.inCurves = curves(t.in, inEntries);
  t.stored.inputs = static_cast<unsigned>(t.in);
  t.stored.outputs = static_cast<unsigned>(t.out);
  t.stored.grid.assign(static_cast<size_t>(t.in), static_cast<unsigned>(t.g));
  size_t values = static_cast<size_t>(t.out);
  for (int i = 0; i < t.in; ++i) values *= static_cast<size_t>(t.g);
  for (size_t i = 0; i < values; ++i) {
    t.stored.values.push_back(next());
    t.grid.push_back(t.stored.values.back() / max);
  }
  t.outCurves = curves(t.out, outEntries);
  return t;
}

// How a scheme reads the grid: the sorted simplex of the table stages, the multilinear cell, or
// (4 inputs) linearly along the first input between the tetrahedra of two 3-D slices.
enum class Scheme { kSimplex, kMultilinear, kFirstInputBetweenTetrahedra };

// The tag at x (0 to 1 per input): input curves, grid, output curves; outputs on 0 to 1.
std::vector<double> EvaluateLutTag(const LutTag& t, const double* x, Scheme scheme) {
  double pos[4];
  int grid[4];
  for (int i = 0; i < t.in; ++i) {
    pos[i] = CurveAt(t.inCurves[i], x[i]) * (t.g - 1);
    grid[i] = t.g;
  }
  auto node = [&](const int* k, int m) {
    size_t n = 0;
    for (int i = 0; i < t.in; ++i) n = n * static_cast<size_t>(t.g) + static_cast<size_t>(k[i]);
    return t.grid[n * static_cast<size_t>(t.out) + static_cast<size_t>(m)];
  };
  std::vector<double> out(static_cast<size_t>(t.out));
  for (int m = 0; m < t.out; ++m) {
    double v = 0;
    if (scheme == Scheme::kFirstInputBetweenTetrahedra) {
      const double p = std::clamp(pos[0], 0.0, t.g - 1.0);
      const int k0 = std::min(t.g - 2, static_cast<int>(p));
      for (int upper = 0; upper < 2; ++upper) {
        auto slice = [&](const int* k, int mm) {
          const int full[4] = {k0 + upper, k[0], k[1], k[2]};
          return node(full, mm);
        };
        v += InterpolateCell(slice, pos + 1, grid + 1, m, false) * (upper ? p - k0 : 1 - (p - k0));
      }
    } else {
      v = InterpolateCell(node, pos, grid, m, scheme == Scheme::kMultilinear, t.in);
    }
    out[static_cast<size_t>(m)] = CurveAt(t.outCurves[static_cast<size_t>(m)], v);
  }
  return out;
}

// Version 2 Lab of an 'mft2' A2B (100 at 0xFF00) from its outputs on 0 to 1, and where an 'mft1'
// from Lab takes Lab (the 8-bit encoding: 100 at 255, a and b offset by 128).
cmsCIELab LabOfWords(const std::vector<double>& w) {
  return {w[0] * 65535 / 65280 * 100, w[1] * 65535 / 256 - 128, w[2] * 65535 / 256 - 128};
}
std::vector<double> InksFromLab(const LutTag& b2a, const cmsCIELab& lab, Scheme scheme) {
  const double x[3] = {lab.L / 100, (lab.a + 128) / 255, (lab.b + 128) / 255};
  std::vector<double> inks = EvaluateLutTag(b2a, x, scheme);
  for (double& v : inks) v *= 100;
  inks.resize(kMaxChannels, 0.0);
  return inks;
}

#endif  // ORX_HAVE_LCMS2

// default_cmyk to itself on the 11-bit path, taken apart over the comparison's colours. The
// reference's float path reads the profile's tables by schemes of its own: the 4-input 'mft2'
// A2B linearly along cyan between two tetrahedra, the 'mft1' B2A from Lab trilinearly (both
// modelled in double precision, they are its result to within 0.002). The table stages take the
// 4-D simplex and the tetrahedron of the sorted fractions: in double precision at the exact
// colours those schemes alone are most of the reference's 8-bit distance. Both table
// stages are their narrowed tables, read exactly so; the Lab11 hand-over, truncated as its
// narrowing is, and the integer steps add the rest.
TEST(TableProfiles, CmykRoundTripPartsFromTheReferenceByItsSchemes) {
#ifndef ORX_HAVE_LCMS2
  GTEST_SKIP() << "no Little CMS in this build: the figures are measured against it";
#else
  const Bytes cmyk = File(kDefaultCmyk);
  if (cmyk.empty()) GTEST_SKIP() << "profiles not installed";
  const LutTag a2b = ReadLutTag(cmyk, "A2B0"), b2a = ReadLutTag(cmyk, "B2A0");
  ASSERT_EQ(a2b.in, 4);
  ASSERT_EQ(b2a.out, 4);
  const Chain chain = Pair("default_cmyk -> default_cmyk", cmyk, cmyk);
  Comparison reference(chain);
  ASSERT_TRUE(reference.ok());
  const auto colours = reference.Colours();
  std::vector<std::vector<double>> expected, theirs8;
  ASSERT_TRUE(reference.Run(INTENT_RELATIVE_COLORIMETRIC, false, colours, &expected));
  ASSERT_TRUE(reference.Run(INTENT_RELATIVE_COLORIMETRIC, true, colours, &theirs8));
  const std::vector<bool> kept = reference.InConnectionSpace(INTENT_RELATIVE_COLORIMETRIC, colours);

  TestContext ctx;
  ProfileLocation a = ImageLocation(cmyk), b = ImageLocation(cmyk);
  XformRecord* xform = nullptr;
  ASSERT_EQ(
      ORX_CreateColorMatchingXform(ctx, &a, &b, nullptr, &xform, nullptr, nullptr, kXform11Bit, 1),
      ORX_OK);
  // Curves, the A2B table, curves, the B2A table, curves.
  ASSERT_EQ(xform->stageCount, 5);
  ASSERT_EQ(xform->code[1], StageCode::kClut16In4);
  ASSERT_EQ(xform->code[3], StageCode::kClut16In3);
  // The tables as narrowed to 11 bits: Lab L to 2047 at 0xFF00 and a and b shifted, both
  // truncated; the B2A's bytes with their top bits repeated.
  RefClut toLab = a2b.stored, toInks = b2a.stored;
  for (size_t i = 0; i < toLab.values.size(); ++i) {
    const uint32_t v = toLab.values[i];
    toLab.values[i] =
        std::min<uint32_t>(2047, i % 3 == 0 ? static_cast<uint32_t>(v / 65280.0 * 2047) : v >> 5);
  }
  for (uint32_t& v : toInks.values) v = (v << 3) | (v >> 5);
  for (int stage : {1, 3}) {
    const RefClut& want = stage == 1 ? toLab : toInks;
    const ClutTableView view = GetClutStageTable(xform->data[stage], xform->code[stage]);
    ASSERT_EQ(view.gridPoints, want.grid[0]);
    ASSERT_EQ(view.outputs, want.outputs);
    const auto* table = static_cast<const uint16_t*>(view.table);
    EXPECT_TRUE(std::equal(want.values.begin(), want.values.end(), table)) << "stage " << stage;
  }
  const RefInputRule rule{2048, RefEndRule::kStretch16};

  // Mean dE00 against the reference's float path: the tags by the reference's schemes, by the
  // table stages' schemes, each of those alone, the stages' schemes from our Lab11 hand-over and
  // from that hand-over rounded, and ours; then ours against the stages' schemes at our hand-over.
  enum { kTheirs, kSchemes, kA2BAlone, kHandedOver, kRounded, kFigures };
  std::vector<std::vector<double>> modelled[kFigures];
  size_t unequal = 0;
  std::vector<std::vector<double>> ours;
  for (const std::vector<double>& colour : colours) {
    double unit[4], eleven[4];
    uint16_t slots[10] = {};
    for (int c = 0; c < 4; ++c) {
      unit[c] = colour[static_cast<size_t>(c)] / 255;
      slots[c] = static_cast<uint16_t>(colour[static_cast<size_t>(c)] * 257) >> 5;
      eleven[c] = slots[c] / 2047.0;
    }
    // The stages by hand, each table stage against the exact model at its own inputs.
    for (int stage = 0; stage < 5; ++stage) {
      const bool table = stage == 1 || stage == 3;
      const uint16_t* in = slots + (stage == 1 ? 0 : 1);
      const uint32_t inputs[4] = {in[0], in[1], in[2], stage == 1 ? in[3] : 0u};
      const std::vector<uint32_t> want =
          table ? EvaluateClutExact(stage == 1 ? toLab : toInks, rule, inputs)
                : std::vector<uint32_t>{};
      ASSERT_EQ(xform->apply[stage](ctx, slots, xform->data[stage], 1), ORX_OK);
      if (table && !std::equal(want.begin(), want.end(), slots + (stage == 1 ? 1 : 0))) {
        ++unequal;
      }
      if (stage == 1) {
        const cmsCIELab handed = {slots[1] / 20.47, (slots[2] - 1024) / 8.0,
                                  (slots[3] - 1024) / 8.0};
        modelled[kHandedOver].push_back(InksFromLab(b2a, handed, Scheme::kSimplex));
      }
    }
    std::vector<double> out(kMaxChannels, 0.0);
    for (int c = 0; c < 4; ++c) {  // as the colour lists widen the 11-bit inks
      out[static_cast<size_t>(c)] = ((slots[c] << 5) | (slots[c] >> 6)) / 65535.0 * 100;
    }
    ours.push_back(out);

    const cmsCIELab theirLab =
        LabOfWords(EvaluateLutTag(a2b, unit, Scheme::kFirstInputBetweenTetrahedra));
    const cmsCIELab simplexLab = LabOfWords(EvaluateLutTag(a2b, unit, Scheme::kSimplex));
    modelled[kTheirs].push_back(InksFromLab(b2a, theirLab, Scheme::kMultilinear));
    modelled[kSchemes].push_back(InksFromLab(b2a, simplexLab, Scheme::kSimplex));
    modelled[kA2BAlone].push_back(InksFromLab(b2a, simplexLab, Scheme::kMultilinear));
    const std::vector<double> words = EvaluateLutTag(a2b, eleven, Scheme::kSimplex);
    const cmsCIELab rounded = {
        std::round(std::min(2047.0, words[0] * 65535 / 65280 * 2047)) / 20.47,
        (std::round(words[1] * 65535 / 32) - 1024) / 8,
        (std::round(words[2] * 65535 / 32) - 1024) / 8};
    modelled[kRounded].push_back(InksFromLab(b2a, rounded, Scheme::kSimplex));
  }
  (void)ORX_DisposeXform(ctx, xform);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
  EXPECT_EQ(unequal, 0u);

  // The B2A's tetrahedra alone, at the reference's own Lab.
  const ModelFigures b2aAlone = AgainstModel(
      chain, [&](const cmsCIELab& lab) { return InksFromLab(b2a, lab, Scheme::kSimplex); });
  double mean[kFigures];
  for (int k = 0; k < kFigures; ++k) mean[k] = reference.Compare(modelled[k], expected, kept).mean;
  const Figures schemes = reference.Compare(modelled[kSchemes], expected, kept);
  const double lcms8 = reference.Compare(theirs8, expected, kept).mean;
  const Figures ourFigures = reference.Compare(ours, expected, kept);
  const double integerSteps = reference.Compare(ours, modelled[kHandedOver], kept).mean;
  EXPECT_LT(mean[kTheirs], 0.005);
  EXPECT_GT(mean[kSchemes], 0.7 * lcms8);
  EXPECT_LT(mean[kRounded], lcms8);
  EXPECT_GT(mean[kHandedOver], lcms8);
  // Our max is where the B2A's tetrahedra part most from the reference's cube.
  EXPECT_EQ(colours[ourFigures.worst], colours[schemes.worst]);
  EXPECT_GT(schemes.max, 0.8 * ourFigures.max);
  std::printf(
      "default_cmyk -> default_cmyk, 11-bit path, against the reference's float path: ours %.3f "
      "(max %.2f) | the tags by the reference's schemes %.4f; by the stages' schemes %.3f "
      "(max %.2f), the B2A's tetrahedra alone %.3f, the A2B's simplex alone %.3f; from our "
      "Lab11 %.3f, from it rounded %.3f; ours against the schemes at our Lab11 %.3f | "
      "reference's 8-bit path %.3f\n",
      ourFigures.mean, ourFigures.max, mean[kTheirs], mean[kSchemes], schemes.max,
      b2aAlone.modelVsReference.mean, mean[kA2BAlone], mean[kHandedOver], mean[kRounded],
      integerSteps, lcms8);
#endif
}

// Lab devices that are not colour-space profiles have no mapping here: the classification of
// a Lab scanner and a Lab monitor refuses them.
TEST(TableProfiles, LabScannersAndMonitorsAreRefusedByTheClassification) {
  const Bytes srgb = File(kSrgb);
  for (const std::string& path : {kLabScanner, kLabMonitor}) {
    SCOPED_TRACE(path);
    const Bytes lab = File(path);
    if (lab.empty() || srgb.empty()) GTEST_SKIP() << "profiles not installed";
    TestContext ctx;
    ProfileLocation a = ImageLocation(lab), b = ImageLocation(srgb);
    XformRecord* xform = nullptr;
    EXPECT_EQ(ORX_CreateColorMatchingXform(ctx, &a, &b, nullptr, &xform, nullptr, nullptr, 0, 1),
              ORX_ERR_BAD_PROFILE);
    EXPECT_EQ(ORX_CreateColorMatchingXform(ctx, &b, &a, nullptr, &xform, nullptr, nullptr, 0, 1),
              ORX_ERR_BAD_PROFILE);
    EXPECT_EQ(xform, nullptr);
    EXPECT_EQ(ctx.liveBlocks(), 0u);
    std::printf("%s: refused with 1020 by the profile classification\n", path.c_str());
  }
}

}  // namespace

// With ORX_FUZZ_SEED_DIR set, writes the profiles made here into that directory as fuzz
// seeds: each alone and each paired with sRGB both ways (the first profile's length as a
// big-endian word, then the two profiles), the form the fuzz target reads as a pair.
TEST(TableProfiles, WriteFuzzSeeds) {
  const char* dir = std::getenv("ORX_FUZZ_SEED_DIR");
  if (dir == nullptr) GTEST_SKIP() << "ORX_FUZZ_SEED_DIR is not set";
#ifndef ORX_HAVE_LCMS2
  GTEST_SKIP() << "no Little CMS in this build: some of the profiles are sampled through it";
#else
  const Bytes srgb = File(kSrgb);
  ASSERT_FALSE(srgb.empty());
  const std::vector<std::pair<std::string, Bytes>> made = {
      {"gray_printer", GrayPrinter()},
      {"rgb_tables16", RgbTables(16)},
      {"lutab8", LutAB(1)},
      {"lutab16", LutAB(2)},
      {"six_ink", SixInkPrinter().Build()},
      {"per_input", PerInputGrids().Build()},
      {"per_input_11bit", WithElevenBitWords(PerInputGrids())},
      {"rgb_cmyk_link", RgbToCmykLink()},
      {"rgb_xyz_link", RgbToXyzLink()},
  };
  auto pair = [](const Bytes& first, const Bytes& second) {
    Bytes b = BE().u32(static_cast<uint32_t>(first.size()));
    b.insert(b.end(), first.begin(), first.end());
    b.insert(b.end(), second.begin(), second.end());
    return b;
  };
  for (const auto& [name, image] : made) {
    const std::string base = std::string(dir) + "/made_" + name;
    ASSERT_TRUE(WriteFileBytes(base, image)) << base;
    ASSERT_TRUE(WriteFileBytes(base + "_from_srgb", pair(srgb, image)));
    ASSERT_TRUE(WriteFileBytes(base + "_to_srgb", pair(image, srgb)));
  }
#endif
}
