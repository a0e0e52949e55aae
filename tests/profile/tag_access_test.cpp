// Tag access: reads, partial reads and writes at the edges, growth, shared blocks,
// references, removal, the tag index, access modes and the in-memory size word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "profile_fixture.h"

namespace orx::test {
namespace {

// Checks tag operations against expected bytes that the body helpers build separately. TagAccess
// offers one four-tag fixture as a file or an image, read-only or read-write, and remembers opened
// profiles so that TearDown can close them. The tests read tags back through ReadTag, compare them
// with Native, and follow the header size word and dataUsed to see what an operation adds or
// drops: 12 in the size word for a table entry, plus the bytes of its block. Writes change the
// profile in memory, so the case tables for writers open a fresh one per case.
constexpr uint32_t kNew = Sig4("newt");
const char kCopyright[] = "No copyright, test data";  // 24 bytes with its NUL: a 32-byte body
// Four entries make a body of 12 + 4 * 2 = 20 bytes, the same size as the XYZ body.
const std::vector<uint16_t> kCurve = {0x0000, 0x4000, 0x8000, 0xFFFF};

// The blocks have 20, 20 and 32 bytes, so no padding disturbs the size sums in the tests. kRTRC
// and kGTRC are two table entries for one block.
Bytes FixtureFile() {
  return IccProfile()
      .Tag(kRXYZ, XyzBody(0x6FA2, 0x38F5, 0x0390))
      .Tag(kRTRC, CurveBody(kCurve))
      .Share(kGTRC, kRTRC)
      .Tag(kCprt, TextBody(kCopyright))
      .Build();
}

// Signatures other than kRXYZ and kCprt get the curve, which is right for kRTRC and kGTRC. A
// caller must not ask for a tag that the fixture lacks, because it would get the curve for that
// too.
Bytes Native(uint32_t signature) {
  if (signature == kRXYZ) return XyzBody(0x6FA2, 0x38F5, 0x0390, kNativeOrder);
  if (signature == kCprt) return TextBody(kCopyright, kNativeOrder);
  return CurveBody(kCurve, kNativeOrder);
}

// How the fixture is opened.
enum class Source { kReadOnlyFile, kReadOnlyImage, kReadWriteFile, kReadWriteImage };
const Source kAllSources[] = {Source::kReadOnlyFile, Source::kReadOnlyImage, Source::kReadWriteFile,
                              Source::kReadWriteImage};
bool ReadOnly(Source s) { return s == Source::kReadOnlyFile || s == Source::kReadOnlyImage; }

// Owns the profiles listed in `opened_`. `image_` backs both the file and the image opens; an
// image location points straight into it, so it must not change while such a profile is open.
class TagAccess : public InMemoryFilesTest {
 protected:
  TagAccess() : image_(FixtureFile()) { files_.files["a.icc"] = image_; }

  // This hides the base class's Open, which is why the calls to it are qualified. The profile is
  // recorded even when it is null; TearDown skips those.
  ProfileRecord* Open(Source source) {
    const bool file = source == Source::kReadOnlyFile || source == Source::kReadWriteFile;
    opened_.push_back(
        InMemoryFilesTest::Open(file ? MemFiles::Location("a.icc") : ImageLocation(image_),
                                ReadOnly(source) ? ORX_MODE_READ_ONLY : ORX_MODE_READ_WRITE));
    return opened_.back();
  }

  // A new empty profile (read-write open of a missing file), or one in create mode.
  ProfileRecord* OpenNew(uint32_t mode = ORX_MODE_READ_WRITE) {
    opened_.push_back(InMemoryFilesTest::Open(MemFiles::Location("missing.icc"), mode));
    return opened_.back();
  }

  void TearDown() override {
    for (ProfileRecord* p : opened_) {
      if (p != nullptr) Close(p);
    }
    opened_.clear();
  }

