// The private information tag, the header exchange and the tag reads and writes the
// profile store's own readers use.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/context.h"
#include "profile_fixture.h"

using namespace orx;
using namespace orx::test;

namespace {

// A 'qtmI' tag whose head says n and which holds `held` record bytes.
Bytes PrivateInfoTag(uint32_t writerVersion, uint32_t held, uint32_t n) {
  // `held` counts the record bytes alone, so the tag is 12 + held bytes long, while `n` is what
  // its head claims. Giving the two different values makes a tag that contradicts itself. `held`
  // must be at least 8, because the two version words are written in any case.
  ByteWriter w = BE();
  w.sig("qtmI").u32(0).u32(n).u32(0x01070000).u32(writerVersion);
  // Each word holds its own offset in the record, up to byte 100; characters follow. With held =
  // 268 the loop writes 8, 12 and so on to 96, and 168 bytes of 'c' are added. With held = 20 it
  // ends after 16 and nothing is added.
  for (uint32_t k = 8; k < 112 - 12 && k < held; k += 4) w.u32(k);
  while (w.size() < 12 + held) w.u8('c');
  return w;
}

// A profile opened from an image on a context of its own, which must be clean at the end.
struct Opened {
  Opened(const Bytes& image, uint32_t mode) : profile(context, image, mode) {
    EXPECT_EQ(profile.status(), ORX_OK);
  }
  // Closing has to come before the count, since the profile's own blocks are live until then.
  ~Opened() {
    profile.Close();
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
  // Must be declared before `profile`: members are built in declaration order, and the profile is
  // opened on this context.
  TestContext context;
  OpenedProfile profile;
};

TEST(PrivateInfo, ReadsTheRecord) {
  Opened o(SmallProfile().Tag("qtmI", PrivateInfoTag(0x01070000, 268, 268)).Build(), 1);
  uint32_t size = 0;
  // A null buffer asks for a size alone. The answer is 300 although this record has 268 bytes, so
  // it serves for allocating; the true length comes from the call that copies.
  ASSERT_EQ(ORX_GetPrivateInfo(o.context, o.profile, nullptr, &size), ORX_OK);
  EXPECT_EQ(size, 300u);
  // The 0xEE fill shows what the call touches: bytes 268 to 299 come back as 0, so the rest of the
  // buffer is cleared as well.
  std::vector<uint8_t> record(300, 0xEE);
  size = 300;
  ASSERT_EQ(ORX_GetPrivateInfo(o.context, o.profile, record.data(), &size), ORX_OK);
  EXPECT_EQ(size, 268u);
  uint32_t words[2];
  std::memcpy(words, record.data(), 8);
  EXPECT_EQ(words[0], 0x01070000u);
  EXPECT_EQ(words[1], 0x01070000u);
  EXPECT_EQ(record[100], 'c');  // characters as stored
  for (size_t k = 268; k < 300; ++k) EXPECT_EQ(record[k], 0) << k;
  // A smaller buffer takes the first bytes.
  size = 6;
  ASSERT_EQ(ORX_GetPrivateInfo(o.context, o.profile, record.data(), &size), ORX_OK);
  EXPECT_EQ(size, 6u);
  uint32_t version = 0;
  EXPECT_EQ(GetPrivateInfoVersion(o.context, o.profile, &version), ORX_OK);
  EXPECT_EQ(version, 0x01070000u);
  EXPECT_EQ(o.profile->writerVersion, 0x01070000u);
}

TEST(PrivateInfo, RecordLargerThanItsTagIsRefused) {
  for (uint32_t mode : {1u, 3u}) {
    SCOPED_TRACE(mode);
    TestContext context;
    Bytes image = SmallProfile().Tag("qtmI", PrivateInfoTag(0x01070000, 20, 21)).Build();
    ProfileLocation location = ImageLocation(image);
    ProfileRecord* profile = nullptr;
    // The open's own version check meets the same refusal.
    EXPECT_EQ(ORX_OpenProfile(context, &location, &profile, mode), ORX_ERR_PRIVATE_INFO_SIZE);
    // A failed open leaves the caller no profile to close, so the open itself has to give back
    // what it allocated.
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
  // Read directly: the caller's buffer is left zeroed.
  Opened o(SmallProfile().Build(), 3);
  // The profile is opened without the tag, as an open with it fails. The plain tag write accepts
  // the mismatch, 32 being 12 head bytes and 20 record bytes, so the read has to catch it.
  ASSERT_EQ(ORX_SetProfileTag(o.context, o.profile, Native(o.context, PrivateInfoTag(0x01070000, 20, 21)).data(),
                              Sig4("qtmI"), 32),
            ORX_OK);
  std::vector<uint8_t> record(300, 0xEE);
  uint32_t size = 300;
  EXPECT_EQ(ORX_GetPrivateInfo(o.context, o.profile, record.data(), &size),
            ORX_ERR_PRIVATE_INFO_SIZE);
  EXPECT_EQ(record, std::vector<uint8_t>(300, 0));
}

// A missing record is an error for a caller who asks for it, but the version check lets such a
// profile through.
TEST(PrivateInfo, AbsentRecord) {
  Opened o(SmallProfile().Build(), 1);
  uint32_t size = 300;
  uint8_t record[300];
  EXPECT_EQ(ORX_GetPrivateInfo(o.context, o.profile, record, &size), ORX_ERR_TAG_NOT_FOUND);
  // Starts at 7 so that the 0 afterwards shows the output is written even when the call fails.
  uint32_t version = 7;
  EXPECT_EQ(GetPrivateInfoVersion(o.context, o.profile, &version), ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(CheckPrivateInfoVersion(o.context, o.profile), ORX_OK);
  ExpectNoContext(
      [&](Context* none) { return ORX_GetPrivateInfo(none, o.profile, record, &size); });
  EXPECT_EQ(ORX_GetPrivateInfo(o.context, o.profile, record, nullptr), ORX_ERR_BAD_ARGUMENT);
}

TEST(PrivateInfo, WritingTheRecord) {
  // 67 words are 268 bytes. Words 0 and 1 differ, which shows that word 1 becomes the profile's
  // writer version. Word 5 is a marker looked for after reading back.
  uint32_t record[67] = {0x01070000, 0x01050000};
  record[5] = 51;
  {
    Opened readOnly(SmallProfile().Build(), 1);
    EXPECT_EQ(ORX_SetPrivateInfo(readOnly.context, readOnly.profile, record, sizeof record),
              ORX_ERR_ACCESS_MODE);
    EXPECT_EQ(readOnly.profile->writerVersion, 0u);
    EXPECT_EQ(readOnly.profile->descCountRule, 1u);
  }
  Opened o(SmallProfile().Build(), 3);
  // Four bytes do not cover the two version words; the second write below shows that 8 are enough.
  EXPECT_EQ(ORX_SetPrivateInfo(o.context, o.profile, record, 4), ORX_ERR_BAD_ARGUMENT);
  ASSERT_EQ(ORX_SetPrivateInfo(o.context, o.profile, record, sizeof record), ORX_OK);
  EXPECT_EQ(o.profile->writerVersion, 0x01050000u);
  // The count rule stays as decided at the open: the tags held were converted by it.
  EXPECT_EQ(o.profile->descCountRule, 1u);
  const Bytes tag = ReadTag(o.context, o.profile, Sig4("qtmI"));
  ASSERT_EQ(tag.size(), 12 + sizeof record);
  uint32_t head[3];
  std::memcpy(head, tag.data(), 12);
  EXPECT_EQ(head[0], Sig4("qtmI"));
  EXPECT_EQ(head[2], sizeof record);
  EXPECT_EQ(std::memcmp(tag.data() + 12, record, sizeof record), 0);
  uint32_t back[75] = {};
  uint32_t size = sizeof back;
  ASSERT_EQ(ORX_GetPrivateInfo(o.context, o.profile, back, &size), ORX_OK);
  EXPECT_EQ(size, sizeof record);
  EXPECT_EQ(back[5], 51u);
  // Replacing it keeps one tag; a shorter record is written over the start of the old one.
  record[1] = 0x01080000;
  ASSERT_EQ(ORX_SetPrivateInfo(o.context, o.profile, record, 8), ORX_OK);
  EXPECT_EQ(o.profile->writerVersion, 0x01080000u);
  // SmallProfile brings three tags and 'qtmI' is the fourth, so the second write used the existing
  // entry.
  EXPECT_EQ(o.profile->directory->count, 4u);
  size = sizeof back;
  ASSERT_EQ(ORX_GetPrivateInfo(o.context, o.profile, back, &size), ORX_OK);
  // The read follows the count in the head, now 8, and not the longer body left by the first
  // write.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(back[1], 0x01080000u);
  EXPECT_EQ(ExpectCleanUnderAllocationFailures(o.context, [&](Context* ctx) {
              return ORX_SetPrivateInfo(ctx, o.profile, record, sizeof record);
            }) > 0,
            true);
}

// Both versions limit the copy. Record version 0x01000000 gives 80 bytes even to caller version
// 0x03010000. With 0x02000000 the caller's version decides: 80 bytes at 0x0105FFFF, 84 from
// 0x01060000, 128 at 0x02020000. The cases sit on both sides of each step.
TEST(ProfileInfo, BytesExchangedFollowTheCallersVersions) {
  struct Case {
    uint32_t recordVersion, callerVersion, bytes;
  };
  for (const Case& c : {Case{0x01000000, 0x03010000, 80}, Case{0x02000000, 0x0105FFFF, 80},
                        Case{0x02000000, 0x01060000, 84}, Case{0x02000000, 0x0201FFFF, 84},
                        Case{0x02000000, 0x02020000, 128}}) {
    SCOPED_TRACE(c.callerVersion);
    TestContext context;
    Bytes image = SmallProfile().Build();
    ProfileLocation location = ImageLocation(image);
    location.recordVersion = c.recordVersion;
    location.callerInterfaceVersion = c.callerVersion;
    ProfileRecord* profile = nullptr;
    ASSERT_EQ(ORX_OpenProfile(context, &location, &profile, 1), ORX_OK);
    std::vector<uint8_t> out(128, 0xEE);
    ASSERT_EQ(ORX_GetProfileInfo(context, profile, reinterpret_cast<ProfileHeader*>(out.data())),
              ORX_OK);
    size_t written = 0;
    while (written < 128 && out[written] != 0xEE) ++written;
    // A caller built for a shorter header may own no more than c.bytes, so the bytes after them
    // must keep their fill.
    for (size_t k = c.bytes; k < 128; ++k) EXPECT_EQ(out[k], 0xEE) << k;
    EXPECT_EQ(std::memcmp(out.data(), &profile->directory->header, c.bytes), 0);
    ORX_CloseProfile(context, profile);
  }
}

// The version comes from the private record, hence the 'qtmI' tag. For 0x01010000 the eight
// attribute bytes are turned left by two, so 1 2 3 4 5 6 7 8 reads as 3 4 5 6 7 8 1 2; for
// 0x01020000 they arrive as stored.
TEST(ProfileInfo, AttributesOfOneWriterVersionAreRotated) {
  for (uint32_t writer : {0x01010000u, 0x01020000u}) {
    SCOPED_TRACE(writer);
    Opened o(SmallProfile().Tag("qtmI", PrivateInfoTag(writer, 8, 8)).Build(), 1);
    ProfileHeader header;
    ASSERT_EQ(ORX_GetProfileInfo(o.context, o.profile, &header), ORX_OK);
    const uint8_t rotated[8] = {3, 4, 5, 6, 7, 8, 1, 2};
    const uint8_t stored[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(header.attributes, writer == 0x01010000u ? rotated : stored, 8), 0);
  }
}

TEST(ProfileInfo, CompactHeaderAndUnknownMajorVersion) {
  Opened o(SmallProfile().Build(), 3);
  ProfileHeader& stored = o.profile->directory->header;
  uint8_t* s = reinterpret_cast<uint8_t*>(&stored);
  // Each byte holds its own offset, so a copied field tells where it came from.
  for (int k = 12; k < 128; ++k) s[k] = static_cast<uint8_t>(k);
  stored.version = 0x00000100;
  std::vector<uint8_t> out(128, 0xEE);
  ASSERT_EQ(ORX_GetProfileInfo(o.context, o.profile, reinterpret_cast<ProfileHeader*>(out.data())),
            ORX_OK);
  struct Move {
    int to, from, size;
  };
  // Stored bytes 16 to 19 arrive at 12 and stored bytes 12 to 15 at 16, so these two words trade
  // places; the other rows move fields to later offsets.
  for (const Move& m : {Move{12, 16, 4}, Move{16, 12, 4}, Move{48, 20, 4}, Move{52, 24, 4},
                        Move{56, 28, 8}, Move{64, 48, 4}}) {
    EXPECT_EQ(std::memcmp(out.data() + m.to, s + m.from, m.size), 0) << m.to;
  }
  EXPECT_EQ(out[20], 0xEE);  // not written
  stored.version = 0x03000000;
  EXPECT_EQ(ORX_GetProfileInfo(o.context, o.profile, reinterpret_cast<ProfileHeader*>(out.data())),
            ORX_ERR_BAD_PROFILE);
  EXPECT_EQ(ORX_GetProfileInfo(o.context, nullptr, reinterpret_cast<ProfileHeader*>(out.data())),
            ORX_ERR_MISSING_DATA);
  EXPECT_EQ(ORX_GetProfileInfo(o.context, o.profile, nullptr), ORX_ERR_BAD_ARGUMENT);
  // Set back before `o` is destroyed, since its destructor closes the profile that holds this
  // header.
  stored.version = 0x02100000;
}

TEST(TagReadWrite, ReadsInEveryMode) {
  FilesContext c;
  c.files.files["p.icc"] = SmallProfile().Build();
  const Bytes expected = Native(c, XyzBody(S15Fixed16(0.9505), S15Fixed16(1.0), S15Fixed16(1.089)));
  for (uint32_t mode : {1u, 3u}) {
    SCOPED_TRACE(mode);
    ProfileLocation location = MemFiles::Location("p.icc");
    ProfileRecord* profile = nullptr;
    ASSERT_EQ(ORX_OpenProfile(c, &location, &profile, mode), ORX_OK);
    uint32_t size = 0;
    ASSERT_EQ(ORX_GetProfileTag(c, profile, nullptr, Sig4("wtpt"), &size), ORX_OK);
    EXPECT_EQ(size, 20u);
    uint8_t small[12];
    size = sizeof small;
    ASSERT_EQ(ORX_GetProfileTag(c, profile, small, Sig4("wtpt"), &size), ORX_OK);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(std::memcmp(small, expected.data(), 12), 0);
    uint8_t large[64];
    size = sizeof large;
    ASSERT_EQ(ORX_GetProfileTag(c, profile, large, Sig4("wtpt"), &size), ORX_OK);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(std::memcmp(large, expected.data(), 20), 0);
    // Starts at 5 so that the 0 shows an absent tag clears the size.
    size = 5;
    EXPECT_EQ(ORX_GetProfileTag(c, profile, large, Sig4("gXYZ"), &size), ORX_ERR_TAG_NOT_FOUND);
    EXPECT_EQ(size, 0u);
    size = 4;
    // Offset 20 is the first byte after the 20-byte tag. It is refused, not answered with zero
    // bytes.
    EXPECT_EQ(ORX_GetPartialProfileTag(c, profile, large, Sig4("wtpt"), 20, &size),
              ORX_ERR_BAD_ARGUMENT);
    ORX_CloseProfile(c, profile);
  }
  // A profile being created refuses reads; a read-only one refuses writes.
  ProfileLocation location = MemFiles::Location("p.icc");
  ProfileRecord* created = nullptr;
  // Mode 2 creates a profile. Even the size query is refused then, although the stored p.icc has
  // this tag.
  ASSERT_EQ(ORX_OpenProfile(c, &location, &created, 2), ORX_OK);
  uint32_t size = 0;
  EXPECT_EQ(ORX_GetProfileTag(c, created, nullptr, Sig4("wtpt"), &size), ORX_ERR_ACCESS_MODE);
  ORX_CloseProfile(c, created);
  ProfileRecord* readOnly = nullptr;
  ASSERT_EQ(ORX_OpenProfile(c, &location, &readOnly, 1), ORX_OK);
  EXPECT_EQ(ORX_SetProfileTag(c, readOnly, expected.data(), Sig4("wtpt"), 20),
            ORX_ERR_ACCESS_MODE);
  ORX_CloseProfile(c, readOnly);
  EXPECT_EQ(c.context.liveBlocks(), 0u);
}

TEST(TagReadWrite, WritesGrowTagsAndKeepSharedDataApart) {
  IccProfile p = SmallProfile();
  p.Share("gTRC", "rTRC");
  Opened o(p.Build(), 3);
  const Bytes curve = ReadTag(o.context, o.profile, Sig4("rTRC"));
  const uint32_t sizeBefore = o.profile->directory->header.size;
  // 13 bytes are stored as 16, ending in zeros.
  const uint8_t thirteen[13] = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'};
  ASSERT_EQ(ORX_SetProfileTag(o.context, o.profile, thirteen, Sig4("desc"), 13), ORX_OK);
  Bytes stored = ReadTag(o.context, o.profile, Sig4("desc"));
  ASSERT_EQ(stored.size(), 16u);
  EXPECT_EQ(std::memcmp(stored.data(), thirteen, 13), 0);
  EXPECT_EQ(stored[13] | stored[14] | stored[15], 0);
  // The size grows by 16 bytes of data and by 12 for a new directory entry.
  EXPECT_EQ(o.profile->directory->header.size, sizeBefore + 16 + 12);
  // Writing one of two entries that share a block changes only that one.
  const uint16_t entry = 0x1234;
  // Offset 12 is the curve's first entry, after the signature, the reserved word and the count.
  ASSERT_EQ(ORX_SetPartialProfileTag(o.context, o.profile, &entry, Sig4("gTRC"), 12, 2), ORX_OK);
  EXPECT_EQ(ReadTag(o.context, o.profile, Sig4("rTRC")), curve);
  Bytes changed = curve;
  std::memcpy(changed.data() + 12, &entry, 2);
  EXPECT_EQ(ReadTag(o.context, o.profile, Sig4("gTRC")), changed);
  // A write past the end grows the tag; an offset past it, or into an absent tag, is refused.
  ASSERT_EQ(ORX_SetPartialProfileTag(o.context, o.profile, nullptr, Sig4("gTRC"),
                                     static_cast<uint32_t>(curve.size()), 8),
            ORX_OK);
  EXPECT_EQ(ReadTag(o.context, o.profile, Sig4("gTRC")).size(), curve.size() + 8);
  EXPECT_EQ(ORX_SetPartialProfileTag(o.context, o.profile, &entry, Sig4("gTRC"), 1000, 2),
            ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_SetPartialProfileTag(o.context, o.profile, &entry, Sig4("bTRC"), 4, 2),
            ORX_ERR_BAD_ARGUMENT);
  // Offset 0 may start an absent tag, where offset 4 above may not. Without a data pointer the
  // bytes stored are zeros.
  ASSERT_EQ(ORX_SetPartialProfileTag(o.context, o.profile, nullptr, Sig4("bTRC"), 0, 12), ORX_OK);
  EXPECT_EQ(ReadTag(o.context, o.profile, Sig4("bTRC")), Bytes(12, 0));
  // Many new tags grow the table and the data buffer.
  for (uint32_t i = 0; i < 100; ++i) {
    ASSERT_EQ(ORX_SetProfileTag(o.context, o.profile, curve.data(), 0x70000000u + i,
                                static_cast<uint32_t>(curve.size())),
              ORX_OK);
  }
  // The last of the 100 signatures: 'p' is 0x70 and 'c' is 0x63, which is 99, so this is
  // 0x70000000 + 99.
  EXPECT_EQ(ReadTag(o.context, o.profile, Sig4("p\0\0c")), curve);
}

}  // namespace
