// The lookup-table elements: a table of crafted tag shapes with the elements each gives, the
// refusals and what they leave allocated, and every lookup-table mapping of the installed
// profiles, its tables compared with the file's own bytes.
#include "xform/lut_elements.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "profile/tag_loaders.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"
#include "xform/lut_readers.h"
#include "xform/mapping.h"

using namespace orx;
using namespace orx::test;

namespace {

// Four-character signatures, padded with a blank where the name is shorter.
constexpr uint32_t kRgb = Sig4("RGB ");
constexpr uint32_t kCmyk = Sig4("CMYK");
constexpr uint32_t kLab = Sig4("Lab ");
constexpr uint32_t kXyz = Sig4("XYZ ");
constexpr uint32_t kPrinter = Sig4("prtr");
constexpr uint32_t kScanner = Sig4("scnr");
constexpr uint32_t kSpace = Sig4("spac");

// Needs n of at least 2, since n - 1 is the divisor and 1 would divide by zero. The last entry is
// exactly 65535; Ramp(5) gives 0, 16383, 32767, 49151, 65535.
std::vector<uint16_t> Ramp(uint32_t n) {
  std::vector<uint16_t> r;
  for (uint32_t i = 0; i < n; ++i) r.push_back(static_cast<uint16_t>(i * 65535ull / (n - 1)));
  return r;
}
// A set of n equal curves, which suits Describe: it prints one parametric curve for the whole set.
Bytes Curves(size_t n, const Bytes& curve) { return CurveSet(std::vector<Bytes>(n, curve)); }
// A 'curv' with no entries is the identity by the ICC format.
const Bytes kIdentity = CurveBody({});
// Five entries cannot step evenly to 65535, so such a ramp is kept as a table.
const Bytes kTable5 = CurveBody(Ramp(5));
// A single entry is a gamma in 1/256 steps, so 512 is 2.0 and appears as "g2" in the shapes.
const Bytes kGamma2 = CurveBody({512});
const Bytes kGamma0 = CurveBody({0});

// Nine coefficients row by row, then the three offsets. All are exact in 1/65536 steps (0.25 is
// 16384, -0.125 is -8192), so MatrixAndOffsetsOfTheTag can compare floats for equality.
std::vector<int32_t> Matrix() {
  std::vector<int32_t> m;
  for (double v : {1.5, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.5, 0.25, 0.0, -0.125}) {
    m.push_back(S15Fixed16(v));
  }
  return m;
}

// 'mft1' whose input tables are the identity.
Bytes IdentityInputs(Bytes body) {
  // Byte 8 of the body is the input channel count, and the input tables start at byte 48 with 256
  // bytes per channel: the second one starts at 304. Each entry is set to its own index.
  for (uint32_t c = 0; c < body[8]; ++c) {
    for (uint32_t i = 0; i < 256; ++i) body[48 + 256 * c + i] = static_cast<uint8_t>(i);
  }
  return body;
}

// The value 0x01070000 is the one that comes back as the matrix's data version, "v1070000", in the
// 'mft1' writer version row. The 'mft2' row with the same tag expects v0.
Bytes PrivateInfo() {
  ByteWriter info = BE();
  info.sig("qtmI").u32(0).u32(64).u32(0x01070000).u32(0x01070000).zeros(56);
  return info;
}

// A whole profile image with the one table under test, so the elements of a shape can come from
// nowhere else.
Bytes Table(uint32_t deviceClass, uint32_t space, uint32_t pcs, const char* tag, Bytes body,
            bool withInfo = false) {
  IccProfile p(deviceClass, space, pcs);
  p.Tag(tag, std::move(body));
  if (withInfo) p.Tag("qtmI", PrivateInfo());
  return p.Build();
}

// An empty curve set or grid leaves that part out of the tag, and so does a false matrix flag. The
// precision is the number of bytes per grid value: 1 for the 8-bit rows, 2 for the 16-bit ones.
LutABSpec AB(bool aToB, uint8_t in, uint8_t out, Bytes a, std::vector<uint8_t> grid,
             uint8_t precision, Bytes m, bool matrix, Bytes b) {
  LutABSpec s;
  s.aToB = aToB;
  s.in = in;
  s.out = out;
  s.aCurves = std::move(a);
  s.gridPoints = std::move(grid);
  s.precision = precision;
  s.mCurves = std::move(m);
  if (matrix) s.matrix = Matrix();
  s.bCurves = std::move(b);
  return s;
}

// A device-to-connection 'mAB ' (RGB in) or connection-to-device 'mBA ' (CMYK out).
Bytes AToB(uint32_t pcs, const LutABSpec& spec) {
  return Table(kScanner, kRgb, pcs, "A2B0", LutABTableBody(spec));
}
Bytes BToA(uint32_t pcs, const LutABSpec& spec) {
  return Table(kPrinter, kCmyk, pcs, "B2A0", LutABTableBody(spec));
}

// Names the tag directly instead of deriving it from the direction. This lets one row read an
// "A2B0" table with direction 5 and get the gamut marker on its last curves. Fields not set here
// are zero.
MappingView View(const char* tag, uint32_t direction) {
  MappingView v{};
  v.direction = direction;
  v.tableIntent = 1;
  v.tagSignature = Sig4(tag);
  v.method = kMethodLut;
  return v;
}

// One line per element.
std::string Describe(const ElementList& list, int32_t from, int32_t to) {
  std::string out;
  char text[128];
  for (int32_t i = from; i < to; ++i) {
    const MappingElement& e = list.elements[i];
    const ElementPayload& p = e.payload;
    switch (e.type) {
      case ElementType::kMatrix:
        // These matrices come from lookup tables, so they carry no curve table, and the first
        // gamma must be -1.
        EXPECT_EQ(p.matrix.curveTable, nullptr);
        EXPECT_EQ(p.matrix.gamma[0], -1.0f);
        // "M 11-8 c8 e3 s1 v0" reads: 11-bit input, 8-bit output, curve precision 8, encoding 3,
        // pending scale 1, data version 0 in hex.
        std::snprintf(text, sizeof text, "M %u-%u c%u e%u s%u v%x", p.matrix.inputPrecision,
                      p.matrix.outputPrecision, p.matrix.curvePrecision, p.matrix.encoding,
                      p.matrix.pendingScale, p.matrix.dataVersion);
        break;
      case ElementType::kCurveTables:
      case ElementType::kCurveTablesBits:
        EXPECT_NE(p.curves.table, nullptr);
        EXPECT_EQ(p.curves.invert, 0u);
        // "C12 8-11 x3 n16 b2 z0" reads: element type 12, 8-bit input, 11-bit output, 3 channels
        // of 16 entries at 2 bytes each, xyzOutput 0. The word "gamut" follows only when the
        // marker is 0xFFFF.
        std::snprintf(text, sizeof text, "C%u %u-%u x%u n%u b%u z%u%s",
                      static_cast<unsigned>(e.type), p.curves.inputBits, p.curves.outputBits,
                      p.curves.channels, p.curves.entries, p.curves.bytesPerEntry,
                      p.curves.xyzOutput, p.curves.gamutMarker == 0xFFFF ? " gamut" : "");
        // The Lab encoding that input curves on Lab axes are resampled by.
        if (p.curves.labAxes != kLabAxesNone) {
          // Written behind the text already there, with the size reduced by its length, so the two
          // parts together stay within the buffer.
          std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " a%u",
                        p.curves.labAxes);
        }
        break;
      case ElementType::kClut8:
      case ElementType::kClut16:
        EXPECT_NE(p.clut.table, nullptr);
        EXPECT_EQ(p.clut.centreTable, nullptr);
        // Only the first axis is printed, so the others are checked to be equal to it.
        for (uint32_t k = 1; k < p.clut.inputs; ++k) EXPECT_EQ(p.clut.grid[k], p.clut.grid[0]);
        // "G13 11-11 3>4 g3 p2 L0" reads: element type 13, 11-bit input and output, 3 inputs to 4
        // outputs, 3 grid points per axis, 2 bytes per value, Lab encoding 0 in hex.
        std::snprintf(text, sizeof text, "G%u %u-%u %u>%u g%u p%u L%x",
                      static_cast<unsigned>(e.type), p.clut.inputBits, p.clut.outputBits,
                      p.clut.inputs, p.clut.outputs, p.clut.grid[0], p.clut.bytesPerValue,
                      p.clut.labEncoding);
        break;
      case ElementType::kParametricCurves:
        // One gamma and one type stand for the whole set in the text, so a channel that differs
        // has to fail here.
        for (uint32_t k = 1; k < p.parametric.channels; ++k) {
          EXPECT_EQ(p.parametric.gamma[k], p.parametric.gamma[0]);
          EXPECT_EQ(p.parametric.curveType[k], p.parametric.curveType[0]);
        }
        // "P 11-11 x3 g1 t1 a0.5" reads: 11-bit input and output, 3 channels, gamma 1, curve type
        // 1, first parameter 0.5. That parameter is printed for type 0 as well.
        std::snprintf(text, sizeof text, "P %u-%u x%u g%g t%u a%g", p.parametric.inputBits,
                      p.parametric.outputBits, p.parametric.channels,
                      double{p.parametric.gamma[0]}, p.parametric.curveType[0],
                      double{p.parametric.params[0][0]});
        break;
      default:
        // An element of an unforeseen type still leaves a mark in the text, so the comparison
        // fails instead of passing over it.
        std::snprintf(text, sizeof text, "?%u", static_cast<unsigned>(e.type));
    }
    if (!out.empty()) out += " | ";
    out += text;
  }
  return out;
}

