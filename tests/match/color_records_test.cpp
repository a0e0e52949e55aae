// Colour records to working records and back, check bytes, the float buffer and the choice of
// record form and scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "match/color_records.h"
#include "match/pixmap.h"
#include "record/xform.h"

using namespace orx;

namespace {

// Filler for words that a call should leave alone. As an 8-bit slot it would read 170 and no table
// row expects that, so a value taken from the wrong word shows up as a mismatch.
constexpr uint16_t kUntouched = 0xAAAA;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Puts the tested word in channel 0 and filler in the other three, because a gray record uses one
// word only.
ColorRecord Gray(uint16_t w) { return ColorRecord{{w, kUntouched, kUntouched, kUntouched}}; }

}  // namespace

// Sends one gray word through an unpack and its matching pack. Unpacking drops low bits and
// packing refills them by repeating the high ones, so full scale returns as 65535 while most words
// come back changed. On the 8-bit scale 0x8000 >> 8 is 128 and 128 * 257 is 32896; on the 11-bit
// scale 0x8000 >> 5 is 1024 and (1024 << 5) | (1024 >> 6) is 32784.
TEST(ColorRecords, WordsToSlotsAndBackOnEachScale) {
  struct Case {
    const char* scale;
    ColorMoveFn unpack;
    ColorMoveFn pack;
    // Must agree with the functions in the row: it selects the byte-slot buffer, and the void
    // pointers give the compiler no way to catch a mismatch.
    bool packed;
    uint16_t word;
    uint16_t slot;
    uint16_t back;
  };
  // The words 255 and 31 are the largest that still give slot 0 on their scales, which pins
  // truncation rather than rounding. 0x80FF checks the same thing for the ten-word record: it
  // gives 128, not 129.
  const Case cases[] = {
      {"8-bit", &UnpackColorsTo8, &PackColorsFrom8, false, 0x8000, 128, 32896},
      {"8-bit", &UnpackColorsTo8, &PackColorsFrom8, false, 65535, 255, 65535},
      {"8-bit", &UnpackColorsTo8, &PackColorsFrom8, false, 255, 0, 0},
      {"11-bit", &UnpackColorsTo11, &PackColorsFrom11, false, 65535, 2047, 65535},
      {"11-bit", &UnpackColorsTo11, &PackColorsFrom11, false, 0x8000, 1024, 32784},
      {"11-bit", &UnpackColorsTo11, &PackColorsFrom11, false, 31, 0, 0},
      {"packed", &UnpackColorsToPacked8, &PackColorsFromPacked8, true, 0x8000, 128, 32896},
      {"packed", &UnpackColorsToPacked8, &PackColorsFromPacked8, true, 65535, 255, 65535},
      {"ext 8-bit", &UnpackExtColorsTo8, &PackExtColorsFrom8, false, 0x80FF, 128, 32896},
      {"ext 11-bit", &UnpackExtColorsTo11, &PackExtColorsFrom11, false, 65535, 2047, 65535},
      {"ext packed", &UnpackExtColorsToPacked8, &PackExtColorsFromPacked8, true, 0x8000, 128,
       32896},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " word " << c.word);
    // The record type is worked out from the unpack function, not stored in the row. A row using
    // another ten-word function has to be added to this test too, or the function would be handed
    // the four-word record.
    const bool ext = c.unpack == &UnpackExtColorsTo8 || c.unpack == &UnpackExtColorsTo11 ||
                     c.unpack == &UnpackExtColorsToPacked8;
    ColorRecord in = Gray(c.word);
    ExtColorRecord extIn{};
    extIn.channels[0] = c.word;
    const void* source = ext ? static_cast<const void*>(&extIn) : &in;
    WorkPixel4 slots{};
    PackedWorkPixel4 bytes{};
    void* working = c.packed ? static_cast<void*>(&bytes) : &slots;
    ASSERT_EQ(c.unpack(source, working, 1, icc::kSpaceGray), ORX_OK);
    // A gray value lands in the last of the four slots, not the first.
    EXPECT_EQ(c.packed ? bytes.slot[3] : slots.slot[3], c.slot);

    ColorRecord out = Gray(0);
    ExtColorRecord extOut{};
    void* destination = ext ? static_cast<void*>(&extOut) : &out;
    ASSERT_EQ(c.pack(working, destination, 1, icc::kSpaceGray), ORX_OK);
    EXPECT_EQ(ext ? extOut.channels[0] : out.channels[0], c.back);
  }
}

