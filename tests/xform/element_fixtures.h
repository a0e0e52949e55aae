// Elements with small valid payloads of every type the compilers install, for the installer
// and compiler tests. Tables are allocated on the given context and owned by the element.
#ifndef ORX_TESTS_XFORM_ELEMENT_FIXTURES_H
#define ORX_TESTS_XFORM_ELEMENT_FIXTURES_H

#include <cstdint>
#include <cstring>

#include "frame/context.h"
#include "xform/element_list.h"

namespace orx::test {

// Builds mapping elements whose payload fields agree with one another, so a test can pass them on
// without filling them by hand. FillElement zeroes the element, picks the payload by type and
// calls the payload builders, which return by value and allocate nothing. Tables come from
// NewRampTable or straight from the context, and the filled element then owns them. A test that
// keeps such an element gives its tables back through ReleaseElementTables on the same context.
inline constexpr float kFixtureIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr float kFixtureWhiteD50[3] = {96.422f, 100.0f, 82.521f};
inline constexpr float kFixtureWhiteD65[3] = {95.047f, 100.0f, 108.883f};

// channels ramps of 2^bits u16 entries spanning 0..65535.
inline uint16_t* NewRampTable(Context* context, uint16_t channels, uint16_t bits) {
  // bits must lie in 1 to 16: at 0 the divisor entries - 1 would be zero, and above 16 the product
  // i * 65535 no longer fits 32 bits. With 8 bits the step is 65535 / 255 = 257, so entry 128
  // holds 32896.
  const uint32_t entries = 1u << bits;
  auto* table = static_cast<uint16_t*>(Allocate(context, uint64_t{channels} * entries * 2));
  if (table == nullptr) return nullptr;
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t i = 0; i < entries; ++i) {
      table[c * entries + i] = static_cast<uint16_t>(i * 65535u / (entries - 1));
    }
  }
  return table;
}

inline MatrixPayload MatrixFixture(uint16_t* curveTable = nullptr) {
  MatrixPayload m{};
  std::memcpy(m.matrix, kFixtureIdentity, sizeof m.matrix);
  // A gamma that is not positive marks a channel without a parametric curve.
  for (float& g : m.gamma) g = -1.0f;
  m.curveTable = curveTable;
  // The 8-bit input matches the 256 entries per channel of the table FillElement passes in, and
  // curvePrecision 16 matches that table's 0..65535 range.
  m.inputPrecision = 8;
  m.outputPrecision = 8;
  m.curvePrecision = 16;
  m.encoding = kMatrixPlainAdjustable;
  return m;
}

inline CurveTablePayload CurvesFixture(uint16_t* table, uint16_t channels, uint16_t inputBits = 8,
                                       uint16_t outputBits = 8) {
  CurveTablePayload p{};
  p.table = table;
  p.inputBits = inputBits;
  p.outputBits = outputBits;
  p.channels = channels;
  // entries counts one channel, so table must hold channels * 2^inputBits u16 values.
  p.entries = 1u << inputBits;
  p.bytesPerEntry = 2;
  return p;
}

inline ParametricCurvesParams ParametricFixture(uint16_t channels) {
  ParametricCurvesParams p{};
  for (float& g : p.gamma) g = 2.2f;
  p.inputBits = 8;
  p.outputBits = 8;
  p.channels = channels;
  return p;
}

inline GrayConversionPayload GrayFixture(uint32_t mode) {
  GrayConversionPayload p{};
  p.inputBits = 8;
  // Modes 0 and 1 go from one channel to three, higher modes from three to one; mode 0 alone has
  // an 11-bit output.
  p.outputBits = mode == 0 ? 11 : 8;
  p.inputChannels = mode <= 1 ? 1 : 3;
  p.outputChannels = mode <= 1 ? 3 : 1;
  std::memcpy(p.white, kFixtureWhiteD50, sizeof p.white);
  p.mode = mode;
  return p;
}

inline Cie94Params Cie94Fixture() {
  Cie94Params p{};
  std::memcpy(p.white1, kFixtureWhiteD65, sizeof p.white1);
  std::memcpy(p.white2, kFixtureWhiteD50, sizeof p.white2);
  p.adaptingLuminance1 = 64.0f;
  p.adaptingLuminance2 = 64.0f;
  p.backgroundLuminance = 20.0f;
  p.inputBits = 11;
  p.outputBits = 11;
  std::memcpy(p.toXyz, kFixtureIdentity, sizeof p.toXyz);
  std::memcpy(p.fromXyz, kFixtureIdentity, sizeof p.fromXyz);
  return p;
}

inline CamConvertParams CamFixture() {
  CamConvertParams p{};
  std::memcpy(p.white1, kFixtureWhiteD65, sizeof p.white1);
  std::memcpy(p.white2, kFixtureWhiteD50, sizeof p.white2);
  p.adaptationWeight1 = p.adaptationWeight2 = 1.0f;
  p.adaptingLuminance1 = p.adaptingLuminance2 = 64.0f;
  p.backgroundLuminance1 = p.backgroundLuminance2 = 20.0f;
  p.surround1 = p.surround2 = 1;
  p.inputBits = 11;
  p.outputBits = 11;
  std::memcpy(p.toXyz, kFixtureIdentity, sizeof p.toXyz);
  std::memcpy(p.fromXyz, kFixtureIdentity, sizeof p.fromXyz);
  return p;
}

