#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "desc_bodies.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "profile/profile.h"
#include "support/test_alloc.h"

using namespace orx::test;

namespace {

constexpr uint32_t kEnUS = 0x656E5553;
constexpr uint32_t kEnGB = 0x656E4742;
constexpr uint32_t kDeDE = 0x64654445;

struct Text {
  OrxStatus status = 0;
  uint32_t size = 0;
  uint32_t code = 0;
  std::vector<uint8_t> bytes;
};

// A read into a buffer of `size` bytes (filled with 0xAA first), or a size query with 0.
Text GetText(Context* context, ProfileRecord* profile, uint32_t signature, uint32_t kind,
             uint32_t size, uint32_t code = 0) {
  Text t;
  t.code = code;
  t.size = size;
  t.bytes.assign(size, 0xAA);
  t.status = ORX_GetTagText(context, profile, signature, kind, &t.size, &t.code,
                            size != 0 ? t.bytes.data() : nullptr);
  return t;
}

// The size query, then a read with a buffer of the size answered.
Text QueryAndRead(Context* context, ProfileRecord* profile, uint32_t signature, uint32_t kind,
                  uint32_t code = 0) {
  const Text query = GetText(context, profile, signature, kind, 0, code);
  if (query.status != ORX_OK || query.size == 0) return query;
  Text read = GetText(context, profile, signature, kind, query.size, code);
  EXPECT_EQ(read.size, query.size);
  return read;
}

Bytes TextBytes(const std::string& s, bool nul) { return BE().text(s, nul); }

// An image of one profile with the one tag given.
Bytes WithTag(const char* signature, const Bytes& body) {
  return IccProfile().Tag(signature, body).Build();
}

// ---- An independent reading of the stored bytes --------------------------------------

// The numbers of a body that may be cut short: 0 past its end.
uint32_t Be32(const Bytes& d, size_t o) { return o + 4 <= d.size() ? GetBe32(d, o) : 0; }
uint16_t Be16(const Bytes& d, size_t o) { return o + 2 <= d.size() ? GetBe16(d, o) : 0; }

struct Expected {
  std::vector<uint8_t> ascii;    // what kind 1 gives, terminator included
  std::vector<uint8_t> unicode;  // what kind 2 gives with a code of 0
  bool unicodeKnown = false;
};

// The English record of an 'mluc' body: en-US, else the first English one.
std::optional<std::pair<size_t, size_t>> EnglishRecord(const std::vector<uint8_t>& body) {
  const uint32_t count = Be32(body, 8);
  const uint32_t recordSize = Be32(body, 12);
  std::optional<std::pair<size_t, size_t>> english;
  for (uint64_t i = 0; i < count && 16 + recordSize * (i + 1) <= body.size(); ++i) {
    const size_t r = 16 + recordSize * i;
    const size_t length = Be32(body, r + 4);
    const size_t offset = Be32(body, r + 8);
    if (offset + length > body.size()) continue;
    if (Be16(body, r) != 0x656E) continue;
    if (Be16(body, r + 2) == 0x5553) return std::make_pair(offset, length);
    if (!english) english = std::make_pair(offset, length);
  }
  return english;
}

std::optional<Expected> ExpectedText(const std::vector<uint8_t>& body, uint32_t signature) {
  Expected e;
  const uint32_t type = Be32(body, 0);
  if (type == Sig4("desc")) {
    const size_t n = Be32(body, 8);
    if (12 + n > body.size()) return std::nullopt;
    e.ascii.assign(body.begin() + 12, body.begin() + 12 + n);
    const size_t m = Be32(body, 16 + n);
    if (Be32(body, 12 + n) != 0 && 20 + n + 2 * m <= body.size()) {
      e.unicode.assign(body.begin() + 20 + n, body.begin() + 20 + n + 2 * m);
      e.unicodeKnown = true;
    }
    return e;
  }
  if (type == Sig4("text") && signature == Sig4("cprt")) {
    const auto end = std::find(body.begin() + 8, body.end(), 0);
    e.ascii.assign(body.begin() + 8, end);
    e.ascii.push_back(0);
    return e;
  }
  if (type == Sig4("mluc")) {
    const auto record = EnglishRecord(body);
    if (!record) return std::nullopt;
    const auto [offset, length] = *record;
    for (size_t i = 0; i + 1 < length; i += 2) e.ascii.push_back(body[offset + i + 1]);
    e.ascii.push_back(0);
    e.unicode.assign(body.begin() + offset, body.begin() + offset + length);
    e.unicodeKnown = true;
    return e;
  }
  return std::nullopt;
}

// The stored (file-order) bodies of the six text tags of a profile file.
std::vector<std::pair<uint32_t, Bytes>> StoredTextTags(const std::string& path) {
  const IccFileView file(ReadFileBytes(path));
  std::vector<std::pair<uint32_t, Bytes>> tags;
  for (const IccTagEntry& e : file.tags) {
    const uint32_t signature = e.signature;
    const bool served = signature == Sig4("desc") || signature == Sig4("cprt") ||
                        signature == Sig4("dmnd") || signature == Sig4("dmdd") ||
                        signature == Sig4("scrd") || signature == Sig4("vued");
    if (served) tags.emplace_back(signature, file.TagBytes(e));
  }
  return tags;
}

std::string SigName(uint32_t s) {
  return {static_cast<char>(s >> 24), static_cast<char>(s >> 16), static_cast<char>(s >> 8),
          static_cast<char>(s)};
}

}  // namespace

