// Writes seeds for profile_fuzzer into a directory: printers of 5 to 10 inks, tables that
// declare more outputs than their connection space, device links the library makes, and
// pairs whose controls ask for each family of the pair path (chains in every flag word,
// proofing through an n-ink target, links of 2 to 5 members). Profiles named on the command
// line are paired with each other and with the built ones.
//   fuzz_seeds DIR [PROFILE...]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "built_profiles.h"
#include "frame/library_api.h"
#include "memory_files.h"
#include "profile_pairs.h"

using namespace orx;
using namespace orx::fuzz;

namespace {

std::string gDirectory;
int gWritten = 0;

void Write(const std::string& name, const Bytes& bytes) {
  std::ofstream out(gDirectory + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s/%s\n", gDirectory.c_str(), name.c_str());
    std::exit(1);
  }
  ++gWritten;
}

Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The controls of profile_pairs.cpp, byte by byte.
struct Controls {
  uint8_t bytes[kControlBytes] = {};
  Controls& family(uint8_t f) { return set(0, f); }
  Controls& flags(uint32_t f) {
    for (int k = 0; k < 4; ++k) bytes[1 + k] = static_cast<uint8_t>(f >> (24 - 8 * k));
    return *this;
  }
  Controls& intent(uint8_t i) { return set(5, static_cast<uint8_t>(i - 1)); }
  Controls& inks(uint16_t n) { return set(6, static_cast<uint8_t>(n - 5)); }
  Controls& set(size_t i, uint8_t v) {
    bytes[i] = v;
    return *this;
  }
};
enum : uint8_t { kChain = 0, kCreators = 1, kLink = 2 };
enum : uint8_t { kFirst = 0, kSecond = 1, kSrgb = 2, kInkPrinter = 3, kNone = 4 };

// Length word, the first image with the controls in its reserved bytes, the second image.
Bytes Pair(const Bytes& first, const Bytes& second, const Controls* controls = nullptr) {
  const auto n = static_cast<uint32_t>(first.size());
  Bytes b = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  b.insert(b.end(), first.begin(), first.end());
  b.insert(b.end(), second.begin(), second.end());
  if (controls != nullptr && first.size() >= 128) {
    std::copy(controls->bytes, controls->bytes + kControlBytes, b.begin() + 4 + 100);
  }
  return b;
}

// A chain member: the member in the low two bits, the direction above.
uint8_t Member(uint8_t member, uint8_t direction) {
  return static_cast<uint8_t>(member | (direction - 1) << 2);
}

// A link the library makes from built profiles, as saved; empty when it refuses.
Bytes MadeLink(std::vector<Bytes> images, uint32_t intent, uint32_t flags) {
  Context* context = FuzzContext();
  SetInput(nullptr, 0);
  std::vector<ProfileRecord*> profiles;
  for (Bytes& image : images) {
    ProfileRecord* p = OpenImage(context, &image);
    if (p != nullptr) profiles.push_back(p);
  }
  ProfileLocation saved = FileLocation(kSavedName);
  Bytes link;
  OrxStatus status = ORX_ERR_BAD_PROFILE;
  if (profiles.size() == images.size()) {
    status = ORX_CreateLinkProfile(context, profiles.data(),
                                   static_cast<uint32_t>(profiles.size()), intent, flags, &saved);
  }
  if (status == ORX_OK && SavedFile() != nullptr) link = *SavedFile();
  if (link.empty()) std::fprintf(stderr, "link refused: %u\n", static_cast<unsigned>(status));
  for (ProfileRecord* p : profiles) (void)ORX_CloseProfile(context, p);
  return link;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [PROFILE...]\n", argv[0]);
    return 2;
  }
  gDirectory = argv[1];
  std::vector<Bytes> given;
  for (int i = 2; i < argc; ++i) {
    Bytes b = ReadFile(argv[i]);
    if (b.size() >= 128) given.push_back(std::move(b));
  }
  const Bytes srgb = SrgbLikeImage();
  const Bytes cmyk = InkPrinterImage({.inks = 4});
  Write("built_srgb", srgb);
  Write("built_cmyk", cmyk);

