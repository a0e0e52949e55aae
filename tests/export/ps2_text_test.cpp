// The text conventions of the PostScript writers: numbers, decimal byte lists, hexadecimal
// strings, binary tokens, the luminance lookups and the joining of pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "export/ps2.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// Checks the building blocks of the PostScript text one at a time, from single numbers up to
// joined pieces. FloatText works in two passes: a null buffer yields the length or a refusal, then
// a second call fills a string of that size and must report the same length. PieceText runs a
// writer function through BuildPsPieceWith in a context of its own and returns the text. The byte
// and word lookups work on plain arrays, and the last test follows pieces through a list, a join
// and the final release.
std::string FloatText(float v, OrxStatus* status = nullptr) {
  uint32_t n = 0;
  const OrxStatus measured = WritePSFloat(v, nullptr, kPsFractionDigits, &n);
  if (status != nullptr) *status = measured;
  if (measured != ORX_OK) return {};
  std::string out(n, '\0');
  uint32_t written = 0;
  EXPECT_EQ(WritePSFloat(v, reinterpret_cast<uint8_t*>(out.data()), kPsFractionDigits, &written),
            ORX_OK);
  EXPECT_EQ(written, n);
  return out;
}

// The text a writer function gives, through a real piece.
template <typename Fn>
std::string PieceText(const Fn& fn) {
  TestContext ctx;
  PsPiece piece;
  EXPECT_EQ(BuildPsPieceWith(ctx, fn, &piece), ORX_OK);
  std::string out(reinterpret_cast<const char*>(piece.text), piece.length);
  Release(ctx, piece.text);
  return out;
}

