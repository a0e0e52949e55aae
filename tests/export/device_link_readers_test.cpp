// Saved links read by independent readers: Argyll's iccdump and icclu and Little CMS's
// transicc as black boxes in every configuration, Little CMS's library in 64-bit builds; and
// the values of links over installed profiles against Little CMS's own transform of the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "device_link_fixture.h"
#include "frame/library_api.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace orx::test {
namespace {

// One sequence of profiles, source first and destination last, with the bounds its link must keep.
struct ChainCase {
  const char* name;
  std::vector<std::string> paths;
  // Bounds of the link's grid against Little CMS's own transform of the chain sampled on
  // the same grid, in counts of 255: 95th percentile and maximum. The proofed chain, whose
  // middle profile goes to its device space and back, is where the two engines part most.
  double p95, max;
};

// The paths may name profiles that are not on the machine; the tests pass over such a chain as a
// whole.
std::vector<ChainCase> Chains() {
  return {
      {"sRGB to CMYK", {kLinkSrgb, kLinkCmyk}, 4.1, 16.8},
      {"CMYK to CMYK", {kLinkCmyk, kLinkPsCmyk}, 3.5, 10.2},
      {"sRGB to Adobe RGB", {kLinkSrgb, kLinkAdobe}, 1.6, 6.1},
      {"sRGB proofed on CMYK to Adobe RGB", {kLinkSrgb, kLinkCmyk, kLinkAdobe}, 12.0, 22.0},
      {"five profiles",
       {kArgyllRef + "sRGB.icm", kLinkAdobe, kLinkCmyk, kArgyllRef + "ProPhoto.icm", kLinkPsCmyk},
       3.5,
       9.6},
  };
}

bool AllInstalled(const std::vector<std::string>& paths) {
  return std::all_of(paths.begin(), paths.end(), Installed);
}

// The shell's own lookup decides: "command -v" exits with 0 when the name can be run.
bool HaveTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a command with text on its standard input; its standard output and error.
std::string RunTool(const std::string& command, const std::string& input, const std::string& dir) {
  // The input goes through a file because popen gives a pipe in one direction only, and feeding a
  // tool while reading from it could block both sides. The command and file names are put between
  // single quotes, so the directory's path must not contain one.
  const std::string in = dir + "/tool-input.txt";
  FILE* f = std::fopen(in.c_str(), "w");
  if (f == nullptr) return "";
  std::fputs(input.c_str(), f);
  std::fclose(f);
  // Standard error is joined to the output so that the tools' warnings reach the caller's checks.
  FILE* p = popen((command + " < '" + in + "' 2>&1").c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  // The exit status is not passed on. Callers notice a failed run by the number of tags or values
  // in the text.
  pclose(p);
  return out;
}

// Keeps a word only if strtod consumes all of it: "0.25" counts, while "[RGB]" or "12," does not.
// Labels and punctuation between the tools' values therefore drop out.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    char* end = nullptr;
    const double d = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') v.push_back(d);
  }
  return v;
}

// 1,000 fixed colours of n channels in 0 to 1.
std::vector<std::vector<double>> FixedColours(uint32_t n, uint32_t count = 1000) {
  std::vector<std::vector<double>> colours;
  // The fixed seed gives the same colours on each run, and the unsigned product wraps at 32 bits.
  // The lowest eight bits are dropped because they repeat with short periods in such a generator.
  // The first state is 3554416254; shifted by 8 and taken modulo 10001 it leaves 3050, so the
  // first value is 0.305. Both 0 and 1 can occur.
  uint32_t state = 12345;
  for (uint32_t i = 0; i < count; ++i) {
    std::vector<double> c;
    for (uint32_t k = 0; k < n; ++k) {
      state = state * 1103515245u + 12345u;
      c.push_back(((state >> 8) % 10001) / 10000.0);
    }
    colours.push_back(c);
  }
  return colours;
}

