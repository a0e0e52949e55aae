// Private sequences ('qtmP'): layout of the rebuilt tag, lookups, operation heads and
// parameters, curve parameters cut from referenced tags, malformed directories.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "profile/profile.h"
#include "profile_fixture.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr uint32_t kQtmP = Sig4("qtmP");

// An operation list in native order, as callers hand it to ORX_SetPrivateSequence.
struct OpList {
  std::vector<uint8_t> bytes;
  // Handed over beside the bytes, so it must equal the number of operations in them. The three
  // operation builders each add one; Word and Half do not.
  uint32_t count = 0;
  OpList& Word(uint32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + 4);
    return *this;
  }
  OpList& Half(uint16_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + 2);
    return *this;
  }
  // An operation is a 16-byte head of type, subtype, parameter size in bytes and referenced tag,
  // followed by its parameters. A tag of 0 stands for parameters held in the list itself. The
  // single parameter {7} gives a size of 4 and 20 bytes in all.
  OpList& Words(uint32_t type, uint32_t subtype, const std::vector<uint32_t>& parms) {
    Word(type).Word(subtype).Word(static_cast<uint32_t>(4 * parms.size())).Word(0);
    for (uint32_t p : parms) Word(p);
    ++count;
    return *this;
  }
  // The size still counts bytes, so four values give 8. The lists in these tests pass an even
  // number of values, which keeps the next head at a multiple of 4.
  OpList& Halves(uint32_t type, const std::vector<uint16_t>& parms) {
    Word(type).Word(0).Word(static_cast<uint32_t>(2 * parms.size())).Word(0);
    for (uint16_t p : parms) Half(p);
    ++count;
    return *this;
  }
  // Takes its parameters from a tag. One word, 0x11223344, still follows the head, so the
  // operation fills 20 bytes of the list whatever the size of the tables it refers to.
  OpList& Referencing(uint32_t type, uint32_t subtype, uint32_t tag) {
    Word(type).Word(subtype).Word(4).Word(tag).Word(0x11223344);
    ++count;
    return *this;
  }
};

std::vector<uint8_t> MonitorImage() {
  return IccProfile(Sig4("mntr"), Sig4("RGB ")).Tag(Sig4("wtpt"), XyzBody(63190, 65536, 54061)).Build();
}

// The first call has no buffer and gives the size to allocate; the second copies the list and
// reports the size again. Failures are recorded with EXPECT, so the caller gets a list back even
// then, perhaps an empty one.
std::vector<uint8_t> ListOf(Context* context, ProfileRecord* profile, uint32_t id,
                            uint32_t* space = nullptr) {
  uint32_t size = 0;
  EXPECT_EQ(ORX_GetPrivateSequence(context, profile, id, nullptr, &size, nullptr), ORX_OK);
  std::vector<uint8_t> list(size);
  uint32_t ignored = 0;
  EXPECT_EQ(ORX_GetPrivateSequence(context, profile, id, list.data(), &size,
                                   space != nullptr ? space : &ignored),
            ORX_OK);
  list.resize(size);
  return list;
}

// The entry starts zeroed, so a failed lookup leads to known values in the caller's comparisons
// and not to random ones.
PrivateSequenceEntry InfoOf(Context* context, ProfileRecord* profile, uint32_t id) {
  PrivateSequenceEntry e{};
  EXPECT_EQ(ORX_GetPrivateSequenceInfo(context, profile, id, &e), ORX_OK);
  return e;
}

}  // namespace

