// Header exchange: how many bytes cross by the location's record version and the caller's
// interface version, the compact layout, the rotated attributes and the access modes.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/context.h"
#include "profile_fixture.h"

namespace orx::test {
namespace {

// The header fields of the fixture, as numbers; the file holds them big-endian.
struct Field {
  // The value is the header word at that offset read as one big-endian 32-bit number.
  uint32_t offset, value;
};
// Offsets 24 to 35 pack two 16-bit date words into each value. The size at 0, the attributes at 56
// and everything from 84 on are missing here because FixtureFile and ExpectedHeader handle them
// separately; a change to either must be matched in the other.
const Field kFields[] = {
    {4, Sig4("cmmT")},  {8, 0x02400000},         {12, Sig4("prtr")},   {16, Sig4("CMYK")},
    {20, Sig4("Lab ")}, {24, (2024u << 16) | 2}, {28, (3u << 16) | 9}, {32, (5u << 16) | 7},
    {36, Sig4("acsp")}, {40, Sig4("APPL")},      {44, 0x00000003},     {48, Sig4("mfgr")},
    {52, Sig4("modl")}, {64, 0x00000001},        {68, 0xF6D6},         {72, 0x10000},
    {76, 0xD32D},       {80, Sig4("crtr")},
};

// Non-empty privateInfo becomes a 'qtmI' tag, which is where the writer version for the attribute
// test comes from.
Bytes FixtureFile(const Bytes& privateInfo = {}) {
  IccProfile builder;
  for (const Field& f : kFields) builder.HeaderWord(f.offset, f.value);
  builder.HeaderWord(56, 0x01020304).HeaderWord(60, 0x05060708);  // attributes, as stored
  for (uint32_t offset = 84; offset < 128; offset += 4)
    builder.HeaderWord(offset, 0xC0C1C2C3u + offset);
  builder.Tag(Sig4("cprt"), TextBody("x"));
  if (!privateInfo.empty()) builder.Tag(Sig4("qtmI"), privateInfo);
  return builder.Build();
}

// The header as the caller should receive it: numbers native, the 16-bit date words native,
// attributes, profile ID and reserved bytes as in the file.
Bytes ExpectedHeader(uint32_t fileLength) {
  // Anything not filled in below stays 0 and is expected to be 0 in the caller's header.
  Bytes header(128, 0);
  auto put32 = [&](uint32_t offset, uint32_t value) { std::memcpy(&header[offset], &value, 4); };
  auto put16 = [&](uint32_t offset, uint16_t value) { std::memcpy(&header[offset], &value, 2); };
  put32(0, fileLength);
  for (const Field& f : kFields) {
    // Date words are converted one by one. On a little-endian host 2024 and 2 must give E8 07 02
    // 00; converting the pair as one 32-bit number would give 02 00 E8 07 and swap year and month.
    if (f.offset >= 24 && f.offset < 36) {
      put16(f.offset, static_cast<uint16_t>(f.value >> 16));
      put16(f.offset + 2, static_cast<uint16_t>(f.value));
    } else {
      put32(f.offset, f.value);
    }
  }
  for (uint8_t i = 0; i < 8; ++i) header[56 + i] = static_cast<uint8_t>(i + 1);
  for (uint32_t offset = 84; offset < 128; offset += 4) {
    const uint32_t v = 0xC0C1C2C3u + offset;
    // Writes the highest byte first whatever the host's byte order. The word at 84 is 0xC0C1C317,
    // and as each word differs by its offset, a shifted copy would be noticed.
    for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  return header;
}

// The length of 8 covers the two words after it, the second of which is the writer version under
// test.
Bytes PrivateInfoTag(uint32_t writerVersion) {
  return BE().sig("qtmI").u32(0).u32(8).u32(0x01000000).u32(writerVersion);
}

class HeaderExchange : public InMemoryFilesTest {
 protected:
  // Hides the base class's Open to put the file under one fixed name, replacing the previous one,
  // and to set both versions in the location before opening.
  ProfileRecord* Open(const Bytes& file, uint32_t mode, uint32_t recordVersion = 0x02000000,
                      uint32_t callerVersion = ORX_INTERFACE_VERSION) {
    files_.files["h.icc"] = file;
    ProfileLocation location = MemFiles::Location("h.icc");
    location.recordVersion = recordVersion;
    location.callerInterfaceVersion = callerVersion;
    return InMemoryFilesTest::Open(location, mode);
  }
};

TEST_F(HeaderExchange, BytesExchangedFollowTheRecordAndCallerVersions) {
  struct Case {
    uint32_t recordVersion, callerVersion, bytes;
  };
  // The cases sit on both sides of each limit. With record version 0x02000000 the caller's version
  // decides: 80 bytes below 0x01060000, 84 from there up to 0x0201FFFF and 128 from 0x02020000.
  // Record versions 0 and 0x01000000 stay at 80 even for a newer caller, while 0x01000001 follows
  // the caller again.
  const Case cases[] = {
      {0x01000000, 0x03010000, 80},  {0x00000000, 0x02020000, 80},  {0x01000001, 0x01050000, 80},
      {0x02000000, 0x0105FFFF, 80},  {0x02000000, 0x01060000, 84},  {0x02000000, 0x0201FFFF, 84},
      {0x02000000, 0x02020000, 128}, {0x01000001, 0x03010000, 128},
  };
  const Bytes file = FixtureFile();
  const Bytes expected = ExpectedHeader(static_cast<uint32_t>(file.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.recordVersion << " " << c.callerVersion);
    ProfileRecord* profile = Open(file, ORX_MODE_READ_WRITE, c.recordVersion, c.callerVersion);
    ASSERT_NE(profile, nullptr);
    // Eight bytes longer than the header, so the filler also reveals a write past its end.
    Bytes out(sizeof(ProfileHeader) + 8, 0xAB);
    ASSERT_EQ(ORX_GetProfileInfo(ctx_, profile, reinterpret_cast<ProfileHeader*>(out.data())),
              ORX_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.bytes),
              Bytes(expected.begin(), expected.begin() + c.bytes));
    EXPECT_EQ(Bytes(out.begin() + c.bytes, out.end()), Bytes(out.size() - c.bytes, 0xAB));

    Bytes replacement(128);
    // Runs from 0x30 to 0xAF without repeating, so a byte stored at the wrong offset cannot match
    // by chance.
    for (size_t i = 0; i < replacement.size(); ++i) replacement[i] = static_cast<uint8_t>(0x30 + i);
    // Points into the open record, so it is valid only until Close; the two copies taken from it
    // show what the call changed. Bytes beyond the exchanged count must keep the file's values.
    const auto* stored = reinterpret_cast<const uint8_t*>(&profile->directory->header);
    const Bytes before(stored, stored + 128);
    ASSERT_EQ(ORX_SetProfileInfo(ctx_, profile,
                                 reinterpret_cast<const ProfileHeader*>(replacement.data())),
              ORX_OK);
    const Bytes after(stored, stored + 128);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + c.bytes),
              Bytes(replacement.begin(), replacement.begin() + c.bytes));
    EXPECT_EQ(Bytes(after.begin() + c.bytes, after.end()),
              Bytes(before.begin() + c.bytes, before.end()));
    Close(profile);
  }
}