class LinkReaders : public ::testing::Test {
 protected:
  LinkDirectory dir_;
  TestContext ctx_;
};

// Checks the saved file in two ways: iccdump must walk through all its tags without an unexpected
// complaint, and icclu and transicc must find nearly the same colours through it.
TEST_F(LinkReaders, ArgyllReadsEveryTagAndBothToolsAgreeThroughTheLink) {
  if (!HaveTool("iccdump") || !HaveTool("icclu") || !HaveTool("transicc")) {
    GTEST_SKIP() << "Argyll's iccdump and icclu and Little CMS's transicc are needed";
  }
  for (const ChainCase& chainCase : Chains()) {
    if (!AllInstalled(chainCase.paths)) continue;
    for (uint32_t flags : {0u, 16u}) {
      SCOPED_TRACE(testing::Message() << chainCase.name << " flags " << flags);
      Chain chain(ctx_, chainCase.paths);
      ASSERT_EQ(chain.status(), ORX_OK);
      Link link(ctx_, chain, 1, flags);
      ASSERT_EQ(link.status(), ORX_OK);
      const std::string path = dir_.File("link.icc");
      const Bytes file = link.Save(path);
      const IccFileView view(file);
      ASSERT_TRUE(view.ok);

      const std::string dump = RunTool("iccdump -v3 '" + path + "'", "", dir_.path());
      // Argyll refuses 'mluc' descriptions in a version-2 profile's 'pseq': only those, from
      // version-4 sources, may go unread.
      bool version4Source = false;
      for (const std::string& source : chainCase.paths) {
        // Byte 8 of an ICC header is the major version. One version-4 source anywhere in the chain
        // is enough to allow the 'mluc' complaint.
        version4Source = version4Source || ReadFileBytes(source).at(8) == 4;
      }
      std::istringstream lines(dump);
      // The section follows the scan: it takes the text from the first quote of the latest "sig"
      // line, quotes included, so a complaint is judged by the tag it appears under. Lines before
      // the first tag belong to "header".
      std::string section = "header";
      size_t sections = 0;
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("tag ", 0) == 0) ++sections;
        if (line.find("sig      '") != std::string::npos) section = line.substr(line.find('\''));
        // The lowered copy serves only the search for complaint words; the tag and type names are
        // matched in the line as printed.
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const bool complaint = lower.find("warning") != std::string::npos ||
                               lower.find("error") != std::string::npos ||
                               lower.find("unable to read") != std::string::npos;
        const bool allowed =
            version4Source && section == "'pseq'" && line.find("mluc") != std::string::npos;
        EXPECT_TRUE(!complaint || allowed) << section << ": " << line;
      }
      // Equal counts show that the dump reached each entry of the tag table and did not stop
      // early.
      EXPECT_EQ(sections, view.tags.size());
      // Offset 16 of the header holds the input colour space. Offset 20 is the connection space in
      // other profiles, but in a device link it holds the output colour space. The chains here end
      // in RGB or CMYK, so whatever is not CMYK has three channels.
      const uint32_t nIn = GetBe32(file, 16) == Sig4("CMYK") ? 4 : 3;
      const uint32_t nOut = GetBe32(file, 20) == Sig4("CMYK") ? 4 : 3;
      std::string argyllIn, lcmsIn;
      const auto colours = FixedColours(nIn, 200);
      // Each tool gets the same colours in its own units: icclu 0 to 1, transicc 0 to 100 for CMYK
      // and 0 to 255 for RGB. A channel of 0.305 is written as 0.305 for icclu and as 30.5 or
      // 77.775 for transicc.
      for (const auto& c : colours) {
        for (double v : c) {
          argyllIn += std::to_string(v) + " ";
          lcmsIn += std::to_string(nIn == 4 ? v * 100 : v * 255) + " ";
        }
        argyllIn += "\n";
        lcmsIn += "\n";
      }
      const std::vector<double> argyll =
          Numbers(RunTool("icclu -v0 -ff -ip '" + path + "'", argyllIn, dir_.path()));
      const std::vector<double> lcms =
          Numbers(RunTool("transicc -n -l '" + path + "'", lcmsIn, dir_.path()));
      // icclu must print exactly one number per output channel and colour, since its values are
      // matched by position from the start.
      ASSERT_EQ(argyll.size(), colours.size() * nOut);
      // Without this check the subtraction below could wrap round to a huge offset.
      ASSERT_GE(lcms.size(), colours.size() * nOut);
      // transicc's own banner has no numbers; its values are the last ones.
      const size_t skip = lcms.size() - colours.size() * nOut;
      double worst = 0;
      for (size_t i = 0; i < argyll.size(); ++i) {
        // The scale follows the output space here, where the input above followed the input space.
        // The difference is then expressed in counts of 255.
        const double l = lcms[skip + i] / (nOut == 4 ? 100.0 : 255.0);
        worst = std::max(worst, std::fabs(argyll[i] - l) * 255);
      }
      // The two readers interpolate a 4-input table by different schemes.
      EXPECT_LE(worst, nIn == 4 ? 2.5 : 1.0);
      std::printf("[ figures  ] %-36s flags %2u: icclu against transicc max %.2f\n", chainCase.name,
                  flags, worst);
    }
  }
}