// Counts and marks the elements before `end`, so that the list's release frees their tables.
void Adopt(ElementList* list, int32_t end) {
  // Starts from slot 0 whatever the shape's start was. That fits the table below, where only
  // refused shapes start higher and those are never adopted.
  list->count = static_cast<uint16_t>(end);
  for (int32_t i = 0; i < end; ++i) list->active[i] = kElementActive;
}

// The type decides which payload member is looked at, so a pointer is never read through the wrong
// one. Types not listed, parametric curves among them, count as holding none.
bool HoldsNoTable(const MappingElement& e) {
  switch (e.type) {
    case ElementType::kMatrix:
      return e.payload.matrix.curveTable == nullptr;
    case ElementType::kClut8:
    case ElementType::kClut16:
      return e.payload.clut.table == nullptr && e.payload.clut.centreTable == nullptr;
    case ElementType::kCurveTables:
    case ElementType::kCurveTablesBits:
      return e.payload.curves.table == nullptr;
    default:
      return true;
  }
}

struct Shape {
  const char* name;
  Bytes image;
  const char* tag;
  uint32_t direction;
  // Given to the appender as they stand. They have to agree with the connection space the image
  // was built with, since nothing in the test derives one from the other.
  uint32_t outputIsXyz, inputIsXyz;
  // The expected text of Describe, elements joined by " | ".
  const char* elements;  // or null for a refusal
  OrxStatus status = ORX_OK;
  // The first slot to fill. High values make the list run full partway through a table.
  int32_t start = 0;
};

