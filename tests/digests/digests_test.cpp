// Pins the library's outputs over the installed profiles: every profile to and from sRGB and a
// CMYK press, and a few chains through a proofing target, under flags 0, 2, 16, 1 and 0x3012
// and each intent, converting colour lists, a small pixmap of each pixel layout and gamut
// checks; then a device link each way and every PostScript resource. Each result, status
// included, is reduced to a digest and compared with digests.txt beside this file
// (digests-32.txt in the 32-bit build). A change
// that means to alter a result rewrites that file in the same commit and says why: with
// ORX_WRITE_DIGESTS=<dir> the test writes one file of digests per profile there instead of
// comparing, and `sort <dir>/* > digests.txt` makes the new file; the same for both builds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/library_api.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

namespace orx::test {
namespace {

// Paths are kept relative to this root because the relative path starts every digest key. Renaming
// an entry of kProfiles therefore orphans its lines in the digest file, while moving the root does
// not. The sRGB and press profiles take part in the run of every other profile, so without either
// of them each test is skipped.
constexpr char kRoot[] = "/usr/share/color/";
constexpr char kSrgb[] = "icc/colord/sRGB.icc";
constexpr char kPress[] = "icc/ghostscript/default_cmyk.icc";

// The profiles pinned, by path below kRoot; an absent one is skipped.
const char* const kProfiles[] = {
    "argyll/ref/ACES_P3.icm",         "argyll/ref/ClayRGB1998.icm",
    "argyll/ref/DisplayP3.icm",       "argyll/ref/EBU3213_PAL.icm",
    "argyll/ref/ProPhoto.icm",        "argyll/ref/ProPhotoLin.icm",
    "argyll/ref/Rec2020.icm",         "argyll/ref/Rec709.icm",
    "argyll/ref/SMPTE431_P3.icm",     "argyll/ref/SMPTE_RP145_NTSC.icm",
    "argyll/ref/lab2lab.icm",         "argyll/ref/sRGB.icm",
    "icc/CineLogCurve.icc",           "icc/CineonLog_M.icc",
    "icc/CineonLog_M_Knee_10.icc",    "icc/CineonLog_M_Knee_20.icc",
    "icc/CineonLog_M_Knee_30.icc",    "icc/CineonLog_M_Knee_60.icc",
    "icc/Gray-CIE_L.icc",             "icc/Gray.icc",
    "icc/ITULab.icc",                 "icc/LCMSLABI.ICM",
    "icc/LCMSXYZI.ICM",               "icc/LStar-RGB.icc",
    "icc/colord/AdobeRGB1998.icc",    "icc/colord/AppleRGB.icc",
    "icc/colord/BestRGB.icc",         "icc/colord/BetaRGB.icc",
    "icc/colord/Bluish.icc",          "icc/colord/BruceRGB.icc",
    "icc/colord/CIE-RGB.icc",         "icc/colord/ColorMatchRGB.icc",
    "icc/colord/Crayons.icc",         "icc/colord/DonRGB4.icc",
    "icc/colord/ECI-RGBv1.icc",       "icc/colord/ECI-RGBv2.icc",
    "icc/colord/EktaSpacePS5.icc",    "icc/colord/Gamma5000K.icc",
    "icc/colord/Gamma5500K.icc",      "icc/colord/Gamma6500K.icc",
    "icc/colord/NTSC-RGB.icc",        "icc/colord/PAL-RGB.icc",
    "icc/colord/ProPhotoRGB.icc",     "icc/colord/Rec709.icc",
    "icc/colord/SMPTE-C-RGB.icc",     "icc/colord/SwappedRedAndGreen.icc",
    "icc/colord/WideGamutRGB.icc",    "icc/colord/sRGB.icc",
    "icc/colord/x11-colors.icc",      "icc/compatibleWithAdobeRGB1998.icc",
    "icc/ghostscript/a98.icc",        "icc/ghostscript/default_cmyk.icc",
    "icc/ghostscript/default_gray.icc", "icc/ghostscript/default_rgb.icc",
    "icc/ghostscript/esrgb.icc",      "icc/ghostscript/gray_to_k.icc",
    "icc/ghostscript/lab.icc",        "icc/ghostscript/ps_cmyk.icc",
    "icc/ghostscript/ps_gray.icc",    "icc/ghostscript/ps_rgb.icc",
    "icc/ghostscript/rommrgb.icc",    "icc/ghostscript/scrgb.icc",
    "icc/ghostscript/sgray.icc",      "icc/ghostscript/srgb.icc",
    "icc/sRGB.icc",
};

// With six profile pairs and four intents, these five values make 120 matching digests for each
// profile that opens. The key holds the flags in decimal, so 0x3012 appears as 12306.
constexpr uint32_t kFlags[] = {0, 2, 16, 1, 0x3012};

// The 32-bit build computes its floats in the x87 unit, so some results differ in the last
// bit: it keeps digests of its own.
constexpr const char* kDigestFile = sizeof(void*) == 4 ? "digests-32.txt" : "digests.txt";

// 64-bit FNV-1a.
class Digest {
 public:
  Digest& Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The XOR comes before the multiplication, which wraps modulo 2^64. The value depends on the
    // order of the bytes, and no lengths or separators are mixed in, so reordering calls to Add
    // changes a digest even when the results are the same.
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001B3ull;
    return *this;
  }
  // The word goes in as its four bytes in memory order, so the digest depends on the byte order of
  // the machine.
  Digest& Word(uint32_t v) { return Add(&v, sizeof v); }
  std::string Hex() const {
    // Sixteen hex digits and the terminator; the zero padding keeps all digests the same length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
    return text;
  }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

ProfileLocation Location(const std::string& relative) {
  return FileLocation(kRoot + relative);
}

// The colours converted: a grid over the input channels, full 16-bit values that are not
// multiples of 257 as well as ones that are.
std::vector<ExtColorRecord> Colours(uint16_t channels) {
  // The steps shrink as channels grow to keep the list short: 97 colours for 1 channel, 9^3 = 729
  // for 3, 5^4 = 625 for 4 and 3^6 = 729 for 6. There are at least 3 steps, so the division by
  // steps - 1 below is never by zero.
  const uint32_t steps = channels == 1 ? 97 : channels == 3 ? 9 : channels == 4 ? 5 : 3;
  uint32_t total = 1;
  for (uint16_t c = 0; c < channels; ++c) total *= steps;
  std::vector<ExtColorRecord> colours(total);
  for (uint32_t i = 0; i < total; ++i) {
    // The index is read as a number in base steps, channel 0 being the lowest digit. With 3
    // channels, index 100 gives the digits 1, 2, 1.
    uint32_t rest = i;
    for (uint16_t c = 0; c < channels; ++c) {
      const uint32_t k = rest % steps;
      rest /= steps;
      // Even steps lie on the plain grid and odd ones 99 below it. With 9 steps, k = 1 gives 8191
      // - 99 = 8092, k = 2 gives 16383 and k = 8 gives 65535. The smallest odd value, 682 - 99
      // with 97 steps, stays above zero.
      colours[i].channels[c] = static_cast<uint16_t>(k * 65535 / (steps - 1) - (k % 2) * 99);
    }
  }
  return colours;
}

// One pixel layout of a side: sample bits, a pixel stride padding, planes, rectangle, packed.
struct Layout {
  const char* name;
  uint16_t bits;
  uint16_t pad;       // bytes after each interleaved pixel
  bool planar;
  bool rect;
  uint16_t packed;    // 0, or 555, 565, 1010 (RGB only)
};
// The first entry must stay the plain 8-bit layout, because DigestMatching uses kLayouts[0] as the
// second destination of each source. The order matters as well, since all layouts feed one digest.
constexpr Layout kLayouts[] = {
    {"8", 8, 0, false, false, 0},          {"8+pad", 8, 1, false, false, 0},
    {"16", 16, 0, false, false, 0},        {"16 planar", 16, 0, true, false, 0},
    {"float", 32, 0, false, false, 0},     {"8 rect", 8, 0, false, true, 0},
    {"555", 5, 0, false, false, 555},      {"565", 5, 0, false, false, 565},
    {"101010", 10, 0, false, false, 1010},
};
constexpr uint32_t kWidth = 13, kHeight = 7, kPixels = kWidth * kHeight;

// The descriptor holds raw addresses into the buffer, so the buffer must not be resized once
// MakeSide has run, and a copied Side would still point into the buffer of the first.
struct Side {
  std::vector<uint8_t> buffer;
  PixmapDescriptorExt d{};
};

// A side of the layout for `channels` channels, filled from seed (or zeros); false when the
// layout does not apply to that channel count.
bool MakeSide(const Layout& l, uint16_t channels, uint32_t seed, Side* side) {
  if (l.packed != 0 && channels != 3) return false;
  if (l.bits == 32 && channels > 4) return false;
  PixmapDescriptorExt& d = side->d;
  d = {};
  d.kind = 1;
  d.channelCount = channels;
  d.pixelCount = kPixels;
  const uint16_t sample = l.bits == 32 ? 4 : l.bits == 16 ? 2 : 1;
  // Three 8-bit channels with one pad byte take 4 bytes. A packed pixel takes 2 bytes, or 4 for
  // 1010, whatever its sample size, and in a planar layout the stride covers a single sample.
  uint32_t pixelBytes = channels * sample + l.pad;
  if (l.packed != 0) pixelBytes = l.packed == 1010 ? 4 : 2;
  if (l.planar) pixelBytes = sample;
  // The rectangle layout puts the 13 by 7 pixels inside a 16 by 9 buffer, so there is a margin on
  // every side.
  const uint32_t rowPixels = l.rect ? kWidth + 3 : kWidth;
  const uint32_t rows = l.rect ? kHeight + 2 : kHeight;
  const uint32_t plane = rowPixels * rows * pixelBytes;
  side->buffer.assign(l.planar ? plane * channels : plane, 0);
  uint32_t state = seed;
  for (uint8_t& b : side->buffer) {
    // A linear congruential generator whose top byte is used, so the same seed gives the same
    // pixels in every run, which the stored digests depend on. Seed 0 means a cleared buffer, as
    // used for destinations.
    state = state * 1664525u + 1013904223u;
    b = seed == 0 ? 0 : static_cast<uint8_t>(state >> 24);
  }
  // Random bytes taken as floats could be NaN or huge, so each group of four is replaced by its
  // first byte divided by 255, giving a value from 0 to 1: a byte of 51 becomes 0.2. The byte is
  // read before the float overwrites it.
  if (l.bits == 32) {
    for (size_t i = 0; i + 4 <= side->buffer.size(); i += 4) {
      const float v = static_cast<float>(side->buffer[i]) / 255.0f;
      std::memcpy(&side->buffer[i], &v, 4);
    }
  }
  d.pixelStride = static_cast<uint16_t>(pixelBytes);
  for (uint16_t c = 0; c < channels; ++c) {
    d.channelBits[c] = l.bits;
    // Channels of a packed pixel share one address. Planar channels lie a whole plane apart, and
    // interleaved ones a sample apart, such as offsets 0, 2 and 4 for three 16-bit channels.
    const uint32_t offset = l.packed != 0 ? 0 : l.planar ? plane * c : c * sample;
    d.channelAddress[c] = side->buffer.data() + offset;
  }
  // The layout table gives 5 bits for every channel of 565, so the middle one is corrected here.
  if (l.packed == 565) d.channelBits[1] = 6;
  if (l.packed != 0) d.layoutSelector = 1;
  // Columns 2 to 14 of each 16-pixel row are used, the end column being exclusive, starting at the
  // second row. For three 8-bit channels the row stride is 16 * 3 = 48 bytes.
  if (l.rect) {
    d.rectMode = 1;
    d.rowStride = rowPixels * pixelBytes;
    d.firstRow = 1;
    d.firstColumn = 2;
    d.endColumn = 2 + kWidth;
  }
  return true;
}

uint16_t ChannelsOf(Context* ctx, XformRecord* xform, bool input) {
  XformInfo info{};
  // A failed query gives 0 channels, for which Colours still returns one colour, all zero.
  if (ORX_GetXformInfo(ctx, xform, &info) != ORX_OK) return 0;
  return input ? info.inputChannels : info.outputChannels;
}

// Everything a matching transform gives: colour lists of each kind and every pixmap layout.
void DigestMatching(Context* ctx, XformRecord* xform, Digest* digest) {
  XformInfo info{};
  // The status goes in before the data here and in the calls below, so a change from success to an
  // error alters the digest even if the output bytes stay the same.
  digest->Word(ORX_GetXformInfo(ctx, xform, &info));
  digest->Add(&info, sizeof info);
  const uint16_t in = info.inputChannels, out = info.outputChannels;
  std::vector<ExtColorRecord> ext = Colours(in);
  const auto count = static_cast<uint32_t>(ext.size());
  std::vector<ExtColorRecord> extOut(count);
  digest->Word(ORX_MatchColorsExt(ctx, xform, ext.data(), extOut.data(), count));
  digest->Add(extOut.data(), extOut.size() * sizeof(ExtColorRecord));
  // The short colour records and the float records are tried only when both sides have at most 4
  // channels; wider transforms are covered by the extended list and the pixmaps.
  if (in <= 4 && out <= 4) {
    std::vector<ColorRecord> colours(count), results(count);
    for (uint32_t i = 0; i < count; ++i) std::memcpy(&colours[i], &ext[i], sizeof(ColorRecord));
    digest->Word(ORX_MatchColors(ctx, xform, colours.data(), results.data(), count));
    digest->Add(results.data(), results.size() * sizeof(ColorRecord));
    std::vector<FloatColorRecord> floats(count), floatOut(count);
    for (uint32_t i = 0; i < count; ++i) {
      for (uint16_t c = 0; c < in; ++c) floats[i].channels[c] = ext[i].channels[c] / 65535.0f;
    }
    digest->Word(ORX_MatchExColors(ctx, xform, ORX_COLORS_FLOAT, floats.data(), ORX_COLORS_FLOAT,
                                   floatOut.data(), count));
    // Only the channels that the transform outputs are added, not the whole float record.
    for (const FloatColorRecord& f : floatOut) digest->Add(f.channels, out * sizeof(float));
  }
  for (const Layout& sourceLayout : kLayouts) {
    Side source, destination;
    if (!MakeSide(sourceLayout, in, 7, &source)) continue;
    // Float goes to float; every other layout to 8-bit and to its own kind.
    for (const Layout* to : {&sourceLayout, &kLayouts[0]}) {
      // A destination layout that does not suit the output channels is passed over. With four
      // output channels, for example, a 565 source is converted to the 8-bit layout but not to
      // 565.
      if (!MakeSide(*to, out, 0, &destination)) continue;
      digest->Word(ORX_MatchPixmapExt(ctx, xform, &source.d, &destination.d, nullptr, nullptr));
      // The whole buffer is added, pad bytes and rectangle margins included, so a write outside
      // the wanted pixels changes the digest.
      digest->Add(destination.buffer.data(), destination.buffer.size());
    }
  }
}

void DigestGamut(Context* ctx, XformRecord* xform, Digest* digest) {
  const uint16_t in = ChannelsOf(ctx, xform, true);
  std::vector<ExtColorRecord> ext = Colours(in);
  std::vector<uint8_t> results(ext.size());
  digest->Word(ORX_CheckColorsExt(ctx, xform, ext.data(), results.data(),
                                  static_cast<uint32_t>(ext.size())));
  digest->Add(results.data(), results.size());
}

// The file image of a profile with its creation date and id cleared.
void DigestProfile(Context* ctx, ProfileRecord* profile, Digest* digest) {
  Bytes image = FileImageOf(ctx, profile);
  // In the ICC header the creation date fills bytes 24 to 35 and the profile id bytes 84 to 99.
  // The date would make each run differ. An image shorter than 100 bytes, an empty one included,
  // is added as it is.
  if (image.size() >= 100) {
    std::fill(image.begin() + 24, image.begin() + 36, 0);
    std::fill(image.begin() + 84, image.begin() + 100, 0);
  }
  digest->Add(image.data(), image.size());
}

// One test instance per profile path. Check gathers each key with its digest and compares it at
// once, unless digests are being written; TearDown then writes what was gathered.
class Digests : public ::testing::TestWithParam<const char*> {
 protected:
  static std::map<std::string, std::string>& Expected() {
    // The file is parsed once per process, on first use. Each line splits at its last tab, since
    // keys contain spaces, and lines without a tab are ignored. If the file cannot be opened the
    // map stays empty, and every check reports a missing digest.
    static std::map<std::string, std::string> expected = [] {
      std::map<std::string, std::string> m;
      std::ifstream file(std::string(ORX_TESTS_SOURCE_DIR) + "/digests/" + kDigestFile);
      std::string line;
      while (std::getline(file, line)) {
        const size_t tab = line.rfind('\t');
        if (tab != std::string::npos) m[line.substr(0, tab)] = line.substr(tab + 1);
      }
      return m;
    }();
    return expected;
  }

