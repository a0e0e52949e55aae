// Ghostscript as a black-box PostScript interpreter: every colour space array of the installed
// device profiles must set as a colour space and paint what the library's own transform gives,
// and every rendering dictionary must set as a colour rendering and, applied entry by entry by
// a small harness, map XYZ values as the library's own transform does. Skips without gs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "export/ps2.h"
#include "export/ps2_test_util.h"
#include "support/cielab.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

extern char** environ;

using namespace orx;
using namespace orx::test;

namespace {

constexpr int kGamutMargin = 16;
constexpr double kMeanDeltaE = 1.5;
constexpr double kLargestDeltaE = 4.0;

constexpr double kRenderingDeltaE = 4.0;
constexpr double kRenderingLargestDeltaE = 10.0;
constexpr double kRenderingNodeDeltaE = 2.0;

// A matrix/TRC device is sampled only when its white needs an adaptation that procedures
// cannot write: without the private information tag the array takes the profile's own white
// and the system's adaptation from it to D50, not the D50-adapted colorants.
bool AdaptedFromOwnWhite(const Bytes& file) {
  const IccFileView view(file);
  return view.Find(Sig4("rXYZ")) != nullptr && view.Find(Sig4("qtmI")) == nullptr;
}

struct Lab {
  double l, a, b;
};
// sRGB (D65) to CIELAB relative to D65, in double precision.
Lab SrgbToLab(const double rgb[3]) {
  double lin[3];
  for (int c = 0; c < 3; ++c) {
    lin[c] = rgb[c] <= 0.04045 ? rgb[c] / 12.92 : std::pow((rgb[c] + 0.055) / 1.055, 2.4);
  }
  const double x = (0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047;
  const double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  const double z = (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883;
  const double xyz[3] = {x, y, z}, white[3] = {1, 1, 1};
  double lab[3];
  cielab::XyzToLab(xyz, lab, white);
  return {lab[0], lab[1], lab[2]};
}
double DeltaE76(const Lab& p, const Lab& q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}
const std::string kDefaultRgb = "/usr/share/color/icc/ghostscript/default_rgb.icc";
const std::string kLabProfile = "/usr/share/color/icc/ghostscript/lab.icc";

std::string FindGs() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/gs";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs gs on a file the test wrote, its standard output into another; no shell.
struct GsRun {
  int exitCode = -1;
  std::string output;
};
GsRun RunGs(const std::string& gs, const TempDir& dir, const std::vector<std::string>& args) {
  GsRun run;
  const std::string out = dir.File("gs-out.txt");
  std::vector<std::string> all = {gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, gs.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  const Bytes bytes = ReadFileBytes(out);
  run.output.assign(bytes.begin(), bytes.end());
  return run;
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  std::stringstream in(text);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') out.push_back(v);
  }
  return out;
}

uint16_t Channels(uint32_t space) {
  if (space == Sig4("GRAY")) return 1;
  if (space == Sig4("CMYK")) return 4;
  return 3;
}

// A library transform, disposed at the end.
struct Xform {
  explicit Xform(Context* c) : context(c) {}
  ~Xform() { ORX_DisposeXform(context, transform); }
  Context* context;
  XformRecord* transform = nullptr;
};

struct PsCase {
  std::string path;
};

class PsGhostscript : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    gs_ = FindGs();
    if (gs_.empty()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  }
  std::string gs_;
};

// Device colours that sample the space: 5 levels per channel (17 for gray).
std::vector<std::vector<double>> Samples(uint16_t channels) {
  std::vector<std::vector<double>> out;
  if (channels == 1) {
    for (int i = 0; i <= 16; ++i) out.push_back({i / 16.0});
    return out;
  }
  const int levels = channels == 4 ? 3 : 5;
  int total = 1;
  for (int c = 0; c < channels; ++c) total *= levels;
  for (int n = 0; n < total; ++n) {
    std::vector<double> v;
    int k = n;
    for (int c = 0; c < channels; ++c) {
      v.push_back((k % levels) / double(levels - 1));
      k /= levels;
    }
    out.push_back(v);
  }
  return out;
}

// Lab colour records, as the rendering comparisons below read them.
Lab FromLabRecord(const ColorRecord& r);

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

// A colour space array painted by the interpreter onto the output profile, one pixel per
// sample: its 8-bit RGB values.
std::string PaintArray(const std::string& gs, const TempDir& dir, const std::string& csa,
                       const std::vector<std::vector<double>>& samples) {
  std::string page = "%!PS\n" + csa + " setcolorspace\n";
  for (size_t i = 0; i < samples.size(); ++i) {
    for (double v : samples[i]) page += Num(v) + " ";
    page += "setcolor " + std::to_string(i) + " 0 1 1 rectfill\n";
  }
  page += "showpage\n";
  const std::string ps = dir.File("csa.ps"), ppm = dir.File("csa.ppm");
  EXPECT_TRUE(WriteText(ps, page));
  const GsRun run =
      RunGs(gs, dir,
            {"-sDEVICE=ppmraw", "-sOutputICCProfile=" + kDefaultRgb, "-r72",
             "-g" + std::to_string(samples.size()) + "x1", "-sOutputFile=" + ppm, ps});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
  const Bytes image = ReadFileBytes(ppm);
  if (image.size() < samples.size() * 3) {
    ADD_FAILURE() << "no image from the interpreter";
    return std::string(samples.size() * 3, '\0');
  }
  return std::string(image.end() - static_cast<long>(samples.size() * 3), image.end());
}

uint8_t PaintedAt(const std::string& pixels, size_t sample, int channel) {
  return static_cast<uint8_t>(pixels[3 * sample + static_cast<size_t>(channel)]);
}

std::vector<ColorRecord> MatchAll(Context* ctx, XformRecord* xform,
                                  const std::vector<ColorRecord>& in) {
  std::vector<ColorRecord> out(in.size());
  EXPECT_EQ(ORX_MatchColors(ctx, xform, in.data(), out.data(), static_cast<uint32_t>(in.size())),
            ORX_OK);
  return out;
}

// The three kinds of array, and how each is held to the library's transform of the samples to
// the output profile (`converted`): procedures to within 2 codes; a sampled array as colours,
// both results as CIELAB by the sRGB formulas the output profile follows; an array adapted from
// the profile's own white in D50 CIELAB against the library under the same white handling (its
// colorants carried back to the media white, then the CIE 1994 adaptation to D50, which parts
// from the D50-adapted colorants by 13.9 at sRGB's blue), the painted pixels going back through
// the output profile.
enum class ArrayKind { kProcedures, kSampled, kSampledFromOwnWhite };

// The colour difference of each sample, or -1 where the comparison leaves it out: near the
// output gamut's faces, where the interpreter's own sampling of the colour space bends.
std::vector<double> ArrayDifferences(ArrayKind kind, const std::string& pixels,
                                     const std::vector<ColorRecord>& converted,
                                     const std::vector<ColorRecord>& labExpected,
                                     const std::vector<ColorRecord>& labPainted) {
  std::vector<double> e(converted.size(), -1.0);
  for (size_t i = 0; i < converted.size(); ++i) {
    bool inside = true;
    for (int c = 0; c < 3; ++c) {
      const int v = kind == ArrayKind::kSampledFromOwnWhite ? PaintedAt(pixels, i, c)
                                                            : converted[i].channels[c] >> 8;
      if (v < kGamutMargin || v > 255 - kGamutMargin) inside = false;
    }
    if (!inside) continue;
    switch (kind) {
      case ArrayKind::kProcedures:
        e[i] = 0;
        for (int c = 0; c < 3; ++c) {
          e[i] = std::max(e[i], std::fabs(PaintedAt(pixels, i, c) -
                                          std::lround(converted[i].channels[c] / 257.0)));
        }
        break;
      case ArrayKind::kSampled: {
        double painted[3], library[3];
        for (int c = 0; c < 3; ++c) {
          painted[c] = PaintedAt(pixels, i, c) / 255.0;
          library[c] = converted[i].channels[c] / 65535.0;
        }
        e[i] = DeltaE76(SrgbToLab(painted), SrgbToLab(library));
        break;
      }
      case ArrayKind::kSampledFromOwnWhite:
        e[i] = DeltaE76(FromLabRecord(labExpected[i]), FromLabRecord(labPainted[i]));
        break;
    }
  }
  return e;
}

TEST_P(PsGhostscript, ColourSpaceArraysPaintAsTheLibraryConverts) {
  TestContext ctx;
  OpenedProfile profile(ctx, ReadFileBytes(GetParam()), ORX_MODE_READ_ONLY);
  if (profile.status() != ORX_OK) GTEST_SKIP() << "not opened";
  ProfileHeader header{};
  ASSERT_EQ(ORX_GetProfileInfo(ctx, profile, &header), ORX_OK);
  TempDir dir;
  const uint16_t channels = Channels(header.colorSpace);
  const auto samples = Samples(channels);
  std::vector<std::string> pixels;
  bool sampled = false;
  for (uint32_t binary : {0u, 1u}) {
    const PsAnswer csa = GetColorSpace(ctx, profile, &binary);
    if (csa.status != ORX_OK) GTEST_SKIP() << "no colour space array: " << csa.status;
    sampled = csa.text.find("/Table ") != std::string::npos;
    pixels.push_back(PaintArray(gs_, dir, csa.text, samples));
  }
  EXPECT_TRUE(pixels[0] == pixels[1]) << "hexadecimal and binary forms paint differently";
  const ArrayKind kind = !sampled ? ArrayKind::kProcedures
                         : AdaptedFromOwnWhite(ReadFileBytes(GetParam()))
                             ? ArrayKind::kSampledFromOwnWhite
                             : ArrayKind::kSampled;

  // The library's own transform to the same output profile, and for an array adapted from the
  // profile's own white both sides in CIELAB.
  OpenedProfile output(ctx, ReadFileBytes(kDefaultRgb), ORX_MODE_READ_ONLY);
  ASSERT_EQ(output.status(), ORX_OK);
  Xform xform(ctx);
  ASSERT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(
                ctx, profile, output, nullptr, &xform.transform, nullptr, nullptr, kXform11Bit, 1),
            ORX_OK);
  std::vector<ColorRecord> in(samples.size()), painted(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    for (uint16_t c = 0; c < channels; ++c) {
      in[i].channels[c] = static_cast<uint16_t>(std::lround(samples[i][c] * 65535));
    }
    for (int c = 0; c < 3; ++c) painted[i].channels[c] = uint16_t(257 * PaintedAt(pixels[0], i, c));
  }
  const std::vector<ColorRecord> converted = MatchAll(ctx, xform.transform, in);
  std::vector<ColorRecord> labExpected, labPainted;
  if (kind == ArrayKind::kSampledFromOwnWhite) {
    OpenedProfile lab(ctx, ReadFileBytes(kLabProfile), ORX_MODE_READ_ONLY);
    ASSERT_EQ(lab.status(), ORX_OK);
    Xform toLab(ctx), paintedToLab(ctx);
    ASSERT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(
                  ctx, profile, lab, nullptr, &toLab.transform, nullptr, nullptr,
                  kXformPrivateWhites, static_cast<uint16_t>(header.renderingIntent + 1)),
              ORX_OK);
    ASSERT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(
                  ctx, output, lab, nullptr, &paintedToLab.transform, nullptr, nullptr, 0, 1),
              ORX_OK);
    labExpected = MatchAll(ctx, toLab.transform, in);
    labPainted = MatchAll(ctx, paintedToLab.transform, painted);
  }

  const std::vector<double> e =
      ArrayDifferences(kind, pixels[0], converted, labExpected, labPainted);
  int compared = 0;
  double sum = 0.0, worst = 0.0;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i] < 0) continue;
    ++compared;
    sum += e[i];
    worst = std::max(worst, e[i]);
    if (kind == ArrayKind::kProcedures) {
      EXPECT_LE(e[i], 2) << "sample " << i;
    }
  }
  ASSERT_GT(compared, 0);
  std::printf("%s: %s, mean %.2f, largest %.2f over %d colours\n", GetParam().c_str(),
              kind == ArrayKind::kProcedures ? "procedures (codes)" : "sampled (dE76)",
              sum / compared, worst, compared);
  if (kind != ArrayKind::kProcedures) {
    EXPECT_LT(sum / compared, kMeanDeltaE);
    EXPECT_LE(worst, kLargestDeltaE);
  }
}

