// The link writers, read back from the saved file by the test's own parser and through the
// library's private-tag readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device_link_fixture.h"
#include "export/device_link.h"
#include "frame/library_api.h"

namespace orx::test {
namespace {

// Builds links from chains of real profiles, saves them and checks the result on three levels. The
// first two tests read the file byte by byte with big-endian getters, and the RGB case also asks
// the library's readers for the private tags of the open link. The last test uses a link as a
// mapping, both while open and after reopening the file, and compares its colours with those of
// the chain it came from. The flags given to a link choose the table width, and with it most of
// the expected sizes.
constexpr uint32_t kA2B0 = Sig4("A2B0");

class LinkWriter : public ::testing::Test {
 protected:
  LinkDirectory dir_;
  TestContext ctx_;
};

// Reads the A2B0 grid value (16-bit big-endian or 8-bit) of point p, output o.
uint32_t FileGridValue(const Bytes& a2b0, uint32_t p, uint32_t o) {
  const bool lut16 = GetBe32(a2b0, 0) == Sig4("mft2");
  const uint32_t nIn = a2b0[8];
  const uint32_t nOut = a2b0[9];
  // Skips the head and the input curves of 256 entries a channel, so it fits only tables with that
  // many entries. For three inputs the grid starts at 52 + 1536 = 1588 in an 'mft2' and at 48 +
  // 768 = 816 in an 'mft1'. Points are numbered with the last input running fastest.
  const uint32_t head = lut16 ? 52 + 512 * nIn : 48 + 256 * nIn;
  return lut16 ? GetBe16(a2b0, head + 2 * (uint64_t{p} * nOut + o))
               : a2b0[head + uint64_t{p} * nOut + o];
}

TEST_F(LinkWriter, RgbToCmykAt17PointsCarriesTheCentreGridTags) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  struct Case {
    uint32_t flags;
    uint32_t type, a2b0, qtmT, bits, f;
  };
  // The 16-bit A2B0 is 1588 bytes up to the grid, 17^3 x 4 x 2 = 39304 for the grid and 4 x 512
  // for the output curves: 42940. The 8-bit one is 816 + 19652 + 1024 = 21492. The centre grid has
  // 16 points an axis, one per cell, so qtmT is 44 + 4096 x 4 x 2 = 32812 or 44 + 16384 = 16428.
  for (const Case& c : {Case{16, Sig4("mft2"), 42940, 32812, 16, 0x10},
                        Case{0, Sig4("mft1"), 21492, 16428, 8, 0}}) {
    SCOPED_TRACE(c.flags);
    Link link(ctx_, chain, 1, c.flags);
    ASSERT_EQ(link.status(), ORX_OK);
    const Bytes file = link.Save(dir_.File("rgb-cmyk.icc"));
    const IccFileView view(file);
    ASSERT_TRUE(view.ok);
    EXPECT_EQ(GetBe32(file, 8), 0x02100000u);
    EXPECT_EQ(GetBe32(file, 12), Sig4("link"));
    EXPECT_EQ(GetBe32(file, 16), Sig4("RGB "));
    EXPECT_EQ(GetBe32(file, 20), Sig4("CMYK"));

    const Bytes a2b0 = view.Body(kA2B0);
    ASSERT_EQ(a2b0.size(), c.a2b0);
    EXPECT_EQ(GetBe32(a2b0, 0), c.type);
    EXPECT_EQ(GetBe32(a2b0, 4), 0u);
    EXPECT_EQ((std::vector<uint8_t>(a2b0.begin() + 8, a2b0.begin() + 12)),
              (std::vector<uint8_t>{3, 4, 17, 0}));
    // The matrix must be the identity in 16.16 fixed point: entries 0, 4 and 8 are the diagonal.
    for (uint32_t i = 0; i < 9; ++i) {
      EXPECT_EQ(GetBe32(a2b0, 12 + 4 * i), i % 4 == 0 ? 0x10000u : 0u) << i;
    }
    if (c.type == Sig4("mft2")) {
      EXPECT_EQ(GetBe16(a2b0, 48), 256u);
      EXPECT_EQ(GetBe16(a2b0, 50), 256u);
      // Input curves are straight ramps: entry 200 of 255 is 200 x 257 = 51400 in 16 bits. The
      // last value of the tag is the end of the last output curve, so it must be full scale.
      EXPECT_EQ(GetBe16(a2b0, 52 + 2 * 200), 200u * 257);
      EXPECT_EQ(GetBe16(a2b0, a2b0.size() - 2), 65535u);
    } else {
      EXPECT_EQ(a2b0[48 + 256 + 77], 77);
      EXPECT_EQ(a2b0[a2b0.size() - 1], 255);
    }
    // White stays without ink.
    for (uint32_t o = 0; o < 4; ++o) EXPECT_LE(FileGridValue(a2b0, 4912, o), 3u * 257) << o;

    const Bytes info = view.Body(Sig4("qtmI"));
    ASSERT_EQ(info.size(), 280u);
    const uint32_t words[] = {0x01070000, 0x01070000, 0x01000000, 1, 2, 51};
    EXPECT_EQ(GetBe32(info, 0), Sig4("qtmI"));
    EXPECT_EQ(GetBe32(info, 8), 268u);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(GetBe32(info, 12 + 4 * k), words[k]) << k;
    for (uint32_t k = 6; k <= 14; ++k) EXPECT_EQ(GetBe32(info, 12 + 4 * k), 0u) << k;
    for (uint32_t k = 15; k <= 24; ++k) EXPECT_EQ(GetBe32(info, 12 + 4 * k), c.f) << k;
    // Two fields of 64 bytes, eight characters and then zeros. They fill 112 to 239, and the check
    // after them takes the zeros from 240 to the end at 280.
    for (uint32_t at : {112u, 176u}) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data() + at), 8), "VRDK&MBT");
      EXPECT_TRUE(std::all_of(info.begin() + at + 8, info.begin() + at + 64,
                              [](uint8_t b) { return b == 0; }));
    }
    EXPECT_TRUE(std::all_of(info.begin() + 240, info.end(), [](uint8_t b) { return b == 0; }));

    const Bytes pi = view.Body(Sig4("qtmT"));
    ASSERT_EQ(pi.size(), c.qtmT);
    // The table starts at byte 28 and has a 16-byte header, so its data begins at 44. Its size is
    // therefore 16 + (qtmT - 44), or 32784 for the 16-bit case. Bytes 36 to 43 are the second half
    // of that header: channels and bits of both sides, then the grid points.
    const uint32_t piWords[] = {Sig4("qtmT"), 0, 1, 0, 1, 16 + c.qtmT - 44, 28, 1, kA2B0};
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(GetBe32(pi, 4 * k), piWords[k]) << k;
    EXPECT_EQ((std::vector<uint8_t>(pi.begin() + 36, pi.begin() + 44)),
              (std::vector<uint8_t>{3, uint8_t(c.bits), 4, uint8_t(c.bits), 17, 0, 0, 0}));

    const Bytes seq = view.Body(Sig4("qtmP"));
    const uint32_t seqWords[] = {Sig4("qtmP"), 0,  1, 0, 51, 0, 1, Sig4("CMYK"),
                                 20,           40, 7, 0, 4,  0, 1};
    ASSERT_EQ(seq.size(), 60u);
    for (uint32_t k = 0; k < 15; ++k) EXPECT_EQ(GetBe32(seq, 4 * k), seqWords[k]) << k;

    // The library's own readers of the private tags, on the open link.
    uint32_t size = 0;
    // A call without a buffer reports the size, and the second call fills a buffer of that size.
    ASSERT_EQ(ORX_GetPITable(ctx_, link.get(), 1, nullptr, &size), ORX_OK);
    EXPECT_EQ(size, 16 + c.qtmT - 44);
    Bytes table(size);
    ASSERT_EQ(ORX_GetPITable(ctx_, link.get(), 1, table.data(), &size), ORX_OK);
    PITableHeader head;
    std::memcpy(&head, table.data(), sizeof head);
    EXPECT_EQ(head.type, 1u);
    EXPECT_EQ(head.signature, kA2B0);
    EXPECT_EQ(head.gridPoints3, 17);
    // The centre grid comes back in native order, the file holds it big-endian.
    bool same = true;
    // Starts behind the 16-byte header and steps one value at a time. Offset k in the table is k +
    // 28 in the file tag.
    for (size_t k = 16; k < table.size(); k += c.bits / 8) {
      same = same &&
             (c.bits == 8 ? table[k] == pi[k + 28] : GetNative16(&table[k]) == GetBe16(pi, k + 28));
    }
    EXPECT_TRUE(same);
    OperationInfo op{};
    uint32_t offset = 0;
    // The operation is looked up by 51, the number that also stands in word 5 of the info tag and
    // word 4 of qtmP. The answers match words 10 to 14 of qtmP.
    ASSERT_EQ(ORX_GetOperationInfo(ctx_, link.get(), 51, 0, &op, &offset), ORX_OK);
    EXPECT_EQ(op.type, 7u);
    EXPECT_EQ(op.subtype, 0u);
    EXPECT_EQ(op.parameterBytes, 4u);
    EXPECT_EQ(op.referencedTag, 0u);
    EXPECT_EQ(op.firstWord, 1u);
  }
}