TEST(PrivateSequence, FirstSequenceOfAProfileIsLaidOutAfterOneEntry) {
  TestContext ctx;
  OpenedProfile created(ctx, FileLocation("never-written.icc"), ORX_MODE_CREATE);
  ASSERT_EQ(created.status(), ORX_OK);
  OpList ops;
  // The first operation has 11 words, 16 + 44 = 60 bytes, and the second has two 2-byte values, 16
  // + 4 = 20, so the list is 80 bytes long.
  ops.Words(1, 0, {3, 3, 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000}).Halves(5, {0x0100, 0x0280});
  ASSERT_EQ(ORX_SetPrivateSequence(ctx, created, 51, ops.count, Sig4("Lab "), ops.bytes.data(),
                                   static_cast<uint32_t>(ops.bytes.size())),
            ORX_OK);
  // Readers refuse a profile in create mode, as for every tag.
  PrivateSequenceEntry e{};
  EXPECT_EQ(ORX_GetPrivateSequenceInfo(ctx, created, 51, &e), ORX_ERR_ACCESS_MODE);

  // The stored tag, in file order.
  const std::vector<uint8_t> image = FileImageOf(ctx, created);
  const std::vector<uint8_t> tag = IccFileView(image).Body(kQtmP);
  ASSERT_EQ(tag.size(), 16 + 24 + ops.bytes.size());
  EXPECT_EQ(GetBe32(tag, 0), kQtmP);
  EXPECT_EQ(GetBe32(tag, 8), 1u);
  // The words are the id, a zero, the operation count, the connection space, the list size and the
  // list offset. The offset counts from the start of the tag: 16 for the head and 24 for the one
  // entry make 40.
  const uint32_t entry[6] = {51, 0, 2, Sig4("Lab "), static_cast<uint32_t>(ops.bytes.size()), 40};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(GetBe32(tag, 16 + 4 * i), entry[i]) << "entry word " << i;
  EXPECT_EQ(GetBe32(tag, 40), 1u);       // the first operation's type
  EXPECT_EQ(GetBe32(tag, 40 + 16), 3u);  // its rows, a converted parameter word
  // The second operation starts 60 bytes into the list and its parameters 16 bytes later. They
  // have to be converted as 2-byte values: swapped as one word on a little-endian host, 0x0100 and
  // 0x0280 would trade places.
  EXPECT_EQ(GetBe16(tag, 40 + 60 + 16), 0x0100);

  // Read back read-only from the image: the same native list.
  OpenedProfile reopened(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(reopened.status(), ORX_OK);
  e = InfoOf(ctx, reopened, 51);
  // One memcmp is enough because PrivateSequenceEntry consists of these six words in the same
  // order as in the tag.
  EXPECT_EQ(std::memcmp(&e, entry, sizeof e), 0);
  uint32_t space = 0;
  EXPECT_EQ(ListOf(ctx, reopened, 51, &space), ops.bytes);
  EXPECT_EQ(space, Sig4("Lab "));
}

TEST(PrivateSequence, ReplacingAMiddleSequenceByALongerOneMovesTheLaterLists) {
  TestContext ctx;
  const std::vector<uint8_t> base = MonitorImage();
  OpenedProfile profile(ctx, ImageLocation(base), ORX_MODE_READ_WRITE);
  ASSERT_EQ(profile.status(), ORX_OK);
  // The lists take 20, 16 and 76 bytes and the longer one takes 52, so the replacement adds 36
  // bytes.
  OpList first, middle, last, longer;
  first.Words(9, 1, {7});
  middle.Words(4, 2, {});
  last.Words(10, 1, {3, 0, 0x23333, 1, 0x18000, 2, 0x10000, 0x8000, 0x4000}).Halves(5, {1, 2, 3, 4});
  longer.Words(4, 2, {}).Words(8, 0, {}).Referencing(2, 0, Sig4("A2B0"));
  const struct {
    uint32_t id;
    uint32_t space;
    const OpList* list;
  } sequences[] = {{1, Sig4("XYZ "), &first}, {2, Sig4("Lab "), &middle}, {3, Sig4("RGB "), &last}};
  for (const auto& s : sequences) {
    ASSERT_EQ(
        ORX_SetPrivateSequence(ctx, profile, s.id, s.list->count, s.space, s.list->bytes.data(),
                               static_cast<uint32_t>(s.list->bytes.size())),
        ORX_OK);
  }
  const PrivateSequenceEntry before[3] = {InfoOf(ctx, profile, 1), InfoOf(ctx, profile, 2),
                                          InfoOf(ctx, profile, 3)};
  // Three entries end at 16 + 72 = 88, where the first list begins. A lone sequence has its list
  // at 40, so each added entry pushes the lists before it 24 bytes further.
  EXPECT_EQ(before[0].listOffset, 16u + 3 * 24);
  EXPECT_EQ(before[2].listOffset, before[1].listOffset + middle.bytes.size());

  ASSERT_EQ(ORX_SetPrivateSequence(ctx, profile, 2, longer.count, Sig4("HLS "), longer.bytes.data(),
                                   static_cast<uint32_t>(longer.bytes.size())),
            ORX_OK);
  const std::vector<uint8_t> image = FileImageOf(ctx, profile);
  OpenedProfile reread(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(reread.status(), ORX_OK);
  const uint64_t growth = longer.bytes.size() - middle.bytes.size();
  // Both are checked because the read-write profile holds the tag as it was rebuilt in memory,
  // while the other one starts from the bytes written out in file order.
  for (ProfileRecord* p : {profile.get(), reread.get()}) {
    SCOPED_TRACE(p == profile.get() ? "read-write" : "read-only");
    const PrivateSequenceEntry e1 = InfoOf(ctx, p, 1);
    const PrivateSequenceEntry e2 = InfoOf(ctx, p, 2);
    const PrivateSequenceEntry e3 = InfoOf(ctx, p, 3);
    EXPECT_EQ(std::memcmp(&e1, &before[0], sizeof e1), 0);
    EXPECT_EQ(e2.operationCount, 3u);
    EXPECT_EQ(e2.connectionSpace, Sig4("HLS "));
    EXPECT_EQ(e2.listSize, longer.bytes.size());
    EXPECT_EQ(e2.listOffset, before[1].listOffset);
    EXPECT_EQ(e3.id, 3u);
    EXPECT_EQ(e3.operationCount, before[2].operationCount);
    EXPECT_EQ(e3.connectionSpace, before[2].connectionSpace);
    EXPECT_EQ(e3.listSize, before[2].listSize);
    // The second list stays at 108 while the third moves from 124 to 160. Offsets of lists behind
    // the replaced one have to be rewritten, or the third sequence would be read from the middle
    // of the second.
    EXPECT_EQ(e3.listOffset, before[2].listOffset + growth);
    EXPECT_EQ(ListOf(ctx, p, 1), first.bytes);
    EXPECT_EQ(ListOf(ctx, p, 2), longer.bytes);
    EXPECT_EQ(ListOf(ctx, p, 3), last.bytes);
  }
  uint32_t tagSize = 0;
  EXPECT_EQ(ORX_GetProfileTag(ctx, reread, nullptr, kQtmP, &tagSize), ORX_OK);
  // 16 + 72 + 20 + 52 + 76 = 236 bytes, which leaves no room for remains of the replaced list.
  EXPECT_EQ(tagSize, 16 + 3 * 24 + first.bytes.size() + longer.bytes.size() + last.bytes.size());
}

// Operation heads and inline parameters, from a read-write profile and read-only from its
// image (where the reader converts pieces read from inside the tag).
TEST(PrivateSequence, OperationHeadsAndInlineParameters) {
  TestContext ctx;
  const std::vector<uint8_t> base = MonitorImage();
  OpenedProfile profile(ctx, ImageLocation(base), ORX_MODE_READ_WRITE);
  ASSERT_EQ(profile.status(), ORX_OK);
  OpList ops;
  // These operations take 20, 20 and 24 bytes, so with the one added next they start at 0, 20, 40
  // and 64 in the list. Those are the positions expected below.
  ops.Words(3, 0, {77}).Referencing(6, 2, Sig4("rTRC")).Halves(5, {0x0100, 0x0200, 0x0300, 0x0400});
  ops.Words(1, 1, {3, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  ASSERT_EQ(ORX_SetPrivateSequence(ctx, profile, 9, ops.count, Sig4("XYZ "), ops.bytes.data(),
                                   static_cast<uint32_t>(ops.bytes.size())),
            ORX_OK);
  const std::vector<uint8_t> image = FileImageOf(ctx, profile);
  OpenedProfile reread(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(reread.status(), ORX_OK);
  const uint32_t listOffset = 16 + 24;
  for (ProfileRecord* p : {profile.get(), reread.get()}) {
    SCOPED_TRACE(p == profile.get() ? "read-write" : "read-only");
    struct Expected {
      OperationInfo info;
      uint32_t position;
    };
    // Each row has the type, the subtype, the parameter size, the tag and the first parameter word
    // just as it lies in the list. In the third row the 2-byte values 0x0100 and 0x0200 read as
    // one word, 0x02000100 on a little-endian host.
    const Expected expected[] = {{{3, 0, 4, 0, 77}, 0},
                                 {{6, 2, 4, Sig4("rTRC"), 0x11223344}, 20},
                                 {{5, 0, 8, 0, 0x02000100}, 40},
                                 {{1, 1, 68, 0, 3}, 64}};
    for (uint32_t i = 0; i < 4; ++i) {
      OperationInfo info{};
      uint32_t offset = 0;
      ASSERT_EQ(ORX_GetOperationInfo(ctx, p, 9, i, &info, &offset), ORX_OK) << i;
      EXPECT_EQ(std::memcmp(&info, &expected[i].info, sizeof info), 0) << i;
      EXPECT_EQ(offset, listOffset + expected[i].position) << i;
    }
    OperationInfo info{};
    uint32_t offset = 0;
    // Indexes count from 0, so with four operations 4 is the first one refused.
    EXPECT_EQ(ORX_GetOperationInfo(ctx, p, 9, 4, &info, &offset), ORX_ERR_OPERATION_INDEX);

    uint32_t size = 0;
    ASSERT_EQ(ORX_GetOperationParms(ctx, p, 9, 3, nullptr, &size), ORX_OK);
    EXPECT_EQ(size, 68u);
    // A larger buffer gets the operation's own parameters only, not those that follow.
    std::vector<uint32_t> words(40, 0xEEEEEEEE);
    size = 160;
    ASSERT_EQ(ORX_GetOperationParms(ctx, p, 9, 3, words.data(), &size), ORX_OK);
    EXPECT_EQ(size, 68u);
    EXPECT_EQ(words[0], 3u);
    // The 17 parameters are 3, 5 and then 1 to 15, so the last is words[16] and the fill behind it
    // must survive.
    EXPECT_EQ(words[16], 15u);
    EXPECT_EQ(words[17], 0xEEEEEEEEu);
    // A short buffer gets the first bytes.
    uint16_t halves[3] = {0, 0, 0xEEEE};
    size = 4;
    // There is room for two of the four values. They arrive in native order even when the read
    // stops halfway through the parameters, and the third element keeps its fill.
    ASSERT_EQ(ORX_GetOperationParms(ctx, p, 9, 2, halves, &size), ORX_OK);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(halves[0], 0x0100);
    EXPECT_EQ(halves[1], 0x0200);
    EXPECT_EQ(halves[2], 0xEEEE);
  }
}

TEST(PrivateSequence, LookupFailures) {
  TestContext ctx;
  const std::vector<uint8_t> bare = MonitorImage();
  // Opened read-write because the same profile is first asked for sequences without having the tag
  // and is then given one.
  OpenedProfile without(ctx, ImageLocation(bare), ORX_MODE_READ_WRITE);
  ASSERT_EQ(without.status(), ORX_OK);
  PrivateSequenceEntry e{};
  OperationInfo info{};
  uint32_t offset = 0;
  uint32_t size = 0;
  EXPECT_EQ(ORX_GetPrivateSequenceInfo(ctx, without, 1, &e), ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ORX_GetPrivateSequence(ctx, without, 1, nullptr, &size, nullptr),
            ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ORX_GetOperationInfo(ctx, without, 1, 0, &info, &offset), ORX_ERR_TAG_NOT_FOUND);

  OpList ops;
  ops.Words(8, 0, {}).Words(8, 0, {});
  // From here on the tag exists, so an unknown id gives a different error than before: the
  // sequence is missing, not the tag.
  ASSERT_EQ(ORX_SetPrivateSequence(ctx, without, 1270, 2, Sig4("CMYK"), ops.bytes.data(),
                                   static_cast<uint32_t>(ops.bytes.size())),
            ORX_OK);
  EXPECT_EQ(ORX_GetPrivateSequenceInfo(ctx, without, 1271, &e), ORX_ERR_SEQUENCE_NOT_FOUND);
  EXPECT_EQ(ORX_GetOperationParms(ctx, without, 1271, 0, nullptr, &size),
            ORX_ERR_SEQUENCE_NOT_FOUND);
  EXPECT_EQ(ORX_GetOperationInfo(ctx, without, 1270, 2, &info, &offset), ORX_ERR_OPERATION_INDEX);
  EXPECT_EQ(ORX_GetOperationParms(ctx, without, 1270, 7, nullptr, &size),
            ORX_ERR_OPERATION_INDEX);
  ExpectNoContext(
      [&](Context* none) { return ORX_GetPrivateSequenceInfo(none, without, 1270, &e); });
  EXPECT_EQ(ORX_GetPrivateSequenceInfo(ctx, nullptr, 1270, &e), ORX_ERR_MISSING_DATA);

  // A read-only profile cannot take a sequence.
  OpenedProfile readOnly(ctx, ImageLocation(bare), ORX_MODE_READ_ONLY);
  EXPECT_EQ(ORX_SetPrivateSequence(ctx, readOnly, 1, 2, 0, ops.bytes.data(),
                                   static_cast<uint32_t>(ops.bytes.size())),
            ORX_ERR_ACCESS_MODE);
}

// A 'qtmP' body in file order with the given count and entries.
std::vector<uint8_t> RawSequenceTag(uint32_t count,
                                    const std::vector<std::vector<uint32_t>>& entries,
                                    size_t listBytes) {
  ByteWriter w;
  w.sig("qtmP").u32(0).u32(count).u32(0);
  for (const auto& e : entries) {
    for (uint32_t v : e) w.u32(v);
  }
  for (size_t i = 0; i < listBytes / 4; ++i) w.u32(8);
  return w.data();
}

TEST(PrivateSequence, MalformedDirectoriesAreRefused) {
  // One entry with a 16-byte list is sound with size 16 at offset 40, in a tag of 56 bytes. A size
  // of 17 ends at 57, one byte too far, and offset 8 lies inside the head. 0x0AAAAAAB entries of
  // 24 bytes come to 2^32 + 8, which is just 8 in 32-bit arithmetic, and 0xFFFFFFF8 + 16 wraps to
  // 8 too, so sums that overflow must not pass as small ones.
  const struct {
    const char* what;
    std::vector<uint8_t> tag;
  } cases[] = {
      {"count beyond the tag", RawSequenceTag(0x0AAAAAAB, {{1, 0, 1, 0, 16, 40}}, 16)},
      {"list past the end", RawSequenceTag(1, {{1, 0, 1, 0, 17, 40}}, 16)},
      {"list offset far away", RawSequenceTag(1, {{1, 0, 1, 0, 16, 0xFFFFFFF8}}, 16)},
      {"list inside the directory", RawSequenceTag(1, {{1, 0, 1, 0, 16, 8}}, 16)},
      {"a later entry past the end", RawSequenceTag(2, {{1, 0, 1, 0, 16, 64}, {2, 0, 1, 0, 4, 80}}, 16)},
      {"a tag shorter than its head", {'q', 't', 'm', 'P', 0, 0, 0, 0}},
  };
  TestContext ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> image =
        IccProfile(Sig4("mntr"), Sig4("RGB ")).Tag(kQtmP, c.tag).Build();
    OpenedProfile readOnly(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
    // The open succeeds in spite of the malformed tag; the refusal comes when a sequence is asked
    // for.
    ASSERT_EQ(readOnly.status(), ORX_OK);
    PrivateSequenceEntry e{};
    // Id 1 is asked for in each case, also where its own entry is sound and the entry of id 2 ends
    // at 84 in an 80-byte tag. So the whole directory is checked and not just the entry that was
    // found.
    EXPECT_EQ(ORX_GetPrivateSequenceInfo(ctx, readOnly, 1, &e), ORX_ERR_BAD_PROFILE);
    OperationInfo info{};
    uint32_t offset = 0;
    EXPECT_EQ(ORX_GetOperationInfo(ctx, readOnly, 1, 0, &info, &offset), ORX_ERR_BAD_PROFILE);
    if (c.tag.size() <= 16) continue;  // an old tag of no more than its head counts as empty
    OpenedProfile readWrite(ctx, ImageLocation(image), ORX_MODE_READ_WRITE);
    ASSERT_EQ(readWrite.status(), ORX_OK);
    // A single operation without parameters, sound in itself and under an id the tag does not
    // have. The refusal therefore comes from the old directory, which has to be read before the
    // tag can be rebuilt.
    const uint32_t op[4] = {8, 0, 0, 0};
    EXPECT_EQ(ORX_SetPrivateSequence(ctx, readWrite, 5, 1, 0, op, sizeof op), ORX_ERR_BAD_PROFILE);
  }
}

// ---- Curve parameters cut from referenced tags ------------------------------------------

namespace {

// The 'qtmP' body, in file order, of a profile holding the list as sequence 4.
std::vector<uint8_t> SequenceTagBody(TestContext& ctx, const OpList& ops) {
  OpenedProfile created(ctx, FileLocation("never-written.icc"), ORX_MODE_CREATE);
  EXPECT_EQ(created.status(), ORX_OK);
  EXPECT_EQ(ORX_SetPrivateSequence(ctx, created, 4, ops.count, Sig4("Lab "), ops.bytes.data(),
                                   static_cast<uint32_t>(ops.bytes.size())),
            ORX_OK);
  return IccFileView(FileImageOf(ctx, created)).Body(kQtmP);
}

// A profile whose sequence 4 may reference 'A2B0', 'A2B1' and 'rTRC', each kept at its exact
// size.
std::vector<uint8_t> CutImage(TestContext& ctx, const OpList& ops, std::vector<uint8_t> lut16,
                              std::vector<uint8_t> lut8, std::vector<uint8_t> curve) {
  return IccProfile(Sig4("prtr"), Sig4("CMYK"), Sig4("Lab "))
      .Tag(Sig4("A2B0"), std::move(lut16))
      .Tag(Sig4("A2B1"), std::move(lut8))
      .Tag(Sig4("rTRC"), std::move(curve))
      .Tag(kQtmP, SequenceTagBody(ctx, ops))
      .Build();
}

// Values are kept to 16 bits. Ramp(256, 257) just fits, ending at 255 * 257 = 65535; a larger
// product would wrap round.
std::vector<uint16_t> Ramp(size_t n, uint16_t step) {
  std::vector<uint16_t> r(n);
  for (size_t i = 0; i < n; ++i) r[i] = static_cast<uint16_t>(i * step);
  return r;
}

}  // namespace

// Parameters cut from a tag are given as three bytes, the channel count, the log2 of the entries
// per channel and the bits per entry, and then the tables, one channel after the other.
TEST(PrivateSequence, CurveParametersCutFromReferencedTags) {
  TestContext ctx;
  OpList ops;
  // Subtype 0 takes the input tables of a lookup table tag, subtype 1 its output tables and
  // subtype 2 a single curve.
  ops.Referencing(2, 0, Sig4("A2B0")).Referencing(6, 1, Sig4("A2B0"));
  ops.Referencing(2, 0, Sig4("A2B1")).Referencing(6, 1, Sig4("A2B1"));
  ops.Referencing(6, 2, Sig4("rTRC"));
  const std::vector<uint8_t> image =
      CutImage(ctx, ops, Lut16Body(3, 4, 2, 1024, 256), Lut8Body(3, 1, 3), CurveBody(Ramp(256, 257)));
  OpenedProfile profile(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);

  struct Expected {
    uint32_t index;
    uint8_t channels, log2, bits;
    // Gives the value the source table holds for a channel and an entry, so tables cut at a wrong
    // offset or in a wrong channel order are noticed.
    std::function<uint32_t(uint32_t channel, uint32_t entry)> value;
  };
  const Expected expected[] = {
      {0, 3, 10, 16, [](uint32_t c, uint32_t i) { return c * 1000 + i; }},
      {1, 4, 8, 16, [](uint32_t c, uint32_t i) { return 50000 - c * 100 - i; }},
      {2, 3, 8, 8, [](uint32_t c, uint32_t i) { return (i + c) & 0xFF; }},
      {3, 1, 8, 8, [](uint32_t, uint32_t i) { return 255 - i; }},
      {4, 1, 8, 16, [](uint32_t, uint32_t i) { return (i * 257) & 0xFFFF; }},
  };
  for (const Expected& x : expected) {
    SCOPED_TRACE(x.index);
    const uint32_t entries = 1u << x.log2;
    const uint32_t width = x.bits / 8;
    // For index 0 this is 3 + 3 * 1024 * 2 = 6147 bytes, and for index 3 it is 3 + 1 * 256 * 1 =
    // 259.
    const uint32_t needed = 3 + x.channels * entries * width;
    uint32_t size = 0;
    ASSERT_EQ(ORX_GetOperationParms(ctx, profile, 4, x.index, nullptr, &size), ORX_OK);
    EXPECT_EQ(size, needed);
    // One byte short: refused, nothing written.
    std::vector<uint8_t> parms(needed, 0xEE);
    // Inline parameters fill a short buffer with their first bytes, but cut tables are given whole
    // or not at all. The size is left as passed in, so a caller has to query for the length
    // needed.
    size = needed - 1;
    EXPECT_EQ(ORX_GetOperationParms(ctx, profile, 4, x.index, parms.data(), &size),
              ORX_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed - 1);
    EXPECT_EQ(parms, std::vector<uint8_t>(needed, 0xEE));
    size = needed;
    ASSERT_EQ(ORX_GetOperationParms(ctx, profile, 4, x.index, parms.data(), &size), ORX_OK);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(parms[0], x.channels);
    EXPECT_EQ(parms[1], x.log2);
    EXPECT_EQ(parms[2], x.bits);
    for (uint32_t c = 0; c < x.channels; ++c) {
      // Every 37th entry is enough to follow a table along its length: 0 to 999 of 1024 entries, 0
      // to 222 of 256.
      for (uint32_t i = 0; i < entries; i += 37) {
        const uint8_t* at = parms.data() + 3 + (c * entries + i) * width;
        uint32_t v = at[0];
        // The tables begin at byte 3, so 2-byte entries lie at odd offsets and are copied out
        // instead of being read through a pointer.
        if (width == 2) {
          uint16_t h;
          std::memcpy(&h, at, 2);
          v = h;
        }
        ASSERT_EQ(v, x.value(c, i)) << "channel " << c << " entry " << i;
      }
    }
  }
}

// Only the head and the cut tables of a referenced tag are read; tables read from inside a
// tag of an unconverted source are converted as the whole body would be.
TEST(PrivateSequence, CurveParametersAreAlikeFromEverySource) {
  FilesContext files;
  OpList ops;
  ops.Referencing(2, 0, Sig4("A2B0")).Referencing(6, 1, Sig4("A2B0"));
  ops.Referencing(2, 0, Sig4("A2B1")).Referencing(6, 2, Sig4("rTRC"));
  const std::vector<uint8_t> image = CutImage(files.context, ops, Lut16Body(3, 4, 2, 64, 32),
                                              Lut8Body(3, 1, 3), CurveBody(Ramp(128, 500)));
  files.files.files["cut.icc"] = image;
  // An image in memory and a file, each opened read-only and read-write. The first profile's
  // answer is the reference, and the other three must match it byte for byte.
  OpenedProfile sources[] = {
      {files, ImageLocation(image), ORX_MODE_READ_ONLY},
      {files, ImageLocation(image), ORX_MODE_READ_WRITE},
      {files, MemFiles::Location("cut.icc"), ORX_MODE_READ_ONLY},
      {files, MemFiles::Location("cut.icc"), ORX_MODE_READ_WRITE},
  };
  for (uint32_t index = 0; index < ops.count; ++index) {
    SCOPED_TRACE(index);
    std::vector<uint8_t> first;
    for (const OpenedProfile& profile : sources) {
      ASSERT_EQ(profile.status(), 0u);
      uint32_t size = 0;
      ASSERT_EQ(ORX_GetOperationParms(files, profile, 4, index, nullptr, &size), 0u);
      std::vector<uint8_t> parms(size);
      ASSERT_EQ(ORX_GetOperationParms(files, profile, 4, index, parms.data(), &size), 0u);
      if (first.empty()) {
        first = parms;
      } else {
        EXPECT_EQ(parms, first);
      }
    }
    if (index == 3) {
      uint16_t entry5;
      // Entry 5 of Ramp(128, 500) is 2500 and lies at byte 3 + 2 * 5 = 13. A fixed value is needed
      // besides the comparison, since four results could agree and still all be unconverted.
      std::memcpy(&entry5, first.data() + 3 + 2 * 5, 2);
      EXPECT_EQ(entry5, 2500u) << "the 'curv' entries arrive native";
    }
  }
}

TEST(PrivateSequence, CurveParametersThatCannotBeCut) {
  TestContext ctx;
  OpList ops;
  ops.Referencing(6, 0, Sig4("rTRC"))   // 0: a 'curv' for input tables
      .Referencing(6, 3, Sig4("rTRC"))  // 1: no such subtype
      .Referencing(1, 0, Sig4("A2B0"))  // 2: a matrix cannot be cut
      .Referencing(2, 2, Sig4("A2B0"))  // 3: an 'mft2' is no 'curv'
      .Referencing(2, 0, Sig4("gamt"))  // 4: absent
      .Referencing(2, 0, Sig4("A2B0"))  // 5: 1000 input entries
      .Referencing(2, 1, Sig4("A2B1"))  // 6: two output channels
      .Referencing(2, 1, Sig4("A2B0"))  // 7: output tables fine
      .Referencing(2, 2, Sig4("rTRC"));  // 8: 'curv' cut short
  // 64 entries of 2 bytes after a 12-byte head make 140 bytes. Dropping 2 leaves a count that
  // promises one entry more than the tag holds.
  std::vector<uint8_t> shortCurve = CurveBody(Ramp(64, 1000));
  shortCurve.resize(shortCurve.size() - 2);
  // 1000 is no power of two, so no log2 byte can describe the input tables of 'A2B0' and they are
  // refused. Its output tables have 16 entries, which is 2^4, and three channels, so they can be
  // cut. The output tables of 'A2B1' fail on their two channels.
  const std::vector<uint8_t> image =
      CutImage(ctx, ops, Lut16Body(1, 3, 2, 1000, 16), Lut8Body(1, 2, 2), shortCurve);
  OpenedProfile profile(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  const OrxStatus expected[] = {ORX_ERR_TAG_TYPE,      ORX_ERR_OPERATION_SUBTYPE,
                                ORX_ERR_OPERATION_TYPE, ORX_ERR_TAG_TYPE,
                                ORX_ERR_TAG_NOT_FOUND,  ORX_ERR_NOT_SUPPORTED,
                                ORX_ERR_NOT_SUPPORTED,  ORX_OK,
                                ORX_ERR_TAG_TOO_SHORT};
  for (uint32_t i = 0; i < 9; ++i) {
    uint32_t size = 0;
    // No buffer is passed, so the size query alone reports these errors and a caller learns of
    // them before allocating anything.
    EXPECT_EQ(ORX_GetOperationParms(ctx, profile, 4, i, nullptr, &size), expected[i]) << i;
  }

  // Output tables of an 'mft2' cut short by one entry.
  std::vector<uint8_t> lut = Lut16Body(1, 1, 2, 16, 16);
  // Output tables come last in an 'mft2', so the two bytes removed are their final entry, while
  // the head and the input tables remain whole.
  lut.resize(lut.size() - 2);
  OpList one;
  one.Referencing(2, 1, Sig4("A2B0"));
  const std::vector<uint8_t> cut =
      CutImage(ctx, one, lut, Lut8Body(1, 1, 2), CurveBody(Ramp(16, 1)));
  OpenedProfile shortLut(ctx, ImageLocation(cut), ORX_MODE_READ_ONLY);
  ASSERT_EQ(shortLut.status(), ORX_OK);
  uint32_t size = 0;
  EXPECT_EQ(ORX_GetOperationParms(ctx, shortLut, 4, 0, nullptr, &size), ORX_ERR_TAG_TOO_SHORT);
}

TEST(PrivateSequence, EveryOperationIsCleanUnderAllocationFailures) {
  TestContext ctx;
  OpList ops;
  ops.Words(3, 0, {1}).Referencing(2, 0, Sig4("A2B0")).Halves(5, {1, 2, 3, 4});
  const std::vector<uint8_t> image = CutImage(ctx, ops, Lut16Body(3, 3, 2, 256, 256),
                                              Lut8Body(1, 1, 2), CurveBody(Ramp(16, 1)));
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    // Created inside the lambda so that each run begins with an empty profile and sees nothing an
    // earlier run stored.
    OpenedProfile created(c, FileLocation("never-written.icc"), ORX_MODE_CREATE);
    if (created.status() != ORX_OK) return created.status();
    // The ids 1, 2 and 1 again take three different paths: making the tag, adding a second
    // sequence and replacing one that is there.
    for (uint32_t id : {1u, 2u, 1u}) {
      const OrxStatus s = ORX_SetPrivateSequence(c, created, id, ops.count, 0, ops.bytes.data(),
                                                 static_cast<uint32_t>(ops.bytes.size()));
      if (s != 0) return s;
    }
    return ORX_OK;
  });
  OpenedProfile profile(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    PrivateSequenceEntry e;
    OrxStatus s = ORX_GetPrivateSequenceInfo(c, profile, 4, &e);
    if (s != 0) return s;
    std::vector<uint8_t> list(e.listSize);
    uint32_t size = e.listSize;
    uint32_t space;
    if ((s = ORX_GetPrivateSequence(c, profile, 4, list.data(), &size, &space)) != 0) return s;
    OperationInfo info;
    uint32_t offset;
    if ((s = ORX_GetOperationInfo(c, profile, 4, 2, &info, &offset)) != 0) return s;
    // 3 + 3 * 256 * 2 = 1539 bytes, exactly what operation 1 needs for its three input tables. The
    // inline parameters of the other two are shorter, 4 and 8 bytes.
    std::vector<uint8_t> parms(3 + 3 * 256 * 2);
    for (uint32_t index : {0u, 1u, 2u}) {
      // Set anew for each call, because the call replaces it with the number of bytes given. After
      // operation 0 it would be 4, too small for the tables of operation 1.
      size = static_cast<uint32_t>(parms.size());
      if ((s = ORX_GetOperationParms(c, profile, 4, index, parms.data(), &size)) != 0) return s;
    }
    return ORX_OK;
  });
}

// ---- Operation lists that several sequences share -------------------------------------

namespace {

// A 'qtmP' body in file order whose entries {id, operations, list size, offset} all name
// lists inside `lists`, which follows the directory.
Bytes SharedListsTag(const std::vector<std::array<uint32_t, 4>>& entries, const Bytes& lists) {
  // The rows leave out two of the entry's six words, the second, written as 0, and the connection
  // space, written as 'Lab '. Offsets count from the start of the tag, so the lists begin at 16 +
  // 24 for each entry.
  ByteWriter w;
  w.sig("qtmP").u32(0).u32(static_cast<uint32_t>(entries.size())).u32(0);
  for (const auto& e : entries) w.u32(e[0]).u32(0).u32(e[1]).sig("Lab ").u32(e[2]).u32(e[3]);
  w.bytes(lists);
  return w;
}

OperationInfo OperationOf(Context* context, ProfileRecord* profile, uint32_t id,
                          uint32_t index) {
  OperationInfo info{};
  uint32_t offset = 0;
  EXPECT_EQ(ORX_GetOperationInfo(context, profile, id, index, &info, &offset), ORX_OK);
  return info;
}

}  // namespace

// A list shared by two sequences, one of which names only its first operation: converted
// once, so both read it as stored in every mode.
TEST(PrivateSequence, ASharedListIsConvertedOnce) {
  TestContext ctx;
  // The first operation takes 24 bytes and the second 20, so entry 1 names all 44 and entry 2 the
  // first 24. Converting that part once for each entry would swap it back: on a little-endian host
  // its parameter size 8 would read as 0x08000000.
  const Bytes lists = BE().u32(1).u32(0).u32(8).u32(0).u32(0x01020304).u32(0x05060708)
                          .u32(5).u32(0).u32(4).u32(0).u16(0x0102).u16(0x0304);
  const uint32_t at = 16 + 2 * 24;
  const Bytes tag = SharedListsTag({{1, 2, 44, at}, {2, 1, 24, at}}, lists);
  const Bytes image = IccProfile(Sig4("mntr"), Sig4("RGB ")).Tag(kQtmP, tag).Build();
  for (uint32_t mode : {ORX_MODE_READ_ONLY, ORX_MODE_READ_WRITE}) {
    SCOPED_TRACE(mode);
    OpenedProfile p(ctx, ImageLocation(image), mode);
    ASSERT_EQ(p.status(), ORX_OK);
    for (uint32_t id : {1u, 2u}) {
      SCOPED_TRACE(id);
      const OperationInfo info = OperationOf(ctx, p, id, 0);
      EXPECT_EQ(info.type, 1u);
      EXPECT_EQ(info.parameterBytes, 8u);
      uint32_t parms[2] = {};
      uint32_t size = sizeof parms;
      EXPECT_EQ(ORX_GetOperationParms(ctx, p, id, 0, parms, &size), ORX_OK);
      EXPECT_EQ(parms[0], 0x01020304u);
      EXPECT_EQ(parms[1], 0x05060708u);
    }
    const OperationInfo second = OperationOf(ctx, p, 1, 1);
    // Entry 2 ends before this operation, so it is reached through id 1. It has to be converted
    // even though the operation before it is shared.
    EXPECT_EQ(second.type, 5u);
    EXPECT_EQ(second.parameterBytes, 4u);
    uint16_t halves[2] = {};
    uint32_t size = sizeof halves;
    EXPECT_EQ(ORX_GetOperationParms(ctx, p, 1, 1, halves, &size), ORX_OK);
    EXPECT_EQ(halves[0], 0x0102u);
    EXPECT_EQ(halves[1], 0x0304u);
  }
  EXPECT_EQ(ctx.liveBlocks(), 0u);

  // Without scratch memory for the lists the converter finds the shared one the slow way.
  ExpectCleanOrCorrectUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    ProfileLocation location = ImageLocation(image);
    ProfileRecord* profile = nullptr;
    OrxStatus status = ORX_OpenProfile(c, &location, &profile, ORX_MODE_READ_WRITE);
    if (status != ORX_OK) return status;
    for (uint32_t id : {1u, 2u}) {
      OperationInfo info{};
      uint32_t offset = 0;
      status = ORX_GetOperationInfo(c, profile, id, 0, &info, &offset);
      // Leaves the loop instead of returning, so the profile is closed on this path too and its
      // blocks do not count as leaked.
      if (status != ORX_OK) break;
      EXPECT_EQ(info.type, 1u);
      EXPECT_EQ(info.parameterBytes, 8u);
    }
    ORX_CloseProfile(c, profile);
    return status;
  });
}

// Thousands of entries naming one long list: the list is walked once, and only as far as
// its size, so the open takes no time to speak of.
TEST(PrivateSequence, ManyEntriesNamingOneLongListOpenQuickly) {
  TestContext ctx;
  // Walking the list anew for each entry would visit 4000 * 40000, or 160 million, operation
  // heads, against 40000 for a single walk. That gap is what the time limit below detects.
  constexpr uint32_t kEntries = 4000;
  constexpr uint32_t kOperations = 40000;  // 16 bytes each, no parameters
  ByteWriter list;
  // The subtype holds the operation's own index, so a lookup can show that it reached the right
  // one.
  for (uint32_t i = 0; i < kOperations; ++i) list.u32(1).u32(i).u32(0).u32(0);
  const uint32_t at = 16 + 24 * kEntries;
  std::vector<std::array<uint32_t, 4>> entries;
  for (uint32_t id = 1; id <= kEntries; ++id) entries.push_back({id, kOperations, 16 * kOperations, at});
  const Bytes tag = SharedListsTag(entries, list);
  // 16 + 96000 + 640000 = 736016 bytes. The check makes sure the tag stays large if the constants
  // above are changed.
  ASSERT_GT(tag.size(), 700000u);
  const Bytes image = IccProfile(Sig4("mntr"), Sig4("RGB ")).Tag(kQtmP, tag).Build();

  const auto start = std::chrono::steady_clock::now();
  OpenedProfile p(ctx, ImageLocation(image), ORX_MODE_READ_WRITE);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(p.status(), ORX_OK);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 500);
  for (uint32_t id : {1u, kEntries / 2, kEntries}) {
    SCOPED_TRACE(id);
    // The first and the last operation are read through the first, a middle and the last id, which
    // covers both ends of the list and of the directory.
    for (uint32_t index : {0u, kOperations - 1}) {
      const OperationInfo info = OperationOf(ctx, p, id, index);
      EXPECT_EQ(info.type, 1u);
      EXPECT_EQ(info.subtype, index);
    }
  }
}
