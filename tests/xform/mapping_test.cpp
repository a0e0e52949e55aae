// Profile mappings: the source, sides and private values chosen for crafted profiles, every
// installed profile checked against its own tags read without the library, and the argument
// and allocation failures.
#include "xform/mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "profile/tag_loaders.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr uint32_t kRgb = Sig4("RGB ");
constexpr uint32_t kCmyk = Sig4("CMYK");
constexpr uint32_t kGray = Sig4("GRAY");
constexpr uint32_t kLab = Sig4("Lab ");
constexpr uint32_t kXyz = Sig4("XYZ ");
// Expected output side of every gamut-check mapping (direction 5). Its first byte is 0xFF, so it
// cannot be mistaken for one of the four-letter signatures above.
constexpr uint32_t kGamut = 0xFF000001u;

// A profile image with the private information record (words, native) and the private
// sequences (id, connection space) that a test writes into it after the open.
struct Fixture {
  // The finished profile bytes. Link() and MonitorRgb() are reused for this member alone when
  // another fixture wants the same image with its own private data.
  Bytes image;
  std::vector<uint32_t> record;  // no private information when empty
  std::vector<std::pair<uint32_t, uint32_t>> sequences;
};

// Takes the profile by value, so the caller's builder is left as it was. With blue false a single
// tag of the six is missing, which is enough to make a matrix mapping impossible.
IccProfile WithMatrixTrc(IccProfile p, bool blue = true) {
  p.Tag("rXYZ", XyzBody(28000, 14000, 1000))
      .Tag("gXYZ", XyzBody(24000, 46000, 6000))
      .Tag("rTRC", CurveBody({0, 0x8000, 0xFFFF}))
      .Tag("gTRC", CurveBody({0, 0x8000, 0xFFFF}))
      .Tag("bTRC", CurveBody({0, 0x8000, 0xFFFF}));
  if (blue) p.Tag("bXYZ", XyzBody(9000, 5000, 47000));
  return p;
}

// Both private parts stay empty, and that is what makes OpenedFixture choose the read-only mode.
Fixture Image(const IccProfile& p) { return {p.Build(), {}, {}}; }

// A record of 60 words (or `count`) from writer version `writer`, mapping mode 3, with the
// words set by index that it has room for.
std::vector<uint32_t> Record(uint32_t writer, const std::map<uint32_t, uint32_t>& words,
                             size_t count = 60) {
  // The count must be at least 5, because words 0, 1 and 4 are stored without a bounds test.
  std::vector<uint32_t> r(count, 0);
  r[0] = 0x01050000;
  // The writer version comes back as the mapping's privateVersion, and word 4 below as its
  // mappingMode. A profile with no record gives 0 and 1 instead.
  r[1] = writer;
  r[4] = 3;
  for (const auto& [index, value] : words) {
    // An index past the end is dropped without notice. Flags(0x01050000, 59) depends on it: the
    // record ends at word 58, so word 59 with its value 13 is never stored.
    if (index < count) r[index] = value;
  }
  return r;
}

// The profiles of the table. The connection space of the RGB monitor is Lab so that a matrix
// mapping's 'XYZ ' side shows.
Fixture MonitorRgb() { return Image(WithMatrixTrc(IccProfile(Sig4("mntr"), kRgb, kLab))); }
Fixture MonitorRgbWithoutBlue() {
  return Image(WithMatrixTrc(IccProfile(Sig4("mntr"), kRgb, kLab), false));
}
IccProfile ScannerRgbTables(Bytes a2b1 = Lut8Body(3, 3, 2), Bytes b2a0 = Lut16Body(3, 3, 2, 2, 2)) {
  // The profile carries the matrix tags as well as tables, so one fixture serves both routes.
  // A2B2, B2A1, 'gamt' and 'pre0' are left out on purpose for the rows that test fallback. The two
  // parameters let a row put in a table with wrong counts.
  return WithMatrixTrc(IccProfile(Sig4("scnr"), kRgb, kLab))
      .Tag("A2B0", Lut16Body(3, 3, 2, 2, 2))
      .Tag("A2B1", a2b1)
      .Tag("B2A0", b2a0);
}
IccProfile PrinterCmyk() {
  // Tables exist for intent 1, plus a gamut table. A2B1, B2A1 and 'pre0' are absent, and there are
  // no matrix tags, so a row that asks for those has nothing to fall back to.
  return IccProfile(Sig4("prtr"), kCmyk, kLab)
      .Tag("A2B0", Lut16Body(4, 3, 2, 2, 2))
      .Tag("B2A0", Lut16Body(3, 4, 2, 2, 2))
      .Tag("gamt", Lut8Body(3, 1, 2));
}
// A 6-ink printer with the tables of intent 2 and one more table of the given counts.
IccProfile SixInkPrinter(const char* extra, uint8_t in, uint8_t out) {
  // The suffix of a table is the intent less one, so A2B1 and B2A1 belong to intent 2. Both have
  // correct counts (6 inks, 3 for Lab), which leaves the extra table as the one thing that can be
  // wrong.
  return IccProfile(Sig4("prtr"), Sig4("6CLR"), kLab)
      .Tag("A2B1", Lut16Body(6, 3, 2, 2, 2))
      .Tag("B2A1", Lut16Body(3, 6, 2, 2, 2))
      .Tag(extra, Lut16Body(in, out, 2, 2, 2));
}
Fixture ScannerGray() {
  // The connection space here is XYZ and in PrinterGray it is Lab. The expected sides follow the
  // header in both cases, unlike a matrix mapping, which shows XYZ even for a Lab header.
  return Image(IccProfile(Sig4("scnr"), kGray, kXyz).Tag("kTRC", CurveBody({0, 0xFFFF})));
}
Fixture PrinterGray() {
  return Image(IccProfile(Sig4("prtr"), kGray, kLab).Tag("kTRC", CurveBody({0, 0xFFFF})));
}
Fixture Link() {
  // A single A2B0 is present, so a request with intent 3 has to end at the intent-0 table.
  return Image(IccProfile(Sig4("link"), kRgb, kCmyk).Tag("A2B0", Lut16Body(3, 4, 2, 2, 2)));
}
Fixture PrinterOverride(uint32_t id) {
  // Word 9 names the sequence that replaces the table of direction 3 at intent 2. Sequences 51 and
  // 1 are both written, whichever is named, so an id such as 77 points to a sequence that does not
  // exist.
  return {PrinterCmyk().Build(), Record(0x01050000, {{9, id}}, 60), {{51, kXyz}, {1, kXyz}}};
}
Fixture Flags(uint32_t writer, size_t words = 60) {
  // The three words hold different values, so the flag in the result tells which word was read:
  // intents 1, 2 and 3 read 57, 58 and 59, and intent 4 reads 58 like intent 2. Writers at 1.4 and
  // 1.1 get word 57 for any intent tested.
  return {MonitorRgb().image, Record(writer, {{57, 11}, {58, 12}, {59, 13}}, words), {}};
}

