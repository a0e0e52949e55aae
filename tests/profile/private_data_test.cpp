// Private data ('qtmD') and PI tables ('qtmT'): rebuilding the tags, reading blobs, the byte
// order of PI-table data in every access mode, and the 1-D table loader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "profile/private_tags.h"
#include "support/icc_builder.h"
#include "support/mem_files.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr uint32_t kQtmD = Sig4("qtmD");
constexpr uint32_t kQtmT = Sig4("qtmT");

// Bytes step by 7 modulo 256, so the pattern repeats only after 256 bytes and a blob read from a
// wrong offset or with another seed does not match. Blob(40, 3) begins 3, 10, 17.
std::vector<uint8_t> Blob(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
  return b;
}

// The whole blob or PI table of that id: the size asked for, then read.
using IdReader = OrxStatus (*)(Context*, ProfileRecord*, uint32_t id, void*, uint32_t*);
// Two calls through the same reader: a null buffer asks for the size, then the size goes in as the
// capacity and comes back as the count read. The checks are EXPECT because ASSERT cannot be used
// in a function that returns a value.
std::vector<uint8_t> ReadById(IdReader read, Context* context, ProfileRecord* profile,
                              uint32_t id) {
  uint32_t size = 0;
  EXPECT_EQ(read(context, profile, id, nullptr, &size), ORX_OK);
  std::vector<uint8_t> data(size);
  EXPECT_EQ(read(context, profile, id, data.data(), &size), ORX_OK);
  // Trims the result to the count the second call reported, so a reader that delivers less than it
  // announced fails the caller's comparison.
  data.resize(size);
  return data;
}

std::vector<uint8_t> DataOf(Context* context, ProfileRecord* profile, uint32_t id) {
  return ReadById(&ORX_GetPrivateData, context, profile, id);
}

std::vector<uint8_t> PITableOf(Context* context, ProfileRecord* profile, uint32_t id) {
  return ReadById(&ORX_GetPITable, context, profile, id);
}

// Holds a white point and no private tag, so the first blob or table set on it has to add the tag.
std::vector<uint8_t> PlainImage() {
  return IccProfile(Sig4("prtr"), Sig4("CMYK"), Sig4("Lab ")).Tag(Sig4("wtpt"), XyzBody(1, 2, 3)).Build();
}

// A PI table as callers hand it to ORX_SetPITable: the head native, 16-bit data big-endian.
std::vector<uint8_t> PITable(uint32_t type, uint8_t inputs, uint8_t inputBits, uint8_t outputs,
                             uint8_t outputBits, const std::vector<uint16_t>& values) {
  // The head takes the first 16 bytes and the values follow directly, which is why the tests look
  // for value i at 16 + 2 * i in a 16-bit table.
  std::vector<uint8_t> t(16);
  const PITableHeader head{type, 0, inputs, inputBits, outputs, outputBits, 0, 0, 0};
  std::memcpy(t.data(), &head, sizeof head);
  for (uint16_t v : values) {
    // The high byte goes first: 0x0102 is stored as 01 02. With 8 output bits only the low byte is
    // kept, so a value of 256 becomes 0.
    if (outputBits > 8) t.push_back(static_cast<uint8_t>(v >> 8));
    t.push_back(static_cast<uint8_t>(v));
  }
  return t;
}

// The same table as every reader returns it: head and data native.
std::vector<uint8_t> NativePITable(uint32_t type, uint8_t inputs, uint8_t inputBits,
                                   uint8_t outputs, uint8_t outputBits,
                                   const std::vector<uint16_t>& values) {
  // An empty value list yields just the 16-byte head; the data is then appended low byte first, so
  // 0x00FC becomes FC 00.
  std::vector<uint8_t> t = PITable(type, inputs, inputBits, outputs, outputBits, {});
  for (uint16_t v : values) {
    t.push_back(static_cast<uint8_t>(v));
    if (outputBits > 8) t.push_back(static_cast<uint8_t>(v >> 8));
  }
  return t;
}