  void Check(const std::string& key, const Digest& digest) {
    // The pair is kept before the mode is looked at, so TearDown has it when writing. The failures
    // below do not stop the test, so one run lists every key that changed.
    got_.emplace_back(key, digest.Hex());
    if (std::getenv("ORX_WRITE_DIGESTS") != nullptr) return;
    const auto it = Expected().find(key);
    if (it == Expected().end()) {
      ADD_FAILURE() << "no digest for " << key;
    } else {
      EXPECT_EQ(digest.Hex(), it->second) << key;
    }
  }

  void TearDown() override {
    // A skipped profile has gathered nothing and leaves no file. The directory must already exist,
    // because opening the stream does not create it.
    if (std::getenv("ORX_WRITE_DIGESTS") == nullptr || got_.empty()) return;
    std::ofstream out(std::string(std::getenv("ORX_WRITE_DIGESTS")) + "/" + Safe(GetParam()) +
                      ".txt");
    for (const auto& [key, value] : got_) out << key << '\t' << value << '\n';
  }

  static std::string Safe(std::string name) {
    for (char& c : name) {
      if (c == '/' || c == '.') c = '_';
    }
    return name;
  }

  std::vector<std::pair<std::string, std::string>> got_;
};

TEST_P(Digests, OutputsAreUnchanged) {
  const std::string profilePath = GetParam();
  for (const char* path : {kSrgb, kPress, profilePath.c_str()}) {
    if (ReadFileBytes(kRoot + std::string(path)).empty()) GTEST_SKIP() << path << " not installed";
  }
  TestContext ctx;
  {
    OpenedProfile profile(ctx, Location(profilePath), ORX_MODE_READ_ONLY);
    OpenedProfile srgb(ctx, Location(kSrgb), ORX_MODE_READ_ONLY);
    OpenedProfile press(ctx, Location(kPress), ORX_MODE_READ_ONLY);
    ASSERT_EQ(srgb.status(), ORX_OK);
    ASSERT_EQ(press.status(), ORX_OK);
    Digest opened;
    // A profile the library refuses to open is pinned by its status alone, and the test ends
    // there.
    opened.Word(profile.status());
    Check(profilePath + " open", opened);
    if (profile.status() != ORX_OK) return;

    struct Pair {
      const char* name;
      ProfileRecord* source;
      ProfileRecord* destination;
      ProfileRecord* target;
    };
    // In the last two rows the profile under test is the proofing target between two fixed ends,
    // instead of being an end itself.
    const Pair pairs[] = {
        {"to sRGB", profile, srgb, nullptr},
        {"from sRGB", srgb, profile, nullptr},
        {"to press", profile, press, nullptr},
        {"from press", press, profile, nullptr},
        {"sRGB proofed", srgb, srgb, profile},
        {"press proofed", srgb, press, profile},
    };
    for (const Pair& pair : pairs) {
      for (const uint32_t flags : kFlags) {
        for (uint16_t intent = 1; intent <= 4; ++intent) {
          const std::string key = profilePath + " " + pair.name + " flags " +
                                  std::to_string(flags) + " intent " + std::to_string(intent);
          Digest digest;
          XformRecord* xform = nullptr;
          const OrxStatus status = ORX_CreateColorMatchingXformFromProfileHandles(
              ctx, pair.source, pair.destination, pair.target, &xform, nullptr, nullptr, flags,
              intent);
          digest.Word(status);
          if (status == ORX_OK) {
            DigestMatching(ctx, xform, &digest);
            EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
          }
          Check(key, digest);
        }
      }
    }

    // Gamut checks through the press, and through the profile's own gamut.
    for (const uint32_t flags : {0u, 16u}) {
      // The second pair passes no destination, so the check has only the profile itself to go by.
      for (const Pair& pair : {Pair{"gamut of press", profile, press, nullptr},
                               Pair{"own gamut", profile, nullptr, nullptr}}) {
        Digest digest;
        XformRecord* xform = nullptr;
        const OrxStatus status = ORX_CreateGamutCheckingXformFromProfileHandles(
            ctx, pair.source, pair.destination, &xform, nullptr, nullptr, flags, 1);
        digest.Word(status);
        if (status == ORX_OK) {
          DigestGamut(ctx, xform, &digest);
          EXPECT_EQ(ORX_DisposeXform(ctx, xform), ORX_OK);
        }
        Check(profilePath + " " + pair.name + " flags " + std::to_string(flags), digest);
      }
    }

    // Device links each way, on both paths.
    for (const uint32_t flags : {0u, 16u}) {
      for (const bool toSrgb : {true, false}) {
        ProfileRecord* chain[2] = {profile, srgb};
        // The order of the chain sets the direction of the link; the two intents are equal, so
        // they need no swap.
        if (!toSrgb) std::swap(chain[0], chain[1]);
        const uint32_t intents[2] = {1, 1};
        ProfileRecord* link = nullptr;
        Digest digest;
        digest.Word(ORX_CreateLinkProfileHandle(ctx, chain, intents, 2, flags, 0, &link, nullptr,
                                                nullptr));
        // The handle is tested, not the status, so any link handed back is closed.
        if (link != nullptr) {
          DigestProfile(ctx, link, &digest);
          EXPECT_EQ(ORX_CloseProfile(ctx, link), ORX_OK);
        }
        Check(profilePath + (toSrgb ? " link to sRGB" : " link from sRGB") + " flags " +
                  std::to_string(flags),
              digest);
      }
    }

    // PostScript resources, whole.
    auto text = [&](const std::string& key, auto&& call) {
      Digest digest;
      uint32_t size = 0, binary = 0;
      // The first call passes no buffer and asks for the size; the second fills a buffer of that
      // size. Both statuses are added, and the text is added with the size the second call
      // reports. An error or a size of zero leaves just the first status and size.
      OrxStatus status = call(nullptr, &size, &binary);
      digest.Word(status).Word(size);
      if (status == ORX_OK && size > 0) {
        std::vector<uint8_t> buffer(size);
        status = call(buffer.data(), &size, &binary);
        digest.Word(status).Word(binary).Add(buffer.data(), size);
      }
      Check(profilePath + " " + key, digest);
    };
    text("PostScript colour space", [&](void* b, uint32_t* s, uint32_t* bin) {
      return ORX_GetPS2ColorSpace(ctx, profile, b, s, bin);
    });
    for (uint16_t intent = 1; intent <= 4; ++intent) {
      text("PostScript rendering intent " + std::to_string(intent),
           [&](void* b, uint32_t* s, uint32_t* bin) {
             return ORX_GetPS2ColorRendering(ctx, profile, intent, b, s, bin);
           });
    }
    text("PostScript intent name", [&](void* b, uint32_t* s, uint32_t* bin) {
      return ORX_GetPS2ColorRenderingIntent(ctx, profile, b, s, bin);
    });
  }
  // The inner block has closed the three profiles by now, so a block still alive in the context
  // was leaked by one of the calls above.
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// Keeping the whole path tells icc_sRGB_icc from icc_colord_sRGB_icc.
std::string Name(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Installed, Digests, ::testing::ValuesIn(kProfiles), Name);

}  // namespace
}  // namespace orx::test