// The defaults describe a successful matrix mapping on a profile without private data, so a row
// names just what differs. Rows use designated initializers, which C++ accepts only in declaration
// order; keep that order when adding a field.
struct Want {
  OrxStatus status = ORX_OK;
  uint32_t method = 0;
  uint32_t input = 0;
  uint32_t output = 0;
  uint32_t tag = 0;
  uint32_t sequence = 0;
  uint32_t flag = 0;
  uint32_t mode = 1;
  uint32_t version = 0;
};

struct Row {
  const char* what;
  // A function and not a ready image, so the profile is built when its row runs, under that row's
  // trace.
  std::function<Fixture()> fixture;
  uint32_t direction;  // 0: every direction 1 to 5
  uint16_t intent;
  Want want;
};

// Opens the fixture (read-write when private data must be written) on the context.
struct OpenedFixture {
  OpenedFixture(Context* context, const Fixture& f)
      : profile(context, f.image,
                f.record.empty() && f.sequences.empty() ? ORX_MODE_READ_ONLY
                                                        : ORX_MODE_READ_WRITE) {
    EXPECT_EQ(profile.status(), ORX_OK);
    if (!f.record.empty()) {
      // The size is passed in bytes while the record is counted in words: 60 words give 240.
      EXPECT_EQ(ORX_SetPrivateInfo(context, profile, f.record.data(),
                                   static_cast<uint32_t>(4 * f.record.size())),
                ORX_OK);
    }
    // Every sequence gets the same operation words. The tests look at which sequence is chosen and
    // at its sides, not at what it computes.
    const uint32_t operation[4] = {4, 2, 0, 0};
    for (const auto& [id, space] : f.sequences) {
      EXPECT_EQ(ORX_SetPrivateSequence(context, profile, id, 1, space, operation, sizeof operation),
                ORX_OK);
    }
  }
  // Closed when the fixture goes out of scope, so the fixture must end before its context's live
  // blocks are counted.
  OpenedProfile profile;
};