  // Printers of 5 to 10 inks in each table type, alone and with sRGB both ways.
  for (uint16_t inks = 5; inks <= 10; ++inks) {
    for (LutKind kind : {LutKind::kLut8, LutKind::kLut16, LutKind::kLutAToB}) {
      const Bytes printer = InkPrinterImage({.inks = inks, .a2bKind = kind});
      const std::string name = "inks" + std::to_string(inks) + "_" +
                               std::to_string(static_cast<int>(kind));
      Write(name, printer);
      Write(name + "_from_srgb", Pair(srgb, printer));
      Write(name + "_to_srgb", Pair(printer, srgb));
    }
  }

  // Tables that declare more outputs than their connection space has, each met through the
  // direction that reads it: preview (4) and gamut check (5) chained behind sRGB, and the
  // device side of the printer.
  struct Faulty {
    const char* name;
    InkPrinterShape shape;
    uint8_t direction;
  };
  const Faulty faulty[] = {
      {"preview6", {.inks = 6, .previewOutputs = 6}, 4},
      {"gamut6", {.inks = 6, .gamutOutputs = 6}, 5},
      {"preview5_cmyk", {.inks = 4, .previewOutputs = 5}, 4},
      {"a2b5_lut8", {.inks = 3, .a2bKind = LutKind::kLut8, .a2bOutputs = 5}, 2},
      {"a2b5_lut16", {.inks = 3, .a2bKind = LutKind::kLut16, .a2bOutputs = 5}, 2},
      {"a2b5_lutab", {.inks = 4, .a2bKind = LutKind::kLutAToB, .a2bOutputs = 5}, 2},
  };
  for (const Faulty& f : faulty) {
    const Bytes printer = InkPrinterImage(f.shape);
    Write(std::string("wide_") + f.name, printer);
    for (uint8_t intent = 1; intent <= 2; ++intent) {
      Controls single;
      single.family(kChain).intent(intent).set(8, 0).set(9, Member(kSecond, f.direction));
      Write(std::string("wide_") + f.name + "_single_" + std::to_string(intent),
            Pair(srgb, printer, &single));
      if (f.direction != 2) {
        Controls chained;
        chained.family(kChain).intent(intent).set(8, 1).set(9, Member(kFirst, 2)).set(
            10, Member(kSecond, f.direction));
        Write(std::string("wide_") + f.name + "_chained_" + std::to_string(intent),
              Pair(srgb, printer, &chained));
      }
    }
  }
  // A link whose table has more outputs than its output space.
  {
    for (uint8_t outputs : {5, 10}) {
      const Bytes link = LinkImage(Sig("RGB "), 3, Sig("CMYK"), outputs);
      const std::string name = "wide_link" + std::to_string(outputs);
      Write(name, link);
      for (uint8_t direction : {1, 2}) {
        Controls single;
        single.family(kChain).set(8, 0).set(9, Member(kFirst, direction));
        Write(name + "_single_" + std::to_string(direction), Pair(link, srgb, &single));
      }
    }
  }

  // Proofing sRGB onto a CMYK press through a printer of 5 to 10 inks, with collapse and the
  // neutral-axis flags, and the same on the other creators' flag words.
  for (uint16_t inks = 5; inks <= 10; ++inks) {
    for (uint32_t flags : {0x1002u, 0x2002u, 0x3002u, 0x3012u, 0u, 4u, 0x3000u}) {
      Controls proof;
      proof.family(kCreators).flags(flags).inks(inks).set(8, kFirst).set(9, kSecond).set(
          10, kInkPrinter);
      Write("proof_inks" + std::to_string(inks) + "_" + std::to_string(flags),
            Pair(srgb, cmyk, &proof));
    }
  }