// Applies a rendering dictionary to XYZ values in the language's order and prints the device
// values: TransformPQR, MatrixLMN, EncodeLMN, RangeLMN, MatrixABC, EncodeABC, RangeABC and the
// RenderTable by trilinear interpolation.
const char* kHarness = R"PS(
/m3 { % x y z matrix -> x' y' z' (column order, as the dictionaries keep them)
  /M exch def /c exch def /b exch def /a exch def
  a M 0 get mul b M 3 get mul add c M 6 get mul add
  a M 1 get mul b M 4 get mul add c M 7 get mul add
  a M 2 get mul b M 5 get mul add c M 8 get mul add
} def
/getd { crd exch 2 copy known { get } { pop pop null } ifelse } def
/clamp { % v lo hi -> v
  /hi exch def /lo exch def dup lo lt { pop lo } if dup hi gt { pop hi } if
} def
/apply3 { % a b c procs -> a' b' c'
  /P exch def /c exch def /b exch def /a exch def
  a P 0 get exec b P 1 get exec c P 2 get exec
} def
/range3 { % a b c range -> clamped
  /R exch def /c exch def /b exch def /a exch def
  a R 0 get R 1 get clamp b R 2 get R 3 get clamp c R 4 get R 5 get clamp
} def
/ident [ {} {} {} ] def
/unit [ 0 1 0 1 0 1 ] def
/idm [ 1 0 0 0 1 0 0 0 1 ] def
/W crd /WhitePoint get def
/pqrm /MatrixPQR getd dup null eq { pop idm } if def
W aload pop pqrm m3 /wq exch def /wp2 exch def /wp exch def
/Ws [ W aload pop wp wp2 wq ] def
/Bs [ 0 0 0 0 0 0 ] def
/tpqr /TransformPQR getd def
/render { % X Y Z -> prints device values
  pqrm m3 /r exch def /q exch def /p exch def
  tpqr null ne {
    Ws Bs Ws Bs p tpqr 0 get exec /p exch def
    Ws Bs Ws Bs q tpqr 1 get exec /q exch def
    Ws Bs Ws Bs r tpqr 2 get exec /r exch def
  } if
  p q r pqrinv m3
  /MatrixLMN getd dup null eq { pop idm } if m3
  /EncodeLMN getd dup null eq { pop ident } if apply3
  /RangeLMN getd dup null eq { pop unit } if range3
  /MatrixABC getd dup null eq { pop idm } if m3
  /EncodeABC getd dup null eq { pop ident } if apply3
  /RangeABC getd dup null eq { pop unit } if range3
  /C exch def /B exch def /A exch def
  /T /RenderTable getd def
  T null eq { A = B = C = (.) = } {
    /na T 0 get def /nb T 1 get def /nc T 2 get def /tab T 3 get def /m T 4 get def
    /fa A na 1 sub mul def /fb B nb 1 sub mul def /fc C nc 1 sub mul def
    /ia fa floor cvi def ia na 1 sub ge { /ia na 2 sub def } if
    /ib fb floor cvi def ib nb 1 sub ge { /ib nb 2 sub def } if
    /ic fc floor cvi def ic nc 1 sub ge { /ic nc 2 sub def } if
    /da fa ia sub def /db fb ib sub def /dc fc ic sub def
    0 1 m 1 sub {
      /k exch def
      /acc 0 def
      0 1 1 { /x exch def 0 1 1 { /y exch def 0 1 1 { /z exch def
        /w x 0 eq { 1 da sub } { da } ifelse
           y 0 eq { 1 db sub } { db } ifelse mul
           z 0 eq { 1 dc sub } { dc } ifelse mul def
        /s tab ia x add get def
        /v s ib y add nc mul ic z add add m mul k add get def
        /acc acc w v mul add def
      } for } for } for
      acc 255 div T 5 k add get exec =
    } for
    (.) =
  } ifelse
} def
)PS";

