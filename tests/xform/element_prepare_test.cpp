// Element list preparation: path choice, precision fields, lookup-table grids and value widths.
#include "xform/element_prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/context.h"
#include "xform/element_list.h"
#include "xform/lut_elements.h"
#include "record/xform.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

// Stores each value in one or two bytes, in the machine's own byte order, so ValueAt with the same
// width reads it back. The width must be 1 or 2: anything other than 1 takes the two-byte branch.
// Values above the width's range lose their high bits in the cast.
std::vector<uint8_t> Pack(const std::vector<uint32_t>& values, uint32_t bytes) {
  std::vector<uint8_t> table(values.size() * bytes);
  for (size_t i = 0; i < values.size(); ++i) {
    if (bytes == 1) {
      table[i] = static_cast<uint8_t>(values[i]);
    } else {
      const uint16_t w = static_cast<uint16_t>(values[i]);
      std::memcpy(&table[2 * i], &w, 2);
    }
  }
  return table;
}

// The reading half of Pack. The index counts values, not bytes, so index 3 of a two-byte table
// starts at byte 6. The copy through memcpy keeps the read valid for a table that is only known as
// raw bytes.
uint32_t ValueAt(const void* table, uint64_t index, uint32_t bytes) {
  if (bytes == 1) return static_cast<const uint8_t*>(table)[index];
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(table) + 2 * index, 2);
  return v;
}

// The product is kept in 64 bits because a few 16-bit counts already exceed 32 bits. An empty grid
// gives 1, the empty product.
uint64_t Points(const std::vector<uint16_t>& grid) {
  uint64_t points = 1;
  for (uint16_t g : grid) points *= g;
  return points;
}

// A table on the context holding `values`.
void* ContextTable(Context* context, const std::vector<uint32_t>& values, uint32_t bytes) {
  const std::vector<uint8_t> packed = Pack(values, bytes);
  void* table = Allocate(context, packed.size());
  // A failed allocation is handed back as null with nothing copied, so callers test the result. On
  // success the block belongs to whoever stores the pointer; the packed vector dies here.
  if (table != nullptr) std::memcpy(table, packed.data(), packed.size());
  return table;
}

// One output per point: the mean position of the point along the inputs, on the value scale.
std::vector<uint32_t> MeanRamp(const std::vector<uint16_t>& grid, double largest) {
  std::vector<uint32_t> values(Points(grid));
  for (uint64_t p = 0; p < values.size(); ++p) {
    double sum = 0;
    uint64_t rest = p;
    // The last input varies fastest, so the position is peeled off from the last axis to the
    // first. On a {9, 12, 9} grid, point 10 gives 10 % 9 = 1 on the last axis, then 1 % 12 = 1 on
    // the middle one and 0 on the first.
    for (size_t i = grid.size(); i-- > 0;) {
      // Each position is scaled to 0..1 by its own axis, so axes of different length weigh the
      // same. Every count must be at least 2, or this divides by zero.
      sum += double(rest % grid[i]) / (grid[i] - 1);
      rest /= grid[i];
    }
    // Worked on a {5, 5} grid with 65535 as the largest value: point 1 has positions 0 and 0.25,
    // mean 0.125, and 8191.875 rounds to 8192. Point 24 has both positions at 1 and gives 65535,
    // so the ends of the table hold the ends of the scale.
    values[p] = static_cast<uint32_t>(std::lround(largest * sum / grid.size()));
  }
  return values;
}

// The tests fill this by position, as in {kClut8, {9, 9, 9}, 3, 1, 11, ...} for three outputs, one
// byte per value and 11 output bits. Reordering the fields would silently change what those lists
// mean. The stored width and outputBits are independent, which is how a test asks for a table
// whose width has to change.
struct ClutSpec {
  ElementType type = ElementType::kClut8;
  std::vector<uint16_t> grid;
  uint16_t outputs = 1;
  uint16_t bytes = 1;
  uint16_t outputBits = 8;
  uint16_t encoding = kGridLabNone;
  bool centre = false;
};

// Writes a lookup-table element at index; false when an allocation failed (what was made
// stays with the element).
bool PutClut(Context* context, ElementList* list, int32_t index, const ClutSpec& spec) {
  // The type and the active mark are written before any allocation. If the centre table then
  // fails, the main table already hangs on an active element and is released together with the
  // list.
  list->elements[index].type = spec.type;
  list->active[index] = kElementActive;
  ClutPayload& c = list->elements[index].payload.clut;
  c.inputs = static_cast<uint16_t>(spec.grid.size());
  c.outputs = spec.outputs;
  c.inputBits = 8;
  c.outputBits = spec.outputBits;
  c.bytesPerValue = spec.bytes;
  c.labEncoding = spec.encoding;
  std::vector<uint16_t> centreGrid;
  for (size_t i = 0; i < spec.grid.size(); ++i) {
    c.grid[i] = spec.grid[i];
    // The centre grid has one point per cell, so one fewer than the main grid along each axis: 9 x
    // 9 x 9 points have 8 x 8 x 8 centres.
    centreGrid.push_back(static_cast<uint16_t>(spec.grid[i] - 1));
  }
  const double largest = spec.bytes == 1 ? 255.0 : 65535.0;
  std::vector<uint32_t> values;
  // Repeats each ramp value once per output, so the outputs of a point lie next to each other and
  // all hold the same number. Output k of point p is value p * outputs + k.
  for (uint32_t v : MeanRamp(spec.grid, largest)) values.insert(values.end(), spec.outputs, v);
  c.table = ContextTable(context, values, spec.bytes);
  if (c.table == nullptr) return false;
  if (spec.centre) {
    // Zeros are enough here: the tests look at whether a centre table exists, how large it is and
    // who frees it, not at its values.
    std::vector<uint32_t> centre(Points(centreGrid) * spec.outputs, 0);
    c.centreTable = ContextTable(context, centre, spec.bytes);
    if (c.centreTable == nullptr) return false;
  }
  return true;
}