// Starts at 1 and is cut to 16 bits. The steps used for 16-bit data stay below that limit: 255 *
// 251 + 1 = 64006 and 511 * 113 + 1 = 57744, so no two values in a table are equal.
std::vector<uint16_t> Values(size_t n, uint32_t step) {
  std::vector<uint16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint16_t>(i * step + 1);
  return v;
}

}  // namespace

TEST(PrivateData, FirstBlobOfAProfileIsLaidOutAfterOneEntry) {
  TestContext ctx;
  OpenedProfile created(ctx, FileLocation("never-written.icc"), ORX_MODE_CREATE);
  ASSERT_EQ(created.status(), ORX_OK);
  const std::vector<uint8_t> blob = Blob(40, 3);
  ASSERT_EQ(ORX_SetPrivateData(ctx, created, 0x1234, blob.data(), 40), ORX_OK);
  const std::vector<uint8_t> tag = IccFileView(FileImageOf(ctx, created)).Body(kQtmD);
  // A 16-byte head, one 12-byte directory entry and the blob, with no padding: 68 bytes.
  ASSERT_EQ(tag.size(), 16u + 12 + 40);
  // The first four words are the head, with the entry count in the third; then the entry begins
  // with its id and size.
  const uint32_t head[6] = {kQtmD, 0, 1, 0, 0x1234, 40};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(GetBe32(tag, 4 * i), head[i]) << i;
  // The entry's last word is the blob's offset, counted from the start of the tag: 16 + 12 = 28.
  EXPECT_EQ(GetBe32(tag, 24), 28u);
  EXPECT_EQ(std::vector<uint8_t>(tag.begin() + 28, tag.end()), blob);
}

TEST(PrivateData, ReplacingABlobByAShorterOrLongerOneMovesTheLaterBlobs) {
  TestContext ctx;
  const std::vector<uint8_t> base = PlainImage();
  OpenedProfile profile(ctx, ImageLocation(base), ORX_MODE_READ_WRITE);
  ASSERT_EQ(profile.status(), ORX_OK);
  const std::vector<uint8_t> a = Blob(24, 1), b = Blob(36, 2), c = Blob(20, 3);
  for (auto [id, blob] : {std::pair{10u, &a}, std::pair{20u, &b}, std::pair{30u, &c}}) {
    ASSERT_EQ(
        ORX_SetPrivateData(ctx, profile, id, blob->data(), static_cast<uint32_t>(blob->size())),
        ORX_OK);
  }
  // Size of the tag with all three original blobs, 132 bytes. It stays fixed through the loop
  // below as the base for the expected sizes.
  uint32_t before = 0;
  ASSERT_EQ(ORX_GetProfileTag(ctx, profile, nullptr, kQtmD, &before), ORX_OK);
  EXPECT_EQ(before, 16u + 3 * 12 + 24 + 36 + 20);

  // The second pass replaces the 8-byte blob left by the first. Its expected size still follows
  // from the original 132: 132 - 36 + 8 = 104, then 132 - 36 + 60 = 156.
  for (const std::vector<uint8_t>& replacement : {Blob(8, 9), Blob(60, 11)}) {
    SCOPED_TRACE(replacement.size());
    ASSERT_EQ(ORX_SetPrivateData(ctx, profile, 20, replacement.data(),
                                 static_cast<uint32_t>(replacement.size())),
              ORX_OK);
    const std::vector<uint8_t> tag = IccFileView(FileImageOf(ctx, profile)).Body(kQtmD);
    // The rebuilt tag is shorter or longer by the difference. (A shorter tag written whole over
    // a longer one is stored in place and keeps the longer size.)
    const size_t rebuilt = before - 36 + replacement.size();
    if (rebuilt > before) {
      EXPECT_EQ(tag.size(), rebuilt);
    }
    ASSERT_GE(tag.size(), rebuilt);
    // The third entry starts at 16 + 2 * 12 = 40. Its size plus its offset is the end of the last
    // blob, which gives the rebuilt length even when the stored tag is longer.
    EXPECT_EQ(GetBe32(tag, 40 + 4) + GetBe32(tag, 40 + 8), rebuilt);
    // The count stays at three: setting an id that is already there replaces its entry instead of
    // appending another.
    EXPECT_EQ(GetBe32(tag, 8), 3u);
    // Entries stay in order; the third blob follows the replaced one directly.
    EXPECT_EQ(GetBe32(tag, 16), 10u);
    EXPECT_EQ(GetBe32(tag, 28), 20u);
    EXPECT_EQ(GetBe32(tag, 40), 30u);
    // Three entries end the directory at 16 + 36 = 52. The first blob fills 24 bytes, so the
    // second always begins at 76.
    EXPECT_EQ(GetBe32(tag, 28 + 8), 52u + 24);
    // The third blob moves with the replacement's length: to 84 after 8 bytes, to 136 after 60.
    EXPECT_EQ(GetBe32(tag, 40 + 8), 52u + 24 + replacement.size());
    EXPECT_EQ(DataOf(ctx, profile, 10), a);
    EXPECT_EQ(DataOf(ctx, profile, 20), replacement);
    EXPECT_EQ(DataOf(ctx, profile, 30), c);
  }
}