std::vector<Shape> Shapes() {
  // Four inputs with identity tables: the row that uses it has no curve element between the matrix
  // and the grid.
  const Bytes lut8Inputs = IdentityInputs(Lut8Body(4, 3, 3));
  const Bytes identity3 = Curves(3, kIdentity);
  const Bytes identity4 = Curves(4, kIdentity);
  const Bytes table3 = Curves(3, kTable5);
  const Bytes gamma3 = Curves(3, kGamma2);
  const std::vector<uint8_t> g3 = {3, 3, 3};
  // The two specs differ only in grid precision. Towards Lab or with an 8-bit grid the elements
  // before the last stay at 8 bits; a 16-bit grid with an XYZ side takes the 11-bit element types.
  const LutABSpec tables8 = AB(true, 3, 3, table3, g3, 1, gamma3, true, table3);
  const LutABSpec tables16 = AB(true, 3, 3, table3, g3, 2, gamma3, true, table3);
  const Bytes para0 = CurveSet({ParametricBody(0, {0}), ParametricBody(0, {0}),
                                ParametricBody(0, {0})});
  // Type 1 with gamma 1, a = 1 and b = 0: an identity by its values although not by its type. The
  // row that uses it gets no curve element for the A set.
  const Bytes identityPara = Curves(3, ParametricBody(1, {0x10000, 0x10000, 0}));
  // Gamma 2.5 and a = 0.75 are the values that the matching row shows as "g2.5 t3 a0.75".
  const Bytes para3 = Curves(3, ParametricBody(3, {S15Fixed16(2.5), S15Fixed16(0.75), 0,
                                                   S15Fixed16(0.1), S15Fixed16(0.04)}));
  Bytes lut16NoOutput = Lut16Body(3, 3, 3, 16, 16);
  // Bytes 50 and 51 hold the output entry count, high byte first. The count was 16, so changing
  // the low byte alone makes it 1; the length of the body stays as it was.
  lut16NoOutput[51] = 1;  // one output entry

  // In version 4 rows with an XYZ side the scale between the encodings sits in one of two places.
  // With a matrix it is the pending scale, s1 from XYZ and s2 to XYZ; without one it is a type 1
  // curve with a0.5 or a2. The refusals with a start value show a list running full: the four
  // elements of the 'mft1' shape no longer fit from slot 32.
  return {
      // 'mft1': the identity input tables give no element; the matrix always comes.
      {"mft1 A2B0, identity input tables", Table(kPrinter, kCmyk, kLab, "A2B0", lut8Inputs), "A2B0",
       2, 0, 0, "M 8-8 c8 e0 s0 v0 | G1 8-8 4>3 g3 p1 Lffff | C4 8-8 x3 n256 b1 z0"},
      {"mft1 B2A0, writer version", Table(kPrinter, kCmyk, kLab, "B2A0", Lut8Body(3, 4, 3), true),
       "B2A0", 3, 0, 0,
       "M 8-8 c8 e0 s0 v1070000 | C4 8-8 x3 n256 b1 z0 a1 | G1 8-8 3>4 g3 p1 L0 | "
       "C4 8-8 x4 n256 b1 z0"},
      {"mft1 to XYZ", Table(kScanner, kRgb, kXyz, "A2B0", Lut8Body(3, 3, 3)), "A2B0", 2, 1, 0,
       "M 8-8 c8 e0 s0 v0 | C4 8-8 x3 n256 b1 z0 | G1 8-8 3>3 g3 p1 L0 | C4 8-11 x3 n256 b1 z1"},
      {"mft1 from XYZ", Table(kPrinter, kCmyk, kXyz, "B2A0", Lut8Body(3, 4, 3)), "B2A0", 3, 0, 1,
       "M 8-8 c8 e0 s1 v0 | C4 8-8 x3 n256 b1 z0 | G1 8-8 3>4 g3 p1 L0 | C4 8-8 x4 n256 b1 z0"},
      {"mft1 gamut check", Table(kPrinter, kCmyk, kLab, "gamt", Lut8Body(3, 1, 3)), "gamt", 5, 0, 0,
       "M 8-8 c8 e0 s0 v0 | C4 8-8 x3 n256 b1 z0 a1 | G1 8-8 3>1 g3 p1 L0 | "
       "C4 8-8 x1 n256 b1 z0 gamut"},
      // 'mft2'.
      {"mft2 A2B0, Lab", Table(kPrinter, kCmyk, kLab, "A2B0", Lut16Body(4, 3, 3, 16, 20)), "A2B0",
       2, 0, 0,
       "M 8-8 c8 e0 s0 v0 | C4 8-8 x4 n16 b2 z0 | G1 8-8 4>3 g3 p2 L1 | C4 8-8 x3 n20 b2 z0"},
      // Device values from Lab narrow as any device values do; only a Lab device's table
      // gives Lab, whose a and b must keep 0x8000 as their neutral.
      {"mft2 B2A0, Lab", Table(kPrinter, kCmyk, kLab, "B2A0", Lut16Body(3, 4, 3, 16, 20)), "B2A0",
       3, 0, 0,
       "M 8-8 c8 e0 s0 v0 | C4 8-8 x3 n16 b2 z0 a2 | G1 8-8 3>4 g3 p2 L0 | C4 8-8 x4 n20 b2 z0"},
      {"mft2 B2A0, Lab device", Table(kSpace, kLab, kLab, "B2A0", Lut16Body(3, 3, 3, 16, 20)),
       "B2A0", 3, 0, 0,
       "M 8-8 c8 e0 s0 v0 | C4 8-8 x3 n16 b2 z0 a2 | G1 8-8 3>3 g3 p2 L2 | C4 8-8 x3 n20 b2 z0"},
      // Input curves on Lab axes ("a1" 8-bit Lab, "a2" version 2 16-bit Lab) are resampled
      // by the Lab encoding: from the connection space or from a Lab device, never from XYZ.
      {"mft1 A2B0, Lab device", Table(kSpace, kLab, kLab, "A2B0", Lut8Body(3, 3, 3)), "A2B0", 2, 0,
       0,
       "M 8-8 c8 e0 s0 v0 | C4 8-8 x3 n256 b1 z0 a1 | G1 8-8 3>3 g3 p1 Lffff | C4 8-8 x3 n256 b1 "
       "z0"},
      {"mft2 B2A0 from XYZ", Table(kPrinter, kCmyk, kXyz, "B2A0", Lut16Body(3, 4, 3, 16, 20), true),
       "B2A0", 3, 0, 1,
       "M 8-8 c8 e0 s1 v0 | C12 11-11 x3 n16 b2 z0 | G13 11-11 3>4 g3 p2 L0 | "
       "C12 11-8 x4 n20 b2 z0"},
      {"mft2 A2B0 to XYZ", Table(kScanner, kRgb, kXyz, "A2B0", Lut16Body(3, 3, 3, 16, 20)), "A2B0",
       2, 1, 0,
       "M 8-8 c8 e0 s0 v0 | C12 8-11 x3 n16 b2 z0 | G13 11-11 3>3 g3 p2 L0 | "
       "C12 11-11 x3 n20 b2 z1"},
      {"mft2 gamut check from XYZ",
       Table(kPrinter, kCmyk, kXyz, "gamt", Lut16Body(3, 1, 3, 16, 20)), "gamt", 5, 0, 1,
       "M 8-8 c8 e0 s1 v0 | C12 11-11 x3 n16 b2 z0 | G13 11-11 3>1 g3 p2 L0 | "
       "C12 11-8 x1 n20 b2 z0 gamut"},
      // Version 4 tables towards and from Lab.
      {"mAB B only, identities", AToB(kLab, AB(true, 3, 3, {}, {}, 1, {}, false, identity3)),
       "A2B0", 2, 0, 0, "P 8-8 x3 g1 t0 a0"},
      {"mAB identity A and B, 8-bit grid",
       AToB(kLab, AB(true, 3, 3, identity3, g3, 1, {}, false, identity3)), "A2B0", 2, 0, 0,
       "G1 8-8 3>3 g3 p1 Lffff"},
      {"mAB identity 'para' A, 16-bit grid",
       AToB(kLab, AB(true, 3, 3, identityPara, g3, 2, {}, false, identity3)), "A2B0", 2, 0, 0,
       "G1 8-8 3>3 g3 p2 L3"},
      {"mBA 16-bit grid", BToA(kLab, AB(false, 3, 4, identity4, g3, 2, {}, false, identity3)),
       "B2A0", 3, 0, 0, "G1 8-8 3>4 g3 p2 L4"},
      {"mBA 8-bit grid", BToA(kLab, AB(false, 3, 4, identity4, g3, 1, {}, false, identity3)),
       "B2A0", 3, 0, 0, "G1 8-8 3>4 g3 p1 L0"},
      {"mBA B tables", BToA(kLab, AB(false, 3, 4, identity4, g3, 2, {}, false, table3)), "B2A0", 3,
       0, 0, "C4 8-8 x3 n5 b2 z0 a1 | G1 8-8 3>4 g3 p2 L4"},
      {"mBA B tables from XYZ", BToA(kXyz, AB(false, 3, 4, identity4, g3, 2, {}, false, table3)),
       "B2A0", 3, 0, 1,
       "P 11-11 x3 g1 t1 a0.5 | C12 11-11 x3 n5 b2 z1 | G13 11-11 3>4 g3 p2 L0 | P 11-8 x4 g1 t0 "
       "a0"},
      {"mAB every part, to Lab", AToB(kLab, tables8), "A2B0", 2, 0, 0,
       "C4 8-8 x3 n5 b2 z0 | G1 8-8 3>3 g3 p1 Lffff | P 8-8 x3 g2 t0 a0 | "
       "M 8-8 c8 e0 s0 v0 | C4 8-8 x3 n5 b2 z0"},
      {"mAB 'para' A", AToB(kLab, AB(true, 3, 3, para3, g3, 1, {}, false, identity3)), "A2B0", 2, 0,
       0, "P 8-8 x3 g2.5 t3 a0.75 | G1 8-8 3>3 g3 p1 Lffff"},
      // An XYZ side: 11-bit precision beside it, and the doubling of 'mAB '.
      {"mAB to XYZ, 8-bit grid, matrix, identity B",
       AToB(kXyz, AB(true, 3, 3, identity3, g3, 1, identity3, true, identity3)), "A2B0", 2, 1, 0,
       "G1 8-8 3>3 g3 p1 L0 | M 8-11 c8 e3 s2 v0"},
      {"mAB to XYZ, 16-bit grid, matrix, identity B",
       AToB(kXyz, AB(true, 3, 3, identity3, g3, 2, identity3, true, identity3)), "A2B0", 2, 1, 0,
       "P 8-11 x3 g1 t0 a0 | G13 11-11 3>3 g3 p2 L0 | M 11-11 c11 e3 s2 v0 | "
       "P 11-11 x3 g1 t0 a0"},
      {"mAB to XYZ, 8-bit grid, no matrix",
       AToB(kXyz, AB(true, 3, 3, identity3, g3, 1, {}, false, identity3)), "A2B0", 2, 1, 0,
       "G1 8-8 3>3 g3 p1 L0 | P 8-11 x3 g1 t0 a0 | P 11-11 x3 g1 t1 a2"},
      {"mAB to XYZ, 16-bit grid, no matrix",
       AToB(kXyz, AB(true, 3, 3, identity3, g3, 2, {}, false, identity3)), "A2B0", 2, 1, 0,
       "P 8-11 x3 g1 t0 a0 | G13 11-11 3>3 g3 p2 L0 | P 11-11 x3 g1 t0 a0 | "
       "P 11-11 x3 g1 t1 a2 | P 11-11 x3 g1 t0 a0"},
      {"mBA from XYZ, 8-bit grid, no matrix",
       BToA(kXyz, AB(false, 3, 4, identity4, g3, 1, {}, false, identity3)), "B2A0", 3, 0, 1,
       "P 11-11 x3 g1 t1 a0.5 | P 11-8 x3 g1 t0 a0 | G1 8-8 3>4 g3 p1 L0"},
      {"mBA from XYZ, 8-bit grid, matrix, identity B",
       BToA(kXyz, AB(false, 3, 4, identity4, g3, 1, identity3, true, identity3)), "B2A0", 3, 0, 1,
       "M 11-8 c8 e3 s1 v0 | G1 8-8 3>4 g3 p1 L0"},
      {"mAB tables to XYZ, 8-bit grid", AToB(kXyz, tables8), "A2B0", 2, 1, 0,
       "C4 8-8 x3 n5 b2 z0 | G1 8-8 3>3 g3 p1 L0 | P 8-8 x3 g2 t0 a0 | M 8-8 c8 e3 s2 v0 | "
       "C4 8-11 x3 n5 b2 z1"},
      {"mAB tables to XYZ, 16-bit grid", AToB(kXyz, tables16), "A2B0", 2, 1, 0,
       "C12 8-11 x3 n5 b2 z1 | G13 11-11 3>3 g3 p2 L0 | P 11-11 x3 g2 t0 a0 | "
       "M 11-11 c11 e3 s2 v0 | C12 11-11 x3 n5 b2 z0"},
      {"mAB tables to XYZ, 16-bit grid, gamut check", AToB(kXyz, tables16), "A2B0", 5, 1, 0,
       "C12 8-11 x3 n5 b2 z1 | G13 11-11 3>3 g3 p2 L0 | P 11-11 x3 g2 t0 a0 | "
       "M 11-11 c11 e3 s2 v0 | C12 11-11 x3 n5 b2 z0 gamut"},
      // Refusals.
      {"'para' g = 0 in the A set", AToB(kLab, AB(true, 3, 3, para0, g3, 1, {}, false, {})), "A2B0",
       2, 0, 0, nullptr, ORX_ERR_NOT_SUPPORTED},
      {"M gamma 0 after an A table",
       AToB(kLab, AB(true, 3, 3, table3, g3, 1, Curves(3, kGamma0), true, identity3)), "A2B0", 2, 0,
       0, nullptr, ORX_ERR_NOT_SUPPORTED},
      {"2 inputs", AToB(kLab, AB(true, 2, 3, {}, {3, 3}, 1, {}, false, identity3)), "A2B0", 2, 0, 0,
       nullptr, ORX_ERR_NOT_SUPPORTED},
      {"no grid, in and out differ", BToA(kLab, AB(false, 3, 4, {}, {}, 1, {}, false, identity3)),
       "B2A0", 3, 0, 0, nullptr, ORX_ERR_BAD_PROFILE},
      {"mft2 output tables of one entry", Table(kScanner, kRgb, kLab, "A2B0", lut16NoOutput),
       "A2B0", 2, 0, 0, nullptr, ORX_ERR_BAD_PROFILE},
      {"mft1 at 35", Table(kPrinter, kCmyk, kLab, "B2A0", Lut8Body(3, 4, 3)), "B2A0", 3, 0, 0,
       nullptr, ORX_ERR_LIST_FULL, 35},
      {"mft1 at 34: the matrix fits", Table(kPrinter, kCmyk, kLab, "B2A0", Lut8Body(3, 4, 3)),
       "B2A0", 3, 0, 0, nullptr, ORX_ERR_LIST_FULL, 34},
      {"mft1 at 32", Table(kPrinter, kCmyk, kLab, "B2A0", Lut8Body(3, 4, 3)), "B2A0", 3, 0, 0,
       nullptr, ORX_ERR_LIST_FULL, 32},
      {"mAB with an A table at 34", AToB(kXyz, tables16), "A2B0", 2, 1, 0, nullptr,
       ORX_ERR_LIST_FULL, 34},
      {"mAB doubling curve refused", AToB(kXyz, AB(true, 3, 3, table3, g3, 1, {}, false, {})),
       "A2B0", 2, 1, 0, nullptr, ORX_ERR_LIST_FULL, 33},
  };
}

}  // namespace