  Bytes image_;
  std::vector<ProfileRecord*> opened_;
};

TEST_F(TagAccess, WholeReadsGiveTheSizeFillShortBuffersAndClampTheSize) {
  for (Source source : kAllSources) {
    SCOPED_TRACE(static_cast<int>(source));
    ProfileRecord* profile = Open(source);
    ASSERT_NE(profile, nullptr);
    for (uint32_t signature : {kRXYZ, kRTRC, kGTRC, kCprt}) {
      const Bytes expected = Native(signature);
      // The value is a marker: with a null buffer the call must ignore it and replace it with the
      // tag's size.
      uint32_t size = 1234;
      ASSERT_EQ(ORX_GetProfileTag(ctx_, profile, nullptr, signature, &size), ORX_OK);
      EXPECT_EQ(size, expected.size());

      Bytes shortBuffer(8, 0xEE);
      size = 8;
      ASSERT_EQ(ORX_GetProfileTag(ctx_, profile, shortBuffer.data(), signature, &size), ORX_OK);
      EXPECT_EQ(size, 8u);
      EXPECT_EQ(shortBuffer, Bytes(expected.begin(), expected.begin() + 8));

      // The buffer is 10 bytes too long and filled with 0xEE. The size must come back as the tag's
      // own, and the last byte must keep its filling.
      Bytes large(expected.size() + 10, 0xEE);
      size = static_cast<uint32_t>(large.size());
      ASSERT_EQ(ORX_GetProfileTag(ctx_, profile, large.data(), signature, &size), ORX_OK);
      EXPECT_EQ(size, expected.size());
      EXPECT_EQ(Bytes(large.begin(), large.begin() + size), expected);
      EXPECT_EQ(large.back(), 0xEE) << "nothing is written past the tag";
    }
    uint32_t size = 99;
    // kNew is not in the fixture. The size is set to 0 along with the error, so a caller that
    // ignores the status does not go on with its old value.
    EXPECT_EQ(ORX_GetProfileTag(ctx_, profile, nullptr, kNew, &size), ORX_ERR_TAG_NOT_FOUND);
    EXPECT_EQ(size, 0u);
  }
}

TEST_F(TagAccess, PartialReadsAtTheEdges) {
  struct Case {
    uint32_t signature, offset, wanted;
    OrxStatus status;
    uint32_t delivered;
  };
  // The tag has 32 bytes: from offset 31 a request for 10 delivers 1, while offset 32 is refused
  // even for 1 byte. A request for 0xFFFFFFFF bytes at offset 19 of the 20-byte curve also
  // delivers 1, so the clamp must not add offset and size in 32 bits. The reads from inside a tag
  // hit text or a byte of 0xFFFF, which look the same in file and native order.
  const Case cases[] = {
      {kCprt, 0, 32, ORX_OK, 32},
      {kCprt, 31, 10, ORX_OK, 1},
      {kCprt, 8, 4, ORX_OK, 4},
      {kCprt, 4, 0, ORX_OK, 0},
      {kCprt, 32, 1, ORX_ERR_BAD_ARGUMENT, 0},
      {kCprt, 0xFFFFFFFF, 4, ORX_ERR_BAD_ARGUMENT, 0},
      {kRTRC, 19, 0xFFFFFFFF, ORX_OK, 1},
      {kNew, 0, 4, ORX_ERR_TAG_NOT_FOUND, 0},
  };
  for (Source source : kAllSources) {
    ProfileRecord* profile = Open(source);
    ASSERT_NE(profile, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "source " << static_cast<int>(source) << " offset "
                                      << c.offset << " wanted " << c.wanted);
      Bytes buffer(64, 0xEE);
      uint32_t size = c.wanted;
      ASSERT_EQ(
          ORX_GetPartialProfileTag(ctx_, profile, buffer.data(), c.signature, c.offset, &size),
          c.status);
      if (c.status != ORX_OK) continue;
      EXPECT_EQ(size, c.delivered);
      const Bytes expected = Native(c.signature);
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.delivered),
                Bytes(expected.begin() + c.offset, expected.begin() + c.offset + c.delivered));
      // The byte after the delivered ones still has its filling, so a clamped read did not write
      // the full request.
      EXPECT_EQ(buffer[c.delivered], 0xEE);
    }
    uint32_t size = 4;
    // A partial read has no size query: a null buffer, which a whole read accepts, is an error
    // here.
    EXPECT_EQ(ORX_GetPartialProfileTag(ctx_, profile, nullptr, kCprt, 0, &size),
              ORX_ERR_BAD_ARGUMENT);
    Bytes buffer(4);
    EXPECT_EQ(ORX_GetPartialProfileTag(ctx_, profile, buffer.data(), kCprt, 0, nullptr),
              ORX_ERR_BAD_ARGUMENT);
  }
}