TEST(PrivateData, ReadingIntoAShortBufferAndFailures) {
  TestContext ctx;
  OpenedProfile created(ctx, FileLocation("never-written.icc"), ORX_MODE_CREATE);
  const std::vector<uint8_t> blob = Blob(30, 5);
  ASSERT_EQ(ORX_SetPrivateData(ctx, created, 7, blob.data(), 30), ORX_OK);
  ASSERT_EQ(ORX_SetPrivateData(ctx, created, 8, blob.data(), 6), ORX_OK);
  const std::vector<uint8_t> image = FileImageOf(ctx, created);
  OpenedProfile profile(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);

  std::vector<uint8_t> buffer(12, 0xEE);
  // Asks for 10 of the blob's 30 bytes with a 12-byte buffer, so the two bytes past the request
  // can reveal an overrun.
  uint32_t size = 10;
  ASSERT_EQ(ORX_GetPrivateData(ctx, profile, 7, buffer.data(), &size), ORX_OK);
  EXPECT_EQ(size, 10u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, blob.begin()));
  EXPECT_EQ(buffer[10], 0xEE);
  // The second blob repeats the start of the first, so its length of 6 is what tells the two
  // apart.
  EXPECT_EQ(DataOf(ctx, profile, 8), std::vector<uint8_t>(blob.begin(), blob.begin() + 6));

  EXPECT_EQ(ORX_GetPrivateData(ctx, profile, 9, nullptr, &size), ORX_ERR_TAG_NOT_FOUND);
  // The id 7 exists as private data only. PI tables are looked up in their own tag, so the same id
  // does not find the blob.
  EXPECT_EQ(ORX_GetPITable(ctx, profile, 7, nullptr, &size), ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ORX_GetPrivateData(ctx, profile, 7, buffer.data(), nullptr), ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext(
      [&](Context* none) { return ORX_GetPrivateData(none, profile, 7, buffer.data(), &size); });
  // The profile was opened read-only, so the write is refused although the id exists.
  EXPECT_EQ(ORX_SetPrivateData(ctx, profile, 7, blob.data(), 4), ORX_ERR_ACCESS_MODE);
  EXPECT_EQ(ORX_SetPITable(ctx, nullptr, 7, blob.data(), 4), ORX_ERR_MISSING_DATA);

  // A 'qtmT' without entries has no table.
  ByteWriter empty;
  // Sixteen bytes, a complete head whose third word, the entry count, is zero. That makes the
  // answer "not found" rather than a malformed profile.
  empty.sig("qtmT").u32(0).u32(0).u32(0);
  const std::vector<uint8_t> emptyImage =
      IccProfile(Sig4("prtr"), Sig4("CMYK")).Tag(kQtmT, empty.data()).Build();
  OpenedProfile noTables(ctx, ImageLocation(emptyImage), ORX_MODE_READ_ONLY);
  EXPECT_EQ(ORX_GetPITable(ctx, noTables, 0, nullptr, &size), ORX_ERR_TAG_NOT_FOUND);
}