// Every real profile's texts, read-only (converted on each read) and read-write (converted
// at opening), against a reading of the stored bytes written here.
TEST(TagTextRealProfiles, TextsAgreeWithTheStoredBytes) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no profiles installed under /usr/share/color";
  TestContext ctx;
  size_t descriptions = 0;
  for (const std::string& path : paths) {
    ProfileLocation location{};
    location.recordVersion = 0x02000000;
    location.kind = ORX_LOCATION_FILE;
    location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
    ASSERT_LT(path.size(), sizeof location.u.name);
    std::copy(path.begin(), path.end(), location.u.name);
    const auto tags = StoredTextTags(path);
    for (uint32_t mode : {ORX_MODE_READ_ONLY, ORX_MODE_READ_WRITE}) {
      OpenedProfile profile(ctx, location, mode);
      ASSERT_EQ(profile.status(), ORX_OK) << path;
      for (const auto& [signature, body] : tags) {
        SCOPED_TRACE(path + " " + SigName(signature) + " mode " + std::to_string(mode));
        const std::optional<Expected> expected = ExpectedText(body, signature);
        if (!expected) continue;
        if (signature == Sig4("desc")) ++descriptions;
        const Text ascii = QueryAndRead(ctx, profile, signature, ORX_TEXT_ASCII);
        ASSERT_EQ(ascii.status, ORX_OK);
        EXPECT_EQ(ascii.bytes, expected->ascii);
        if (expected->unicodeKnown) {
          const Text unicode = QueryAndRead(ctx, profile, signature, ORX_TEXT_UNICODE);
          ASSERT_EQ(unicode.status, ORX_OK);
          EXPECT_EQ(unicode.bytes, expected->unicode);
        }
      }
    }
  }
  EXPECT_GT(descriptions, 0u);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// ---- Text descriptions ----------------------------------------------------------------

class DescText : public ::testing::TestWithParam<uint32_t> {
 protected:
  void TearDown() override { EXPECT_EQ(ctx.liveBlocks(), 0u); }
  TestContext ctx;
};

INSTANTIATE_TEST_SUITE_P(Modes, DescText,
                         ::testing::Values(ORX_MODE_READ_ONLY, ORX_MODE_READ_WRITE));