// The inverse of the row-order 3x3 m, written in the dictionaries' column order.
std::string InverseColumns(const double m[9]) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  const double inv[9] = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                         (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                         (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  std::string s = "[ ";
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) s += Num(inv[row * 3 + col]) + " ";
  }
  return s + "]";
}

// Lab colour records: L 0 to 100 on 0 to 65535, a and b with 0 at 128 x 257.
Lab FromLabRecord(const ColorRecord& r) {
  return {r.channels[0] / 655.35, r.channels[1] / 257.0 - 128.0, r.channels[2] / 257.0 - 128.0};
}
ColorRecord ToLabRecord(const Lab& lab) {
  ColorRecord r{};
  r.channels[0] = static_cast<uint16_t>(std::clamp(std::lround(lab.l * 655.35), 0L, 65535L));
  r.channels[1] = static_cast<uint16_t>(std::clamp(std::lround((lab.a + 128) * 257), 0L, 65535L));
  r.channels[2] = static_cast<uint16_t>(std::clamp(std::lround((lab.b + 128) * 257), 0L, 65535L));
  return r;
}
Lab XyzToLabD50(const std::vector<double>& xyz) {
  double lab[3];
  cielab::XyzToLab(xyz.data(), lab);
  return {lab[0], lab[1], lab[2]};
}