#ifdef ORX_HAVE_LCMS2

// A missing text gives an empty string, so a tag absent from a source compares equal to an empty
// entry in the link's sequence.
std::string MluText(cmsMLU* mlu) {
  if (mlu == nullptr) return "";
  char text[512] = {};
  cmsMLUgetASCII(mlu, "en", "US", text, sizeof text);
  return text;
}

// Sixteen bits per channel, interleaved; a count other than 4 is taken as RGB.
cmsUInt32Number Format(uint32_t channels) { return channels == 4 ? TYPE_CMYK_16 : TYPE_RGB_16; }

// 95th percentile and maximum of a list of errors.
std::pair<double, double> Figures(std::vector<double> errors) {
  // The list came by value, so sorting leaves the caller's order alone. The percentile is the
  // element at 0.95 (n - 1), rounded down: 1,000 CMYK results give 4,000 errors and index 3799.
  // The empty case returns first because n - 1 would wrap.
  std::sort(errors.begin(), errors.end());
  if (errors.empty()) return {0, 0};
  return {errors[static_cast<size_t>(0.95 * (errors.size() - 1))], errors.back()};
}

// One chain's link against Little CMS. The figures are noted on the way.
struct Measured {
  // All the figures are in counts of 255, whatever the table's own width.
  double nodeP95 = 0, nodeMax = 0;    // link grid against Little CMS's own chain at the nodes
  double throughMax = 0;              // Little CMS through the link against the library's chain
  double fixedP95 = 0, fixedMax = 0;  // on 1,000 colours, through the link against the chain
};