TEST(LutElements, TagShapes) {
  for (const Shape& c : Shapes()) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    OpenedProfile profile(ctx, c.image, ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    // Taken with the profile open, so its own blocks are part of the baseline and the last check
    // sees only what the list and its tables leave behind.
    const size_t before = ctx.liveBlocks();
    {
      ElementListHolder list(ctx, NewElementList(ctx));
      ASSERT_TRUE(list);
      // After a refusal the empty list is the one thing that may have been added, hence a second
      // baseline that includes it.
      const size_t withList = ctx.liveBlocks();
      int32_t index = c.start;
      ASSERT_EQ(AppendLutElements(ctx, list.get(), &index, profile, View(c.tag, c.direction),
                                  c.outputIsXyz, c.inputIsXyz),
                c.status);
      if (c.status == ORX_OK) {
        EXPECT_EQ(Describe(*list.get(), c.start, index), c.elements);
        // Without this the list would not know of its elements, their tables would outlive it, and
        // the final block count would fail.
        Adopt(list.get(), index);
      } else {
        // Tables read before the failure are freed, in elements or not, and no slot keeps one.
        EXPECT_EQ(index, c.start);
        EXPECT_EQ(ctx.liveBlocks(), withList);
        // Goes over the whole array, not just the slots from the start value on: a pointer left in
        // an unused slot would be a dangling one, since its block is already freed.
        for (int32_t i = 0; i < kMaxElements; ++i) {
          EXPECT_TRUE(HoldsNoTable(list->elements[i])) << i;
        }
      }
    }
    // Read outside the inner scope, after the holder has freed the list.
    EXPECT_EQ(ctx.liveBlocks(), before);
  }
}

