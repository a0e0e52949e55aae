// The element list: the form between a chain of profile mappings and a compiled transform.
// Builders append elements, the preparation passes rewrite them, the compilers install one
// stage per active element. Elements own the tables in their payloads until an installer
// hands them to a stage or FreeElementData releases them.
#ifndef ORX_XFORM_ELEMENT_LIST_H
#define ORX_XFORM_ELEMENT_LIST_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "stages/stage_params.h"

namespace orx {

inline constexpr int32_t kMaxElements = 35;

// Element types. Stage codes (stages/stage.h) use small numbers too; the two never mix.
enum class ElementType : uint32_t {
  kMatrix = 0,             // MatrixPayload
  kClut8 = 1,              // ClutPayload
  kXyzToLab = 2,           // WhitePointConversionPayload
  kParametricCurves = 3,   // ParametricCurvesParams
  kCurveTables = 4,        // CurveTablePayload
  kRgbToHls = 6,           // none
  kHlsToCmy = 7,           // none
  kCurvesSkipNeutral = 8,  // CurveTablePayload
  kMatrix3x5Product = 10,  // Matrix3x5Payload
  kMatrix3x5Minimum = 11,  // Matrix3x5Payload
  kCurveTablesBits = 12,   // CurveTablePayload
  kClut16 = 13,            // ClutPayload
  kBlackFromMinimum = 14,  // BlackFromMinimumPayload
  kUcrByTables = 15,       // UcrPayload
  kUcrByBlack = 16,        // UcrPayload
  kUcrByMinimum = 17,      // UcrPayload
  kGrayConversion = 18,    // GrayConversionPayload
  kHueRemap = 19,          // HueRemapPayload
  kCmyToHls = 20,          // none
  kHlsToRgb = 21,          // none
  kMatrixGamut = 22,       // MatrixPayload
  kCie94Adaptation = 23,   // Cie94Params
  kCam97Convert = 26,      // CamConvertParams
  kGrayExpand = 27,        // GrayExpandPayload
  kCam02Convert = 32,      // CamConvertParams
  kXyzToLabNorm = 35,      // WhitePointConversionPayload
  kLabToXyzNorm = 36,      // WhitePointConversionPayload
};
// Types above this have no installer on either path.
inline constexpr uint32_t kLastElementType = 40;

// Types 0 and 22.
struct MatrixPayload {
  float matrix[9];       // row order
  float gamma[3];        // a folded power curve per channel; negative (-1.0) for none
  uint16_t* curveTable;  // folded curve tables, channel after channel, or null; owned
  uint16_t inputPrecision;
  uint16_t outputPrecision;
  uint16_t curvePrecision;  // value bits of the folded table (2^inputPrecision entries a channel)
  uint32_t encoding;        // MatrixEncoding
  uint32_t pendingScale;    // 0 none, 1 halve, 2 double
  uint32_t dataVersion;
  uint32_t followsTable;
  float offset[3];
  uint16_t curveKind[3];  // parametric curve types 0 to 4, kInverseCurve added for an inverse
  float curveParams[3][6];
  float white[3];
  uint16_t connectionSubtype;
  uint16_t connectionMarker;
};

// Types 4, 8 and 12.
struct CurveTablePayload {
  void* table;  // channel after channel, entries values each; u8 or u16 by bytesPerEntry; owned
  uint16_t inputBits;
  uint16_t outputBits;
  uint16_t channels;  // 1 to 10
  uint16_t xyzOutput;
  uint32_t entries;        // values per channel as stored
  uint16_t bytesPerEntry;  // 1 or 2
  uint16_t invert;         // 65535: the stored table maps the other way
  uint16_t gamutMarker;    // 0xFFFF on the output curves of a gamut check
  uint16_t labAxes;        // the Lab encoding of a table's input, kLabAxesNone if not Lab
};

// The input curves of a table whose input is Lab: 'mft1' (8-bit, a and b neutral at 128) or
// 'mft2' (version 2: L 100 at 0xFF00, a and b neutral at 0x8000).
inline constexpr uint16_t kLabAxesNone = 0;
inline constexpr uint16_t kLabAxes8 = 1;
inline constexpr uint16_t kLabAxesVersion2 = 2;

// Types 1 and 13.
struct ClutPayload {
  void* table;        // grid values, first input varying slowest; owned
  void* centreTable;  // cell-centre values of a 3-input table, or null; owned
  uint16_t grid[10];
  uint16_t inputs;
  uint16_t outputs;
  uint16_t inputBits;
  uint16_t outputBits;
  uint16_t bytesPerValue;  // 1 or 2
  uint16_t labEncoding;
};

// Types 10 and 11.
struct Matrix3x5Payload {
  float coefficients[15];  // three rows of five
  uint16_t inputBits;
  uint16_t outputBits;
  uint32_t form;  // a copy of the element type
  uint32_t dataVersion;
};

// The payload area, sized by its largest member.
union ElementPayload {
  MatrixPayload matrix;
  ClutPayload clut;
  WhitePointConversionPayload whitePoint;
  ParametricCurvesParams parametric;
  CurveTablePayload curves;
  Matrix3x5Payload matrix3x5;
  BlackFromMinimumPayload blackFromMinimum;
  UcrPayload ucr;
  GrayConversionPayload gray;
  HueRemapPayload hueRemap;
  Cie94Params cie94;
  CamConvertParams camConvert;
};
static_assert(sizeof(MatrixPayload) < sizeof(ParametricCurvesParams) &&
              sizeof(CamConvertParams) < sizeof(ParametricCurvesParams));

struct MappingElement {
  ElementType type;
  ElementPayload payload;
};

inline constexpr uint32_t kElementActive = 0xFFFFFFFFu;
inline constexpr uint32_t kElementDropped = 0;

// Allocated zero-filled by the builders (NewElementList); released by the caller with
// FreeElementData from index 0 and the context's free callback, as ElementListHolder does.
struct ElementList {
  MappingElement elements[kMaxElements];
  uint32_t active[kMaxElements];
  uint32_t inputSpace;
  uint32_t outputSpace;
  uint16_t count;
  uint32_t lastDirection;
  uint32_t privateFlagValue;
  uint16_t largestChannelCount;
};

// The viewing conditions of one side of a join between two mappings.
struct ViewingConditions {
  uint32_t
      adaptationMethod;     // 0 none, 1 von Kries, 2 Bradford, 3 CIE 1994, 4 CIECAM97s, 5 CIECAM02
  uint32_t appearanceMode;  // 0 relative, 1 absolute
  float adaptingLuminance;  // La in cd/m2; 0 when none was given
  float backgroundLuminance;  // Yb in percent; 0 when none was given
  uint32_t surround;          // 1 average, 2 dim, 3 dark
  float adaptationWeight;
  uint32_t keepNeutral;
};
inline constexpr ViewingConditions kDefaultViewingConditions = {0, 0, 0.0f, 0.0f, 1, 1.0f, 0};

// Releases the tables of the active elements from first on and nulls their pointers.
void FreeElementData(Context* context, ElementList* list, int32_t first);

// Writes element *index as type 2 (11-bit XYZ to 8-bit Lab relative to white) and advances
// the index; 1240 when the index is 35 or more. Neither marks the element nor counts it.
OrxStatus AppendXyzToLabElement(ElementList* list, const float white[3], int32_t* index);
// Write element *count as type 35 (white-relative 11-bit XYZ to 8-bit Lab), respectively 36
// (8-bit Lab to white-relative 11-bit XYZ), and advance the count; 1240 at 35 or more.
OrxStatus AppendXyzToLabNormElement(MappingElement* elements, float whiteX, float whiteY,
                                    float whiteZ, int32_t* count);
OrxStatus AppendLabToXyzNormElement(MappingElement* elements, float whiteX, float whiteY,
                                    float whiteZ, int32_t* count);

// A zero-filled list on the context, or null.
ElementList* NewElementList(Context* context);

// ---- Payload makers: the builders write these payloads through them ----

// A matrix element (type 0 or 22): the matrix and offsets with their precisions, no folded
// power curve or table, not after a table. The payload's other fields keep their values.
void WriteMatrixPayload(MappingElement& e, ElementType type, const float matrix[9],
                        const float offsets[3], uint16_t inputPrecision,
                        uint16_t outputPrecision, uint16_t curvePrecision, uint32_t encoding,
                        uint32_t pendingScale, uint32_t dataVersion);
// A curve-table element: the fields of CurveTablePayload, those with a default left out.
struct CurveTablesSpec {
  void* table;
  uint16_t inputBits;
  uint16_t outputBits;
  uint16_t channels;
  uint16_t xyzOutput = 0;
  uint32_t entries;
  uint16_t bytesPerEntry;
  uint16_t invert = 0;
  uint16_t gamutMarker = 0;
  uint16_t labAxes = kLabAxesNone;
};
void WriteCurveTablesPayload(MappingElement& e, ElementType type, const CurveTablesSpec& s);

// Frees the tables of the list's active elements (FreeElementData from 0), then the list.
void FreeElementList(Context* context, ElementList* list);
// Owns an element list while it is built: unless handed on by release(), the list is freed by
// FreeElementList on every exit.
using ElementListHolder = ContextHolder<ElementList, FreeElementList>;

}  // namespace orx

#endif  // ORX_XFORM_ELEMENT_LIST_H