std::vector<double> LabToXyzD50(const Lab& lab) {
  const double l[3] = {lab.l, lab.a, lab.b};
  std::vector<double> xyz(3);
  cielab::LabToXyz(l, xyz.data());
  return xyz;
}
// What the dictionaries' Lab encoding keeps of a colour: RangeABC holds L/100, (a+128)/255 and
// (b+128)/255 to 0..1.
Lab EncodableLab(const std::vector<double>& xyz) {
  const Lab lab = XyzToLabD50(xyz);
  return {std::clamp(lab.l, 0.0, 100.0), std::clamp(lab.a, -128.0, 127.0),
          std::clamp(lab.b, -128.0, 127.0)};
}

// Device-to-connection transforms hand out XYZ with 1.0 at 1023.5 x 32 on every path.
constexpr double kXyzOutputScale = 1023.5 * 32;
Lab FromConnectionRecord(const ColorRecord& r, uint32_t space) {
  if (space == Sig4("Lab ")) return FromLabRecord(r);
  std::vector<double> xyz(3);
  for (int c = 0; c < 3; ++c) xyz[c] = r.channels[c] / kXyzOutputScale;
  return XyzToLabD50(xyz);
}

// The rendering table's grid: node k holds the 8-bit Lab code 16 k (255 for the last), as the
// collapse samples it; the interpreter places node k at k / 16 of the encoded range.
constexpr int kRenderGrid = 17;
int NodeCode(int k) { return k == kRenderGrid - 1 ? 255 : 16 * k; }