TEST(PsText, FloatsTruncateTheirFractionAndDropTrailingZeros) {
  const struct {
    float value;
    const char* text;
  } kCases[] = {
      {1.0f, "1.0"},        {0.0f, "0.0"},
      {-0.5f, "-0.5"},      {20.0f, "20.0"},
      {2.2f, "2.2"},        {0.05f, "0.05"},
      {0.7f, "0.69999"},    {1.0f / 2.2f, "0.45454"},
      {0.000001f, "0.0"},   {-0.000001f, "-0.0"},
      {100.25f, "100.25"},  {0.9642f, "0.9642"},
      {-0.0f, "0.0"},       {2147483520.0f, "2147483520.0"},
      {0.9479f, "0.94789"}, {0.0521f, "0.05209"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FloatText(c.value), c.text) << c.value;
}

TEST(PsText, FloatsWithoutATextAreRefused) {
  // Besides NaN and the infinities, any magnitude from 2^31 up has no text, and -2^31 is refused
  // as well.
  const float kRefused[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            2147483648.0f,
                            -2147483648.0f,
                            1e30f};
  for (float v : kRefused) {
    OrxStatus status = ORX_OK;
    EXPECT_EQ(FloatText(v, &status), "");
    EXPECT_EQ(status, ORX_ERR_BAD_PROFILE) << v;
  }
  // ... and a writer meeting one fails with no piece.
  TestContext ctx;
  PsPiece piece;
  EXPECT_EQ(BuildPsPieceWith(
                ctx,
                [](PsText& t) {
                  // The function returns ORX_OK although Float failed, so the text object must
                  // remember the error and BuildPsPieceWith must report it.
                  t.Text("{ ").Float(std::nanf(""));
                  return ORX_OK;
                },
                &piece),
            ORX_ERR_BAD_PROFILE);
  EXPECT_EQ(piece.text, nullptr);
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

TEST(PsText, DecimalBytesHexAndBinaryTokens) {
  const uint8_t bytes[] = {0, 7, 10, 99, 100, 255};
  EXPECT_EQ(PieceText([&](PsText& t) {
              // The first switch puts a space after every number, the second a line end after the
              // list. Without them 0, 7 and 10 run together as "0710", and an empty list still
              // gets its line end.
              t.DecimalBytes(bytes, 6, true, true);
              return ORX_OK;
            }),
            "0 7 10 99 100 255 \r");
  EXPECT_EQ(PieceText([&](PsText& t) {
              t.DecimalBytes(bytes, 3, false, false);
              return ORX_OK;
            }),
            "0710");
  EXPECT_EQ(PieceText([&](PsText& t) {
              t.Text("x").DecimalBytes(bytes, 0, true, true);
              return ORX_OK;
            }),
            "x\r");
  const uint8_t hex[] = {0x00, 0x0f, 0xa0, 0xab, 0xff};
  EXPECT_EQ(PieceText([&](PsText& t) {
              t.Hex(hex, 5);
              return ORX_OK;
            }),
            "000fa0abff");

  // More than 255 bytes are needed to make the high length byte count: 300 is stored as 44, then
  // 1.
  std::vector<uint8_t> long_(300);
  for (size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<uint8_t>(i * 7);
  const std::string token = PieceText([&](PsText& t) {
    t.BinaryToken(long_.data(), 300);
    return ORX_OK;
  });
  ASSERT_EQ(token.size(), 303u);
  EXPECT_EQ(static_cast<uint8_t>(token[0]), 144);
  EXPECT_EQ(static_cast<uint8_t>(token[1]), 300 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(token[2]), 300 >> 8);
  EXPECT_EQ(std::memcmp(token.data() + 3, long_.data(), 300), 0);

  TestContext ctx;
  PsPiece piece;
  // One byte more than a two-byte length can express, so the token is refused instead of being
  // written with a length of 0.
  std::vector<uint8_t> huge(65536);
  EXPECT_EQ(BuildPsPieceWith(
                ctx,
                [&](PsText& t) {
                  t.BinaryToken(huge.data(), 65536);
                  return ORX_OK;
                },
                &piece),
            ORX_ERR_UNSUPPORTED_VARIANT);
}

TEST(PsText, SmallCopiesAndCounts) {
  uint8_t out[8] = {};
  EXPECT_EQ(CopyStringNoNul(out, "dict "), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string("dict \0", 6));
  EXPECT_EQ(CountStringChars("/Perceptual "), 12u);
  // Strides of 4 and 6 pick offsets 0, 4, 8 and 0, 6, 12, giving 1, 2, 0 and 1, 3, 4. The counter
  // grows by the bytes copied, from 10 to 13 and then 16.
  const uint8_t source[24] = {1, 0, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 5};
  uint32_t counter = 10;
  uint8_t four[3] = {};
  CopyEvery4thByte(source, four, 3, &counter);
  EXPECT_EQ(counter, 13u);
  EXPECT_EQ(four[0], 1);
  EXPECT_EQ(four[1], 2);
  EXPECT_EQ(four[2], 0);
  uint8_t six[3] = {};
  CopyEvery6thByte(source, six, 3, &counter);
  EXPECT_EQ(counter, 16u);
  EXPECT_EQ(six[0], 1);
  EXPECT_EQ(six[1], 3);
  EXPECT_EQ(six[2], 4);
}

TEST(PsText, LuminanceLookupsKeepWhiteAt255) {
  uint16_t table8[256];
  // Entries are four times the byte plus one, so the lookup's division by four returns the same
  // byte: 100 gives 401 >> 2 = 100.
  for (int i = 0; i < 256; ++i) table8[i] = static_cast<uint16_t>(i * 4 + 1);
  table8[255] = 1024;  // white rounded up
  uint8_t bytes[] = {255, 9, 9, 0, 8, 8, 100, 7, 7};
  LookupEveryThirdByte(bytes, table8, 3);
  const uint8_t expected[] = {255, 9, 9, 0, 8, 8, 100, 7, 7};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);

  std::vector<uint16_t> table16(2048);
  for (int i = 0; i < 2048; ++i) table16[i] = static_cast<uint16_t>(i / 2);
  table16[2047] = 1024;
  table16[2046] = 1022;
  // Each looked-up word keeps its high byte and gets a new low byte. That is why 0x1234, past the
  // 2048 entries, ends as 0x12FF.
  uint16_t words[] = {2047, 1, 1, 2046, 2, 2, 0x1234, 3, 3, 0, 4, 4};
  LookupEveryThirdWord(words, table16.data(), 4);
  EXPECT_EQ(words[0], 0x0700 | 255);  // 1024 >> 2 is 256: limited to 255
  EXPECT_EQ(words[3], 0x0700 | 255);  // 1022 >> 2
  EXPECT_EQ(words[6], 0x1200 | 255);  // beyond the table: its last entry
  EXPECT_EQ(words[9], 0);
  EXPECT_EQ(words[1], 1);
}

TEST(PsText, PiecesJoinInOrderAndAreFreed) {
  TestContext ctx;
  {
    PsPieceList list(ctx);
    // Sixteen pieces fill the list, so the next Add must fail.
    for (int i = 0; i < 16; ++i) {
      PsPiece p;
      ASSERT_EQ(BuildPsPieceWith(
                    ctx,
                    [&](PsText& t) {
                      const uint8_t b = static_cast<uint8_t>(i);
                      t.DecimalBytes(&b, 1, true, false);
                      return ORX_OK;
                    },
                    &p),
                ORX_OK);
      ASSERT_EQ(list.Add(p), ORX_OK);
    }
    PsPiece extra;
    ASSERT_EQ(BuildPsPieceWith(
                  ctx,
                  [](PsText& t) {
                    t.Text("17");
                    return ORX_OK;
                  },
                  &extra),
              ORX_OK);
    // Add takes over the piece even when it refuses it, so the caller must not release it again.
    EXPECT_EQ(list.Add(extra), ORX_ERR_LIST_FULL);  // and freed
    PsPiece head;
    ASSERT_EQ(BuildPsPieceWith(
                  ctx,
                  [](PsText& t) {
                    t.Text("[ ");
                    return ORX_OK;
                  },
                  &head),
              ORX_OK);
    uint8_t* text = nullptr;
    uint32_t length = 0;
    // Join puts the head first, then the pieces in the order added, then the closing text. The
    // result is a separate block for FreePSText; the head and the pieces are not released by the
    // test.
    ASSERT_EQ(list.Join(&head, "end ] ", &text, &length), ORX_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), length),
              "[ 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 end ] ");
    EXPECT_EQ(FreePSText(ctx, text), ORX_OK);
    EXPECT_EQ(FreePSText(ctx, nullptr), ORX_OK);
    EXPECT_EQ(FreePSText(nullptr, nullptr), ORX_ERR_NO_CONTEXT);
  }
  // Counted after the inner block ends, when the list has been destroyed as well.
  EXPECT_EQ(ctx.liveBlocks(), 0u);
}

}  // namespace