TEST(LutElements, MatrixAndOffsetsOfTheTag) {
  TestContext ctx;
  OpenedProfile profile(
      ctx, AToB(kLab, AB(true, 3, 3, {}, {3, 3, 3}, 1, Curves(3, kIdentity), true, {})),
      ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  ElementListHolder list(ctx, NewElementList(ctx));
  int32_t index = 0;
  ASSERT_EQ(AppendLutElements(ctx, list.get(), &index, profile, View("A2B0", 2), 0, 0), ORX_OK);
  // The A and B sets are absent and the M curves are identities, so only the grid in slot 0 and
  // the matrix in slot 1 remain.
  ASSERT_EQ(index, 2);
  const MatrixPayload& m = list->elements[1].payload.matrix;
  const float expected[9] = {1.5f, 0, 0, 0, 1, 0, 0, 0, 0.5f};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.matrix[i], expected[i]) << i;
  EXPECT_EQ(m.offset[0], 0.25f);
  EXPECT_EQ(m.offset[1], 0.0f);
  EXPECT_EQ(m.offset[2], -0.125f);
  // The grid in slot 0 owns a table, which the holder can free only once the element is counted
  // and active.
  Adopt(list.get(), index);
}

TEST(LutElements, EachAppenderRefusesANullContext) {
  TestContext ctx;
  OpenedProfile profile(ctx, Table(kScanner, kRgb, kXyz, "A2B0", Lut16Body(3, 3, 3, 16, 16)),
                        ORX_MODE_READ_ONLY);
  ElementListHolder list(ctx, NewElementList(ctx));
  int32_t index = 0;
  const MappingView v = View("A2B0", 2);
  // The four appenders share one signature, so a single loop covers the general entry and the more
  // specific ones alike.
  for (auto* append : {AppendLutElements, AppendLut16XyzElements, AppendLutAtoBElements,
                       AppendLutAtoBXyzElements}) {
    ExpectNoContext(
        [&](Context* none) { return append(none, list.get(), &index, profile, v, 1, 0); },
        [&] { EXPECT_EQ(index, 0); });
  }
}