// Writes element e as `type` with a payload its installers accept (types 1 and 13 a 2-point
// 3-input table); other types get a zero payload. 1105 when a table cannot be allocated, with
// nothing left allocated.
inline OrxStatus FillElement(Context* context, uint32_t type, MappingElement* e) {
  // Zeroing first makes the table pointers null, which the clean-up of the UCR tables below
  // depends on.
  std::memset(e, 0, sizeof *e);
  e->type = static_cast<ElementType>(type);
  ElementPayload& p = e->payload;
  using T = ElementType;
  switch (e->type) {
    case T::kMatrix:
    case T::kMatrixGamut:
      p.matrix = MatrixFixture(NewRampTable(context, 3, 8));
      return p.matrix.curveTable != nullptr ? ORX_OK : ORX_ERR_NO_MEMORY;
    case T::kClut8:
    case T::kClut16:
      // 2 x 2 x 2 grid points of 3 outputs at up to 2 bytes each make 48 bytes; type 1, with one
      // byte per value, uses 24 of them.
      p.clut.table = Allocate(context, 8 * 3 * 2);
      for (int i = 0; i < 3; ++i) p.clut.grid[i] = 2;
      p.clut.inputs = 3;
      p.clut.outputs = 3;
      p.clut.inputBits = 8;
      p.clut.outputBits = 8;
      p.clut.bytesPerValue = type == 1 ? 1 : 2;
      return p.clut.table != nullptr ? ORX_OK : ORX_ERR_NO_MEMORY;
    case T::kParametricCurves:
      p.parametric = ParametricFixture(3);
      return ORX_OK;
    case T::kCurveTables:
    case T::kCurvesSkipNeutral:
    case T::kCurveTablesBits:
      p.curves = CurvesFixture(NewRampTable(context, 3, 8), 3, 8, type == 12 ? 11 : 8);
      return p.curves.table != nullptr ? ORX_OK : ORX_ERR_NO_MEMORY;
    case T::kMatrix3x5Product:
    case T::kMatrix3x5Minimum:
      p.matrix3x5.coefficients[0] = p.matrix3x5.coefficients[6] = p.matrix3x5.coefficients[12] = 1;
      p.matrix3x5.inputBits = 8;
      p.matrix3x5.outputBits = 8;
      p.matrix3x5.form = type;
      return ORX_OK;
    case T::kBlackFromMinimum:
      p.blackFromMinimum = {8, 8, 0};
      return ORX_OK;
    case T::kUcrByTables:
      for (uint8_t*& table : p.ucr.tables) {
        table = static_cast<uint8_t*>(Allocate(context, 256));
        if (table == nullptr) {
          // Tables after the failing one are still null from the memset at the top, so this loop
          // frees just those already obtained. Clearing ucr afterwards keeps a later clean-up from
          // freeing them again.
          for (uint8_t* t : p.ucr.tables) Release(context, t);
          std::memset(&p.ucr, 0, sizeof p.ucr);
          return ORX_ERR_NO_MEMORY;
        }
        std::memset(table, 0, 256);
      }
      [[fallthrough]];
    case T::kUcrByBlack:
    case T::kUcrByMinimum:
      p.ucr.inputBits = 8;
      p.ucr.outputBits = 8;
      p.ucr.entries = 256;
      return ORX_OK;
    case T::kGrayConversion:
      p.gray = GrayFixture(0);
      return ORX_OK;
    case T::kHueRemap:
      p.hueRemap = {{0.0f, 2.0f, 1.5f, 1.0f}};
      return ORX_OK;
    case T::kCie94Adaptation:
      p.cie94 = Cie94Fixture();
      return ORX_OK;
    case T::kCam97Convert:
    case T::kCam02Convert:
      p.camConvert = CamFixture();
      return ORX_OK;
    case T::kGrayExpand:
      // Starts from mode 0 and turns it round: three channels in, one out, 8 bits on both sides
      // and a zero white.
      p.gray = GrayFixture(0);
      p.gray.outputBits = 8;
      p.gray.inputChannels = 3;
      p.gray.outputChannels = 1;
      std::memset(p.gray.white, 0, sizeof p.gray.white);
      return ORX_OK;
    case T::kXyzToLab:
    case T::kXyzToLabNorm:
    case T::kLabToXyzNorm:
      std::memcpy(p.whitePoint.white, kFixtureWhiteD50, sizeof p.whitePoint.white);
      // Type 36 reads 8 bits and writes 11; the other two types do the reverse.
      p.whitePoint.inputBits = type == 36 ? 8 : 11;
      p.whitePoint.outputBits = type == 36 ? 11 : 8;
      return ORX_OK;
    default:
      return ORX_OK;
  }
}

// Frees the tables the element still owns, as the element-list clean-up would.
inline void ReleaseElementTables(Context* context, MappingElement* e) {
  // The release works on lists, so the element is copied into a list of one. It must be marked
  // active and counted, since FreeElementData passes over dropped elements and those at or past
  // count. Copying the result back hands the nulled pointers to the caller, so a second call frees
  // nothing.
  ElementList list{};
  list.elements[0] = *e;
  list.active[0] = kElementActive;
  list.count = 1;
  FreeElementData(context, &list, 0);
  *e = list.elements[0];
}

}  // namespace orx::test

#endif  // ORX_TESTS_XFORM_ELEMENT_FIXTURES_H
