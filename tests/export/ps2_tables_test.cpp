// The table writers on table stages built by the installers: the layout of hexadecimal and
// binary tables, the reduction of 11-bit values, the one-input forms and their luminance bytes,
// the one-output rendering procedures, the fixed decode entries and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clut/clut.h"
#include "export/ps2.h"
#include "export/ps2_test_util.h"
#include "support/cielab.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/installers.h"

using namespace orx;
using namespace orx::test;

namespace {

// Runs the table writers on stages and profiles made in memory and compares the PostScript with
// text assembled on the spot. TableStage passes Pattern values to an installer and holds the stage
// that the writers read through data(). ExpectedTable rebuilds the layout from the same values
// with Hex, Token and Identity, while PieceString turns a finished piece into a string and frees
// it. The one-output rendering test takes another path: GrayPrinter builds a profile, a mapping is
// opened on it, and ProcBytes reads the tables back out of the text. Live block counts around the
// calls show whether a writer kept memory.
constexpr uint32_t kColorSpace = kPsColorSpaceArray;
constexpr uint32_t kRendering = kPsRendering;

// One table stage in a transform of its own.
class TableStage {
 public:
  // values: grid^inputs * outputs values, bytes or 16-bit words.
  TableStage(Context* context, uint16_t inputs, uint16_t outputs, uint16_t grid,
             const std::vector<uint16_t>& values, bool words)
      : context_(context), transform_(NewXformRecord(context)) {
    ClutPayload p{};
    const size_t n = values.size();
    void* table = Allocate(context, n * (words ? 2 : 1));
    for (size_t i = 0; i < n; ++i) {
      if (words) {
        static_cast<uint16_t*>(table)[i] = values[i];
      } else {
        static_cast<uint8_t*>(table)[i] = static_cast<uint8_t>(values[i]);
      }
    }
    p.table = table;
    for (auto& g : p.grid) g = grid;
    p.inputs = inputs;
    p.outputs = outputs;
    // Words carry 11-bit codes, 0 to 2047, in two bytes each; the byte form uses the full 0 to
    // 255. The bit counts and bytesPerValue must agree with how the table was filled above.
    p.inputBits = words ? 11 : 8;
    p.outputBits = words ? 11 : 8;
    p.bytesPerValue = words ? 2 : 1;
    // The transform is new, so the stage goes in at index 0, which is where data() looks for it.
    int32_t index = 0;
    status_ = words ? AddClutStage11(context, &p, &index, transform_, 0)
                    : AddClut8Stage(context, &p, &index, transform_, 0);
    // Only a refused table is released here. After success it is left to the transform, which the
    // destructor frees.
    if (status_ != ORX_OK) Release(context, table);
  }
  ~TableStage() { FreeXformRecord(context_, transform_); }
  OrxStatus status() const { return status_; }
  const void* data() const { return transform_->data[0]; }