TEST_P(DescText, PartsOfAWellFormedDescription) {
  OpenedProfile p(ctx, WithTag("desc", DescBody("Display", "Display", 0x656E0000)),
                GetParam());
  ASSERT_EQ(p.status(), ORX_OK);
  Text t = QueryAndRead(ctx, p.get(), Sig4("desc"), ORX_TEXT_ASCII);
  EXPECT_EQ(t.status, ORX_OK);
  EXPECT_EQ(t.bytes, TextBytes("Display", true));
  EXPECT_EQ(t.code, 0u);
  t = QueryAndRead(ctx, p.get(), Sig4("desc"), ORX_TEXT_UNICODE);
  EXPECT_EQ(t.bytes, Utf16("Display"));
  EXPECT_EQ(t.code, 0x656E0000u);
  t = GetText(ctx, p.get(), Sig4("desc"), ORX_TEXT_SCRIPTCODE, 0);
  EXPECT_EQ(t.status, ORX_OK);
  EXPECT_EQ(t.size, 0u);

  // A short buffer takes the first bytes; the rest of a longer one is zeroed.
  t = GetText(ctx, p.get(), Sig4("desc"), ORX_TEXT_ASCII, 3);
  EXPECT_EQ(t.bytes, TextBytes("Dis", false));
  EXPECT_EQ(t.size, 3u);
  t = GetText(ctx, p.get(), Sig4("desc"), ORX_TEXT_ASCII, 12);
  EXPECT_EQ(t.size, 8u);
  EXPECT_EQ(t.bytes, (std::vector<uint8_t>{'D', 'i', 's', 'p', 'l', 'a', 'y', 0, 0, 0, 0, 0}));

  // A null code pointer is allowed; a buffer of size 0 returns at once.
  uint32_t size = 0;
  uint8_t untouched = 0xAA;
  EXPECT_EQ(ORX_GetTagText(ctx, p.get(), Sig4("desc"), ORX_TEXT_ASCII, &size, nullptr, &untouched),
            ORX_OK);
  EXPECT_EQ(untouched, 0xAA);
  EXPECT_EQ(ORX_GetTagText(ctx, p.get(), Sig4("desc"), ORX_TEXT_ASCII, &size, nullptr, nullptr),
            ORX_OK);
  EXPECT_EQ(size, 8u);
}

// Bodies written by other programs, located by the tolerant rule.
TEST_P(DescText, TolerantLayouts) {
  // Unicode count written as a byte count: the text starts with the ASCII's first two
  // characters as single bytes.
  ByteWriter bytesCount;
  bytesCount.sig("desc").u32(0).u32(4).text("Abc", true);
  bytesCount.u32(0).u32(4).text("Abc", true).u16(0).u8(0).zeros(67);
  // Parts padded to 4-byte boundaries: ASCII of 5 bytes, 3 pad bytes.
  ByteWriter padded;
  padded.sig("desc").u32(0).u32(5).text("Wide", true).zeros(3);
  padded.u32(0).u32(3).utf16("Wid").zeros(2).u16(0).u8(0).zeros(67);
  // A byte-order mark before the UTF-16 text.
  ByteWriter marked;
  marked.sig("desc").u32(0).u32(5).text("Mark", true);
  marked.u32(0).u32(5).u16(0xFEFF).utf16("Mark").u16(0).u8(0).zeros(67);
  // A ScriptCode part of 70 bytes.
  ByteWriter script;
  script.sig("desc").u32(0).u32(2).text("S", true).u32(0).u32(0);
  script.u16(7).u8(70).text(std::string(70, 's'));

  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    uint32_t kind;
    uint32_t size;
    std::vector<uint8_t> text;
    uint32_t code;
  } cases[] = {
      {"byte count", bytesCount, ORX_TEXT_UNICODE, 4, TextBytes("Abc", true), 0},
      {"padded", padded, ORX_TEXT_UNICODE, 6, Utf16("Wid"), 0},
      {"padded ASCII", padded, ORX_TEXT_ASCII, 5, TextBytes("Wide", true), 0},
      {"byte-order mark", marked, ORX_TEXT_UNICODE, 10,
       {0xFE, 0xFF, 0, 'M', 0, 'a', 0, 'r', 0, 'k'}, 0},
      {"ScriptCode of 70", script, ORX_TEXT_SCRIPTCODE, 67,
       TextBytes(std::string(67, 's'), false), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedProfile p(ctx, WithTag("desc", c.body), GetParam());
    ASSERT_EQ(p.status(), ORX_OK);
    const Text query = GetText(ctx, p.get(), Sig4("desc"), c.kind, 0);
    EXPECT_EQ(query.status, ORX_OK);
    EXPECT_EQ(query.size, c.size);
    EXPECT_EQ(query.code, c.code);
    const Text read = GetText(ctx, p.get(), Sig4("desc"), c.kind, 100);
    EXPECT_EQ(read.size, c.size);
    EXPECT_TRUE(std::equal(c.text.begin(), c.text.end(), read.bytes.begin()));
    EXPECT_TRUE(std::all_of(read.bytes.begin() + c.text.size(), read.bytes.end(),
                            [](uint8_t b) { return b == 0; }));
  }
}