// The library transform a sampled dictionary is held to, fed CIELAB colours.
struct RenderingReference {
  explicit RenderingReference(Context* c) : context(c), xform(c) {}
  Context* context;
  Xform xform;
  bool labInput = true;
  double xyzScale = 0.0;
  std::vector<ColorRecord> Run(const std::vector<Lab>& labs) {
    std::vector<ColorRecord> in(labs.size()), out(labs.size());
    for (size_t n = 0; n < labs.size(); ++n) {
      if (labInput) {
        in[n] = ToLabRecord(labs[n]);
        continue;
      }
      const std::vector<double> xyz = LabToXyzD50(labs[n]);
      for (int c = 0; c < 3; ++c) {
        in[n].channels[c] =
            static_cast<uint16_t>(std::clamp(std::lround(xyz[c] * xyzScale), 0L, 65535L));
      }
    }
    EXPECT_EQ(ORX_MatchColors(context, xform.transform, in.data(), out.data(),
                              static_cast<uint32_t>(in.size())),
              ORX_OK);
    return out;
  }
};

// The library's own connection-to-device transform of the profile. A matrix/TRC device is
// sampled only for the white point or adaptation of its connection to the dictionary's D50
// space, which a transform of the one profile does not apply: it is held to the dictionary's
// own element list, compiled by the library without the collapse.
void MakeRenderingReference(Context* ctx, ProfileRecord* profile, uint16_t intent,
                            RenderingReference* reference, bool* ownList) {
  ProfileMapping* forward = nullptr;
  ASSERT_EQ(ORX_GetMappingFromProfile(ctx, profile, 3, intent, &forward), ORX_OK);
  const uint32_t method = forward->method;
  if (method == kMethodMatrixTrc) {
    ORX_DisposeMapping(ctx, forward);
    *ownList = true;
    PsListOwner list(ctx);
    uint32_t needA = 0, needB = 0, flags = 0;
    ASSERT_EQ(PreparePSElementList(ctx, profile, intent, &list.list, kPsColorRendering, &needA,
                                   &needB, &flags),
              ORX_OK);
    PsCompiled compiled(ctx);
    ASSERT_EQ(CompilePSList(ctx, &list, flags, &compiled), ORX_OK);
    ASSERT_EQ(compiled.transform->inputSpace, Sig4("Lab "));
    reference->xform.transform = compiled.transform;
    compiled.transform = nullptr;
    return;
  }
  *ownList = false;
  // On the 8-bit path, as the dictionary's table is sampled.
  const OrxStatus created =
      ORX_CreateXform(ctx, &forward, 1, &reference->xform.transform, nullptr, nullptr, 0);
  ORX_DisposeMapping(ctx, forward);
  ASSERT_EQ(created, ORX_OK);
  const uint32_t space = reference->xform.transform->inputSpace;
  ASSERT_TRUE(space == Sig4("Lab ") || space == Sig4("XYZ ")) << space;
  reference->labInput = space == Sig4("Lab ");
  // An XYZ record reads 1.0 as 1023.5 x 32 on the gray and table paths.
  reference->xyzScale = 1023.5 * 32;
}

