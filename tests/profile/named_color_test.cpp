/*
 * Writes 'ncl2' tag bodies byte by byte, puts them in named-colour profiles, opens those through
 * the library and compares its lookups with the values that went in. Ncl2 makes the body and
 * NamedColorImage the profile around it, so a test picks counts, spaces and class before opening.
 * The parameterised tests run once read-only and once read-write, and their fixture expects the
 * shared context to hold no live blocks at teardown. Result records are filled with a marker
 * beforehand, which shows how many words a call wrote. The remaining tests cover argument errors,
 * installed colord profiles and allocation failures.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx::test;

namespace {

// A colour as a test states it and as Ncl2 stores it: name, three connection-space words, device
// words. The device vector need not match the body's coordinate count, since Ncl2 cuts it or pads
// it with zeros.
struct NamedColor {
  std::string name;
  std::array<uint16_t, 3> pcs;
  std::vector<uint16_t> device;
};

// Means "store the number of entries given". It therefore cannot be asked for as a stored count
// itself; a test that wants a huge count has to take another value, such as 0xFFFFFFFE.
constexpr uint32_t kAuto = 0xFFFFFFFF;

// An 'ncl2' body in file order; counts may be overridden to disagree with the entries.
std::vector<uint8_t> Ncl2(uint32_t deviceCount, const std::vector<NamedColor>& colors,
                          uint32_t colorCount = kAuto, uint32_t flags = 0,
                          const std::string& prefix = "", const std::string& suffix = "") {
  // The part before the entries is 84 bytes: signature, zero word, flags, colour count and
  // coordinate count at 4 bytes apiece, then two 32-byte fields. The colour count lies at offset
  // 12 and the coordinate count at 16.
  ByteWriter b;
  b.sig("ncl2").u32(0).u32(flags);
  b.u32(colorCount != kAuto ? colorCount : static_cast<uint32_t>(colors.size()));
  b.u32(deviceCount).field(prefix, 32).field(suffix, 32);
  for (const NamedColor& c : colors) {
    b.field(c.name, 32);
    for (uint16_t v : c.pcs) b.u16(v);
    // An entry takes 32 + 6 + 2 x deviceCount bytes whatever c.device holds. With deviceCount 3,
    // the fourth device word of "Red" is dropped and the entry is 44 bytes.
    for (uint32_t k = 0; k < deviceCount; ++k) b.u16(k < c.device.size() ? c.device[k] : 0);
  }
  return b;
}

IccProfile NamedColorImage(const std::vector<uint8_t>& ncl2, uint32_t colorSpace = Sig4("RGB "),
                         uint32_t connectionSpace = Sig4("Lab ")) {
  IccProfile image;
  image.deviceClass = Sig4("nmcl");
  image.colorSpace = colorSpace;
  image.connectionSpace = connectionSpace;
  image.Tag("ncl2", ncl2);
  return image;
}

// A full 32-byte name with zeros behind the text, because the lookup compares the whole field.
// Arrays of these lie back to back, so names[0].data() serves as a list of names at a stride of
// 32.
std::array<char, 32> Name(const std::string& s) {
  std::array<char, 32> n{};
  std::memcpy(n.data(), s.data(), std::min<size_t>(s.size(), 32));
  return n;
}

// The library numbers colours from 1 in stored order: Red is 1, Green 2, Blue 3. Four device words
// per colour let the same list serve bodies of three and of four coordinates.
const std::vector<NamedColor> kThree = {
    {"Red", {0x1111, 0x2222, 0x3333}, {0xFFFF, 0, 0, 0x0101}},
    {"Green", {0x4444, 0x5555, 0x6666}, {0, 0xFFFF, 0, 0x0202}},
    {"Blue", {0x7777, 0x8888, 0x9999}, {0, 0, 0xFFFF, 0x0303}},
};

// Differs from the values the tests store, so a word that still holds it was not written.
constexpr uint16_t kUntouched = 0xEEEE;

template <typename Record>
std::vector<Record> Untouched(size_t n) {
  Record r;
  std::fill(std::begin(r.channels), std::end(r.channels), kUntouched);
  return std::vector<Record>(n, r);
}

class NamedColors : public ::testing::TestWithParam<uint32_t> {
 protected:
  // Runs after the test body, when the profiles opened there as locals are already destroyed; a
  // block still live at this point was left behind by the library.
  void TearDown() override { EXPECT_EQ(ctx.liveBlocks(), 0u); }
  TestContext ctx;
};

INSTANTIATE_TEST_SUITE_P(Modes, NamedColors,
                         ::testing::Values(ORX_MODE_READ_ONLY, ORX_MODE_READ_WRITE));

}  // namespace

TEST_P(NamedColors, InfoNamesIndicesAndValues) {
  const IccProfile image = NamedColorImage(Ncl2(4, kThree, kAuto, 0x0A0B0C0D, "Pre ", " suf"));
  OpenedProfile p(ctx, image.Build(), GetParam());
  ASSERT_EQ(p.status(), ORX_OK);

  NamedProfileInfo info;
  ASSERT_EQ(ORX_GetNamedProfileInfo(ctx, p, &info), ORX_OK);
  EXPECT_EQ(info.vendorFlags, 0x0A0B0C0Du);
  EXPECT_EQ(info.colorCount, 3u);
  EXPECT_EQ(info.deviceCoordinateCount, 4u);
  EXPECT_EQ(std::string(info.prefix), "Pre ");
  EXPECT_EQ(std::string(info.suffix), " suf");

  // The order differs from the stored one, so a result that merely counted up 1, 2, 3 would fail.
  const std::array<char, 32> names[3] = {Name("Blue"), Name("Red"), Name("Green")};
  uint32_t indices[3] = {};
  ASSERT_EQ(ORX_ConvertColorNameToIndex(ctx, p, names[0].data(), indices, 3), ORX_OK);
  EXPECT_EQ(indices[0], 3u);
  EXPECT_EQ(indices[1], 1u);
  EXPECT_EQ(indices[2], 2u);
  std::array<char, 32> back[3];
  ASSERT_EQ(ORX_ConvertIndexToColorName(ctx, p, indices, back[0].data(), 3), ORX_OK);
  // Compares all 32 bytes, so the zeros behind the text must come back too.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back[i], names[i]);

  // RGB takes three device coordinates; words beyond the coordinates stay as they were.
  auto pcs = Untouched<ColorRecord>(3);
  auto device = Untouched<ColorRecord>(3);
  ASSERT_EQ(ORX_GetIndexNamedColorValue(ctx, p, indices, pcs.data(), device.data(), 3), ORX_OK);
  for (int i = 0; i < 3; ++i) {
    // Indices start at 1 and the vector at 0: index 3 for "Blue" is kThree[2].
    const NamedColor& c = kThree[indices[i] - 1];
    EXPECT_EQ(pcs[i].channels[0], c.pcs[0]);
    EXPECT_EQ(pcs[i].channels[1], c.pcs[1]);
    EXPECT_EQ(pcs[i].channels[2], c.pcs[2]);
    EXPECT_EQ(pcs[i].channels[3], kUntouched);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(device[i].channels[k], c.device[k]);
    EXPECT_EQ(device[i].channels[3], kUntouched);
  }
  auto extPcs = Untouched<ExtColorRecord>(3);
  auto extDevice = Untouched<ExtColorRecord>(3);
  ASSERT_EQ(ORX_GetNamedColorValueExt(ctx, p, names[0].data(), extPcs.data(), extDevice.data(), 3),
            ORX_OK);
  for (int i = 0; i < 3; ++i) {
    // Six bytes are the three words written. The wider record must start with the same values as
    // the 4-word one, and the loop below expects words 3 to 9 to be untouched.
    EXPECT_EQ(std::memcmp(extPcs[i].channels, pcs[i].channels, 6), 0);
    EXPECT_EQ(std::memcmp(extDevice[i].channels, device[i].channels, 6), 0);
    for (int k = 3; k < 10; ++k) {
      EXPECT_EQ(extPcs[i].channels[k], kUntouched);
      EXPECT_EQ(extDevice[i].channels[k], kUntouched);
    }
  }
  auto byName = Untouched<ColorRecord>(3);
  auto byNameDevice = Untouched<ColorRecord>(3);
  ASSERT_EQ(ORX_GetNamedColorValue(ctx, p, names[0].data(), byName.data(), byNameDevice.data(), 3),
            ORX_OK);
  // 24 bytes are three records of four 2-byte words, so the comparison includes the marker in each
  // fourth word: lookup by name must leave the same words alone as lookup by index.
  EXPECT_EQ(std::memcmp(byName.data(), pcs.data(), 24), 0);
  EXPECT_EQ(std::memcmp(byNameDevice.data(), device.data(), 24), 0);
  // A count of 0 does nothing.
  EXPECT_EQ(ORX_GetIndexNamedColorValue(ctx, p, nullptr, nullptr, nullptr, 0), ORX_OK);
}

TEST_P(NamedColors, UnknownNamesAndIndices) {
  OpenedProfile p(ctx, NamedColorImage(Ncl2(3, kThree)).Build(), GetParam());
  ASSERT_EQ(p.status(), ORX_OK);
  char name[32];
  // The two values just outside the valid range 1 to 3.
  const uint32_t bad[] = {0, 4};
  for (uint32_t index : bad) {
    EXPECT_EQ(ORX_ConvertIndexToColorName(ctx, p, &index, name, 1), ORX_ERR_COLOR_INDEX);
    ColorRecord pcs, device;
    EXPECT_EQ(ORX_GetIndexNamedColorValue(ctx, p, &index, &pcs, &device, 1), ORX_ERR_COLOR_INDEX);
  }
  const uint32_t last = 3;
  ASSERT_EQ(ORX_ConvertIndexToColorName(ctx, p, &last, name, 1), ORX_OK);
  EXPECT_EQ(std::string(name), "Blue");

  // Names are compared over all 32 bytes, past the terminator too.
  std::array<char, 32> trailing = Name("Red");
  // Bytes 3 to 31 of the field are zero in the stored name. As a C string this one still reads
  // "Red", yet the 'x' at byte 10 makes it a different name, and the output index must keep its
  // 99.
  trailing[10] = 'x';
  uint32_t index = 99;
  EXPECT_EQ(ORX_ConvertColorNameToIndex(ctx, p, trailing.data(), &index, 1), ORX_ERR_COLOR_NAME);
  EXPECT_EQ(index, 99u);

  // The first failure ends the call; what came before it is written.
  const std::array<char, 32> names[3] = {Name("Green"), Name("Mauve"), Name("Red")};
  // "Green" is found and gives 2, "Mauve" ends the call, and "Red" is not reached although it
  // exists, so the 77 in its slot survives.
  uint32_t indices[3] = {0, 0, 77};
  EXPECT_EQ(ORX_ConvertColorNameToIndex(ctx, p, names[0].data(), indices, 3), ORX_ERR_COLOR_NAME);
  EXPECT_EQ(indices[0], 2u);
  EXPECT_EQ(indices[2], 77u);
  auto pcs = Untouched<ColorRecord>(3);
  auto device = Untouched<ColorRecord>(3);
  EXPECT_EQ(ORX_GetNamedColorValue(ctx, p, names[0].data(), pcs.data(), device.data(), 3),
            ORX_ERR_COLOR_NAME);
  // 0x4444 is the first connection-space word of "Green", delivered before the failure at the
  // second name.
  EXPECT_EQ(pcs[0].channels[0], 0x4444);
  EXPECT_EQ(pcs[2].channels[0], kUntouched);
}

// Device coordinates copied by device space, for records of 4 and of 10 words.
TEST_P(NamedColors, DeviceSpacesUpToTenChannels) {
  // The words are 0x0100, 0x0200 up to 0x0A00, all different, so a coordinate copied to the wrong
  // place shows.
  std::vector<uint16_t> ten;
  for (uint16_t k = 0; k < 10; ++k) ten.push_back(static_cast<uint16_t>(0x100 * (k + 1)));
  const std::vector<NamedColor> one = {{"Ten", {1, 2, 3}, ten}};
  // A count gives the number of leading device words the call must write; it is 0 where the space
  // is refused, and then the whole device record must keep its marker. The digit in front of CLR
  // is hexadecimal: 'ACLR' has 10 channels and just fills the wide record, while 'BCLR' has 11 and
  // is refused by both forms.
  struct Case {
    const char space[5];
    OrxStatus plain;
    uint32_t plainCount;
    OrxStatus ext;
    uint32_t extCount;
  } cases[] = {
      {"RGB ", ORX_OK, 3, ORX_OK, 3},
      {"CMY ", ORX_OK, 3, ORX_OK, 3},
      {"3CLR", ORX_OK, 3, ORX_OK, 3},
      {"CMYK", ORX_OK, 4, ORX_OK, 4},
      {"4CLR", ORX_OK, 4, ORX_OK, 4},
      {"5CLR", ORX_ERR_NOT_SUPPORTED, 0, ORX_OK, 5},
      {"6CLR", ORX_ERR_NOT_SUPPORTED, 0, ORX_OK, 6},
      {"9CLR", ORX_ERR_NOT_SUPPORTED, 0, ORX_OK, 9},
      {"ACLR", ORX_ERR_NOT_SUPPORTED, 0, ORX_OK, 10},
      {"GRAY", ORX_ERR_NOT_SUPPORTED, 0, ORX_ERR_NOT_SUPPORTED, 0},
      {"Lab ", ORX_ERR_NOT_SUPPORTED, 0, ORX_ERR_NOT_SUPPORTED, 0},
      {"BCLR", ORX_ERR_NOT_SUPPORTED, 0, ORX_ERR_NOT_SUPPORTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    OpenedProfile p(ctx, NamedColorImage(Ncl2(10, one), Sig4(c.space)).Build(), GetParam());
    ASSERT_EQ(p.status(), ORX_OK);
    const uint32_t index = 1;
    auto pcs = Untouched<ColorRecord>(1);
    auto device = Untouched<ColorRecord>(1);
    EXPECT_EQ(ORX_GetIndexNamedColorValue(ctx, p, &index, pcs.data(), device.data(), 1), c.plain);
    auto extPcs = Untouched<ExtColorRecord>(1);
    auto extDevice = Untouched<ExtColorRecord>(1);
    EXPECT_EQ(ORX_GetIndexNamedColorValueExt(ctx, p, &index, extPcs.data(), extDevice.data(), 1),
              c.ext);
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(device[0].channels[k], k < c.plainCount ? ten[k] : kUntouched);
    }
    for (uint32_t k = 0; k < 10; ++k) {
      EXPECT_EQ(extDevice[0].channels[k], k < c.extCount ? ten[k] : kUntouched);
    }
    if (c.ext == ORX_OK) {
      // The third connection-space word of the entry {1, 2, 3}: these values arrive along with the
      // device words, whichever space those are in.
      EXPECT_EQ(extPcs[0].channels[2], 3);
    }
  }

  // Fewer stored device coordinates than the space needs: 1020.
  OpenedProfile shortEntries(ctx, NamedColorImage(Ncl2(3, one), Sig4("CMYK")).Build(), GetParam());
  const uint32_t index = 1;
  ColorRecord pcs, device;
  EXPECT_EQ(ORX_GetIndexNamedColorValue(ctx, shortEntries, &index, &pcs, &device, 1),
            ORX_ERR_BAD_PROFILE);
  // A connection space other than Lab and XYZ: 1430; XYZ values are copied as stored.
  OpenedProfile luv(ctx, NamedColorImage(Ncl2(3, one), Sig4("RGB "), Sig4("Luv ")).Build(),
                    GetParam());
  EXPECT_EQ(ORX_GetIndexNamedColorValue(ctx, luv, &index, &pcs, &device, 1),
            ORX_ERR_NOT_SUPPORTED);
  OpenedProfile xyz(ctx, NamedColorImage(Ncl2(3, one), Sig4("RGB "), Sig4("XYZ ")).Build(),
                    GetParam());
  ASSERT_EQ(ORX_GetIndexNamedColorValue(ctx, xyz, &index, &pcs, &device, 1), ORX_OK);
  EXPECT_EQ(pcs.channels[0], 1);
  EXPECT_EQ(pcs.channels[2], 3);
}

// Profiles and tags that the operations refuse, each answered by all of them alike.
TEST_P(NamedColors, RefusedProfilesAndTags) {
  // The tag in this image is well formed, so the device class alone must cause the refusal.
  IccProfile monitor = NamedColorImage(Ncl2(3, kThree));
  monitor.deviceClass = Sig4("mntr");
  IccProfile noTag;
  noTag.deviceClass = Sig4("nmcl");
  noTag.Tag("desc", DescBody("none"));
  // 104 bytes, longer than the 84 a body needs at least, so the type and not the length decides.
  // The next one has the right type but ends at 4 + 76 = 80 bytes.
  ByteWriter ncol;
  ncol.sig("ncol").zeros(100);
  ByteWriter shortTag;
  shortTag.sig("ncl2").zeros(76);
  // One entry of d = 0x7FFFFFED coordinates takes 2^32 bytes: a 32-bit size would wrap to 0.
  const std::vector<uint8_t> wrapping = Ncl2(0x7FFFFFEDu, {}, 1);
  // An entry would take 2^33 + 36 bytes, and 2^32 - 2 of them pass 2^64, so the product does not
  // fit 64 bits either. The entry list stays empty because the writer would otherwise loop over
  // the huge coordinate count.
  const std::vector<uint8_t> huge = Ncl2(0xFFFFFFFFu, {}, 0xFFFFFFFEu);
  // Three entries of 44 bytes end at 84 + 132 = 216, while a count of 4 needs 260.
  const std::vector<uint8_t> countPastEntries = Ncl2(3, kThree, 4);
  struct Case {
    const char* name;
    IccProfile image;
    OrxStatus expected;
  } cases[] = {
      {"monitor class", monitor, ORX_ERR_BAD_PROFILE},
      {"no ncl2 tag", noTag, ORX_ERR_TAG_NOT_FOUND},
      {"wrong type", NamedColorImage(ncol), ORX_ERR_BAD_PROFILE},
      {"under 84 bytes", NamedColorImage(shortTag), ORX_ERR_TAG_TOO_SHORT},
      {"32-bit size wraps", NamedColorImage(wrapping), ORX_ERR_TAG_TOO_SHORT},
      {"huge counts", NamedColorImage(huge), ORX_ERR_TAG_TOO_SHORT},
      {"count past the entries", NamedColorImage(countPastEntries), ORX_ERR_TAG_TOO_SHORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedProfile p(ctx, c.image.Build(), GetParam());
    // Opening must succeed for every case; the refusal belongs to the named-colour calls.
    ASSERT_EQ(p.status(), ORX_OK);
    NamedProfileInfo info;
    // Index 1 and the name "Red" exist in kThree, so the expected status cannot come from the
    // arguments.
    const uint32_t index = 1;
    const std::array<char, 32> name = Name("Red");
    uint32_t found = 0;
    char back[32];
    ColorRecord pcs, device;
    ExtColorRecord extPcs, extDevice;
    EXPECT_EQ(ORX_GetNamedProfileInfo(ctx, p, &info), c.expected);
    EXPECT_EQ(ORX_ConvertColorNameToIndex(ctx, p, name.data(), &found, 1), c.expected);
    EXPECT_EQ(ORX_ConvertIndexToColorName(ctx, p, &index, back, 1), c.expected);
    EXPECT_EQ(ORX_GetIndexNamedColorValue(ctx, p, &index, &pcs, &device, 1), c.expected);
    EXPECT_EQ(ORX_GetIndexNamedColorValueExt(ctx, p, &index, &extPcs, &extDevice, 1), c.expected);
    EXPECT_EQ(ORX_GetNamedColorValue(ctx, p, name.data(), &pcs, &device, 1), c.expected);
    EXPECT_EQ(ORX_GetNamedColorValueExt(ctx, p, name.data(), &extPcs, &extDevice, 1), c.expected);
  }
}

TEST(NamedColorArguments, ContextProfileAndMode) {
  TestContext ctx;
  NamedProfileInfo info;
  const std::vector<uint8_t> image = NamedColorImage(Ncl2(3, kThree)).Build();
  {
    // The image holds a valid 'ncl2' tag, yet a profile opened in create mode must answer with an
    // access error. The inner scope ends this profile before the next one is opened.
    OpenedProfile created(ctx, ImageLocation(image), ORX_MODE_CREATE);
    ASSERT_EQ(created.status(), ORX_OK);
    EXPECT_EQ(ORX_GetNamedProfileInfo(ctx, created, &info), ORX_ERR_ACCESS_MODE);
  }
  OpenedProfile p(ctx, ImageLocation(image), ORX_MODE_READ_ONLY);
  ExpectNoContext([&](Context* none) { return ORX_GetNamedProfileInfo(none, p, &info); });
  EXPECT_EQ(ORX_GetNamedProfileInfo(ctx, nullptr, &info), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(ORX_GetNamedProfileInfo(ctx, p, nullptr), ORX_ERR_BAD_ARGUMENT);
  uint32_t index = 0;
  EXPECT_EQ(ORX_ConvertColorNameToIndex(ctx, p, nullptr, &index, 1), ORX_ERR_BAD_ARGUMENT);
  // This form takes no context and must give the same answer.
  EXPECT_EQ(ORXGetNamedProfileInfo(p, &info), ORX_OK);
  EXPECT_EQ(info.colorCount, 3u);
}

// More colours than a signed 16-bit count holds, converted at opening (read-write) or on
// each read (read-only).
TEST_P(NamedColors, ListOfMoreThan32767Colors) {
  constexpr uint32_t kCount = 40000;
  // The second word wraps at 16 bits from colour 9363 on, where 9363 x 7 + 1 = 65542 becomes 6.
  // The test computes its expected values with the same function, so the wrap does not matter.
  auto pcsOf = [](uint32_t i) {
    return std::array<uint16_t, 3>{static_cast<uint16_t>(i), static_cast<uint16_t>(i * 7 + 1),
                                   static_cast<uint16_t>(0xFFFF - i)};
  };
  auto nameOf = [](uint32_t i) {
    char n[32];
    std::snprintf(n, sizeof n, "Colour %05u", i);
    return std::string(n);
  };
  std::vector<NamedColor> colors;
  for (uint32_t i = 1; i <= kCount; ++i) {
    // The first two device words together hold the index: 40000 is stored as 156 and 40000, and
    // its third word is 40000 % 251 = 91. An entry read from the wrong position therefore shows.
    colors.push_back({nameOf(i), pcsOf(i), {static_cast<uint16_t>(i >> 8), static_cast<uint16_t>(i),
                                            static_cast<uint16_t>(i % 251), 0x1234}});
  }
  OpenedProfile p(ctx, NamedColorImage(Ncl2(4, colors), Sig4("CMYK")).Build(), GetParam());
  ASSERT_EQ(p.status(), ORX_OK);
  NamedProfileInfo info;
  ASSERT_EQ(ORX_GetNamedProfileInfo(ctx, p, &info), ORX_OK);
  EXPECT_EQ(info.colorCount, kCount);

  // Both ends of the list and the values around 32767, where an index kept in a signed 16-bit
  // number would turn negative.
  const uint32_t indices[] = {1, 32767, 32768, 32769, 39999, 40000};
  constexpr size_t n = std::size(indices);
  std::vector<ColorRecord> pcs(n), device(n);
  ASSERT_EQ(ORX_GetIndexNamedColorValue(ctx, p, indices, pcs.data(), device.data(), n), ORX_OK);
  std::array<char, 32> names[n];
  ASSERT_EQ(ORX_ConvertIndexToColorName(ctx, p, indices, names[0].data(), n), ORX_OK);
  uint32_t back[n] = {};
  ASSERT_EQ(ORX_ConvertColorNameToIndex(ctx, p, names[0].data(), back, n), ORX_OK);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = indices[i];
    SCOPED_TRACE(c);
    EXPECT_EQ(std::string(names[i].data()), nameOf(c));
    EXPECT_EQ(back[i], c);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pcs[i].channels[k], pcsOf(c)[k]);
    EXPECT_EQ(device[i].channels[0], c >> 8);
    EXPECT_EQ(device[i].channels[1], static_cast<uint16_t>(c));
    EXPECT_EQ(device[i].channels[2], c % 251);
    EXPECT_EQ(device[i].channels[3], 0x1234);
  }
}

// colord's named-colour profiles (device space 'Lab ', which no record form takes).
TEST(NamedColorRealProfiles, ColordListsAgreeWithTheStoredBytes) {
  TestContext ctx;
  size_t checked = 0;
  for (const char* path : {"/usr/share/color/icc/colord/x11-colors.icc",
                           "/usr/share/color/icc/colord/Crayons.icc"}) {
    const Bytes file = ReadFileBytes(path);
    if (file.empty()) continue;
    size_t ncl2 = 0;
    // Parses the tag table independently of the library: the count is at 128, and 12-byte entries
    // start at 132 with the offset in their second word. An offset of 0 can stand for "not found"
    // because the header lies there.
    for (uint32_t i = 0; i < GetBe32(file, 128); ++i) {
      if (GetBe32(file, 132 + 12 * i) == Sig4("ncl2")) ncl2 = GetBe32(file, 136 + 12 * i);
    }
    ASSERT_NE(ncl2, 0u) << path;
    const uint32_t count = GetBe32(file, ncl2 + 12);
    const uint32_t d = GetBe32(file, ncl2 + 16);
    // The kind stays 0, which the open treats as a file name in u.name.
    ProfileLocation location{};
    location.recordVersion = 0x02000000;
    location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
    std::strcpy(location.u.name, path);
    OpenedProfile p(ctx, location, ORX_MODE_READ_ONLY);
    ASSERT_EQ(p.status(), ORX_OK);
    NamedProfileInfo info;
    ASSERT_EQ(ORX_GetNamedProfileInfo(ctx, p, &info), ORX_OK);
    EXPECT_EQ(info.colorCount, count);
    EXPECT_EQ(info.deviceCoordinateCount, d);
    std::vector<uint32_t> indices(count);
    for (uint32_t i = 0; i < count; ++i) indices[i] = i + 1;
    std::vector<char> names(32 * count);
    ASSERT_EQ(ORX_ConvertIndexToColorName(ctx, p, indices.data(), names.data(), count), ORX_OK);
    for (uint32_t i = 0; i < count; ++i) {
      // The same layout that Ncl2 writes: 84 bytes, then entries of 38 + 2 x d bytes, with the
      // name in the first 32.
      const size_t entry = ncl2 + 84 + i * (38 + 2 * d);
      EXPECT_EQ(std::memcmp(names.data() + 32 * i, file.data() + entry, 32), 0) << i;
    }
    ColorRecord pcs, device;
    EXPECT_EQ(ORX_GetIndexNamedColorValue(ctx, p, indices.data(), &pcs, &device, 1),
              ORX_ERR_NOT_SUPPORTED);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "colord-data is not installed";
}

TEST(NamedColorCleanup, AllocationFailuresLeaveNothing) {
  TestContext ctx;
  const std::vector<uint8_t> image = NamedColorImage(Ncl2(3, kThree)).Build();
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) -> OrxStatus {
    ProfileLocation location = ImageLocation(image);
    ProfileRecord* profile = nullptr;
    OrxStatus status = ORX_OpenProfile(c, &location, &profile, ORX_MODE_READ_ONLY);
    if (status != ORX_OK) return status;
    const std::array<char, 32> name = Name("Green");
    ExtColorRecord pcs, device;
    status = ORX_GetNamedColorValueExt(c, profile, name.data(), &pcs, &device, 1);
    // The profile is closed whether or not the lookup succeeded, since its blocks would otherwise
    // count as leaked when an allocation fails inside the lookup.
    ORX_CloseProfile(c, profile);
    return status;
  });
}