TEST_F(HeaderExchange, WriterVersion0x01010000RotatesTheAttributes) {
  struct Case {
    uint32_t writer;  // 0: no private information
    uint8_t attributes[8];
  };
  // The file stores the attributes as 1 to 8. For writer 0x01010000 they come back rotated left by
  // two bytes, 3 first and 1, 2 last; for the other writers, or with no private information, they
  // come back as stored.
  const Case cases[] = {
      {0x01010000, {3, 4, 5, 6, 7, 8, 1, 2}},
      {0x01020000, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x01000000, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    // Both modes must give the same result, so the rotation cannot depend on how the profile was
    // opened.
    for (uint32_t mode : {ORX_MODE_READ_ONLY, ORX_MODE_READ_WRITE}) {
      ProfileRecord* profile =
          Open(FixtureFile(c.writer != 0 ? PrivateInfoTag(c.writer) : Bytes{}), mode);
      ASSERT_NE(profile, nullptr);
      ProfileHeader header{};
      ASSERT_EQ(ORX_GetProfileInfo(ctx_, profile, &header), ORX_OK);
      EXPECT_EQ(Bytes(header.attributes, header.attributes + 8),
                Bytes(c.attributes, c.attributes + 8));
      Close(profile);
    }
  }
}

TEST_F(HeaderExchange, CompactLayoutAndUnknownVersionsAfterSetting) {
  ProfileRecord* profile = Open(FixtureFile(), ORX_MODE_READ_WRITE);
  Bytes compact(128);
  // Each byte holds its own offset, so an output byte tells where it was taken from. The version
  // word is then written over bytes 8 to 11.
  for (size_t i = 0; i < compact.size(); ++i) compact[i] = static_cast<uint8_t>(i);
  // This version, once in the stored header, makes the next read use the compact layout.
  const uint32_t version = 0x00000100;
  std::memcpy(&compact[8], &version, 4);
  ASSERT_EQ(ORX_SetProfileInfo(ctx_, profile, reinterpret_cast<ProfileHeader*>(compact.data())),
            ORX_OK);

  Bytes out(128, 0xAB);
  ASSERT_EQ(ORX_GetProfileInfo(ctx_, profile, reinterpret_cast<ProfileHeader*>(out.data())),
            ORX_OK);
  Bytes expected(128, 0xAB);
  struct Move {
    uint32_t to, from, size;
  };
  // The words at 12 and 16 change places, and those from 20 on move up: output byte 48 must be 20.
  // Bytes 20 to 47 and 68 to 127 have no source and must keep the caller's 0xAB.
  for (const Move& m : {Move{0, 0, 12}, Move{12, 16, 4}, Move{16, 12, 4}, Move{48, 20, 4},
                        Move{52, 24, 4}, Move{56, 28, 8}, Move{64, 48, 4}}) {
    std::memcpy(&expected[m.to], &compact[m.from], m.size);
  }
  EXPECT_EQ(out, expected);

  // Setting accepts a major version of 3 without complaint; it is the read afterwards that refuses
  // it.
  const uint32_t major3 = 0x03000000;
  std::memcpy(&compact[8], &major3, 4);
  ASSERT_EQ(ORX_SetProfileInfo(ctx_, profile, reinterpret_cast<ProfileHeader*>(compact.data())),
            ORX_OK);
  EXPECT_EQ(ORX_GetProfileInfo(ctx_, profile, reinterpret_cast<ProfileHeader*>(out.data())),
            ORX_ERR_BAD_PROFILE);
  Close(profile);
}

TEST_F(HeaderExchange, ArgumentsAccessModesAndCallerMadeRecords) {
  ProfileHeader header{};
  // Gives the header a version that can be read back, which the created profile below depends on.
  header.version = 0x02100000;
  ProfileRecord* readOnly = Open(FixtureFile(), ORX_MODE_READ_ONLY);
  EXPECT_EQ(ORX_SetProfileInfo(ctx_, readOnly, &header), ORX_ERR_ACCESS_MODE);
  ExpectNoContext([&](Context* none) { return ORX_GetProfileInfo(none, readOnly, &header); });
  EXPECT_EQ(ORX_GetProfileInfo(ctx_, nullptr, &header), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(ORX_GetProfileInfo(ctx_, readOnly, nullptr), ORX_ERR_BAD_ARGUMENT);
  ExpectNoContext([&](Context* none) { return ORX_SetProfileInfo(none, readOnly, &header); });
  // The profile is read-only, yet the null header is what gets reported, so that check comes
  // before the access mode.
  EXPECT_EQ(ORX_SetProfileInfo(ctx_, readOnly, nullptr), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_SetProfileInfo(ctx_, nullptr, &header), ORX_ERR_MISSING_DATA);
  Close(readOnly);

  ProfileLocation location = MemFiles::Location("created.icc");
  ProfileRecord* created = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &created, ORX_MODE_CREATE), ORX_OK);
  header.deviceClass = Sig4("scnr");
  ASSERT_EQ(ORX_SetProfileInfo(ctx_, created, &header), ORX_OK);
  // Looks into the record directly, so that the set is proved without relying on the read that
  // follows.
  EXPECT_EQ(created->directory->header.deviceClass, Sig4("scnr"));
  ProfileHeader out{};
  ASSERT_EQ(ORX_GetProfileInfo(ctx_, created, &out), ORX_OK);
  EXPECT_EQ(out.deviceClass, Sig4("scnr"));
  Close(created);

  // A record the caller made answers at once and leaves the output alone.
  auto* record = static_cast<ProfileRecord*>(AllocateZeroed(ctx_, sizeof(ProfileRecord)));
  record->callerMade = -1;
  // The directory is real, zeroed memory, so a read that wrongly went on to copy the header would
  // overwrite the filler and fail the comparison. Both blocks are allocated from ctx_ because the
  // record goes through the same Close as the opened ones.
  record->directory = static_cast<TagDirectory*>(AllocateZeroed(ctx_, 400));
  Bytes untouched(128, 0xAB);
  ASSERT_EQ(ORX_GetProfileInfo(ctx_, record, reinterpret_cast<ProfileHeader*>(untouched.data())),
            ORX_OK);
  EXPECT_EQ(untouched, Bytes(128, 0xAB));
  Close(record);
}

}  // namespace
}  // namespace orx::test