// A sampled dictionary's device values and the reference's, both taken back to the connection
// space by the library's device-to-connection transform of the profile and compared as CIELAB.
void CompareSampledRendering(Context* ctx, ProfileRecord* profile, uint16_t intent,
                             const std::vector<std::vector<double>>& xyz, size_t compare,
                             const std::vector<double>& values, uint16_t channels) {
  ASSERT_EQ(values.size(), xyz.size() * channels);
  RenderingReference reference(ctx);
  bool ownList = false;
  MakeRenderingReference(ctx, profile, intent, &reference, &ownList);
  if (::testing::Test::HasFatalFailure()) return;
  ProfileMapping* backward = nullptr;
  ASSERT_EQ(ORX_GetMappingFromProfile(ctx, profile, 2, intent, &backward), ORX_OK);
  Xform toConnection(ctx);
  const OrxStatus created =
      ORX_CreateXform(ctx, &backward, 1, &toConnection.transform, nullptr, nullptr, 0);
  ORX_DisposeMapping(ctx, backward);
  ASSERT_EQ(created, ORX_OK);
  const uint32_t connection = toConnection.transform->outputSpace;
  ASSERT_TRUE(connection == Sig4("Lab ") || connection == Sig4("XYZ ")) << connection;
  auto back = [&](const std::vector<ColorRecord>& device) {
    std::vector<ColorRecord> out(device.size());
    EXPECT_EQ(ORX_MatchColors(ctx, toConnection.transform, device.data(), out.data(),
                              static_cast<uint32_t>(device.size())),
              ORX_OK);
    std::vector<Lab> labs;
    for (const ColorRecord& r : out) labs.push_back(FromConnectionRecord(r, connection));
    return labs;
  };

  // Beyond the encoding both sides meet the colour the dictionary can encode.
  std::vector<Lab> colours;
  for (size_t n = 0; n < compare; ++n) colours.push_back(EncodableLab(xyz[n]));
  std::vector<ColorRecord> harness(compare);
  for (size_t n = 0; n < compare; ++n) {
    for (uint16_t c = 0; c < channels; ++c) {
      harness[n].channels[c] = static_cast<uint16_t>(
          std::clamp(std::lround(values[n * channels + c] * 65535), 0L, 65535L));
    }
  }
  // The reference at the table's nodes, interpolated as the harness interpolates the table.
  std::vector<Lab> nodes;
  for (int i = 0; i < kRenderGrid; ++i) {
    for (int j = 0; j < kRenderGrid; ++j) {
      for (int k = 0; k < kRenderGrid; ++k) {
        nodes.push_back({NodeCode(i) * 100.0 / 255, NodeCode(j) - 128.0, NodeCode(k) - 128.0});
      }
    }
  }
  const std::vector<ColorRecord> atNodes = reference.Run(nodes);
  std::vector<ColorRecord> interpolated(compare);
  for (size_t n = 0; n < compare; ++n) {
    const double encoded[3] = {colours[n].l / 100, (colours[n].a + 128) / 255,
                               (colours[n].b + 128) / 255};
    int cell[3];
    double frac[3];
    for (int c = 0; c < 3; ++c) {
      const double f = encoded[c] * (kRenderGrid - 1);
      cell[c] = std::min(static_cast<int>(std::floor(f)), kRenderGrid - 2);
      frac[c] = f - cell[c];
    }
    for (uint16_t ch = 0; ch < channels; ++ch) {
      double sum = 0.0;
      for (int corner = 0; corner < 8; ++corner) {
        double w = 1.0;
        size_t at = 0;
        for (int c = 0; c < 3; ++c) {
          const int up = (corner >> (2 - c)) & 1;
          w *= up != 0 ? frac[c] : 1 - frac[c];
          at = at * kRenderGrid + static_cast<size_t>(cell[c] + up);
        }
        sum += w * std::lround(atNodes[at].channels[ch] / 257.0);
      }
      interpolated[n].channels[ch] =
          static_cast<uint16_t>(std::clamp(std::lround(sum / 255 * 65535), 0L, 65535L));
    }
  }

  const std::vector<Lab> fromHarness = back(harness);
  const std::vector<Lab> fromReference = back(reference.Run(colours));
  const std::vector<Lab> fromGrid = back(interpolated);
  size_t within = 0, gridWithin = 0;
  double worst = 0.0, gridWorst = 0.0, nodeWorst = 0.0;
  for (size_t n = 0; n < compare; ++n) {
    const double e = DeltaE76(fromHarness[n], fromReference[n]);
    if (e <= kRenderingDeltaE) ++within;
    worst = std::max(worst, e);
    const double g = DeltaE76(fromGrid[n], fromReference[n]);
    if (g <= kRenderingDeltaE) ++gridWithin;
    gridWorst = std::max(gridWorst, g);
    nodeWorst = std::max(nodeWorst, DeltaE76(fromHarness[n], fromGrid[n]));
  }
  std::printf(
      "intent %u (%s): %zu of %zu within dE76 %.0f, largest %.2f; the reference's nodes "
      "interpolated: %zu within, largest %.2f, from the harness at most %.2f\n",
      intent, ownList ? "own list" : (reference.labInput ? "Lab" : "XYZ"), within, compare,
      kRenderingDeltaE, worst, gridWithin, gridWorst, nodeWorst);
  // The table holds the reference's own values at its nodes.
  EXPECT_LE(nodeWorst, kRenderingNodeDeltaE) << "intent " << intent;
  // Where the 17-point Lab grid itself bends the reference by more (a table device linear in
  // XYZ, a wide-gamut matrix device, both at high chroma), the harness does as well as the
  // reference's own nodes interpolated; one colour may sit on the bound.
  const size_t bound = std::min(compare * 95 / 100, gridWithin > 0 ? gridWithin - 1 : 0);
  EXPECT_GE(within, bound) << "intent " << intent;
  EXPECT_LE(worst, kRenderingLargestDeltaE) << "intent " << intent;
}