TEST_P(DescText, CutAndShortBodiesAreRefused) {
  ByteWriter asciiPastEnd;
  asciiPastEnd.sig("desc").u32(0).u32(100).text("short", true);
  ByteWriter unicodePastEnd;
  unicodePastEnd.sig("desc").u32(0).u32(2).text("U", true).u32(0x656E0000).u32(0x40000000);
  unicodePastEnd.utf16("U").u16(0).u8(0).zeros(67);
  ByteWriter scriptPastEnd;
  scriptPastEnd.sig("desc").u32(0).u32(2).text("S", true).u32(0).u32(0).u16(1).u8(60);
  scriptPastEnd.text(std::string(8, '\xFF'));  // no padded reading fits either
  ByteWriter tiny;
  tiny.sig("desc").u32(0);
  for (const auto& body : {asciiPastEnd.data(), unicodePastEnd.data(), scriptPastEnd.data(),
                           tiny.data()}) {
    OpenedProfile p(ctx, WithTag("desc", body), GetParam());
    ASSERT_EQ(p.status(), ORX_OK);
    // An ASCII part that fits is answered whatever the parts behind it hold.
    const bool asciiFits = body != asciiPastEnd.data() && body != tiny.data();
    for (uint32_t kind : {ORX_TEXT_ASCII, ORX_TEXT_UNICODE, ORX_TEXT_SCRIPTCODE}) {
      if (kind == ORX_TEXT_ASCII && asciiFits) {
        const Text t = QueryAndRead(ctx, p.get(), Sig4("desc"), kind);
        EXPECT_EQ(t.status, ORX_OK);
        EXPECT_EQ(t.bytes, Bytes(body.begin() + 12, body.begin() + 14));
        continue;
      }
      EXPECT_EQ(GetText(ctx, p.get(), Sig4("desc"), kind, 0).status, ORX_ERR_TAG_TOO_SHORT);
      EXPECT_EQ(GetText(ctx, p.get(), Sig4("desc"), kind, 64).status, ORX_ERR_TAG_TOO_SHORT);
    }
  }
}

