// Generated colour space arrays and rendering dictionaries: golden texts of crafted profiles,
// size queries that match the copy, the rules every text keeps, and clean failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/ps2.h"
#include "export/ps2_test_util.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/compile.h"

using namespace orx;
using namespace orx::test;

namespace {

// Generated lines end in a bare carriage return. The strings below are built from this one at
// start-up, so it has to stay defined above them.
const std::string kCr = "\r";

// A pure-gamma RGB monitor with a D50 white, gamma 2.19921875 (0x0233).
IccProfile PureGammaRgb(uint32_t deviceClass = Sig4("mntr"),
                        const Bytes& white = XyzBody(0xF6D6, 0x10000, 0xD32D)) {
  // A curve with one entry is a gamma in 8.8 fixed point. The default white is in 16.16: 0xF6D6 /
  // 65536 is 0.9642 and 0xD32D / 65536 is 0.8249, the numbers the texts print as WhitePoint.
  return MatrixTrcMonitor(CurveBody({0x0233}), white, deviceClass);
}

// The gamma 0x01CD is 461 / 256 = 1.80078125. Decoding prints it as 1.80078 and encoding prints
// its inverse, 256 / 461, as 0.55531.
IccProfile PureGammaGray(uint32_t deviceClass = Sig4("mntr")) {
  IccProfile p(deviceClass, Sig4("GRAY"), Sig4("XYZ "));
  p.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D)).Tag("kTRC", CurveBody({0x01CD}));
  return p;
}

// The match is byte for byte, including spaces: the CreationDate line has none before its carriage
// return, the others do. Each TransformPQR procedure finds the source white, the source black, the
// destination white, the destination black and the value on the stack. It divides by the source
// white's component and multiplies by the destination's, then drops the four arrays. Indices 3, 4
// and 5 pick P, Q and R, which follow X, Y and Z in those arrays.
const std::string kCrdHead =
    "/ColorRenderingType 1 def " + kCr + "/CreationDate (20240203090507) def" + kCr +
    "/WhitePoint [ 0.9642 1.0 0.8249 ] def " + kCr +
    "/MatrixPQR [ 0.40024 -0.22630 0.0 0.70760 1.16532 0.0 -0.08081 0.04570 0.91822 ] def " + kCr +
    "/TransformPQR [ { 4 index 3 get div 2 index 3 get mul 4 {exch pop} repeat } bind " + kCr +
    " { 4 index 4 get div 2 index 4 get mul 4 {exch pop} repeat } bind " + kCr +
    " { 4 index 5 get div 2 index 5 get mul 4 {exch pop} repeat } bind ] def " + kCr +
    "/RangePQR [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def " + kCr;
const std::string kRange = "/RangeLMN [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def " + kCr;