// An empty tag reads as it measures: 0 bytes, also from offset 0 of a partial read; any
// later offset lies outside it.
TEST_F(TagAccess, AnEmptyTagReadsAsZeroBytes) {
  const Bytes withEmpty = IccProfile().Tag(kRXYZ, XyzBody(1, 2, 3)).Tag(kNew, Bytes{}).Build();
  files_.files["e.icc"] = withEmpty;
  for (uint32_t mode : {ORX_MODE_READ_ONLY, ORX_MODE_READ_WRITE}) {
    for (bool file : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " file " << file);
      opened_.push_back(InMemoryFilesTest::Open(
          file ? MemFiles::Location("e.icc") : ImageLocation(withEmpty), mode));
      ProfileRecord* profile = opened_.back();
      ASSERT_NE(profile, nullptr);
      uint32_t size = 99;
      EXPECT_EQ(ORX_GetProfileTag(ctx_, profile, nullptr, kNew, &size), ORX_OK);
      EXPECT_EQ(size, 0u);
      uint8_t byte = 0xEE;
      size = 1;
      EXPECT_EQ(ORX_GetProfileTag(ctx_, profile, &byte, kNew, &size), ORX_OK);
      EXPECT_EQ(size, 0u);
      size = 1;
      EXPECT_EQ(ORX_GetPartialProfileTag(ctx_, profile, &byte, kNew, 0, &size), ORX_OK);
      EXPECT_EQ(size, 0u);
      size = 1;
      EXPECT_EQ(ORX_GetPartialProfileTag(ctx_, profile, &byte, kNew, 1, &size),
                ORX_ERR_BAD_ARGUMENT);
      // A refused offset leaves the caller's size alone, unlike a whole read of a missing tag,
      // which sets it to 0.
      EXPECT_EQ(size, 1u);
      EXPECT_EQ(byte, 0xEE);
    }
  }
  ProfileRecord* made = OpenNew();
  ASSERT_NE(made, nullptr);
  // Null data with size 0 creates the tag with no bytes instead of being ignored, so the read
  // below finds it.
  ASSERT_EQ(ORX_SetProfileTag(ctx_, made, nullptr, kNew, 0), ORX_OK);
  uint8_t byte = 0xEE;
  uint32_t size = 1;
  EXPECT_EQ(ORX_GetProfileTag(ctx_, made, &byte, kNew, &size), ORX_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(byte, 0xEE);
}

TEST_F(TagAccess, ReadsFromInsideATagOfAReadOnlyProfileStayInFileOrder) {
  const Bytes fileOrder = XyzBody(0x6FA2, 0x38F5, 0x0390);
  const Bytes native = XyzBody(0x6FA2, 0x38F5, 0x0390, kNativeOrder);
  for (Source source : kAllSources) {
    ProfileRecord* profile = Open(source);
    Bytes piece(4);
    uint32_t size = 4;
    ASSERT_EQ(ORX_GetPartialProfileTag(ctx_, profile, piece.data(), kRXYZ, 8, &size), ORX_OK);
    // Offset 8 is the first coordinate, a 4-byte number whose order shows. A read-write profile
    // holds its tags in native order, while a read-only one hands out bytes from inside a tag as
    // the file has them.
    const Bytes& expected = ReadOnly(source) ? fileOrder : native;
    EXPECT_EQ(piece, Bytes(expected.begin() + 8, expected.begin() + 12))
        << "source " << static_cast<int>(source);
  }
}

TEST_F(TagAccess, PartialWritesAtTheEdgesWriteInPlaceOrGrowTheTag) {
  struct Case {
    uint32_t offset, size;
    bool nullData;
    OrxStatus status;
    uint32_t newSize;
  };
  // The copyright tag has 32 bytes.
  const Case cases[] = {
      {4, 4, false, 0, 32},
      {28, 4, false, ORX_OK, 32},
      {16, 0, false, ORX_OK, 32},
      {32, 4, false, ORX_OK, 36},
      {30, 6, false, ORX_OK, 36},
      {30, 6, true, ORX_OK, 36},
      {0, 40, false, ORX_OK, 40},
      {0, 8, true, ORX_OK, 32},
      {33, 4, false, ORX_ERR_BAD_ARGUMENT, 32},
      {8, 0xFFFFFFFCu, false, ORX_ERR_BAD_ARGUMENT, 32},  // offset + size wraps in 32 bits
      {0xFFFFFFFFu, 2, false, ORX_ERR_BAD_ARGUMENT, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    ProfileRecord* profile = Open(Source::kReadWriteFile);
    const Bytes old = Native(kCprt);
    const uint32_t sizeWord = HeaderSizeWord(profile);
    const uint32_t used = profile->dataUsed;
    Bytes data(64);
    // The values run from 0xA0 to 0xDF, so no two bytes are alike and none is 0, which keeps them
    // apart from the zeros of a null write.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(ORX_SetPartialProfileTag(ctx_, profile, c.nullData ? nullptr : data.data(), kCprt,
                                       c.offset, c.size),
              c.status);
    const Bytes now = ReadTag(ctx_, profile, kCprt);
    ASSERT_EQ(now.size(), c.newSize);
    Bytes expected = old;
    if (c.status == ORX_OK) {
      // The end is computed in 64 bits. When it lies past the old tag, the bytes before the offset
      // are kept and the write supplies the rest.
      const uint64_t end = uint64_t{c.offset} + c.size;
      if (end > old.size()) {
        expected.assign(old.begin(), old.begin() + (c.offset == 0 ? 0 : c.offset));
        expected.resize(end);
      }
      for (uint32_t i = 0; i < c.size; ++i) expected[c.offset + i] = c.nullData ? 0 : data[i];
    }
    EXPECT_EQ(now, expected);
    // A grown tag gets a new block and the old one is not reclaimed: growing from 32 to 36 adds 36
    // to the used bytes and to the size word, not 4. A write in place adds nothing.
    const uint32_t grown = c.newSize > old.size() ? c.newSize : 0;
    EXPECT_EQ(HeaderSizeWord(profile), sizeWord + grown);
    EXPECT_EQ(profile->dataUsed, used + grown);
    EXPECT_EQ(ReadTag(ctx_, profile, kRXYZ), Native(kRXYZ)) << "other tags stay";
  }
}

