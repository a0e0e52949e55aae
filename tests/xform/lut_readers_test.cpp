// The lookup-table, tone-curve and white-point readers: crafted bodies that must be refused
// without a read past them, the curve-set rules, and every table and white-point tag of the
// profiles Debian installs against a parse of the file's own bytes.
#include "xform/lut_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "profile/tag_loaders.h"
#include "support/curve_bytes.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// The default tag of the helpers below: ProfileWith stores a body under it and TableView asks for
// it, so the two agree unless a test passes its own signature to both.
constexpr uint32_t kA2B0 = Sig4("A2B0");

// The braces zero every field that is not set here, so a reader never sees an indeterminate
// member. Only the tag signature varies between callers, while direction and intent stay fixed
// even when the tag is another one.
MappingView TableView(uint32_t tag = kA2B0) {
  MappingView v{};
  v.direction = kDeviceToConnection;
  v.tableIntent = 1;
  v.tagSignature = tag;
  v.method = kMethodLut;
  return v;
}

// Wraps one table body in an otherwise ordinary RGB-to-Lab printer profile. The header's colour
// spaces do not follow the body's channel counts, so a body with 8 inputs sits under the same "RGB
// " header as one with 3.
Bytes ProfileWith(const Bytes& body, uint32_t tag = kA2B0) {
  return IccProfile(Sig4("prtr"), Sig4("RGB "), Sig4("Lab ")).Tag(tag, body).Build();
}

// Takes the body by value, so the caller's copy keeps its full length and one well-formed body can
// serve several cases. A size above the current one would extend the body with zeros instead of
// cutting it.
Bytes Truncated(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

// The offset must lie inside the body, as the index is not checked. In the 'mft1' and 'mft2' cases
// offset 8 is the input count, 9 the output count and 10 the grid count.
Bytes WithByte(Bytes b, size_t offset, uint8_t value) {
  b[offset] = value;
  return b;
}

// Writes big-endian, the order of a stored profile. Bodies in native order are patched with
// PutNative32 instead.
Bytes WithWord(Bytes b, size_t offset, uint32_t value) {
  PutBe32(b, offset, value);
  return b;
}

// Values are reduced modulo 65536 by the cast, so a steep ramp would wrap. Ramp(256, 200, 7) runs
// from 7 to 7 + 255 * 200 = 51007 and still fits.
std::vector<uint16_t> Ramp(uint32_t n, uint32_t step, uint32_t start = 0) {
  std::vector<uint16_t> r;
  for (uint32_t i = 0; i < n; ++i) r.push_back(static_cast<uint16_t>(start + i * step));
  return r;
}

// Needs n of at least 2, since n - 1 is a divisor. The last entry is 65535 only when n - 1 divides
// 65535: for n = 256 the step is 257 and 255 * 257 = 65535.
std::vector<uint16_t> Identity(uint32_t n) { return Ramp(n, 65535 / (n - 1)); }

// A complete 'mAB ' description whose stages change nothing apart from the grid: curves without
// entries and curves holding 256 both mean gamma 1.0 (256 / 256), and 0x10000 is 1.0 in
// s15Fixed16, which makes the matrix the identity with zero offsets. The cases then damage one
// field at a time.
LutABSpec GridSpec(std::vector<uint8_t> points = {2, 3, 2}) {
  LutABSpec s;
  s.aCurves = CurveSet({CurveBody({}), CurveBody({}), CurveBody({})});
  s.gridPoints = std::move(points);
  s.mCurves = CurveSet({CurveBody({256}), CurveBody({256}), CurveBody({256})});
  s.matrix = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000, 0, 0, 0};
  s.bCurves = CurveSet({CurveBody({}), CurveBody({}), CurveBody({})});
  return s;
}

// The default grid has 2 * 3 * 2 = 12 points. The uneven middle count makes a mixed-up axis order
// or a wrong product show.
Bytes GridBody(std::vector<uint8_t> points = {2, 3, 2}) { return LutABTableBody(GridSpec(points)); }

// Names the entry point a case goes through, so that one table of bodies can exercise them all.
enum class Reader { kType, kInput, kOutput, kClut, kCopy };

// The reader's status; whatever it handed out is freed.
OrxStatus ReadWith(Context* c, ProfileRecord* p, Reader reader) {
  // Stays null until a reader hands something out, so the shared Release at the end also serves
  // the failing paths. The type query and the copy return early because neither hands out memory
  // of the context.
  void* table = nullptr;
  uint16_t channels = 0, bytes = 0;
  uint32_t entries = 0;
  OrxStatus s = ORX_OK;
  switch (reader) {
    case Reader::kType: {
      uint32_t type;
      return GetMappingTagType(c, p, TableView(), &type);
    }
    case Reader::kInput:
      s = ReadLutInputTables(c, p, TableView(), &table, &channels, &entries, &bytes);
      break;
    case Reader::kOutput:
      s = ReadLutOutputTables(c, p, TableView(), &table, &channels, &entries, &bytes);
      break;
    case Reader::kClut: {
      void* centre = nullptr;
      // Ten elements, one for each input channel up to the largest count the readers accept.
      uint16_t grid[10] = {}, in = 0, out = 0;
      s = ReadLutClut(c, p, TableView(), &table, &centre, grid, &in, &out, &bytes);
      break;
    }
    case Reader::kCopy: {
      // The copy takes two calls: with a null buffer it reports the byte size, and with a buffer
      // of that size it copies. A malformed body is expected to fail in the first call already,
      // and that status is the one returned.
      uint32_t size = 0;
      s = CopyLutClut(c, p, kA2B0, nullptr, &size, &bytes);
      if (s != ORX_OK) return s;
      std::vector<uint8_t> buffer(size);
      return CopyLutClut(c, p, kA2B0, buffer.data(), &size, &bytes);
    }
  }
  Release(c, table);
  return s;
}

}  // namespace

// Readers are expected to judge the whole body and not just the part they return. The 'mft2' with
// 8 inputs and 16 grid points fails through the input-table reader although its input tables fit,
// and an 'mAB ' with a bad matrix offset fails through the grid reader.
TEST(LutReaders, CraftedTableBodies) {
  const Bytes grid = GridBody();
  LutABSpec withMatrix = GridSpec();
  // Sizes are chosen at the edge. A 3-in, 3-out 'mft1' with grid 2 takes 48 + 256 * 6 + 24 = 1608
  // bytes and is cut to 1607. A grid at size - 8 leaves no room for its 20-byte head, and a matrix
  // at size - 20 none for its 48 bytes. Table lengths of 4096 pass and 4097 fail, and 2 channels
  // or 11 are unsupported, not malformed.
  const struct {
    const char* name;
    Bytes body;
    Reader reader;
    OrxStatus status;
  } cases[] = {
      {"mft2 read whole", Lut16Body(3, 3, 2, 2, 2), Reader::kClut, ORX_OK},
      {"mft2 ni 1", Lut16Body(3, 3, 2, 1, 2), Reader::kInput, ORX_ERR_BAD_PROFILE},
      {"mft2 ni 4097", Lut16Body(3, 3, 2, 4097, 2), Reader::kInput, ORX_ERR_BAD_PROFILE},
      {"mft2 ni 4096", Lut16Body(1, 3, 2, 4096, 2), Reader::kInput, ORX_OK},
      {"mft2 no 4097", Lut16Body(3, 3, 2, 2, 4097), Reader::kOutput, ORX_ERR_BAD_PROFILE},
      {"mft1 of 52 bytes", Truncated(Lut8Body(3, 3, 2), 52), Reader::kClut, ORX_ERR_TAG_TOO_SHORT},
      {"mft2 of 56 bytes", Truncated(Lut16Body(3, 3, 2, 2, 2), 56), Reader::kClut,
       ORX_ERR_TAG_TOO_SHORT},
      {"mft1 one byte short", Truncated(Lut8Body(3, 3, 2), 48 + 256 * 6 + 24 - 1), Reader::kOutput,
       ORX_ERR_TAG_TOO_SHORT},
      // 16^8 grid points: 2^32, which a 32-bit power wraps to 0.
      {"mft1 in 8 g 16", WithByte(Lut8Body(8, 3, 2), 10, 16), Reader::kClut,
       ORX_ERR_TAG_TOO_SHORT},
      {"mft2 in 8 g 16", WithByte(Lut16Body(8, 1, 2, 2, 2), 10, 16), Reader::kInput,
       ORX_ERR_TAG_TOO_SHORT},
      {"mft1 grid 0", WithByte(Lut8Body(3, 3, 2), 10, 0), Reader::kClut, ORX_ERR_BAD_PROFILE},
      {"mft1 grid 1", WithByte(Lut8Body(3, 3, 2), 10, 1), Reader::kInput, ORX_ERR_BAD_PROFILE},
      {"mft2 grid 1", WithByte(Lut16Body(3, 3, 2, 2, 2), 10, 1), Reader::kCopy,
       ORX_ERR_BAD_PROFILE},
      {"mft1 in 0", WithByte(Lut8Body(3, 3, 2), 8, 0), Reader::kInput, ORX_ERR_BAD_PROFILE},
      {"mft1 out 0", WithByte(Lut8Body(3, 3, 2), 9, 0), Reader::kClut, ORX_ERR_BAD_PROFILE},
      {"mft1 in 2", Lut8Body(2, 3, 2), Reader::kClut, ORX_ERR_NOT_SUPPORTED},
      {"mft2 out 11", Lut16Body(3, 11, 2, 2, 2), Reader::kOutput, ORX_ERR_NOT_SUPPORTED},
      {"copy of a truncated mft2", Truncated(Lut16Body(3, 3, 3, 2, 2), 200), Reader::kCopy,
       ORX_ERR_TAG_TOO_SHORT},
      {"copy of an mAB", grid, Reader::kCopy, ORX_ERR_BAD_PROFILE},
      {"tables of an mAB", grid, Reader::kInput, ORX_ERR_BAD_PROFILE},
      {"type of an mAB", grid, Reader::kType, ORX_OK},
      {"type of an XYZ", XyzBody(1, 2, 3), Reader::kType, ORX_ERR_BAD_PROFILE},
      {"mAB grid", grid, Reader::kClut, ORX_OK},
      {"mAB grid at size - 8", WithWord(grid, 24, static_cast<uint32_t>(grid.size() - 8)),
       Reader::kClut, ORX_ERR_TAG_TOO_SHORT},
      {"mAB grid inside the head", WithWord(grid, 24, 8), Reader::kClut, ORX_ERR_BAD_PROFILE},
      {"mAB matrix at size - 20", WithWord(grid, 16, static_cast<uint32_t>(grid.size() - 20)),
       Reader::kClut, ORX_ERR_TAG_TOO_SHORT},
      {"mAB grid count 1", GridBody({2, 1, 2}), Reader::kClut, ORX_ERR_BAD_PROFILE},
      {"mAB grid count 0", GridBody({2, 0, 2}), Reader::kClut, ORX_ERR_BAD_PROFILE},
      {"mAB in 2", WithByte(grid, 8, 2), Reader::kClut, ORX_ERR_NOT_SUPPORTED},
      {"mAB one value short", Truncated(grid, grid.size() - 1), Reader::kClut,
       ORX_ERR_TAG_TOO_SHORT},
  };
  TestContext ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedProfile profile(ctx, ProfileWith(c.body), ORX_MODE_READ_ONLY);
    // Opening must succeed even for a damaged body, which shows that the status checked next comes
    // from the reader and not from the profile being refused.
    ASSERT_EQ(profile.status(), ORX_OK);
    EXPECT_EQ(ReadWith(ctx, profile, c.reader), c.status);
  }
}

