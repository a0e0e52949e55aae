// The elements of private sequences: each operation type and subtype, tables from PI tables
// and from a lookup-table tag, the joins inside a sequence, malformed parameters and tables,
// and the walk's clean-up of every table it made when a later operation fails.
#include "xform/sequence_elements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr uint32_t kLab = Sig4("Lab ");
constexpr uint32_t kXyz = Sig4("XYZ ");
// Serves in two places: as the tag word of an operation whose tables come from a tag, and as the
// signature in a PI table head that takes its main grid from that tag.
constexpr uint32_t kA2B0 = Sig4("A2B0");
// Written into the profile and also passed in the mapping view. Matrix elements must repeat it as
// their dataVersion, and it is high enough for hue remapping, which starts at 0x01060001.
constexpr uint32_t kWriterVersion = 0x01070000;
constexpr uint32_t kSeq = 7;
// Points per axis of the 'A2B0' grid. A matching grid of cell centres has one point fewer per
// axis, so 16 x 16 x 16 goes with 17.
constexpr uint8_t kGrid = 17;

// Operation lists and their parameters are read in the machine's own order, whereas profile tags
// and 16-bit PI data are big-endian. Using the wrong writer would swap every field.
ByteWriter N() { return ByteWriter(kNativeOrder); }

// The private information record with its writer version.
Bytes PrivateInfoTag() {
  ByteWriter w = BE();
  // 268 counts the bytes after the first 12, so the tag is 280 bytes long in all. The two version
  // words fill offsets 0 and 4 of that record.
  w.sig("qtmI").u32(0).u32(268).u32(0x01070000).u32(kWriterVersion);
  // Each word holds its own offset in the record, from 8 to 96, so a misplaced read shows where it
  // landed. The filler then takes the record up to its declared length.
  for (uint32_t k = 8; k < 100; k += 4) w.u32(k);
  while (w.size() < 12 + 268) w.u8('c');
  return w;
}

// The smallest profile these tests need: its 16-bit 'A2B0' has three channels in and out, 256
// entries per input and output table, and supplies the curves and the main grid that operations
// cut from a tag.
Bytes BaseImage() {
  return IccProfile(Sig4("scnr"), Sig4("RGB "), kLab)
      .Tag("wtpt", XyzBody(63190, 65536, 54061))
      .Tag("qtmI", PrivateInfoTag())
      .Tag("A2B0", Lut16Body(3, 3, kGrid, 256, 256))
      .Build();
}

// An operation list in native order, as callers hand it to ORX_SetPrivateSequence.
struct Sequence {
  // The operations lie end to end with no count of their own, so bytes and count must grow
  // together; both are handed to ORX_SetPrivateSequence.
  Bytes bytes;
  uint32_t count = 0;
  // Appends one operation: a head of four words (type, subtype, parameter size, tag), then the
  // parameters. Pass either parms or tag, not both: with a tag the size is fixed at 4, so parms
  // would lie outside it. The reference returned for chaining may refer to a temporary, so copy
  // the result if it must outlive the expression.
  Sequence& Op(uint32_t type, uint32_t subtype, const Bytes& parms = {}, uint32_t tag = 0) {
    ByteWriter w = N();
    w.u32(type).u32(subtype).u32(tag != 0 ? 4 : static_cast<uint32_t>(parms.size())).u32(tag);
    // The 4 bytes that the size announces for an operation with a tag: a single zero word.
    if (tag != 0) w.u32(0);
    w.bytes(parms);
    bytes.insert(bytes.end(), w.data().begin(), w.data().end());
    ++count;
    return *this;
  }
};

Bytes Words(const std::vector<uint32_t>& words) {
  ByteWriter w = N();
  for (uint32_t v : words) w.u32(v);
  return w;
}

// Type 1: rows, columns, coefficients.
Bytes MatrixParms(uint32_t rows, uint32_t columns, const std::vector<double>& m) {
  // The shape and the number of coefficients are independent, so a test can declare 3 x 3 and
  // supply only 8 values.
  ByteWriter w = N();
  w.u32(rows).u32(columns);
  for (double v : m) w.s15f16(v);
  return w;
}
// Multiples of 1/8 are exact in s15Fixed16 and in float, so the matrix tests can compare with
// EXPECT_EQ.
const std::vector<double> k3x3 = {1.5, -0.25, 0.125, 0.0, 1.0, 0.5, -1.0, 0.75, 2.0};
// Contains both 8.0 and -8.0, the outermost coefficients a 3x5 matrix accepts. The malformed cases
// go just past them with 8.0001 and -9.
const std::vector<double> k3x5 = {1.0,  0.5, -0.5, 8.0, -8.0, 0.25, 1.0, 0.0,
                                  -2.0, 0.5, 0.0,  0.0, 1.0,  3.0,  -3.0};

// Types 2 and 6: channels, log2 of the entries, bits, then the tables.
Bytes CurveParms(uint8_t channels, uint8_t log2, uint8_t bits, uint64_t tableBytes) {
  // The tables start at byte 3, directly after the head. tableBytes is not derived from the head,
  // so tables can be cut short: 3 channels of 2^8 one-byte entries need 768 bytes, and one case
  // gives 767.
  ByteWriter w = N();
  w.u8(channels).u8(log2).u8(bits);
  for (uint64_t i = 0; i < tableBytes; ++i) w.u8(static_cast<uint32_t>(i * 5 + 1));
  return w;
}

// Type 10 subtype 0 kind 1: a u8Fixed8 gamma at the head of a 4-byte slot per channel.
Bytes GammaParms(const std::vector<uint16_t>& gammas) {
  ByteWriter w = N();
  w.u32(static_cast<uint32_t>(gammas.size())).u32(1);
  // The second half of each slot is filler. A reader that stepped 2 bytes instead of 4 would take
  // 0xBEEF as the gamma of the second channel.
  for (uint16_t g : gammas) w.u16(g).u16(0xBEEF);
  return w;
}