 private:
  Context* context_;
  XformRecord* transform_;
  OrxStatus status_;
};

// The i / 7 term keeps the values from repeating every 256 entries, as i * 37 alone would modulo
// 256, so a row or plane written from the wrong offset shows up. For example, i = 7 gives 259 + 1
// = 260, stored as 4 with the default modulo.
std::vector<uint16_t> Pattern(size_t n, uint32_t modulo = 256) {
  std::vector<uint16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint16_t>((i * 37 + i / 7) % modulo);
  return v;
}

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

// The length follows the 144 marker low byte first. A plane of 17 * 17 * 3 = 867 bytes (0x363)
// therefore starts 144, 0x63, 0x03. Two bytes hold at most 65535, far above the largest plane used
// here.
std::string Token(const uint8_t* bytes, size_t n) {
  std::string s;
  s += static_cast<char>(144);
  s += static_cast<char>(n & 0xFF);
  s += static_cast<char>(n >> 8);
  s.append(reinterpret_cast<const char*>(bytes), n);
  return s;
}

// The expected procedure comes from the writer itself, so ExpectedTable checks where and how often
// it appears; its content is pinned by the 822-byte test below.
std::string Identity() {
  TestContext ctx;
  PsPiece piece;
  EXPECT_EQ(BuildPsPieceWith(
                ctx,
                [](PsText& t) {
                  WritePSLookupProcIdentity(t);
                  return ORX_OK;
                },
                &piece),
            ORX_OK);
  std::string s(reinterpret_cast<char*>(piece.text), piece.length);
  Release(ctx, piece.text);
  return s;
}

// The text the writers should give, built from the table bytes by the layout rules.
std::string ExpectedTable(const std::vector<uint8_t>& bytes, uint16_t inputs, uint16_t outputs,
                          uint16_t grid, uint32_t target, bool binary) {
  // The grid size is repeated once per input, so a 17-point table with three inputs opens with
  // "/Table [ 17 17 17 " before the line end.
  const std::string g = std::to_string(grid) + " ";
  std::string s = target == kColorSpace ? "/Table [ " : "/RenderTable [ ";
  s += g + g + g + (inputs == 4 ? g : "") + "\r[ ";
  // One string covers the last two inputs: with grid 17 and 3 outputs a row is 51 bytes and a
  // plane 867. Table bytes are taken in stored order, the last input running fastest.
  const size_t row = size_t{grid} * outputs;
  const size_t plane = row * grid;
  size_t at = 0;
  // Each call consumes the next plane by moving the offset on, so the calls must come in table
  // order. Hexadecimal text breaks the line after every row; the binary form is one token with no
  // breaks.
  auto string = [&]() {
    if (binary) {
      s += Token(bytes.data() + at, plane);
    } else {
      s += "< \r";
      for (uint16_t r = 0; r < grid; ++r) s += Hex(bytes.data() + at + r * row, row) + "\r";
      s += "> \r";
    }
    at += plane;
  };
  // Three inputs give one string per step of the first input. Four inputs give an array per step,
  // with one string per step of the second: grid 9 makes 9 arrays of 9 strings.
  for (uint16_t first = 0; first < grid; ++first) {
    if (inputs == 3) {
      string();
    } else {
      s += "[ ";
      for (uint16_t second = 0; second < grid; ++second) string();
      s += "] ";
    }
  }
  s += "] ";
  // A rendering table also states its output count and has one procedure for each output; a colour
  // space table closes straight after the strings.
  if (target == kRendering) {
    s += std::to_string(outputs) + " ";
    for (uint16_t i = 0; i < outputs; ++i) s += Identity();
  }
  return s + "] def \r";
}

// Copies by length, since binary tokens may hold zero bytes, and clears the piece after the
// release so that the caller can pass it to another writer.
std::string PieceString(Context* ctx, PsPiece& piece) {
  std::string s(reinterpret_cast<char*>(piece.text), piece.length);
  Release(ctx, piece.text);
  piece = {};
  return s;
}

using TableWriter = OrxStatus (*)(Context*, const void*, uint32_t, uint16_t, uint16_t, PsPiece*,
                                  uint32_t*, uint32_t, uint32_t*);

TEST(PsTables, IdentityProcedureIs822Bytes) {
  const std::string id = Identity();
  EXPECT_EQ(id.size(), 822u);
  EXPECT_EQ(id.substr(0, 2), "\r{");
  EXPECT_NE(id.find("< \r000102"), std::string::npos);
  EXPECT_NE(id.find("fcfdfeff\r> "), std::string::npos);
  ExpectPlainText(id);
}

// Each case runs with the grid its writer expects: kXformDenseGrid raises 17 points to 33 for
// three inputs and 9 to 17 for four. The 11-bit writers get word tables and kXform11Bit.
TEST(PsTables, LayoutsOfEveryWriterInBothForms) {
  const struct {
    const char* what;
    TableWriter write;
    uint16_t inputs, outputs, grid;
    uint32_t flags, target;
    bool words;
  } kCases[] = {
      {"3 in 8-bit CSA", WritePSTable3In8, 3, 3, 17, 0, kColorSpace, false},
      {"3 in 8-bit CSA dense", WritePSTable3In8, 3, 3, 33, kXformDenseGrid, kColorSpace, false},
      {"3 in 8-bit CRD 4 outputs", WritePSTable3In8, 3, 4, 17, 0, kRendering, false},
      {"3 in 8-bit CRD 1 output", WritePSTable3In8, 3, 1, 17, 0, kRendering, false},
      {"4 in 8-bit CSA", WritePSTable4In8, 4, 3, 9, 0, kColorSpace, false},
      {"4 in 8-bit CSA dense", WritePSTable4In8, 4, 3, 17, kXformDenseGrid, kColorSpace, false},
      {"3 in 11-bit CRD", WritePSTable3In11, 3, 3, 17, kXform11Bit, kRendering, true},
      {"4 in 11-bit CSA", WritePSTable4In11, 4, 3, 9, kXform11Bit, kColorSpace, true},
  };
  for (const auto& c : kCases) {
    TestContext ctx;
    const size_t points = c.inputs == 3 ? size_t{c.grid} * c.grid * c.grid
                                        : size_t{c.grid} * c.grid * c.grid * c.grid;
    const std::vector<uint16_t> values = Pattern(points * c.outputs, c.words ? 2048 : 256);
    TableStage stage(ctx, c.inputs, c.outputs, c.grid, values, c.words);
    ASSERT_EQ(stage.status(), ORX_OK) << c.what;
    // Counted after the stage exists, so the final comparison covers only what the writers
    // allocate.
    const size_t built = ctx.liveBlocks();
    std::vector<uint8_t> bytes(values.size());
    // 11-bit values round to the nearest byte and stop at 255: 12 gives 16 >> 3 = 2, while 2047
    // gives 2051 >> 3 = 256, which is limited to 255.
    for (size_t i = 0; i < values.size(); ++i) {
      bytes[i] = c.words ? static_cast<uint8_t>(std::min((values[i] + 4) >> 3, 255))
                         : static_cast<uint8_t>(values[i]);
    }
    // Only a flag of exactly 1 asks for binary. The value 2 gives hexadecimal, and the writer
    // reports that by setting the word to 0.
    for (uint32_t flag : {0u, 2u, 1u}) {
      uint32_t binary = flag;
      // Starting from 5 shows that the writer adds one to the caller's count instead of setting
      // it.
      uint32_t entries = 5;
      PsPiece piece;
      ASSERT_EQ(c.write(ctx, stage.data(), c.flags | kXformCollapse, c.inputs, c.outputs, &piece,
                        &entries, c.target, &binary),
                ORX_OK)
          << c.what;
      EXPECT_EQ(entries, 6u);
      EXPECT_EQ(binary, flag == 1 ? 1u : 0u);
      const std::string text = PieceString(ctx, piece);
      const std::string expected =
          ExpectedTable(bytes, c.inputs, c.outputs, c.grid, c.target, flag == 1);
      EXPECT_EQ(text.size(), expected.size()) << c.what << " flag " << flag;
      EXPECT_TRUE(text == expected) << c.what << " flag " << flag;
      // A binary token may contain line feed or zero bytes as data, so only the hexadecimal forms
      // can meet the plain text rule.
      if (flag != 1) ExpectPlainText(text);
    }
    // A null flag pointer: hexadecimal.
    uint32_t entries = 0;
    PsPiece piece;
    ASSERT_EQ(c.write(ctx, stage.data(), c.flags, c.inputs, c.outputs, &piece, &entries, c.target,
                      nullptr),
              ORX_OK);
    EXPECT_TRUE(PieceString(ctx, piece) ==
                ExpectedTable(bytes, c.inputs, c.outputs, c.grid, c.target, false));
    EXPECT_EQ(ctx.liveBlocks(), built) << c.what;
  }
}

TEST(PsTables, ElevenBitValuesReduceToBytes) {
  TestContext ctx;
  std::vector<uint16_t> values(17 * 17 * 17 * 3, 0);
  // The inputs sit on both sides of the rounding steps: 3 gives 7 >> 3 = 0 but 4 gives 1, and 1019
  // gives 127 but 1020 gives 128. The inputs 2044 and 2047 would both reach 256 and are held at
  // 255.
  const uint16_t kIn[] = {2047, 2043, 2044, 12, 3, 4, 11, 1020, 1019};
  const uint8_t kOut[] = {255, 255, 255, 2, 0, 1, 1, 128, 127};
  std::copy(std::begin(kIn), std::end(kIn), values.begin());
  TableStage stage(ctx, 3, 3, 17, values, true);
  ASSERT_EQ(stage.status(), ORX_OK);
  PsPiece piece;
  uint32_t entries = 0;
  uint32_t binary = 1;
  ASSERT_EQ(WritePSTable3In11(ctx, stage.data(), kXform11Bit, 3, 3, &piece, &entries, kColorSpace,
                              &binary),
            ORX_OK);
  const std::string text = PieceString(ctx, piece);
  // The text before the token is ASCII, so the first byte 144 is its marker. The data begins three
  // bytes later, after the marker and the two length bytes.
  const size_t token = text.find(static_cast<char>(144));
  ASSERT_NE(token, std::string::npos);
  EXPECT_EQ(std::memcmp(text.data() + token + 3, kOut, sizeof kOut), 0);
}

TEST(PsTables, RefusalsLeaveNoPiece) {
  TestContext ctx;
  TableStage stage(ctx, 3, 3, 17, Pattern(17 * 17 * 17 * 3), false);
  TableStage stage4(ctx, 4, 3, 9, Pattern(9 * 9 * 9 * 9 * 3), false);
  ASSERT_EQ(stage.status(), ORX_OK);
  const size_t before = ctx.liveBlocks();
  // Each row breaks one condition: a missing context or stage, or a grid, output count, input
  // count or value width that differs from the stage. The input count passed is 3 in every row.
  const struct {
    const char* what;
    Context* context;
    TableWriter write;
    const void* data;
    uint32_t flags;
    uint16_t outputs;
    OrxStatus expected;
  } kCases[] = {
      {"no context", nullptr, WritePSTable3In8, stage.data(), 0, 3, ORX_ERR_NO_CONTEXT},
      {"no stage", ctx, WritePSTable3In8, nullptr, 0, 3, ORX_ERR_MISSING_DATA},
      {"grid 33 asked", ctx, WritePSTable3In8, stage.data(), kXformDenseGrid, 3,
       ORX_ERR_UNSUPPORTED_VARIANT},
      {"4 outputs asked", ctx, WritePSTable3In8, stage.data(), 0, 4, ORX_ERR_UNSUPPORTED_VARIANT},
      {"4-input writer", ctx, WritePSTable4In8, stage.data(), 0, 3, ORX_ERR_UNSUPPORTED_VARIANT},
      {"3-input writer", ctx, WritePSTable3In8, stage4.data(), 0, 3, ORX_ERR_UNSUPPORTED_VARIANT},
      {"16-bit writer", ctx, WritePSTable3In11, stage.data(), 0, 3, ORX_ERR_UNSUPPORTED_VARIANT},
  };
  for (const auto& c : kCases) {
    PsPiece piece;
    // A non-null start value proves that the writer clears the pointer even when it refuses at
    // once. It is not an allocation and must never be released.
    piece.text = reinterpret_cast<uint8_t*>(&piece);
    uint32_t entries = 0;
    uint32_t binary = 1;
    EXPECT_EQ(
        c.write(c.context, c.data, c.flags, 3, c.outputs, &piece, &entries, kColorSpace, &binary),
        c.expected)
        << c.what;
    EXPECT_EQ(piece.text, nullptr) << c.what;
    EXPECT_EQ(entries, 0u) << c.what;
    EXPECT_EQ(ctx.liveBlocks(), before) << c.what;
  }
}

TEST(PsTables, WritersUnderFailingAllocations) {
  TestContext ctx;
  // The stage is built before the failing runs, so they exercise only the writer's own
  // allocations.
  TableStage stage(ctx, 3, 3, 17, Pattern(17 * 17 * 17 * 3, 2048), true);
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
    PsPiece piece;
    uint32_t entries = 0;
    const OrxStatus s = WritePSTable3In11(c, stage.data(), kXform11Bit, 3, 3, &piece, &entries,
                                          kRendering, nullptr);
    // Released whatever the status, so that a successful run leaves nothing behind and a block
    // that survives a failed run belongs to the writer.
    Release(c, piece.text);
    return s;
  });
  ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
    PsPiece piece;
    uint32_t entries = 0;
    OrxStatus s = WritePSLabDecode(c, &piece, &entries);
    Release(c, piece.text);
    // The first failure must be returned at once; going on to the gray writer would overwrite the
    // status that the helper receives.
    if (s != ORX_OK) return s;
    s = WritePSGrayDecode(c, &piece, &entries);
    Release(c, piece.text);
    return s;
  });
}