// Every dimension differs where it can (4 outputs, 5 input entries, 7 output entries), so a reader
// that swapped two of them would return the wrong count or read from the wrong place.
TEST(LutReaders, Lut16TablesAndGridAsStored) {
  TestContext ctx;
  const Bytes body = Lut16Body(3, 4, 3, 5, 7);
  OpenedProfile profile(ctx, ProfileWith(body), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  void* table = nullptr;
  uint16_t channels = 0, bytes = 0;
  uint32_t entries = 0;
  ASSERT_EQ(ReadLutOutputTables(ctx, profile, TableView(), &table, &channels, &entries, &bytes),
            ORX_OK);
  EXPECT_EQ(channels, 4);
  EXPECT_EQ(entries, 7u);
  EXPECT_EQ(bytes, 2);
  // The output tables follow the 52-byte head, 3 * 5 input entries and 3^3 * 4 = 108 grid values,
  // each 2 bytes wide: 52 + 2 * 123 = 298.
  const uint64_t outAt = 52 + 2 * (3 * 5 + 4 * 27);
  for (uint32_t i = 0; i < 4 * 7; ++i) {
    // The body is big-endian and the table handed out is in host order, so the comparison goes by
    // value through GetBe16 and not by memcmp.
    EXPECT_EQ(static_cast<uint16_t*>(table)[i], GetBe16(body, outAt + 2 * i));
  }
  Release(ctx, table);

  // Starts as a non-null pointer so that the null checked below can only come from the reader,
  // which clears it for this body.
  void* centre = &ctx;
  uint16_t grid[10] = {}, in = 0, out = 0;
  ASSERT_EQ(ReadLutClut(ctx, profile, TableView(), &table, &centre, grid, &in, &out, &bytes),
            ORX_OK);
  EXPECT_EQ(centre, nullptr);
  EXPECT_EQ(grid[0], 3);
  EXPECT_EQ(in, 3);
  EXPECT_EQ(out, 4);
  for (uint32_t i = 0; i < 4 * 27; ++i) {
    // The input tables take 2 * 3 * 5 = 30 bytes, so the grid starts at 52 + 30 = 82.
    EXPECT_EQ(static_cast<uint16_t*>(table)[i], GetBe16(body, 52 + 30 + 2 * i));
  }
  Release(ctx, table);

  uint32_t size = 0;
  ASSERT_EQ(CopyLutClut(ctx, profile, kA2B0, nullptr, &size, &bytes), ORX_OK);
  // The size is in bytes, 216 here, and not in entries; hence the buffer below has size / 2
  // elements.
  EXPECT_EQ(size, 2u * 4 * 27);
  std::vector<uint16_t> copy(size / 2);
  // One byte too few must be refused. A separate variable is used so that size still holds 216 for
  // the call that has to succeed.
  uint32_t small = size - 1;
  EXPECT_EQ(CopyLutClut(ctx, profile, kA2B0, copy.data(), &small, &bytes),
            ORX_ERR_BAD_ARGUMENT);
  ASSERT_EQ(CopyLutClut(ctx, profile, kA2B0, copy.data(), &size, &bytes), ORX_OK);
  // Entry 5 lies 10 bytes into the grid.
  EXPECT_EQ(copy[5], GetBe16(body, 52 + 30 + 10));
}

// An 'mft1' input table that maps each byte to itself does nothing, and the reader reports success
// with a null table. Callers therefore have to read a null table as "no input curve" and not as a
// failure; channels, entries and width are filled in all the same.
TEST(LutReaders, IdentityLut8InputTablesAreNotCopied) {
  TestContext ctx;
  Bytes identity = Lut8Body(3, 3, 2);
  for (uint32_t c = 0; c < 3; ++c) {
    // Table c starts at 48 + 256 * c. All three channels have to be identities for the table to be
    // dropped, so all three are written.
    for (uint32_t i = 0; i < 256; ++i) identity[48 + 256 * c + i] = static_cast<uint8_t>(i);
  }
  for (const Bytes& body : {identity, Lut8Body(3, 3, 2)}) {
    const bool isIdentity = body == identity;
    OpenedProfile profile(ctx, ProfileWith(body), ORX_MODE_READ_ONLY);
    // A non-null start value makes the null of the identity case something the reader must have
    // written.
    void* table = &ctx;
    uint16_t channels = 0, bytes = 0;
    uint32_t entries = 0;
    ASSERT_EQ(ReadLutInputTables(ctx, profile, TableView(), &table, &channels, &entries, &bytes),
              ORX_OK);
    EXPECT_EQ(table == nullptr, isIdentity);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(entries, 256u);
    EXPECT_EQ(bytes, 1);
    if (!isIdentity) {
      // Entry 7 of the second channel: the tables are handed out one after another, 256 bytes
      // each, as they are stored.
      EXPECT_EQ(static_cast<uint8_t*>(table)[256 + 7], body[48 + 256 + 7]);
    }
    Release(ctx, table);
    // Output tables are copied whatever they hold.
    ASSERT_EQ(ReadLutOutputTables(ctx, profile, TableView(), &table, &channels, &entries, &bytes),
              ORX_OK);
    EXPECT_NE(table, nullptr);
    Release(ctx, table);
  }
}

// The three axes differ (3, 2, 5), so their order is checked as well as the product. The second
// half covers a body without a grid, which is success and not an error.
TEST(LutReaders, LutABGridAndItsAbsence) {
  TestContext ctx;
  LutABSpec spec = GridSpec({3, 2, 5});
  LutABOffsets at;
  const Bytes body = LutABTableBody(spec, &at);
  OpenedProfile profile(ctx, ProfileWith(body), ORX_MODE_READ_ONLY);
  void* table = nullptr;
  void* centre = &ctx;
  uint16_t grid[10] = {}, in = 0, out = 0, bytes = 0;
  ASSERT_EQ(ReadLutClut(ctx, profile, TableView(), &table, &centre, grid, &in, &out, &bytes),
            ORX_OK);
  EXPECT_EQ(grid[0], 3);
  EXPECT_EQ(grid[1], 2);
  EXPECT_EQ(grid[2], 5);
  EXPECT_EQ(bytes, 2);
  // 3 * 2 * 5 = 30 points with 3 outputs each. The values start 20 bytes after the grid's offset,
  // behind 16 bytes of axis counts, the precision byte and 3 bytes of padding.
  for (uint32_t i = 0; i < 3 * 30; ++i) {
    EXPECT_EQ(static_cast<uint16_t*>(table)[i], GetBe16(body, at.clut + 20 + 2 * i));
  }
  Release(ctx, table);

  spec.gridPoints.clear();
  OpenedProfile noGrid(ctx, ProfileWith(LutABTableBody(spec)), ORX_MODE_READ_ONLY);
  // Without a grid the reader must leave its outputs as they were, so each is given a recognisable
  // value first. A caller has to initialise them itself, because ORX_OK alone does not say that a
  // table was handed out.
  table = &ctx;
  centre = &ctx;
  uint16_t untouched[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  in = out = bytes = 7;
  ASSERT_EQ(ReadLutClut(ctx, noGrid, TableView(), &table, &centre, untouched, &in, &out, &bytes),
            ORX_OK);
  EXPECT_EQ(table, &ctx);
  EXPECT_EQ(centre, &ctx);
  EXPECT_EQ(untouched[0], 9);
  // Three outputs of 7 each, checked in one sum.
  EXPECT_EQ(in + out + bytes, 21);
}

// The set of one printer direction is read from the tag the mapping names, not chosen again
// by direction.
TEST(LutReaders, ReadsTheTagTheViewNames) {
  TestContext ctx;
  // The two tables differ in type, grid count and input count, so a reader that took the wrong one
  // would show 'mft2', grid 2 and 4 inputs in place of 'mft1', grid 5 and 3 inputs.
  const Bytes image = IccProfile(Sig4("prtr"), Sig4("CMYK"), Sig4("Lab "))
                          .Tag("A2B0", Lut16Body(4, 3, 2, 2, 2))
                          .Tag("B2A1", Lut8Body(3, 4, 5))
                          .Build();
  OpenedProfile profile(ctx, image, ORX_MODE_READ_ONLY);
  MappingView view = TableView(Sig4("B2A1"));
  view.direction = 1;
  uint32_t type = 0;
  ASSERT_EQ(GetMappingTagType(ctx, profile, view, &type), ORX_OK);
  EXPECT_EQ(type, Sig4("mft1"));
  void* table = nullptr;
  void* centre = nullptr;
  uint16_t grid[10] = {}, in = 0, out = 0, bytes = 0;
  ASSERT_EQ(ReadLutClut(ctx, profile, view, &table, &centre, grid, &in, &out, &bytes), ORX_OK);
  EXPECT_EQ(grid[0], 5);
  EXPECT_EQ(in, 3);
  Release(ctx, table);
  // The tag is absent, and the reader must say so and not fall back to the B2A1 that is there.
  view.tagSignature = Sig4("B2A2");
  EXPECT_EQ(GetMappingTagType(ctx, profile, view, &type), ORX_ERR_TAG_NOT_FOUND);
}

// ---- Curve sets, on native bodies handed to the parser directly ---------------------------

namespace {

// The set parsers read words in host order, unlike the profile readers, which start from the
// big-endian file. Bodies for the parsers must therefore be built with kNativeOrder.
Bytes NativeCurve(const std::vector<uint16_t>& entries) {
  return CurveBody(entries, kNativeOrder);
}
Bytes NativePara(uint16_t type, const std::vector<double>& params) {
  // Parameters are given as real numbers with the exponent first and stored as s15Fixed16, so a
  // value such as 2.2 comes back rounded to a multiple of 1/65536 and tests need a tolerance.
  std::vector<int32_t> fixed;
  for (double p : params) fixed.push_back(S15Fixed16(p));
  return ParametricBody(type, fixed, kNativeOrder);
}

// An 'mAB ' body in native order whose only element is the given A set, and where it starts.
Bytes NativeWithASet(const Bytes& set, uint32_t* offset) {
  // The other elements are left out, so a failure can only concern the set under test. The offset
  // is reported by the builder because the caller has to pass it to the parser.
  LutABSpec spec;
  spec.order = kNativeOrder;
  spec.aCurves = set;
  LutABOffsets at;
  Bytes body = LutABTableBody(spec, &at);
  *offset = at.aCurves;
  return body;
}

// Joins curves with no padding, in contrast to CurveSet. A curve without entries takes 12 bytes
// and a single gamma 14, so the third of such a set starts at 26 and not at 28; the parser has to
// find it in both layouts.
Bytes Packed(const std::vector<Bytes>& curves) {
  Bytes b;
  for (const Bytes& c : curves) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// Copies the bytes as they lie in memory, which keeps host order and needs no alignment. The four
// bytes must lie inside the body.
void PutNative32(Bytes& b, size_t offset, uint32_t value) {
  std::memcpy(b.data() + offset, &value, 4);
}

}  // namespace

// The rules of a curve set: one kind of curve throughout, one entry count throughout, at most ten
// curves, and every head and entry inside both the body and the length the caller grants. Whatever
// the failure, the table must come back null.
TEST(ParseLutCurveSet, Cases) {
  // A 12-byte head and five 2-byte entries. The next curve of a padded set starts at 24, which is
  // where the 24 + 11 and 24 + 21 limits below come from: one byte short of a head and one byte
  // short of a curve.
  const Bytes five = NativeCurve({0, 100, 200, 300, 65535});  // 22 bytes
  Bytes huge = NativeCurve({1, 2});
  // Offset 8 holds the entry count. With this value 12 + 2 * count is exactly 2^32, which a 32-bit
  // size would wrap to 0, so the count must be refused before a size is formed from it.
  PutNative32(huge, 8, 0x7FFFFFFA);
  const struct {
    const char* name;
    Bytes set;
    int64_t available;  // bytes from the set's offset; -1: to the body's end
    // Moves the offset passed to the parser away from where the set really starts; -20 puts it
    // inside the body's head. That is a bad profile when bytes are available, yet success when
    // none are, so the empty length is decided first.
    int32_t offsetShift;
    uint16_t count;
    OrxStatus status;
  } cases[] = {
      {"three gammas", Packed({NativeCurve({}), NativeCurve({512}), NativeCurve({})}), -1, 0, 3,
       ORX_OK},
      {"curv then para", CurveSet({NativeCurve({}), NativePara(0, {2.2})}), -1, 0, 2,
       ORX_ERR_NOT_SUPPORTED},
      {"para then curv", CurveSet({NativePara(0, {2.2}), NativeCurve({})}), -1, 0, 2,
       ORX_ERR_NOT_SUPPORTED},
      {"a word that is no curve", CurveSet({five, XyzBody(1, 2, 3, kNativeOrder)}), -1, 0, 2,
       ORX_ERR_TAG_TOO_SHORT},
      {"counts 0, 256, 256", CurveSet({NativeCurve({}), NativeCurve(Ramp(256, 3)),
                                       NativeCurve(Ramp(256, 3))}),
       -1, 0, 3, ORX_ERR_CANNOT_COMPLETE},
      // The second head would end past the set's 24 + 11 bytes.
      {"a curve head past its set", CurveSet({five, five, five}), 24 + 11, 0, 3,
       ORX_ERR_TAG_TOO_SHORT},
      // The word after the alignment step lies past the set.
      {"the word after the step past the set", CurveSet({five, five}), 26, 0, 2,
       ORX_ERR_TAG_TOO_SHORT},
      {"the curve past its set", CurveSet({five, five}), 24 + 21, 0, 2, ORX_ERR_TAG_TOO_SHORT},
      {"count 0x7FFFFFFA", CurveSet({five, huge}), -1, 0, 2, ORX_ERR_BAD_PROFILE},
      {"para type 5", CurveSet({NativePara(5, {1, 2, 3, 4, 5, 6, 7, 8})}), -1, 0, 1,
       ORX_ERR_NOT_SUPPORTED},
      {"para missing a parameter", Truncated(NativePara(4, {1, 2, 3, 4, 5, 6, 7}), 36), 36, 0, 1,
       ORX_ERR_TAG_TOO_SHORT},
      {"set inside the head", CurveSet({five}), 20, -20, 1, ORX_ERR_BAD_PROFILE},
      {"set past the body", CurveSet({five}), 4096, 0, 1, ORX_ERR_TAG_TOO_SHORT},
      {"eleven curves", CurveSet({five}), -1, 0, 11, ORX_ERR_NOT_SUPPORTED},
      {"nothing available", CurveSet({five}), 0, -20, 1, ORX_OK},
  };
  TestContext ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t offset;
    const Bytes body = NativeWithASet(c.set, &offset);
    // A negative shift is added in unsigned arithmetic, where it wraps round to the intended
    // smaller offset.
    offset = static_cast<uint32_t>(offset + c.offsetShift);
    const auto available =
        static_cast<uint32_t>(c.available < 0 ? body.size() - offset : c.available);
    LutCurveSet set;
    set.count = 99;
    EXPECT_EQ(ParseLutCurveSet(ctx, ByteView(body.data(), body.size()), offset, available,
                               c.count, &set),
              c.status);
    if (c.status != ORX_OK) {
      // This lets a caller release the table after any outcome, as the next statement does.
      EXPECT_EQ(set.table, nullptr);
    }
    Release(ctx, set.table);
  }
}

// Goes through the forms a successful set can take: a table, an identity reduced to gamma 1, plain
// gammas and parametric curves. One LutCurveSet is reused for all of them, so each call has to
// overwrite what the one before left.
TEST(ParseLutCurveSet, PaddedTablesGammasAndParameters) {
  TestContext ctx;
  // 22-byte curves: the second and third lie 2 bytes after the one before ends.
  const std::vector<uint16_t> values[3] = {{0, 10, 20, 30, 40}, {5, 6, 7, 8, 9}, {1, 1, 2, 3, 5}};
  uint32_t offset;
  const Bytes body = NativeWithASet(
      CurveSet({NativeCurve(values[0]), NativeCurve(values[1]), NativeCurve(values[2])}),
      &offset);
  LutCurveSet set;
  ASSERT_EQ(ParseLutCurveSet(ctx, ByteView(body.data(), body.size()), offset,
                             static_cast<uint32_t>(body.size() - offset), 0x103, &set),
            ORX_OK);
  // The count passed was 0x103, of which only the low byte is used: 0x103 & 0xFF = 3.
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(set.entries, 5);
  EXPECT_EQ(set.bytesPerEntry, 2);
  ASSERT_NE(set.table, nullptr);
  for (uint32_t c = 0; c < 3; ++c) {
    // The padding between curves is gone in the table: curve c starts at entry 5 * c.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(set.table[5 * c + i], values[c][i]);
  }
  Release(ctx, set.table);

  // 65535 divisible by 255: the identity of 256 entries is no table.
  const Bytes identity =
      NativeWithASet(CurveSet({NativeCurve(Identity(256)), NativeCurve(Identity(256)),
                               NativeCurve(Identity(256))}),
                     &offset);
  ASSERT_EQ(ParseLutCurveSet(ctx, ByteView(identity.data(), identity.size()), offset,
                             static_cast<uint32_t>(identity.size() - offset), 3, &set),
            ORX_OK);
  // The pointer from the first set was released above, so a null here also shows that the parser
  // resets the field and leaves no stale pointer behind.
  EXPECT_EQ(set.table, nullptr);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(set.gamma[c], 1.0f);
  // 4095 does not divide 65535: the same ramp of 4096 entries stays a table.
  std::vector<uint16_t> ramp4096;
  // Adds 0.5 before the cast to round to the nearest value. Entry 1 is 16.004, stored as 16, and
  // the last is exactly 65535, so the ends match an identity and only the uneven steps between
  // them do not.
  for (uint32_t k = 0; k < 4096; ++k) ramp4096.push_back(static_cast<uint16_t>(k * 65535.0 / 4095 + 0.5));
  const Bytes ramp = NativeWithASet(CurveSet({NativeCurve(ramp4096)}), &offset);
  ASSERT_EQ(ParseLutCurveSet(ctx, ByteView(ramp.data(), ramp.size()), offset,
                             static_cast<uint32_t>(ramp.size() - offset), 1, &set),
            ORX_OK);
  EXPECT_NE(set.table, nullptr);
  Release(ctx, set.table);

  // Unpadded on purpose: the curves start at 0, 12 and 26.
  const Bytes gammas =
      NativeWithASet(Packed({NativeCurve({}), NativeCurve({563}), NativeCurve({})}), &offset);
  ASSERT_EQ(ParseLutCurveSet(ctx, ByteView(gammas.data(), gammas.size()), offset,
                             static_cast<uint32_t>(gammas.size() - offset), 3, &set),
            ORX_OK);
  EXPECT_EQ(set.table, nullptr);
  EXPECT_FLOAT_EQ(set.gamma[0], 1.0f);
  // A single entry is a gamma in u8Fixed8: 563 / 256 = 2.19921875.
  EXPECT_FLOAT_EQ(set.gamma[1], 563 / 256.0f);

  // Parametric curves of different function types may share a set, as curveType is kept per curve.
  // Only mixing them with 'curv' is refused.
  const Bytes para = NativeWithASet(
      CurveSet({NativePara(0, {2.2}), NativePara(3, {2.4, 0.9, 0.1, 0.08, 0.04}),
                NativePara(4, {1.8, 1, 0, 0.5, 0.25, 0.125, 0.0625})}),
      &offset);
  ASSERT_EQ(ParseLutCurveSet(ctx, ByteView(para.data(), para.size()), offset,
                             static_cast<uint32_t>(para.size() - offset), 3, &set),
            ORX_OK);
  EXPECT_EQ(set.table, nullptr);
  EXPECT_EQ(set.curveType[1], 3);
  EXPECT_EQ(set.curveType[2], 4);
  EXPECT_NEAR(set.gamma[0], 2.2f, 1e-4);
  // The exponent goes to gamma and the rest moves down by one, so parameter k is found in
  // params[c][k - 1]. The fifth stored value of type 3 is thus index 3.
  EXPECT_NEAR(set.params[1][3], 0.04f, 1e-4);  // d
  EXPECT_EQ(set.params[1][4], 0.0f);           // type 3 has no e
  EXPECT_NEAR(set.params[2][5], 0.0625f, 1e-4);
}

// Takes one view per curve, so there is no padding to step over, but each view has to hold its own
// curve. The entry count is checked against 65535 first and against the view's length next.
TEST(ParseCurvTriplet, CountsRefusedBeforeAnyArithmetic) {
  TestContext ctx;
  // The head claims 0x7FFFFFFA entries while the body has none. The expected status is the one for
  // a bad count, not for a short tag, which fixes the order of the two checks.
  Bytes huge = NativeCurve({});
  PutNative32(huge, 8, 0x7FFFFFFA);
  // 14 bytes are the 12-byte head and a single entry, where 4096 entries would need 12 + 8192.
  Bytes claims4096 = Truncated(NativeCurve(Ramp(4096, 1)), 14);
  const Bytes table = NativeCurve(Ramp(4, 100));
  const struct {
    const char* name;
    std::vector<Bytes> curves;
    OrxStatus status;
  } cases[] = {
      {"count above 65535", {huge}, ORX_ERR_BAD_PROFILE},
      {"4096 entries in 14 bytes", {claims4096}, ORX_ERR_TAG_TOO_SHORT},
      {"no head", {Truncated(table, 11)}, ORX_ERR_TAG_TOO_SHORT},
      {"a gamma among tables", {table, NativeCurve({300}), table}, ORX_ERR_CANNOT_COMPLETE},
      {"tables", {table, table, table}, ORX_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ByteView> views;
    // The views point into the case's own bytes, which outlive the call.
    for (const Bytes& b : c.curves) views.emplace_back(b.data(), b.size());
    uint16_t* out = nullptr;
    float gammas[3] = {};
    uint16_t entries = 0, bytes = 0;
    EXPECT_EQ(ParseCurvTriplet(ctx, views.data(), static_cast<uint8_t>(views.size()), &out,
                               gammas, &entries, &bytes),
              c.status);
    // A table is handed out exactly when the call succeeds. None of the successful cases here is
    // all gammas or identities, for which success comes with a null table.
    EXPECT_EQ(out != nullptr, c.status == ORX_OK);
    Release(ctx, out);
  }
}

// The matrix offset is the word at 16 of the body, and the matrix is twelve 32-bit values, 48
// bytes. Offset 0 means that there is none, which is success with present set to false.
TEST(ReadLutMatrix, CheckedWhereItLies) {
  LutABSpec spec = GridSpec();
  spec.order = kNativeOrder;
  // Small raw integers, not s15Fixed16 ones: the reader returns the stored words without scaling
  // them.
  spec.matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  LutABOffsets at;
  Bytes body = LutABTableBody(spec, &at);
  int32_t values[12] = {};
  bool present = false;
  ASSERT_EQ(ReadLutMatrix(ByteView(body.data(), body.size()), values, &present), ORX_OK);
  EXPECT_TRUE(present);
  EXPECT_EQ(values[11], 12);
  // The first offset leaves 20 bytes for a 48-byte matrix. The second would wrap in 32 bits,
  // 0xFFFFFFF0 + 48 = 0x20, and seem to end inside the body.
  for (const uint32_t offset : {static_cast<uint32_t>(body.size() - 20), 0xFFFFFFF0u}) {
    PutNative32(body, 16, offset);
    EXPECT_EQ(ReadLutMatrix(ByteView(body.data(), body.size()), values, &present),
              ORX_ERR_TAG_TOO_SHORT);
    // The flag was true from the good read above, so a failure must clear it and not merely leave
    // it alone.
    EXPECT_FALSE(present);
  }
  // An offset of 4 points into the body's own head. That is a bad profile and not a short tag,
  // since the bytes do exist.
  PutNative32(body, 16, 4);
  EXPECT_EQ(ReadLutMatrix(ByteView(body.data(), body.size()), values, &present),
            ORX_ERR_BAD_PROFILE);
  PutNative32(body, 16, 0);
  EXPECT_EQ(ReadLutMatrix(ByteView(body.data(), body.size()), values, &present), ORX_OK);
  EXPECT_FALSE(present);
}

// ---- Tone curves and white points -------------------------------------------------------

namespace {

// What ReadTrc brings back. The gammas of -1 and the types of 9 are values no curve here produces,
// so a test can tell an output the reader wrote from one it left alone.
struct Trc {
  OrxStatus status;
  std::vector<uint16_t> table;
  float gammas[3] = {-1, -1, -1};
  uint16_t entries = 0;
  uint16_t types[3] = {9, 9, 9};
  float params[3][6] = {};
};

Trc ReadTrc(Context* ctx, const Bytes& image) {
  OpenedProfile profile(ctx, image, ORX_MODE_READ_ONLY);
  Trc t;
  uint16_t* table = nullptr;
  uint16_t bytes = 0;
  // The image is opened, read and let go within this function, so the result must not point into
  // the reader's memory.
  t.status = ReadTrcTriplet(ctx, profile, &table, t.gammas, &t.entries, &bytes, t.types, t.params);
  if (table != nullptr) {
    // A table always covers three curves, for a grey profile as well, one after another. A null
    // table leaves the vector empty, which is how a gamma-only result is recognised.
    t.table.assign(table, table + 3 * t.entries);
    Release(ctx, table);
  }
  return t;
}

// The profile has a single curve under kTRC; the reader has to produce three from it.
Bytes GrayWith(const Bytes& kTRC) {
  return IccProfile(Sig4("mntr"), Sig4("GRAY")).Tag("kTRC", kTRC).Build();
}

// Each curve is its own tag, so a case can damage one of them and leave its neighbours well
// formed.
Bytes RgbWith(const Bytes& r, const Bytes& g, const Bytes& b) {
  return IccProfile(Sig4("mntr"), Sig4("RGB "))
      .Tag("rTRC", r)
      .Tag("gTRC", g)
      .Tag("bTRC", b)
      .Build();
}

}  // namespace

// A grey curve is handed out as three equal ones, so callers can treat grey and RGB profiles
// alike. The refusals follow the rules of a curve set: no mixing of kinds or counts, and all three
// tags present.
TEST(ReadTrcTriplet, GrayCurveThreeTimesAndRefusals) {
  TestContext ctx;
  const std::vector<uint16_t> ramp = Ramp(256, 200, 7);
  const Trc gray = ReadTrc(ctx, GrayWith(CurveBody(ramp)));
  ASSERT_EQ(gray.status, ORX_OK);
  ASSERT_EQ(gray.entries, 256);
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(gray.table[256 * c + i], ramp[i]);
    // Type 0 with zero parameters is what goes with a 'curv'. The types were 9 before the call, so
    // the reader writes them for tables too.
    EXPECT_EQ(gray.types[c], 0);
    EXPECT_EQ(gray.params[c][0], 0.0f);
  }
  const Trc para = ReadTrc(ctx, GrayWith(ParametricBody(1, {S15Fixed16(2.0), S15Fixed16(1.5),
                                                            S15Fixed16(-0.5)})));
  ASSERT_EQ(para.status, ORX_OK);
  for (uint32_t c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(para.gammas[c], 2.0f);
    EXPECT_EQ(para.types[c], 1);
    // Type 1 stores 2.0, 1.5 and -0.5; the first becomes the gamma, which leaves -0.5 at index 1.
    // The negative value also checks that the words are read as signed.
    EXPECT_FLOAT_EQ(para.params[c][1], -0.5f);
  }
  const Trc gammas = ReadTrc(ctx, RgbWith(CurveBody({}), CurveBody({0x233}), CurveBody({0x100})));
  ASSERT_EQ(gammas.status, ORX_OK);
  EXPECT_TRUE(gammas.table.empty());
  EXPECT_FLOAT_EQ(gammas.gammas[0], 1.0f);
  // 0x233 is 563, a gamma of about 2.199.
  EXPECT_FLOAT_EQ(gammas.gammas[1], 0x233 / 256.0f);

  const Bytes curve = CurveBody({0x200});
  const struct {
    const char* name;
    Bytes image;
    OrxStatus status;
  } refusals[] = {
      {"curv and para", RgbWith(curve, ParametricBody(0, {0x20000}), curve),
       ORX_ERR_NOT_SUPPORTED},
      {"4096 entries in 14 bytes", RgbWith(curve, Truncated(CurveBody(Ramp(4096, 1)), 14), curve),
       ORX_ERR_TAG_TOO_SHORT},
      {"para type 5", GrayWith(ParametricBody(5, {1, 2, 3, 4, 5, 6, 7, 8})),
       ORX_ERR_NOT_SUPPORTED},
      {"gamma and table", RgbWith(curve, CurveBody(Ramp(4, 9)), curve), ORX_ERR_CANNOT_COMPLETE},
      {"no bTRC", IccProfile(Sig4("mntr"), Sig4("RGB ")).Tag("rTRC", curve).Tag("gTRC", curve)
                      .Build(), ORX_ERR_TAG_NOT_FOUND},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    const Trc t = ReadTrc(ctx, r.image);
    EXPECT_EQ(t.status, r.status);
    // Still the value set before the call: a refused triplet must leave the caller's gammas
    // untouched, even when the first curve was good and a later one failed.
    EXPECT_EQ(t.gammas[0], -1.0f);
  }
}

// White points are handed out on a scale where Y is near 100, whichever scale the profile uses.
// The other tags, 'chad', 'view' and 'lumi', are returned as stored.
TEST(WhitePointReaders, ValuesScalesAndShortBodies) {
  TestContext ctx;
  IccProfile base(Sig4("mntr"), Sig4("RGB "));
  // The header's illuminant differs from the 'wtpt' values below (95.05 against 96.42 for X), so
  // the result shows which of the two was read.
  base.illuminant[0] = S15Fixed16(0.9505);
  base.illuminant[1] = S15Fixed16(1.0);
  base.illuminant[2] = S15Fixed16(1.089);
  // Opens a fresh profile for every call and closes it on return; the result survives because the
  // reader writes into the caller's three floats.
  auto white = [&](const IccProfile& p, int32_t mode, float out[3]) {
    OpenedProfile profile(ctx, p.Build(), ORX_MODE_READ_ONLY);
    return ReadMediaWhitePoint(ctx, profile, out, mode);
  };
  float w[3];
  IccProfile unit = base;
  unit.Tag("wtpt", XyzBody(S15Fixed16(0.9642), S15Fixed16(1.0), S15Fixed16(0.8249)));
  ASSERT_EQ(white(unit, kWhiteFromTag, w), ORX_OK);
  // Y is 1.0 in the tag, so all three values are multiplied by 100: 0.9642 becomes 96.42.
  EXPECT_NEAR(w[0], 96.42f, 1e-3);
  EXPECT_FLOAT_EQ(w[1], 100.0f);
  EXPECT_NEAR(w[2], 82.49f, 1e-3);
  ASSERT_EQ(white(unit, kWhiteFromHeader, w), ORX_OK);
  EXPECT_NEAR(w[0], 95.05f, 1e-3);
  ASSERT_EQ(white(base, kWhiteFromTag, w), ORX_OK);  // no 'wtpt': the header's
  EXPECT_NEAR(w[2], 108.9f, 1e-3);
  IccProfile percent = base;
  // The scale is decided by Y alone. With Y at 96.42 nothing is multiplied, and Z stays at 1.5
  // although by itself it would look like a value on the unit scale.
  percent.Tag("wtpt", XyzBody(S15Fixed16(96.42), S15Fixed16(96.42), S15Fixed16(1.5)));
  ASSERT_EQ(white(percent, kWhiteFromTag, w), ORX_OK);
  EXPECT_NEAR(w[1], 96.42f, 1e-3);
  EXPECT_NEAR(w[2], 1.5f, 1e-3);
  IccProfile shortWhite = base;
  // An XYZ body takes 20 bytes, 8 of head and 12 of values, so a cut at 16 loses Z. The tag is
  // present, and the error is therefore reported without falling back to the header.
  shortWhite.Tag("wtpt", Truncated(XyzBody(1, 2, 3), 16));
  EXPECT_EQ(white(shortWhite, kWhiteFromTag, w), ORX_ERR_TAG_TOO_SHORT);

  IccProfile tags = base;
  ByteWriter chad = BE();
  chad.sig("sf32").u32(0);
  // The nine values run from -1 to 1 in steps of 0.25, exact in s15Fixed16, so the first and last
  // elements can be compared without a wide tolerance.
  for (int i = 0; i < 9; ++i) chad.s15f16(0.25 * i - 1);
  ByteWriter view = BE();
  view.sig("view").u32(0);
  // The illuminant comes first and the surround second, three values each. The word written after
  // them is part of the tag but is not handed out.
  for (double v : {80.0, 100.0, 60.0, 16.0, 20.0, 12.0}) view.s15f16(v);
  view.u32(1);
  tags.Tag("chad", chad).Tag("view", view).Tag("lumi", XyzBody(0, S15Fixed16(160.5), 0));
  OpenedProfile profile(ctx, tags.Build(), ORX_MODE_READ_ONLY);
  float m[9], illuminant[3], surround[3], lumi[3];
  ASSERT_EQ(ReadChadTag(ctx, profile, m), ORX_OK);
  EXPECT_FLOAT_EQ(m[0], -1.0f);
  EXPECT_FLOAT_EQ(m[8], 1.0f);
  ASSERT_EQ(ReadViewingConditionsTag(ctx, profile, illuminant, surround), ORX_OK);
  EXPECT_FLOAT_EQ(illuminant[1], 100.0f);
  EXPECT_FLOAT_EQ(surround[2], 12.0f);
  ASSERT_EQ(ReadLuminanceTag(ctx, profile, lumi), ORX_OK);
  EXPECT_FLOAT_EQ(lumi[1], 160.5f);

  IccProfile shortTags = base;
  // 'chad' needs 8 + 9 * 4 = 44 bytes and gets 40; 'view' needs 8 + 6 * 4 = 32 for the values that
  // are read and gets 28. Both keep their head and lose just the last value.
  shortTags.Tag("chad", Truncated(chad, 40)).Tag("view", Truncated(view, 28));
  shortTags.Tag("lumi", Truncated(XyzBody(1, 2, 3), 19));
  OpenedProfile shortProfile(ctx, shortTags.Build(), ORX_MODE_READ_ONLY);
  EXPECT_EQ(ReadChadTag(ctx, shortProfile, m), ORX_ERR_TAG_TOO_SHORT);
  EXPECT_EQ(ReadViewingConditionsTag(ctx, shortProfile, illuminant, surround),
            ORX_ERR_TAG_TOO_SHORT);
  EXPECT_EQ(ReadLuminanceTag(ctx, shortProfile, lumi), ORX_ERR_TAG_TOO_SHORT);
  // With the tags absent these three readers report it, unlike the white-point reader, which has
  // the header to turn to.
  OpenedProfile none(ctx, base.Build(), ORX_MODE_READ_ONLY);
  EXPECT_EQ(ReadChadTag(ctx, none, m), ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ReadViewingConditionsTag(ctx, none, illuminant, surround), ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ReadLuminanceTag(ctx, none, lumi), ORX_ERR_TAG_NOT_FOUND);
}

// ---- Every reader: no context, failing allocations -----------------------------------------

namespace {

using Op = std::function<OrxStatus(Context*)>;

// Each reader on well-formed data, freeing what it hands out.
std::vector<std::pair<const char*, Op>> ReaderOps(ProfileRecord* lut16, ProfileRecord* lutAB,
                                                  ProfileRecord* matrixTrc, const Bytes& native,
                                                  uint32_t setOffset) {
  // Returns a closure that copies the profile pointer and the flag, since it runs long after this
  // call has ended.
  auto tables = [](ProfileRecord* p, bool input) {
    return [p, input](Context* c) {
      // Only the pointer is initialised, because it is the one output that is used after a
      // failure.
      void* table = nullptr;
      uint16_t channels, bytes;
      uint32_t entries;
      const OrxStatus s =
          input ? ReadLutInputTables(c, p, TableView(), &table, &channels, &entries, &bytes)
                : ReadLutOutputTables(c, p, TableView(), &table, &channels, &entries, &bytes);
      Release(c, table);
      return s;
    };
  };
  auto clut = [](ProfileRecord* p) {
    return [p](Context* c) {
      void* table = nullptr;
      void* centre = nullptr;
      uint16_t grid[10], in, out, bytes;
      const OrxStatus s = ReadLutClut(c, p, TableView(), &table, &centre, grid, &in, &out, &bytes);
      Release(c, table);
      return s;
    };
  };
  return {
      {"GetMappingTagType",
       [=](Context* c) {
         uint32_t type;
         return GetMappingTagType(c, lut16, TableView(), &type);
       }},
      {"ReadLutInputTables", tables(lut16, true)},
      {"ReadLutOutputTables", tables(lut16, false)},
      {"ReadLutClut mft2", clut(lut16)},
      {"ReadLutClut mAB", clut(lutAB)},
      {"CopyLutClut",
       [=](Context* c) {
         // The grid it is used with holds 2^3 * 3 = 24 values, 48 bytes, so the 128 bytes here are
         // enough without asking for the size first.
         uint16_t buffer[64];
         uint32_t size = sizeof buffer;
         uint16_t bytes;
         return CopyLutClut(c, lut16, kA2B0, buffer, &size, &bytes);
       }},
      {"ParseLutCurveSet",
       [&native, setOffset](Context* c) {
         // The closure refers to the native body and does not copy it, so the caller must keep
         // that body alive for as long as it runs the operations.
         LutCurveSet set;
         const OrxStatus s = ParseLutCurveSet(c, ByteView(native.data(), native.size()),
                                              setOffset,
                                              static_cast<uint32_t>(native.size() - setOffset),
                                              3, &set);
         Release(c, set.table);
         return s;
       }},
      {"ParseCurvTriplet",
       [&native, setOffset](Context* c) {
         // The view starts at the first curve but reaches to the body's end, so it is longer than
         // the curve. The parser goes by the curve's count, not by the view's length.
         const ByteView one(native.data() + setOffset, native.size() - setOffset);
         const ByteView views[1] = {one};
         uint16_t* table = nullptr;
         float gammas[1];
         uint16_t entries, bytes;
         const OrxStatus s = ParseCurvTriplet(c, views, 1, &table, gammas, &entries, &bytes);
         Release(c, table);
         return s;
       }},
      {"ReadTrcTriplet",
       [=](Context* c) {
         uint16_t* table = nullptr;
         float gammas[3], params[3][6];
         uint16_t entries, bytes, types[3];
         const OrxStatus s =
             ReadTrcTriplet(c, matrixTrc, &table, gammas, &entries, &bytes, types, params);
         Release(c, table);
         return s;
       }},
      {"ReadChadTag",
       [=](Context* c) {
         float m[9];
         return ReadChadTag(c, matrixTrc, m);
       }},
      {"ReadViewingConditionsTag",
       [=](Context* c) {
         float a[3], b[3];
         return ReadViewingConditionsTag(c, matrixTrc, a, b);
       }},
      {"ReadLuminanceTag",
       [=](Context* c) {
         float a[3];
         return ReadLuminanceTag(c, matrixTrc, a);
       }},
      {"ReadMediaWhitePoint",
       [=](Context* c) {
         float a[3];
         return ReadMediaWhitePoint(c, matrixTrc, a, kWhiteFromTag);
       }},
  };
}

}  // namespace

// The bodies here are all well formed, so that an operation can fail only for the reason under
// test. Each operation frees its own result and returns nothing but a status, which is what allows
// it to be repeated.
TEST(LutReaders, EveryReaderWithoutContextAndUnderFailingAllocations) {
  TestContext ctx;
  OpenedProfile lut16(ctx, ProfileWith(Lut16Body(3, 3, 2, 4, 4)), ORX_MODE_READ_ONLY);
  OpenedProfile lutAB(ctx, ProfileWith(GridBody()), ORX_MODE_READ_ONLY);
  // Sixteen entries ending at 15000, not an identity, so the curve readers do have a table to hand
  // out and memory to allocate for it.
  const Bytes curve = CurveBody(Ramp(16, 1000));
  ByteWriter view = BE();
  view.sig("view").u32(0).zeros(28);
  const Bytes image = IccProfile(Sig4("mntr"), Sig4("RGB "))
                          .Tag("rTRC", curve)
                          .Tag("gTRC", curve)
                          .Tag("bTRC", curve)
                          .Tag("wtpt", XyzBody(1, 2, 3))
                          .Tag("lumi", XyzBody(1, 2, 3))
                          .Tag("view", view)
                          .Tag("chad", ByteWriter(BE()).sig("sf32").u32(0).zeros(36))
                          .Build();
  OpenedProfile matrixTrc(ctx, image, ORX_MODE_READ_ONLY);
  uint32_t setOffset;
  // The three steps differ from one another and none gives an identity; otherwise the parser would
  // return no table. It is declared before the loop because the operations hold a reference to it.
  const Bytes native = NativeWithASet(
      CurveSet({NativeCurve(Ramp(8, 3)), NativeCurve(Ramp(8, 5)), NativeCurve(Ramp(8, 7))}),
      &setOffset);
  for (const auto& [name, op] : ReaderOps(lut16, lutAB, matrixTrc, native, setOffset)) {
    SCOPED_TRACE(name);
    ExpectNoContext(op);
    ExpectCleanUnderAllocationFailures(ctx, op);
  }
  float gammas[2];
  uint16_t types[2];
  float params[2][6];
  // ParseParaTriplet takes no context and so does not fit the list of operations. Empty views must
  // be refused as too short before a head is read from them.
  const ByteView none[2];
  EXPECT_EQ(ParseParaTriplet(none, 2, gammas, types, params), ORX_ERR_TAG_TOO_SHORT);
}

// ---- The installed profiles against their own bytes ---------------------------------------

namespace {

// Reads a big-endian s15Fixed16: 0xFFFF8000 becomes -32768 and then -0.5. The checks below compare
// the result exactly, with no tolerance, so the readers must arrive at the very same float.
float Fixed(const Bytes& b, uint64_t at) {
  return static_cast<float>(static_cast<int32_t>(GetBe32(b, at))) / 65536.0f;
}

// Two channels are excluded as well as anything above ten, the same limits the crafted cases
// check.
bool UsableChannels(uint32_t n) { return n == 1 || (n >= 3 && n <= 10); }

// The values a table of `bytes`-wide big-endian entries holds from `at`.
std::vector<uint16_t> Values(const Bytes& b, uint64_t at, uint64_t count, uint32_t bytes) {
  // Widens byte entries to 16 bits so that both widths share one comparison. Held does the same
  // for a table in memory; the difference is that it reads words in host order.
  std::vector<uint16_t> v;
  for (uint64_t i = 0; i < count; ++i) {
    v.push_back(bytes == 1 ? b[at + i] : GetBe16(b, at + 2 * i));
  }
  return v;
}

std::vector<uint16_t> Held(const void* table, uint64_t count, uint32_t bytes) {
  std::vector<uint16_t> v;
  for (uint64_t i = 0; i < count; ++i) {
    v.push_back(bytes == 1 ? static_cast<const uint8_t*>(table)[i]
                           : static_cast<const uint16_t*>(table)[i]);
  }
  return v;
}

// Works in 64 bits, where 16^8 = 2^32 is still exact.
uint64_t Power(uint64_t base, uint32_t exponent) {
  uint64_t r = 1;
  for (uint32_t i = 0; i < exponent; ++i) r *= base;
  return r;
}

// Recomputes the layout from the file's bytes and compares it with all four table readers. In
// order, the body holds the head, the input tables, the grid and the output tables, so every
// position depends on the sizes before it.
void CheckLut8Or16(Context* ctx, ProfileRecord* profile, uint32_t tag, const Bytes& b) {
  const bool lut8 = GetBe32(b, 0) == Sig4("mft1");
  const uint32_t in = b[8], out = b[9], g = b[10];
  const uint32_t bytes = lut8 ? 1 : 2;
  // Only 'mft2' stores table lengths, at 48 and 50. An 'mft1' has 256 entries in every table, and
  // its tables begin at 48.
  const uint32_t ni = lut8 ? 256 : GetBe16(b, 48), no = lut8 ? 256 : GetBe16(b, 50);
  const uint64_t inAt = lut8 ? 48 : 52;
  const uint64_t gridAt = inAt + uint64_t{bytes} * in * ni;
  const uint64_t points = Power(g, in) * out;
  const uint64_t outAt = gridAt + bytes * points;
  // Requires a body the readers should accept before the results are compared. The assertion ends
  // this function only; the caller goes on with the next tag.
  ASSERT_TRUE(UsableChannels(in) && UsableChannels(out) && g >= 2 && ni >= 2 && no >= 2 &&
              ni <= 4096 && no <= 4096 && outAt + uint64_t{bytes} * out * no <= b.size());
  const MappingView view = TableView(tag);
  void* table = nullptr;
  uint16_t channels = 0, entryBytes = 0;
  uint32_t entries = 0;
  ASSERT_EQ(ReadLutInputTables(ctx, profile, view, &table, &channels, &entries, &entryBytes),
            ORX_OK);
  EXPECT_EQ(channels, in);
  EXPECT_EQ(entries, ni);
  EXPECT_EQ(entryBytes, bytes);
  // Decides whether the reader should hand out no input table. Only an 'mft1' qualifies, and each
  // channel must have 0 at entry 0 and its own index at entries 15, 31 and so on up to 255.
  bool identity = lut8;
  for (uint32_t c = 0; c < in && identity; ++c) {
    identity = b[inAt + 256 * c] == 0;
    for (uint32_t i = 15; i < 256; i += 16) identity = identity && b[inAt + 256 * c + i] == i;
  }
  if (identity) {
    EXPECT_EQ(table, nullptr);
  } else {
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Held(table, uint64_t{in} * ni, bytes), Values(b, inAt, uint64_t{in} * ni, bytes));
  }
  Release(ctx, table);
  ASSERT_EQ(ReadLutOutputTables(ctx, profile, view, &table, &channels, &entries, &entryBytes),
            ORX_OK);
  EXPECT_EQ(Held(table, uint64_t{out} * no, bytes), Values(b, outAt, uint64_t{out} * no, bytes));
  Release(ctx, table);
  void* centre = nullptr;
  uint16_t grid[10] = {}, inputs = 0, outputs = 0;
  ASSERT_EQ(ReadLutClut(ctx, profile, view, &table, &centre, grid, &inputs, &outputs,
                        &entryBytes),
            ORX_OK);
  // These types store one grid count for all axes, so the first element stands for the rest.
  EXPECT_EQ(grid[0], g);
  EXPECT_EQ(Held(table, points, bytes), Values(b, gridAt, points, bytes));
  Release(ctx, table);
  uint32_t size = 0;
  ASSERT_EQ(CopyLutClut(ctx, profile, tag, nullptr, &size, &entryBytes), ORX_OK);
  EXPECT_EQ(size, points * bytes);
}

// A curve set parsed from the file's bytes: curves on 4-byte boundaries.
void CheckCurveSet(Context* ctx, const Bytes& native, const Bytes& b, uint32_t offset,
                   uint32_t count) {
  // The set is parsed from the native body, while the expected values are taken from the
  // big-endian bytes at the same offsets. Only values are compared, so the byte order of the host
  // does not matter.
  LutCurveSet set;
  ASSERT_EQ(ParseLutCurveSet(ctx, ByteView(native.data(), native.size()), offset,
                             static_cast<uint32_t>(native.size() - offset), uint16_t(count),
                             &set),
            ORX_OK);
  EXPECT_EQ(set.count, count);
  uint64_t at = offset;
  std::vector<uint16_t> expected;
  bool allIdentity = true;
  for (uint32_t c = 0; c < count; ++c) {
    // Rounds up to a multiple of 4: a curve ending at 54 is followed by one at 56, and one ending
    // at 56 by one at 56.
    at = (at + 3) & ~uint64_t{3};
    if (GetBe32(b, at) == Sig4("para")) {
      const uint16_t type = GetBe16(b, at + 8);
      EXPECT_EQ(set.curveType[c], type);
      EXPECT_EQ(set.gamma[c], Fixed(b, at + 12));
      // The count includes the exponent, which is why the loop starts at 1 and the step past the
      // curve uses all p values.
      const uint32_t p = ParametricParameters(type);
      for (uint32_t k = 1; k < p; ++k) EXPECT_EQ(set.params[c][k - 1], Fixed(b, at + 12 + 4 * k));
      at += 12 + 4 * p;
      allIdentity = false;
      continue;
    }
    const uint32_t n = GetBe32(b, at + 8);
    if (n == 0) {
      EXPECT_EQ(set.gamma[c], 1.0f);
    } else if (n == 1) {
      EXPECT_EQ(set.gamma[c], GetBe16(b, at + 12) / 256.0f);
    }
    const std::vector<uint16_t> v = Values(b, at + 12, n, 2);
    if (n >= 2) {
      // An identity starts at 0, ends at 65535 and rises in equal whole steps; for 256 entries the
      // step is 257. The test on n above keeps the divisor from being 0.
      bool identity = v.front() == 0 && v.back() == 65535 && 65535 % (n - 1) == 0;
      for (uint32_t k = 1; identity && k + 1 < n; ++k) identity = v[k] == k * (65535 / (n - 1));
      allIdentity = allIdentity && identity;
      // Kept even for an identity, because the table is dropped only when all curves are
      // identities. One real curve among them keeps the full set.
      expected.insert(expected.end(), v.begin(), v.end());
    } else {
      allIdentity = false;
    }
    at += 12 + 2 * uint64_t{n};
  }
  // No table is expected in two cases: no curve had two or more entries, or each one was an
  // identity. In the second case the gammas must read 1.
  if (expected.empty() || allIdentity) {
    EXPECT_EQ(set.table, nullptr);
    if (allIdentity) {
      EXPECT_EQ(set.gamma[count - 1], 1.0f);
    }
  } else {
    ASSERT_NE(set.table, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(set.table, set.table + expected.size()), expected);
  }
  Release(ctx, set.table);
}

// Takes both directions. The offsets of the B curves, matrix, M curves, grid and A curves are the
// words at 12, 16, 20, 24 and 28, and an offset of 0 means that the element is absent.
void CheckLutAB(Context* ctx, ProfileRecord* profile, uint32_t tag, const Bytes& b) {
  const bool aToB = GetBe32(b, 0) == Sig4("mAB ");
  const uint32_t in = b[8], out = b[9];
  ASSERT_TRUE(UsableChannels(in) && UsableChannels(out));
  const uint32_t clut = GetBe32(b, 24);
  // The A curves sit on the device side: the inputs of an 'mAB ', the outputs of an 'mBA '. The B
  // and M curves have the channel count of the other side.
  const uint32_t aCount = aToB ? in : out, bmCount = aToB ? out : in;
  const struct {
    uint32_t field, count;
  } sets[] = {{28, aCount}, {20, bmCount}, {12, bmCount}};
  bool wellFormed = true;
  for (const auto& set : sets) {
    const uint32_t offset = GetBe32(b, set.field);
    // An absent set counts as well formed. One bad set is enough to make the whole body unusable.
    wellFormed = wellFormed && (offset == 0 || CurveSetWellFormed(b, offset, set.count));
  }
  void* table = nullptr;
  void* centre = nullptr;
  uint16_t grid[10] = {}, inputs = 0, outputs = 0, bytes = 0;
  const OrxStatus status =
      ReadLutClut(ctx, profile, TableView(tag), &table, &centre, grid, &inputs, &outputs, &bytes);
  if (!wellFormed) {
    // A set some writers overlap with the matrix: nothing is read from such a body.
    EXPECT_NE(status, ORX_OK);
    EXPECT_EQ(table, nullptr);
    return;
  }
  ASSERT_EQ(status, ORX_OK);
  if (clut == 0) {
    EXPECT_EQ(table, nullptr);
  } else {
    // Values per table: the product of the axis counts times the outputs. A grid of 2, 3 and 4
    // with 4 outputs gives 96.
    uint64_t points = out;
    for (uint32_t i = 0; i < in; ++i) {
      EXPECT_EQ(grid[i], b[clut + i]);
      points *= b[clut + i];
    }
    // The precision byte after the 16 axis counts is the width of an entry, and the table handed
    // out keeps that width.
    EXPECT_EQ(bytes, b[clut + 16]);
    EXPECT_EQ(Held(table, points, bytes), Values(b, clut + 20, points, bytes));
  }
  Release(ctx, table);
  // The parsers need the body in host order, so it is fetched anew; b stays as the file has it and
  // supplies the expected values.
  const Bytes native = ReadTag(ctx, profile, tag);
  for (const auto& set : sets) {
    const uint32_t offset = GetBe32(b, set.field);
    if (offset != 0) CheckCurveSet(ctx, native, b, offset, set.count);
  }
  int32_t matrix[12];
  bool present = false;
  ASSERT_EQ(ReadLutMatrix(ByteView(native.data(), native.size()), matrix, &present), ORX_OK);
  EXPECT_EQ(present, GetBe32(b, 16) != 0);
  for (uint32_t i = 0; present && i < 12; ++i) {
    // The inner read gives the matrix offset, the outer one the word itself. Words are compared as
    // signed integers, without scaling.
    EXPECT_EQ(matrix[i], static_cast<int32_t>(GetBe32(b, GetBe32(b, 16) + 4 * i)));
  }
}

}  // namespace

TEST(LutReaders, InstalledProfilesReadAsTheirBytes) {
  const std::vector<std::string> paths = InstalledProfiles();
  // A machine without profiles skips the test, so that it is not reported as passed with nothing
  // compared.
  if (paths.empty()) GTEST_SKIP() << "no profiles installed";
  TestContext ctx;
  int tables = 0, whites = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const IccFileView file(ReadFileBytes(path));
    // Leaves out files that do not parse as a profile; those that do must also open in the
    // library.
    if (!file.ok) continue;
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    std::vector<uint32_t> seen;
    for (const IccTagEntry& entry : file.tags) {
      // A signature can occur more than once in a tag table. File lookup and readers both go by
      // signature, so each is compared once.
      if (std::find(seen.begin(), seen.end(), entry.signature) != seen.end()) continue;
      seen.push_back(entry.signature);
      const Bytes b = file.Body(entry.signature);
      // 32 bytes cover all the offsets that CheckLutAB reads from the head. Shorter bodies are
      // passed over here.
      if (b.size() < 32) continue;
      const uint32_t type = GetBe32(b, 0);
      // The four characters of the signature and a closing zero, so that a failure names the tag
      // next to the path.
      const char name[] = {char(entry.signature >> 24), char(entry.signature >> 16),
                           char(entry.signature >> 8), char(entry.signature), 0};
      SCOPED_TRACE(name);
      if (type == Sig4("mft1") || type == Sig4("mft2")) {
        CheckLut8Or16(ctx, profile, entry.signature, b);
        ++tables;
      } else if (type == Sig4("mAB ") || type == Sig4("mBA ")) {
        CheckLutAB(ctx, profile, entry.signature, b);
        ++tables;
      }
    }
    float xyz[3], other[3], m[9];
    if (const Bytes w = file.Body(Sig4("wtpt")); w.size() >= 20) {
      ASSERT_EQ(ReadMediaWhitePoint(ctx, profile, xyz, kWhiteFromTag), ORX_OK);
      // Mirrors the reader's rule: a Y below 2 is taken as the unit scale and multiplied by 100.
      // The comparison is exact, so the order of conversion and multiplication matters too.
      const float scale = Fixed(w, 12) < 2.0f ? 100.0f : 1.0f;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(xyz[i], Fixed(w, 8 + 4 * i) * scale);
      ++whites;
    }
    if (const Bytes l = file.Body(Sig4("lumi")); l.size() >= 20) {
      ASSERT_EQ(ReadLuminanceTag(ctx, profile, xyz), ORX_OK);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(xyz[i], Fixed(l, 8 + 4 * i));
    }
    if (const Bytes c = file.Body(Sig4("chad")); c.size() >= 44) {
      ASSERT_EQ(ReadChadTag(ctx, profile, m), ORX_OK);
      for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], Fixed(c, 8 + 4 * i));
    }
    if (const Bytes v = file.Body(Sig4("view")); v.size() >= 32) {
      ASSERT_EQ(ReadViewingConditionsTag(ctx, profile, xyz, other), ORX_OK);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(xyz[i], Fixed(v, 8 + 4 * i));
        EXPECT_EQ(other[i], Fixed(v, 20 + 4 * i));
      }
    }
  }
  // Guards against a run in which profiles were found but every tag was passed over, which would
  // otherwise succeed without a single comparison.
  EXPECT_GT(tables, 0);
  EXPECT_GT(whites, 0);
}