// A 16-bit table set in read-write mode reads back native, and identically from the saved
// image read-only, from a memory image and from a file.
TEST(PrivateData, SixteenBitPITableReadsBackIdenticallyInEveryMode) {
  // Declared before the context that uses its callbacks, so it is destroyed after the context and
  // the profiles.
  MemFiles files;
  ContextCallbacks callbacks = files.Callbacks();
  TestContext ctx(&callbacks);
  // One 8-bit input addresses 2^8 = 256 entries.
  const std::vector<uint16_t> values = Values(256, 251);
  const std::vector<uint8_t> expected = NativePITable(3, 1, 8, 1, 16, values);
  const std::vector<uint8_t> base = PlainImage();
  OpenedProfile profile(ctx, ImageLocation(base), ORX_MODE_READ_WRITE);
  ASSERT_EQ(profile.status(), ORX_OK);
  const std::vector<uint8_t> table = PITable(3, 1, 8, 1, 16, values);
  // Single-byte data has no byte order, so this table serves both as the input and as the expected
  // result further down.
  const std::vector<uint8_t> eight = PITable(4, 1, 8, 1, 8, Values(256, 1));
  ASSERT_EQ(ORX_SetPITable(ctx, profile, 1, table.data(), static_cast<uint32_t>(table.size())),
            ORX_OK);
  ASSERT_EQ(ORX_SetPITable(ctx, profile, 2, eight.data(), static_cast<uint32_t>(eight.size())),
            ORX_OK);
  EXPECT_EQ(PITableOf(ctx, profile, 1), expected);

  files.files["saved.icc"] = FileImageOf(ctx, profile);
  // The file keeps the data big-endian, like every ICC number.
  const std::vector<uint8_t> tag = IccFileView(files.files["saved.icc"]).Body(kQtmT);
  // Offset of the first table, the third word of the entry at 16.
  const uint32_t firstTable = GetBe32(tag, 16 + 8);
  EXPECT_EQ(GetBe32(tag, firstTable), 3u);
  // Entry 100 lies 200 bytes after the 16-byte head. Its value is 100 * 251 + 1 = 25101, 0x620D,
  // stored as 62 0D.
  EXPECT_EQ(GetBe16(tag, firstTable + 16 + 2 * 100), values[100]);

  OpenedProfile fromImage(ctx, ImageLocation(files.files["saved.icc"]), ORX_MODE_READ_ONLY);
  OpenedProfile fromFile(ctx, MemFiles::Location("saved.icc"), ORX_MODE_READ_ONLY);
  // Reopening for writing covers a table that comes from a stored tag, not from a set call made on
  // the same profile.
  OpenedProfile reopened(ctx, ImageLocation(files.files["saved.icc"]), ORX_MODE_READ_WRITE);
  for (OpenedProfile* p : {&fromImage, &fromFile, &reopened}) {
    ASSERT_EQ(p->status(), ORX_OK);
    EXPECT_EQ(PITableOf(ctx, *p, 1), expected);
    EXPECT_EQ(PITableOf(ctx, *p, 2), eight);

    // A short read converts only the values it holds whole: the last byte stays as stored.
    std::vector<uint8_t> partial(19);
    uint32_t size = 19;
    ASSERT_EQ(ORX_GetPITable(ctx, *p, 1, partial.data(), &size), ORX_OK);
    EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + 18, expected.begin()));
    // The second value is 252, 0x00FC. The stored big-endian form starts with 00, while a
    // converted one would start with FC.
    EXPECT_EQ(partial[18], values[1] >> 8);
    // A read shorter than the head converts the head words it holds whole.
    size = 6;
    ASSERT_EQ(ORX_GetPITable(ctx, *p, 1, partial.data(), &size), ORX_OK);
    EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + 4, expected.begin()));
  }
}

