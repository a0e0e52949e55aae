// Curve resampling and inversion, checked against double-precision interpolation and
// inverse functions written here.
#include "xform/curve_resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "frame/context.h"
#include "profile/icc_layout.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// Entry i is 65535 * (i / (entries - 1)) ^ gamma, rounded, so a rising table runs from exactly 0
// to exactly 65535. At least two entries are needed, because entries - 1 is the divisor. With 16
// entries and gamma 2, entry 1 is 65535 / 225 = 291.27, stored as 291.
std::vector<uint16_t> Curve16(uint32_t entries, double gamma, bool falling = false) {
  std::vector<uint16_t> v(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const double y = std::round(65535.0 * std::pow(i / double(entries - 1), gamma));
    // The subtraction comes after the rounding, so a falling table mirrors the rising one exactly:
    // 291 becomes 65244.
    v[i] = static_cast<uint16_t>(falling ? 65535 - y : y);
  }
  return v;
}
}  // namespace

// ---- ResampleCurveTable -------------------------------------------------------------------

TEST(ResampleCurveTable, ShapesOfTheSourceTable) {
  struct Case {
    const char* name;
    std::vector<uint16_t> source;  // one-byte sources hold values below 256
    uint32_t format;
    CurveTableShape shape;
    // Expected output k, or -1 where the reference is only approximate (within `slack`).
    std::function<double(uint32_t)> expected;
    // A slack of 0 demands the exact value; a slack of 1 leaves room for a rounding difference
    // between the resampler and the floating-point reference.
    double slack;
  };
  const std::vector<uint16_t> gamma4096 = Curve16(4096, 2.2);
  std::vector<uint16_t> ramp256(256);
  // Since 7 is odd, the products modulo 256 are a permutation of the byte values, and they jump
  // instead of rising steadily: entry 36 is 252 and entry 37 is 3. A copy that is shifted by one
  // entry or interpolated therefore cannot pass for the right one.
  for (uint32_t i = 0; i < 256; ++i) ramp256[i] = static_cast<uint16_t>((i * 7) % 256);
  // The braces after the format give the shape: input bits, output bits, bytes per output. The
  // identity ramp repeats the top bits of k at the bottom, so k = 128 gives 1024 + 4 = 1028 and k
  // = 255 gives the full 2047.
  const Case cases[] = {
      {"mft1 copied at d = 0", ramp256, icc::kTypeLut8, {8, 8, 2},
       [&](uint32_t k) { return ramp256[k]; }, 0},
      {"mft2 shrunk from 4096 to 256 at 11 bits", gamma4096, icc::kTypeLut16, {8, 11, 2},
       [&](uint32_t k) {
         // Output k reads the source at k * 4095 / 255. For k = 1 that is 16.06, so entries 16 and
         // 17 are mixed with weights of about 0.94 and 0.06.
         const double x = k * 4095.0 / 255.0;
         const uint32_t i = static_cast<uint32_t>(x);
         // k = 255 lands exactly on entry 4095; without the special case its right-hand neighbour
         // would be read past the end of the table.
         const double a = gamma4096[i], b = i == 4095 ? a : gamma4096[i + 1];
         // The value is rounded at 16 bits first and then loses five bits to reach 11: 65535 / 32
         // is 2047.97, which floors to 2047.
         return std::floor(std::floor((b - a) * (x - i) + a + 0.5) / 32.0);
       },
       1},
      {"two entries grown to 256 at 16 bits", {0, 65535}, icc::kTypeLut16, {8, 16, 2},
       [](uint32_t k) { return std::min(65535.0, std::floor(k * 65536.0 / 255.0)); }, 1},
      {"no entries: the identity ramp at 11 bits", {}, icc::kTypeLut8, {8, 11, 2},
       [](uint32_t k) { return double((k << 3) | (k >> 5)); }, 0},
      {"one entry fills every output", {255}, icc::kTypeLut8, {8, 11, 2},
       [](uint32_t) { return 2047.0; }, 0},
      {"one two-byte entry into one-byte outputs", {0x8000}, icc::kTypeLut16, {6, 8, 1},
       [](uint32_t) { return 128.0; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> source;
    for (uint16_t v : c.source) {
      // The case tables hold 16-bit values whatever the format, so they are packed here to the
      // width the format declares. The count handed to the resampler stays the number of entries,
      // not of bytes.
      if (c.format == icc::kTypeLut8) {
        source.push_back(static_cast<uint8_t>(v));
      } else {
        source.resize(source.size() + 2);
        std::memcpy(&source[source.size() - 2], &v, 2);
      }
    }
    const uint32_t n = 1u << c.shape.inputBits;
    // The buffer has room for two-byte outputs plus two spare bytes, and the 0xA5 fill makes a
    // write past the end visible. The one-byte case with 6 input bits fills 64 of the 130 bytes,
    // so its guard is byte 64.
    std::vector<uint8_t> out(n * 2 + 2, 0xA5);
    EXPECT_EQ(ResampleCurveTable(source.data(), static_cast<uint32_t>(c.source.size()), c.format,
                                 out.data(), c.shape),
              ORX_OK);
    for (uint32_t k = 0; k < n; ++k) {
      uint16_t got;
      if (c.shape.outputBytes == 1) {
        got = out[k];
      } else {
        // The values are copied out because the buffer is made of bytes; reading it through a
        // uint16_t pointer would break the aliasing rules.
        std::memcpy(&got, &out[2 * k], 2);
      }
      EXPECT_NEAR(got, c.expected(k), c.slack) << "output " << k;
    }
    const size_t written = c.shape.outputBytes == 1 ? n : 2 * n;
    EXPECT_EQ(out[written], 0xA5) << "nothing written past 2^inputBits entries";
  }
}

TEST(ResampleCurveTable, GrowingKeepsTheEndsAndLimitsTheLastOutput) {
  const uint16_t source[2] = {0, 65535};
  uint16_t out[256];
  ResampleCurveTable(source, 2, icc::kTypeLut16, out, {8, 16, 2});
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[255], 65535);  // the running value reaches 65536 there
  // Neighbouring outputs lie about 257 apart (65535 / 255), so an equal pair would mean that the
  // position did not advance or that the limit was applied too early.
  for (int k = 1; k < 256; ++k) EXPECT_GT(out[k], out[k - 1]) << k;
}

// ---- IsIdentityCurveMft1 ------------------------------------------------------------------

TEST(IsIdentityCurveMft1, SamplesEverySixteenthEntry) {
  std::vector<uint8_t> curves(3 * 256);
  // Three identity ramps stand back to back, one for each channel, so channel c starts at byte 256
  // * c.
  for (size_t i = 0; i < curves.size(); ++i) curves[i] = static_cast<uint8_t>(i % 256);
  // A match is reported as -1 and not just as some non-zero value, and the test pins that.
  EXPECT_EQ(IsIdentityCurveMft1(curves.data(), 256, icc::kTypeLut8, 3), -1);
  // The same bytes declared as two-byte entries must not count as an identity.
  EXPECT_EQ(IsIdentityCurveMft1(curves.data(), 256, icc::kTypeLut16, 3), 0);
  // Entry 14 of the second channel is not a sampled position, so the damage goes unnoticed.
  curves[256 + 14] = 0;
  EXPECT_EQ(IsIdentityCurveMft1(curves.data(), 256, icc::kTypeLut8, 3), -1);
  // Entry 15 is sampled. Putting the damage in the second channel also shows that the check does
  // not stop after the first one.
  curves[256 + 15] = 0;
  EXPECT_EQ(IsIdentityCurveMft1(curves.data(), 256, icc::kTypeLut8, 3), 0);
}

// ---- InvertCurveTable ---------------------------------------------------------------------

TEST(InvertCurveTable, PinnedEndsAndTheFallingIdentity) {
  TestContext context;
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  // Source and target are the same buffer, so the inversion must not read entries it has already
  // overwritten.
  ASSERT_EQ(InvertCurveTable(context, table, table, 256, 1, 8), ORX_OK);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(table[k], k);

  // 10 to 245: the flat ends of the inverse are pinned to the fills.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(10 + i * 235 / 255);
  // The integer division makes inputs 0 and 1 both give 10, while only input 255 gives 245. At k =
  // 10 the inverse could answer either 0 or 1, and the test insists on 0, the fill value of the
  // flat start.
  ASSERT_EQ(InvertCurveTable(context, table, table, 256, 1, 8), ORX_OK);
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(table[k], 0) << k;
  for (int k = 245; k < 256; ++k) EXPECT_EQ(table[k], 255) << k;

  uint8_t falling[256];
  for (int i = 0; i < 256; ++i) falling[i] = static_cast<uint8_t>(255 - i);
  // The falling identity is its own inverse: value k comes from input 255 - k. The target still
  // holds the previous result, so a stale entry would show up here.
  ASSERT_EQ(InvertCurveTable(context, falling, table, 256, 1, 8), ORX_OK);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(table[k], 255 - k) << k;
  EXPECT_EQ(falling[1], 254) << "a separate source is only read";
  // Whatever the three inversions took from the context must have been given back.
  EXPECT_EQ(context.liveBlocks(), 0u);
}

// The inverse is indexed by a curve value scaled down to the table length and returns an input on
// the output scale. The test sends each input through the forward curve and then the inverse, and
// expects to arrive within one position of where it started.
TEST(InvertCurveTable, InverseThenCurveReturnsEveryInputWithinOneStep) {
  struct Case {
    uint16_t bytes;
    uint32_t entries;
    // For one-byte tables the check uses the 8-bit scale and does not look at this field.
    uint16_t outputBits;
  };
  TestContext context;
  for (const Case c : {Case{2, 256, 16}, Case{2, 4096, 16}, Case{2, 256, 12}, Case{1, 64, 8},
                       Case{1, 256, 8}}) {
    for (bool falling : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.entries << " entries, "
                                      << c.outputBits << " bits, falling " << falling);
      const uint32_t valueBits = c.bytes * 8;
      // The logarithm is a whole number only for powers of two, so the entry counts in the cases
      // have to stay powers of two, and no larger than the value range.
      const uint32_t indexBits = static_cast<uint32_t>(std::log2(c.entries));
      // The forward values are kept apart because the inversion overwrites the table in place.
      std::vector<uint32_t> forward(c.entries);
      std::vector<uint8_t> table(c.entries * c.bytes);
      for (uint32_t i = 0; i < c.entries; ++i) {
        const double top = (1u << valueBits) - 1;
        // The exponent of 0.8 makes the curve flatter than the diagonal near its top, so
        // neighbouring one-byte entries can coincide: with 256 entries, inputs 252 and 253 both
        // give 253. That is why the round trip is allowed one step of error.
        const double y = std::round(top * std::pow(i / double(c.entries - 1), 0.8));
        forward[i] = static_cast<uint32_t>(falling ? top - y : y);
        if (c.bytes == 1) {
          table[i] = static_cast<uint8_t>(forward[i]);
        } else {
          const uint16_t v = static_cast<uint16_t>(forward[i]);
          std::memcpy(&table[2 * i], &v, 2);
        }
      }
      ASSERT_EQ(InvertCurveTable(context, table.data(), table.data(), c.entries, c.bytes,
                                 c.outputBits),
                ORX_OK);
      const double max = (1u << (c.bytes == 1 ? 8 : c.outputBits)) - 1;
      for (uint32_t x = 0; x < c.entries; ++x) {
        // The value is reduced to a table index by dropping its low bits: two-byte values lose 8
        // bits for 256 entries and 4 bits for 4096, and one-byte values lose 2 bits for 64 entries
        // and none for 256.
        const uint32_t k = forward[x] >> (valueBits - indexBits);
        uint16_t out;
        if (c.bytes == 1) {
          out = table[k];
        } else {
          std::memcpy(&out, &table[2 * k], 2);
        }
        // The output is scaled back to an input position, so 4095 on the 12-bit scale with 256
        // entries gives 255. The product fits in 32 bits even for the largest case, 65535 * 4095 =
        // 268365825.
        EXPECT_NEAR(std::round(out * (c.entries - 1) / max), x, 1.0) << "input " << x;
      }
    }
  }
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(InvertCurveTable, RefusesWhatItCannotInvert) {
  TestContext context;
  // 1024 bytes cover the largest request below, 256 entries of 3 bytes, so the refusals do not
  // depend on the buffer being too short.
  std::vector<uint8_t> table(1024);
  EXPECT_EQ(InvertCurveTable(context, table.data(), table.data(), 256, 3, 8),
            ORX_ERR_CANNOT_COMPLETE);
  // 512 one-byte entries: more than the 8-bit value scale can index.
  EXPECT_EQ(InvertCurveTable(context, table.data(), table.data(), 512, 1, 8),
            ORX_ERR_CANNOT_COMPLETE);
  ExpectNoContext([&](Context* none) {
    return InvertCurveTable(none, table.data(), table.data(), 256, 1, 8);
  });
  ExpectCleanUnderAllocationFailures(context, [&](Context* c) {
    return InvertCurveTable(c, table.data(), table.data(), 256, 1, 8);
  });
}

// ---- The element passes -------------------------------------------------------------------

namespace {

// The block comes from the context, so the list that receives it can release it and the tests can
// ask the allocator for its size. On failure nothing is copied and the caller gets null.
template <typename T>
T* NewTable(Context* context, const std::vector<T>& values) {
  T* table = static_cast<T*>(Allocate(context, values.size() * sizeof(T)));
  if (table != nullptr) std::memcpy(table, values.data(), values.size() * sizeof(T));
  return table;
}

// A dropped element still takes a slot and is counted, so it shifts the indexes of those added
// after it. There is no bounds check here; callers must stay below kMaxElements.
MappingElement& AddElement(ElementList* list, ElementType type, bool present = true) {
  list->active[list->count] = present ? kElementActive : kElementDropped;
  MappingElement& e = list->elements[list->count++];
  e.type = type;
  return e;
}

void SetCurves(MappingElement& e, void* table, uint16_t channels, uint32_t entries,
               uint16_t bytes, uint16_t outputBits, bool invert) {
  // Clearing the payload also resets labAxes, so a test that wants Lab axes or more than 8 input
  // bits has to set them after this call.
  e.payload.curves = {};
  e.payload.curves.table = table;
  e.payload.curves.inputBits = 8;
  e.payload.curves.outputBits = outputBits;
  e.payload.curves.channels = channels;
  e.payload.curves.entries = entries;
  e.payload.curves.bytesPerEntry = bytes;
  e.payload.curves.invert = invert ? 65535 : 0;
}

// Curve elements: one-byte without inversion, and the inversion paths (square-law tables:
// two-byte and one-byte ones as long as the new table, inverted before resampling, and a short
// one, inverted after), all on the context.
// Null on an allocation failure, with nothing left behind.
ElementList* NewCurveList(Context* context) {
  // The holder owns the list while it is being filled, so an early return frees the tables that
  // were already attached.
  ElementListHolder list(context, NewElementList(context));
  if (!list) return nullptr;
  std::vector<uint8_t> plain(2 * 256);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>((i * 5) % 256);
  std::vector<uint16_t> longSquare = Curve16(512, 2.0);
  std::vector<uint16_t> shortSquare = Curve16(16, 2.0);
  shortSquare.insert(shortSquare.end(), shortSquare.begin(), shortSquare.end());
  SetCurves(AddElement(list.get(), ElementType::kCurveTables), NewTable(context, plain), 2, 256,
            1, 8, false);
  // The table goes into the payload before it is checked, which is harmless because a null table
  // is a state the list can be released in.
  if (list->elements[0].payload.curves.table == nullptr) return nullptr;
  SetCurves(AddElement(list.get(), ElementType::kCurveTablesBits), NewTable(context, longSquare),
            1, 512, 2, 11, true);
  if (list->elements[1].payload.curves.table == nullptr) return nullptr;
  AddElement(list.get(), ElementType::kCurveTables, false);  // dropped, no table
  // This element has no curves at all and takes index 3; the pass has to step over it by its type.
  AddElement(list.get(), ElementType::kRgbToHls);
  SetCurves(AddElement(list.get(), ElementType::kCurvesSkipNeutral),
            NewTable(context, shortSquare), 2, 16, 2, 10, true);
  if (list->elements[4].payload.curves.table == nullptr) return nullptr;
  std::vector<uint8_t> byteSquare(256);
  // The square is scaled to end at 255: input 128 gives 16384 / 255 = 64.25, stored as 64.
  for (int i = 0; i < 256; ++i) byteSquare[i] = static_cast<uint8_t>(std::lround(i * i / 255.0));
  SetCurves(AddElement(list.get(), ElementType::kCurveTables), NewTable(context, byteSquare), 1,
            256, 1, 10, true);
  if (list->elements[5].payload.curves.table == nullptr) return nullptr;
  return list.release();
}

}  // namespace

TEST(ResampleCurveElements, ResamplesAndInvertsEachPresentCurveElement) {
  TestContext context;
  ElementListHolder list(context, NewCurveList(context));
  ASSERT_TRUE(list);
  ASSERT_EQ(ResampleCurveElements(context, list.get()), ORX_OK);

  const auto* plain = static_cast<const uint16_t*>(list->elements[0].payload.curves.table);
  // Going from one byte to two at 8 output bits changes only the width, so the values must survive
  // exactly, such as entry 60 with 300 - 256 = 44.
  for (uint32_t i = 0; i < 2 * 256; ++i) ASSERT_EQ(plain[i], (i * 5) % 256) << i;
  EXPECT_EQ(context.allocator().BlockSize(plain), 2u * 256 * 2);

  // Both inversion paths give the square root, on the element's output scale.
  for (int e : {1, 4, 5}) {
    const CurveTablePayload& curves = list->elements[e].payload.curves;
    const double max = (1 << curves.outputBits) - 1;
    EXPECT_EQ(context.allocator().BlockSize(curves.table), curves.channels * 256u * 2);
    const auto* values = static_cast<const uint16_t*>(curves.table);
    for (uint32_t c = 0; c < curves.channels; ++c) {
      // The first entries are left out because the root is steep there and the tables are coarse:
      // in the one-byte square, inputs 0 to 11 all round to 0. Entry 64 should be about sqrt(64 /
      // 255) = 0.50 of the scale.
      for (uint32_t k = 8; k < 256; ++k) {
        EXPECT_NEAR(values[c * 256 + k] / max, std::sqrt(k / 255.0), 0.02)
            << "element " << e << " channel " << c << " entry " << k;
      }
    }
  }
  EXPECT_EQ(list->elements[2].payload.curves.table, nullptr);

  ExpectNoContext([&](Context* none) { return ResampleCurveElements(none, list.get()); });
  EXPECT_EQ(ResampleCurveElements(context, nullptr), ORX_ERR_MISSING_DATA);
}

TEST(ResampleCurveElements, AMissingTableEndsThePassWithEarlierTablesReplaced) {
  TestContext context;
  ElementListHolder list(context, NewCurveList(context));
  ASSERT_TRUE(list);
  void* shortTable = list->elements[4].payload.curves.table;
  // Elements 0 and 1 come before the failing one and element 4 after it, so the checks below can
  // tell replaced tables from untouched ones.
  list->active[2] = kElementActive;  // the table-less element is now present
  EXPECT_EQ(ResampleCurveElements(context, list.get()), ORX_ERR_MISSING_DATA);
  // Element 1 started with 512 two-byte entries, so a block of 512 bytes proves that its new table
  // is in place.
  EXPECT_EQ(context.allocator().BlockSize(list->elements[1].payload.curves.table), 256u * 2);
  EXPECT_EQ(list->elements[4].payload.curves.table, shortTable);
}

TEST(ResampleCurveElements, CleanUnderAllocationFailures) {
  TestContext context;
  ExpectCleanUnderAllocationFailures(context, [](Context* c) {
    ElementListHolder list(c, NewCurveList(c));
    // A list that could not be built is reported as a lack of memory, the same way as a failure
    // inside the pass. The explicit OrxStatus gives both returns the type that the lambda deduces.
    if (!list) return OrxStatus(ORX_ERR_NO_MEMORY);
    const OrxStatus status = ResampleCurveElements(c, list.get());
    // Whether the pass failed or not, an element must hold either its old table or its new one,
    // never null.
    for (int e : {0, 1, 4, 5}) EXPECT_NE(list->elements[e].payload.curves.table, nullptr) << e;
    return status;  // the holder frees the tables the elements kept
  });
}

// The input curves of an 'mft1' table from Lab on the 11-bit path: Lab11 a and b are 8 x the
// 8-bit code (1024 neutral, 2040 for 255), so a and b are read at index / 8, between entries
// where the index falls between codes; L stays on the proportional scale.
TEST(ResampleCurveElements, LabAxesOfAnMft1TableReadTheElevenBitLabScale) {
  TestContext context;
  ElementListHolder list(context, NewElementList(context));
  ASSERT_TRUE(list);
  std::vector<uint8_t> identity(3 * 256);
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint8_t>(i % 256);
  MappingElement& e = AddElement(list.get(), ElementType::kCurveTables);
  SetCurves(e, NewTable(context, identity), 3, 256, 1, 11, false);
  ASSERT_NE(e.payload.curves.table, nullptr);
  // Eleven input bits mean 2048 outputs per channel, which is the stride the lookups below use.
  e.payload.curves.inputBits = 11;
  e.payload.curves.labAxes = kLabAxes8;
  ASSERT_EQ(ResampleCurveElements(context, list.get()), ORX_OK);

  const auto* v = static_cast<const uint16_t*>(e.payload.curves.table);
  auto at = [&](int c, int k) { return v[c * 2048 + k]; };
  // Expresses an 8-bit code on the 11-bit output scale: 128 gives 1027.5 + 0.5, floored to 1028,
  // and 128.5 gives 1032.
  auto code = [](double c) { return static_cast<uint16_t>(std::floor(c * 2047 / 255 + 0.5)); };
  for (int c : {1, 2}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(at(c, 1024), code(128)) << "the neutral a or b (read proportionally: 1024)";
    EXPECT_EQ(at(c, 1028), code(128.5));
    EXPECT_EQ(at(c, 0), 0);
    EXPECT_EQ(at(c, 2040), 2047);
    EXPECT_EQ(at(c, 2047), 2047) << "beyond the top code the last entry holds";
  }
  EXPECT_EQ(at(0, 1024), 1024) << "L is proportional on both 8-bit scales";
  EXPECT_EQ(at(0, 2047), 2047);

  // 'mft2' (version 2): L 100 is 0xFF00, a and b are 256 times the 8-bit code.
  const std::vector<uint16_t> ramp = {0, 65535, 0, 65535, 0, 65535};
  MappingElement& v2 = AddElement(list.get(), ElementType::kCurveTables);
  SetCurves(v2, NewTable(context, ramp), 3, 2, 2, 11, false);
  ASSERT_NE(v2.payload.curves.table, nullptr);
  v2.payload.curves.inputBits = 11;
  v2.payload.curves.labAxes = kLabAxesVersion2;
  // The pass runs over the first element again as well, so its old pointer v is not read after
  // this.
  ASSERT_EQ(ResampleCurveElements(context, list.get()), ORX_OK);
  const auto* w = static_cast<const uint16_t*>(v2.payload.curves.table);
  // 2047 * 65280 / 65535 is 2039.03, so the top of L stays below the top of the output scale.
  EXPECT_EQ(w[2047], 2039) << "L 100 where version 2 keeps it (read proportionally: 2047)";
  EXPECT_EQ(w[1024], 1020) << "L 50.02 at 50.02 x 65280 / 100";
  EXPECT_EQ(w[2048 + 1024], 1024) << "a = 0 at 0x8000";
  EXPECT_EQ(w[2048 + 2040], 2039) << "a = 127 at 0xFF00";
  // Index 2047 is code 255.875, times 256 is 65504, which is 2046.03 on the 11-bit scale.
  EXPECT_EQ(w[4096 + 2047], 2046) << "b = 127.875, below the top of the version 2 scale";
}

namespace {

// A type-15 element of four 16-entry one-byte ramps, one already in shape (256 one-byte
// entries at 8 bits), and a type-16 element, which carries no tables.
ElementList* NewUcrList(Context* context, uint16_t outputBits) {
  ElementListHolder list(context, NewElementList(context));
  if (!list) return nullptr;
  std::vector<uint8_t> shortRamp(16), fullRamp(256);
  for (int i = 0; i < 16; ++i) shortRamp[i] = static_cast<uint8_t>(i * 17);
  // The full ramp falls, so entry 3 is 252 and its content is easy to tell from that of the rising
  // short ramp.
  for (int i = 0; i < 256; ++i) fullRamp[i] = static_cast<uint8_t>(255 - i);
  for (int e = 0; e < 2; ++e) {
    UcrPayload& ucr = AddElement(list.get(), ElementType::kUcrByTables).payload.ucr;
    // The table pointers are cleared before the first allocation, so a failure halfway leaves null
    // pointers and not garbage for the holder to release.
    ucr = {};
    ucr.inputBits = 8;
    ucr.outputBits = e == 0 ? outputBits : 8;
    ucr.entries = e == 0 ? 16 : 256;
    ucr.tablePrecision = 1;
    for (uint8_t*& t : ucr.tables) {
      t = NewTable(context, e == 0 ? shortRamp : fullRamp);
      if (t == nullptr) return nullptr;
    }
  }
  AddElement(list.get(), ElementType::kUcrByBlack).payload.ucr = {8, 8, {}, 0, 1};
  return list.release();
}

}  // namespace

TEST(ResampleUcrElements, ResamplesTheFourTablesToTheOutputWidth) {
  TestContext context;
  {
    ElementListHolder list(context, NewUcrList(context, 11));
    ASSERT_TRUE(list);
    uint8_t* inShape[4];
    // The four pointers are saved because the later check compares addresses: a table already in
    // shape must stay the same block, not just hold equal values.
    std::memcpy(inShape, list->elements[1].payload.ucr.tables, sizeof(inShape));
    ASSERT_EQ(ResampleUcrElements(context, list.get()), ORX_OK);
    for (uint8_t* t : list->elements[0].payload.ucr.tables) {
      ASSERT_EQ(context.allocator().BlockSize(t), 256u * 2);
      const auto* values = reinterpret_cast<const uint16_t*>(t);
      EXPECT_EQ(values[0], 0);
      for (int k = 1; k < 256; ++k) EXPECT_GE(values[k], values[k - 1]);
      // The slack admits a top entry that was only shifted, 255 * 8 = 2040, as well as the full
      // 2047.
      EXPECT_NEAR(values[255], 2047, 16);
    }
    for (int t = 0; t < 4; ++t) {
      EXPECT_EQ(list->elements[1].payload.ucr.tables[t], inShape[t]) << "already in shape";
      EXPECT_EQ(inShape[t][3], 252);
    }
  }
  {
    // A present type-15 element without a table, after one resampled table.
    ElementListHolder list(context, NewUcrList(context, 11));
    ASSERT_TRUE(list);
    UcrPayload& ucr = list->elements[0].payload.ucr;
    Release(context, ucr.tables[1]);
    // The pointer is cleared after the release, both to create the missing table and to keep the
    // holder from releasing the block a second time.
    ucr.tables[1] = nullptr;
    EXPECT_EQ(ResampleUcrElements(context, list.get()), ORX_ERR_MISSING_DATA);
    EXPECT_EQ(context.allocator().BlockSize(ucr.tables[0]), 256u * 2);
    EXPECT_NE(ucr.tables[2], nullptr);
  }
  // The scopes above have ended, so both lists are already released when the blocks are counted.
  EXPECT_EQ(context.liveBlocks(), 0u);

  ExpectNoContext([&](Context* none) { return ResampleUcrElements(none, nullptr); });
  EXPECT_EQ(ResampleUcrElements(context, nullptr), ORX_ERR_MISSING_DATA);
  uint8_t* none = nullptr;
  EXPECT_EQ(ResampleByteTable(context, &none, 8, 8, 16, 1), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(context.liveBlocks(), 0u);
}

TEST(ResampleUcrElements, CleanUnderAllocationFailures) {
  TestContext context;
  ExpectCleanUnderAllocationFailures(context, [](Context* c) {
    ElementListHolder list(c, NewUcrList(c, 11));
    if (!list) return OrxStatus(ORX_ERR_NO_MEMORY);
    const OrxStatus status = ResampleUcrElements(c, list.get());
    // A table may only be swapped once its replacement exists, so no pointer may be null even when
    // the pass fails.
    for (uint8_t* t : list->elements[0].payload.ucr.tables) EXPECT_NE(t, nullptr);
    return status;
  });
}

TEST(ResampleCurveTable, NarrowedEntriesLandOnTheNearestValue) {
  // A shift would give 0, 127 and 254 here: 16-bit values stand for value / 257 codes.
  const uint16_t source[4] = {0x00FF, 0x7FFF, 0xFE80, 0xFFFF};
  uint8_t out[4];
  // Four entries onto 2 input bits means no interpolation, which leaves only the narrowing: 255 /
  // 257 = 0.99 gives 1, 32767 / 257 = 127.498 gives 127, and 65152 / 257 = 253.5 gives 254.
  ResampleCurveTable(source, 4, icc::kTypeLut16, out, {2, 8, 1});
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 127);
  EXPECT_EQ(out[2], 254);
  EXPECT_EQ(out[3], 255);
  // Grown tables too: 0 to 65535 over 2 entries gives the 8-bit ramp.
  const uint16_t ends[2] = {0, 65535};
  uint8_t ramp[256];
  ResampleCurveTable(ends, 2, icc::kTypeLut16, ramp, {8, 8, 1});
  for (int k = 0; k < 256; ++k) EXPECT_NEAR(ramp[k], k, 1) << k;
}

TEST(InvertCurveTable, TablesOfAnyLengthSpanTheWholeScale) {
  // 5000 entries: positions past 4096 must still reach the top of the value scale.
  TestContext context;
  // 5000 is not a power of two, so the table length cannot be reached by dropping whole bits from
  // a value.
  std::vector<uint16_t> table(5000);
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<uint16_t>(std::lround(65535.0 * double(i) / 4999.0));
  }
  ASSERT_EQ(InvertCurveTable(context, table.data(), table.data(), 5000, 2, 16), ORX_OK);
  for (size_t k = 0; k < table.size(); k += 37) {
    // One table step is 65535 / 4999 = 13.1, so the slack allows little more than a single step.
    EXPECT_NEAR(table[k], 65535.0 * double(k) / 4999.0, 14.0) << k;
  }
  // The stride of 37 ends at entry 4995, so the last entry needs a check of its own.
  EXPECT_EQ(table[4999], 65535);
}