TEST(PsGenerate, PureGammaRgbGivesProcedures) {
  TestContext ctx;
  OpenedProfile profile(ctx, PureGammaRgb().Build(), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  // Binary output is asked for, yet the answer must be 0, because a text made of procedures holds
  // no table to write in binary.
  uint32_t binary = 1;
  const PsAnswer csa = GetColorSpace(ctx, profile, &binary);
  ASSERT_EQ(csa.status, ORX_OK);
  EXPECT_EQ(binary, 0u);
  // Numbers are cut after five decimals, not rounded: 2.19921875 would round to 2.19922.
  const std::string decode = "{ 2.19921 exp } bind ";
  // The dictionary size of 4 matches the entries that follow: WhitePoint, DecodeABC, MatrixABC and
  // RangeLMN. The matrix is written one colorant after another, so its first three numbers are the
  // X, Y and Z of red. Trailing zeros are dropped, as in 0.0606.
  EXPECT_EQ(csa.text, "[ /CIEBasedABC 4 dict dup begin " + kCr +
                          "/WhitePoint [ 0.9642 1.0 0.8249 ] def " + kCr + "/DecodeABC [ " +
                          decode + decode + decode + "] def " + kCr +
                          "/MatrixABC [ 0.43605 0.22248 0.01392 0.38507 0.71695 0.09704 0.14306 "
                          "0.0606 0.71393 ] def " +
                          kCr + kRange + "end ] ");

  binary = 1;
  const PsAnswer crd = GetRendering(ctx, profile, 1, &binary);
  ASSERT_EQ(crd.status, ORX_OK);
  EXPECT_EQ(binary, 0u);
  // The exponent is 256 / 563, the inverse of the gamma. Negative values are set to 0 first
  // because PostScript's exp has no real result for a negative base with a fractional exponent.
  const std::string encode = "{ dup 0.0 lt { pop 0.0 } if 0.4547 exp } bind ";
  // The nine entries are the six of the shared head plus MatrixABC, RangeLMN and EncodeABC. The
  // matrix is the inverse of the one in the colour space array, so adding an entry means raising
  // the dictionary size and changing one matrix means changing the other.
  EXPECT_EQ(crd.text, "9 dict dup begin " + kCr + kCrdHead +
                          "/MatrixABC [ 3.13391 -0.9786 0.07189 -1.61682 1.91588 -0.22888 "
                          "-0.49074 0.03345 1.4057 ] def " +
                          kCr + kRange + "/EncodeABC [ " + encode + encode + encode + "] def " +
                          kCr + "end ");
}

TEST(PsGenerate, PureGammaGrayGivesCieBasedA) {
  TestContext ctx;
  OpenedProfile profile(ctx, PureGammaGray().Build(), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  const PsAnswer csa = GetColorSpace(ctx, profile, nullptr);
  ASSERT_EQ(csa.status, ORX_OK);
  // DecodeA is a single procedure, not an array of three. MatrixA repeats the white point, so a
  // decoded gray of 1 lands exactly on white.
  EXPECT_EQ(csa.text, "[ /CIEBasedA 4 dict dup begin " + kCr +
                          "/WhitePoint [ 0.9642 1.0 0.8249 ] def " + kCr +
                          "/DecodeA { 1.80078 exp } bind def " + kCr +
                          "/MatrixA [ 0.9642 1.0 0.8249 ] def " + kCr + kRange + "end ] ");
  const PsAnswer crd = GetRendering(ctx, profile, 2, nullptr);
  ASSERT_EQ(crd.status, ORX_OK);
  const std::string encode = "{ dup 0.0 lt { pop 0.0 } if 0.55531 exp } bind ";
  // The middle three ones feed Y to all of A, B and C, while X and Z are multiplied by zero. All
  // three outputs thus carry the same gray, which is why the same encoding appears three times.
  EXPECT_EQ(crd.text, "9 dict dup begin " + kCr + kCrdHead +
                          "/MatrixABC [0.0 0.0 0.0 1.0 1.0 1.0 0.0 0.0 0.0] def " + kCr + kRange +
                          "/EncodeABC [ " + encode + encode + encode + "] def " + kCr + "end ");
}

TEST(PsGenerate, CreationDatesOfTwoAndFourDigitYears) {
  TestContext ctx;
  const struct {
    // Two-digit years below 90 belong to the 2000s and those from 90 to 99 to the 1900s, with 89
    // and 90 testing the boundary. A four-digit year such as 1000 is written as it stands.
    uint16_t year;
    const char* text;
  } kCases[] = {{2005, "20050307140509"}, {99, "19990307140509"}, {5, "20050307140509"},
                {89, "20890307140509"},   {90, "19900307140509"}, {1000, "10000307140509"}};
  for (const auto& c : kCases) {
    IccProfile p = PureGammaRgb();
    // The header order is year, month, day, hour, minute, second; the text pads each part after
    // the year to two digits.
    const uint16_t date[6] = {c.year, 3, 7, 14, 5, 9};
    std::copy(date, date + 6, p.dateTime);
    OpenedProfile profile(ctx, p.Build(), ORX_MODE_READ_ONLY);
    const PsAnswer crd = GetRendering(ctx, profile, 1, nullptr);
    ASSERT_EQ(crd.status, ORX_OK);
    EXPECT_NE(crd.text.find(std::string("/CreationDate (") + c.text + ") def\r"), std::string::npos)
        << c.year;
  }
}

TEST(PsGenerate, ParametricCurvesTruncateTheirNumbers) {
  // Kind 3 with g 2.4, a 0.9479, b 0.0521, c 0.0774, d 0.04045 as the nearest s15Fixed16
  // numbers (0.947906, 0.052093, 0.077392, 0.040451): written truncated.
  TestContext ctx;
  // 2.4 is stored as 157286 / 65536 = 2.399994, which is why the expected text has 2.39999 and not
  // 2.4.
  const Bytes para = ParametricBody(3, {S15Fixed16(2.4), S15Fixed16(0.9479), S15Fixed16(0.0521),
                                        S15Fixed16(0.0774), S15Fixed16(0.04045)});
  OpenedProfile profile(ctx, MatrixTrcMonitor(para).Build(), ORX_MODE_READ_ONLY);
  const PsAnswer csa = GetColorSpace(ctx, profile, nullptr);
  ASSERT_EQ(csa.status, ORX_OK);
  // Above the threshold d the curve is (a x + b) to the power g, below it c x. The doubled space
  // before the closing brace is part of the text.
  const std::string curve =
      "{ dup 0.04045 ge { 0.9479 mul 0.05209 add 2.39999 exp  }{ 0.07739 mul } ifelse } bind ";
  EXPECT_NE(csa.text.find("/DecodeABC [ " + curve + curve + curve + "] def \r"), std::string::npos)
      << Visible(csa.text);
  const PsAnswer crd = GetRendering(ctx, profile, 1, nullptr);
  ASSERT_EQ(crd.status, ORX_OK);
  // The encoding inverts both branches: subtract b and divide by a after taking the root 1/g, or
  // divide by c. Its threshold is c times d, 0.077392 * 0.040451 = 0.00313, the point where the
  // linear part ends.
  EXPECT_NE(crd.text.find("/EncodeABC [ { dup 0.00313 ge { 0.41666 exp 0.05209 sub 0.9479 div "
                          " }{ 0.07739 div } ifelse } bind "),
            std::string::npos)
      << Visible(crd.text);
}

TEST(PsGenerate, AParametricCurveWithoutATextIsRefused) {
  // Kind 1 with a = 0: its threshold -b/a is not a number PostScript can hold.
  TestContext ctx;
  const Bytes para = ParametricBody(1, {S15Fixed16(2.2), 0, S15Fixed16(0.1)});
  OpenedProfile profile(ctx, MatrixTrcMonitor(para).Build(), ORX_MODE_READ_ONLY);
  // The refusal must give back whatever the generator had allocated by then, and must leave both
  // the buffer and the size word alone.
  const size_t opened = ctx.liveBlocks();
  char buffer[16] = "untouched";
  uint32_t size = sizeof buffer;
  EXPECT_EQ(ORX_GetPS2ColorSpace(ctx, profile, buffer, &size, nullptr), ORX_ERR_BAD_PROFILE);
  EXPECT_EQ(size, sizeof buffer);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(ctx.liveBlocks(), opened);
}

TEST(PsGenerate, GeneratorsUnderFailingAllocations) {
  TestContext ctx;
  OpenedProfile rgb(ctx, PureGammaRgb().Build(), ORX_MODE_READ_ONLY);
  // Making the gray profile a printer covers a second device class along with the second colour
  // space.
  OpenedProfile gray(ctx, PureGammaGray(Sig4("prtr")).Build(), ORX_MODE_READ_ONLY);
  for (ProfileRecord* p : {rgb.get(), gray.get()}) {
    ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
      uint8_t* text = nullptr;
      uint32_t length = 0;
      OrxStatus s = GeneratePSColorSpace(c, p, &text, &length, nullptr);
      // A failed generator must hand back a null text, since the caller has no valid block to
      // release. The free call below runs either way and so is also given null.
      EXPECT_TRUE(s == ORX_OK || text == nullptr);
      FreePSText(c, text);
      if (s != ORX_OK) return s;
      // The variable may still hold the address just freed, so a failing generator has to set it
      // to null itself; otherwise the next check fails and the block would be released twice.
      s = GeneratePSColorRendering(c, p, 3, &text, &length, nullptr);
      EXPECT_TRUE(s == ORX_OK || text == nullptr);
      FreePSText(c, text);
      return s;
    });
  }
}