// Makes and saves the link, then sets up three routes for the same colours: Little CMS over the
// source profiles, Little CMS through the saved link, and the library over the chain. Expectations
// are used because a fatal assertion cannot stand in a function that returns a value; an early
// return leaves the remaining figures at 0.
Measured MeasureChain(Context* context, const LinkDirectory& dir, const ChainCase& chainCase,
                      uint32_t flags) {
  Measured m;
  Chain chain(context, chainCase.paths);
  EXPECT_EQ(chain.status(), ORX_OK);
  Link link(context, chain, 1, flags);
  EXPECT_EQ(link.status(), ORX_OK);
  if (link.get() == nullptr) return m;
  const std::string path = dir.File("values.icc");
  const Bytes file = link.Save(path);
  const IccFileView view(file);
  const Bytes a2b0 = view.Body(Sig4("A2B0"));
  const bool lut16 = GetBe32(a2b0, 0) == Sig4("mft2");
  const uint32_t nIn = a2b0[8];
  const uint32_t nOut = a2b0[9];
  const uint32_t g = a2b0[10];
  // The grid follows the header and the input curves, which have 256 entries per channel of two
  // bytes or one. With three inputs it starts at byte 52 + 1536 = 1588 in an 'mft2' table and at
  // 48 + 768 = 816 in an 'mft1' table.
  const uint32_t head = lut16 ? 52 + 512 * nIn : 48 + 256 * nIn;

  // Little CMS's own transform of the chain: the same intents (perceptual), no optimisation.
  // A middle profile without preview tables goes to its device space and back, so it stands
  // twice in the list.
  std::vector<cmsHPROFILE> profiles;
  for (size_t i = 0; i < chainCase.paths.size(); ++i) {
    // Three paths give four handles and five give eight. Each repeat is opened anew, so each
    // handle is closed once at the end.
    const bool middle = i != 0 && i + 1 != chainCase.paths.size();
    for (int k = 0; k < (middle ? 2 : 1); ++k) {
      profiles.push_back(cmsOpenProfileFromFile(chainCase.paths[i].c_str(), "r"));
    }
  }
  // The transform reads one entry of each array per handle, so the arrays take their size after
  // the middle profiles have been doubled.
  std::vector<cmsUInt32Number> intents(profiles.size(), INTENT_PERCEPTUAL);
  std::vector<cmsBool> bpc(profiles.size(), FALSE);
  std::vector<cmsFloat64Number> adaptation(profiles.size(), 1.0);
  cmsHTRANSFORM own =
      cmsCreateExtendedTransform(nullptr, static_cast<cmsUInt32Number>(profiles.size()),
                                 profiles.data(), bpc.data(), intents.data(), adaptation.data(),
                                 nullptr, 0, Format(nIn), Format(nOut), cmsFLAGS_NOOPTIMIZE);
  cmsHPROFILE saved = cmsOpenProfileFromFile(path.c_str(), "r");
  // A device link already holds both ends, so there is no second profile to give.
  cmsHTRANSFORM through = cmsCreateTransform(saved, Format(nIn), nullptr, Format(nOut),
                                             INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  EXPECT_NE(own, nullptr);
  EXPECT_NE(through, nullptr);
  Xform library(context,
                ChainXform(context, chain, std::vector<uint32_t>(chain.count(), 1), flags));
  if (own == nullptr || through == nullptr || library.get() == nullptr) return m;

  // The nodes, at the coordinates the sampler used.
  const bool bits11 = lut16 && (flags & 16) != 0;
  const uint32_t top = bits11 ? 2047 : 255;
  // The step divides one more than the top value, so the last node overshoots and is clamped
  // below. With 17 points the 8-bit step is 256 / 16 = 16 and node 16 gives 256, held to 255; the
  // 11-bit step is 2048 / 16 = 128 and the last node is held to 2047.
  const uint32_t step = (top + 1) / (g - 1);
  uint64_t points = 1;
  for (uint32_t i = 0; i < nIn; ++i) points *= g;
  std::vector<double> nodeErrors, throughErrors;
  std::vector<ColorRecord> libraryIn;
  std::vector<std::array<uint16_t, 4>> lcmsOwn, lcmsThrough;
  for (uint64_t p = 0; p < points; ++p) {
    uint16_t in[4] = {};
    ColorRecord record{};
    uint64_t rest = p;
    // Takes p apart as a number in base g, last input first, because the last input varies fastest
    // in the table. With g = 17, p = 290 gives nodes 1, 0, 1, which are the 8-bit coordinates 16,
    // 0, 16.
    for (int i = static_cast<int>(nIn) - 1; i >= 0; --i) {
      const uint32_t c = std::min<uint32_t>(static_cast<uint32_t>(rest % g) * step, top);
      rest /= g;
      // Little CMS gets the coordinate scaled to 16 bits, the library gets it widened by repeating
      // its bits. For 8 bits the two are equal, 16 giving 4112 both ways.
      in[i] = static_cast<uint16_t>(std::lround(c * 65535.0 / top));
      record.channels[i] =
          bits11 ? static_cast<uint16_t>((c << 5) | (c >> 6)) : static_cast<uint16_t>(c * 257);
    }
    std::array<uint16_t, 4> a{}, b{};
    cmsDoTransform(own, in, a.data(), 1);
    cmsDoTransform(through, in, b.data(), 1);
    lcmsOwn.push_back(a);
    lcmsThrough.push_back(b);
    // The inputs are gathered in node order and converted together after the loop, so index p
    // means the same node in all the lists.
    libraryIn.push_back(record);
    for (uint32_t o = 0; o < nOut; ++o) {
      // Node p has nOut consecutive entries. The 16-bit ones are big-endian and are divided by
      // 257, which takes 65535 to 255.
      const double v =
          lut16 ? GetBe16(a2b0, head + 2 * (p * nOut + o)) / 257.0 : a2b0[head + p * nOut + o];
      nodeErrors.push_back(std::fabs(v - a[o] / 257.0));
    }
  }
  const std::vector<ColorRecord> libraryOut = Convert(context, library.get(), libraryIn);
  for (size_t p = 0; p < libraryOut.size(); ++p) {
    for (uint32_t o = 0; o < nOut; ++o) {
      throughErrors.push_back(
          std::fabs(lcmsThrough[p][o] / 257.0 - libraryOut[p].channels[o] / 257.0));
    }
  }
  std::tie(m.nodeP95, m.nodeMax) = Figures(nodeErrors);
  m.throughMax = Figures(throughErrors).second;

  std::vector<double> fixedErrors;
  for (const auto& c : FixedColours(nIn)) {
    uint16_t in[4] = {};
    // These colours fall mostly between nodes, so their errors include the interpolation that the
    // comparison at the nodes leaves out.
    for (uint32_t i = 0; i < nIn; ++i) in[i] = static_cast<uint16_t>(std::lround(c[i] * 65535));
    std::array<uint16_t, 4> a{}, b{};
    cmsDoTransform(own, in, a.data(), 1);
    cmsDoTransform(through, in, b.data(), 1);
    // The 16-bit operands are promoted to int, so a negative difference does not wrap before fabs.
    for (uint32_t o = 0; o < nOut; ++o) fixedErrors.push_back(std::fabs(a[o] - b[o]) / 257.0);
  }
  std::tie(m.fixedP95, m.fixedMax) = Figures(fixedErrors);
  cmsDeleteTransform(own);
  cmsDeleteTransform(through);
  cmsCloseProfile(saved);
  for (cmsHPROFILE p : profiles) cmsCloseProfile(p);
  return m;
}

// Checks the link's header against the two ends of the chain, and each entry of its sequence tag
// against the header and tags of the profile at the same place.
TEST_F(LinkReaders, LittleCmsOpensEverySavedLinkAndItsSequence) {
  for (const ChainCase& chainCase : Chains()) {
    if (!AllInstalled(chainCase.paths)) continue;
    for (uint32_t flags : {0u, 16u}) {
      SCOPED_TRACE(testing::Message() << chainCase.name << " flags " << flags);
      Chain chain(ctx_, chainCase.paths);
      ASSERT_EQ(chain.status(), ORX_OK);
      Link link(ctx_, chain, 1, flags);
      ASSERT_EQ(link.status(), ORX_OK);
      const std::string path = dir_.File("lcms.icc");
      (void)link.Save(path);
      cmsHPROFILE saved = cmsOpenProfileFromFile(path.c_str(), "r");
      ASSERT_NE(saved, nullptr);
      cmsHPROFILE first = cmsOpenProfileFromFile(chainCase.paths.front().c_str(), "r");
      cmsHPROFILE last = cmsOpenProfileFromFile(chainCase.paths.back().c_str(), "r");
      EXPECT_EQ(cmsGetDeviceClass(saved), cmsSigLinkClass);
      EXPECT_EQ(cmsGetColorSpace(saved), cmsGetColorSpace(first));
      // A link's connection space field must name the device space of the last profile, not Lab or
      // XYZ.
      EXPECT_EQ(cmsGetPCS(saved), cmsGetColorSpace(last));
      EXPECT_NE(cmsReadTag(saved, cmsSigAToB0Tag), nullptr);
      cmsCloseProfile(first);
      cmsCloseProfile(last);
      // The sequence belongs to the open profile, so saved is closed only after the last entry has
      // been compared.
      auto* seq = static_cast<cmsSEQ*>(cmsReadTag(saved, cmsSigProfileSequenceDescTag));
      ASSERT_NE(seq, nullptr);
      // The loop indexes the paths by the sequence's own count, so a different count must end the
      // test here.
      ASSERT_EQ(seq->n, chainCase.paths.size());
      for (uint32_t i = 0; i < seq->n; ++i) {
        cmsHPROFILE source = cmsOpenProfileFromFile(chainCase.paths[i].c_str(), "r");
        EXPECT_EQ(seq->seq[i].deviceMfg, cmsGetHeaderManufacturer(source)) << i;
        EXPECT_EQ(seq->seq[i].deviceModel, cmsGetHeaderModel(source)) << i;
        auto* technology =
            static_cast<cmsTechnologySignature*>(cmsReadTag(source, cmsSigTechnologyTag));
        // The technology tag is optional; for a source without one the sequence must hold 0.
        EXPECT_EQ(seq->seq[i].technology, technology != nullptr ? *technology : 0) << i;
        EXPECT_EQ(MluText(seq->seq[i].Manufacturer),
                  MluText(static_cast<cmsMLU*>(cmsReadTag(source, cmsSigDeviceMfgDescTag))))
            << i;
        EXPECT_EQ(MluText(seq->seq[i].Model),
                  MluText(static_cast<cmsMLU*>(cmsReadTag(source, cmsSigDeviceModelDescTag))))
            << i;
        cmsCloseProfile(source);
      }
      cmsCloseProfile(saved);
    }
  }
}

// Holds each link to its chain's bounds at the nodes, and to wider ones for colours between them.
TEST_F(LinkReaders, ValuesAgainstLittleCmsOwnTransformOfTheChain) {
  for (const ChainCase& chainCase : Chains()) {
    if (!AllInstalled(chainCase.paths)) continue;
    for (uint32_t flags : {0u, 16u}) {
      SCOPED_TRACE(testing::Message() << chainCase.name << " flags " << flags);
      const Measured m = MeasureChain(ctx_, dir_, chainCase, flags);
      // Printed before the checks, so the measured figures are there to read beside a bound that
      // was exceeded.
      std::printf(
          "[ figures  ] %-36s flags %2u: nodes p95 %.1f max %.1f; through the link "
          "max %.1f; 1,000 colours p95 %.1f max %.1f\n",
          chainCase.name, flags, m.nodeP95, m.nodeMax, m.throughMax, m.fixedP95, m.fixedMax);
      EXPECT_LE(m.nodeP95, chainCase.p95);
      EXPECT_LE(m.nodeMax, chainCase.max);
      // An 'mft1' grid's nodes stand at 16 k with an uneven top step (240 to 255), where a
      // reader of the table puts them at 255 k / 16: between them it interpolates.
      EXPECT_LE(m.throughMax, flags == 0 ? 2.5 : 1.0);
      // Interpolation adds to the error at the nodes, hence half as much again and one count more.
      // For sRGB to CMYK, 4.1 and 16.8 become 7.15 and 26.2.
      EXPECT_LE(m.fixedP95, 1.5 * chainCase.p95 + 1.0);
      EXPECT_LE(m.fixedMax, 1.5 * chainCase.max + 1.0);
    }
  }
}

#endif

}  // namespace
}  // namespace orx::test