// Type 10 subtype 1: per channel a function type, g and its parameters.
struct Para {
  uint32_t type;
  double g;
  std::vector<double> params;
};
// No parameter count is stored: the function type alone tells how many values follow g. Channels
// therefore vary in length, and a wrong length for one channel would misplace all those after it.
Bytes ParaParms(const std::vector<Para>& channels) {
  ByteWriter w = N();
  w.u32(static_cast<uint32_t>(channels.size()));
  for (const Para& p : channels) {
    w.u32(p.type).s15f16(p.g);
    for (double v : p.params) w.s15f16(v);
  }
  return w;
}

// A PI table as callers hand it to ORX_SetPITable: the head native, 16-bit data big-endian.
Bytes PITable(uint32_t type, uint32_t signature, uint8_t inputs, uint8_t inputBits, uint8_t outputs,
              uint8_t outputBits, uint8_t grid, const std::vector<uint16_t>& values) {
  // The vector is sized to 16 bytes before the head is copied in, so the values appended later
  // begin at byte 16. The copy needs a head no larger than that.
  Bytes t(16);
  // The head has two grid fields. Tables of three inputs put the grid in the first, and tables of
  // any other number of inputs put it in the second; the unused one stays 0.
  const PITableHeader head{type,
                           signature,
                           inputs,
                           inputBits,
                           outputs,
                           outputBits,
                           inputs == 3 ? grid : uint8_t{0},
                           inputs == 3 ? uint8_t{0} : grid,
                           0};
  std::memcpy(t.data(), &head, sizeof head);
  ByteWriter data = BE();
  for (uint16_t v : values) {
    // The width follows the declared output bits: above 8 each value takes two big-endian bytes,
    // otherwise one. The number of values is not checked against the grid, which lets tests build
    // tables that are too short.
    if (outputBits > 8) {
      data.u16(v);
    } else {
      data.u8(v);
    }
  }
  t.insert(t.end(), data.data().begin(), data.data().end());
  return t;
}

// Makes a repeatable ramp. With step 3 and mask 0xFF it runs 3, 6, 9 up to 255 at i = 84, then
// wraps to 2. The mask keeps the expected values equal to what an 8-bit table can store.
std::vector<uint16_t> Values(uint64_t n, uint32_t step, uint32_t mask = 0xFFFF) {
  std::vector<uint16_t> v(n);
  for (uint64_t i = 0; i < n; ++i) v[i] = static_cast<uint16_t>((i * step + 3) & mask);
  return v;
}

// Four 1-D tables of under-colour removal, types 3 to 6, with the ids 30 to 33.
Bytes UcrTable(uint32_t type, uint8_t inputBits = 8) {
  // The type doubles as the step of the ramp, so the four tables differ and a swapped pair is
  // noticed. 8 input bits give 256 entries and 9 give 512.
  return PITable(type, 0, 1, inputBits, 1, 8, 0, Values(uint64_t{1} << inputBits, type, 0xFF));
}

// A mapping that selects a private sequence; tagSignature carries the sequence id here. Fields not
// set below stay zero through the value initialisation.
MappingView View(uint32_t direction, uint32_t privateVersion = kWriterVersion) {
  MappingView v{};
  v.direction = direction;
  v.tableIntent = 1;
  v.tagSignature = kSeq;
  v.method = kMethodPrivateSequence;
  v.privateVersion = privateVersion;
  return v;
}

// The float a reader gets back after v has been stored as s15Fixed16. For example 2.2 becomes
// 144179 / 65536, about 2.199997, so expected values must take the same detour.
float S15(double v) { return static_cast<float>(S15Fixed16(v)) / 65536.0f; }

// Copies instead of casting the pointer, so the table needs no particular alignment. The values
// are taken in native order, which makes a table left big-endian fail the comparison.
std::vector<uint16_t> U16s(const void* table, uint64_t n) {
  std::vector<uint16_t> v(n);
  std::memcpy(v.data(), table, 2 * n);
  return v;
}

class SequenceElements : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a profile that did not open.
  void SetUp() override { ASSERT_EQ(profile.status(), ORX_OK); }

  // Storing has to succeed even for malformed operations, because the failing cases expect their
  // error from the later walk. Tests call this repeatedly under the same id and expect the next
  // walk to see the new operations.
  void Set(const Sequence& s, uint32_t space = kLab, uint32_t id = kSeq) {
    ASSERT_EQ(ORX_SetPrivateSequence(ctx, profile, id, s.count, space, s.bytes.data(),
                                     static_cast<uint32_t>(s.bytes.size())),
              ORX_OK);
  }
  void SetTable(uint32_t id, const Bytes& t) {
    ASSERT_EQ(ORX_SetPITable(ctx, profile, id, t.data(), static_cast<uint32_t>(t.size())), ORX_OK);
  }
  void SetUcrTables() {
    // Types 3 to 6 land on ids 30 to 33, since 27 + 3 = 30.
    for (uint32_t t = 3; t <= 6; ++t) SetTable(27 + t, UcrTable(t));
  }

  // Appends from index `from`; on success the elements are counted so that the list frees
  // them. On failure nothing may be left allocated and the index must stay.
  OrxStatus Append(const MappingView& view, int32_t from = 0, ProfileRecord* p = nullptr) {
    ProfileRecord* on = p != nullptr ? p : profile.get();
    // Taken before the walk, so that on failure the number of live blocks can be compared: a table
    // left behind by any operation raises it.
    const size_t before = ctx.liveBlocks();
    index = from;
    const OrxStatus s = AppendPrivateSequenceElements(ctx, list.get(), &index, on, view, on, kSeq);
    if (s == ORX_OK) {
      // The walk itself advances only the index. Without this count the list would not free the
      // new tables. Slots below from are counted and marked active as well, even when a test
      // started high up and never filled them.
      list->count = static_cast<uint16_t>(index);
      for (int32_t i = 0; i < index; ++i) list->active[i] = kElementActive;
    } else {
      EXPECT_EQ(ctx.liveBlocks(), before) << "status " << s;
      EXPECT_EQ(index, from);
    }
    return s;
  }
  const MappingElement& At(int32_t i) const { return list->elements[i]; }

  // Declared first because the profile and the list are built from it; members are destroyed in
  // reverse order, so the context outlives both.
  TestContext ctx;
  // Opened for writing because the tests store sequences and PI tables in it. Tests of read-only
  // access open a second profile on its file image.
  OpenedProfile profile{ctx, BaseImage(), ORX_MODE_READ_WRITE};
  ElementListHolder list{ctx, NewElementList(ctx)};
  int32_t index = 0;
};

