// Parameter records that the stage installers hand to the prepare operations. Records that
// are also element payloads (the installer passes the payload itself) live here too, so
// that a stage family and the element list read one definition; the element list includes
// this header. Every table pointer in a record passes to the stage when its prepare returns 0.
#ifndef ORX_STAGES_STAGE_PARAMS_H
#define ORX_STAGES_STAGE_PARAMS_H

#include <cstdint>

namespace orx {

// ---- Per-channel curves ----

// Curve table: channels x 2^inputBits u16 entries, channel after channel.
struct ChannelCurvesParams {
  uint16_t* table;
  uint16_t channels;  // 1 to 10
  uint16_t inputBits;
};

// The record of the curve stages whose input and output precisions differ.
struct ChannelCurvesBitsParams {
  uint16_t* table;
  uint16_t channels;
  uint16_t inputBits;
  uint16_t outputBits;
};

// ---- Parametric curves (also the payload of element type 3) ----

// Curve types: the ICC function types 0 to 4; the inverse of type t is kInverseCurve | t.
inline constexpr uint16_t kInverseCurve = 0x8000;
// The function type of a curve type, its inverse mark cleared.
constexpr uint16_t CurveFunctionType(uint16_t type) {
  return static_cast<uint16_t>(type & ~uint32_t{kInverseCurve});
}

struct ParametricCurvesParams {
  float gamma[10];  // the exponent g (its reciprocal for an inverse curve)
  uint16_t inputBits;
  uint16_t outputBits;
  uint16_t channels;  // 1 to 10
  uint16_t curveType[10];
  float params[10][6];  // a, b, c, d, e, f
};

// ---- Fixed-point matrix with curves ----

// Matrix scale encodings (MatrixTrcParams::encoding, MatrixPayload::encoding of the
// element list, and the 3x5 matrix stages).
enum MatrixEncoding : uint32_t {
  kMatrixPlain = 0,
  kMatrixHalved = 1,
  kMatrixDoubled = 2,
  kMatrixPlainAdjustable = 3,  // plain, and the neighbour pass may still rescale it
};

struct MatrixTrcParams {
  uint16_t inputBits;
  uint16_t outputBits;
  float matrix[9];  // row r gives output r, column c multiplies input c
  uint16_t* curveTable;  // optional: three curves of 2^inputBits entries; only read
  uint16_t curveTableBits;
  float gamma[3];  // 0 or below: no curve
  uint32_t encoding;  // MatrixEncoding: 1 halves, 2 doubles the coefficients and offsets
  float offset[3];  // as a fraction of the output range
  uint16_t curveKind[3];  // 0 to 4, or kInverseCurve | 0 to 4
  float curveParams[3][6];
};

// ---- 3x5 matrix ----

struct Matrix3x5Params {
  uint16_t inputBits;
  uint16_t outputBits;
  uint32_t elementType;  // 10: w is the normalised product; 11: w is the minimum
  float matrix[15];  // three rows of five
  uint32_t dataVersion;
};

// ---- Lab and XYZ conversions ----

// Payload of element types 2, 35 and 36; record of the stages with a white point.
struct WhitePointConversionPayload {
  float white[3];  // XYZ in percent, Y about 100
  uint16_t inputBits;
  uint16_t outputBits;
};

// Record of the white-relative conversion stages.
struct NormConversionParams {
  uint16_t inputBits;
  uint16_t outputBits;
};

// ---- Gray, black generation, under-colour removal, hue ----

// Payload of element type 18 (gray conversion) and, with mode 0 and no white, of type 27.
struct GrayConversionPayload {
  uint16_t inputBits;
  uint16_t outputBits;
  uint16_t inputChannels;
  uint16_t outputChannels;
  uint32_t inputSpace;
  uint32_t outputSpace;
  float white[3];
  uint32_t mode;  // 0 gray to XYZ, 1 gray to Lab, 2 XYZ to gray, 3 Lab to gray
};
using GrayExpandPayload = GrayConversionPayload;

// Payload of element type 14.
struct BlackFromMinimumPayload {
  uint16_t inputBits;
  uint16_t outputBits;
  uint32_t reserved;  // written 0; a non-zero word is refused by the installer
};

// Payload of element types 15, 16 and 17; only type 15 carries tables.
struct UcrPayload {
  uint16_t inputBits;
  uint16_t outputBits;
  uint8_t* tables[4];  // removed from C, M, Y; the new black
  uint32_t entries;
  uint16_t tablePrecision;
};

// Payload of element type 19: the four hue anchors on the sextant scale 0 to 6.
struct HueRemapPayload {
  float anchors[4];
};

// ---- Float pipeline tables ----

struct ClutFloatParams {
  uint8_t* table;  // 8-bit nodes, first input varying slowest
  uint32_t gridPoints;
  uint32_t outputs;  // 1 to 4
};

// ---- Direct RGB table of a collapsed transform ----

struct DirectRgbTableParams {
  uint8_t* grid;  // 33 x 33 x 33 nodes of three bytes
  uint16_t gridPoints;
};

// ---- Chromatic adaptation and appearance (payloads of element types 23, 26 and 32) ----

struct Cie94Params {
  float white1[3];
  float adaptingLuminance1;
  float white2[3];
  float adaptingLuminance2;
  float backgroundLuminance;  // Yb of side 1, used for both sides
  uint16_t inputBits;
  uint16_t outputBits;
  float toXyz[9];  // private RGB of side 1 to XYZ
  float fromXyz[9];  // XYZ to private RGB of side 2
  uint32_t keepNeutral;
};

struct CamConvertParams {
  uint32_t appearanceMode;  // 1 keeps brightness and colourfulness, else lightness and chroma
  float white1[3];
  float adaptationWeight1;
  float adaptingLuminance1;
  float backgroundLuminance1;
  uint32_t surround1;
  float white2[3];
  float adaptationWeight2;
  float adaptingLuminance2;
  float backgroundLuminance2;
  uint32_t surround2;
  uint16_t inputBits;
  uint16_t outputBits;
  float toXyz[9];
  float fromXyz[9];
  uint32_t keepNeutral;
};

}  // namespace orx

#endif  // ORX_STAGES_STAGE_PARAMS_H