TEST(PsTables, OneInputColourSpaceTablesWriteLuminanceBytes) {
  for (bool words : {false, true}) {
    TestContext ctx;
    std::vector<uint16_t> values(33 * 3);
    for (uint32_t i = 0; i < 33; ++i) {
      values[3 * i] = static_cast<uint16_t>(words ? i * 64 : i * 8);
      values[3 * i + 1] = static_cast<uint16_t>(words ? 1024 + i : 128 + i);
      values[3 * i + 2] = 7;
    }
    // The ramps overshoot at the last point, 32 * 64 = 2048 and 32 * 8 = 256, so white is set to
    // the highest code. Point 31 takes the code just below it, to test the top of the luminance
    // table twice.
    values[3 * 32] = words ? 2047 : 255;
    values[3 * 31] = words ? 2046 : 254;
    values[0] = 0;
    TableStage stage(ctx, 1, 3, 33, values, words);
    ASSERT_EQ(stage.status(), ORX_OK);
    uint32_t n = 0;
    const uint16_t* luminance = GetClutLuminanceTable(stage.data(), &n);
    ASSERT_NE(luminance, nullptr);
    for (uint32_t binaryFlag : {0u, 1u}) {
      for (uint32_t space : {Sig4("Lab "), Sig4("XYZ ")}) {
        PsPiece piece;
        uint32_t entries = 0;
        uint32_t binary = binaryFlag;
        const auto write = words ? WritePSGrayTable11 : WritePSGrayTable8;
        ASSERT_EQ(write(ctx, stage.data(), kXformCollapse, 1, 3, &piece, &entries, kColorSpace,
                        &binary, space, nullptr),
                  ORX_OK);
        EXPECT_EQ(entries, 1u);
        EXPECT_EQ(binary, binaryFlag);
        const std::string text = PieceString(ctx, piece);
        std::vector<uint8_t> expected(33);
        for (uint32_t i = 0; i < 33; ++i) {
          const uint16_t v = values[3 * i];
          uint32_t b = v & 0xFF;
          // For Lab the first output is looked up in the stage's luminance table, and the entry is
          // divided by four and limited to 255. For XYZ the low byte of the value itself is
          // expected. The other two outputs play no part.
          if (space == Sig4("Lab ")) b = std::min<uint32_t>(luminance[v] >> 2, 255);
          expected[i] = static_cast<uint8_t>(b);
        }
        if (space == Sig4("Lab ")) {
          EXPECT_EQ(expected[0], 0);
          EXPECT_EQ(expected[32], 255);
          if (words) {
            EXPECT_EQ(expected[31], 255);  // code 2046: entry 1022
          }
        }
        // This opening clamps the operand to 0..1: the first comparison keeps the larger of it and
        // 0.0, the second the smaller of the result and 1.0.
        const std::string head =
            "/DecodeA \r{ 1.0 0.0 3 -1 roll 1 index 1 index le { exch pop} "
            "{ pop } ifelse \r1 index 1 index ge { exch pop } { pop } "
            "ifelse ";
        const std::string table = binaryFlag == 1 ? Token(expected.data(), 33)
                                                  : "< \r" + Hex(expected.data(), 33) + "\r> ";
        // The procedure scales its operand by the table length less one and interpolates between
        // the entries below and above. With 33 bytes, 0.51 becomes 16.32, which is entry 16 plus
        // 0.32 of the step to entry 17, then divided by 255.
        EXPECT_EQ(text, head + table +
                            " dup length 1 sub 3 -1 roll mul dup dup floor cvi exch ceiling "
                            " cvi 3 index exch get 4 -1 roll 3 -1 roll get "
                            " dup 3 1 roll sub 3 -1 roll dup floor cvi sub mul add 255 div } bind "
                            "def \r");
      }
    }
  }
}