// A dictionary of procedures against the library's own connection-space-to-device transform of
// the profile, on the 11-bit path: the 8-bit path holds linear light to 8 bits before the
// inverse curve, a step of up to 7 device counts where an L* or log curve is steep, while the
// interpreter interpolates the dictionary's byte lookups between their entries.
void CompareProcedureRendering(Context* ctx, ProfileRecord* profile, uint16_t intent,
                               const std::vector<std::vector<double>>& xyz, size_t compare,
                               const std::vector<double>& values, uint16_t channels) {
  // Printed numbers carry 6 digits.
  const double tolerance = 2.0 + 0.01;
  ASSERT_EQ(values.size(), xyz.size() * 3);
  ProfileMapping* mapping = nullptr;
  ASSERT_EQ(ORX_GetMappingFromProfile(ctx, profile, 3, intent, &mapping), ORX_OK);
  Xform xform(ctx);
  const OrxStatus created =
      ORX_CreateXform(ctx, &mapping, 1, &xform.transform, nullptr, nullptr, kXform11Bit);
  ORX_DisposeMapping(ctx, mapping);
  ASSERT_EQ(created, ORX_OK);
  // The XYZ colour records of the matrix/TRC path read 1.0 as 2047 x 32, those of the gray
  // path as 1023.5 x 32.
  const double xyzScale = channels == 1 ? 1023.5 * 32 : 2047.0 * 32;
  std::vector<ColorRecord> in(xyz.size());
  for (size_t n = 0; n < xyz.size(); ++n) {
    for (int c = 0; c < 3; ++c) {
      in[n].channels[c] =
          static_cast<uint16_t>(std::clamp(std::lround(xyz[n][c] * xyzScale), 0L, 65535L));
    }
  }
  const std::vector<ColorRecord> out = MatchAll(ctx, xform.transform, in);
  int compared = 0;
  for (size_t n = 0; n < compare; ++n) {
    bool inside = true;
    for (int c = 0; c < channels; ++c) {
      const double v = out[n].channels[c] / 257.0;
      if (v <= 2.0 || v >= 253.0) inside = false;
    }
    if (!inside) continue;
    ++compared;
    for (int c = 0; c < channels; ++c) {
      EXPECT_NEAR(values[3 * n + c] * 255.0, std::lround(out[n].channels[c] / 257.0), tolerance)
          << "XYZ " << xyz[n][0] << " " << xyz[n][1] << " " << xyz[n][2] << " channel " << c
          << " intent " << intent;
    }
  }
  EXPECT_GT(compared, 0);
}