// Float input is clamped to 0..1 before scaling, and NaN counts as 0. 0.5 comes out as 128 and
// 1024, the upper half of each scale, and the packed form must match the plain 8-bit one.
TEST(ColorRecords, FloatsToSlotsAndBack) {
  struct Case {
    float value;
    uint16_t slot8;
    uint16_t slot11;
  };
  const Case cases[] = {{1.5f, 255, 2047}, {1.0f, 255, 2047}, {-0.2f, 0, 0},
                        {0.5f, 128, 1024}, {kNaN, 0, 0},      {0.0f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "float " << c.value);
    // The 7s are out of range and would clamp to full scale, so reading the wrong channel would
    // show up in the rows that expect less.
    const FloatColorRecord in{{c.value, 7, 7, 7, 7}};
    WorkPixel4 w8{}, w11{};
    PackedWorkPixel4 packed{};
    ASSERT_EQ(UnpackExtColorsTo8(&in, &w8, 1, space::kFloat1), ORX_OK);
    ASSERT_EQ(UnpackExtColorsTo11(&in, &w11, 1, space::kFloat1), ORX_OK);
    ASSERT_EQ(UnpackExtColorsToPacked8(&in, &packed, 1, space::kFloat1), ORX_OK);
    EXPECT_EQ(w8.slot[3], c.slot8);
    EXPECT_EQ(w11.slot[3], c.slot11);
    EXPECT_EQ(packed.slot[3], c.slot8);
  }

  struct Back {
    ColorMoveFn pack;
    uint16_t slot;
    float value;
  };
  // Packed floats match the 16-bit word divided by 65535. Slot 1024 widens to 32784 first, so the
  // result is 32784 / 65535 and not 1024 / 2047. Slot 51 gives 51 * 257 / 65535, which is 0.2.
  const Back backs[] = {
      {&PackExtColorsFrom8, 255, 1.0f},
      {&PackExtColorsFrom8, 51, 0.2f},
      {&PackExtColorsFrom11, 2047, 1.0f},
      {&PackExtColorsFrom11, 1024, static_cast<float>(32784 / 65535.0)},
      {&PackExtColorsFrom11, 0, 0.0f},
  };
  for (const Back& b : backs) {
    WorkPixel4 w{};
    w.slot[3] = b.slot;
    FloatColorRecord out{{9, 9, 9, 9, 9}};
    ASSERT_EQ(b.pack(&w, &out, 1, space::kFloat1), ORX_OK);
    EXPECT_EQ(out.channels[0], b.value) << "slot " << b.slot;
    EXPECT_EQ(out.channels[1], 9.0f);  // beyond the record's one channel
  }
  PackedWorkPixel4 packed{{0, 0, 0, 255}};
  FloatColorRecord out{};
  ASSERT_EQ(PackExtColorsFromPacked8(&packed, &out, 1, space::kFloat1), ORX_OK);
  EXPECT_EQ(out.channels[0], 1.0f);
}

