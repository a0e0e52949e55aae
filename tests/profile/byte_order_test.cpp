// Conversion of headers and tag bodies between file order and native order. Each case states
// one body twice, in big-endian and little-endian order, from the same field list; the
// converter must turn either into the other.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "desc_bodies.h"
#include "frame/context.h"
#include "profile/icc_byte_order.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

#ifdef ORX_HAVE_LCMS2
#include <lcms2.h>
#endif

using namespace orx;
using orx::test::ByteOrder;
using orx::test::ByteWriter;
using orx::test::Bytes;
using orx::test::Utf16;

namespace {

using Fill = std::function<void(ByteWriter&)>;

// One body from one field list, so both members have the same length. Native order here is
// little-endian.
struct Pair {
  Bytes file;
  Bytes native;
};

// The fill runs twice and must start afresh each time; Mluc, for one, sets its running offset
// inside the lambda. Raw byte runs come out alike in both bodies, which is how a case states that
// something must not be swapped.
Pair Both(const Fill& fill) {
  ByteWriter be(ByteOrder::kBig), le(ByteOrder::kLittle);
  fill(be);
  fill(le);
  return {be, le};
}

// SwapTagData works in place, so the body is taken by value and the caller keeps its original to
// compare with.
Bytes Converted(Context* context, Bytes body, uint32_t rule = 1) {
  SwapTagData(context, body.data(), static_cast<uint32_t>(body.size()), rule, 0);
  return body;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02x", v);
    s += buf;
  }
  return s;
}

// Both calls pass the same arguments apart from the body, and none of them gives a direction.
// Counts and offsets must therefore be read correctly whether they arrive in file order or native
// order.
void ExpectConverts(Context* context, const Pair& p, uint32_t rule = 1) {
  EXPECT_EQ(Hex(Converted(context, p.file, rule)), Hex(p.native)) << "file to native";
  EXPECT_EQ(Hex(Converted(context, p.native, rule)), Hex(p.file)) << "native to file";
}

// A 'desc' body: ASCII, Unicode part and ScriptCode part; `unicode` holds raw text bytes.
struct DescParts {
  std::string ascii;  // with its NUL
  bool padParts = false;
  uint32_t language = 0;
  uint32_t unicodeCount = 0;
  Bytes unicode;
  uint16_t scriptCode = 0;
  uint8_t scriptCount = 0;
  size_t tail = 0;  // extra bytes after the 67-byte ScriptCode field
};

// The parts are captured by value because the fill runs after this function has returned. The
// Unicode count is written as given, not derived from the text, so a case can count characters or
// bytes.
Fill DescFill(const DescParts& d) {
  return [d](ByteWriter& w) {
    w.sig("desc").u32(0).u32(static_cast<uint32_t>(d.ascii.size())).text(d.ascii);
    if (d.padParts) w.alignTo(4);
    w.u32(d.language).u32(d.unicodeCount).bytes(d.unicode.data(), d.unicode.size());
    if (d.padParts) w.alignTo(4);
    w.u16(d.scriptCode).u8(d.scriptCount).zeros(67 + d.tail);
  };
}

Bytes Narrow(const std::string& s) {
  Bytes out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

class ByteOrder : public ::testing::Test {
 protected:
  test::TestContext context;
};

TEST_F(ByteOrder, HeaderFieldsAndTagTable) {
  const Bytes white = test::XyzBody(test::S15Fixed16(0.9642), test::S15Fixed16(1),
                                    test::S15Fixed16(0.8249));
  // One tag ends the table at 128 + 4 + 12 = 144, the size passed to the swaps below.
  Bytes file = test::IccProfile().Tag("wtpt", white).Build();
  Bytes image = file;
  SwapProfileHeader(image.data(), 0, 144);
  ProfileHeader header;
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.size, test::GetBe32(file, 0));
  EXPECT_EQ(header.version, 0x02100000u);
  EXPECT_EQ(header.deviceClass, test::Sig4("mntr"));
  EXPECT_EQ(header.dateTime[0], 2024);
  EXPECT_EQ(header.dateTime[5], 7);
  EXPECT_EQ(header.signature, test::Sig4("acsp"));
  // 0.8249 * 65536 rounds to 54061, which is 0xD32D.
  EXPECT_EQ(header.illuminant[2], 0xD32D);
  EXPECT_EQ(header.creator, test::Sig4("crea"));
  // Attributes, profile ID and reserved bytes stay as stored.
  EXPECT_EQ(std::memcmp(header.attributes, file.data() + 56, 8), 0);
  uint32_t table[4];
  std::memcpy(table, image.data() + 128, sizeof table);
  EXPECT_EQ(table[0], 1u);
  EXPECT_EQ(table[1], test::Sig4("wtpt"));
  EXPECT_EQ(table[2], 144u);
  EXPECT_EQ(table[3], 20u);
  // Header only: the table stays in file order.
  Bytes headerOnly = file;
  SwapProfileHeader(headerOnly.data(), 1, 144);
  EXPECT_EQ(std::memcmp(headerOnly.data() + 132, file.data() + 132, 12), 0);
  // The tag count is native by now, yet the same call must still find one entry and put every byte
  // back.
  SwapProfileHeader(image.data(), 0, 144);
  EXPECT_EQ(image, file);
}