// The tag holds an 'mft2' table. An appender called directly must check the table type itself and
// answer with a bad profile before it moves the index.
TEST(LutElements, VersionFourAppendersRefuseOtherTables) {
  TestContext ctx;
  OpenedProfile profile(ctx, Table(kScanner, kRgb, kXyz, "A2B0", Lut16Body(3, 3, 3, 16, 16)),
                        ORX_MODE_READ_ONLY);
  ASSERT_EQ(profile.status(), ORX_OK);
  ElementListHolder list(ctx, NewElementList(ctx));
  for (auto* append : {AppendLutAtoBElements, AppendLutAtoBXyzElements}) {
    int32_t index = 0;
    EXPECT_EQ(append(ctx, list.get(), &index, profile, View("A2B0", 2), 1, 0),
              ORX_ERR_BAD_PROFILE);
    EXPECT_EQ(index, 0);
  }
}

TEST(LutElements, IdentityCurveSets) {
  const struct {
    const char* name;
    float gamma;
    uint16_t type;
    std::vector<float> params;
    // The function answers -1 for an identity and 0 for anything else.
    int32_t identity;
  } cases[] = {
      {"gamma 1", 1.0f, 0, {}, -1},
      {"gamma 0, a set with a table", 0.0f, 0, {}, 0},
      {"gamma 1.01", 1.01f, 0, {}, 0},
      {"type 1, a 1, b 0", 1.0f, 1, {1, 0}, -1},
      {"type 1, b 0.1", 1.0f, 1, {1, 0.1f}, 0},
      {"type 2, c 0.1", 1.0f, 2, {1, 0, 0.1f}, 0},
      {"type 3, c ignored", 1.0f, 3, {1, 0, 0.5f, 0}, -1},
      {"type 3, d 0.1", 1.0f, 3, {1, 0, 0, 0.1f}, 0},
      {"type 4, f ignored", 1.0f, 4, {1, 0, 0.5f, 0, 0, 0.3f}, -1},
      {"type 4, e 0.1", 1.0f, 4, {1, 0, 0, 0, 0.1f}, 0},
      {"type 0, a 2 ignored", 1.0f, 0, {2}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LutCurveSet set;
    set.count = 3;
    // The first two curves stay identities in every case, so the answer can only come from the
    // third.
    for (int i = 0; i < 3; ++i) {
      set.gamma[i] = 1.0f;
      set.params[i][0] = 1.0f;
    }
    // The last curve decides.
    set.gamma[2] = c.gamma;
    set.curveType[2] = c.type;
    // The values go in the order a, b, c, d, e, f. Those a case leaves out keep the set's
    // defaults.
    for (size_t k = 0; k < c.params.size(); ++k) set.params[2][k] = c.params[k];
    EXPECT_EQ(IsIdentityCurveSet(set), c.identity);
  }
  // A set into which nothing was read counts as an identity too.
  EXPECT_EQ(IsIdentityCurveSet(LutCurveSet{}), -1);
}

namespace {

// A lookup-table mapping of an installed profile, its tag and the sides' XYZ flags.
struct InstalledMapping {
  // Kept as values, not as an open mapping: LutMappings disposes of each mapping and closes the
  // profile before it returns, and the tests open them again from the path.
  std::string path;
  uint32_t direction;
  uint16_t intent;
};

// Grid and curve tables of the elements against the file: sizes, and grid values as stored.
void CheckTablesAgainstFile(TestContext& ctx, const ElementList& list, int32_t count,
                            const Bytes& body) {
  // The body's first word tells which of the three layouts the file uses, and with it where the
  // grid starts.
  const uint32_t type = GetBe32(body, 0);
  for (int32_t i = 0; i < count; ++i) {
    const MappingElement& e = list.elements[i];
    if (e.type == ElementType::kClut8 || e.type == ElementType::kClut16) {
      const ClutPayload& c = e.payload.clut;
      uint64_t points = 1;
      // One grid point per combination of inputs, each with all outputs: 3 inputs of 3 points and
      // 4 outputs give 27 * 4 = 108 values, or 216 bytes at 2 bytes per value. The block must have
      // exactly that size.
      for (uint32_t k = 0; k < c.inputs; ++k) points *= c.grid[k];
      const uint64_t values = points * c.outputs;
      EXPECT_EQ(ctx.allocator().BlockSize(c.table), values * c.bytesPerValue);
      const uint32_t in = body[8];
      uint64_t at = 0;
      if (type == Sig4("mft1")) {
        // The header, then 256 bytes of input table per channel: the grid of a 4-input table
        // starts at 48 + 1024 = 1072.
        at = 48 + 256ull * in;
      } else if (type == Sig4("mft2")) {
        // The 'mft2' header is 4 bytes longer, and its input tables have the entry count stored at
        // byte 48. With 4 inputs of 16 entries the grid starts at 52 + 128 = 180.
        at = 52 + 2ull * in * GetBe16(body, 48);
      } else {
        // Version 4 tables store the grid's offset at byte 24. Its values follow a 20-byte head
        // with the points per axis and the precision.
        at = GetBe32(body, 24) + 20ull;
      }
      // Must come before the loop, which reads the body without further checks. It ends only this
      // helper, not the calling test.
      ASSERT_LE(at + values * c.bytesPerValue, body.size());
      // Mismatches are counted and reported once, as a wrong offset would otherwise give one
      // failure per value.
      uint64_t differ = 0;
      for (uint64_t v = 0; v < values; ++v) {
        const uint32_t mine = c.bytesPerValue == 1 ? static_cast<const uint8_t*>(c.table)[v]
                                                   : static_cast<const uint16_t*>(c.table)[v];
        // The element holds 16-bit values in the machine's order, while the file has the high byte
        // first, so the file's side is put together byte by byte.
        const uint32_t file = c.bytesPerValue == 1 ? body[at + v] : GetBe16(body, at + 2 * v);
        differ += mine != file;
      }
      EXPECT_EQ(differ, 0u);
    } else if (e.type == ElementType::kCurveTables || e.type == ElementType::kCurveTablesBits) {
      // Curves are checked by size alone: 3 channels of 256 one-byte entries must be a block of
      // 768 bytes.
      const CurveTablePayload& c = e.payload.curves;
      EXPECT_EQ(ctx.allocator().BlockSize(c.table),
                uint64_t{c.channels} * c.entries * c.bytesPerEntry);
    }
  }
}

// Tries the 20 pairs of direction and intent on each profile that opens, and keeps those answered
// by a lookup table of the wanted type; 0 takes every type. Pairs a profile cannot serve are
// passed over, not reported.
std::vector<InstalledMapping> LutMappings(TestContext& ctx, uint32_t wantedType) {
  std::vector<InstalledMapping> found;
  for (const std::string& path : InstalledProfiles()) {
    OpenedProfile profile(ctx, FileLocation(path), ORX_MODE_READ_ONLY);
    if (profile.status() != ORX_OK) continue;
    for (uint32_t direction = 1; direction <= 5; ++direction) {
      for (uint16_t intent = 1; intent <= 4; ++intent) {
        ProfileMapping* m = nullptr;
        if (ORX_GetMappingFromProfile(ctx, profile, direction, intent, &m) != ORX_OK) continue;
        uint32_t type = 0;
        if (m->method == kMethodLut &&
            GetMappingTagType(ctx, profile, ViewOf(*m), &type) == ORX_OK &&
            (wantedType == 0 || type == wantedType)) {
          found.push_back({path, direction, intent});
        }
        // Reached for mappings that were kept as well as for those that were not, since only their
        // description is stored.
        EXPECT_EQ(ORX_DisposeMapping(ctx, m), ORX_OK);
      }
    }
  }
  return found;
}

// Derives the two XYZ flags from the mapping's own spaces, so real mappings cannot disagree with
// them as a hand-written shape could.
OrxStatus AppendForMapping(Context* cx, ProfileRecord* profile, const ProfileMapping& m,
                           ElementList* list, int32_t* index) {
  return AppendLutElements(cx, list, index, profile, ViewOf(m), m.outputSpace == kXyz ? 1 : 0,
                           m.inputSpace == kXyz ? 1 : 0);
}

}  // namespace

TEST(LutElements, InstalledProfilesGiveTheirOwnTables) {
  if (InstalledProfiles().empty()) GTEST_SKIP() << "no profiles installed";
  TestContext ctx;
  const std::vector<InstalledMapping> mappings = LutMappings(ctx, 0);
  ASSERT_FALSE(mappings.empty());
  for (const InstalledMapping& im : mappings) {
    SCOPED_TRACE(::testing::Message() << im.path << " direction " << im.direction << " intent "
                                      << im.intent);
    // Read apart from the library, so the comparison does not rest on the code under test.
    const IccFileView file(ReadFileBytes(im.path));
    OpenedProfile profile(ctx, FileLocation(im.path), ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    const size_t before = ctx.liveBlocks();
    ProfileMapping* m = nullptr;
    ASSERT_EQ(ORX_GetMappingFromProfile(ctx, profile, im.direction, im.intent, &m), ORX_OK);
    // A plain pointer instead of a holder, because the data and the list are freed in two steps
    // with a look at the elements in between.
    ElementList* list = NewElementList(ctx);
    ASSERT_NE(list, nullptr);
    int32_t index = 0;
    ASSERT_EQ(AppendForMapping(ctx, profile, *m, list, &index), ORX_OK);
    EXPECT_GE(index, 2);
    CheckTablesAgainstFile(ctx, *list, index, file.Body(m->tagSignature));
    Adopt(list, index);
    // Frees the tables but not the list, so the next line can still check that each freed pointer
    // was also cleared.
    FreeElementData(ctx, list, 0);
    for (int32_t i = 0; i < index; ++i) EXPECT_TRUE(HoldsNoTable(list->elements[i])) << i;
    FreeElementList(ctx, list);
    EXPECT_EQ(ORX_DisposeMapping(ctx, m), ORX_OK);
    EXPECT_EQ(ctx.liveBlocks(), before);
  }
}

TEST(LutElements, CleanUnderAllocationFailures) {
  // Installed 'mft1' and 'mft2' tables (the installed profiles carry no version 4 table that
  // a mapping reaches), and crafted version 4 tables with every part.
  struct Case {
    std::string name;
    // The image is kept in memory, so the repeated runs below need no file.
    Bytes image;
    uint32_t direction;
    uint16_t intent;
  };
  std::vector<Case> cases;
  {
    // A context of its own, gone before the cases run; the cases keep copies of what they need.
    TestContext probe;
    for (uint32_t type : {Sig4("mft1"), Sig4("mft2")}) {
      const std::vector<InstalledMapping> found = LutMappings(probe, type);
      if (found.empty()) continue;
      // The first mapping found of each type is enough.
      cases.push_back({found[0].path, ReadFileBytes(found[0].path), found[0].direction,
                       found[0].intent});
    }
  }
  if (!InstalledProfiles().empty()) {
    // With profiles installed, both types have to turn up, or the test would quietly cover less
    // than it claims.
    EXPECT_EQ(cases.size(), 2u);
  }
  const Bytes table3 = Curves(3, kTable5);
  const std::vector<uint8_t> g3 = {3, 3, 3};
  cases.push_back({"mAB to XYZ, 16-bit grid",
                   AToB(kXyz, AB(true, 3, 3, table3, g3, 2, table3, true, table3)), 2, 1});
  cases.push_back({"mAB to Lab, 8-bit grid",
                   AToB(kLab, AB(true, 3, 3, table3, g3, 1, table3, true, table3)), 2, 1});
  cases.push_back({"mBA from Lab",
                   BToA(kLab, AB(false, 3, 4, Curves(4, kTable5), g3, 2, table3, true, table3)),
                   3, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext ctx;
    OpenedProfile profile(ctx, c.image, ORX_MODE_READ_ONLY);
    ASSERT_EQ(profile.status(), ORX_OK);
    ProfileMapping* m = nullptr;
    // The mapping is made before the failures start, so they strike only the list and the
    // elements.
    ASSERT_EQ(ORX_GetMappingFromProfile(ctx, profile, c.direction, c.intent, &m), ORX_OK);
    ASSERT_EQ(m->method, kMethodLut);
    EXPECT_GT(ExpectCleanUnderAllocationFailures(
                  ctx,
                  [&](Context* cx) {
                    ElementList* list = NewElementList(cx);
                    // Spelled as OrxStatus so that both returns of the lambda have the same type,
                    // which its deduced return type requires.
                    if (list == nullptr) return OrxStatus{ORX_ERR_NO_MEMORY};
                    int32_t index = 0;
                    const OrxStatus s = AppendForMapping(cx, profile, *m, list, &index);
                    // Only after success does the list get to own the tables. After a failure the
                    // appender has freed them already, and the list goes back with nothing
                    // counted.
                    if (s == ORX_OK) Adopt(list, index);
                    FreeElementList(cx, list);
                    return s;
                  }),
              1u);
    EXPECT_EQ(ORX_DisposeMapping(ctx, m), ORX_OK);
  }
}