// Which words and slots each colour space uses, and what packing leaves in the other words.
TEST(ColorRecords, PlacementFollowsTheColorSpace) {
  // Unpacking and packing are checked separately against each row, so a placement error made the
  // same way in both directions can't cancel out.
  struct Case {
    uint32_t space;
    uint16_t slots[4];   // after unpacking words 0x0100, 0x0200, 0x0300, 0x0400
    uint16_t words[4];   // after packing slots 10, 20, 30, 40 over kUntouched
  };
  constexpr uint16_t U = kUntouched;
  constexpr uint16_t K = 0xFFFF;  // slot left as it was
  // Three-channel colours sit in slots 1 to 3 and leave slot 0 alone; four-channel colours fill
  // all four. Packing differs in word 3: RGB, Lab and '3CLR' set it to 0, while XYZ leaves it as
  // it was. Each expected word is an 8-bit slot times 257.
  const Case cases[] = {
      {icc::kSpaceGray, {K, K, K, 1}, {40 * 257, U, U, U}},
      {icc::kSpaceRgb, {K, 1, 2, 3}, {20 * 257, 30 * 257, 40 * 257, 0}},
      {icc::kSpaceLab, {K, 1, 2, 3}, {20 * 257, 30 * 257, 40 * 257, 0}},
      {Sig("3CLR"), {K, 1, 2, 3}, {20 * 257, 30 * 257, 40 * 257, 0}},
      {icc::kSpaceXyz, {K, 1, 2, 3}, {20 * 257, 30 * 257, 40 * 257, U}},
      {icc::kSpaceCmyk, {1, 2, 3, 4}, {10 * 257, 20 * 257, 30 * 257, 40 * 257}},
      {Sig("4CLR"), {1, 2, 3, 4}, {10 * 257, 20 * 257, 30 * 257, 40 * 257}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.space);
    ExtColorRecord in{};
    // Word i carries i + 1 in its high byte, so the unpacked slot value tells which word it came
    // from.
    for (int i = 0; i < 10; ++i) in.channels[i] = static_cast<uint16_t>((i + 1) << 8);
    // No 8-bit unpack can yield 0xFFFF, so a slot still holding it was not written.
    WorkPixel4 w{{K, K, K, K}};
    ASSERT_EQ(UnpackExtColorsTo8(&in, &w, 1, c.space), ORX_OK);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(w.slot[s], c.slots[s]) << "slot " << s;

    const WorkPixel4 result{{10, 20, 30, 40}};
    ColorRecord out{{U, U, U, U}};
    ExtColorRecord extOut;
    for (uint16_t& word : extOut.channels) word = U;
    // The four-word and ten-word records must get the same first four words from the same slots.
    ASSERT_EQ(PackColorsFrom8(&result, &out, 1, c.space), ORX_OK);
    ASSERT_EQ(PackExtColorsFrom8(&result, &extOut, 1, c.space), ORX_OK);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(out.channels[i], c.words[i]) << "word " << i;
      EXPECT_EQ(extOut.channels[i], c.words[i]) << "ext word " << i;
    }
    for (int i = 4; i < 10; ++i) EXPECT_EQ(extOut.channels[i], U) << "ext word " << i;
  }

  // Float arrays touch only their channels.
  const FloatColorRecord in{{0.0f, 0.2f, 1.0f, 0.6f, 0.8f}};
  WorkPixel4 w{{7, 7, 7, 7}};
  ASSERT_EQ(UnpackExtColorsTo8(&in, &w, 1, space::kFloat3), ORX_OK);
  EXPECT_EQ(w.slot[0], 7);
  EXPECT_EQ(w.slot[1], 0);
  EXPECT_EQ(w.slot[2], 51);
  EXPECT_EQ(w.slot[3], 255);
  // Now all four slots are written: 0, 51, 255, 153. The fifth float, 0.8, would give 204 and must
  // not appear. The pack below depends on these slot values.
  ASSERT_EQ(UnpackExtColorsTo8(&in, &w, 1, space::kFloat4), ORX_OK);
  EXPECT_EQ(w.slot[3], 153);
  FloatColorRecord out{{9, 9, 9, 9, 9}};
  // Takes slots 1 to 3, so channel 0 comes from slot 1 (51) and channel 2 from slot 3 (153).
  ASSERT_EQ(PackExtColorsFrom8(&w, &out, 1, space::kFloat3), ORX_OK);
  EXPECT_EQ(out.channels[0], 51 / 255.0f);
  EXPECT_EQ(out.channels[2], 153 / 255.0f);
  EXPECT_EQ(out.channels[3], 9.0f);
  EXPECT_EQ(out.channels[4], 9.0f);
}