TEST_P(DescText, ArgumentsAndAbsentTags) {
  OpenedProfile p(ctx, WithTag("desc", DescBody("x")), GetParam());
  ASSERT_EQ(p.status(), ORX_OK);
  uint32_t size = 5;
  EXPECT_EQ(GetText(ctx, p.get(), Sig4("wtpt"), ORX_TEXT_ASCII, 0).status, ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(GetText(ctx, p.get(), Sig4("desc"), 4, 0).status, ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(GetText(ctx, p.get(), Sig4("desc"), 0, 8).status, ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext([&](Context* none) {
    return ORX_GetTagText(none, p.get(), Sig4("desc"), 1, &size, nullptr, nullptr);
  });
  EXPECT_EQ(ORX_GetTagText(ctx, p.get(), Sig4("desc"), 1, nullptr, nullptr, nullptr),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_GetTagText(ctx, nullptr, Sig4("desc"), 1, &size, nullptr, nullptr),
            ORX_ERR_MISSING_DATA);
  for (const char* absent : {"cprt", "dmnd", "dmdd", "scrd", "vued"}) {
    size = 5;
    uint8_t buffer[4] = {};
    const uint32_t signature = Sig4(absent);
    EXPECT_EQ(ORX_GetTagText(ctx, p.get(), signature, 1, &size, nullptr, nullptr), ORX_OK);
    EXPECT_EQ(size, 0u);
    size = 4;
    EXPECT_EQ(ORX_GetTagText(ctx, p.get(), signature, 2, &size, nullptr, buffer), ORX_OK);
    EXPECT_EQ(size, 0u);
  }
}

// The rule for an ambiguous Unicode count is the profile record's own, fixed when it was
// opened: a count of 1 with language 0 is one byte under rule 0 and two under rule 1.
TEST(DescTextRule, TheProfileRecordsRuleDecides) {
  TestContext ctx;
  ByteWriter body;
  body.sig("desc").u32(0).u32(2).text("Q", true).u32(0).u32(1).u8(0x51);
  body.u16(0).u8(0).zeros(67);
  const std::vector<uint8_t> image = WithTag("desc", body);
  for (uint32_t rule : {0u, 1u}) {
    OpenedProfile p(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
    ASSERT_EQ(p.status(), ORX_OK);
    EXPECT_EQ(p->descCountRule, 1u);  // what opening decides for a version 2 profile
    p->descCountRule = rule;
    const Text t = GetText(ctx, p, Sig4("desc"), ORX_TEXT_UNICODE, 0);
    EXPECT_EQ(t.status, ORX_OK);
    EXPECT_EQ(t.size, rule == 0 ? 1u : 2u);
  }
}

// ---- Copyright text -------------------------------------------------------------------

TEST_P(DescText, PlainCopyrightText) {
  OpenedProfile p(ctx, WithTag("cprt", TextBody("Copyright")), GetParam());
  ASSERT_EQ(p.status(), ORX_OK);
  const uint32_t cprt = Sig4("cprt");
  EXPECT_EQ(GetText(ctx, p.get(), cprt, ORX_TEXT_UNICODE, 0).size, 18u);
  Text t = GetText(ctx, p.get(), cprt, ORX_TEXT_UNICODE, 18, 0x12345678);
  EXPECT_EQ(t.size, 18u);
  EXPECT_EQ(t.bytes, Utf16("Copyright"));
  EXPECT_EQ(t.code, 0x12345678u);  // not written
  t = GetText(ctx, p.get(), cprt, ORX_TEXT_UNICODE, 7);
  EXPECT_EQ(t.bytes, (std::vector<uint8_t>{0, 'C', 0, 'o', 0, 'p', 0}));
  EXPECT_EQ(GetText(ctx, p.get(), cprt, ORX_TEXT_ASCII, 0).size, 10u);
  t = GetText(ctx, p.get(), cprt, ORX_TEXT_ASCII, 12);
  EXPECT_EQ(t.size, 10u);
  EXPECT_EQ(t.bytes, (std::vector<uint8_t>{'C', 'o', 'p', 'y', 'r', 'i', 'g', 'h', 't', 0, 0, 0}));
  t = GetText(ctx, p.get(), cprt, ORX_TEXT_SCRIPTCODE, 4);
  EXPECT_EQ(t.size, 4u);
  EXPECT_EQ(t.bytes, TextBytes("Copy", false));
  EXPECT_EQ(GetText(ctx, p.get(), cprt, 5, 0).status, ORX_ERR_BAD_ARGUMENT);
}

TEST_P(DescText, LongAndCutCopyrightTexts) {
  const std::string longText(80, 'L');
  OpenedProfile p(ctx, WithTag("cprt", TextBody(longText)), GetParam());
  ASSERT_EQ(p.status(), ORX_OK);
  const uint32_t cprt = Sig4("cprt");
  EXPECT_EQ(GetText(ctx, p.get(), cprt, ORX_TEXT_SCRIPTCODE, 0).size, 67u);
  Text t = GetText(ctx, p.get(), cprt, ORX_TEXT_SCRIPTCODE, 67);
  EXPECT_EQ(t.size, 67u);
  EXPECT_EQ(std::count(t.bytes.begin(), t.bytes.end(), 'L'), 66);
  EXPECT_EQ(t.bytes[66], 0);

  // A text that the tag does not terminate ends with the tag; a body under 8 bytes has no
  // text and is refused.
  ByteWriter open;
  open.sig("text").u32(0).text("abcd");
  ByteWriter cut;
  cut.sig("text");
  OpenedProfile unterminated(ctx, WithTag("cprt", open), GetParam());
  ASSERT_EQ(unterminated.status(), ORX_OK);
  t = QueryAndRead(ctx, unterminated.get(), cprt, ORX_TEXT_ASCII);
  EXPECT_EQ(t.bytes, TextBytes("abcd", true));
  OpenedProfile tooShort(ctx, WithTag("cprt", cut), GetParam());
  ASSERT_EQ(tooShort.status(), ORX_OK);
  EXPECT_EQ(GetText(ctx, tooShort.get(), cprt, ORX_TEXT_ASCII, 0).status, ORX_ERR_TAG_TOO_SHORT);
  EXPECT_EQ(GetText(ctx, tooShort.get(), cprt, ORX_TEXT_ASCII, 16).status,
            ORX_ERR_TAG_TOO_SHORT);
}

// ---- Multi-localized Unicode ----------------------------------------------------------

namespace {

constexpr uint32_t kAuto = 0xFFFFFFFF;

struct MlucRecordSpec {
  uint32_t code;  // language and country
  std::string text;
  uint32_t offset = kAuto;  // stored in place of the text's offset
  uint32_t length = kAuto;  // stored in place of the text's length
};

std::vector<uint8_t> Mluc(const std::vector<MlucRecordSpec>& records, uint32_t count = kAuto,
                          size_t cutTail = 0) {
  ByteWriter b;
  b.sig("mluc").u32(0).u32(count != kAuto ? count : static_cast<uint32_t>(records.size())).u32(12);
  size_t offset = 16 + 12 * records.size();
  for (const MlucRecordSpec& r : records) {
    const auto length = static_cast<uint32_t>(2 * r.text.size());
    b.u16(static_cast<uint16_t>(r.code >> 16)).u16(static_cast<uint16_t>(r.code));
    b.u32(r.length != kAuto ? r.length : length);
    b.u32(r.offset != kAuto ? r.offset : static_cast<uint32_t>(offset));
    offset += length;
  }
  for (const MlucRecordSpec& r : records) b.utf16(r.text);
  std::vector<uint8_t> bytes = b;
  bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(cutTail), bytes.end());
  return bytes;
}

}  // namespace

TEST_P(DescText, MlucChoosesByLanguageAndCountry) {
  OpenedProfile p(ctx, WithTag("desc", Mluc({{kEnGB, "Colour"}, {kDeDE, "Farbe"}})), GetParam());
  ASSERT_EQ(p.status(), ORX_OK);
  const uint32_t desc = Sig4("desc");
  Text t = QueryAndRead(ctx, p.get(), desc, ORX_TEXT_ASCII, 0);
  EXPECT_EQ(t.bytes, TextBytes("Colour", true));
  EXPECT_EQ(t.code, 0u);
  t = QueryAndRead(ctx, p.get(), desc, ORX_TEXT_UNICODE, kDeDE);
  EXPECT_EQ(t.bytes, Utf16("Farbe"));
  EXPECT_EQ(t.code, kDeDE);
  // A country match comes before a language match; with a code of 0 only en-US and then
  // English count.
  t = QueryAndRead(ctx, p.get(), desc, ORX_TEXT_UNICODE, 0x66724445);  // fr-DE
  EXPECT_EQ(t.bytes, Utf16("Farbe"));
  t = QueryAndRead(ctx, p.get(), desc, ORX_TEXT_UNICODE, 0x656E4155);  // en-AU
  EXPECT_EQ(t.bytes, Utf16("Colour"));
  EXPECT_EQ(t.code, kEnGB);
  t = QueryAndRead(ctx, p.get(), desc, ORX_TEXT_UNICODE, 0);
  EXPECT_EQ(t.bytes, Utf16("Colour"));
  EXPECT_EQ(t.code, 0u);
  // No match: record 0 for a caller's code.
  t = QueryAndRead(ctx, p.get(), desc, ORX_TEXT_UNICODE, 0x6A614A50);  // ja-JP
  EXPECT_EQ(t.bytes, Utf16("Colour"));
  EXPECT_EQ(t.code, kEnGB);
  // Kinds 1 and 3 take the English record of the caller's country first.
  OpenedProfile two(ctx, WithTag("desc", Mluc({{kEnUS, "Color"}, {kEnGB, "Colour"}})), GetParam());
  t = QueryAndRead(ctx, two.get(), desc, ORX_TEXT_SCRIPTCODE, kEnGB);
  EXPECT_EQ(t.bytes, TextBytes("Colour", true));
  t = QueryAndRead(ctx, two.get(), desc, ORX_TEXT_ASCII, kDeDE);
  EXPECT_EQ(t.bytes, TextBytes("Color", true));
  // A short buffer of kind 1 ends in its terminator.
  t = GetText(ctx, two.get(), desc, ORX_TEXT_ASCII, 4);
  EXPECT_EQ(t.bytes, TextBytes("Col", true));
  EXPECT_EQ(GetText(ctx, two.get(), desc, 4, 0).status, ORX_ERR_BAD_ARGUMENT);
}

TEST_P(DescText, MlucWithoutEnglishOrRecords) {
  const uint32_t desc = Sig4("desc");
  OpenedProfile german(ctx, WithTag("desc", Mluc({{kDeDE, "Farbe"}})), GetParam());
  ASSERT_EQ(german.status(), ORX_OK);
  Text t = GetText(ctx, german.get(), desc, ORX_TEXT_ASCII, 0, kEnUS);
  EXPECT_EQ(t.status, ORX_OK);
  EXPECT_EQ(t.size, 0u);
  t = GetText(ctx, german.get(), desc, ORX_TEXT_UNICODE, 0, 0);
  EXPECT_EQ(t.size, 0u);
  EXPECT_EQ(t.code, 0u);
  OpenedProfile empty(ctx, WithTag("desc", Mluc({})), GetParam());
  t = GetText(ctx, empty.get(), desc, ORX_TEXT_UNICODE, 0, kEnUS);
  EXPECT_EQ(t.status, ORX_OK);
  EXPECT_EQ(t.size, 0u);
  EXPECT_EQ(t.code, 0u);
}

// Record counts and text extents are measured against the tag in 64-bit arithmetic.
TEST_P(DescText, MlucRecordsBoundedByTheTag) {
  const uint32_t desc = Sig4("desc");
  // The only record's text runs 3 bytes past the tag's end.
  OpenedProfile cut(ctx, WithTag("desc", Mluc({{kEnUS, "Overrun"}}, kAuto, 3)), GetParam());
  ASSERT_EQ(cut.status(), ORX_OK);
  EXPECT_EQ(GetText(ctx, cut.get(), desc, ORX_TEXT_UNICODE, 0).size, 14u - 4u);
  EXPECT_EQ(GetText(ctx, cut.get(), desc, ORX_TEXT_ASCII, 0).size, 7u + 1u - 1u);
  Text t = GetText(ctx, cut.get(), desc, ORX_TEXT_UNICODE, 14);
  const std::vector<uint8_t> overrun = Utf16("Overrun");
  EXPECT_TRUE(std::equal(overrun.begin(), overrun.begin() + 11, t.bytes.begin()));
  EXPECT_EQ(t.bytes[11], 0);
  t = GetText(ctx, cut.get(), desc, ORX_TEXT_ASCII, 16);
  EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.begin() + 5), "Overr");
  EXPECT_EQ(t.bytes[5], 0);

  // An offset whose sum with the length wraps in 32 bits is past the tag: unusable.
  OpenedProfile wrapping(ctx, WithTag("desc", Mluc({{kEnUS, "Wrap", 0xFFFFFFF8u, 0x10}})),
                       GetParam());
  ASSERT_EQ(wrapping.status(), ORX_OK);
  for (uint32_t code : {0u, kEnUS}) {
    t = GetText(ctx, wrapping.get(), desc, ORX_TEXT_UNICODE, 0, code);
    EXPECT_EQ(t.status, ORX_OK);
    EXPECT_EQ(t.size, 0u);
    t = GetText(ctx, wrapping.get(), desc, ORX_TEXT_ASCII, 8, code);
    EXPECT_EQ(t.status, ORX_OK);
    EXPECT_EQ(t.size, 0u);
  }

  // The records after one whose text reaches past the tag are left in file order by the
  // converter, so they are not taken: en-GB is passed over for the cut en-US record.
  OpenedProfile afterCut(ctx, WithTag("desc", Mluc({{kEnUS, "Cut", kAuto, 0xFFFFFFF0u},
                                                  {kEnGB, "Fine"}})),
                       GetParam());
  ASSERT_EQ(afterCut.status(), ORX_OK);
  t = GetText(ctx, afterCut.get(), desc, ORX_TEXT_UNICODE, 0, kEnGB);
  EXPECT_EQ(t.code, kEnUS);
  EXPECT_EQ(t.size, 14u);  // "Cut" and the bytes behind it to the tag's end
  t = GetText(ctx, afterCut.get(), desc, ORX_TEXT_ASCII, 4, kEnGB);
  EXPECT_EQ(t.bytes, TextBytes("Cut", true));

  // A record count far beyond the records the tag holds.
  OpenedProfile many(ctx, WithTag("desc", Mluc({{kEnUS, "hi"}}, 0x7FFFFFFF)), GetParam());
  ASSERT_EQ(many.status(), ORX_OK);
  t = GetText(ctx, many.get(), desc, ORX_TEXT_ASCII, 0);
  EXPECT_EQ(t.status, ORX_OK);
  EXPECT_EQ(t.size, 3u);
}

TEST(TagTextCleanup, AllocationFailuresLeaveNothing) {
  TestContext ctx;
  const std::vector<uint8_t> image =
      IccProfile().Tag("desc", DescBody("Clean")).Tag("cprt", Mluc({{kEnUS, "x"}})).Build();
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    ProfileLocation location = ImageLocation(image);
    ProfileRecord* profile = nullptr;
    OrxStatus status = ORX_OpenProfile(c, &location, &profile, ORX_MODE_READ_ONLY);
    if (status != ORX_OK) return status;
    uint8_t buffer[16];
    uint32_t size = sizeof buffer;
    status = ORX_GetTagText(c, profile, Sig4("desc"), ORX_TEXT_ASCII, &size, nullptr, buffer);
    size = sizeof buffer;
    if (status == ORX_OK) {
      status = ORX_GetTagText(c, profile, Sig4("cprt"), ORX_TEXT_UNICODE, &size, nullptr, buffer);
    }
    ORX_CloseProfile(c, profile);
    return status;
  });
}