TEST_F(TagAccess, NewTagsStartAtOffsetZeroAndWholeWritesAreRoundedToWords) {
  ProfileRecord* profile = Open(Source::kReadWriteFile);
  const uint32_t sizeWord = HeaderSizeWord(profile);
  // A tag that does not exist has size 0, so offset 4 lies beyond its end. The refused call must
  // not leave a table entry, which the size sum below would show.
  EXPECT_EQ(ORX_SetPartialProfileTag(ctx_, profile, nullptr, kNew, 4, 8), ORX_ERR_BAD_ARGUMENT);
  ASSERT_EQ(ORX_SetPartialProfileTag(ctx_, profile, nullptr, kNew, 0, 12), ORX_OK);
  EXPECT_EQ(ReadTag(ctx_, profile, kNew), Bytes(12, 0));
  EXPECT_EQ(HeaderSizeWord(profile), sizeWord + 12 + 12);

  const Bytes thirteen = OpaqueBody(13, 1);
  ASSERT_EQ(ORX_SetProfileTag(ctx_, profile, thirteen.data(), kWtpt, 13), ORX_OK);
  Bytes expected = thirteen;
  expected.resize(16, 0);
  EXPECT_EQ(ReadTag(ctx_, profile, kWtpt), expected);
  // The first tag added 12 bytes and a 12-byte entry, 24 in all. The second adds 16, its 13 bytes
  // rounded up, and another 12, so the word ends 52 above its start.
  EXPECT_EQ(HeaderSizeWord(profile), sizeWord + 24 + 16 + 12);
}

TEST_F(TagAccess, TableAndDataGrowBeyondTheirSpareRoom) {
  ProfileRecord* profile = OpenNew();
  ASSERT_EQ(HeaderSizeWord(profile), 144u);
  constexpr uint32_t kTags = 40;  // more entries than 256 spare bytes hold, 8000 data bytes
  for (uint32_t i = 0; i < kTags; ++i) {
    const Bytes body = OpaqueBody(200, static_cast<uint8_t>(i));
    ASSERT_EQ(ORX_SetProfileTag(ctx_, profile, body.data(), 0x41000000u + i, 200), ORX_OK);
  }
  uint32_t count = 0;
  ASSERT_EQ(ORX_GetIndexProfileTag(ctx_, profile, &count, nullptr), ORX_OK);
  EXPECT_EQ(count, kTags);
  // Each tag adds 200 bytes of data and 12 of table, so 40 of them bring the word from 144 to 144
  // + 8480 = 8624.
  EXPECT_EQ(HeaderSizeWord(profile), 144u + kTags * 212);
  for (uint32_t i = 0; i < kTags; ++i) {
    EXPECT_EQ(ReadTag(ctx_, profile, 0x41000000u + i), OpaqueBody(200, static_cast<uint8_t>(i)));
  }
  // A tag that grows from inside keeps the bytes before the write.
  const Bytes tail = OpaqueBody(6000, 9);
  // The write covers bytes 100 to 6099, so the 200-byte tag becomes 6100 long: its first 100 bytes
  // stay and its second half is replaced.
  ASSERT_EQ(ORX_SetPartialProfileTag(ctx_, profile, tail.data(), 0x41000005u, 100, 6000), ORX_OK);
  Bytes expected = OpaqueBody(200, 5);
  expected.resize(100);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadTag(ctx_, profile, 0x41000005u), expected);
  EXPECT_EQ(ReadTag(ctx_, profile, 0x41000006u), OpaqueBody(200, 6));
}