TEST(PrivateData, ReadPITableCurve) {
  TestContext ctx;
  const std::vector<uint16_t> values = Values(512, 113);
  // Tables 1 and 2 load; tables 3 to 6 each break one rule of the loader. Setting them all
  // succeeds, so the shape and length checks belong to reading a curve, not to storing a table.
  const struct {
    uint32_t id;
    std::vector<uint8_t> table;
  } tables[] = {
      {1, PITable(3, 1, 9, 1, 16, values)},
      {2, PITable(5, 3, 8, 1, 8, Values(256, 1))},
      {3, PITable(3, 3, 8, 3, 8, Values(300, 1))},
      {4, PITable(3, 1, 17, 1, 8, Values(300, 1))},
      {5, PITable(3, 1, 9, 1, 16, Values(511, 1))},
      {6, PITable(3, 1, 8, 1, 8, Values(255, 1))},
  };
  OpenedProfile created(ctx, FileLocation("never-written.icc"), ORX_MODE_CREATE);
  for (const auto& t : tables) {
    ASSERT_EQ(
        ORX_SetPITable(ctx, created, t.id, t.table.data(), static_cast<uint32_t>(t.table.size())),
        ORX_OK);
  }
  const std::vector<uint8_t> image = FileImageOf(ctx, created);
  OpenedProfile profile(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);

  uint8_t* curve = nullptr;
  uint32_t entries = 0;
  uint16_t width = 0;
  ASSERT_EQ(ReadPITableCurve(ctx, profile, 3, 1, &curve, &entries, &width), ORX_OK);
  // The entry count comes from the input bits, 2^9 = 512, and the width from the output bits, 16
  // bits being 2 bytes.
  EXPECT_EQ(entries, 512u);
  EXPECT_EQ(width, 2);
  std::vector<uint16_t> got(512);
  // The curve arrives as bytes but already in native order, so a plain copy of 512 * 2 = 1024
  // bytes gives the values.
  std::memcpy(got.data(), curve, 1024);
  EXPECT_EQ(got, values);
  // The caller owns the returned buffer and gives it back through the same context.
  Release(ctx, curve);
  curve = nullptr;
  // Three inputs are accepted here because there is a single output; the table still counts as a
  // curve of 2^8 entries.
  ASSERT_EQ(ReadPITableCurve(ctx, profile, 5, 2, &curve, &entries, &width), ORX_OK);
  EXPECT_EQ(entries, 256u);
  EXPECT_EQ(width, 1);
  // Values start at 1, so entry 200 holds 201.
  EXPECT_EQ(curve[200], 201);
  Release(ctx, curve);

  // The required type comes first, then the id. Table 5 has 16 + 511 * 2 = 1038 bytes where 1040
  // are needed, and table 6 has 16 + 255 = 271 where 272 are needed.
  const struct {
    uint32_t type, id;
    OrxStatus status;
  } failures[] = {
      {4, 1, ORX_ERR_BAD_ARGUMENT},     // another type than expected
      {3, 3, ORX_ERR_BAD_PROFILE},      // 3 inputs and 3 outputs
      {3, 4, ORX_ERR_BAD_PROFILE},      // 2^17 entries
      {3, 5, ORX_ERR_BAD_PROFILE},      // data one entry short
      {3, 6, ORX_ERR_BAD_PROFILE},      // fewer than 16 + 256 bytes
      {3, 9, ORX_ERR_TAG_NOT_FOUND},
  };
  for (const auto& f : failures) {
    // Cleared before each call, so the check below catches a failing call that hands out a buffer
    // nobody would release.
    curve = nullptr;
    EXPECT_EQ(ReadPITableCurve(ctx, profile, f.type, f.id, &curve, &entries, &width), f.status)
        << f.id;
    EXPECT_EQ(curve, nullptr);
  }
}