// Colours of n channels are aligned to the end of the ten slots: channel 0 goes to slot 10 - n and
// the last channel always to slot 9.
TEST(ColorRecords, TenSlotRecordsTakeFiveToTenChannels) {
  ExtColorRecord in;
  for (int i = 0; i < 10; ++i) in.channels[i] = static_cast<uint16_t>((i + 1) << 8);
  for (int n = 5; n <= 10; ++n) {
    // The channel count is a hexadecimal digit in the signature, so ten channels is 'ACLR'.
    const char name[5] = {static_cast<char>(n == 10 ? 'A' : '0' + n), 'C', 'L', 'R', 0};
    SCOPED_TRACE(name);
    WorkPixel10 w;
    for (uint16_t& s : w.slot) s = 0xFFFF;
    ASSERT_EQ(UnpackExtColorsTo8Wide(&in, &w, 1, Sig(name)), ORX_OK);
    for (int s = 0; s < 10; ++s) {
      // With n = 6, slots 0 to 3 keep 0xFFFF, slot 4 holds 1 and slot 9 holds 6.
      EXPECT_EQ(w.slot[s], s < 10 - n ? 0xFFFF : s - (10 - n) + 1) << "slot " << s;
    }
    ExtColorRecord out;
    for (uint16_t& word : out.channels) word = kUntouched;
    ASSERT_EQ(PackExtColorsFrom8Wide(&w, &out, 1, Sig(name)), ORX_OK);
    for (int i = 0; i < 10; ++i) {
      // Words past the channel count stay as they were; unlike four-slot RGB, nothing is zeroed
      // after the last channel.
      EXPECT_EQ(out.channels[i], i < n ? (i + 1) * 257 : kUntouched) << "word " << i;
    }
  }
  // The 11-bit and packed forms place the same way.
  WorkPixel10 w11{};
  PackedWorkPixel10 packed{};
  ASSERT_EQ(UnpackExtColorsTo11Wide(&in, &w11, 1, Sig("6CLR")), ORX_OK);
  ASSERT_EQ(UnpackExtColorsToPacked8Wide(&in, &packed, 1, Sig("6CLR")), ORX_OK);
  EXPECT_EQ(w11.slot[4], 0x100 >> 5);
  EXPECT_EQ(w11.slot[9], 0x600 >> 5);
  EXPECT_EQ(packed.slot[4], 1);
  EXPECT_EQ(packed.slot[9], 6);
  ExtColorRecord out{};
  ASSERT_EQ(PackExtColorsFrom11Wide(&w11, &out, 1, Sig("6CLR")), ORX_OK);
  // Word 5 held 0x600, which is slot value 48 on the 11-bit scale. It packs to 1536, since 48 >> 6
  // adds nothing.
  EXPECT_EQ(out.channels[5], (48 << 5) | (48 >> 6));
  ASSERT_EQ(PackExtColorsFromPacked8Wide(&packed, &out, 1, Sig("6CLR")), ORX_OK);
  EXPECT_EQ(out.channels[5], 6 * 257);

  // Only '5CLR' to 'ACLR' have ten-slot placements.
  for (uint32_t space : {icc::kSpaceCmyk, icc::kSpaceRgb, Sig("BCLR"), Sig("4CLR")}) {
    ExtColorRecord untouched{};
    EXPECT_EQ(UnpackExtColorsTo8Wide(&in, &w11, 1, space), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(PackExtColorsFrom11Wide(&w11, &untouched, 1, space), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(PackExtColorsFromPacked8Wide(&packed, &untouched, 1, space), ORX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(untouched.channels[0], 0);
  }
}

// Each scale reduces slot 3 to a byte its own way. The 8-bit form keeps the low byte, so 0x1FF
// gives 0xFF and 1024 gives 0. The 11-bit form shifts right by 3, so 0x1FF gives 0x3F, 1024 gives
// 0x80 and 7 gives 0. The packed form copies the byte.
TEST(ColorRecords, CheckBytesComeFromSlotThree) {
  const WorkPixel4 slots[] = {{{9, 9, 9, 0}}, {{9, 9, 9, 0x1FF}}, {{9, 9, 9, 1024}},
                              {{9, 9, 9, 2047}}, {{9, 9, 9, 7}}};
  const PackedWorkPixel4 packed[] = {{{9, 9, 9, 0}}, {{9, 9, 9, 200}}, {{9, 9, 9, 255}}};
  uint8_t out[5] = {};
  ASSERT_EQ(ExtractCheckResults8(slots, out, 5), ORX_OK);
  // The length is passed explicitly because the expected bytes include zeros, which would end a
  // string comparison early.
  EXPECT_EQ(std::memcmp(out, "\x00\xFF\x00\xFF\x07", 5), 0);
  ASSERT_EQ(ExtractCheckResults11(slots, out, 5), ORX_OK);
  EXPECT_EQ(std::memcmp(out, "\x00\x3F\x80\xFF\x00", 5), 0);
  ASSERT_EQ(ExtractCheckResultsPacked8(packed, out, 3), ORX_OK);
  EXPECT_EQ(std::memcmp(out, "\x00\xC8\xFF", 3), 0);
  // A count of 0 writes nothing.
  out[0] = 0x55;
  // Starts at the 0x1FF slot, which would write 0xFF if the count were ignored.
  ASSERT_EQ(ExtractCheckResults8(slots + 1, out, 0), ORX_OK);
  EXPECT_EQ(out[0], 0x55);
}

TEST(ColorRecords, FloatBufferRoundTripIsLimitedToTheOutputScale) {
  // Going to float applies no scaling or limit: slot values are carried over as they are, even
  // 65535.
  const WorkPixel4 slots{{0, 255, 2047, 65535}};
  FloatWorkPixel4 floats{};
  ConvertPixelsToFloat4(&slots, &floats, 1);
  EXPECT_EQ(floats.slot[0], 0.0f);
  EXPECT_EQ(floats.slot[1], 255.0f);
  EXPECT_EQ(floats.slot[2], 2047.0f);
  EXPECT_EQ(floats.slot[3], 65535.0f);

  struct Case {
    float value;
    uint16_t limit;
    uint16_t slot;
  };
  // Values round half up, then stop at the limit: 254.5 gives 255 and 254.49 gives 254. 255.5
  // gives 255 under limit 255 but 256 under limit 2047. Negatives and NaN give 0. The limit also
  // matters for 1e9, because converting a float beyond the integer type's range is undefined in
  // C++.
  const Case cases[] = {
      {254.5f, 255, 255},    {254.49f, 255, 254},   {255.5f, 255, 255},
      {300.0f, 255, 255},    {0.49f, 255, 0},       {0.5f, 255, 1},
      {-0.2f, 255, 0},       {-3.0f, 255, 0},       {kNaN, 255, 0},
      {2047.9f, 2047, 2047}, {2000.2f, 2047, 2000}, {65535.4f, 65535, 65535},
      {1e9f, 65535, 65535},  {255.5f, 2047, 256},
  };
  for (const Case& c : cases) {
    FloatWorkPixel4 in{{c.value, c.value, c.value, c.value}};
    WorkPixel4 out{};
    ConvertFloatToPixels4(&in, &out, 1, c.limit);
    for (uint16_t s : out.slot) EXPECT_EQ(s, c.slot) << c.value << " limit " << c.limit;
    FloatWorkPixel10 in10;
    for (float& f : in10.slot) f = c.value;
    WorkPixel10 out10{};
    ConvertFloatToPixels10(&in10, &out10, 1, c.limit);
    for (uint16_t s : out10.slot) EXPECT_EQ(s, c.slot) << c.value << " limit " << c.limit;
  }

  WorkPixel10 wide;
  for (int s = 0; s < 10; ++s) wide.slot[s] = static_cast<uint16_t>(s * 100);
  FloatWorkPixel10 wideFloats{};
  ConvertPixelsToFloat10(&wide, &wideFloats, 1);
  EXPECT_EQ(wideFloats.slot[9], 900.0f);
  WorkPixel10 back{};
  // The largest slot is 900, below the limit of 2047, so all ten values must come back exactly.
  ConvertFloatToPixels10(&wideFloats, &back, 1, 2047);
  EXPECT_EQ(std::memcmp(&back, &wide, sizeof wide), 0);

  // Counts of 0 and below do nothing.
  WorkPixel4 untouched{{1, 2, 3, 4}};
  FloatWorkPixel4 untouchedFloats{{5, 6, 7, 8}};
  ConvertPixelsToFloat4(&untouched, &untouchedFloats, 0);
  ConvertFloatToPixels4(&untouchedFloats, &untouched, -1, 255);
  EXPECT_EQ(untouched.slot[0], 1);
  EXPECT_EQ(untouchedFloats.slot[0], 5.0f);
}

// The mode word is built once from the flags and the two colour spaces, and the scale helpers then
// read everything from it. Unpacking, packing and check bytes can each end up on a different
// scale.
TEST(ColorRecords, ModeWordChoosesFormAndScale) {
  const uint32_t rgb = icc::kSpaceRgb, xyz = icc::kSpaceXyz, check = space::kGamutCheck;
  using S = SlotScale;
  struct Case {
    uint32_t flags;
    uint32_t in;
    uint32_t out;
    bool selfSampling;
    S unpack;
    S pack;
    S check;
    // Follows the pack scale, 2047 for 11-bit and 255 otherwise, except that self-sampling raises
    // it to 65535 and changes nothing else.
    uint16_t limit;
  };
  // The 11-bit flag wins over collapsing. Without it, an XYZ end moves its own side to 11 bits and
  // takes the other side off the packed form, so collapsed RGB to XYZ unpacks as plain 8-bit and
  // packs as 11-bit. The check scale for that row stays packed, while collapsed XYZ input gives an
  // 8-bit check.
  const Case cases[] = {
      {0, rgb, rgb, false, S::k8Bit, S::k8Bit, S::k8Bit, 255},
      {kXform11Bit, rgb, rgb, false, S::k11Bit, S::k11Bit, S::k11Bit, 2047},
      {kXformCollapse, rgb, rgb, false, S::kPacked, S::kPacked, S::kPacked, 255},
      {kXformDirectRgbTable, rgb, check, false, S::kPacked, S::kPacked, S::kPacked, 255},
      {kXformCollapse, xyz, check, false, S::k11Bit, S::k8Bit, S::k8Bit, 255},
      {kXformCollapse, rgb, xyz, false, S::k8Bit, S::k11Bit, S::kPacked, 2047},
      {0, xyz, rgb, false, S::k11Bit, S::k8Bit, S::k8Bit, 255},
      {0, rgb, xyz, false, S::k8Bit, S::k11Bit, S::k8Bit, 2047},
      {kXform11Bit | kXformCollapse, xyz, xyz, false, S::k11Bit, S::k11Bit, S::k11Bit, 2047},
      {kXformCollapse, rgb, rgb, true, S::kPacked, S::kPacked, S::kPacked, 65535},
      {0, rgb, xyz, true, S::k8Bit, S::k11Bit, S::k8Bit, 65535},
  };
  for (const Case& c : cases) {
    const uint32_t mode = PixelIoMode(c.flags, c.in, c.out, c.selfSampling);
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << mode);
    EXPECT_EQ(UnpackScale(mode), c.unpack);
    EXPECT_EQ(PackScale(mode), c.pack);
    EXPECT_EQ(CheckScale(mode), c.check);
    EXPECT_EQ(OutputSlotLimit(mode), c.limit);
  }
  // An XYZ end counts only off the 11-bit path; the other flag bits do not enter the word.
  EXPECT_EQ(PixelIoMode(kXform11Bit, xyz, xyz, false), uint32_t{kIo11Bit});
  EXPECT_EQ(PixelIoMode(kXformFloat | kXformNeutralColors, xyz, rgb, false),
            uint32_t{kIoInputXyz});
  EXPECT_EQ(FloatArraySpace(1), space::kFloat1);
  EXPECT_EQ(FloatArraySpace(3), space::kFloat3);
  EXPECT_EQ(FloatArraySpace(4), space::kFloat4);
  // Channel counts with no float array form return 0 rather than a nearby space.
  EXPECT_EQ(FloatArraySpace(2), 0u);
  EXPECT_EQ(FloatArraySpace(6), 0u);
}