TEST_F(ByteOrder, FixedLayoutTypes) {
  // No two neighbours are equal, so a swap of these bytes as halves or words would show.
  const uint8_t stays[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
  const std::vector<std::pair<const char*, Fill>> cases = {
      {"curv", [](ByteWriter& w) { w.sig("curv").u32(0).u32(3).u16(0x0102).u16(0x0304).u16(0xFFFE); }},
      {"para", [](ByteWriter& w) {
         // The two raw bytes after the function type must stay, so the type has to be turned as a
         // half and not as part of a word. Type 3 takes five parameters.
         w.sig("para").u32(0).u16(3).bytes("\x12\x34", 2);
         for (int i = 0; i < 5; ++i) w.u32(0x00010000u * static_cast<uint32_t>(i + 1) + 7);
       }},
      {"XYZ ", [](ByteWriter& w) { w.sig("XYZ ").u32(0).s15f16(0.9642).s15f16(1).s15f16(-0.25); }},
      {"sf32", [](ByteWriter& w) { w.sig("sf32").u32(0).u32(0x10203040).u32(0xFFFF0001); }},
      {"ui64", [](ByteWriter& w) { w.sig("ui64").u32(0).u32(0x01020304).u32(0x05060708); }},
      {"view", [](ByteWriter& w) { w.sig("view").u32(0).u32(1).u32(2).u32(3).u32(4).u32(5); }},
      {"0xB805A517", [](ByteWriter& w) { w.u32(0xB805A517u).u32(0).u32(0x11223344); }},
      {"ui16", [](ByteWriter& w) { w.sig("ui16").u32(0).u16(1).u16(0x8002).u16(3); }},
      {"dtim", [](ByteWriter& w) { w.sig("dtim").u32(0).u16(2024).u16(2).u16(3).u16(9).u16(5).u16(7); }},
      {"sig ", [](ByteWriter& w) { w.sig("sig ").u32(0).sig("prmg"); }},
      {"data", [&](ByteWriter& w) { w.sig("data").u32(0).u32(1).bytes(stays, 6); }},
      {"ncol", [&](ByteWriter& w) { w.sig("ncol").u32(0).u32(7).u32(9).bytes(stays, 6); }},
      {"MS10", [&](ByteWriter& w) {
         w.sig("MS10").u32(0);
         for (uint32_t i = 1; i <= 6; ++i) w.u32(i * 0x01010101u);
         w.bytes(stays, 6);
       }},
      {"mft1", [&](ByteWriter& w) {
         w.sig("mft1").u32(0).u8(3).u8(3).u8(2).u8(0);
         // Only the nine matrix words at 12 to 47 turn, as the tables of this type are bytes. The
         // 12 bytes that follow are far fewer than full tables would take.
         for (uint32_t i = 0; i < 9; ++i) w.s15f16(i == 0 || i == 4 || i == 8 ? 1.0 : 0.0);
         w.bytes(stays, 6).bytes(stays, 6);
       }},
      {"mft2", [](ByteWriter& w) {
         w.sig("mft2").u32(0).u8(1).u8(1).u8(2).u8(0);
         for (uint32_t i = 0; i < 9; ++i) w.s15f16(i * 0.5);
         // Two entries in each curve and a grid of 2 on one channel: two halves each for the input
         // table, the CLUT and the output table.
         w.u16(2).u16(2).u16(0).u16(0xFFFF).u16(0x1234).u16(0x5678).u16(0).u16(0xFFFF);
       }},
      // Types with nothing beyond the signature to convert.
      {"text", [&](ByteWriter& w) { w.sig("text").u32(0).bytes("abcdefg", 8); }},
      {"chrm", [&](ByteWriter& w) { w.sig("chrm").bytes(stays, 6).bytes(stays, 6); }},
      {"qtmZ", [&](ByteWriter& w) { w.sig("qtmZ").bytes(stays, 6).bytes(stays, 6); }},
  };
  for (const auto& [name, fill] : cases) {
    SCOPED_TRACE(name);
    ExpectConverts(context, Both(fill));
  }
}

TEST_F(ByteOrder, TinyBodiesAndNoContext) {
  // Three bytes cannot hold a signature, so nothing changes; four hold just that. Without a
  // context even a well-formed curve is left as it is.
  const Bytes three = {'c', 'u', 'r'};
  EXPECT_EQ(Converted(context, three), three);
  EXPECT_EQ(Hex(Converted(context, test::BE().sig("curv"))), Hex(test::LE().sig("curv")));
  const Bytes body = test::CurveBody({1, 2});
  Bytes untouched = body;
  SwapTagData(nullptr, untouched.data(), static_cast<uint32_t>(untouched.size()), 1, 0);
  EXPECT_EQ(untouched, body);
}

// 'mAB ' with 'curv' A curves of odd entry counts (2 bytes of alignment after each), a
// matrix, 'para' M and B curves and a CLUT.
Fill LutAToB(uint8_t precision, uint8_t grid) {
  // The parts before the CLUT have fixed sizes and put it at 176. With precision 2 and grid 2 it
  // takes 20 + 24 * 2 = 68 bytes, so the A curves start at 244. With 1 and 3 it takes 20 + 81 =
  // 101, rounded up to 104, and they start at 280.
  return [=](ByteWriter& w) {
    const uint32_t bOffset = 32, matrixOffset = 32 + 3 * 16, mOffset = matrixOffset + 48,
                   clutOffset = mOffset + 3 * 16;
    const uint32_t clutValues = 3u * grid * grid * grid;
    const uint32_t clutBytes = 20 + clutValues * precision;
    const uint32_t aOffset = clutOffset + ((clutBytes + 3) & ~3u);
    w.sig("mAB ").u32(0).u8(3).u8(3).u16(0);
    w.u32(bOffset).u32(matrixOffset).u32(mOffset).u32(clutOffset).u32(aOffset);
    auto para = [&](uint32_t k) { w.sig("para").u32(0).u16(0).u16(0).s15f16(1.0 + k); };
    for (uint32_t k = 0; k < 3; ++k) para(k);
    for (uint32_t k = 0; k < 12; ++k) w.s15f16(k * 0.25);
    for (uint32_t k = 0; k < 3; ++k) para(k + 3);
    for (int i = 0; i < 16; ++i) w.u8(i < 3 ? grid : 0);
    w.u8(precision).zeros(3);
    for (uint32_t v = 0; v < clutValues; ++v) {
      if (precision == 2) {
        w.u16(0x0100 + v);
      } else {
        w.u8(v);
      }
    }
    w.alignTo(4);
    for (uint32_t k = 0; k < 3; ++k) {
      // Three entries end the curve at 18 bytes, and two zeros bring it to 20. A walk that did not
      // round up would look for the next 'curv' two bytes early.
      w.sig("curv").u32(0).u32(3).u16(0).u16(0x8000 + k).u16(0xFFFF);
      w.zeros(2);
    }
  };
}

TEST_F(ByteOrder, LutAToBCurvesMatrixAndClut) {
  ExpectConverts(context, Both(LutAToB(2, 2)));
  // An 8-bit grid is bytes: both orders hold the same grid bytes.
  const Pair eight = Both(LutAToB(1, 3));
  ExpectConverts(context, eight);
  // The CLUT values start 20 bytes after this offset, and 3 * 3 * 3 * 3 gives the 81 bytes
  // compared. The comparison is between the two written bodies: it shows that the check above
  // demands untouched bytes.
  const size_t clut = 32 + 48 + 48 + 48;
  EXPECT_EQ(std::memcmp(eight.file.data() + clut + 20, eight.native.data() + clut + 20, 81), 0);
}

TEST_F(ByteOrder, LutClutLargerThanBodyStopsAtTheEnd) {
  // The grid claims 255^3 x 3 values; the body ends after a few of them.
  const Pair p = Both([](ByteWriter& w) {
    // The body has 32 + 20 + 6 = 58 bytes, while the grid claims about 99 million. The three
    // halves that are there must still turn.
    w.sig("mBA ").u32(0).u8(3).u8(3).u16(0).u32(0).u32(0).u32(0).u32(32).u32(0);
    for (int i = 0; i < 16; ++i) w.u8(i < 3 ? 255 : 0);
    w.u8(2).zeros(3).u16(0x0102).u16(0x0304).u16(0x0506);
  });
  ExpectConverts(context, p);
}

TEST_F(ByteOrder, TextDescriptionPartsAreLocated) {
  struct Case {
    const char* name;
    DescParts parts;
    uint32_t rule;
  };
  // The first two cases share the count 4 and rule 1, over 8 bytes of text and over 4, so the look
  // of the text must outweigh the rule. The language case does the same under rule 0, where 2
  // still counts characters. In the padded case the ASCII text ends at 17 and the language moves
  // to 20; the Unicode text ends at 38 and the script code moves to 40.
  const std::vector<Case> cases = {
      {"Unicode count in characters", {"abc", false, 0, 4, Utf16("abc", true), 0x1234, 4}, 1},
      {"Unicode count in bytes", {"abc", false, 0, 4, Narrow("abc"), 0x1234, 4}, 1},
      {"parts padded", {"abcd", true, 0, 5, Utf16("abcd", true), 0x2345, 5}, 1},
      {"byte order mark", {"abc", false, 0, 5, [] {
                             Bytes t = {0xFE, 0xFF};
                             Bytes u = Utf16("abc", true);
                             t.insert(t.end(), u.begin(), u.end());
                             return t;
                           }(), 0x3456, 4}, 1},
      {"language code given", {"abc", false, 0x656E5553, 2, Utf16("xy"), 7, 0}, 0},
      {"no Unicode text", {"abc", false, 0, 0, {}, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DescParts parts = c.parts;
    // The ASCII count that DescFill writes is the string's size, which has to include the NUL.
    parts.ascii.push_back('\0');
    ExpectConverts(context, Both(DescFill(parts)), c.rule);
  }
}

TEST_F(ByteOrder, AmbiguousUnicodeCountFollowsTheRule) {
  // No evidence in the text: rule 0 takes the count as bytes, rule 1 as characters.
  const Bytes text = {'x', 'y', 'z', 'w', 'x', 'y', 'z', 'w'};
  for (uint32_t rule : {0u, 1u}) {
    SCOPED_TRACE(rule);
    const uint32_t bytes = rule == 0 ? 4 : 8;
    const Pair p = Both([&](ByteWriter& w) {
      w.sig("desc").u32(0).u32(4).text(std::string("abc\0", 4)).u32(0).u32(4);
      w.bytes(text.data(), bytes);
      // The tail makes up the difference, so the body has 102 bytes under either rule and its
      // length gives no hint. The text starts at 24, which puts the script code at 28 or 32.
      w.u16(0x0102).u8(0).zeros(67 + 8 - bytes);
    });
    ExpectConverts(context, p, rule);
    const DescTextLayout layout =
        LocateTextDescription(p.native.data(), static_cast<uint32_t>(p.native.size()), rule, false);
    ASSERT_TRUE(layout.found);
    EXPECT_EQ(layout.unicodeBytes, bytes);
    EXPECT_EQ(layout.scriptOffset, 24 + bytes);
    EXPECT_EQ(layout.scriptCode, 0x0102);
  }
}

TEST_F(ByteOrder, MalformedTextDescriptionsConvertOnlyWhatFits) {
  // ASCII count past the end: only the signature.
  Pair p = Both([](ByteWriter& w) { w.sig("desc").u32(0).u32(0xFFFFFFF0u).zeros(8); });
  // With the 12 bytes before the text and the 8 after it, the count comes to 0x100000004. In 32
  // bits that wraps to 4 and would seem to fit.
  Bytes expected = p.file;
  std::memcpy(expected.data(), p.native.data(), 4);
  EXPECT_EQ(Hex(Converted(context, p.file)), Hex(expected));
  // Unicode count past the end on both candidates: signature and ASCII count.
  p = Both([](ByteWriter& w) { w.sig("desc").u32(0).u32(1).u8('a').u32(0).u32(0x7FFFFFFF).zeros(3); });
  expected = p.file;
  // As bytes the count 0x7FFFFFFF overruns the body, and as characters it doubles to 0xFFFFFFFE.
  // With neither reading possible, the language and the count itself stay in file order.
  std::memcpy(expected.data(), p.native.data(), 12);
  EXPECT_EQ(Hex(Converted(context, p.file)), Hex(expected));
}

// Two records put the first text at 16 + 24 = 40, and the 6 bytes of "abc" put the second at 46.
// Lengths are in bytes and cover no NUL. Without pad the body ends with its last text, so the
// sequence test can set descriptions directly after one another.
Fill Mluc(const std::vector<std::pair<std::string, std::string>>& records, bool pad = true) {
  return [records, pad](ByteWriter& w) {
    w.sig("mluc").u32(0).u32(static_cast<uint32_t>(records.size())).u32(12);
    uint32_t offset = 16 + 12 * static_cast<uint32_t>(records.size());
    for (const auto& [locale, text] : records) {
      w.u16(test::Sig4((locale + "  ").c_str()) >> 16)
          .u16(test::Sig4((locale.substr(2) + "  ").c_str()) >> 16)
          .u32(static_cast<uint32_t>(2 * text.size()))
          .u32(offset);
      offset += static_cast<uint32_t>(2 * text.size());
    }
    for (const auto& [locale, text] : records) {
      const Bytes utf16 = Utf16(text);
      w.bytes(utf16.data(), utf16.size());
    }
    if (pad) w.alignTo(4);
  };
}

TEST_F(ByteOrder, MultiLocalizedText) {
  ExpectConverts(context, Both(Mluc({{"enUS", "abc"}, {"deDE", "xy"}})));
  // A record whose text reaches past the end ends the walk after it.
  Pair p = Both([](ByteWriter& w) {
    // The records end at 52, with 4 bytes of text left. The second and third would fit, so only
    // the stop at the first explains why they stay in file order.
    w.sig("mluc").u32(0).u32(3).u32(12);
    w.u16(1).u16(2).u32(100).u32(52);  // past the end
    w.u16(3).u16(4).u32(2).u32(52);
    w.u16(5).u16(6).u32(2).u32(54);
    w.zeros(4);
  });
  Bytes expected = p.native;
  std::memcpy(expected.data() + 28, p.file.data() + 28, 24);  // later records stay
  EXPECT_EQ(Hex(Converted(context, p.file)), Hex(expected));
}

TEST_F(ByteOrder, ProfileSequenceWithMlucAndDescDescriptions) {
  // Descriptions stand unpadded, each 16 bytes plus its records and texts (78 here).
  const Fill mluc = Mluc({{"enUS", "Maker"}, {"frFR", "Fab"}, {"deDE", "Herst"}}, false);
  const Pair p = Both([&](ByteWriter& w) {
    // A record is five words and then its descriptions. As 78 is no multiple of 4, the second
    // description starts unaligned, and the walk must find it from the records and texts of the
    // first.
    w.sig("pseq").u32(0).u32(3);
    w.sig("mfg1").sig("mdl1").u32(1).u32(2).sig("CRT ");
    mluc(w);
    mluc(w);
    // No descriptions of a known type: the next record follows directly.
    w.sig("mfg2").sig("mdl2").u32(3).u32(4).sig("fscn");
    w.sig("mfg3").sig("mdl3").u32(5).u32(6).sig("dcam");
    for (int d = 0; d < 2; ++d) {
      // This description takes 12 + 4 + 8 + 8 + 3 + 67 = 102 bytes. The second one is found only
      // if both text counts of the first are read correctly.
      w.sig("desc").u32(0).u32(4).text(std::string("abc\0", 4));
      w.u32(0).u32(4);
      const Bytes t = Utf16("abc", true);
      w.bytes(t.data(), t.size());
      w.u16(0x0102).u8(4).zeros(67);
    }
  });
  ExpectConverts(context, p);
  // Files padded to 4 bytes after each description are still walked where the next
  // description's type word shows the padding.
  const Fill padded = Mluc({{"enUS", "Maker"}, {"frFR", "Fab"}, {"deDE", "Herst"}});
  ExpectConverts(context, Both([&](ByteWriter& w) {
                   w.sig("pseq").u32(0).u32(2);
                   // The records still account for 78 bytes while the next description starts
                   // after 80, so two zeros have to be stepped over.
                   for (int r = 0; r < 2; ++r) {
                     w.sig("mfg1").sig("mdl1").u32(1).u32(2).sig("CRT ");
                     padded(w);
                     padded(w);
                   }
                 }));
}

TEST_F(ByteOrder, NamedColor2CountsAreUnsignedAndBoundedByTheBody) {
  // The fixed part is 20 bytes of words and two 32-byte texts, 84 in all. An entry is a 32-byte
  // name and six halves, 44 bytes, and the body holds two whatever count it states. A count of
  // 0x00010001 cut to 16 bits would read as 1 and leave the second entry unturned.
  auto body = [](uint32_t colorCount) {
    return Both([=](ByteWriter& w) {
      w.sig("ncl2").u32(0).u32(0x00010002).u32(colorCount).u32(3);
      w.text(std::string(32, 'p')).text(std::string(32, 's'));
      for (uint32_t e = 0; e < 2; ++e) {
        w.text("color" + std::to_string(e)).zeros(32 - 6);
        for (uint32_t k = 0; k < 6; ++k) w.u16(0x1000 * (e + 1) + k);
      }
    });
  };
  ExpectConverts(context, body(2));
  // A count above 32767 still converts the entries the body holds, and no more.
  ExpectConverts(context, body(0x00010001));
  // These 172 bytes hold two entries; a third needs 216. With both counts at 0xFFFFFFFF the size
  // needed exceeds 32 bits and must not wrap to a small one. 83 bytes are one short of the fixed
  // part, so even zero entries do not fit.
  EXPECT_TRUE(NamedColor2EntriesFit(84 + 2 * 44, 2, 3));
  EXPECT_FALSE(NamedColor2EntriesFit(84 + 2 * 44, 3, 3));
  EXPECT_FALSE(NamedColor2EntriesFit(84 + 2 * 44, 0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_FALSE(NamedColor2EntriesFit(83, 0, 0));
}

// The body has 12 + recordSize bytes: words up to 112, letters up to 240, then words to the end.
// Letters are single bytes, alike in both orders, so the pair itself says that they stay. A record
// of 268 leaves ten words after 240; one of 200 ends at 212, among the letters.
Fill PrivateInfo(uint32_t writerVersion, uint32_t recordSize) {
  return [=](ByteWriter& w) {
    w.sig("qtmI").u32(0).u32(recordSize);
    const size_t start = w.size();
    w.u32(0x01070000).u32(writerVersion);
    while (w.size() < 112) w.u32(static_cast<uint32_t>(w.size()) * 0x01000001u);
    while (w.size() < std::min<size_t>(240, start + recordSize)) w.u8('A' + w.size() % 26);
    while (w.size() < start + recordSize) w.u32(static_cast<uint32_t>(w.size()) | 0x80000000u);
  };
}

TEST_F(ByteOrder, PrivateInformation) {
  ExpectConverts(context, Both(PrivateInfo(0x01070000, 268)));
  // A body of 112 to 243 bytes: only the words up to 112 change.
  const Pair shortBody = Both(PrivateInfo(0x01070000, 200));
  ExpectConverts(context, shortBody);
  EXPECT_EQ(std::memcmp(shortBody.file.data() + 112, shortBody.native.data() + 112, 100), 0);
  // Older writers stored the later words as they came: they stay.
  Pair old = Both(PrivateInfo(0x01000000, 268));
  Bytes expected = old.native;
  std::memcpy(expected.data() + 240, old.file.data() + 240, 40);
  EXPECT_EQ(Hex(Converted(context, old.file)), Hex(expected));
}

TEST_F(ByteOrder, PrivateDataAndPITables) {
  const uint8_t blob[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ExpectConverts(context, Both([&](ByteWriter& w) {
    w.sig("qtmD").u32(0).u32(2).u32(0).u32(7).u32(4).u32(40).u32(9).u32(6).u32(44);
    w.bytes(blob, 10);
  }));
  // Two entries name one PI table: its head words are converted once; the data stays.
  const Pair tables = Both([&](ByteWriter& w) {
    w.sig("qtmT").u32(0).u32(3).u32(0);
    // The directory ends at 16 + 3 * 12 = 52, where the shared table of 26 bytes starts. A second
    // swap undoes the first, so converting that table once for each of its two entries would leave
    // its head in file order.
    w.u32(1).u32(26).u32(52).u32(2).u32(26).u32(52).u32(3).u32(8).u32(78);
    w.u32(1).sig("A2B0").u8(3).u8(4).u8(3).u8(16).u8(17).u8(0).u16(0);
    w.bytes(blob, 10);
    w.u32(4).u32(0);
  });
  ExpectConverts(context, tables);
  EXPECT_EQ(std::memcmp(tables.file.data() + 60, tables.native.data() + 60, 18), 0);
}

TEST_F(ByteOrder, PrivateFTag) {
  for (uint32_t selector : {1u, 2u, 3u}) {
    SCOPED_TRACE(selector);
    const uint8_t stays[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    Pair p = Both([&](ByteWriter& w) {
      // The selector decides what is turned. With 1, sixteen raw bytes stand at 24 and two words
      // follow them; with 2 the body is words throughout.
      w.sig("qtmF").u32(0).u32(selector).u32(5).u32(6).u32(7);
      if (selector == 1) {
        w.bytes(stays, 16).u32(8).u32(9);
      } else {
        w.u32(8).u32(9).u32(10).u32(11).u32(12);
      }
    });
    if (selector == 3) {  // nothing after the word at 16
      // With the file's bytes copied into the native body, the pair demands that the 24 bytes from
      // 20 on stay, in both directions.
      std::memcpy(p.native.data() + 20, p.file.data() + 20, p.file.size() - 20);
    }
    ExpectConverts(context, p);
  }
}

TEST_F(ByteOrder, PrivateSequences) {
  const Pair p = Both([](ByteWriter& w) {
    w.sig("qtmP").u32(0).u32(2).u32(0);
    // A directory entry is six words, with the operation count third and the size and offset last.
    // Two entries end at 64, where sequence 1 starts; its operations of 24, 20 and 20 bytes bring
    // sequence 2 to 128.
    w.u32(1).u32(0).u32(3).sig("Lab ").u32(64).u32(64);
    w.u32(2).u32(0).u32(1).sig("XYZ ").u32(28).u32(128);
    // Sequence 1: inline words; a referenced tag (head and one stored word); inline halves.
    w.u32(1).u32(0).u32(8).u32(0).u32(0x01020304).u32(0x05060708);
    // An operation opens with four words, the third being its parameter size in bytes. The four
    // raw bytes here must stay although the words around them turn.
    w.u32(2).u32(0).u32(4).sig("A2B0").bytes("\x11\x22\x33\x44", 4);
    w.u32(5).u32(0).u32(4).u32(0).u16(0x0102).u16(0x0304);
    // Sequence 2: type 10 subtype 0, two words then halves.
    w.u32(10).u32(0).u32(12).u32(0).u32(0x0A0B0C0D).u32(0x01000000).u16(0x0102).u16(0x0304);
  });
  ExpectConverts(context, p);
}

TEST_F(ByteOrder, PrivateSequenceWalksStopAtTheEnd) {
  // A directory entry that does not lie wholly in the body is not converted.
  const Pair partial = Both([](ByteWriter& w) {
    w.sig("qtmP").u32(0).u32(2).u32(0);
    w.u32(1).u32(0).u32(0).sig("Lab ").u32(0).u32(0x1000);
    w.u32(2).u32(0).u32(1);
  });
  Bytes expected = partial.native;
  // The second entry starts at 40 and has only 12 of its 24 bytes.
  std::memcpy(expected.data() + 40, partial.file.data() + 40, 12);
  EXPECT_EQ(Hex(Converted(context, partial.file)), Hex(expected));
  EXPECT_EQ(Hex(Converted(context, expected)), Hex(partial.file));
  // A parameter count that runs past the end ends the operation walk there; the offset of
  // the next operation does not wrap back into the list.
  ExpectConverts(context, Both([](ByteWriter& w) {
    w.sig("qtmP").u32(0).u32(1).u32(0);
    w.u32(1).u32(0).u32(3).sig("Lab ").u32(48).u32(40);
    w.u32(1).u32(0).u32(8).u32(0).u32(0x01020304).u32(0x05060708);
    // This operation starts at 64 and its head ends at 80. In 32 bits 80 + 0xFFFFFFF0 wraps to 64,
    // its own start, and the next step would turn it back. The two words that do lie in the body
    // are still converted.
    w.u32(1).u32(0).u32(0xFFFFFFF0u).u32(0).u32(0x11121314).u32(0x15161718);
  }));
}

TEST_F(ByteOrder, OperationParametersByType) {
  struct Case {
    uint32_t type, subtype;
    Fill fill;
  };
  const std::vector<Case> cases = {
      {1, 0, [](ByteWriter& w) { w.u32(1).u32(2).u32(3); }},
      {9, 4, [](ByteWriter& w) { w.u32(0x10203040); }},
      {5, 0, [](ByteWriter& w) { w.u16(1).u16(2).u16(3); }},
      {10, 0, [](ByteWriter& w) { w.u32(1).u32(2).u16(3).u16(4).u16(5); }},
      {10, 1, [](ByteWriter& w) { w.u32(1).u32(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const Pair p = Both(c.fill);
    Bytes b = p.file;
    // Type and subtype together choose between words, halves, and two words followed by halves.
    SwapOperationParms(b.data(), c.type, c.subtype, static_cast<uint32_t>(b.size()),
                       static_cast<uint32_t>(b.size()));
    EXPECT_EQ(Hex(b), Hex(p.native));
  }
  // Parameters of these types stay as stored, and so do those of type 10 with subtype 2 below,
  // unlike subtypes 0 and 1.
  for (uint32_t type : {2u, 4u, 6u, 8u, 11u}) {
    Bytes b = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapOperationParms(b.data(), type, 0, 8, 8);
    EXPECT_EQ(b, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  }
  Bytes b = {1, 2, 3, 4, 5, 6, 7, 8};
  SwapOperationParms(b.data(), 10, 2, 8, 8);
  EXPECT_EQ(b, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(ByteOrder, PITableFromAnUnconvertedSource) {
  const Pair wide = Both([](ByteWriter& w) {
    // Here the four halves of data turn along with the head, whereas the tables in the 'qtmT' body
    // above keep their data as stored.
    w.u32(2).sig("A2B0").u8(1).u8(2).u8(1).u8(16).u8(0).u8(0).u16(0);
    w.u16(0x0102).u16(0x0304).u16(0x0506).u16(0x0708);
  });
  Bytes b = wide.file;
  SwapPITable(b.data(), static_cast<uint32_t>(b.size()));
  EXPECT_EQ(Hex(b), Hex(wide.native));
  Bytes narrow = test::BE().u32(3).u32(0).u8(1).u8(8).u8(1).u8(8).zeros(4).u8(1).u8(2);
  Bytes expected = test::LE().u32(3).u32(0).u8(1).u8(8).u8(1).u8(8).zeros(4).u8(1).u8(2);
  SwapPITable(narrow.data(), static_cast<uint32_t>(narrow.size()));
  EXPECT_EQ(narrow, expected);
}

// Every tag of every installed profile: numbers agree with a parse of the file written here,
// and converting to native order and back gives the original bytes.
TEST_F(ByteOrder, RealProfilesRoundTripEveryTag) {
  const std::vector<std::string> profiles = test::InstalledProfiles();
  if (profiles.empty()) GTEST_SKIP() << "no ICC profiles installed under /usr/share/color";
  size_t tags = 0;
  for (const std::string& path : profiles) {
    SCOPED_TRACE(path);
    const Bytes file = test::ReadFileBytes(path);
    ASSERT_GE(file.size(), 132u);
    const uint32_t count = test::GetBe32(file, 128);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = test::GetBe32(file, test::TagEntryAt(i) + 4);
      const uint32_t size = test::GetBe32(file, test::TagEntryAt(i) + 8);
      // Added in 64 bits, so that a large offset cannot wrap and pass; the iterators below rely on
      // this bound.
      ASSERT_LE(uint64_t{offset} + size, file.size());
      const Bytes body(file.begin() + offset, file.begin() + offset + size);
      const Bytes native = Converted(context, body);
      uint32_t type;
      std::memcpy(&type, native.data(), 4);
      EXPECT_EQ(type, test::GetBe32(body, 0));
      if (type == test::Sig4("XYZ ")) {
        for (size_t k = 8; k + 4 <= size; k += 4) {
          uint32_t v;
          std::memcpy(&v, native.data() + k, 4);
          EXPECT_EQ(v, test::GetBe32(body, k));
        }
      } else if (type == test::Sig4("curv")) {
        uint32_t entries;
        std::memcpy(&entries, native.data() + 8, 4);
        EXPECT_EQ(entries, test::GetBe32(body, 8));
        for (size_t k = 12; k + 2 <= size; k += 2) {
          uint16_t v;
          std::memcpy(&v, native.data() + k, 2);
          EXPECT_EQ(v, (body[k] << 8) | body[k + 1]);
        }
      }
      EXPECT_EQ(Converted(context, native), body) << "tag " << i;
      ++tags;
    }
  }
  // Keeps the test from passing after looking at hardly any tags.
  EXPECT_GT(tags, 100u);
}

#ifdef ORX_HAVE_LCMS2
// Colorant and white point values and tabulated curves, as an independent engine reads them.
TEST_F(ByteOrder, RealProfilesAgreeWithAReferenceEngine) {
  const std::vector<std::string> profiles = test::InstalledProfiles();
  if (profiles.empty()) GTEST_SKIP() << "no ICC profiles installed under /usr/share/color";
  size_t checked = 0;
  for (const std::string& path : profiles) {
    SCOPED_TRACE(path);
    const Bytes file = test::ReadFileBytes(path);
    cmsHPROFILE reference = cmsOpenProfileFromMem(file.data(), static_cast<cmsUInt32Number>(file.size()));
    ASSERT_NE(reference, nullptr);
    const uint32_t count = test::GetBe32(file, 128);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t signature = test::GetBe32(file, test::TagEntryAt(i));
      const uint32_t offset = test::GetBe32(file, test::TagEntryAt(i) + 4);
      const uint32_t size = test::GetBe32(file, test::TagEntryAt(i) + 8);
      const Bytes native = Converted(context, Bytes(file.begin() + offset, file.begin() + offset + size));
      uint32_t type;
      std::memcpy(&type, native.data(), 4);
      const auto tag = static_cast<cmsTagSignature>(signature);
      const bool colorant = signature == cmsSigMediaWhitePointTag ||
                            signature == cmsSigMediaBlackPointTag ||
                            signature == cmsSigRedColorantTag || signature == cmsSigGreenColorantTag ||
                            signature == cmsSigBlueColorantTag || signature == cmsSigLuminanceTag;
      // A 20-byte body holds exactly one triple, to match the single cmsCIEXYZ that the engine
      // returns for these tags.
      if (type == test::Sig4("XYZ ") && size == 20 && colorant) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference, tag));
        if (xyz == nullptr) continue;
        int32_t v[3];
        std::memcpy(v, native.data() + 8, 12);
        // Stored values are 1/65536 apart, about 1.5e-5, so within 1e-9 only the same stored
        // number passes.
        EXPECT_NEAR(v[0] / 65536.0, xyz->X, 1e-9);
        EXPECT_NEAR(v[1] / 65536.0, xyz->Y, 1e-9);
        EXPECT_NEAR(v[2] / 65536.0, xyz->Z, 1e-9);
        ++checked;
      } else if (type == test::Sig4("curv") &&
                 (signature == cmsSigRedTRCTag || signature == cmsSigGreenTRCTag ||
                  signature == cmsSigBlueTRCTag || signature == cmsSigGrayTRCTag)) {
        uint32_t entries;
        std::memcpy(&entries, native.data() + 8, 4);
        // A count of 0 means identity and 1 means a gamma value, so there is no table to compare.
        if (entries < 2) continue;
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(reference, tag));
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(cmsGetToneCurveEstimatedTableEntries(curve), entries);
        const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(curve);
        for (uint32_t k = 0; k < entries; ++k) {
          uint16_t v;
          std::memcpy(&v, native.data() + 12 + 2 * k, 2);
          ASSERT_EQ(v, table[k]) << "entry " << k;
        }
        ++checked;
      }
    }
    // What cmsReadTag returned belongs to the profile, so it is closed only after the last
    // comparison.
    cmsCloseProfile(reference);
  }
  EXPECT_GT(checked, 50u);
}
#endif

// A description whose ASCII part holds non-ASCII bytes, and its padded twin: the Unicode
// part is found where its text begins like the ASCII text, though the counts differ, and
// the body goes to native order and back unchanged.
TEST_F(ByteOrder, TextDescriptionWithNonAsciiBytesRoundTrips) {
  for (bool padded : {false, true}) {
    for (uint32_t rule : {0u, 1u}) {
      SCOPED_TRACE(::testing::Message() << "padded " << padded << " rule " << rule);
      const Bytes file = test::JapaneseDescBody(padded);
      ASSERT_EQ(file.size(), padded ? 178u : 176u);
      const Bytes native = Converted(context, file, rule);
      const DescTextLayout layout = LocateTextDescription(
          native.data(), static_cast<uint32_t>(native.size()), rule, false);
      ASSERT_TRUE(layout.found);
      EXPECT_EQ(layout.asciiCount, 30u);
      // The ASCII part ends at 12 + 30 = 42, or 44 with padding, and this offset names the
      // language word there. The text begins 8 bytes later, and its 28 two-byte characters end at
      // 106 or 108, where the script code is expected. Both rules must give this same layout.
      EXPECT_EQ(layout.unicodeOffset, padded ? 44u : 42u);
      EXPECT_EQ(layout.unicodeCount, 28u);
      EXPECT_EQ(layout.unicodeBytes, 56u);
      EXPECT_EQ(layout.scriptOffset, padded ? 108u : 106u);
      EXPECT_EQ(layout.scriptCode, test::kJapaneseScriptCode);
      EXPECT_EQ(layout.scriptCount, 30u);
      EXPECT_EQ(Hex(Converted(context, native, rule)), Hex(file));
    }
  }
}

}  // namespace