TEST_P(PsGhostscript, RenderingDictionariesMapXyzAsTheLibraryDoes) {
  TestContext ctx;
  OpenedProfile profile(ctx, ReadFileBytes(GetParam()), ORX_MODE_READ_ONLY);
  if (profile.status() != ORX_OK) GTEST_SKIP() << "not opened";
  ProfileHeader header{};
  ASSERT_EQ(ORX_GetProfileInfo(ctx, profile, &header), ORX_OK);
  const uint16_t channels = Channels(header.colorSpace);
  // XYZ inside and outside the gamut, D50 white at (0.9642, 1, 0.8249).
  std::vector<std::vector<double>> xyz;
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      for (int k = 0; k <= 4; ++k) xyz.push_back({0.9642 * i / 4, 1.0 * j / 4, 0.8249 * k / 4});
    }
  }
  // Only run: beyond the device's colours (the last beyond white).
  const size_t compare = xyz.size();
  xyz.push_back({0.9, 0.1, 0.02});
  xyz.push_back({0.05, 0.5, 0.9});
  xyz.push_back({1.5, 1.6, 1.3});
  // The PQR matrix written in the head (column order), as rows.
  const double pqr[9] = {0.40024, 0.70760, -0.08081, -0.22630, 1.16532, 0.04570, 0.0, 0.0, 0.91822};
  TempDir dir;
  int done = 0;
  for (uint16_t intent = 1; intent <= 4; ++intent) {
    std::vector<std::string> outputs;
    bool sampled = false;
    for (uint32_t flag : {0u, 1u}) {
      uint32_t binary = flag;
      const PsAnswer crd = GetRendering(ctx, profile, intent, &binary);
      if (crd.status != ORX_OK) break;
      sampled = crd.text.find("/RenderTable ") != std::string::npos;
      std::string ps = "%!PS\n" + crd.text + "\n/crd exch def crd setcolorrendering\n";
      ps += "/pqrinv " + InverseColumns(pqr) + " def\n" + kHarness;
      for (const auto& v : xyz) ps += Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + " render\n";
      const std::string file = dir.File("crd.ps");
      ASSERT_TRUE(WriteText(file, ps));
      const GsRun run = RunGs(gs_, dir, {"-sDEVICE=nullpage", file});
      ASSERT_EQ(run.exitCode, 0) << run.output;
      ASSERT_EQ(run.output.find("Error"), std::string::npos) << run.output.substr(0, 2000);
      outputs.push_back(run.output);
    }
    if (outputs.size() != 2) continue;
    ++done;
    EXPECT_EQ(outputs[0], outputs[1]) << "hexadecimal and binary forms differ";
    const std::vector<double> values = Numbers(outputs[0]);
    if (sampled) {
      CompareSampledRendering(ctx, profile, intent, xyz, compare, values, channels);
      continue;
    }
    CompareProcedureRendering(ctx, profile, intent, xyz, compare, values, channels);
  }
  if (done == 0) GTEST_SKIP() << "no rendering dictionary generated";
}

std::vector<std::string> DeviceProfiles() {
  std::vector<std::string> out;
  for (const std::string& path : InstalledProfiles()) {
    const Bytes bytes = ReadFileBytes(path);
    if (bytes.size() < 20) continue;
    const uint32_t cls = GetBe32(bytes, 12);
    if (cls == Sig4("mntr") || cls == Sig4("prtr") || cls == Sig4("scnr")) out.push_back(path);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Profiles, PsGhostscript, ::testing::ValuesIn(DeviceProfiles()),
                         ProfileTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PsGhostscript);

}  // namespace