TEST_F(SequenceElements, MatricesByShapeAndSubtype) {
  Set(Sequence()
          .Op(1, 0, MatrixParms(3, 3, k3x3))
          .Op(1, 1, MatrixParms(3, 5, k3x5))
          .Op(1, 2, MatrixParms(3, 5, k3x5)),
      kXyz);
  ASSERT_EQ(Append(View(2)), ORX_OK);
  ASSERT_EQ(index, 3);
  ASSERT_EQ(At(0).type, ElementType::kMatrix);
  const MatrixPayload& m = At(0).payload.matrix;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.matrix[i], S15(k3x3[i])) << i;
  for (float g : m.gamma) EXPECT_EQ(g, -1.0f);
  EXPECT_EQ(m.curveTable, nullptr);
  EXPECT_EQ(m.inputPrecision, 8);
  EXPECT_EQ(m.outputPrecision, 8);
  EXPECT_EQ(m.curvePrecision, 8);
  EXPECT_EQ(m.encoding, kMatrixPlainAdjustable);  // an 'XYZ ' sequence
  EXPECT_EQ(m.pendingScale, 0u);
  EXPECT_EQ(m.dataVersion, kWriterVersion);
  EXPECT_EQ(m.followsTable, 1u);
  EXPECT_EQ(m.connectionSubtype, 0);
  EXPECT_EQ(m.connectionMarker, 0);
  // Both 3x5 operations carry the same coefficients; only the subtype, 1 or 2, decides between the
  // product and the minimum element.
  for (int i = 0; i < 2; ++i) {
    const ElementType type =
        i == 0 ? ElementType::kMatrix3x5Product : ElementType::kMatrix3x5Minimum;
    ASSERT_EQ(At(1 + i).type, type);
    const Matrix3x5Payload& x = At(1 + i).payload.matrix3x5;
    for (int k = 0; k < 15; ++k) EXPECT_EQ(x.coefficients[k], S15(k3x5[k])) << k;
    EXPECT_EQ(x.inputBits, 8);
    EXPECT_EQ(x.outputBits, 8);
    // The form field repeats the element type as a number, so the two must not drift apart.
    EXPECT_EQ(x.form, static_cast<uint32_t>(type));
    EXPECT_EQ(x.dataVersion, kWriterVersion);
  }

  // Any other connection space leaves the matrix's scale fixed.
  Set(Sequence().Op(1, 0, MatrixParms(3, 3, k3x3)), kLab);
  // Starting at slot 3 leaves the first three elements in place, so the new matrix is the fourth.
  ASSERT_EQ(Append(View(2), 3), ORX_OK);
  EXPECT_EQ(At(3).payload.matrix.encoding, kMatrixPlain);
}

TEST_F(SequenceElements, CurveTablesInlineAndCutFromATableTag) {
  Set(Sequence()
          .Op(2, 0, CurveParms(3, 8, 16, 3 * 256 * 2))
          .Op(6, 0, CurveParms(1, 4, 8, 16))
          .Op(2, 0, {}, kA2B0));
  for (uint32_t direction : {2u, 5u}) {
    SCOPED_TRACE(direction);
    // Frees the tables of the previous direction before slot 0 is written again; otherwise their
    // pointers would be overwritten and the blocks lost. In the first round the list is still
    // empty.
    FreeElementData(ctx, list.get(), 0);
    ASSERT_EQ(Append(View(direction)), ORX_OK);
    ASSERT_EQ(index, 3);
    const Bytes inline16 = CurveParms(3, 8, 16, 3 * 256 * 2);
    const Bytes inline8 = CurveParms(1, 4, 8, 16);
    // The + 3 in the rows skips the parameter head. The last row has no bytes to compare because
    // its tables come from the tag and are checked after the loop.
    const struct {
      ElementType type;
      uint16_t channels;
      uint32_t entries;
      uint16_t width;
      const uint8_t* bytes;
    } expected[] = {{ElementType::kCurveTables, 3, 256, 2, inline16.data() + 3},
                    {ElementType::kCurvesSkipNeutral, 1, 16, 1, inline8.data() + 3},
                    {ElementType::kCurveTables, 3, 256, 2, nullptr}};
    for (int i = 0; i < 3; ++i) {
      const CurveTablePayload& c = At(i).payload.curves;
      EXPECT_EQ(At(i).type, expected[i].type) << i;
      EXPECT_EQ(c.channels, expected[i].channels) << i;
      EXPECT_EQ(c.entries, expected[i].entries) << i;
      EXPECT_EQ(c.bytesPerEntry, expected[i].width) << i;
      EXPECT_EQ(c.inputBits, 8);
      EXPECT_EQ(c.outputBits, 8);
      EXPECT_EQ(c.xyzOutput, 0);
      EXPECT_EQ(c.invert, 0);
      // The only field here that depends on the direction: 0xFFFF for direction 5 and 0 for
      // direction 2.
      EXPECT_EQ(c.gamutMarker, direction == 5 ? 0xFFFF : 0) << i;
      if (expected[i].bytes != nullptr) {
        // For the first element this is 3 x 256 x 2 = 1536 bytes. Inline tables must arrive byte
        // for byte, since they are already in native order.
        const uint64_t n = uint64_t{expected[i].channels} * expected[i].entries * expected[i].width;
        EXPECT_EQ(std::memcmp(c.table, expected[i].bytes, n), 0) << i;
      }
    }
    // The input tables of 'A2B0' hold c x 1000 + i, native.
    const std::vector<uint16_t> cut = U16s(At(2).payload.curves.table, 3 * 256);
    EXPECT_EQ(cut[0], 0);
    EXPECT_EQ(cut[255], 255);
    // Entry 7 of channel 1, thus 1 x 1000 + 7. Left in file order, 1007 (0x03EF) would read as
    // 61187 (0xEF03).
    EXPECT_EQ(cut[256 + 7], 1007);
    EXPECT_EQ(cut[2 * 256 + 200], 2200);
  }
}