// Every installed device profile: whatever path it takes, the size asked equals the bytes
// then copied, no text holds a line feed or a NUL outside binary tokens, and a failure leaves
// the outputs alone.
class PsInstalled : public ::testing::TestWithParam<std::string> {};

TEST_P(PsInstalled, SizesMatchAndTextsKeepTheirConventions) {
  TestContext ctx;
  OpenedProfile profile(ctx, ReadFileBytes(GetParam()), ORX_MODE_READ_ONLY);
  // Profiles the library declines to open are skipped, not failed, because the installed set
  // differs from machine to machine.
  if (profile.status() != ORX_OK) GTEST_SKIP() << "not opened: " << profile.status();
  const size_t opened = ctx.liveBlocks();
  // Intent 0 is not passed to the library; it stands for the colour space array, so that one loop
  // covers both kinds of text.
  for (uint16_t intent = 0; intent <= 4; ++intent) {
    for (uint32_t flag : {0u, 1u, 2u}) {
      // The size query and the copy each get their own flag word, both starting at the request, so
      // that their answers can be compared.
      uint32_t sizeBinary = flag;
      uint32_t copyBinary = flag;
      const PsAnswer a = intent == 0 ? GetColorSpace(ctx, profile, &sizeBinary, &copyBinary)
                                     : GetRendering(ctx, profile, intent, &sizeBinary, &copyBinary);
      if (a.status != ORX_OK) continue;  // the size query and the copy agreed on it
      EXPECT_EQ(sizeBinary, copyBinary);
      // The plain text rules are applied when the answer is 0, since binary tokens may contain any
      // byte, line feeds and NULs included.
      if (copyBinary == 0) {
        ExpectPlainText(a.text);
      }
      // A request of 1 is the only one here that may yield binary output; 2 must be answered with
      // 0, as a request for plain text is.
      if (flag != 1) {
        EXPECT_EQ(copyBinary, 0u);
      }
    }
  }
  EXPECT_EQ(ctx.liveBlocks(), opened);
}