TEST(PsTables, DecodeEntries) {
  TestContext ctx;
  PsPiece piece;
  uint32_t entries = 1;
  ASSERT_EQ(WritePSGrayDecode(ctx, &piece, &entries), ORX_OK);
  // The count goes on from its start value: two gray entries take it from 1 to 3, and the four Lab
  // entries below take it to 7.
  EXPECT_EQ(entries, 3u);
  EXPECT_EQ(PieceString(ctx, piece),
            "/MatrixA [ 0.9642 1.0 0.8249 ] def \r/RangeLMN [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def \r");
  ASSERT_EQ(WritePSLabDecode(ctx, &piece, &entries), ORX_OK);
  EXPECT_EQ(entries, 7u);
  const std::string lab = PieceString(ctx, piece);
  const std::string clamp =
      "{ 1.0 0.0 3 -1 roll 1 index 1 index le { exch pop} { pop } ifelse \r1 index 1 index ge "
      "{ exch pop } { pop } ifelse ";
  // These entries undo the CIELAB encoding. Full lightness gives (100 + 16) / 116 = 1, the matrix
  // adds a / 500 and subtracts b / 200, and DecodeLMN cubes the result, with a linear part up to
  // 0.206897, and scales it by the white point.
  EXPECT_EQ(lab, "/DecodeABC [ " + clamp + " 100 mul 16 add 116 div } bind  \r" + clamp +
                     " 255 mul 128 sub } bind \r" + clamp + " 255 mul 128 sub } bind ] def \r" +
                     "/MatrixABC [ 1 1 1 0.002 0 0 0 0 -0.005 ] def \r"
                     "/RangeLMN [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def \r"
                     "/DecodeLMN [ { dup 0.206897 gt { 3 exp } {0.1379310 sub 7.787 div} "
                     "ifelse 0.9642 mul } bind \r{ dup 0.206897 gt { 3 exp } {0.1379310 sub "
                     "7.787 div} ifelse 1.0 mul } bind \r{ dup 0.206897 gt { 3 exp } "
                     "{0.1379310 sub 7.787 div} ifelse 0.8249 mul } bind ] def \r");
  EXPECT_EQ(WritePSLabDecode(nullptr, &piece, &entries), ORX_ERR_NO_CONTEXT);
}