TEST_F(LinkWriter, CmykToRgbHasNoCentreGridAndAPaddedTable) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkCmyk, kLinkSrgb});
  ASSERT_EQ(chain.status(), ORX_OK);
  Link link(ctx_, chain, 1, 16);
  ASSERT_EQ(link.status(), ORX_OK);
  const Bytes file = link.Save(dir_.File("cmyk-rgb.icc"));
  const IccFileView view(file);
  ASSERT_TRUE(view.ok);
  EXPECT_EQ(GetBe32(file, 16), Sig4("CMYK"));
  EXPECT_EQ(GetBe32(file, 20), Sig4("RGB "));
  const Bytes a2b0 = view.Body(kA2B0);
  // 52 + 2 x (256 x 7 + 3 x 9^4) = 43002, stored with two zero bytes.
  ASSERT_EQ(a2b0.size(), 43004u);
  EXPECT_EQ(a2b0[10], 9);
  // Byte 43000 holds the last output curve entry; the two bytes after it only bring the tag to a
  // multiple of four.
  EXPECT_EQ(GetBe16(a2b0, 43000), 65535u);
  EXPECT_EQ(GetBe16(a2b0, 43002), 0u);
  EXPECT_TRUE(view.Body(Sig4("qtmT")).empty());
  EXPECT_TRUE(view.Body(Sig4("qtmP")).empty());
  const Bytes info = view.Body(Sig4("qtmI"));
  // Words 4, 5 and 15 of the info tag. Without a centre grid the first two are 1 and 0, where the
  // RGB link has 2 and 51.
  EXPECT_EQ(GetBe32(info, 12 + 16), 1u);
  EXPECT_EQ(GetBe32(info, 12 + 20), 0u);
  EXPECT_EQ(GetBe32(info, 12 + 60), 0x10u);
  // The tags the template carries, and the sequence of the chain.
  for (const char* tag : {"desc", "cprt", "pseq"})
    EXPECT_FALSE(view.Body(Sig4(tag)).empty()) << tag;
}