// A description whose ASCII part holds non-ASCII bytes, and its padded twin: every part reads
// as stored, in both modes.
TEST_P(DescText, DescriptionWithNonAsciiBytesReadsInEveryKind) {
  for (bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "padded" : "tight");
    OpenedProfile p(ctx, WithTag("desc", JapaneseDescBody(padded)), GetParam());
    ASSERT_EQ(p.status(), ORX_OK);
    Text t = QueryAndRead(ctx, p.get(), Sig4("desc"), ORX_TEXT_ASCII);
    EXPECT_EQ(t.status, ORX_OK);
    EXPECT_EQ(t.bytes, JapaneseDescAscii());
    t = QueryAndRead(ctx, p.get(), Sig4("desc"), ORX_TEXT_UNICODE);
    EXPECT_EQ(t.status, ORX_OK);
    EXPECT_EQ(t.bytes, JapaneseDescUnicode());
    EXPECT_EQ(t.code, 0u);
    t = QueryAndRead(ctx, p.get(), Sig4("desc"), ORX_TEXT_SCRIPTCODE);
    EXPECT_EQ(t.status, ORX_OK);
    EXPECT_EQ(t.bytes, JapaneseDescAscii());
    EXPECT_EQ(t.code, kJapaneseScriptCode);
  }
}