// The installed profiles hold few well-formed version 4 tables: the same comparison on
// crafted ones, of both directions, every curve kind and both grid precisions.
TEST(LutReaders, CraftedLutABReadAsTheirBytes) {
  TestContext ctx;
  LutABSpec spec;
  spec.in = 3;
  spec.out = 4;
  // Tables of five entries take 22 bytes, so the set needs padding between its curves.
  spec.aCurves = CurveSet({CurveBody(Ramp(5, 9)), CurveBody(Ramp(5, 11)), CurveBody(Ramp(5, 13))});
  spec.gridPoints = {2, 3, 4};
  // Four parametric curves of types 0, 2, 4 and 1, with 1, 5, 7 and 3 values. The lengths all
  // differ, so a wrong parameter count for one type would misplace the curve after it.
  spec.mCurves = CurveSet({ParametricBody(0, {S15Fixed16(2.2)}),
                           ParametricBody(2, {S15Fixed16(2.4), S15Fixed16(0.9),
                                              S15Fixed16(0.1), S15Fixed16(0.05)}),
                           ParametricBody(4, {1, 2, 3, 4, 5, 6, 7}),
                           ParametricBody(1, {S15Fixed16(1.8), S15Fixed16(1.0), 0})});
  // The signs alternate so that a word read as unsigned would show.
  spec.matrix = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12};
  // Only gammas, 12 or 14 bytes long; 300 / 256 gives 1.171875.
  spec.bCurves = CurveSet({CurveBody({}), CurveBody({300}), CurveBody({}), CurveBody({})});
  for (const bool aToB : {true, false}) {
    for (const uint8_t precision : {1, 2}) {
      SCOPED_TRACE(std::to_string(aToB) + " " + std::to_string(precision));
      // A copy for each round, since the swap below must not carry over to the next one.
      LutABSpec s = spec;
      s.aToB = aToB;
      s.precision = precision;
      // The A set numbers 3 either way: the inputs of 'mAB ', the outputs of 'mBA '.
      if (!aToB) {
        std::swap(s.in, s.out);
        // With the counts swapped there are four inputs, and the grid needs an axis for each: 2 *
        // 3 * 4 * 2 = 48 points of 3 outputs.
        s.gridPoints = {2, 3, 4, 2};
      }
      const Bytes body = LutABTableBody(s);
      OpenedProfile profile(ctx, ProfileWith(body), ORX_MODE_READ_ONLY);
      ASSERT_EQ(profile.status(), ORX_OK);
      // An 'mBA ' is stored under A2B0 too. The readers tell the two layouts apart by the type
      // word at the start of the body, not by the tag that holds it.
      CheckLutAB(ctx, profile, kA2B0, body);
    }
  }
}