// The nodes of a 17-point axis as the sampler lays them, at 8 or 11 bits, in 16-bit records.
std::vector<ColorRecord> Nodes3(bool bits11) {
  // The last node is full scale, not 16 steps of 16 or 128, which would overflow the range.
  // Filling the low bits from the high ones makes it exactly 65535 at either depth. Other nodes
  // differ: k = 8 gives 128 x 257 = 32896 at 8 bits but (1024 << 5) | 16 = 32784 at 11.
  auto axis = [&](uint32_t k) -> uint16_t {
    if (!bits11) return static_cast<uint16_t>((k == 16 ? 255 : 16 * k) * 257);
    const uint32_t v = k == 16 ? 2047 : 128 * k;
    return static_cast<uint16_t>((v << 5) | (v >> 6));
  };
  std::vector<ColorRecord> nodes;
  for (uint32_t r = 0; r < 17; ++r) {
    for (uint32_t g = 0; g < 17; ++g) {
      for (uint32_t b = 0; b < 17; ++b)
        nodes.push_back(ColorRecord{{axis(r), axis(g), axis(b), 0}});
    }
  }
  return nodes;
}

TEST_F(LinkWriter, ALinkUsedAsAMappingGivesTheChainsColours) {
  ORX_NEED_PROFILES(kLinkSrgb, kLinkCmyk);
  Chain chain(ctx_, {kLinkSrgb, kLinkCmyk});
  ASSERT_EQ(chain.status(), ORX_OK);
  for (uint32_t flags : {0u, 16u, 32u, 48u}) {
    SCOPED_TRACE(flags);
    // Bit 16 picks 11-bit nodes. Colours lying exactly on grid nodes are read without
    // interpolation, so the comparison tests the stored values and not the way two transforms
    // interpolate.
    const std::vector<ColorRecord> nodes = Nodes3((flags & 16) != 0);
    Xform own(ctx_, ChainXform(ctx_, chain, {1, 1}, flags));
    ASSERT_NE(own.get(), nullptr);
    const std::vector<ColorRecord> expected = Convert(ctx_, own.get(), nodes);
    Link link(ctx_, chain, 1, flags);
    ASSERT_EQ(link.status(), ORX_OK);
    const std::string path = dir_.File("as-mapping.icc");
    (void)link.Save(path);
    ProfileLocation location = FileLocation(path);
    ProfileRecord* reopened = nullptr;
    ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &reopened, ORX_MODE_READ_ONLY), ORX_OK);
    for (ProfileRecord* profile : {link.get(), reopened}) {
      Xform through(ctx_, LinkXform(ctx_, profile));
      ASSERT_NE(through.get(), nullptr);
      const std::vector<ColorRecord> got = Convert(ctx_, through.get(), nodes);
      int worst = 0;
      for (size_t i = 0; i < nodes.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
          // Compares the high bytes, allowing one step of 255 for rounding in the two paths.
          worst = std::max(
              worst, std::abs(int(got[i].channels[c] >> 8) - int(expected[i].channels[c] >> 8)));
        }
      }
      EXPECT_LE(worst, 1) << (profile == link.get() ? "open link" : "reopened");
    }
    ORX_CloseProfile(ctx_, reopened);
  }
}

}  // namespace
}  // namespace orx::test