// 'qtmD' bodies in file order whose directories do not fit.
TEST(PrivateData, MalformedDirectoriesAreRefused) {
  // The count is separate from the one entry actually written, so it can claim more entries than
  // the tag holds.
  auto tag = [](uint32_t count, const std::vector<uint32_t>& entry) {
    ByteWriter w;
    w.sig("qtmD").u32(0).u32(count).u32(0);
    for (uint32_t v : entry) w.u32(v);
    return w.zeros(16).data();  // 44 bytes
  };
  // The bounds must hold without 32-bit wraparound: 0x15555556 * 12 wraps to 8, and 0xFFFFFFF8 +
  // 16 also wraps to 8, both of which would seem to fit in 44 bytes. The second case ends at 28 +
  // 17 = 45, one byte too far; the fourth starts at 4, before the directory ends at 28.
  const struct {
    const char* what;
    std::vector<uint8_t> body;
  } cases[] = {
      {"count beyond the tag", tag(0x15555556, {1, 16, 28})},
      {"blob past the end", tag(1, {1, 17, 28})},
      {"blob offset wraps", tag(1, {1, 16, 0xFFFFFFF8})},
      {"blob inside the directory", tag(1, {1, 8, 4})},
      {"shorter than its head", {'q', 't', 'm', 'D', 0, 0, 0, 0}},
  };
  TestContext ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> image = IccProfile(Sig4("prtr"), Sig4("CMYK")).Tag(kQtmD, c.body).Build();
    OpenedProfile readOnly(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
    // Opening succeeds in both modes, since the directory is only examined once private data is
    // read or set.
    ASSERT_EQ(readOnly.status(), ORX_OK);
    uint32_t size = 0;
    EXPECT_EQ(ORX_GetPrivateData(ctx, readOnly, 1, nullptr, &size), ORX_ERR_BAD_PROFILE);
    OpenedProfile readWrite(ctx, ImageLocation(image), ORX_MODE_READ_WRITE);
    ASSERT_EQ(readWrite.status(), ORX_OK);
    const uint8_t blob[4] = {1, 2, 3, 4};
    // Id 2 is not in the directory, yet adding it fails as well: the existing entries have to be
    // valid before a new tag can be built from them.
    EXPECT_EQ(ORX_SetPrivateData(ctx, readWrite, 2, blob, 4), ORX_ERR_BAD_PROFILE);
  }
}

TEST(PrivateData, EveryOperationIsCleanUnderAllocationFailures) {
  TestContext ctx;
  const std::vector<uint8_t> table = PITable(6, 1, 8, 1, 16, Values(256, 3));
  const std::vector<uint8_t> blob = Blob(50, 1);
  // The profile is created inside the lambda, so each run starts from an empty one and its opening
  // is covered too. The first error is returned at once for the helper to judge.
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    OpenedProfile created(c, FileLocation("never-written.icc"), ORX_MODE_CREATE);
    if (created.status() != ORX_OK) return created.status();
    // The ids take the three paths in turn: 1 creates the tags, 2 appends an entry, and the
    // repeated 1 replaces one. Blob sizes are 10, 20 and 10, within the 50 bytes available.
    for (uint32_t id : {1u, 2u, 1u}) {
      OrxStatus s = ORX_SetPrivateData(c, created, id, blob.data(), id * 10);
      if (s == 0) s = ORX_SetPITable(c, created, id, table.data(), static_cast<uint32_t>(table.size()));
      if (s != 0) return s;
    }
    return ORX_OK;
  });

  OpenedProfile created(ctx, FileLocation("never-written.icc"), ORX_MODE_CREATE);
  ASSERT_EQ(ORX_SetPrivateData(ctx, created, 1, blob.data(), 50), ORX_OK);
  ASSERT_EQ(ORX_SetPITable(ctx, created, 1, table.data(), static_cast<uint32_t>(table.size())),
            ORX_OK);
  const std::vector<uint8_t> image = FileImageOf(ctx, created);
  // Opened outside the lambda, so the runs below exercise only the readers, all on the same open
  // profile.
  OpenedProfile profile(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    // Sized for the table, 16 + 512 = 528 bytes, which also has room for the 50-byte blob.
    std::vector<uint8_t> buffer(table.size());
    uint32_t size = 50;
    OrxStatus s = ORX_GetPrivateData(c, profile, 1, buffer.data(), &size);
    // The size is both input and output, so it has to be set again before the second read.
    size = static_cast<uint32_t>(buffer.size());
    if (s == 0) s = ORX_GetPITable(c, profile, 1, buffer.data(), &size);
    if (s != 0) return s;
    uint8_t* curve = nullptr;
    uint32_t entries;
    uint16_t width;
    s = ReadPITableCurve(c, profile, 6, 1, &curve, &entries, &width);
    // Released whether or not the read succeeded; starting from null keeps the pointer from being
    // indeterminate after a failure.
    Release(c, curve);
    return s;
  });
}