INSTANTIATE_TEST_SUITE_P(Profiles, PsInstalled, ::testing::ValuesIn(InstalledProfiles()),
                         ProfileTestName);
// With no profiles installed the value list is empty, and GoogleTest would otherwise report the
// uninstantiated suite as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PsInstalled);

}  // namespace

// ---- The sampled path ----

namespace {

// A2B0 leads from the device channels to three Lab values, and the B2A tags lead from Lab back to
// the device. One forward table serves the colour space array; the three backward ones belong to
// the perceptual, colorimetric and saturation intents.
IccProfile TablePrinter(uint8_t inputs, uint8_t outputs, uint32_t space) {
  IccProfile p(Sig4("prtr"), space, Sig4("Lab "));
  p.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D))
      .Tag("A2B0", Lut16Body(inputs, 3, 5, 2, 2))
      .Tag("B2A0", Lut16Body(3, outputs, 5, 2, 2))
      .Tag("B2A1", Lut16Body(3, outputs, 5, 2, 2))
      .Tag("B2A2", Lut16Body(3, outputs, 5, 2, 2));
  return p;
}

TEST(PsSampled, TableProfilesGiveSampledArraysAndTables) {
  TestContext ctx;
  const struct {
    const char* what;
    IccProfile profile;
    const char* family;
    const char* size;
    // A null grid marks the gray case, which has one input and is written as a lookup procedure
    // without a table. The other two grids keep the tables bounded: 9 to the fourth is 6561 nodes
    // for CMYK, 17 cubed is 4913 for RGB.
    const char* grid;
  } kCases[] = {
      {"CMYK", TablePrinter(4, 4, Sig4("CMYK")), "/CIEBasedDEFG ", "6 dict ", "9 9 9 9 \r"},
      {"RGB", TablePrinter(3, 3, Sig4("RGB ")), "/CIEBasedDEF ", "6 dict ", "17 17 17 \r"},
      {"gray", TablePrinter(1, 1, Sig4("GRAY")), "/CIEBasedA ", "4 dict ", nullptr},
  };
  for (const auto& c : kCases) {
    OpenedProfile profile(ctx, c.profile.Build(), ORX_MODE_READ_ONLY);
    for (uint32_t flag : {0u, 1u}) {
      uint32_t binary = flag;
      const PsAnswer csa = GetColorSpace(ctx, profile, &binary);
      ASSERT_EQ(csa.status, ORX_OK) << c.what;
      // Searching backwards from position 0 can match at the very start alone, so this is a prefix
      // test.
      EXPECT_EQ(csa.text.rfind(std::string("[ ") + c.family + c.size, 0), 0u) << c.what;
      if (c.grid != nullptr) {
        EXPECT_NE(csa.text.find(std::string("/Table [ ") + c.grid), std::string::npos) << c.what;
        EXPECT_NE(csa.text.find("/DecodeLMN "), std::string::npos) << c.what;
        // These arrays do hold a table, so the request is honoured and comes back unchanged,
        // unlike in the procedure-only texts.
        EXPECT_EQ(binary, flag) << c.what;
      } else {
        EXPECT_NE(csa.text.find("/DecodeA \r"), std::string::npos) << c.what;
        EXPECT_NE(csa.text.find("/MatrixA [ 0.9642 1.0 0.8249 ] def "), std::string::npos);
      }
      EXPECT_EQ(csa.text.substr(csa.text.size() - 6), "end ] ");
    }
    // Intent 4 has to succeed as well, although the profile carries backward tables for just three
    // intents.
    for (uint16_t intent = 1; intent <= 4; ++intent) {
      uint32_t binary = 1;
      const PsAnswer crd = GetRendering(ctx, profile, intent, &binary);
      ASSERT_EQ(crd.status, ORX_OK) << c.what << " intent " << intent;
      if (c.grid != nullptr) {
        EXPECT_EQ(crd.text.rfind("11 dict ", 0), 0u) << c.what;
        // The render table is indexed by three values, whatever the number of device channels, so
        // CMYK has the same 17 17 17 grid as RGB.
        EXPECT_NE(crd.text.find("/RenderTable [ 17 17 17 \r"), std::string::npos) << c.what;
        EXPECT_EQ(binary, 1u);
      } else {
        // Three lookup procedures of 33 entries, no table.
        EXPECT_EQ(crd.text.rfind("9 dict ", 0), 0u) << c.what;
        EXPECT_NE(crd.text.find("/EncodeABC [ \r"), std::string::npos);
        EXPECT_EQ(crd.text.substr(crd.text.size() - 11), "] def \rend ");
        EXPECT_EQ(binary, 0u);
      }
    }
  }
}