TEST_F(TagAccess, WritingOneOfASharedPairChangesOnlyThatTag) {
  ProfileRecord* profile = Open(Source::kReadWriteFile);
  const uint32_t sizeWord = HeaderSizeWord(profile);
  const uint8_t patch[4] = {1, 2, 3, 4};
  // The write fits inside the tag, yet it cannot be done in place, because kRTRC uses the same 20
  // bytes. kGTRC first gets its own copy, which adds 20 to the size word but no table entry.
  ASSERT_EQ(ORX_SetPartialProfileTag(ctx_, profile, patch, kGTRC, 12, 4), ORX_OK);
  EXPECT_EQ(ReadTag(ctx_, profile, kRTRC), Native(kRTRC));
  Bytes expected = Native(kGTRC);
  std::memcpy(expected.data() + 12, patch, 4);
  EXPECT_EQ(ReadTag(ctx_, profile, kGTRC), expected);
  EXPECT_EQ(HeaderSizeWord(profile), sizeWord + 20) << "the private copy is counted";
}

TEST_F(TagAccess, AReferenceCopiesTheSourceIntoABlockOfItsOwn) {
  ProfileRecord* profile = Open(Source::kReadWriteFile);
  const uint32_t sizeWord = HeaderSizeWord(profile);
  ASSERT_EQ(ORX_SetProfileTagReference(ctx_, profile, kRXYZ, kWtpt), ORX_OK);
  EXPECT_EQ(ReadTag(ctx_, profile, kWtpt), Native(kRXYZ));
  // Unlike a shared entry in the fixture, the reference costs the full 20 bytes plus 12 for its
  // entry. The patch below shows why that matters: changing the copy leaves the source alone.
  EXPECT_EQ(HeaderSizeWord(profile), sizeWord + 20 + 12);
  const uint8_t patch[4] = {9, 9, 9, 9};
  ASSERT_EQ(ORX_SetPartialProfileTag(ctx_, profile, patch, kWtpt, 8, 4), ORX_OK);
  EXPECT_EQ(ReadTag(ctx_, profile, kRXYZ), Native(kRXYZ));
  // The target must be new and the source must exist; the two errors are told apart.
  EXPECT_EQ(ORX_SetProfileTagReference(ctx_, profile, kRXYZ, kWtpt), ORX_ERR_TAG_PRESENT);
  EXPECT_EQ(ORX_SetProfileTagReference(ctx_, profile, kNew, Sig4("othr")), ORX_ERR_TAG_NOT_FOUND);
  // A tag of no bytes can be referenced too.
  ASSERT_EQ(ORX_SetPartialProfileTag(ctx_, profile, nullptr, kNew, 0, 0), ORX_OK);
  ASSERT_EQ(ORX_SetProfileTagReference(ctx_, profile, kNew, Sig4("othr")), ORX_OK);
  uint32_t size = 7;
  EXPECT_EQ(ORX_GetProfileTag(ctx_, profile, nullptr, Sig4("othr"), &size), ORX_OK);
  EXPECT_EQ(size, 0u);
}