// ---- One-output rendering ----

// A gray printer with a Lab connection space whose 'B2A0' table of 10 points per input has
// identity curves and gray = L (so the output follows the ramp's L* alone).
Bytes GrayPrinter(bool sixteen) {
  constexpr uint32_t kGrid = 10;
  ByteWriter w = BE();
  w.sig(sixteen ? "mft2" : "mft1").u32(0).u8(3).u8(1).u8(kGrid).u8(0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) w.u32(r == c ? 0x10000 : 0);
  }
  // A 'mft2' table states its curve lengths, and two entries, 0 and 65535, already make a straight
  // line. A 'mft1' table has no length fields, and its curves always have 256 entries.
  const uint32_t entries = sixteen ? 2 : 256;
  if (sixteen) w.u16(entries).u16(entries);
  auto curve = [&]() {
    for (uint32_t i = 0; i < entries; ++i) {
      if (sixteen) {
        w.u16(i == 0 ? 0 : 65535);
      } else {
        w.u8(i);
      }
    }
  };
  for (int c = 0; c < 3; ++c) curve();
  // The first input, L, varies slowest, so each gray value is repeated for all 100 combinations of
  // the other two. Step 3 of 0 to 9 gives 85 in bytes and 21845 in words.
  for (uint32_t l = 0; l < kGrid; ++l) {
    for (uint32_t n = 0; n < kGrid * kGrid; ++n) {
      if (sixteen) {
        w.u16(static_cast<uint32_t>(std::lround(65535.0 * l / (kGrid - 1))));
      } else {
        w.u8(static_cast<uint32_t>(std::lround(255.0 * l / (kGrid - 1))));
      }
    }
  }
  curve();
  IccProfile p(Sig4("prtr"), Sig4("GRAY"), Sig4("Lab "));
  p.Tag("wtpt", XyzBody(0xF6D6, 0x10000, 0xD32D)).Tag("B2A0", w);
  return p.Build();
}