// The 8-bit Lab bytes of a 3-input sampled array's table: [r][g][b] nodes, three bytes each.
std::vector<uint8_t> TableBytes(const std::string& csa) {
  std::vector<uint8_t> out;
  // If there is no table, both searches give npos, the loop does not run and the result is empty,
  // which the caller's size check then catches.
  size_t at = csa.find("/Table [ ");
  const size_t end = csa.find("] ] def", at);
  while (at != std::string::npos && (at = csa.find('<', at)) < end) {
    const size_t close = csa.find('>', at);
    std::string digits;
    for (size_t i = at + 1; i < close; ++i) {
      // Anything between the angle brackets that is not a hex digit, such as a line break, is
      // dropped before the digits are paired. The text must therefore come from a request without
      // binary tokens.
      if (std::isxdigit(static_cast<unsigned char>(csa[i]))) digits += csa[i];
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
      out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    // The search resumes at the closing bracket, so consecutive strings are joined into one run of
    // bytes.
    at = close;
  }
  return out;
}

// A matrix/TRC monitor whose white is D65 and which has no private information is sampled: the
// array carries the profile's own white (colorants taken back to it, then the CIE 1994
// adaptation to D50), not the D50-adapted colorants of a relative transform. Its table is the
// library's own transform under that white handling, node for node.
TEST(PsSampled, ARgbMonitorWithItsOwnWhiteIsSampledWithThatWhite) {
  TestContext ctx;
  const Bytes labFile = ReadFileBytes("/usr/share/color/icc/ghostscript/lab.icc");
  if (labFile.empty()) GTEST_SKIP() << "lab.icc (libgs-common) is not installed";
  // The white is 0xF351 / 65536 = 0.9505 and 0x116CC / 65536 = 1.0891, clearly away from the D50
  // default. With the default white this same profile gives procedures and no table.
  OpenedProfile profile(ctx, PureGammaRgb(Sig4("mntr"), XyzBody(0xF351, 0x10000, 0x116CC)).Build(),
                        ORX_MODE_READ_ONLY);
  OpenedProfile lab(ctx, labFile, ORX_MODE_READ_ONLY);
  ASSERT_EQ(lab.status(), ORX_OK);
  // Zero asks for hex strings, the form that TableBytes can read.
  uint32_t binary = 0;
  const PsAnswer csa = GetColorSpace(ctx, profile, &binary);
  ASSERT_EQ(csa.status, ORX_OK);
  ASSERT_EQ(csa.text.rfind("[ /CIEBasedDEF ", 0), 0u);
  const std::vector<uint8_t> table = TableBytes(csa.text);
  constexpr int kGrid = 17;
  ASSERT_EQ(table.size(), size_t{3 * kGrid * kGrid * kGrid});

  std::vector<ColorRecord> nodes;
  // Blue varies fastest and red slowest, the order of the bytes in the table. Node n is 289 r + 17
  // g + b, and its Lab bytes start at 3 n.
  for (int r = 0; r < kGrid; ++r) {
    for (int g = 0; g < kGrid; ++g) {
      for (int b = 0; b < kGrid; ++b) {
        nodes.push_back(
            {{static_cast<uint16_t>(r * 65535 / 16), static_cast<uint16_t>(g * 65535 / 16),
              static_cast<uint16_t>(b * 65535 / 16), 0}});
      }
    }
  }
  // The two conversions differ in one flag, so any difference between their results comes from the
  // handling of the white. The checks inside are EXPECT because ASSERT cannot be used in a lambda
  // that returns a value.
  const auto convert = [&](uint32_t flags) {
    XformRecord* x = nullptr;
    std::vector<ColorRecord> out(nodes.size());
    EXPECT_EQ(ORX_CreateColorMatchingXformFromProfileHandles(ctx, profile, lab, nullptr, &x,
                                                             nullptr, nullptr, flags, 1),
              ORX_OK);
    EXPECT_EQ(ORX_MatchColors(ctx, x, nodes.data(), out.data(), static_cast<uint32_t>(out.size())),
              ORX_OK);
    ORX_DisposeXform(ctx, x);
    return out;
  };
  const std::vector<ColorRecord> ownWhite = convert(kXformPrivateWhites | kXform11Bit);
  const std::vector<ColorRecord> relative = convert(kXform11Bit);
  // Lab bytes: L on 0 to 255, a and b plus 128; the records carry them in their high bytes.
  // The 8-bit path holds linear light in 8 bits, coarse near black: compared are the nodes
  // whose channels are each off or at least half on.
  int worstOwn = 0, worstRelative = 0;
  for (size_t n = 0; n < nodes.size(); ++n) {
    bool compared = true;
    for (int c = 0; c < 3; ++c) {
      const uint16_t v = nodes[n].channels[c];
      // Grid step 8 becomes 8 * 65535 / 16 = 32767 in integer arithmetic, exactly the limit, so
      // the middle step is still compared and steps 1 to 7 are left out.
      if (v != 0 && v < 65535 / 2) compared = false;
    }
    if (!compared) continue;
    for (int c = 0; c < 3; ++c) {
      const int stored = table[3 * n + c];
      // L maps 65535 to 255, which is 257 per step, while a and b take 256 per step so that 0x8000
      // gives 128. Adding half a step before dividing rounds to the nearest byte.
      const int scale = c == 0 ? 257 : 256;
      worstOwn =
          std::max(worstOwn, std::abs(stored - (ownWhite[n].channels[c] + scale / 2) / scale));
      worstRelative =
          std::max(worstRelative, std::abs(stored - (relative[n].channels[c] + scale / 2) / scale));
    }
  }
  EXPECT_LE(worstOwn, 2);
  // The lower bound keeps the test meaningful: if both white treatments gave nearly the same Lab
  // values, matching the first would prove nothing.
  EXPECT_GE(worstRelative, 10);
  // Index 16 is red 0, green 0 and blue at full. The line printed is for diagnosis; no check
  // depends on it.
  const size_t blue = kGrid - 1;
  std::printf("blue node: table a %d b %d, own white a %d, relative a %d; worst %d and %d\n",
              table[3 * blue + 1] - 128, table[3 * blue + 2] - 128,
              ownWhite[blue].channels[1] / 256 - 128, relative[blue].channels[1] / 256 - 128,
              worstOwn, worstRelative);
}

TEST(PsSampled, RenderingRefusals) {
  TestContext ctx;
  OpenedProfile six(ctx, TablePrinter(6, 6, Sig4("6CLR")).Build(), ORX_MODE_READ_ONLY);
  uint32_t size = 0;
  // A render table in PostScript delivers three or four components, so six output channels cannot
  // be expressed. The refusal already comes with the size query, before a caller has allocated a
  // buffer.
  EXPECT_EQ(ORX_GetPS2ColorRendering(ctx, six, 1, nullptr, &size, nullptr), ORX_ERR_NOT_SUPPORTED);
}

}  // namespace
