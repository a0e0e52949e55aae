// Opening profiles: argument and mode checks, files, memory images, new profiles, the
// read-write layout of tag data, malformed tables, and the installed profiles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/context.h"
#include "profile_fixture.h"

using namespace orx;
using namespace orx::test;

namespace {

// Pairs of wrong arguments fix which check comes first. A missing context leaves the output
// pointer alone, while the later failures set it to null.
TEST(OpenProfile, ArgumentsAreCheckedInOrder) {
  TestContext context;
  Bytes image = SmallProfile().Build();
  ProfileLocation location = ImageLocation(image);
  // A non-null value that is compared but not dereferenced. It tells "left alone" from "set to
  // null".
  ProfileRecord* sentinel = reinterpret_cast<ProfileRecord*>(&location);
  ProfileRecord* out = sentinel;
  ExpectNoContext([&](Context* none) { return ORX_OpenProfile(none, &location, &out, 1); },
                  [&] { EXPECT_EQ(out, sentinel); });
  EXPECT_EQ(ORX_OpenProfile(context, &location, nullptr, 1), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ORX_OpenProfile(context, nullptr, &out, 1), ORX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(out, nullptr);

  struct Case {
    const char* name;
    uint32_t mode, recordVersion, kind;
    const void* address;
    OrxStatus expected;
  };
  MonitorDescription unsupported{};
  unsupported.selector = 2;
  // The first case has both a bad mode and a record version that is too new, and the mode error
  // must win. A null address gives a different status per kind: missing data for 1 and 3, a bad
  // profile for 4.
  const Case cases[] = {
      {"mode 0 before the version", 0, 0x02000001, 1, image.data(), ORX_ERR_OPEN_MODE},
      {"mode 4", 4, 0x02000000, 1, image.data(), ORX_ERR_OPEN_MODE},
      {"record version too new", 1, 0x02000001, 1, image.data(), ORX_ERR_LOCATION_VERSION},
      {"undefined kind", 3, 0x02000000, 2, nullptr, ORX_ERR_NO_PROFILE},
      {"kind 1 without an image", 1, 0x02000000, 1, nullptr, ORX_ERR_MISSING_DATA},
      {"kind 4 without an image", 1, 0x02000000, 4, nullptr, ORX_ERR_BAD_PROFILE},
      {"kind 3 without a description", 1, 0x02000000, 3, nullptr, ORX_ERR_MISSING_DATA},
      {"monitor selector 2", 1, 0x02000000, 3, &unsupported, ORX_ERR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileLocation l = location;
    l.recordVersion = c.recordVersion;
    l.kind = c.kind;
    l.u.address = c.address;
    // Put back for every case, so that the null expected below must have been written by this very
    // call.
    out = sentinel;
    EXPECT_EQ(ORX_OpenProfile(context, &l, &out, c.mode), c.expected);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
  // The top bit of the mode is ignored.
  ASSERT_EQ(ORX_OpenProfile(context, &location, &out, 0x80000001u), ORX_OK);
  // 0x80000001 is stored as 1: the high bit is removed before the mode is kept, not just skipped
  // in the check.
  EXPECT_EQ(out->location.accessMode, 1u);
  EXPECT_EQ(ORX_CloseProfile(context, out), ORX_OK);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(OpenProfile, CallersLocationIsNotWritten) {
  FilesContext c;
  c.files.files["p.icc"] = SmallProfile().Build();
  // The mode goes into the profile's own copy of the location. The byte comparison would catch a
  // library that stored it in the caller's record instead.
  for (uint32_t mode : {1u, 2u, 3u}) {
    ProfileLocation location = MemFiles::Location("p.icc");
    const ProfileLocation before = location;
    ProfileRecord* profile = nullptr;
    ASSERT_EQ(ORX_OpenProfile(c, &location, &profile, mode), ORX_OK);
    EXPECT_EQ(std::memcmp(&location, &before, sizeof location), 0);
    EXPECT_EQ(profile->location.accessMode, mode);
    EXPECT_EQ(ORX_CloseProfile(c, profile), ORX_OK);
  }
  EXPECT_EQ(c.files.openStreams(), 0u);
  EXPECT_EQ(c.context.liveBlocks(), 0u);
}

TEST(OpenProfile, MissingFileIsNewInReadWriteModeAndAnErrorReadOnly) {
  FilesContext c;
  ProfileLocation location = MemFiles::Location("absent.icc");
  ProfileRecord* profile = nullptr;
  // A read-only open needs the file to exist. In modes 2 and 3 the same location gives an empty
  // profile with default header values.
  EXPECT_EQ(ORX_OpenProfile(c, &location, &profile, 1), ORX_ERR_FILE_IO);
  EXPECT_EQ(profile, nullptr);
  for (uint32_t mode : {2u, 3u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(ORX_OpenProfile(c, &location, &profile, mode), ORX_OK);
    // Major version 2, minor version 1 in the header's packed form.
    EXPECT_EQ(profile->directory->header.version, 0x02100000u);
    EXPECT_EQ(profile->directory->header.size, 144u);
    EXPECT_EQ(profile->directory->count, 0u);
    EXPECT_EQ(profile->dataUsed, 0u);
    // With no file behind it the profile holds no stream, and the file list checked after the loop
    // stays empty.
    EXPECT_EQ(profile->stream, nullptr);
    EXPECT_EQ(profile->descCountRule, 1u);
    EXPECT_EQ(ORX_CloseProfile(c, profile), ORX_OK);
  }
  EXPECT_TRUE(c.files.files.empty());  // nothing written before a save
  EXPECT_EQ(c.context.liveBlocks(), 0u);
}

TEST(OpenProfile, ReadOnlyFileKeepsItsStreamAndConvertsReads) {
  FilesContext c;
  const Bytes file = SmallProfile().Build();
  c.files.files["p.icc"] = file;
  ProfileLocation location = MemFiles::Location("p.icc");
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(c, &location, &profile, 1), ORX_OK);
  EXPECT_EQ(c.files.openStreams(), 1u);
  // No tag data is loaded in this mode. The stream stays open for the profile's lifetime, and a
  // tag is fetched and converted when it is asked for.
  EXPECT_EQ(profile->data, nullptr);
  const Bytes curve = ReadTag(c, profile, Sig4("rTRC"));
  EXPECT_EQ(curve, Native(c, CurveBody({0, 0x1000, 0x8000, 0xFFFF})));
  // A read from inside a tag is delivered as stored.
  uint8_t part[4];
  uint32_t size = 4;
  // Bytes 8 to 11 of a curve body are its entry count, here 4. They must arrive as 00 00 00 04,
  // the stored big-endian order, even though a read of the whole tag is converted.
  ASSERT_EQ(ORX_GetPartialProfileTag(c, profile, part, Sig4("rTRC"), 8, &size), ORX_OK);
  EXPECT_EQ(std::memcmp(part, CurveBody({0, 0x1000, 0x8000, 0xFFFF}).data() + 8, 4), 0);
  EXPECT_EQ(ORX_CloseProfile(c, profile), ORX_OK);
  EXPECT_EQ(c.files.openStreams(), 0u);
  EXPECT_EQ(c.context.liveBlocks(), 0u);
}

// A read-only profile refers to the caller's bytes, so the image must stay in place until the
// profile is closed; a read-write profile owns a copy.
TEST(OpenProfile, MemoryImagesAreReadInPlaceOrCopied) {
  TestContext context;
  Bytes image = SmallProfile().Build();
  ProfileLocation location = ImageLocation(image, ORX_LOCATION_MEMORY_ALT);
  ProfileRecord* readOnly = nullptr;
  ProfileRecord* readWrite = nullptr;
  ASSERT_EQ(ORX_OpenProfile(context, &location, &readOnly, 1), ORX_OK);
  ASSERT_EQ(ORX_OpenProfile(context, &location, &readWrite, 3), ORX_OK);
  const Bytes before = ReadTag(context, readOnly, Sig4("wtpt"));
  EXPECT_EQ(ReadTag(context, readWrite, Sig4("wtpt")), before);
  // Change the image: the read-only profile sees it, the read-write copy does not.
  const size_t wtpt = GetBe32(image, TagEntryAt(0) + 4);
  // Byte 11 of the body is the low byte of the first XYZ number, behind 8 bytes of signature and
  // zero word. Type and size stay valid, so a changed value is the one difference a read can show.
  image[wtpt + 11] ^= 0xFF;
  EXPECT_NE(ReadTag(context, readOnly, Sig4("wtpt")), before);
  EXPECT_EQ(ReadTag(context, readWrite, Sig4("wtpt")), before);
  EXPECT_EQ(ORX_CloseProfile(context, readOnly), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(context, readWrite), ORX_OK);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(OpenProfile, NativeOrderImagesAreNotConverted) {
  TestContext context;
  const Bytes file = SmallProfile().Build();
  // The same profile in native order: header, table and every body converted.
  Bytes native = file;
  const uint32_t count = GetBe32(file, 128);
  // Offsets and sizes are taken from the file-order copy, because native is being changed. The
  // loop converts once per table entry and so relies on the tags having separate blocks; a shared
  // one would be converted twice.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = GetBe32(file, TagEntryAt(i) + 4);
    SwapTagData(context, native.data() + offset, GetBe32(file, TagEntryAt(i) + 8), 1, 0);
  }
  // The length runs to the end of the last table entry, so header, count and table are converted
  // together.
  SwapProfileHeader(native.data(), 0, static_cast<uint32_t>(TagEntryAt(count)));
  for (uint32_t mode : {1u, 3u}) {
    SCOPED_TRACE(mode);
    ProfileLocation fromFile = ImageLocation(file);
    // The third argument marks the image as being in native order. Without it the open would
    // convert numbers that are already native.
    ProfileLocation fromNative = ImageLocation(native, ORX_LOCATION_MEMORY, 1);
    ProfileRecord* a = nullptr;
    ProfileRecord* b = nullptr;
    ASSERT_EQ(ORX_OpenProfile(context, &fromFile, &a, mode), ORX_OK);
    ASSERT_EQ(ORX_OpenProfile(context, &fromNative, &b, mode), ORX_OK);
    for (const char* tag : {"wtpt", "rTRC", "cprt"}) {
      EXPECT_EQ(ReadTag(context, a, Sig4(tag)), ReadTag(context, b, Sig4(tag))) << tag;
    }
    // Compares the 128 header bytes as the opened profiles hold them, so both routes must end in
    // one and the same in-memory form.
    EXPECT_EQ(std::memcmp(&a->directory->header, &b->directory->header, 128), 0);
    ORX_CloseProfile(context, a);
    ORX_CloseProfile(context, b);
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(OpenProfile, ReadWriteLaysOutTagsOfOddSizesOnWords) {
  FilesContext c;
  IccProfile p;
  // Packs the tag bodies without padding, so the second one starts off a 4-byte boundary and the
  // open has to lay the data out anew.
  p.alignBlocks = false;
  Bytes thirteen = BE().sig("text").u32(0).text("abcd").u8(0);  // 13 bytes
  Bytes eighteen = BE().sig("curv").u32(0).u32(3).u16(1).u16(2).u16(3);  // 18 bytes
  p.Tag("cprt", thirteen).Tag("rTRC", eighteen);
  c.files.files["odd.icc"] = p.Build();
  ProfileLocation location = MemFiles::Location("odd.icc");
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(c, &location, &profile, 3), ORX_OK);
  const TagEntry* entries = profile->directory->entries();
  // Offsets now count from the start of the tag data and not of the file. 13 bytes are rounded up
  // to 16, so the curve starts at 16; its 18 become 20, which makes 36 in all.
  EXPECT_EQ(entries[0].offset, 0u);
  EXPECT_EQ(entries[0].size, 16u);
  EXPECT_EQ(entries[1].offset, 16u);
  EXPECT_EQ(entries[1].size, 20u);
  EXPECT_EQ(profile->dataUsed, 36u);
  const uint8_t* data = profile->data;
  // The padding lies at 13 to 15 and, behind the curve's 18 bytes, at 34 and 35. It must be
  // cleared, since a later read hands it to the caller.
  EXPECT_EQ(data[13] | data[14] | data[15], 0);
  EXPECT_EQ(data[34] | data[35], 0);
  Bytes expected = Native(c, eighteen);
  // The table now holds the rounded size, so a read in this mode returns 20 bytes for a curve
  // stored in 18.
  expected.insert(expected.end(), {0, 0});
  EXPECT_EQ(ReadTag(c, profile, Sig4("rTRC")), expected);
  EXPECT_EQ(c.files.openStreams(), 0u);  // the read-write stream is closed after loading
  EXPECT_EQ(ORX_CloseProfile(c, profile), ORX_OK);
  EXPECT_EQ(c.context.liveBlocks(), 0u);
}

// Entries with one offset are one block: converted once, and in a new layout the next tag
// goes behind the largest of them.
TEST(OpenProfile, SharedBlocksAreConvertedOnce) {
  for (bool unaligned : {false, true}) {
    SCOPED_TRACE(unaligned);
    FilesContext c;
    IccProfile p;
    p.alignBlocks = false;
    const Bytes xyz4 = BE().sig("XYZ ").u32(0).s15f16(0.5).s15f16(0.25).s15f16(0.125)
                           .s15f16(1).s15f16(2).s15f16(3);  // 32 bytes
    p.Tag("rXYZ", xyz4).Share("gXYZ", "rXYZ").Share("bXYZ", "rXYZ");
    p.Tag("cprt", unaligned ? BE().sig("text").u32(0).text("odd1").u8(0) : TextBody("abc"));
    Bytes file = p.Build();
    // Changed after Build because Share gives the entry the size of the block. 20 bytes cover the
    // type, the zero word and the first XYZ triple of the 32-byte body.
    PutBe32(file, TagEntryAt(1) + 8, 20);  // gXYZ: the same block, a smaller size
    c.files.files["shared.icc"] = file;
    ProfileLocation location = MemFiles::Location("shared.icc");
    ProfileRecord* readWrite = nullptr;
    ProfileRecord* readOnly = nullptr;
    ASSERT_EQ(ORX_OpenProfile(c, &location, &readWrite, 3), ORX_OK);
    ASSERT_EQ(ORX_OpenProfile(c, &location, &readOnly, 1), ORX_OK);
    const Bytes native = Native(c, xyz4);
    // A second conversion would turn the numbers back into file order, and both of these
    // comparisons would fail.
    EXPECT_EQ(ReadTag(c, readWrite, Sig4("rXYZ")), native);
    EXPECT_EQ(ReadTag(c, readWrite, Sig4("bXYZ")), native);
    EXPECT_EQ(ReadTag(c, readWrite, Sig4("gXYZ")), Bytes(native.begin(), native.begin() + 20));
    EXPECT_EQ(ReadTag(c, readOnly, Sig4("gXYZ")), ReadTag(c, readWrite, Sig4("gXYZ")));
    Bytes text = ReadTag(c, readOnly, Sig4("cprt"));
    // The read-only profile reports the stored size and the read-write one the rounded size: 13
    // bytes become (13 + 3) & ~3 = 16, with zeros added.
    text.resize((text.size() + 3) & ~size_t{3}, 0);
    EXPECT_EQ(ReadTag(c, readWrite, Sig4("cprt")), text);
    const TagEntry* e = readWrite->directory->entries();
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < 4; ++i) offsets.push_back(e[i].offset);
    EXPECT_EQ(offsets[0], offsets[1]);
    EXPECT_EQ(offsets[0], offsets[2]);
    // The next tag must clear the full 32 bytes. Placing it behind the 20 bytes of gXYZ would put
    // it on top of the second triple.
    EXPECT_GE(offsets[3], offsets[0] + 32);
    ORX_CloseProfile(c, readWrite);
    ORX_CloseProfile(c, readOnly);
    EXPECT_EQ(c.context.liveBlocks(), 0u);
  }
}

// Malformed images: each is refused with a status, in every mode and from files and images.
TEST(OpenProfile, MalformedTablesAreRefused) {
  const Bytes good = SmallProfile().Build();
  const uint32_t tableEnd = static_cast<uint32_t>(TagEntryAt(3));
  struct Case {
    const char* name;
    std::function<void(Bytes&)> craft;
  };
  // Every case damages one thing in a good image. A count of 0x15555553 makes 132 + 12 x count
  // equal to 2^32 + 104, so a 32-bit sum would be 104 and look as if it fitted. The truncated
  // header also gets a matching size field, which leaves its length as the reason for the refusal.
  const std::vector<Case> cases = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"truncated header", [](Bytes& b) { b.resize(100); PutBe32(b, 0, 100); }},
      {"major version 3", [](Bytes& b) { PutBe32(b, 8, 0x03000000); }},
      {"compact version word", [](Bytes& b) { PutBe32(b, 8, 0x00000100); }},
      {"table past the end", [](Bytes& b) { PutBe32(b, 128, 1000); }},
      {"132 + 12 x count wraps", [](Bytes& b) { PutBe32(b, 128, 0x15555553); }},
      {"entry past the end", [](Bytes& b) { PutBe32(b, TagEntryAt(1) + 4, static_cast<uint32_t>(b.size()) - 4); }},
      {"entry size past the end", [](Bytes& b) { PutBe32(b, TagEntryAt(2) + 8, 0x10000); }},
      {"offset + size wraps", [](Bytes& b) {
         // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, so a test of the sum alone would accept this
         // entry.
         PutBe32(b, TagEntryAt(0) + 4, 0xFFFFFFF0u);
         PutBe32(b, TagEntryAt(0) + 8, 0x20);
       }},
      {"entry inside the table", [=](Bytes& b) { PutBe32(b, TagEntryAt(0) + 4, tableEnd - 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    c.craft(bad);
    FilesContext files;
    files.files.files["bad.icc"] = bad;
    for (uint32_t mode : {1u, 3u}) {
      SCOPED_TRACE(mode);
      ProfileLocation location = MemFiles::Location("bad.icc");
      ProfileRecord* profile = nullptr;
      EXPECT_EQ(ORX_OpenProfile(files, &location, &profile, mode), ORX_ERR_BAD_PROFILE);
      EXPECT_EQ(profile, nullptr);
      // The empty case has no size field to read and is tried from a file alone.
      if (bad.size() >= 4) {
        // An image is as long as its size field says: give the image that length.
        Bytes image = bad;
        // The library takes the length of an image from its first word, so the buffer must really
        // be that long or the open would read past it. At least 4 bytes remain to hold the word
        // itself.
        image.resize(std::max<size_t>(GetBe32(bad, 0), 4));
        ProfileLocation memory = ImageLocation(image);
        EXPECT_EQ(ORX_OpenProfile(files, &memory, &profile, mode), ORX_ERR_BAD_PROFILE);
      }
      EXPECT_EQ(files.files.openStreams(), 0u);
      EXPECT_EQ(files.context.liveBlocks(), 0u);
    }
  }
  // A tag of size 0 may point anywhere: it is accepted and never read.
  Bytes zero = good;
  PutBe32(zero, TagEntryAt(2) + 4, 0xFFFFFFF0u);
  PutBe32(zero, TagEntryAt(2) + 8, 0);
  TestContext context;
  for (uint32_t mode : {1u, 3u}) {
    ProfileLocation memory = ImageLocation(zero);
    ProfileRecord* profile = nullptr;
    ASSERT_EQ(ORX_OpenProfile(context, &memory, &profile, mode), ORX_OK);
    uint32_t size = 0;
    EXPECT_EQ(ORX_GetProfileTag(context, profile, nullptr, Sig4("cprt"), &size), ORX_OK);
    EXPECT_EQ(size, 0u);
    uint8_t byte;
    // Offers room for one byte; the call must set the size to 0, the number of bytes delivered.
    size = 1;
    EXPECT_EQ(ORX_GetProfileTag(context, profile, &byte, Sig4("cprt"), &size), ORX_OK);
    EXPECT_EQ(size, 0u);
    ORX_CloseProfile(context, profile);
  }
}

TEST(OpenProfile, PrivateInformationNewerThanTheLibraryIsRefused) {
  TestContext context;
  // Puts the version that is too new in the first word and then in the second, with 0x01070000 in
  // the other. Either one must be enough to refuse the profile; 0x01070000 in both words is
  // accepted, as the allocation test below relies on.
  for (uint32_t word : {0u, 1u}) {
    SCOPED_TRACE(word);
    ByteWriter info = BE();
    info.sig("qtmI").u32(0).u32(8).u32(word == 0 ? 0x03010001 : 0x01070000)
        .u32(word == 1 ? 0x03010001 : 0x01070000);
    Bytes image = SmallProfile().Tag("qtmI", info).Build();
    for (uint32_t mode : {1u, 3u}) {
      ProfileLocation location = ImageLocation(image);
      ProfileRecord* profile = nullptr;
      EXPECT_EQ(ORX_OpenProfile(context, &location, &profile, mode), ORX_ERR_PROFILE_VERSION);
      EXPECT_EQ(profile, nullptr);
      EXPECT_EQ(context.liveBlocks(), 0u);
    }
  }
}

TEST(OpenProfile, MonitorDescriptionWithAFileNameOpensTheFile) {
  FilesContext c;
  c.files.files["monitor.icc"] = SmallProfile().Build();
  MonitorDescription description{};
  std::strcpy(description.name, "monitor.icc");
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = ORX_LOCATION_MONITOR;
  location.u.address = &description;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(c, &location, &profile, 1), ORX_OK);
  // The opened profile records the file it came from, with kind and name replaced, and not the
  // monitor description it was asked for.
  EXPECT_EQ(profile->location.kind, static_cast<uint32_t>(ORX_LOCATION_FILE));
  EXPECT_STREQ(profile->location.u.name, "monitor.icc");
  EXPECT_EQ(ReadTag(c, profile, Sig4("wtpt")).size(), 20u);
  ORX_CloseProfile(c, profile);
  // A name that fills the whole field without a NUL reaches no file.
  std::memset(description.name, 'm', sizeof description.name);
  EXPECT_EQ(ORX_OpenProfile(c, &location, &profile, 1), ORX_ERR_FILE_IO);
  EXPECT_EQ(c.context.liveBlocks(), 0u);
}

// A caller may hand in its own profile record, which the open returns instead of allocating one.
// Closing then releases it, as the block count shows, so it has to come from the context's
// allocator.
TEST(OpenProfile, CallerMadeRecords) {
  TestContext context;
  for (uint32_t callerVersion : {0x01000000u, 0x03010000u}) {
    SCOPED_TRACE(callerVersion);
    // The record comes from the context's allocator, whose fresh blocks hold a pattern:
    // only the fields a caller sets are meaningful.
    auto* record = static_cast<ProfileRecord*>(Allocate(context, sizeof(ProfileRecord)));
    ASSERT_NE(record, nullptr);
    // Marks the record as made by the caller. The fields set here need defined values, since the
    // open looks at the record before filling it in.
    record->callerMade = -1;
    record->directory = nullptr;
    record->descCountRule = 0;
    record->writerVersion = 0;
    record->location.callerInterfaceVersion = callerVersion;
    ProfileLocation location{};
    location.recordVersion = 0x02000000;
    location.kind = ORX_LOCATION_PROFILE_RECORD;
    location.u.address = record;
    ProfileRecord* out = nullptr;
    ASSERT_EQ(ORX_OpenProfile(context, &location, &out, 1), ORX_OK);
    EXPECT_EQ(out, record);
    // Nothing was read from the record's header; the rule follows the caller's version.
    EXPECT_EQ(record->descCountRule, callerVersion >= 0x01060000u ? 1u : 0u);
    EXPECT_EQ(record->writerVersion, 0u);
    EXPECT_EQ(ORX_CloseProfile(context, out), ORX_OK);
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
  ProfileLocation none{};
  // The record version stays 0 and is not the reason for the refusal; the missing address is.
  none.kind = ORX_LOCATION_PROFILE_RECORD;
  ProfileRecord* out = nullptr;
  EXPECT_EQ(ORX_OpenProfile(context, &none, &out, 1), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(out, nullptr);
}

TEST(OpenProfile, AllocationFailuresLeaveNothingBehind) {
  FilesContext c;
  IccProfile odd = SmallProfile();
  odd.alignBlocks = false;
  odd.Tag("desc", BE().sig("text").u32(0).text("odd").u8(0));
  odd.Tag("qtmI", BE().sig("qtmI").u32(0).u32(8).u32(0x01070000).u32(0x01070000));
  c.files.files["odd.icc"] = odd.Build();
  const Bytes image = SmallProfile().Build();
  // In these modes a failed allocation must surface as an error. Mode 3 may succeed in spite of
  // one and is therefore tested separately below.
  for (uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    for (bool fromFile : {true, false}) {
      ExpectCleanUnderAllocationFailures(c.context, [&](Context* ctx) {
        ProfileLocation location = fromFile ? MemFiles::Location("odd.icc") : ImageLocation(image);
        ProfileRecord* profile = nullptr;
        const OrxStatus status = ORX_OpenProfile(ctx, &location, &profile, mode);
        // Closing on success leaves the context as it was before the attempt, so blocks still live
        // afterwards belong to a failed open.
        if (status == ORX_OK) ORX_CloseProfile(ctx, profile);
        EXPECT_EQ(c.files.openStreams(), 0u);
        return status;
      });
    }
  }
  // Read-write: a failure inside the read-only probe only costs the probe; the open goes on
  // and must give the same profile.
  for (bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile);
    auto open = [&](ProfileRecord** profile) {
      ProfileLocation location = fromFile ? MemFiles::Location("odd.icc") : ImageLocation(image);
      return ORX_OpenProfile(c, &location, profile, 3);
    };
    ProfileRecord* reference = nullptr;
    ASSERT_EQ(open(&reference), ORX_OK);
    // The reference profile stays open during the loop, so a clean attempt returns to this number
    // of blocks and not to zero.
    const size_t referenceBlocks = c.context.liveBlocks();
    // Lets the first allocation fail, then the second, and so on. The loop ends after the first
    // attempt in which the failure did not trigger, because n is then larger than the number of
    // allocations an open makes.
    for (uint64_t n = 1;; ++n) {
      c.context.allocator().FailAt(n);
      ProfileRecord* profile = nullptr;
      const OrxStatus status = open(&profile);
      // Read before the failure is switched off and the profile closed, so it describes the open
      // alone.
      const bool failed = c.context.allocator().failureTriggered();
      c.context.allocator().FailAt(0);
      if (status == ORX_OK) {
        // Success is allowed even when an allocation failed, but the laid-out data must then match
        // the reference byte for byte.
        EXPECT_EQ(profile->dataUsed, reference->dataUsed);
        EXPECT_EQ(std::memcmp(profile->data, reference->data, reference->dataUsed), 0);
        ORX_CloseProfile(c, profile);
      } else {
        EXPECT_EQ(status, ORX_ERR_NO_MEMORY);
        EXPECT_EQ(profile, nullptr);
      }
      EXPECT_EQ(c.context.liveBlocks(), referenceBlocks);
      EXPECT_EQ(c.files.openStreams(), 0u);
      if (!failed) break;
    }
    ORX_CloseProfile(c, reference);
  }
}

TEST(OpenProfile, FileCallbackFailuresAreReported) {
  FilesContext c;
  IccProfile odd = SmallProfile();
  odd.alignBlocks = false;
  odd.Tag("desc", BE().sig("text").u32(0).text("odd").u8(0));
  c.files.files["odd.icc"] = odd.Build();
  for (MemFiles::Call call : {MemFiles::kOpen, MemFiles::kSeek, MemFiles::kTell, MemFiles::kRead}) {
    for (uint32_t mode : {1u, 3u}) {
      // Fails the n-th call of one kind, with n rising until an open makes fewer such calls than
      // that. That last attempt must succeed.
      for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "call " << call << " mode " << mode << " n " << n);
        c.files.FailCall(call, n);
        ProfileLocation location = MemFiles::Location("odd.icc");
        ProfileRecord* profile = nullptr;
        const OrxStatus status = ORX_OpenProfile(c, &location, &profile, mode);
        // Taken before the close, whose own file calls must not count.
        const bool failed = c.files.failureTriggered();
        if (status == ORX_OK) ORX_CloseProfile(c, profile);
        EXPECT_EQ(c.files.openStreams(), 0u);
        EXPECT_EQ(c.context.liveBlocks(), 0u);
        if (!failed) {
          EXPECT_EQ(status, ORX_OK);
          break;
        }
        // A failed first open in read-write mode makes a new profile; others fail.
        if (status == ORX_OK) {
          EXPECT_EQ(mode, 3u);
        } else {
          EXPECT_EQ(status, ORX_ERR_FILE_IO);
        }
      }
    }
  }
  c.files.ClearFailures();
}

TEST(IsProfileFile, AnswersByTheSignature) {
  FilesContext c;
  c.files.files["p.icc"] = SmallProfile().Build();
  Bytes notProfile = SmallProfile().Build();
  // Byte 36 is the first of the signature 'acsp' in the header. The rest of the file stays valid,
  // so the signature alone must decide.
  notProfile[36] = 'x';
  c.files.files["x.icc"] = notProfile;
  c.files.files["short.icc"] = Bytes(100, 0);
  ProfileLocation p = MemFiles::Location("p.icc"), x = MemFiles::Location("x.icc"),
                  s = MemFiles::Location("short.icc"), a = MemFiles::Location("absent.icc");
  // The answer for "yes" is -1, so a caller has to test for non-zero and not for 1. A short file,
  // a missing file and a null context give 0 rather than an error status.
  EXPECT_EQ(IsProfileFile(c, &p), -1);
  EXPECT_EQ(IsProfileFile(c, &x), 0);
  EXPECT_EQ(IsProfileFile(c, &s), 0);
  EXPECT_EQ(IsProfileFile(c, &a), 0);
  EXPECT_EQ(IsProfileFile(nullptr, &p), 0);
  EXPECT_EQ(c.files.openStreams(), 0u);
  EXPECT_EQ(c.context.liveBlocks(), 0u);
}

TEST(SortTagTable, StableByOffset) {
  // Room for the header, the count and 40 entries. The stored count stays 0; the sort goes by the
  // number passed to it.
  std::vector<uint8_t> buffer(TagEntryAt(40));
  auto* directory = reinterpret_cast<TagDirectory*>(buffer.data());
  TagEntry* e = directory->entries();
  // The offsets take 13 different values, three or four entries sharing each one. Entries 0, 13,
  // 26 and 39 have offset 0, for instance. The signature holds the original position.
  for (uint32_t i = 0; i < 40; ++i) e[i] = TagEntry{i, (i * 7919u) % 13u, i};
  SortTagTableByOffset(directory, 40);
  for (uint32_t i = 1; i < 40; ++i) {
    ASSERT_LE(e[i - 1].offset, e[i].offset);
    if (e[i - 1].offset == e[i].offset) {
      // Among equal offsets the original positions must still rise, which an unstable sort would
      // not guarantee.
      EXPECT_LT(e[i - 1].signature, e[i].signature);
    }
  }
  TagEntry one = e[0];
  SortTagTableByOffset(directory, 1);
  EXPECT_EQ(e[0].signature, one.signature);
}

// Every installed profile opens read-only (files through the default callbacks, and
// images), its header agrees with a parse of the file, and every tag reads the same in
// read-only and read-write mode.
TEST(OpenProfile, InstalledProfiles) {
  const std::vector<std::string> profiles = InstalledProfiles();
  if (profiles.empty()) GTEST_SKIP() << "no ICC profiles installed under /usr/share/color";
  TestContext context;
  for (const std::string& path : profiles) {
    SCOPED_TRACE(path);
    const Bytes file = ReadFileBytes(path);
    ProfileLocation onDisk{};
    onDisk.recordVersion = 0x02000000;
    onDisk.callerInterfaceVersion = ORX_INTERFACE_VERSION;
    // Checked before the copy below, because strcpy does not stop at the end of the name field.
    ASSERT_LT(path.size(), sizeof onDisk.u.name);
    std::strcpy(onDisk.u.name, path.c_str());
    ProfileLocation image = ImageLocation(file);
    ProfileRecord* readOnly = nullptr;
    ProfileRecord* readWrite = nullptr;
    ProfileRecord* fromImage = nullptr;
    // The high byte of the version word. Profiles of major versions other than 2 and 4 must be
    // refused, and at the continue nothing has been opened that would need closing.
    const uint32_t major = file[8];
    if (major != 2 && major != 4) {
      EXPECT_EQ(ORX_OpenProfile(context, &onDisk, &readOnly, 1), ORX_ERR_BAD_PROFILE);
      continue;
    }
    ASSERT_EQ(ORX_OpenProfile(context, &onDisk, &readOnly, 1), ORX_OK);
    ASSERT_EQ(ORX_OpenProfile(context, &image, &readWrite, 3), ORX_OK);
    ASSERT_EQ(ORX_OpenProfile(context, &image, &fromImage, 1), ORX_OK);

    ProfileHeader header;
    ASSERT_EQ(ORX_GetProfileInfo(context, readOnly, &header), ORX_OK);
    EXPECT_EQ(header.size, GetBe32(file, 0));
    EXPECT_EQ(header.cmmType, GetBe32(file, 4));
    EXPECT_EQ(header.version, GetBe32(file, 8));
    EXPECT_EQ(header.deviceClass, GetBe32(file, 12));
    EXPECT_EQ(header.colorSpace, GetBe32(file, 16));
    EXPECT_EQ(header.connectionSpace, GetBe32(file, 20));
    // Six 16-bit numbers from byte 24, put together from big-endian bytes for comparison with the
    // native values in the header.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(header.dateTime[k], (file[24 + 2 * k] << 8) | file[25 + 2 * k]);
    EXPECT_EQ(header.signature, Sig4("acsp"));
    EXPECT_EQ(header.platform, GetBe32(file, 40));
    EXPECT_EQ(header.flags, GetBe32(file, 44));
    EXPECT_EQ(header.manufacturer, GetBe32(file, 48));
    EXPECT_EQ(header.model, GetBe32(file, 52));
    EXPECT_EQ(header.renderingIntent, GetBe32(file, 64));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(static_cast<uint32_t>(header.illuminant[k]), GetBe32(file, 68 + 4 * k));
    EXPECT_EQ(header.creator, GetBe32(file, 80));
    // Attributes and the last 44 bytes, from 84 to the end of the 128-byte header, are compared as
    // raw bytes: the open must not change their order.
    EXPECT_EQ(std::memcmp(header.attributes, file.data() + 56, 8), 0);
    EXPECT_EQ(std::memcmp(header.profileId, file.data() + 84, 44), 0);

    const uint32_t count = GetBe32(file, 128);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t signature = GetBe32(file, TagEntryAt(i));
      const uint32_t offset = GetBe32(file, TagEntryAt(i) + 4);
      const uint32_t size = GetBe32(file, TagEntryAt(i) + 8);
      const Bytes expected = Native(context, Bytes(file.begin() + offset, file.begin() + offset + size));
      char name[5] = {};
      for (int k = 0; k < 4; ++k) name[k] = static_cast<char>(signature >> (24 - 8 * k));
      // The first entry of a signature is the one a read finds.
      bool first = true;
      // Looks back over the earlier entries, so a repeated signature is skipped; a read of it
      // would deliver the first entry's data and not this one's.
      for (uint32_t j = 0; j < i; ++j) first = first && GetBe32(file, TagEntryAt(j)) != signature;
      if (!first) continue;
      EXPECT_EQ(ReadTag(context, readOnly, signature), expected) << name;
      EXPECT_EQ(ReadTag(context, fromImage, signature), expected) << name;
      EXPECT_EQ(ReadTag(context, readWrite, signature), expected) << name;
    }
    ORX_CloseProfile(context, readOnly);
    ORX_CloseProfile(context, readWrite);
    ORX_CloseProfile(context, fromImage);
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
}

// Two tags of different types that overlap at different offsets: a curve whose last entries
// are the first bytes of a colorant. Each is converted in a block of its own, so each reads
// as it would alone and a save gives each tag's stored bytes back.
TEST(OpenProfile, OverlappingTagsAreEachReadAndSavedAsStored) {
  const Bytes xyz = XyzBody(0x0000F6D6, 0x00010000, 0x0000D32D);
  // 16 bytes that announce 6 entries but hold two of them. The curve needs 12 + 6 x 2 = 24 bytes,
  // so entries 3 to 6 are the signature and the zero word of the colorant behind it.
  const Bytes curveHead = BE().sig("curv").u32(0).u32(6).u16(0x1234).u16(0x5678);
  Bytes both = curveHead;
  both.insert(both.end(), xyz.begin(), xyz.end());
  const Bytes curve(both.begin(), both.begin() + 24);  // ends 8 bytes into the colorant

  IccProfile p;
  p.Tag("rTRC", both).Tag("wtpt", xyz).Tag("cprt", TextBody("overlap"));
  Bytes file = p.Build();
  const uint32_t curveOffset = GetBe32(file, TagEntryAt(0) + 4);
  // Both table entries are redirected after the build: the curve is cut from 36 to 24 bytes, and
  // 'wtpt' now points 16 bytes into the same block. The bytes from 16 to 23 belong to both tags.
  PutBe32(file, TagEntryAt(0) + 8, 24);
  PutBe32(file, TagEntryAt(1) + 4, curveOffset + 16);

  FilesContext c;
  // Gives the expected result for a tag by reading the same body from a profile that holds nothing
  // else, so no overlap can influence it.
  auto alone = [&](const char* signature, const Bytes& body) {
    OpenedProfile single(c, IccProfile().Tag(signature, body).Build(), ORX_MODE_READ_ONLY);
    return ReadTag(c, single, Sig4(signature));
  };
  const Bytes curveAlone = alone("rTRC", curve);
  const Bytes xyzAlone = alone("wtpt", xyz);
  ASSERT_EQ(curveAlone.size(), 24u);
  ASSERT_EQ(xyzAlone.size(), 20u);

  // From an image and from a file.
  {
    OpenedProfile image(c, file, ORX_MODE_READ_WRITE);
    ASSERT_EQ(image.status(), ORX_OK);
    // Converting both tags in one place would swap the shared 8 bytes twice, once as 16-bit curve
    // entries and once as part of the colorant, and spoil at least one of them.
    EXPECT_EQ(ReadTag(c, image, Sig4("rTRC")), curveAlone);
    EXPECT_EQ(ReadTag(c, image, Sig4("wtpt")), xyzAlone);
  }
  c.files.files["overlap.icc"] = file;
  ProfileLocation location = MemFiles::Location("overlap.icc");
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(c, &location, &profile, ORX_MODE_READ_WRITE), ORX_OK);
  EXPECT_EQ(ReadTag(c, profile, Sig4("rTRC")), curveAlone);
  EXPECT_EQ(ReadTag(c, profile, Sig4("wtpt")), xyzAlone);
  EXPECT_EQ(ReadTag(c, profile, Sig4("cprt")), alone("cprt", TextBody("overlap")));

  ProfileLocation copyLocation = MemFiles::Location("copy.icc");
  // Saved as a copy first and then to its own file, both from the converted data in memory. Either
  // must contain the original big-endian bodies, so saving must not leave the in-memory data
  // changed for the next save.
  ASSERT_EQ(ORX_SaveProfileAs(c, profile, &copyLocation), ORX_OK);
  ASSERT_EQ(ORX_SaveProfile(c, profile), ORX_OK);
  EXPECT_EQ(ORX_CloseProfile(c, profile), ORX_OK);
  for (const char* name : {"overlap.icc", "copy.icc"}) {
    SCOPED_TRACE(name);
    const IccFileView saved(c.files.files[name]);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.Body(Sig4("rTRC")), curve);
    EXPECT_EQ(saved.Body(Sig4("wtpt")), xyz);
    EXPECT_EQ(saved.Body(Sig4("cprt")), TextBody("overlap"));
  }
  EXPECT_EQ(c.context.liveBlocks(), 0u);

  TestContext failing;
  // An attempt may succeed although an allocation failed, but then the tags it reads must be
  // right; otherwise it must return an error and leave no blocks.
  ExpectCleanOrCorrectUnderAllocationFailures(failing, [&](Context* context) -> OrxStatus {
    ProfileLocation imageLocation = ImageLocation(file);
    ProfileRecord* opened = nullptr;
    const OrxStatus status =
        ORX_OpenProfile(context, &imageLocation, &opened, ORX_MODE_READ_WRITE);
    if (status != ORX_OK) return status;
    OrxStatus read = ORX_OK;
    for (const auto& [signature, expected] : {std::pair{"rTRC", curveAlone}, {"wtpt", xyzAlone}}) {
      const Bytes tag = ReadTag(context, opened, Sig4(signature), &read);
      // Leaves the loop rather than the function, so the profile is still closed before the status
      // is returned.
      if (read != ORX_OK) break;
      EXPECT_EQ(tag, expected);
    }
    ORX_CloseProfile(context, opened);
    return read;
  });
}

}  // namespace