TEST(Mapping, SourceSidesAndPrivateValues) {
  // Tags that several rows expect. A row gives the tag really used, which after a fallback is not
  // the one first looked for.
  const uint32_t kA2B0 = Sig4("A2B0"), kA2B1 = Sig4("A2B1"), kB2A0 = Sig4("B2A0");
  const Row rows[] = {
      // Matrix and curves: without 'kTRC' the connection side is 'XYZ ' whatever the header says.
      {"matrix RGB to PCS", MonitorRgb, 2, 1, {.input = kRgb, .output = kXyz}},
      {"matrix RGB natural", MonitorRgb, 1, 1, {.input = kRgb, .output = kXyz}},
      {"matrix RGB from PCS", MonitorRgb, 3, 2, {.input = kXyz, .output = kRgb}},
      {"matrix RGB gamut check", MonitorRgb, 5, 1, {.method = 22, .input = kXyz, .output = kGamut}},
      {"matrix RGB preview", MonitorRgb, 4, 1, {.status = ORX_ERR_MAPPING_ABSENT}},
      {"matrix RGB without bXYZ", MonitorRgbWithoutBlue, 2, 1, {.status = ORX_ERR_TAG_NOT_FOUND}},
      // Tables of a scanner, with the intent-0 fallback.
      {"scanner A2B0", [] { return Image(ScannerRgbTables()); }, 2, 1,
       {.method = 1, .input = kRgb, .output = kLab, .tag = kA2B0}},
      {"intent 4 reads intent 2's table", [] { return Image(ScannerRgbTables()); }, 2, 4,
       {.method = 1, .input = kRgb, .output = kLab, .tag = kA2B1}},
      {"scanner A2B2 falls back", [] { return Image(ScannerRgbTables()); }, 2, 3,
       {.method = 1, .input = kRgb, .output = kLab, .tag = kA2B0}},
      {"scanner B2A1 falls back", [] { return Image(ScannerRgbTables()); }, 3, 2,
       {.method = 1, .input = kLab, .output = kRgb, .tag = kB2A0}},
      {"scanner without gamt checks by matrix", [] { return Image(ScannerRgbTables()); }, 5, 1,
       {.method = 22, .input = kXyz, .output = kGamut}},
      {"scanner without pre0", [] { return Image(ScannerRgbTables()); }, 4, 2,
       {.status = ORX_ERR_MAPPING_ABSENT}},
      // A printer's tables are per intent; direction 1 reads 'B2Ax', so P to S.
      {"printer without B2A1", [] { return Image(PrinterCmyk()); }, 3, 2,
       {.status = ORX_ERR_TAG_NOT_FOUND}},
      {"printer without A2B1", [] { return Image(PrinterCmyk()); }, 2, 4,
       {.status = ORX_ERR_TAG_NOT_FOUND}},
      {"printer B2A0", [] { return Image(PrinterCmyk()); }, 3, 1,
       {.method = 1, .input = kLab, .output = kCmyk, .tag = kB2A0}},
      {"printer natural", [] { return Image(PrinterCmyk()); }, 1, 1,
       {.method = 1, .input = kLab, .output = kCmyk, .tag = kB2A0}},
      {"printer gamt", [] { return Image(PrinterCmyk()); }, 5, 3,
       {.method = 1, .input = kLab, .output = kGamut, .tag = Sig4("gamt")}},
      {"printer without pre0", [] { return Image(PrinterCmyk()); }, 4, 1,
       {.status = ORX_ERR_MAPPING_ABSENT}},
      // A device count that differs from the colour space's, in any table, refuses the profile.
      {"printer with a 3-input A2B1",
       [] { return Image(PrinterCmyk().Tag("A2B1", Lut8Body(3, 3, 2))); }, 0, 1,
       {.status = ORX_ERR_BAD_PROFILE}},
      {"scanner with a 4-input A2B1",
       [] {
         // 'pre0' and 'gamt' have correct counts and give directions 4 and 5 a table of their own.
         // At intent 1 no direction reads A2B1, yet all five must refuse the profile because of
         // its 4 inputs.
         return Image(ScannerRgbTables(Lut8Body(4, 3, 2))
                          .Tag("pre0", Lut8Body(3, 3, 2))
                          .Tag("gamt", Lut8Body(3, 1, 2)));
       },
       0, 1, {.status = ORX_ERR_BAD_PROFILE}},
      {"scanner with a 4-output B2A0",
       [] { return Image(ScannerRgbTables(Lut8Body(3, 3, 2), Lut16Body(3, 4, 2, 2, 2))); }, 2, 1,
       {.status = ORX_ERR_BAD_PROFILE}},
      {"counts of an 'mAB ' table",
       [] {
         // The table declares 3 inputs where CMYK needs 4. Only the counts in bytes 8 and 9 matter
         // here; the offsets that follow are zero.
         return Image(IccProfile(Sig4("scnr"), kCmyk, kLab)
                          .Tag("A2B0", BE().sig("mAB ").u32(0).u8(3).u8(3).u16(0).zeros(20)));
       },
       2, 1, {.status = ORX_ERR_BAD_PROFILE}},
      // So does a connection-side count that differs from its space's, in any table that a
      // mapping reads: more outputs than the working pixels have slots wrote past them.
      {"an 'mft2' A2B0 of 5 outputs to Lab",
       [] {
         // The device side is right (3 inputs for RGB), so the refusal can come only from 5
         // outputs against the 3 of Lab.
         return Image(IccProfile(Sig4("scnr"), kRgb, kLab).Tag("A2B0", Lut16Body(3, 5, 2, 2, 2)));
       },
       2, 1, {.status = ORX_ERR_BAD_PROFILE}},
      {"an 'mft1' A2B0 of 5 outputs to Lab",
       [] { return Image(IccProfile(Sig4("scnr"), kRgb, kLab).Tag("A2B0", Lut8Body(3, 5, 2))); },
       2, 1, {.status = ORX_ERR_BAD_PROFILE}},
      {"an 'mAB ' A2B0 of 10 outputs to Lab",
       [] {
         // The same case for the other table layout, whose output count is also in byte 9.
         return Image(IccProfile(Sig4("scnr"), kRgb, kLab)
                          .Tag("A2B0", BE().sig("mAB ").u32(0).u8(3).u8(10).u16(0).zeros(20)));
       },
       2, 1, {.status = ORX_ERR_BAD_PROFILE}},
      {"a B2A0 of 5 inputs from Lab",
       [] { return Image(ScannerRgbTables(Lut8Body(3, 3, 2), Lut16Body(5, 3, 2, 2, 2))); }, 3, 1,
       {.status = ORX_ERR_BAD_PROFILE}},
      {"a link whose A2B0 gives more than its output space",
       [] {
         // A link has no connection space of its own: its second space is CMYK, so the output
         // count is held to 4 and 6 is refused.
         return Image(IccProfile(Sig4("link"), kRgb, kCmyk).Tag("A2B0", Lut16Body(3, 6, 2, 2, 2)));
       },
       1, 1, {.status = ORX_ERR_BAD_PROFILE}},
      {"a 6-ink printer's pre1 of 6 outputs", [] { return Image(SixInkPrinter("pre1", 3, 6)); }, 4,
       2, {.status = ORX_ERR_BAD_PROFILE}},
      {"a 6-ink printer's gamt of 6 outputs", [] { return Image(SixInkPrinter("gamt", 3, 6)); }, 5,
       1, {.status = ORX_ERR_BAD_PROFILE}},
      {"a pre0 of 4 inputs", [] { return Image(SixInkPrinter("pre0", 4, 3)); }, 4, 1,
       {.status = ORX_ERR_BAD_PROFILE}},
      {"the 6-ink printer's own tables are sound",
       [] { return Image(SixInkPrinter("pre1", 3, 6)); }, 3, 2,
       {.method = 1, .input = kLab, .output = Sig4("6CLR"), .tag = Sig4("B2A1")}},
      {"its preview of 3 outputs is sound", [] { return Image(SixInkPrinter("pre1", 3, 3)); }, 4, 2,
       {.method = 1, .input = kLab, .output = kLab, .tag = Sig4("pre1")}},
      {"a table of another type keeps the counts before it",
       [] { return Image(ScannerRgbTables(CurveBody({0, 0xFFFF}))); }, 2, 2,
       {.method = 1, .input = kRgb, .output = kLab, .tag = kA2B1}},
      // Gray curves.
      {"gray to PCS", ScannerGray, 2, 1, {.method = 18, .input = kGray, .output = kXyz}},
      {"gray natural", ScannerGray, 1, 3, {.method = 18, .input = kGray, .output = kXyz}},
      {"gray from PCS", ScannerGray, 3, 1, {.method = 18, .input = kXyz, .output = kGray}},
      {"gray preview", ScannerGray, 4, 1, {.status = ORX_ERR_MAPPING_ABSENT}},
      {"gray gamut check", ScannerGray, 5, 1, {.status = ORX_ERR_TAG_NOT_FOUND}},
      {"gray without kTRC", [] { return Image(IccProfile(Sig4("mntr"), kGray, kXyz)); }, 2, 1,
       {.status = ORX_ERR_TAG_NOT_FOUND}},
      {"printer gray natural", PrinterGray, 1, 1, {.method = 18, .input = kLab, .output = kGray}},
      {"CMYK scanner without tables", [] { return Image(IccProfile(Sig4("scnr"), kCmyk, kLab)); },
       2, 1, {.status = ORX_ERR_TAG_NOT_FOUND}},
      {"colour space natural",
       [] {
         // Both tables are present so that the result shows which one direction 1 picks. B2A0
         // would give XYZ to YCbr; the row expects YCbr to XYZ through A2B0.
         return Image(IccProfile(Sig4("spac"), Sig4("YCbr"), kXyz)
                          .Tag("A2B0", Lut16Body(3, 3, 2, 2, 2))
                          .Tag("B2A0", Lut16Body(3, 3, 2, 2, 2)));
       },
       1, 1, {.method = 1, .input = Sig4("YCbr"), .output = kXyz, .tag = kA2B0}},
      // Classes with fewer directions.
      {"named colour", [] { return Image(IccProfile(Sig4("nmcl"), kRgb, kLab)); }, 0, 1,
       {.status = ORX_ERR_NOT_SUPPORTED}},
      {"link natural", Link, 1, 3, {.method = 1, .input = kRgb, .output = kCmyk, .tag = kA2B0}},
      {"link to PCS", Link, 2, 1, {.method = 1, .input = kRgb, .output = kCmyk, .tag = kA2B0}},
      {"link from PCS", Link, 3, 1, {.status = ORX_ERR_DIRECTION}},
      {"link preview", Link, 4, 1, {.status = ORX_ERR_DIRECTION}},
      {"link gamut check", Link, 5, 1, {.status = ORX_ERR_DIRECTION}},
      {"abstract preview",
       [] {
         // There is no A2B1 for intent 2, so this also checks that an abstract profile falls back
         // to A2B0.
         return Image(IccProfile(Sig4("abst"), kLab, kLab).Tag("A2B0", Lut16Body(3, 3, 2, 2, 2)));
       },
       4, 2, {.method = 1, .input = kLab, .output = kLab, .tag = kA2B0}},
      {"abstract to PCS", [] { return Image(IccProfile(Sig4("abst"), kLab, kLab)); }, 2, 1,
       {.status = ORX_ERR_DIRECTION}},
      {"abstract from PCS", [] { return Image(IccProfile(Sig4("abst"), kLab, kLab)); }, 3, 1,
       {.status = ORX_ERR_DIRECTION}},
      {"abstract gamut check", [] { return Image(IccProfile(Sig4("abst"), kLab, kLab)); }, 5, 1,
       {.status = ORX_ERR_DIRECTION}},
      // Private sequences in place of tables; private values of the record.
      {"B2A1 overridden", [] { return PrinterOverride(51); }, 3, 2,
       {.method = 9, .input = kXyz, .output = kCmyk, .tag = 51, .sequence = 51, .mode = 3,
        .version = 0x01050000}},
      {"B2A0 not overridden", [] { return PrinterOverride(51); }, 3, 1,
       {.method = 1, .input = kLab, .output = kCmyk, .tag = kB2A0, .mode = 3,
        .version = 0x01050000}},
      {"sequence 1 takes RGB", [] { return PrinterOverride(1); }, 3, 2,
       {.method = 9, .input = kRgb, .output = kCmyk, .tag = 1, .sequence = 1, .mode = 3,
        .version = 0x01050000}},
      {"overriding sequence absent", [] { return PrinterOverride(77); }, 3, 2,
       {.status = ORX_ERR_SEQUENCE_NOT_FOUND}},
      {"link overridden by word 5, sides kept",
       [] { return Fixture{Link().image, Record(0x01050000, {{5, 60}}), {{60, kLab}}}; }, 1, 3,
       {.method = 9, .input = kRgb, .output = kCmyk, .tag = 60, .sequence = 60, .mode = 3,
        .version = 0x01050000}},
      {"flag per intent, perceptual", [] { return Flags(0x01050000); }, 2, 1,
       {.input = kRgb, .output = kXyz, .flag = 11, .mode = 3, .version = 0x01050000}},
      {"flag per intent, saturation", [] { return Flags(0x01050000); }, 2, 3,
       {.input = kRgb, .output = kXyz, .flag = 13, .mode = 3, .version = 0x01050000}},
      {"flag per intent, absolute", [] { return Flags(0x01050000); }, 2, 4,
       {.input = kRgb, .output = kXyz, .flag = 12, .mode = 3, .version = 0x01050000}},
      {"flag word past the record", [] { return Flags(0x01050000, 59); }, 2, 3,
       {.input = kRgb, .output = kXyz, .flag = 0, .mode = 3, .version = 0x01050000}},
      {"one flag word at 1.4", [] { return Flags(0x01040000); }, 2, 3,
       {.input = kRgb, .output = kXyz, .flag = 11, .mode = 3, .version = 0x01040000}},
      {"one flag word at 1.1", [] { return Flags(0x01010000); }, 2, 3,
       {.input = kRgb, .output = kXyz, .flag = 11, .mode = 3, .version = 0x01010000}},
      {"no flag word before 1.1", [] { return Flags(0x01000000); }, 2, 1,
       {.input = kRgb, .output = kXyz, .flag = 0, .mode = 3, .version = 0x01000000}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new context for each row, so the count of live blocks at the end belongs to that row
    // alone.
    TestContext ctx;
    {
      OpenedFixture opened(ctx, row.fixture());
      for (uint32_t direction = 1; direction <= 5; ++direction) {
        // A row with direction 0 runs the whole loop against one expected result; any other row
        // runs one pass.
        if (row.direction != 0 && direction != row.direction) continue;
        SCOPED_TRACE(direction);
        // The pointer starts as a non-null value that is no mapping. A failing call therefore has
        // to clear it, and a call that left it untouched would be noticed.
        ProfileMapping* m = reinterpret_cast<ProfileMapping*>(&ctx);
        const Want& w = row.want;
        // An assertion ends the whole test here, because the fields below cannot be read after an
        // unexpected status.
        ASSERT_EQ(ORX_GetMappingFromProfile(ctx, opened.profile, direction, row.intent, &m),
                  w.status);
        if (w.status != ORX_OK) {
          EXPECT_EQ(m, nullptr);
          continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->direction, direction);
        EXPECT_EQ(m->method, w.method);
        EXPECT_EQ(m->sequenceId, w.sequence);
        EXPECT_EQ(m->mappingMode, w.mode);
        EXPECT_EQ(m->inputSpace, w.input);
        EXPECT_EQ(m->outputSpace, w.output);
        // The absolute intent shares the tables of intent 2, so 4 becomes 2 here, while the intent
        // field checked further down keeps the 4 that was asked for.
        EXPECT_EQ(m->tableIntent, row.intent == 4 ? 2u : row.intent);
        // The mapping holds the pointer of the open profile itself, so it is disposed of while the
        // fixture is still open.
        EXPECT_EQ(m->profile, opened.profile.get());
        EXPECT_EQ(m->privateFlagValue, w.flag);
        EXPECT_EQ(m->tagSignature, w.tag);
        // The reverse source and direct RGB fields are expected to be zero for every row that
        // succeeds, whatever its method.
        EXPECT_EQ(m->reverseSourceKind, 0u);
        EXPECT_EQ(m->reverseSourceSignature, 0u);
        EXPECT_EQ(m->privateVersion, w.version);
        EXPECT_EQ(m->directRgbGamma, 0u);
        EXPECT_EQ(m->directRgbFlag, 0u);
        EXPECT_EQ(m->intent, row.intent);
        EXPECT_EQ(ORX_DisposeMapping(ctx, m), ORX_OK);
      }
    }
    // Counted after the inner block has closed the profile. For the rows that fail, this is the
    // check that nothing was left behind on the way out.
    EXPECT_EQ(ctx.liveBlocks(), 0u);
  }
}

TEST(Mapping, KindsAreRecorded) {
  // Each row pairs a fixture with a direction that succeeds at intent 1, because the kind can be
  // read only from a finished mapping.
  const struct {
    std::function<Fixture()> fixture;
    uint32_t direction;
    uint32_t kind;
  } rows[] = {
      {MonitorRgb, 2, kKindMonitorRgb},
      {[] { return Image(ScannerRgbTables()); }, 2, kKindScannerRgb},
      {[] { return Image(PrinterCmyk()); }, 3, kKindPrinterColor},
      {ScannerGray, 2, kKindScannerGray},
      {PrinterGray, 3, kKindPrinterGray},
      {Link, 1, kKindLink},
  };
  TestContext ctx;
  for (const auto& row : rows) {
    OpenedFixture opened(ctx, row.fixture());
    ProfileMapping* m = nullptr;
    ASSERT_EQ(ORX_GetMappingFromProfile(ctx, opened.profile, row.direction, 1, &m), ORX_OK);
    EXPECT_EQ(m->profileKind, row.kind);
    // The view has to agree with the mapping it was made from, so it is read before the mapping is
    // disposed of.
    const MappingView view = ViewOf(*m);
    EXPECT_EQ(view.direction, row.direction);
    EXPECT_EQ(view.tagSignature, m->tagSignature);
    ORX_DisposeMapping(ctx, m);
  }
}

// ---- Every installed profile, against its own tags read without the library ----

uint32_t DeviceChannels(uint32_t space) {
  // The counts are written out here and not asked of the library, so an error in the library's own
  // list would show up as a difference.
  const std::map<uint32_t, uint32_t> counts = {
      {kGray, 1},          {kRgb, 3},           {Sig4("CMY "), 3}, {kLab, 3},
      {kXyz, 3},           {Sig4("Luv "), 3},   {Sig4("YCbr"), 3}, {Sig4("Yxy "), 3},
      {Sig4("HLS "), 3},   {Sig4("HSV "), 3},   {kCmyk, 4},        {Sig4("2CLR"), 2},
      {Sig4("3CLR"), 3},   {Sig4("4CLR"), 4},   {Sig4("5CLR"), 5}, {Sig4("6CLR"), 6},
  };
  const auto it = counts.find(space);
  // An unknown space gives 0, which no table with device channels can equal. The profile then
  // counts as mismatched, and that allows a refusal but does not demand one.
  return it == counts.end() ? 0 : it->second;
}

// Some table's device side disagrees with the colour space.
bool HasChannelMismatch(const IccFileView& file, uint32_t space) {
  // The preview and gamut tables are not in the list because neither has a device side to compare.
  for (const char* name : {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"}) {
    const Bytes body = file.Body(Sig4(name));
    if (body.empty()) continue;
    // Bytes 8 and 9 hold the input and output counts, so a body of fewer than 10 bytes has none to
    // read and counts as a mismatch.
    if (body.size() < 10) return true;
    // In an A2Bx table the device is the input, in a B2Ax table the output. A CMYK A2B0 with
    // counts 4 and 3 is thus compared by its 4, and a B2A0 with 3 and 4 also by its 4.
    const uint8_t device = name[0] == 'A' ? body[8] : body[9];
    if (device != DeviceChannels(space)) return true;
  }
  return false;
}

TEST(Mapping, EveryInstalledProfileInEveryDirectionAndIntent) {
  const std::vector<std::string> paths = InstalledProfiles();
  if (paths.empty()) GTEST_SKIP() << "no profiles installed";
  TestContext ctx;
  size_t mappings = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const IccFileView file(ReadFileBytes(path));
    // A file that this reader or the library cannot open is passed over: the test is about
    // mappings, not about opening.
    if (!file.ok) continue;
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    if (profile.status() != ORX_OK) continue;
    // The ICC header stores the class at byte 12, the data colour space at 16 and the connection
    // space at 20, each big-endian.
    const uint32_t deviceClass = GetBe32(file.bytes, 12);
    const uint32_t space = GetBe32(file.bytes, 16);
    const uint32_t pcs = GetBe32(file.bytes, 20);
    const bool linkLike = deviceClass == Sig4("link") || deviceClass == Sig4("abst");
    const bool printer = deviceClass == Sig4("prtr");
    const bool device = printer || deviceClass == Sig4("mntr") || deviceClass == Sig4("scnr");
    // A device class with a connection space as its data space is no profile of a device.
    const bool mismatch = HasChannelMismatch(file, space) ||
                          (device && (space == kLab || space == kXyz));
    const bool hasGrayCurve = file.Find(Sig4("kTRC")) != nullptr;
    // One missing tag of the six rules the matrix out.
    bool hasMatrix = true;
    for (const char* name : {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"}) {
      hasMatrix = hasMatrix && file.Find(Sig4(name)) != nullptr;
    }
    for (uint32_t direction = 1; direction <= 5; ++direction) {
      for (uint16_t intent = 1; intent <= 4; ++intent) {
        SCOPED_TRACE(::testing::Message() << "direction " << direction << " intent " << intent);
        ProfileMapping* m = nullptr;
        const OrxStatus status = ORX_GetMappingFromProfile(ctx, profile, direction, intent, &m);
        // The table this direction reads, and its intent-0 stand-in.
        const uint32_t read = direction != 1 || linkLike ? direction : printer ? 3 : 2;
        // Intents 1, 2, 3 and 4 give the table numbers 0, 1, 2 and 1.
        const uint32_t t0 = (intent == 4 ? 2 : intent) - 1;
        const char* base = linkLike    ? "A2B0"
                           : read == 2 ? "A2B0"
                           : read == 3 ? "B2A0"
                           : read == 4 ? "pre0"
                                       : "gamt";
        // The last letter of a signature is its lowest byte, so adding the number changes the
        // digit: 'A2B0' plus 2 is 'A2B2'. 'gamt' has no variants per intent and is used unchanged.
        const uint32_t tag = Sig4(base) + (read == 5 && !linkLike ? 0 : t0);
        // Printers must have the exact table of the intent. For the gamut table a fallback would
        // mean nothing, as the tag looked for is already the base.
        const bool fallbackAllowed = !printer && (linkLike || read != 5);
        // Zero stands for no table found. The exact tag comes first, so the base is used just when
        // the intent's own table is absent.
        const uint32_t foundTag = file.Find(tag) != nullptr ? tag
                                  : fallbackAllowed && file.Find(Sig4(base)) != nullptr
                                      ? Sig4(base)
                                      : 0;
        // The limits of a class are tested before anything about tags, since these statuses are
        // expected whatever tables the file holds.
        if (deviceClass == Sig4("nmcl")) {
          EXPECT_EQ(status, ORX_ERR_NOT_SUPPORTED);
          continue;
        }
        if (deviceClass == Sig4("link") && direction > 2) {
          EXPECT_EQ(status, ORX_ERR_DIRECTION);
          continue;
        }
        if (deviceClass == Sig4("abst") && direction != 1 && direction != 4) {
          EXPECT_EQ(status, ORX_ERR_DIRECTION);
          continue;
        }
        // The check goes one way: a sound profile must not be refused, but a mismatched one may
        // still give another status, which the switch then tests.
        if (!mismatch) {
          EXPECT_NE(status, ORX_ERR_BAD_PROFILE);
        }
        switch (status) {
          case ORX_ERR_BAD_PROFILE:
            EXPECT_TRUE(mismatch);
            break;
          case ORX_ERR_MAPPING_ABSENT:
            // This status belongs to the preview direction; a missing table elsewhere is reported
            // as a tag not found.
            EXPECT_EQ(read, 4u);
            EXPECT_EQ(foundTag, 0u);
            break;
          case ORX_ERR_TAG_NOT_FOUND:
            EXPECT_EQ(foundTag, 0u);
            // Device profiles fall back to their matrix or gray curve where they have one.
            if (device && !printer && space == kRgb && read != 4) {
              EXPECT_FALSE(hasMatrix);
            }
            // A gray curve can serve directions 2 and 3 only, so for a gamut check the missing tag
            // is right even when 'kTRC' is there.
            if (device && space == kGray && (read == 2 || read == 3)) {
              EXPECT_FALSE(hasGrayCurve);
            }
            break;
          case ORX_OK: {
            ++mappings;
            ASSERT_NE(m, nullptr);
            // Tested both ways: a table that exists must be used even if the profile also has a
            // matrix or a gray curve, and without one no table method may be reported.
            EXPECT_EQ(m->method == 1, foundTag != 0);
            if (m->method == 1) {
              EXPECT_EQ(m->tagSignature, foundTag);
            }
            if (m->method == 0 || m->method == 22) {
              EXPECT_TRUE(hasMatrix);
              // Methods 0 and 22 both work from the matrix; 22 is the gamut check and 0 the plain
              // conversion.
              EXPECT_EQ(m->method == 22, read == 5);
            }
            if (m->method == 18) {
              EXPECT_TRUE(hasGrayCurve);
              EXPECT_TRUE(read == 2 || read == 3);
            }
            // Installed profiles are expected to carry no private record, which gives version 0
            // and mode 1.
            EXPECT_EQ(m->privateVersion, 0u);
            EXPECT_EQ(m->mappingMode, 1u);
            // The sides; matrix mappings meet the connection space as XYZ.
            const uint32_t connection = m->method == 0 || m->method == 22 ? kXyz : pcs;
            // For an RGB monitor with a Lab header and no tables, direction 1 reads as 2: the
            // input is RGB and the output XYZ. Link and abstract profiles take both sides straight
            // from the header.
            const uint32_t in = linkLike ? space : read == 2 ? space : connection;
            const uint32_t out = linkLike    ? pcs
                                 : read == 2 ? connection
                                 : read == 3 ? space
                                 : read == 4 ? pcs
                                             : kGamut;
            EXPECT_EQ(m->inputSpace, in);
            EXPECT_EQ(m->outputSpace, out);
            EXPECT_EQ(ORX_DisposeMapping(ctx, m), ORX_OK);
            break;
          }
          default:
            ADD_FAILURE() << "status " << status;
        }
      }
    }
  }
  // Guards against a run that skipped nearly everything and so proved nothing. One profile gives
  // at most 20 mappings (5 directions by 4 intents), so passing takes at least six profiles.
  EXPECT_GT(mappings, 100u);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

// ---- Arguments and allocation ----

TEST(Mapping, ArgumentsAreTestedInOrder) {
  TestContext ctx;
  OpenedFixture opened(ctx, MonitorRgb());
  ProfileMapping* m = nullptr;
  // Sets the pointer to a non-null value again before each call, so every failure has to clear it
  // anew.
  auto Poisoned = [&] { return m = reinterpret_cast<ProfileMapping*>(&ctx); };
  // With no place for the result the call must fail without writing through the null pointer.
  EXPECT_EQ(ORX_GetMappingFromProfile(nullptr, nullptr, 0, 0, nullptr), ORX_ERR_BAD_ARGUMENT);
  for (uint16_t intent : {0, 5}) {
    Poisoned();
    // The profile is null too, which by itself gives ORX_ERR_BAD_PROFILE further down. The status
    // here shows that the intent's range is tested before the profile.
    EXPECT_EQ(ORX_GetMappingFromProfile(nullptr, nullptr, 2, intent, &m), ORX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(m, nullptr);
  }
  // The neighbours of the valid range 1 to 5, and the largest value.
  for (uint32_t direction : {0u, 6u, 0xFFFFFFFFu}) {
    Poisoned();
    EXPECT_EQ(ORX_GetMappingFromProfile(nullptr, opened.profile, direction, 1, &m),
              ORX_ERR_BAD_ARGUMENT);
    EXPECT_EQ(m, nullptr);
  }
  Poisoned();
  // The profile is null as well, so the missing context has to be reported first. The second
  // function checks that the result was cleared then too.
  ExpectNoContext([&](Context* none) { return ORX_GetMappingFromProfile(none, nullptr, 2, 1, &m); },
                  [&] { EXPECT_EQ(m, nullptr); });
  Poisoned();
  EXPECT_EQ(ORX_GetMappingFromProfile(ctx, nullptr, 2, 1, &m), ORX_ERR_BAD_PROFILE);
  EXPECT_EQ(m, nullptr);
  Poisoned();
  // Makes the first allocation fail; FailAt(0) afterwards ends this, so the calls that follow are
  // not affected.
  ctx.allocator().FailAt(1);
  EXPECT_EQ(ORX_GetMappingFromProfile(ctx, opened.profile, 2, 1, &m), ORX_ERR_NO_MEMORY);
  ctx.allocator().FailAt(0);
  EXPECT_EQ(m, nullptr);

  EXPECT_EQ(ORX_DisposeMapping(ctx, nullptr), ORX_OK);
  // A null mapping is accepted with a context, but the context is still required. The plain form
  // below takes none and accepts null.
  ExpectNoContext([&](Context* none) { return ORX_DisposeMapping(none, nullptr); });
  EXPECT_EQ(ORXDisposeMapping(nullptr), ORX_OK);
}

TEST(Mapping, PlainFormsUseTheDefaultContext) {
  TestContext ctx;
  OpenedFixture opened(ctx, MonitorRgb());
  // Taken after the profile is open, so its own blocks are already in the number.
  const size_t before = ctx.liveBlocks();
  ProfileMapping* m = nullptr;
  ASSERT_EQ(ORXGetMappingFromProfile(opened.profile, 3, 1, &m), ORX_OK);
  EXPECT_EQ(m->method, kMethodMatrixTrc);
  EXPECT_EQ(ctx.liveBlocks(), before);  // not allocated on the profile's context
  // Released by the plain form, because the mapping belongs to the default context and not to the
  // one that opened the profile.
  EXPECT_EQ(ORXDisposeMapping(m), ORX_OK);
}

TEST(Mapping, CleanUnderAllocationFailures) {
  TestContext ctx;
  const struct {
    Fixture fixture;
    uint32_t direction;
    uint16_t intent;
  } cases[] = {
      {PrinterOverride(51), 3, 2},     // private information and a sequence
      {PrinterOverride(51), 1, 1},     // the tables read whole for their counts
      {Flags(0x01050000), 5, 1},       // matrix gamut check
  };
  for (const auto& c : cases) {
    // Opened before the failures begin, so that they strike the mapping call and its disposal, not
    // the set-up.
    OpenedFixture opened(ctx, c.fixture);
    const uint64_t failing = ExpectCleanUnderAllocationFailures(ctx, [&](Context* context) {
      ProfileMapping* m = nullptr;
      const OrxStatus status =
          ORX_GetMappingFromProfile(context, opened.profile, c.direction, c.intent, &m);
      if (status != ORX_OK) {
        EXPECT_EQ(m, nullptr);
        return status;
      }
      // The mapping is released on success, so each repetition starts from the same state and a
      // block still held afterwards would be a leak.
      return ORX_DisposeMapping(context, m);
    });
    // Fewer than three failing allocations would mean that the case no longer reaches the path it
    // was chosen for.
    EXPECT_GE(failing, 3u);
  }
}

}  // namespace