TEST_F(TagAccess, RemovalKeepsDataThatAnotherTagStillUses) {
  struct Case {
    const char* name;
    uint32_t removed;
    bool blockGoes;  // the tag's bytes leave the data buffer
  };
  const Case cases[] = {
      {"one of a shared pair", kRTRC, false},
      {"own data before others", kRXYZ, true},
      {"own data at the end", kCprt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileRecord* profile = Open(Source::kReadWriteFile);
    const uint32_t sizeWord = HeaderSizeWord(profile);
    const uint32_t used = profile->dataUsed;
    // The size is taken from the expected body since the tag can no longer be measured after its
    // removal.
    const uint32_t size = static_cast<uint32_t>(Native(c.removed).size());
    ASSERT_EQ(ORX_RemoveProfileTag(ctx_, profile, c.removed), ORX_OK);
    OrxStatus status = 0;
    ReadTag(ctx_, profile, c.removed, &status);
    EXPECT_EQ(status, ORX_ERR_TAG_NOT_FOUND);
    for (uint32_t other : {kRXYZ, kRTRC, kGTRC, kCprt}) {
      if (other != c.removed) {
        EXPECT_EQ(ReadTag(ctx_, profile, other), Native(other));
      }
    }
    EXPECT_EQ(TagCount(profile), 3u);
    // Removing kRXYZ lowers the word by 12 + 20 = 32 and removing kCprt by 12 + 32 = 44. Removing
    // kRTRC lowers it by 12 alone, because kGTRC still needs the block.
    EXPECT_EQ(HeaderSizeWord(profile), sizeWord - 12 - (c.blockGoes ? size : 0));
    EXPECT_EQ(profile->dataUsed, used - (c.blockGoes ? size : 0));
  }
  ProfileRecord* profile = Open(Source::kReadWriteFile);
  EXPECT_EQ(ORX_RemoveProfileTag(ctx_, profile, kNew), ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ORX_RemoveProfileTag(ctx_, OpenNew(), kNew), ORX_ERR_TAG_NOT_FOUND);
}

TEST_F(TagAccess, RemovalTreatsEntriesWithOneOffsetAsSharingWhateverTheirSizes) {
  // 'smal' points at the first 8 bytes of 'big '; a tag follows them.
  const Bytes big = OpaqueBody(24, 3);
  files_.files["shared.icc"] = IccProfile()
                                   .Tag(Sig4("big "), FileOrderOpaque(24, 3))
                                   .Share(Sig4("smal"), Sig4("big "), 8)
                                   .Tag(kCprt, TextBody(kCopyright))
                                   .Build();
  ProfileLocation location = MemFiles::Location("shared.icc");
  ProfileRecord* profile = nullptr;
  ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &profile, ORX_MODE_READ_WRITE), ORX_OK);
  opened_.push_back(profile);
  const Bytes& bigNative = big;
  ASSERT_EQ(ReadTag(ctx_, profile, Sig4("big ")), bigNative);

  ASSERT_EQ(ORX_RemoveProfileTag(ctx_, profile, Sig4("smal")), ORX_OK);
  EXPECT_EQ(ReadTag(ctx_, profile, Sig4("big ")), bigNative);
  EXPECT_EQ(ReadTag(ctx_, profile, kCprt), Native(kCprt));

  // And the other way round: the short entry keeps the block alive.
  ProfileRecord* again = nullptr;
  // The first removal changed its profile in memory and was not saved, so a second open of the
  // same file starts with both entries again.
  ASSERT_EQ(ORX_OpenProfile(ctx_, &location, &again, ORX_MODE_READ_WRITE), ORX_OK);
  opened_.push_back(again);
  ASSERT_EQ(ORX_RemoveProfileTag(ctx_, again, Sig4("big ")), ORX_OK);
  EXPECT_EQ(ReadTag(ctx_, again, Sig4("smal")), Bytes(big.begin(), big.begin() + 8));
  EXPECT_EQ(ReadTag(ctx_, again, kCprt), Native(kCprt));
}

TEST_F(TagAccess, IndexOfTags) {
  ProfileRecord* profile = Open(Source::kReadOnlyFile);
  uint32_t index = 99;
  ASSERT_EQ(ORX_GetIndexProfileTag(ctx_, profile, &index, nullptr), ORX_OK);
  EXPECT_EQ(index, 4u);
  // Positions are zero-based and follow the order in which the fixture adds its tags; a shared
  // entry has a position of its own.
  const uint32_t positions[][2] = {{kRXYZ, 0}, {kRTRC, 1}, {kGTRC, 2}, {kCprt, 3}};
  for (const auto& p : positions) {
    ASSERT_EQ(ORX_GetIndexProfileTag(ctx_, profile, &index, &p[0]), ORX_OK);
    EXPECT_EQ(index, p[1]);
  }
  EXPECT_EQ(ORX_GetIndexProfileTag(ctx_, profile, &index, &kNew), ORX_ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ORX_GetIndexProfileTag(ctx_, profile, nullptr, nullptr), ORX_ERR_BAD_ARGUMENT);
  // Looking up a signature in an empty profile is an error, but asking for the count is not: it
  // answers 0.
  EXPECT_EQ(ORX_GetIndexProfileTag(ctx_, OpenNew(), &index, &kRXYZ), ORX_ERR_TAG_NOT_FOUND);
  ASSERT_EQ(ORX_GetIndexProfileTag(ctx_, OpenNew(), &index, nullptr), ORX_OK);
  EXPECT_EQ(index, 0u);
}