  // Links of 2 to 5 members on each of the link flag words, from both forms.
  const uint8_t memberLists[][5] = {{kFirst, kSecond},
                                    {kFirst, kInkPrinter},
                                    {kFirst, kInkPrinter, kSecond},
                                    {kSrgb, kSecond, kFirst, kSrgb},
                                    {kFirst, kSecond, kSrgb, kInkPrinter, kSecond}};
  const uint8_t memberCounts[] = {2, 2, 3, 4, 5};
  for (size_t l = 0; l < std::size(memberCounts); ++l) {
    for (uint8_t flagIndex = 0; flagIndex < 4; ++flagIndex) {
      Controls link;
      link.family(kLink).inks(static_cast<uint16_t>(5 + l)).set(8, memberCounts[l] - 2);
      for (uint8_t k = 0; k < memberCounts[l]; ++k) {
        link.set(9 + k, memberLists[l][k]).set(14 + k, static_cast<uint8_t>((k + l) % 4));
      }
      link.set(19, flagIndex).set(20, static_cast<uint8_t>(l % 2)).set(21, flagIndex % 2);
      Write("link" + std::to_string(l) + "_" + std::to_string(flagIndex),
            Pair(srgb, cmyk, &link));
    }
  }

  // Device links made by the library, to be opened and read as profiles and paired.
  struct MadeCase {
    const char* name;
    std::vector<Bytes> images;
    uint32_t flags;
  };
  const Bytes six = InkPrinterImage({.inks = 6});
  const MadeCase made[] = {
      {"srgb_cmyk", {srgb, cmyk}, 0},     {"srgb_cmyk_dense", {srgb, cmyk}, 32},
      {"cmyk_srgb_11", {cmyk, srgb}, 16}, {"srgb_six", {srgb, six}, 2},
      {"six_srgb", {six, srgb}, 0},       {"srgb_six_cmyk", {srgb, six, cmyk}, 0},
  };
  for (const MadeCase& m : made) {
    const Bytes link = MadeLink(m.images, 1, m.flags);
    if (link.empty()) {
      std::fprintf(stderr, "the library made no link %s\n", m.name);
      continue;
    }
    Write(std::string("made_link_") + m.name, link);
    Controls single;
    single.family(kChain).set(8, 0).set(9, Member(kFirst, 1));
    Write(std::string("made_link_") + m.name + "_single", Pair(link, srgb, &single));
    Controls chained;
    chained.family(kChain).set(8, 1).set(9, Member(kSrgb, 2)).set(10, Member(kFirst, 1));
    Write(std::string("made_link_") + m.name + "_chained", Pair(link, srgb, &chained));
  }

  // The profiles given, paired with each other and with the CMYK press, in each family.
  for (size_t i = 0; i < given.size(); ++i) {
    for (size_t j = 0; j < given.size(); ++j) {
      const Bytes& first = given[i];
      const Bytes& second = given[(i + j) % given.size()];
      const std::string base = "given" + std::to_string(i) + "_" + std::to_string(j);
      // Chains in one flag word each: the caller bits one at a time and a few together,
      // bits outside them, and every direction.
      static constexpr uint32_t kFlags[] = {0,      1,      2,      4,      8,      16,
                                            32,     0x22,   0x1000, 0x2000, 0x3012, 0x303f,
                                            0xFFFF, 0x4000, 0x1004, 0x30};
      const uint32_t f = kFlags[(i * 7 + j) % std::size(kFlags)];
      Controls chain;
      chain.family(kChain).flags(f).intent(static_cast<uint8_t>(1 + j % 4)).set(8, 1).set(
          9, Member(kFirst, 2)).set(10, Member(kSecond, static_cast<uint8_t>(3 + j % 3)));
      Write(base + "_chain", Pair(first, second, &chain));
      Controls creators;
      creators.family(kCreators).flags(f).set(8, kFirst).set(9, kSecond).set(
          10, static_cast<uint8_t>(j % 5));
      Write(base + "_creators", Pair(first, second, &creators));
      Controls link;
      link.family(kLink).set(8, 0).set(9, kFirst).set(10, kSecond).set(19, j % 4);
      Write(base + "_link", Pair(first, second, &link));
    }
    Controls proof;
    proof.family(kCreators).flags(0x3012).set(8, kFirst).set(9, kSecond).set(10, kInkPrinter);
    Write("given" + std::to_string(i) + "_proof_cmyk", Pair(given[i], cmyk, &proof));
  }
  std::printf("%d seeds written to %s\n", gWritten, gDirectory.c_str());
  return 0;
}