TEST_F(SequenceElements, TablesFromPITables) {
  // Type 2: one grid; type 1: a grid and a grid of cell centres; 8-bit values.
  const std::vector<uint16_t> plain = Values(5 * 5 * 5 * 3, 3, 0xFF);
  // The main grid comes first and the centres follow without a gap: (64 + 27) x 3 = 273 values. A
  // grid of 4 points per axis has 3 cells per axis, hence 3 x 3 x 3 centres.
  const std::vector<uint16_t> centred = Values((4 * 4 * 4 + 3 * 3 * 3) * 3, 11, 0xFF);
  const std::vector<uint16_t> fourIn = Values(3 * 3 * 3 * 3 * 1, 1, 0xFF);
  SetTable(40, PITable(2, 0, 3, 8, 3, 8, 5, plain));
  SetTable(41, PITable(1, 0, 3, 8, 3, 8, 4, centred));
  SetTable(42, PITable(0, 0, 4, 8, 1, 8, 3, fourIn));
  // Type 7 has subtype 5 here and 0 in the other tests; both must give the same kind of grid
  // element.
  Set(Sequence().Op(3, 0, Words({40})).Op(7, 5, Words({41})).Op(3, 0, Words({42})));
  ASSERT_EQ(Append(View(3)), ORX_OK);
  ASSERT_EQ(index, 3);
  const struct {
    uint16_t inputs, outputs, grid;
    const std::vector<uint16_t>* values;
    uint64_t mainPoints;
  } expected[] = {{3, 3, 5, &plain, 125}, {3, 3, 4, &centred, 64}, {4, 1, 3, &fourIn, 81}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(At(i).type, ElementType::kClut8);
    const ClutPayload& c = At(i).payload.clut;
    EXPECT_EQ(c.inputs, expected[i].inputs);
    EXPECT_EQ(c.outputs, expected[i].outputs);
    // The grid array has room for ten inputs. Entries past the inputs in use must be 0, not left
    // over from an earlier element.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(c.grid[k], k < c.inputs ? expected[i].grid : 0);
    EXPECT_EQ(c.inputBits, 8);
    EXPECT_EQ(c.outputBits, 8);
    EXPECT_EQ(c.bytesPerValue, 1);
    EXPECT_EQ(c.labEncoding, 0);
    const std::vector<uint16_t>& v = *expected[i].values;
    const uint64_t mainValues = expected[i].mainPoints * c.outputs;
    const auto* table = static_cast<const uint8_t*>(c.table);
    for (uint64_t k = 0; k < mainValues; ++k) ASSERT_EQ(table[k], v[k]) << k;
    // Only the second table has centres. Its main grid takes 64 x 3 = 192 values, so the centres
    // are expected from value 192 on.
    if (i == 1) {
      ASSERT_NE(c.centreTable, nullptr);
      const auto* centre = static_cast<const uint8_t*>(c.centreTable);
      for (uint64_t k = 0; k < 27 * 3; ++k) ASSERT_EQ(centre[k], v[mainValues + k]) << k;
    } else {
      EXPECT_EQ(c.centreTable, nullptr);
    }
  }
}

// The main grid of a lookup-table tag beside the centre grid of a PI table, 16-bit, in every
// access mode.
TEST_F(SequenceElements, CentreGridBesideTheGridOfATableTag) {
  const uint64_t centreValues = 16 * 16 * 16 * 3;
  // Step 0x0101 gives 0x0003, 0x0104, 0x0205 and so on, values whose two bytes differ, so a
  // missing byte swap is caught.
  const std::vector<uint16_t> centre = Values(centreValues, 0x0101);
  // With a tag signature in its head the PI table holds centres alone, and the main grid comes
  // from that tag. Its grid and output width must match the tag's, here 17 points and 16 bits.
  SetTable(50, PITable(1, kA2B0, 3, 8, 3, 16, kGrid, centre));
  Set(Sequence().Op(7, 0, Words({50})));
  // Taken after the sequence and the PI table are stored, so that the read-only profile opened on
  // it contains both.
  const Bytes image = FileImageOf(ctx, profile);
  OpenedProfile readOnly(ctx, image, ORX_MODE_READ_ONLY);
  ASSERT_EQ(readOnly.status(), ORX_OK);
  // The grid of 'A2B0' as the file holds it: (i x 7) big-endian.
  const Bytes a2b0 = IccFileView(image).Body(kA2B0);
  // Skips the 52-byte head of a 16-bit lookup table and its three input tables of 256 two-byte
  // entries: 52 + 1536 = 1588.
  const uint64_t gridAt = 52 + 2 * 256 * 3;
  const uint64_t mainValues = uint64_t{kGrid} * kGrid * kGrid * 3;
  for (ProfileRecord* p : {profile.get(), readOnly.get()}) {
    // The list is emptied between the two profiles so that the second walk starts from slot 0
    // without losing the tables of the first.
    FreeElementData(ctx, list.get(), 0);
    list->count = 0;
    ASSERT_EQ(Append(View(2), 0, p), ORX_OK);
    ASSERT_EQ(index, 1);
    ASSERT_EQ(At(0).type, ElementType::kClut8);
    const ClutPayload& c = At(0).payload.clut;
    EXPECT_EQ(c.inputs, 3);
    EXPECT_EQ(c.outputs, 3);
    EXPECT_EQ(c.grid[0], kGrid);
    EXPECT_EQ(c.grid[2], kGrid);
    EXPECT_EQ(c.bytesPerValue, 2);
    const std::vector<uint16_t> main = U16s(c.table, mainValues);
    for (uint64_t k = 0; k < mainValues; ++k) {
      ASSERT_EQ(main[k], GetBe16(a2b0, gridAt + 2 * k)) << k;
    }
    ASSERT_NE(c.centreTable, nullptr);
    // The PI data were written big-endian, so equality with the original numbers shows that the
    // centres were converted to native order.
    EXPECT_EQ(U16s(c.centreTable, centreValues), centre);
  }
}