// Every operation, called on a profile; the access-mode case table runs each in turn.
using TagOperation = OrxStatus (*)(Context*, ProfileRecord*);
struct NamedOperation {
  const char* name;
  TagOperation run;
  // Decides which mode must refuse the operation: read-only refuses those that write, and create
  // mode refuses those that do not.
  bool writes;
};
const NamedOperation kOperations[] = {
    {"get",
     [](Context* c, ProfileRecord* p) {
       uint32_t size = 0;
       return ORX_GetProfileTag(c, p, nullptr, kCprt, &size);
     },
     false},
    {"get partial",
     [](Context* c, ProfileRecord* p) {
       uint8_t b[4];
       uint32_t size = 4;
       return ORX_GetPartialProfileTag(c, p, b, kCprt, 0, &size);
     },
     false},
    {"index",
     [](Context* c, ProfileRecord* p) {
       uint32_t index = 0;
       return ORX_GetIndexProfileTag(c, p, &index, nullptr);
     },
     false},
    {"set",
     [](Context* c, ProfileRecord* p) {
       const uint8_t b[6] = {};
       return ORX_SetProfileTag(c, p, b, kCprt, 6);
     },
     true},
    {"set partial",
     [](Context* c, ProfileRecord* p) {
       return ORX_SetPartialProfileTag(c, p, nullptr, kCprt, 0, 4);
     },
     true},
    {"reference",
     [](Context* c, ProfileRecord* p) { return ORX_SetProfileTagReference(c, p, kCprt, kWtpt); },
     true},
    {"remove", [](Context* c, ProfileRecord* p) { return ORX_RemoveProfileTag(c, p, kCprt); },
     true},
    {"set header",
     [](Context* c, ProfileRecord* p) {
       ProfileHeader header{};
       header.version = 0x02100000;
       return ORX_SetProfileInfo(c, p, &header);
     },
     true},
};

TEST_F(TagAccess, ReadOnlyProfilesRefuseWritersAndCreatedProfilesRefuseReaders) {
  for (const NamedOperation& op : kOperations) {
    SCOPED_TRACE(op.name);
    // Both profiles are opened anew for each operation, since a removal or a reference would
    // change what the next one finds.
    ProfileRecord* readOnly = Open(Source::kReadOnlyFile);
    EXPECT_EQ(op.run(ctx_, readOnly), op.writes ? ORX_ERR_ACCESS_MODE : ORX_OK);
    ProfileRecord* created = OpenNew(ORX_MODE_CREATE);
    // The created profile holds a copyright tag for those writers that need one.
    ASSERT_EQ(ORX_SetProfileTag(ctx_, created, nullptr, kCprt, 8), ORX_OK);
    EXPECT_EQ(op.run(ctx_, created), op.writes ? ORX_OK : ORX_ERR_ACCESS_MODE);
    EXPECT_EQ(op.run(ctx_, nullptr), ORX_ERR_MISSING_DATA);
    ExpectNoContext([&](Context* none) { return op.run(none, readOnly); });
  }
}