// Sets only the type, the active mark and the three precision fields. The list's count is left to
// the caller, and a test that wants another matrix type or a dropped element overwrites those
// fields afterwards.
void PutMatrix(ElementList* list, int32_t index, uint16_t in, uint16_t out, uint16_t curve) {
  list->elements[index].type = ElementType::kMatrix;
  list->active[index] = kElementActive;
  MatrixPayload& m = list->elements[index].payload.matrix;
  m.inputPrecision = in;
  m.outputPrecision = out;
  m.curvePrecision = curve;
}

struct Precisions {
  uint16_t input, output, curve;
  bool operator==(const Precisions&) const = default;
};
// Lets a failed comparison print the three numbers rather than raw bytes. It has to sit in the
// same namespace as Precisions for the test library to find it.
std::ostream& operator<<(std::ostream& os, const Precisions& p) {
  return os << "(" << p.input << ", " << p.output << ", " << p.curve << ")";
}
Precisions MatrixPrecisions(const ElementList* list, int32_t index) {
  const MatrixPayload& m = list->elements[index].payload.matrix;
  return {m.inputPrecision, m.outputPrecision, m.curvePrecision};
}

}  // namespace

// ---- SetElementPrecision ------------------------------------------------------------------

TEST(SetElementPrecision, TenfoldFieldsBecome12AndMatricesWriteTheCurveWithTheOutput) {
  // In `which`, 1 selects the input field, 2 the output field and 3 both; the matrix curve follows
  // the output bit. A tenfold field becomes 12 whatever precision is asked for, so {100, 8, 120}
  // at 11 with both bits gives {12, 11, 12}, and a curve of 80 becomes 12 even when 9 is
  // requested. The gamut matrix takes the requested number for 100 too.
  struct Case {
    const char* name;
    ElementType type;
    Precisions before;
    uint16_t precision;
    uint32_t which;
    Precisions after;
  };
  const Case cases[] = {
      {"tenfold matrix, both sides", ElementType::kMatrix, {100, 8, 120}, 11, 3, {12, 11, 12}},
      {"tenfold matrix, input only", ElementType::kMatrix, {100, 8, 120}, 11, 1, {12, 8, 120}},
      {"tenfold matrix, output only", ElementType::kMatrix, {100, 8, 80}, 9, 2, {100, 9, 12}},
      {"gamut matrix has no tenfold form", ElementType::kMatrixGamut, {100, 8, 120}, 11, 3,
       {11, 11, 11}},
      {"gamut matrix, output and curve", ElementType::kMatrixGamut, {8, 8, 8}, 11, 2,
       {8, 11, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = std::make_unique<ElementList>();
    PutMatrix(list.get(), 0, c.before.input, c.before.output, c.before.curve);
    list->elements[0].type = c.type;
    EXPECT_EQ(SetElementPrecision(static_cast<uint32_t>(c.type), &list->elements[0].payload,
                                  c.precision, c.which),
              ORX_OK);
    EXPECT_EQ(MatrixPrecisions(list.get(), 0), c.after);
  }
}

TEST(SetElementPrecision, FieldsByType) {
  ElementPayload p{};
  p.parametric.inputBits = 100;
  p.parametric.outputBits = 8;
  EXPECT_EQ(SetElementPrecision(3, &p, 11, 3), ORX_OK);
  EXPECT_EQ(p.parametric.inputBits, 12);
  EXPECT_EQ(p.parametric.outputBits, 11);

  p = {};
  p.curves.inputBits = 120;
  // Input only, at 8 bits: the field holds 120, so type 4 gives 12 and not the 8 asked for. The
  // same field and value under type 12 take the 8, so the type number decides, not the payload
  // layout.
  EXPECT_EQ(SetElementPrecision(4, &p, 8, 1), ORX_OK);
  EXPECT_EQ(p.curves.inputBits, 12);
  p.curves.inputBits = 120;
  EXPECT_EQ(SetElementPrecision(12, &p, 8, 1), ORX_OK);  // not a tenfold type
  EXPECT_EQ(p.curves.inputBits, 8);

  // The two fields written are the two the type's stage reads, and nothing else changes.
  using Fields = std::pair<uint16_t, uint16_t> (*)(const ElementPayload&);
  struct Row {
    // Types on one row share a payload member, and the captureless lambda, which converts to a
    // plain function pointer, reads the two fields expected to change for them.
    std::vector<uint32_t> types;
    Fields fields;
  };
  const Row rows[] = {
      {{1, 13}, [](const ElementPayload& q) { return std::pair{q.clut.inputBits,
                                                                 q.clut.outputBits}; }},
      {{2, 35, 36}, [](const ElementPayload& q) { return std::pair{q.whitePoint.inputBits,
                                                                     q.whitePoint.outputBits}; }},
      {{8, 12}, [](const ElementPayload& q) { return std::pair{q.curves.inputBits,
                                                                 q.curves.outputBits}; }},
      {{10, 11}, [](const ElementPayload& q) { return std::pair{q.matrix3x5.inputBits,
                                                                  q.matrix3x5.outputBits}; }},
      {{14}, [](const ElementPayload& q) { return std::pair{q.blackFromMinimum.inputBits,
                                                              q.blackFromMinimum.outputBits}; }},
      {{15, 16, 17}, [](const ElementPayload& q) { return std::pair{q.ucr.inputBits,
                                                                      q.ucr.outputBits}; }},
      {{18, 27}, [](const ElementPayload& q) { return std::pair{q.gray.inputBits,
                                                                  q.gray.outputBits}; }},
      {{23}, [](const ElementPayload& q) { return std::pair{q.cie94.inputBits,
                                                              q.cie94.outputBits}; }},
      {{26, 32}, [](const ElementPayload& q) { return std::pair{q.camConvert.inputBits,
                                                                  q.camConvert.outputBits}; }},
  };
  for (const Row& row : rows) {
    for (uint32_t type : row.types) {
      SCOPED_TRACE(type);
      ElementPayload payload;
      // The fill makes any stray write visible. 11 is stored as the bytes 0x0B and 0x00, both
      // different from 0xEE, so the two 16-bit fields alone account for four changed bytes and the
      // limit below leaves no room for another.
      std::memset(&payload, 0xEE, sizeof payload);
      ASSERT_EQ(SetElementPrecision(type, &payload, 11, 3), ORX_OK);
      EXPECT_EQ(row.fields(payload), (std::pair<uint16_t, uint16_t>{11, 11}));
      size_t changed = 0;
      const auto* bytes = reinterpret_cast<const uint8_t*>(&payload);
      for (size_t i = 0; i < sizeof payload; ++i) changed += bytes[i] != 0xEE;
      EXPECT_LE(changed, 4u);
    }
  }
}

TEST(SetElementPrecision, TypesWithoutFieldsPassAndUnknownTypesAreRefused) {
  // These types succeed with nothing for the test to look up, so a list that holds them can still
  // be walked to its end.
  for (uint32_t type : {6u, 7u, 19u, 20u, 21u}) {
    ElementPayload p{};
    EXPECT_EQ(SetElementPrecision(type, &p, 11, 3), ORX_OK) << type;
  }
  for (uint32_t type : {5u, 9u, 24u, 25u, 28u, 31u, 33u, 34u, 37u, 39u, 40u, 41u, 1000u}) {
    ElementPayload p;
    // A refused type must leave the payload exactly as it was, hence the byte-by-byte comparison
    // with the fill pattern after the status check.
    std::memset(&p, 0x5A, sizeof p);
    EXPECT_EQ(SetElementPrecision(type, &p, 11, 3), ORX_ERR_CANNOT_COMPLETE) << type;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    for (size_t i = 0; i < sizeof p; ++i) ASSERT_EQ(bytes[i], 0x5A) << type;
  }
}

// ---- ReduceElementListPrecision, SetElementListPrecision11 ----------------------------

TEST(ElementListPrecision, TenfoldFieldsOnBothPaths) {
  TestContext context;
  // The same list goes through both passes. The 8-bit pass divides tenfold fields by ten, so 100,
  // 80 and 120 become 10, 8 and 12, and leaves plain values alone. The 11-bit pass turns tenfold
  // fields into 12 and the others into 11, so a parametric output of 12 is lowered to 11.
  for (const bool eleven : {false, true}) {
    SCOPED_TRACE(eleven ? "11-bit" : "8-bit");
    auto list = std::make_unique<ElementList>();
    PutMatrix(list.get(), 0, 100, 80, 120);
    list->elements[1].type = ElementType::kCurveTables;
    list->active[1] = kElementActive;
    list->elements[1].payload.curves.inputBits = 100;
    list->elements[1].payload.curves.outputBits = 8;
    list->elements[2].type = ElementType::kParametricCurves;
    list->active[2] = kElementActive;
    list->elements[2].payload.parametric.inputBits = 120;
    list->elements[2].payload.parametric.outputBits = 12;
    list->elements[3].type = ElementType::kClut8;  // not a tenfold type
    list->active[3] = kElementActive;
    // The value looks tenfold but the type is not, so the 8-bit pass leaves 100 in place while the
    // 11-bit pass simply overwrites it with 11.
    list->elements[3].payload.clut.inputBits = 100;
    PutMatrix(list.get(), 4, 100, 100, 100);
    // Dropped after its fields were filled: the element lies inside the count, yet neither pass
    // may touch its 100s.
    list->active[4] = kElementDropped;
    list->count = 5;
    ASSERT_EQ(eleven ? SetElementListPrecision11(context, list.get())
                     : ReduceElementListPrecision(context, list.get()),
              ORX_OK);
    EXPECT_EQ(MatrixPrecisions(list.get(), 0),
              (eleven ? Precisions{12, 12, 12} : Precisions{10, 8, 12}));
    EXPECT_EQ(list->elements[1].payload.curves.inputBits, eleven ? 12 : 10);
    EXPECT_EQ(list->elements[1].payload.curves.outputBits, eleven ? 11 : 8);
    EXPECT_EQ(list->elements[2].payload.parametric.inputBits, 12);
    EXPECT_EQ(list->elements[2].payload.parametric.outputBits, eleven ? 11 : 12);
    EXPECT_EQ(list->elements[3].payload.clut.inputBits, eleven ? 11 : 100);
    EXPECT_EQ(MatrixPrecisions(list.get(), 4), (Precisions{100, 100, 100})) << "dropped";
  }
}

TEST(ElementListPrecision, ArgumentsAndTheFirstRefusal) {
  TestContext context;
  ExpectNoContext([](Context* c) { return ReduceElementListPrecision(c, nullptr); });
  ExpectNoContext([](Context* c) { return SetElementListPrecision11(c, nullptr); });
  EXPECT_EQ(ReduceElementListPrecision(context, nullptr), ORX_ERR_MISSING_DATA);
  EXPECT_EQ(SetElementListPrecision11(context, nullptr), ORX_ERR_MISSING_DATA);

  auto list = std::make_unique<ElementList>();
  // Type 9 has no precision handling, so the walk ends at element 0 and the matrix behind it keeps
  // its 8s. Once element 0 is dropped, the same call steps over it and reaches the matrix.
  list->elements[0].type = static_cast<ElementType>(9);
  list->active[0] = kElementActive;
  PutMatrix(list.get(), 1, 8, 8, 8);
  list->count = 2;
  EXPECT_EQ(SetElementListPrecision11(context, list.get()), ORX_ERR_CANNOT_COMPLETE);
  EXPECT_EQ(MatrixPrecisions(list.get(), 1), (Precisions{8, 8, 8})) << "the loop stopped";
  list->active[0] = kElementDropped;
  EXPECT_EQ(SetElementListPrecision11(context, list.get()), ORX_OK);
  EXPECT_EQ(MatrixPrecisions(list.get(), 1), (Precisions{11, 11, 11}));
}

// ---- RequantiseClutData ---------------------------------------------------------------

TEST(RequantiseClutData, ValuesByEncodingAndWidth) {
  // `bytes` is the stored width going in and `precision` the bits wanted. Values are listed point
  // by point with the outputs together, so the length of `in` must be a multiple of `outputs`, and
  // for the Lab encodings the place in each triple tells L from a and b.
  struct Case {
    const char* name;
    uint16_t bytes;
    uint16_t precision;
    uint16_t encoding;
    uint16_t outputs;
    std::vector<uint32_t> in;
    std::vector<uint32_t> out;
  };
  // Widening 8 bits to 11 shifts left by 3 and fills in the top three bits: 128 gives 1024 + 4 =
  // 1028. For Lab a and b only the shift is used, so neutral 128 lands on 1024 exactly and 255 on
  // 2040. Narrowing rounds: 16 x 2047 / 65535 is just under a half and gives 0, 17 gives 1. The
  // 'mft2' L scale ends at 65280, so 65535 is held at 2047. In the 'mAB ' output case at 8 bits,
  // 0x00FF gives 0 where v / 257 rounded would give 1.
  const Case cases[] = {
      {"8-bit at 8 is kept", 1, 8, kGridLabNone, 3, {0, 128, 255}, {0, 128, 255}},
      {"8-bit to 11 repeats the top bits", 1, 11, kGridLabNone, 3, {255, 128, 1}, {2047, 1028, 8}},
      {"8-bit to 16 is v x 257", 1, 16, kGridLabNone, 3, {255, 128, 1}, {65535, 32896, 257}},
      {"8-bit Lab to 11 keeps a and b neutral",
       1,
       11,
       kGridLab8BitOutput,
       3,
       {255, 128, 128, 128, 255, 0},
       {2047, 1024, 1024, 1028, 2040, 0}},
      {"8-bit to 6 rounds to the nearest", 1, 6, kGridLabNone, 3, {255, 2, 3}, {63, 0, 1}},
      {"16-bit to 11 rounds to the nearest on 65535 / 2047",
       2,
       11,
       kGridLabNone,
       3,
       {65535, 16, 17, 60000, 32768, 0},
       {2047, 0, 1, 1874, 1024, 0}},
      {"16-bit 'mBA ' Lab input rounds to the nearest",
       2,
       11,
       kGridLabBToA16Input,
       3,
       {65535, 16, 31},
       {2047, 0, 1}},
      {"'mft2' Lab output: L on 65280",
       2,
       11,
       kGridLabMft2Output,
       3,
       {65280, 32768, 32768, 32640, 0, 65535, 65535, 32767, 1},
       {2047, 1024, 1024, 1023, 0, 2047, 2047, 1023, 0}},
      {"'mft2' Lab output of one channel",
       2,
       11,
       kGridLabMft2Output,
       1,
       {65280, 32640},
       {2047, 1023}},
      {"'mft2' Lab input repeats the high byte",
       2,
       11,
       kGridLabMft2Input,
       3,
       {0x8080, 0xFFFF, 0x0100},
       {1028, 2047, 8}},
      {"16-bit 'mAB ' Lab output at 11: a and b 8 x v / 257, neutral kept",
       2,
       11,
       kGridLabAToB16Output,
       3,
       {0xFFFF, 0x8080, 0xFF7F, 0x8000, 0x80FF, 0x0000},
       {2047, 1024, 2036, 1024, 1028, 0}},
      {"16-bit at 16 is kept", 2, 16, kGridLabMft2Output, 3, {65280, 1, 2}, {65280, 1, 2}},
      {"16-bit to 8 lands on the code: v / 257 rounded",
       2,
       8,
       kGridLabNone,
       3,
       {200 * 257, 0xFFFF, 0x0080, 0x0081, 0x8080, 127 * 257 + 128},
       {200, 255, 0, 1, 128, 127}},
      {"'mft2' Lab output to 8 rounds",
       2,
       8,
       kGridLabMft2Output,
       3,
       {65280, 0x8000, 0x8080},
       {255, 128, 129}},
      {"16-bit 'mAB ' Lab output to 8 keeps neutrals",
       2,
       8,
       kGridLabAToB16Output,
       3,
       {0xFFFF, 0x8080, 0x80FF, 0x00FF, 0x7FFF, 0x0000},
       {255, 128, 128, 0, 127, 0}},
      {"16-bit 'mBA ' Lab input to 8 rounds",
       2,
       8,
       kGridLabBToA16Input,
       3,
       {200 * 257, 0x8080, 0},
       {200, 128, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext context;
    std::vector<uint8_t> table = Pack(c.in, c.bytes);
    const std::vector<uint8_t> original = table;
    // One axis is enough, since only the total number of values matters: six values with three
    // outputs make a grid of two points.
    const uint16_t grid[1] = {static_cast<uint16_t>(c.in.size() / c.outputs)};
    // Starts as a non-null pointer, so the null expected when the width stays the same proves that
    // the function wrote it.
    void* fresh = &table;
    ASSERT_EQ(RequantiseClutData(context, table.data(), grid, 1, c.outputs, c.precision,
                                 c.bytes, c.encoding, &fresh),
              ORX_OK);
    // Bits rounded up to whole bytes: 6 and 8 need one, 11 and 16 need two. So 8 bits to 6 and 16
    // bits to 11 are rewritten in the caller's table, while 8 to 11 and 16 to 8 come back in a new
    // one.
    const uint32_t need = (c.precision + 7) / 8;
    EXPECT_EQ(fresh != nullptr, need != c.bytes) << "a new table only where the width changes";
    const void* result = fresh != nullptr ? fresh : table.data();
    if (fresh != nullptr) {
      EXPECT_EQ(context.allocator().BlockSize(fresh), c.in.size() * need);
      EXPECT_EQ(table, original) << "the old table is left as it was";
    }
    for (size_t i = 0; i < c.out.size(); ++i) {
      EXPECT_EQ(ValueAt(result, i, need), c.out[i]) << "value " << i;
    }
    // Only the new table came from the context; the input lives in a vector. When the width did
    // not change, fresh is null here and the context should hold no blocks in any case.
    Release(context, fresh);
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
}

TEST(RequantiseClutData, Failures) {
  TestContext context;
  const uint16_t grid[10] = {257, 257, 257, 257, 257, 257, 257, 257, 257, 257};
  uint8_t byte = 0;
  void* fresh = &byte;
  ExpectNoContext(
      [&](Context* c) { return RequantiseClutData(c, &byte, grid, 3, 3, 11, 1, 0, &fresh); },
      [&] { EXPECT_EQ(fresh, nullptr); });

  fresh = &byte;
  // Going from one byte to two needs a new table, and the absent source is noticed only after that
  // table exists: the counter rises by one while no block stays live. With three inputs this is
  // 257^3 x 3 x 2 bytes, a real allocation of about 100 MB.
  uint64_t before = context.allocator().allocations();
  EXPECT_EQ(RequantiseClutData(context, nullptr, grid, 3, 3, 11, 1, 0, &fresh),
            ORX_ERR_MISSING_DATA);
  EXPECT_EQ(fresh, nullptr);
  EXPECT_EQ(context.allocator().allocations(), before + 1) << "the new table, freed again";
  EXPECT_EQ(context.liveBlocks(), 0u);
  // At 6 bits the width stays at one byte, but the values would still be rewritten, so a source is
  // required. At 8 bits nothing is to be converted and the absent table goes unnoticed.
  EXPECT_EQ(RequantiseClutData(context, nullptr, grid, 3, 3, 6, 1, 0, &fresh),
            ORX_ERR_MISSING_DATA);
  EXPECT_EQ(RequantiseClutData(context, nullptr, grid, 3, 3, 8, 1, 0, &fresh), ORX_OK)
      << "nothing to read";

  // 257^4 x 3 two-byte values is beyond any 32-bit size; 257^10 would wrap 32 bits.
  before = context.allocator().allocations();
  EXPECT_EQ(RequantiseClutData(context, &byte, grid, 4, 3, 11, 1, 0, &fresh),
            ORX_ERR_NO_MEMORY);
  EXPECT_EQ(RequantiseClutData(context, &byte, grid, 10, 3, 11, 1, 0, &fresh),
            ORX_ERR_NO_MEMORY);
  EXPECT_EQ(context.allocator().allocations(), before) << "refused before allocating";
  EXPECT_EQ(fresh, nullptr);

  const std::vector<uint8_t> small = Pack({1, 2, 3, 4, 5, 6}, 2);
  const uint16_t two[1] = {2};
  ExpectCleanUnderAllocationFailures(context, [&](Context* c) {
    void* out = nullptr;
    // The cast is needed because a table whose width stays the same is rewritten in place. Here
    // two bytes become one, so the result goes to a new block and `small` stays intact for the
    // next of the repeated runs.
    const OrxStatus status = RequantiseClutData(c, const_cast<uint8_t*>(small.data()), two, 1,
                                                3, 8, 2, 0, &out);
    if (status != ORX_OK) {
      EXPECT_EQ(out, nullptr);
    }
    Release(c, out);
    return status;
  });
}

// ---- NormaliseClutElements -------------------------------------------------------------

TEST(NormaliseClutElements, GridCountsOfTheStageForm) {
  struct Case {
    std::vector<uint16_t> grid;
    std::vector<uint16_t> expected;
    uint16_t bytes;
  };
  // In these cases counts of one more than a power of two (2, 3, 5, 9, 17, 33) need no move. The
  // others go to 9 or 17: 7 becomes 9, and 12 or 16 becomes 17 with up to three inputs but 9 with
  // four or five. Each axis is decided by its own count, as {9, 12, 9} shows.
  const Case cases[] = {
      {{16, 16, 16}, {17, 17, 17}, 1},
      {{16, 16, 16, 16}, {9, 9, 9, 9}, 1},
      {{7, 7, 7}, {9, 9, 9}, 2},
      {{9, 12, 9}, {9, 17, 9}, 1},
      {{33, 2, 33}, {33, 2, 33}, 1},
      {{12}, {17}, 2},
      {{12, 3, 3, 3, 3}, {9, 3, 3, 3, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.grid));
    TestContext context;
    {
      ElementListHolder list(context, NewElementList(context));
      ASSERT_TRUE(list);
      // The output bits are eight per stored byte, so no width change is due. A new table pointer
      // can then only come from a new grid, which the pointer comparison below relies on.
      ASSERT_TRUE(PutClut(context, list.get(), 0, {ElementType::kClut16, c.grid, 2, c.bytes,
                                                   static_cast<uint16_t>(8 * c.bytes)}));
      list->count = 1;
      const void* old = list->elements[0].payload.clut.table;
      ASSERT_EQ(NormaliseClutElements(context, list.get()), ORX_OK);
      const ClutPayload& clut = list->elements[0].payload.clut;
      EXPECT_EQ(std::vector<uint16_t>(clut.grid, clut.grid + c.grid.size()), c.expected);
      EXPECT_EQ(clut.table == old, c.grid == c.expected);
      EXPECT_EQ(context.liveBlocks(), 2u) << "the list and one table";
      EXPECT_EQ(context.allocator().BlockSize(clut.table), Points(c.expected) * 2 * c.bytes);
      // A ramp over the positions stays one on the new grid.
      const std::vector<uint32_t> ramp = MeanRamp(c.expected, c.bytes == 1 ? 255 : 65535);
      // The ramp is linear, so resampling should reproduce it apart from rounding: two codes of
      // 255, or 300 of 65535, which is little more than one 8-bit step of 257.
      const double slack = c.bytes == 1 ? 2 : 300;
      for (uint64_t p = 0; p < ramp.size(); ++p) {
        // Index 2 * p + 1 is the second of the two outputs, so a resampler that handled only the
        // first would fail here.
        ASSERT_NEAR(ValueAt(clut.table, 2 * p + 1, c.bytes), ramp[p], slack) << "point " << p;
      }
    }
    // The holder went out of scope with the inner block, so the list and its table must both be
    // gone by now.
    EXPECT_EQ(context.liveBlocks(), 0u);
  }
}

TEST(NormaliseClutElements, WidthsOfTablesAndCentreTables) {
  TestContext context;
  ElementListHolder list(context, NewElementList(context));
  ASSERT_TRUE(list);
  // The three elements separate the two kinds of work. The first fits its grid but needs two bytes
  // for 11 bits, in the main and the centre table; the second only needs a new grid; the third
  // keeps its grid and shrinks from two bytes to one.
  ASSERT_TRUE(PutClut(context, list.get(), 0, {ElementType::kClut8, {9, 9, 9}, 3, 1, 11,
                                               kGridLab8BitOutput, true}));
  ASSERT_TRUE(PutClut(context, list.get(), 1, {ElementType::kClut16, {16, 16, 16}, 1, 1, 8}));
  ASSERT_TRUE(PutClut(context, list.get(), 2, {ElementType::kClut16, {5, 5}, 1, 2, 8}));
  list->count = 3;
  void* keptTable = list->elements[2].payload.clut.table;
  ASSERT_EQ(NormaliseClutElements(context, list.get()), ORX_OK);

  const ClutPayload& lab = list->elements[0].payload.clut;
  EXPECT_EQ(context.allocator().BlockSize(lab.table), 9u * 9 * 9 * 3 * 2);
  EXPECT_EQ(context.allocator().BlockSize(lab.centreTable), 8u * 8 * 8 * 3 * 2);
  // This index is the first output of the last point, so L at full scale: 255 becomes 2047. The a
  // and b values after it follow the other rule and would give 2040.
  EXPECT_EQ(ValueAt(lab.table, 9 * 9 * 9 * 3 - 3, 2), 2047u);
  EXPECT_EQ(lab.bytesPerValue, 1) << "the installers read only the precisions";
  // A 16-bit table at 8 bits becomes one byte wide; its ends stay the ends.
  const ClutPayload& narrow = list->elements[2].payload.clut;
  // The new table is filled from the old one while both are allocated, so their addresses cannot
  // coincide even though the old block is freed afterwards.
  EXPECT_NE(narrow.table, keptTable);
  EXPECT_EQ(context.allocator().BlockSize(narrow.table), 25u);
  EXPECT_EQ(ValueAt(narrow.table, 0, 1), 0u);
  EXPECT_EQ(ValueAt(narrow.table, 24, 1), 255u);
  // The four tables are the first element's main and centre tables, the regridded one and the
  // narrowed one.
  EXPECT_EQ(context.liveBlocks(), 5u) << "the list and four tables, no replaced one";
}

TEST(NormaliseClutElements, Refusals) {
  TestContext context;
  ExpectNoContext([](Context* c) { return NormaliseClutElements(c, nullptr); });
  EXPECT_EQ(NormaliseClutElements(context, nullptr), ORX_ERR_MISSING_DATA);

  ElementListHolder list(context, NewElementList(context));
  ASSERT_TRUE(list);
  ASSERT_TRUE(PutClut(context, list.get(), 0, {ElementType::kClut8, {16, 16, 16}, 3, 1, 8,
                                               kGridLabNone, true}));
  list->count = 1;
  // A grid of 16 would have to move to 17, but the centre table has 15 points per axis and no
  // counterpart there. The copy taken here shows that the refusal comes before any pointer or
  // count is changed.
  const ClutPayload before = list->elements[0].payload.clut;
  EXPECT_EQ(NormaliseClutElements(context, list.get()), ORX_ERR_BAD_PROFILE)
      << "a centre table cannot follow its table onto another grid";
  EXPECT_EQ(list->elements[0].payload.clut.table, before.table);
  EXPECT_EQ(list->elements[0].payload.clut.centreTable, before.centreTable);
  EXPECT_EQ(list->elements[0].payload.clut.grid[0], 16);

  list->active[0] = kElementDropped;
  EXPECT_EQ(NormaliseClutElements(context, list.get()), ORX_OK) << "dropped elements stay";
  list->active[0] = kElementActive;
  list->elements[0].payload.clut.inputs = 11;
  EXPECT_EQ(NormaliseClutElements(context, list.get()), ORX_ERR_BAD_PROFILE);
  list->elements[0].payload.clut.inputs = 3;

  // The element is still active but no longer has a table, which is reported with a different
  // status from a grid that cannot be used.
  FreeElementData(context, list.get(), 0);
  EXPECT_EQ(NormaliseClutElements(context, list.get()), ORX_ERR_CANNOT_COMPLETE);
}

// ---- PrepareElementList ----------------------------------------------------------------

TEST(PrepareElementList, ElevenBitPathByTheElementsPresent) {
  constexpr uint32_t k16 = kXform11Bit;
  struct Case {
    const char* name;
    uint32_t flags;
    ElementType second;
    bool secondDropped;
    uint32_t flagsAfter;
    Precisions matrix;
  };
  // The matrix starts as {100, 8, 120} in each row, so its result tells which pass ran: {10, 8,
  // 12} after the 8-bit one, {12, 11, 12} after the 11-bit one. Where an element forces the 8-bit
  // pass, only the 11-bit flag is cleared. With the float flag set that flag stays in the word,
  // although the fields are reduced as on the 8-bit path.
  const Case cases[] = {
      {"an RGB to HLS element drops flag 16", k16 | kXformDirectRgbTable,
       ElementType::kRgbToHls, false, kXformDirectRgbTable, {10, 8, 12}},
      {"every element compiles at 11 bits", k16, ElementType::kXyzToLab, false, k16,
       {12, 11, 12}},
      {"a dropped HLS element does not count", k16, ElementType::kRgbToHls, true, k16,
       {12, 11, 12}},
      {"under-colour removal drops flag 16, keeps the others",
       k16 | kXformNeutralPixmaps | kXformPrivateWhites, ElementType::kUcrByMinimum, false,
       kXformNeutralPixmaps | kXformPrivateWhites, {10, 8, 12}},
      {"float path: no scan, flag word untouched", kXformFloat | k16, ElementType::kRgbToHls,
       false, kXformFloat | k16, {10, 8, 12}},
      {"8-bit path", kXformCollapse, ElementType::kXyzToLab, false, kXformCollapse,
       {10, 8, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext context;
    ElementListHolder list(context, NewElementList(context));
    ASSERT_TRUE(list);
    PutMatrix(list.get(), 0, 100, 8, 120);
    list->elements[1].type = c.second;
    list->active[1] = c.secondDropped ? kElementDropped : kElementActive;
    if (c.second == ElementType::kXyzToLab) {
      // The input already holds 11, so only the output of 8 tells the passes apart: it rises to 11
      // on the 11-bit path and stays otherwise.
      list->elements[1].payload.whitePoint.inputBits = 11;
      list->elements[1].payload.whitePoint.outputBits = 8;
    }
    list->count = 2;
    uint32_t flags = c.flags;
    ASSERT_EQ(PrepareElementList(context, list.get(), &flags), ORX_OK);
    EXPECT_EQ(flags, c.flagsAfter);
    EXPECT_EQ(MatrixPrecisions(list.get(), 0), c.matrix);
    if (c.second == ElementType::kXyzToLab) {
      const bool eleven = (c.flagsAfter & k16) != 0;
      EXPECT_EQ(list->elements[1].payload.whitePoint.outputBits, eleven ? 11 : 8);
    }
  }
}

TEST(PrepareElementList, EmptyListsAndArguments) {
  TestContext context;
  // With no elements there is nothing to object to the 11-bit flag, so each word must come back
  // bit for bit, including the combinations with other flags.
  for (uint32_t flags : {0u, 16u, 4u, 20u, 0x303Fu}) {
    auto list = std::make_unique<ElementList>();
    uint32_t word = flags;
    EXPECT_EQ(PrepareElementList(context, list.get(), &word), ORX_OK) << flags;
    EXPECT_EQ(word, flags);
  }
  uint32_t flags = 16;
  ExpectNoContext([&](Context* c) { return PrepareElementList(c, nullptr, &flags); },
                  [&] { EXPECT_EQ(flags, 16u); });
  EXPECT_EQ(PrepareElementList(context, nullptr, &flags), ORX_ERR_MISSING_DATA);
  // With both pointers null the absent list is the one reported, so it is checked before the flag
  // pointer; the bad-argument status needs a list to be present.
  EXPECT_EQ(PrepareElementList(context, nullptr, nullptr), ORX_ERR_MISSING_DATA);
  auto list = std::make_unique<ElementList>();
  EXPECT_EQ(PrepareElementList(context, list.get(), nullptr), ORX_ERR_BAD_ARGUMENT);
}

TEST(PrepareElementList, AFailureFreesTheTablesAndKeepsTheFlagWord) {
  TestContext context;
  ElementListHolder list(context, NewElementList(context));
  ASSERT_TRUE(list);
  ASSERT_TRUE(PutClut(context, list.get(), 0, {ElementType::kClut8, {9, 9, 9}, 3, 1, 8}));
  // The lookup table in front is valid, so the refusal comes from this element. The cleanup must
  // still reach back to element 0 and null its pointer, or the holder would free the same table
  // again at the end of the test.
  list->elements[1].type = static_cast<ElementType>(9);
  list->active[1] = kElementActive;
  list->count = 2;
  uint32_t flags = kXform11Bit;
  EXPECT_EQ(PrepareElementList(context, list.get(), &flags), ORX_ERR_CANNOT_COMPLETE);
  EXPECT_EQ(flags, uint32_t{kXform11Bit});
  EXPECT_EQ(list->elements[0].payload.clut.table, nullptr);
  EXPECT_EQ(context.liveBlocks(), 1u) << "only the list record";
}

TEST(PrepareElementList, CleanUnderAllocationFailures) {
  TestContext context;
  auto op = [&context](Context* c) -> OrxStatus {
    ElementListHolder list(c, NewElementList(c));
    if (!list) return ORX_ERR_NO_MEMORY;
    // The count is set before the tables are made, so an early return leaves every slot filled so
    // far within the list when the holder releases it.
    list->count = 4;
    // The first element needs a finer grid and two bytes per value, the second has two-byte main
    // and centre tables to narrow to one. Together they lead the pass through several allocations,
    // each of which gets its turn to fail.
    if (!PutClut(c, list.get(), 0, {ElementType::kClut8, {16, 16, 16}, 3, 1, 11,
                                     kGridLab8BitOutput}) ||
        !PutClut(c, list.get(), 1, {ElementType::kClut8, {9, 9, 9}, 3, 2, 8, kGridLabNone,
                                     true})) {
      return ORX_ERR_NO_MEMORY;
    }
    MappingElement& curves = list->elements[2];
    curves.type = ElementType::kCurveTables;
    list->active[2] = kElementActive;
    // Filled by position with a null table first, so if the allocation on the next line fails, the
    // element holds no stale pointer.
    curves.payload.curves = {nullptr, 100, 8, 3, 0, 256, 1, 0, 0, kLabAxesNone};
    curves.payload.curves.table = ContextTable(c, std::vector<uint32_t>(3 * 256, 7), 1);
    if (curves.payload.curves.table == nullptr) return ORX_ERR_NO_MEMORY;
    MappingElement& ucr = list->elements[3];
    // Under-colour removal rules out the 11-bit path. That is why success leaves only the collapse
    // flag and the curve input of 100 ends as 10 instead of 12.
    ucr.type = ElementType::kUcrByTables;
    list->active[3] = kElementActive;
    ucr.payload.ucr.inputBits = 8;
    ucr.payload.ucr.outputBits = 11;
    ucr.payload.ucr.entries = 256;
    ucr.payload.ucr.tablePrecision = 1;
    for (uint8_t*& table : ucr.payload.ucr.tables) {
      table = static_cast<uint8_t*>(ContextTable(c, std::vector<uint32_t>(256, 9), 1));
      if (table == nullptr) return ORX_ERR_NO_MEMORY;
    }

    uint32_t flags = kXform11Bit | kXformCollapse;
    const OrxStatus status = PrepareElementList(c, list.get(), &flags);
    if (status != ORX_OK) {
      EXPECT_EQ(flags, uint32_t{kXform11Bit | kXformCollapse});
      // Counted while the holder is still alive, so the one block left is the list record; its own
      // release follows on return.
      EXPECT_EQ(context.liveBlocks(), 1u) << "every table freed; the list record is the caller's";
    } else {
      EXPECT_EQ(flags, uint32_t{kXformCollapse});
      EXPECT_EQ(list->elements[0].payload.clut.grid[0], 17);
      EXPECT_EQ(list->elements[2].payload.curves.inputBits, 10);
    }
    return status;
  };
  // A lower bound, not an exact count, so the pass may allocate more without breaking the test.
  // The nine blocks are the list, three lookup tables counting the centre, one curve table and
  // four under-colour removal tables.
  EXPECT_GE(ExpectCleanUnderAllocationFailures(context, op), 20u)
      << "nine blocks built, at least eleven made by the pass";
}