TEST_F(SequenceElements, ColorModelsAndConnectionJoins) {
  Set(Sequence().Op(4, 0).Op(4, 1).Op(4, 2).Op(4, 3).Op(4, 4).Op(4, 5));
  ASSERT_EQ(Append(View(2)), ORX_OK);
  // The two sides share their white and conditions: XYZ to Lab is XP PN NL, Lab to XYZ
  // LN NP PX.
  const ElementType expected[] = {ElementType::kRgbToHls,     ElementType::kHlsToRgb,
                                  ElementType::kCmyToHls,     ElementType::kHlsToCmy,
                                  ElementType::kMatrix,       ElementType::kMatrix,
                                  ElementType::kXyzToLabNorm, ElementType::kLabToXyzNorm,
                                  ElementType::kMatrix,       ElementType::kMatrix};
  // Subtypes 0 to 3 give one element each, and the two connection joins give three each: 4 + 6 =
  // 10.
  ASSERT_EQ(index, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(At(i).type, expected[i]) << i;
  EXPECT_EQ(At(4).payload.matrix.connectionMarker, 0xFFFF);  // the join leaves 'XYZ '
  EXPECT_EQ(At(8).payload.matrix.connectionMarker, 0);

  Set(Sequence().Op(4, 6));
  EXPECT_EQ(Append(View(2)), ORX_ERR_UNSUPPORTED_VARIANT);
}

TEST_F(SequenceElements, HueRemapBlackGenerationAndUnderColourRemoval) {
  SetUcrTables();
  ByteWriter anchors = N();
  // Anchors in u8Fixed8: 0x0080 is 128 / 256 = 0.5 and 0x0540 is 1344 / 256 = 5.25.
  anchors.u16(0x0080).u16(0x0180).u16(0x0300).u16(0x0540);
  Set(Sequence().Op(5, 0, anchors).Op(8, 0).Op(9, 0, Words({30, 31, 32, 33})).Op(9, 1).Op(9, 2));
  ASSERT_EQ(Append(View(3, 0x01060001)), ORX_OK);
  ASSERT_EQ(index, 5);
  ASSERT_EQ(At(0).type, ElementType::kHueRemap);
  const float anchorsExpected[4] = {0.5f, 1.5f, 3.0f, 5.25f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(0).payload.hueRemap.anchors[i], anchorsExpected[i]);
  ASSERT_EQ(At(1).type, ElementType::kBlackFromMinimum);
  EXPECT_EQ(At(1).payload.blackFromMinimum.reserved, 0u);
  ASSERT_EQ(At(2).type, ElementType::kUcrByTables);
  const UcrPayload& u = At(2).payload.ucr;
  EXPECT_EQ(u.inputBits, 8);
  EXPECT_EQ(u.outputBits, 8);
  EXPECT_EQ(u.entries, 256u);
  EXPECT_EQ(u.tablePrecision, 1);
  for (uint32_t t = 0; t < 4; ++t) {
    // The step t + 3 is the table's type, so this also checks that ids 30 to 33 end up in slots 0
    // to 3 in the order given.
    const std::vector<uint16_t> v = Values(256, t + 3, 0xFF);
    for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(u.tables[t][k], v[k]) << t << " " << k;
  }
  EXPECT_EQ(At(3).type, ElementType::kUcrByBlack);
  EXPECT_EQ(At(4).type, ElementType::kUcrByMinimum);
  for (int i = 3; i < 5; ++i) {
    // Subtypes 1 and 2 work without tables, and their pointers must be null so that freeing the
    // element touches nothing.
    for (uint8_t* table : At(i).payload.ucr.tables) EXPECT_EQ(table, nullptr);
    EXPECT_EQ(At(i).payload.ucr.inputBits, 8);
  }

  // Hue remapping came with version 0x01060001.
  EXPECT_EQ(Append(View(3, 0x01060000), 5), ORX_ERR_NOT_SUPPORTED);
}

TEST_F(SequenceElements, GammasSampledAndParametricCurves) {
  const Para p1 = {1, 2.2, {0.9, 0.1}};
  // The sRGB decoding curve, with 2.4 as its exponent and 0.04045 as the start of the power
  // segment.
  const Para p4 = {4, 2.4, {1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045, 0.0, 0.0}};
  const Para p0 = {0, 1.8, {}};
  ByteWriter sampled = N();
  // The second word selects the kind: 0 is identity, 1 is a gamma per channel, and a larger number
  // is the count of sampled entries. Here two channels of four entries follow.
  sampled.u32(2).u32(4);
  for (uint16_t v : {0, 1000, 30000, 65535, 5, 6, 7, 8}) sampled.u16(v);
  Set(Sequence()
          .Op(10, 0, Words({0x00030000u | 3, 0}))  // only the low 16 bits count channels
          .Op(10, 0, GammaParms({563, 256, 460}))
          .Op(10, 0, sampled)
          .Op(10, 1, ParaParms({p1, p4, p0})));
  for (uint32_t direction : {2u, 3u}) {
    SCOPED_TRACE(direction);
    FreeElementData(ctx, list.get(), 0);
    ASSERT_EQ(Append(View(direction)), ORX_OK);
    ASSERT_EQ(index, 4);
    const bool inverse = direction == 3;
    ASSERT_EQ(At(0).type, ElementType::kParametricCurves);
    ASSERT_EQ(At(1).type, ElementType::kParametricCurves);
    const ParametricCurvesParams& identity = At(0).payload.parametric;
    const ParametricCurvesParams& gamma = At(1).payload.parametric;
    EXPECT_EQ(identity.channels, 3);
    EXPECT_EQ(gamma.channels, 3);
    const uint16_t stored[3] = {563, 256, 460};
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(identity.gamma[c], 1.0f);
      EXPECT_EQ(identity.curveType[c], 0);
      const float g = static_cast<float>(stored[c]) / 256.0f;
      // A plain gamma is inverted by its reciprocal alone: 563 / 256 is about 2.199 forward and
      // 256 / 563 about 0.455 in reverse. Its curve type therefore stays 0 in both directions.
      EXPECT_FLOAT_EQ(gamma.gamma[c], inverse ? 256.0f / stored[c] : g);
      EXPECT_EQ(gamma.curveType[c], 0);
      for (float v : gamma.params[c]) EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(gamma.inputBits, 8);
    EXPECT_EQ(gamma.outputBits, 8);

    ASSERT_EQ(At(2).type, ElementType::kCurveTables);
    const CurveTablePayload& t = At(2).payload.curves;
    EXPECT_EQ(t.channels, 2);
    EXPECT_EQ(t.entries, 4u);
    EXPECT_EQ(t.bytesPerEntry, 2);
    // Sampled tables are not inverted while the list is built. The same entries are kept in both
    // directions, and this marker asks for the inverse.
    EXPECT_EQ(t.invert, inverse ? 0xFFFF : 0);
    EXPECT_EQ(t.gamutMarker, 0);
    EXPECT_EQ(U16s(t.table, 8), (std::vector<uint16_t>{0, 1000, 30000, 65535, 5, 6, 7, 8}));

    ASSERT_EQ(At(3).type, ElementType::kParametricCurves);
    const ParametricCurvesParams& para = At(3).payload.parametric;
    EXPECT_EQ(para.channels, 3);
    const Para* channels[3] = {&p1, &p4, &p0};
    for (int c = 0; c < 3; ++c) {
      const float g = S15(channels[c]->g);
      EXPECT_FLOAT_EQ(para.gamma[c], inverse ? 1.0f / g : g) << c;
      // Unlike a plain gamma, a parametric curve carries an inverse flag beside its function type,
      // even for type 0. Only g is replaced by its reciprocal; the other parameters keep their
      // stored values.
      EXPECT_EQ(para.curveType[c], channels[c]->type | (inverse ? kInverseCurve : 0)) << c;
      for (size_t k = 0; k < 6; ++k) {
        // Types with fewer than six parameters must have the rest set to 0.
        const float v = k < channels[c]->params.size() ? S15(channels[c]->params[k]) : 0.0f;
        EXPECT_EQ(para.params[c][k], v) << c << " " << k;
      }
    }
  }
}

// Malformed sizes, shapes and values. Each failure leaves nothing allocated and the index
// where it was (Append checks both).
TEST_F(SequenceElements, MalformedOperationsAndTables) {
  // Ids 30 to 33 hold sound tables, so a case on under-colour removal fails for the ids it names
  // and not for a missing table.
  SetUcrTables();
  SetTable(40, UcrTable(3, 9));  // 512 entries where the others have 256
  SetTable(60, PITable(2, 0, 3, 8, 3, 8, 1, Values(3, 1, 0xFF)));     // grid 1
  // 255^8 still fits in 64 bits but 255^9, about 4.6e21, does not. A product that wrapped might
  // look small enough to pass the size check.
  SetTable(61, PITable(2, 0, 9, 8, 3, 8, 255, Values(30, 1, 0xFF)));  // 255^9 points
  SetTable(62, PITable(2, 0, 3, 8, 3, 8, 5, Values(125 * 3 - 1, 1, 0xFF)));
  SetTable(63, PITable(1, 0, 3, 8, 3, 8, 5, Values(125 * 3, 1, 0xFF)));  // no centres
  SetTable(64, PITable(1, kA2B0, 3, 8, 3, 8, kGrid, Values(16 * 16 * 16 * 3, 1, 0xFF)));
  SetTable(65, PITable(1, kA2B0, 3, 8, 3, 16, 9, Values(8 * 8 * 8 * 3, 1)));
  SetTable(66, PITable(2, 0, 3, 8, 3, 0, 2, {}));  // values of no bytes
  // The 2^11 = 2048 values are all there, so it is the eleventh input that must cause the refusal.
  SetTable(67, PITable(2, 0, 11, 8, 1, 8, 2, Values(2048, 1, 0xFF)));
  const struct {
    const char* name;
    Sequence sequence;
    // Direction 3 is used where the inverse is what fails: a stored gamma of 0, or a parametric
    // curve whose a is 0.
    uint32_t direction;
    OrxStatus expected;
  } cases[] = {
      {"3x4 matrix", Sequence().Op(1, 1, MatrixParms(3, 4, std::vector<double>(12, 0.5))), 2,
       ORX_ERR_BAD_PROFILE},
      {"4x4 matrix, subtype 0", Sequence().Op(1, 0, MatrixParms(4, 4, std::vector<double>(16))), 2,
       ORX_ERR_UNSUPPORTED_VARIANT},
      {"3x5 matrix, subtype 3", Sequence().Op(1, 3, MatrixParms(3, 5, k3x5)), 2,
       ORX_ERR_BAD_PROFILE},
      {"3x3 matrix of 8 coefficients",
       Sequence().Op(1, 0, MatrixParms(3, 3, std::vector<double>(8, 1.0))), 2, ORX_ERR_BAD_PROFILE},
      {"3x5 coefficient above 8",
       Sequence().Op(1, 1, MatrixParms(3, 5, {1, 0, 0, 0, 8.0001, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0})),
       2, ORX_ERR_BAD_PROFILE},
      {"3x5 coefficient below -8",
       Sequence().Op(1, 2, MatrixParms(3, 5, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, -9, 1, 0, 0})), 2,
       ORX_ERR_BAD_PROFILE},
      {"curve tables shorter than their counts", Sequence().Op(2, 0, CurveParms(3, 8, 8, 767)), 2,
       ORX_ERR_BAD_PROFILE},
      {"curves of 11 channels", Sequence().Op(6, 0, CurveParms(11, 1, 8, 22)), 2,
       ORX_ERR_BAD_PROFILE},
      {"curve entries of no bytes", Sequence().Op(2, 0, CurveParms(1, 4, 0, 32)), 2,
       ORX_ERR_BAD_PROFILE},
      {"PI grid of 1 point", Sequence().Op(3, 0, Words({60})), 2, ORX_ERR_BAD_PROFILE},
      {"PI grid beyond 64 bits", Sequence().Op(3, 0, Words({61})), 2, ORX_ERR_BAD_PROFILE},
      {"PI data one value short", Sequence().Op(3, 0, Words({62})), 2, ORX_ERR_BAD_PROFILE},
      {"PI table without its centres", Sequence().Op(7, 0, Words({63})), 2, ORX_ERR_BAD_PROFILE},
      {"8-bit centres beside a 16-bit tag grid", Sequence().Op(7, 0, Words({64})), 2,
       ORX_ERR_BAD_PROFILE},
      {"PI grid unlike the tag's", Sequence().Op(7, 0, Words({65})), 2, ORX_ERR_BAD_PROFILE},
      {"PI values of no bytes", Sequence().Op(3, 0, Words({66})), 2, ORX_ERR_BAD_PROFILE},
      {"PI table of 11 inputs", Sequence().Op(3, 0, Words({67})), 2, ORX_ERR_BAD_PROFILE},
      {"PI table id missing", Sequence().Op(3, 0, Words({})), 2, ORX_ERR_BAD_PROFILE},
      {"PI table not there", Sequence().Op(3, 0, Words({99})), 2, ORX_ERR_TAG_NOT_FOUND},
      {"hue subtype 1", Sequence().Op(5, 1, Words({1, 2})), 2, ORX_ERR_BAD_PROFILE},
      {"hue anchors short", Sequence().Op(5, 0, Words({1})), 2, ORX_ERR_BAD_PROFILE},
      {"hue anchors from a tag", Sequence().Op(5, 0, {}, kA2B0), 2, ORX_ERR_BAD_PROFILE},
      {"black subtype 1", Sequence().Op(8, 1), 2, ORX_ERR_BAD_PROFILE},
      {"UCR ids short", Sequence().Op(9, 0, Words({30, 31, 32})), 2, ORX_ERR_BAD_PROFILE},
      {"UCR tables that disagree", Sequence().Op(9, 0, Words({40, 31, 32, 33})), 2,
       ORX_ERR_BAD_PROFILE},
      {"UCR table of the wrong type", Sequence().Op(9, 0, Words({30, 31, 33, 32})), 2,
       ORX_ERR_BAD_ARGUMENT},
      {"UCR subtype 3", Sequence().Op(9, 3), 2, ORX_ERR_BAD_PROFILE},
      {"curves of 11 channels, type 10", Sequence().Op(10, 0, Words({11, 0})), 2,
       ORX_ERR_BAD_PROFILE},
      {"type 10 without its kind", Sequence().Op(10, 0, Words({1})), 2, ORX_ERR_BAD_PROFILE},
      {"sampled entries short", Sequence().Op(10, 0, Words({2, 3, 1, 2})), 2, ORX_ERR_BAD_PROFILE},
      {"gammas short", Sequence().Op(10, 0, Words({3, 1, 256, 256})), 2, ORX_ERR_BAD_PROFILE},
      {"stored gamma 0", Sequence().Op(10, 0, GammaParms({256, 0})), 3, ORX_ERR_BAD_PROFILE},
      {"parametric g 0", Sequence().Op(10, 1, ParaParms({{0, 0.0, {}}})), 2, ORX_ERR_BAD_PROFILE},
      {"parametric g below 0", Sequence().Op(10, 1, ParaParms({{1, -1.0, {1, 0}}})), 2,
       ORX_ERR_BAD_PROFILE},
      {"inverse with a of 0", Sequence().Op(10, 1, ParaParms({{1, 2.2, {0, 0.1}}})), 3,
       ORX_ERR_BAD_PROFILE},
      {"inverse type 3 with a of 0",
       Sequence().Op(10, 1, ParaParms({{3, 2.2, {0, 0.1, 0.2, 0.3}}})), 3, ORX_ERR_BAD_PROFILE},
      {"parametric function type 5", Sequence().Op(10, 1, ParaParms({{5, 2.2, {}}})), 2,
       ORX_ERR_NOT_SUPPORTED},
      {"parametric parameters short", Sequence().Op(10, 1, ParaParms({{4, 2.2, {1, 0, 0}}})), 2,
       ORX_ERR_BAD_PROFILE},
      {"type 10 subtype 2", Sequence().Op(10, 2, Words({1, 0})), 2, ORX_ERR_BAD_PROFILE},
      {"no operations", Sequence(), 2, ORX_ERR_BAD_PROFILE},
      {"operation type 0", Sequence().Op(0, 0), 2, ORX_ERR_UNSUPPORTED_VARIANT},
      {"operation type 11", Sequence().Op(11, 0), 2, ORX_ERR_UNSUPPORTED_VARIANT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set(c.sequence);
    EXPECT_EQ(Append(View(c.direction)), c.expected);
  }
  // Forward, a of 0 divides nothing.
  Set(Sequence().Op(10, 1, ParaParms({{1, 2.2, {0, 0.1}}})));
  EXPECT_EQ(Append(View(2)), ORX_OK);
}

TEST_F(SequenceElements, AFailingOperationFreesEveryTableOfTheWalk) {
  SetUcrTables();
  // Gives the second operation two blocks to free, the main grid and the centres.
  SetTable(41, PITable(1, 0, 3, 8, 3, 8, 4, Values((64 + 27) * 3, 11, 0xFF)));
  ByteWriter sampled = N();
  sampled.u32(1).u32(4).u16(1).u16(2).u16(3).u16(4);
  // Five operations that own tables come first, in slots 0 to 4. Type 11 does not exist, so the
  // walk fails only after all of these have been allocated.
  Set(Sequence()
          .Op(2, 0, CurveParms(3, 8, 8, 3 * 256))
          .Op(7, 0, Words({41}))
          .Op(9, 0, Words({30, 31, 32, 33}))
          .Op(10, 0, sampled)
          .Op(6, 0, CurveParms(1, 2, 16, 8))
          .Op(11, 0));
  EXPECT_EQ(Append(View(2)), ORX_ERR_UNSUPPORTED_VARIANT);
  // The elements the walk wrote are not counted; their tables are gone and their slots null.
  EXPECT_EQ(list->count, 0);
  // The list record outlives the failure, so its slots can still be read. Null pointers keep a
  // later free of the list from releasing the same blocks twice.
  EXPECT_EQ(At(0).payload.curves.table, nullptr);
  EXPECT_EQ(At(1).payload.clut.table, nullptr);
  EXPECT_EQ(At(1).payload.clut.centreTable, nullptr);
  for (uint8_t* table : At(2).payload.ucr.tables) EXPECT_EQ(table, nullptr);
  EXPECT_EQ(At(3).payload.curves.table, nullptr);
  EXPECT_EQ(At(4).payload.curves.table, nullptr);
}

TEST_F(SequenceElements, AFullListRefusesTheNextElement) {
  Set(Sequence().Op(2, 0, CurveParms(1, 4, 8, 16)).Op(2, 0, CurveParms(1, 4, 8, 16)));
  // The list holds 35 elements. From slot 34 the first curve fits and the second does not, so the
  // table already made for the first must be freed again.
  EXPECT_EQ(Append(View(2), 34), ORX_ERR_LIST_FULL);  // the 36th element
  EXPECT_EQ(Append(View(2), 35), ORX_ERR_LIST_FULL);
  // Slots 33 and 34 are the last two, so both curves just fit and the index ends at 35.
  ASSERT_EQ(Append(View(2), 33), ORX_OK);
  EXPECT_EQ(index, 35);
  FreeElementData(ctx, list.get(), 0);
  list->count = 0;
  // A join needs three slots.
  Set(Sequence().Op(4, 4));
  // Only slots 33 and 34 are left, one fewer than the three elements of a join.
  EXPECT_EQ(Append(View(2), 33), ORX_ERR_LIST_FULL);
}

TEST_F(SequenceElements, MissingContextSequenceOrList) {
  Set(Sequence().Op(8, 0));
  // Calls the function directly because the Append helper would use the fixture's own context.
  ExpectNoContext([&](Context* c) {
    return AppendPrivateSequenceElements(c, list.get(), &index, profile, View(2), profile, kSeq);
  });
  EXPECT_EQ(AppendPrivateSequenceElements(ctx, nullptr, &index, profile, View(2), profile, kSeq),
            ORX_ERR_BAD_ARGUMENT);
  // The view still names the stored id 7, so this also shows that the last argument decides which
  // sequence is looked up.
  EXPECT_EQ(AppendPrivateSequenceElements(ctx, list.get(), &index, profile, View(2), profile, 99),
            ORX_ERR_SEQUENCE_NOT_FOUND);
}

// One sequence of every operation type and subtype, in both kinds of access.
TEST_F(SequenceElements, EveryOperationUnderFailingAllocations) {
  SetUcrTables();
  SetTable(40, PITable(2, 0, 3, 8, 3, 8, 5, Values(125 * 3, 3, 0xFF)));
  SetTable(50, PITable(1, kA2B0, 3, 8, 3, 16, kGrid, Values(16 * 16 * 16 * 3, 0x0101)));
  ByteWriter anchors = N();
  anchors.u16(0x0080).u16(0x0180).u16(0x0300).u16(0x0540);
  ByteWriter sampled = N();
  sampled.u32(1).u32(4).u16(1).u16(2).u16(3).u16(4);
  // A named object, since the chain below adds to it in place and the sequence is stored in a
  // separate step.
  Sequence all;
  all.Op(1, 0, MatrixParms(3, 3, k3x3))
      .Op(1, 1, MatrixParms(3, 5, k3x5))
      .Op(1, 2, MatrixParms(3, 5, k3x5))
      .Op(2, 0, CurveParms(3, 8, 8, 3 * 256))
      .Op(2, 1, {}, kA2B0)
      .Op(3, 0, Words({40}))
      .Op(4, 0)
      .Op(4, 1)
      .Op(4, 2)
      .Op(4, 3)
      .Op(4, 4)
      .Op(4, 5)
      .Op(5, 0, anchors)
      .Op(6, 0, CurveParms(1, 4, 16, 32))
      .Op(7, 0, Words({50}))
      .Op(8, 0)
      .Op(9, 0, Words({30, 31, 32, 33}))
      .Op(9, 1)
      .Op(9, 2)
      .Op(10, 0, Words({3, 0}))
      .Op(10, 0, GammaParms({563, 256, 460}))
      .Op(10, 0, sampled)
      .Op(10, 1, ParaParms({{1, 2.2, {0.9, 0.1}}}));
  Set(all);
  const Bytes image = FileImageOf(ctx, profile);
  OpenedProfile readOnly(ctx, image, ORX_MODE_READ_ONLY);
  ASSERT_EQ(readOnly.status(), ORX_OK);
  for (ProfileRecord* p : {profile.get(), readOnly.get()}) {
    ASSERT_EQ(Append(View(2), 0, p), ORX_OK);
    // 23 operations give 27 elements, because each of the two connection joins adds two more than
    // the usual one.
    EXPECT_EQ(index, 27);
    // Empties the list before the failure runs, which write the same slots from 0 again.
    FreeElementData(ctx, list.get(), 0);
    list->count = 0;
    EXPECT_GT(
        ExpectCleanUnderAllocationFailures(ctx,
                                           [&](Context* cx) {
                                             // Each run counts from its own zero; the fixture's
                                             // index still holds 27 from the walk above.
                                             int32_t at = 0;
                                             const OrxStatus s = AppendPrivateSequenceElements(
                                                 cx, list.get(), &at, p, View(2), p, kSeq);
                                             // A run that succeeds has to count, mark and free its
                                             // elements here, so that the next one finds an empty
                                             // list and no block stays allocated. After a failure
                                             // there is nothing to do, as the walk has freed its
                                             // own tables.
                                             if (s == ORX_OK) {
                                               list->count = static_cast<uint16_t>(at);
                                               for (int32_t i = 0; i < at; ++i)
                                                 list->active[i] = kElementActive;
                                               FreeElementData(cx, list.get(), 0);
                                               list->count = 0;
                                             }
                                             return s;
                                           }),
        0u);
  }
}

}  // namespace