TEST_F(TagAccess, AFailedReallocationLeavesTheTagsAsTheyWere) {
  const Bytes big = OpaqueBody(9000, 4);
  struct Case {
    const char* name;
    std::function<OrxStatus(Context*, ProfileRecord*)> write;
  };
  const Case cases[] = {
      // The shared tag needs a private copy (room for it exists) and then grows (no room).
      {"grow a shared tag",
       [&](Context* c, ProfileRecord* p) {
         return ORX_SetPartialProfileTag(c, p, big.data(), kGTRC, 4, 9000);
       }},
      {"grow from the start",
       [&](Context* c, ProfileRecord* p) {
         return ORX_SetPartialProfileTag(c, p, big.data(), kCprt, 0, 9000);
       }},
      {"add a tag",
       [&](Context* c, ProfileRecord* p) {
         return ORX_SetPartialProfileTag(c, p, big.data(), kNew, 0, 9000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileRecord* profile = Open(Source::kReadWriteFile);
    const ProfileSnapshot before = Snapshot(profile);
    const uint32_t used = profile->dataUsed;
    // FailAt(1) makes the next allocation fail and FailAt(0) switches that off, so the repeated
    // write below runs undisturbed.
    ctx_.allocator().FailAt(1);
    EXPECT_EQ(c.write(ctx_, profile), ORX_ERR_REALLOC);
    ctx_.allocator().FailAt(0);
    EXPECT_TRUE(Snapshot(profile) == before);
    // The snapshot covers the header, the entries and the tag bytes but not this counter, so it is
    // checked by itself; a stale value would claim space that no tag uses.
    EXPECT_EQ(profile->dataUsed, used);
    EXPECT_EQ(c.write(ctx_, profile), ORX_OK) << "and the same write then succeeds";
    EXPECT_EQ(ReadTag(ctx_, profile, kRTRC), Native(kRTRC));
  }
  // A full table grows first; a failure there adds nothing.
  ProfileRecord* profile = OpenNew();
  for (uint32_t i = 0; i < 22; ++i) {
    ASSERT_EQ(ORX_SetProfileTag(ctx_, profile, nullptr, 0x42000000u + i, 4), ORX_OK);
  }
  const ProfileSnapshot full = Snapshot(profile);
  ctx_.allocator().FailAt(1);
  EXPECT_EQ(ORX_SetProfileTag(ctx_, profile, nullptr, kNew, 4), ORX_ERR_REALLOC);
  ctx_.allocator().FailAt(0);
  EXPECT_TRUE(Snapshot(profile) == full);
}

TEST_F(TagAccess, WritingThePrivateInformationTagRefreshesTheWriterVersion) {
  // Builds a tag from five native words followed by zeros, cut off at `size`. The writer version
  // is the fifth word, bytes 16 to 19, so a tag of 16 bytes ends just before it.
  auto record = [](uint32_t writer, uint32_t size) {
    Bytes tag(size, 0);
    const uint32_t words[5] = {Sig4("qtmI"), 0, size - 12, 0x01000000, writer};
    std::memcpy(tag.data(), words, std::min<size_t>(size, sizeof words));
    return tag;
  };
  const uint32_t kQtmI = Sig4("qtmI");
  struct Case {
    const char* name;
    uint32_t callerVersion, writer, size, offset;
    uint32_t writerAfter;
  };
  // A result of 7 means the field kept the marker set below. The caller's version makes no
  // difference: an older caller gets the writer version updated as well. What counts is that the
  // write starts at offset 0 and reaches the writer word.
  const Case cases[] = {
      {"new enough writer", 0x03010000, 0x01060000, 24, 0, 0x01060000},
      {"older writer", 0x03010000, 0x01050000, 24, 0, 0x01050000},
      {"older caller", 0x01050000, 0x01060000, 24, 0, 0x01060000},
      {"data too short to hold the writer version", 0x03010000, 0x01060000, 16, 0, 7},
      {"a write from inside the tag", 0x03010000, 0x01060000, 24, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileRecord* profile = OpenNew();
    profile->location.callerInterfaceVersion = c.callerVersion;
    profile->writerVersion = 7;
    profile->descCountRule = 5;
    // A new tag has to start at offset 0, so the write from inside needs an existing one. With 40
    // bytes there is room for 4 + 24 = 28 and the tag does not grow.
    if (c.offset != 0) {
      ASSERT_EQ(ORX_SetProfileTag(ctx_, profile, nullptr, kQtmI, 40), ORX_OK);
    }
    const Bytes tag = record(c.writer, c.size);
    ASSERT_EQ(ORX_SetPartialProfileTag(ctx_, profile, tag.data(), kQtmI, c.offset, c.size), ORX_OK);
    EXPECT_EQ(profile->writerVersion, c.writerAfter);
    // The description count rule stays as decided when the profile was opened.
    EXPECT_EQ(profile->descCountRule, 5u);
  }
  // Writes that fail change neither field.
  ProfileRecord* profile = OpenNew();
  profile->writerVersion = 7;
  profile->descCountRule = 5;
  Bytes large = record(0x01060000, 9000);
  ctx_.allocator().FailAt(1);
  EXPECT_EQ(ORX_SetPartialProfileTag(ctx_, profile, large.data(), kQtmI, 0, 9000), ORX_ERR_REALLOC);
  ctx_.allocator().FailAt(0);
  EXPECT_EQ(profile->writerVersion, 7u);
  EXPECT_EQ(profile->descCountRule, 5u);
  ProfileRecord* readOnly = Open(Source::kReadOnlyFile);
  // These values come from the open itself, not from markers, so they are noted before the refused
  // write and compared after it.
  const uint32_t writer = readOnly->writerVersion;
  const uint32_t rule = readOnly->descCountRule;
  EXPECT_EQ(ORX_SetPartialProfileTag(ctx_, readOnly, large.data(), kQtmI, 0, 24),
            ORX_ERR_ACCESS_MODE);
  EXPECT_EQ(readOnly->writerVersion, writer);
  EXPECT_EQ(readOnly->descCountRule, rule);
}

}  // namespace
}  // namespace orx::test