// The 33 bytes of one lookup procedure's table.
std::vector<uint8_t> ProcBytes(const std::string& text, size_t* from) {
  const size_t open = text.find("< \r", *from);
  EXPECT_NE(open, std::string::npos);
  const size_t close = text.find("\r> ", open);
  std::vector<uint8_t> out;
  // Reads digit pairs from just after the opening up to the line end before ">". The digits must
  // stand on a single line, because a break among them would shift the pairs. Storing the end in
  // *from lets the next call find the following procedure.
  for (size_t i = open + 3; i + 1 < close; i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  *from = close;
  return out;
}

TEST(PsTables, OneOutputRenderingFollowsTheRamp) {
  // L* of the ramp's points (Y from 0 to 1 in 32 steps along the D50 neutral), on the 8-bit
  // scale: the table gives it back as the gray value.
  std::vector<double> expected;
  for (int i = 0; i < 33; ++i) {
    // The ramp is rounded to whole codes before use, so the expected value is too: point 16 gives
    // 512 / 1023.5, about 0.5002, whose lightness of about 76.1 becomes 194.
    const double y = std::min(std::trunc(i * 31.984373 + 0.5), 2047.0) / 1023.5;
    expected.push_back(orx::test::cielab::Lightness(y) * 255.0 / 100.0);
  }
  for (bool sixteen : {false, true}) {
    for (bool path11 : {false, true}) {
      TestContext ctx;
      OpenedProfile profile(ctx, GrayPrinter(sixteen), ORX_MODE_READ_ONLY);
      ASSERT_EQ(profile.status(), ORX_OK);
      ProfileMapping* mapping = nullptr;
      ASSERT_EQ(ORX_GetMappingFromProfile(ctx, profile, 3, 1, &mapping), ORX_OK);
      const size_t before = ctx.liveBlocks();
      PsPiece piece;
      uint32_t entries = 4;
      uint32_t binary = 1;
      const auto write = path11 ? WritePSGrayTable11 : WritePSGrayTable8;
      // The stage pointer is null because this form gets its tables by running the ramp through
      // the mapping. It adds no entry, so the count stays at 4.
      ASSERT_EQ(write(ctx, nullptr, path11 ? uint32_t{kXform11Bit} : 0u, 3, 1, &piece, &entries,
                      kRendering, &binary, Sig4("GRAY"), mapping),
                ORX_OK);
      EXPECT_EQ(entries, 4u);
      EXPECT_EQ(binary, 0u);  // no binary token
      const std::string text = PieceString(ctx, piece);
      ExpectPlainText(text);
      size_t at = 0;
      for (int proc = 0; proc < 3; ++proc) {
        const std::vector<uint8_t> bytes = ProcBytes(text, &at);
        ASSERT_EQ(bytes.size(), 33u);
        for (int i = 0; i < 33; ++i) {
          EXPECT_NEAR(bytes[i], expected[i], 2.0)
              << "point " << i << (sixteen ? " mft2" : " mft1") << (path11 ? " 11-bit" : "");
        }
      }
      EXPECT_EQ(ctx.liveBlocks(), before);
      ExpectCleanUnderAllocationFailures(ctx, [&](Context* c) {
        PsPiece p;
        uint32_t e = 0;
        const OrxStatus s = write(c, nullptr, path11 ? uint32_t{kXform11Bit} : 0u, 3, 1, &p, &e,
                                  kRendering, nullptr, Sig4("GRAY"), mapping);
        Release(c, p.text);
        return s;
      });
      // With neither a stage nor a mapping there is nothing to compute from, and the call is
      // refused.
      EXPECT_EQ(write(ctx, nullptr, 0, 3, 1, &piece, &entries, kRendering, nullptr, Sig4("GRAY"),
                      nullptr),
                ORX_ERR_MISSING_DATA);
      ORX_DisposeMapping(ctx, mapping);
    }
  }
}

}  // namespace
