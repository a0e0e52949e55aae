// The elements of matrix/TRC and gray mappings: a curve and a matrix (or the gray conversion),
// the curve first towards the connection space and inverted after it on the way back.
#include "xform/matrix_trc_elements.h"

#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"
#include "stages/stage_params.h"
#include "xform/connection_join.h"
#include "xform/lut_readers.h"
#include "xform/white_points.h"

namespace orx {
namespace {

constexpr uint32_t kNatural = 1;
constexpr uint16_t kInvertedTable = 65535;
// The entry count of a 'curv' body; a 'para' body holds its function type there.
constexpr uint32_t kCurveCountOffset = icc::kCurveHeadSize - 4;

// Precisions: bit counts, or the tenfold forms 80, 100 and 120 that preparation settles.
constexpr uint16_t kBits8 = 8;
constexpr uint16_t kTenfold8 = 80;
constexpr uint16_t kTenfold10 = 100;
constexpr uint16_t kTenfold12 = 120;
constexpr uint16_t kBits11 = 11;

bool TowardsConnection(uint32_t direction) {
  return direction == kNatural || direction == kDeviceToConnection;
}

struct Precisions {
  uint16_t curveIn, curveOut, matrixIn, matrixOut, matrixCurve;
};

// The tone curves of a mapping: a table of 16-bit entries, channel after channel, held until
// an element takes it, or a gamma, function type and parameters per channel.
struct TrcCurves {
  explicit TrcCurves(Context* context) : table(context) {}
  ContextBlock table;
  float gamma[3] = {};
  uint16_t type[3] = {};
  float params[3][kCurveParams] = {};
  uint16_t entries = 0;
  uint16_t bytesPerEntry = 0;

  // A first gamma of 0, below 0 or not a number is no curve at all.
  bool present() const { return static_cast<bool>(table) || gamma[0] > 0.0f; }
};

OrxStatus ReadCurves(Context* context, ProfileRecord* profile, TrcCurves* curves) {
  uint16_t* table = nullptr;
  const OrxStatus status = ReadTrcTriplet(context, profile, &table, curves->gamma,
                                          &curves->entries, &curves->bytesPerEntry,
                                          curves->type, curves->params);
  curves->table.reset(table);
  return status;
}

// The writer version of the private information, 0 when the profile has none. Any other
// failure (an exhausted allocation) is the call's, not a version 0.
OrxStatus ReadDataVersion(Context* context, ProfileRecord* profile, uint32_t* version) {
  const OrxStatus status = GetPrivateInfoVersion(context, profile, version);
  if (status == ORX_ERR_TAG_NOT_FOUND) return ORX_OK;
  return status;
}

// Room for `needed` elements from *index on.
bool HasRoom(const int32_t* index, int32_t needed) {
  return *index >= 0 && *index <= kMaxElements - needed;
}

enum class CurveSide {
  kBefore,         // the stored curve as it runs
  kAfter,          // the stored curve run backwards
  kAfterInverted,  // ... with a gamma or function inverted in place
};

// Takes the curve table when there is one.
void WriteCurveElement(MappingElement& element, TrcCurves& curves, uint16_t channels,
                       uint16_t inputBits, uint16_t outputBits, CurveSide side) {
  if (curves.table) {
    WriteCurveTablesPayload(
        element, ElementType::kCurveTables,
        {.table = curves.table.release(),
         .inputBits = inputBits,
         .outputBits = outputBits,
         .channels = channels,
         .entries = curves.entries,
         .bytesPerEntry = curves.bytesPerEntry,
         .invert = side == CurveSide::kBefore ? uint16_t{0} : kInvertedTable});
    return;
  }
  element.type = ElementType::kParametricCurves;
  ParametricCurvesParams& p = element.payload.parametric;
  const bool invert = side == CurveSide::kAfterInverted;
  for (uint16_t i = 0; i < channels; ++i) {
    p.gamma[i] = invert ? 1.0f / curves.gamma[i] : curves.gamma[i];
    p.curveType[i] = invert ? static_cast<uint16_t>(curves.type[i] | kInverseCurve)
                            : curves.type[i];
    for (uint32_t k = 0; k < kCurveParams; ++k) p.params[i][k] = curves.params[i][k];
  }
  p.inputBits = inputBits;
  p.outputBits = outputBits;
  p.channels = channels;
}

// The curve and the colorant matrix of one matrix/TRC mapping. Nothing is written until the
// list is known to hold every element, so a failure leaves no table in a slot.
OrxStatus AppendCurveAndMatrix(Context* context, ElementList* list, int32_t* index,
                               ProfileRecord* profile, MappingView view, uint32_t flags,
                               ElementType matrixType, const Precisions& precisions) {
  TrcCurves curves(context);
  OrxStatus status = ReadCurves(context, profile, &curves);
  if (status != ORX_OK) return status;
  float matrix[9];
  float offsets[3];
  status = GetColorantMatrix(context, profile, view, matrix, offsets, flags);
  if (status != ORX_OK) return status;
  uint32_t dataVersion = 0;
  status = ReadDataVersion(context, profile, &dataVersion);
  if (status != ORX_OK) return status;

  // A gamut check's answer is the matrix's own in-or-out byte: a curve after it would only
  // remap that byte, and an inverted table that starts flat sends 0 (inside) to the end of its
  // flat run, so in-gamut colours would read as outside.
  const bool answerOnly = matrixType == ElementType::kMatrixGamut && view.direction == kGamutCheck;
  const bool withCurve = curves.present() && !answerOnly;
  if (!HasRoom(index, withCurve ? 2 : 1)) return ORX_ERR_LIST_FULL;
  int32_t at = *index;
  const bool curveFirst = TowardsConnection(view.direction);
  if (withCurve && curveFirst) {
    WriteCurveElement(list->elements[at++], curves, 3, precisions.curveIn, precisions.curveOut,
                      CurveSide::kBefore);
  }
  WriteMatrixPayload(list->elements[at++], matrixType, matrix, offsets, precisions.matrixIn,
                     precisions.matrixOut, precisions.matrixCurve, kMatrixPlainAdjustable, 0,
                     dataVersion);
  if (withCurve && !curveFirst) {
    const CurveSide side = view.direction == kConnectionToDevice ? CurveSide::kAfterInverted
                                                                 : CurveSide::kAfter;
    WriteCurveElement(list->elements[at++], curves, 3, precisions.curveIn, precisions.curveOut,
                      side);
  }
  *index = at;
  return ORX_OK;
}

// The precision of the way back from the connection space, by the first TRC's count word:
// short 'curv' tables keep 8 bits.
uint16_t BackwardPrecision(ByteView firstCurve) {
  if (firstCurve.Native32Or0(0) != icc::kTypeCurve) return kTenfold12;
  const uint32_t count = firstCurve.Native32Or0(kCurveCountOffset);
  if (count >= 2 && count <= 256) return kTenfold8;
  if (count >= 257 && count <= 1024) return kTenfold10;
  return kTenfold12;
}

// Every precision 8, for gamut checks and PostScript.
OrxStatus AppendEightBitCurveAndMatrix(Context* context, ElementList* list, int32_t* index,
                                       ProfileRecord* profile, MappingView view, uint32_t flags,
                                       ElementType matrixType) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr || index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (view.direction == kPreview) return ORX_ERR_UNSUPPORTED_VARIANT;
  constexpr Precisions kEightBit = {kBits8, kBits8, kBits8, kBits8, kBits8};
  return AppendCurveAndMatrix(context, list, index, profile, view, flags, matrixType,
                              kEightBit);
}

}  // namespace

OrxStatus AppendMatrixTrcElements(Context* context, ElementList* list, int32_t* index,
                                  ProfileRecord* profile, MappingView view, uint32_t flags,
                                  const float whiteA[3], const float whiteB[3], int32_t select,
                                  const float matrix[9]) {
  if (list == nullptr || index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (HasRoom(index, 1) && list->elements[*index].payload.matrix.connectionSubtype != 0) {
    return AppendConnectionPresetElement(list, index, whiteA, whiteB, select, matrix);
  }
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;

  ToneCurves curves(context);
  OrxStatus status = ReadToneCurves(context, profile, &curves);
  if (status != ORX_OK) return status;
  const uint16_t p = BackwardPrecision(curves.views[0]);

  Precisions precisions;
  if (TowardsConnection(view.direction)) {
    precisions = {kBits8, kTenfold12, kTenfold12, kBits8, kTenfold12};
  } else if (view.direction == kConnectionToDevice) {
    precisions = {p, kBits8, kBits8, p, kBits8};
  } else if (view.direction == kGamutCheck) {
    precisions = {kTenfold8, kTenfold8, kTenfold8, kTenfold8, kTenfold8};
  } else {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  return AppendCurveAndMatrix(context, list, index, profile, view, flags, ElementType::kMatrix,
                              precisions);
}

OrxStatus AppendMatrixTrcGamutElements(Context* context, ElementList* list, int32_t* index,
                                       ProfileRecord* profile, MappingView view, uint32_t flags) {
  return AppendEightBitCurveAndMatrix(context, list, index, profile, view, flags,
                                      ElementType::kMatrixGamut);
}

OrxStatus AppendMatrixTrcElementsPs(Context* context, ElementList* list, int32_t* index,
                                    ProfileRecord* profile, MappingView view, uint32_t flags) {
  return AppendEightBitCurveAndMatrix(context, list, index, profile, view, flags,
                                      ElementType::kMatrix);
}

OrxStatus AppendGrayTrcElements(Context* context, ElementList* list, int32_t* index,
                                ProfileRecord* profile, MappingView view, uint32_t flags,
                                uint32_t inputSpace, uint32_t outputSpace) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr || index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (view.direction == kPreview) return ORX_ERR_UNSUPPORTED_VARIANT;
  TrcCurves curves(context);
  OrxStatus status = ReadCurves(context, profile, &curves);
  if (status != ORX_OK) return status;

  GrayConversionPayload gray{};
  gray.inputSpace = inputSpace;
  gray.outputSpace = outputSpace;
  // The curve stands on the gray side: a natural-direction mapping of a printer runs from the
  // connection space, and a curve before the conversion would index its table with 11-bit XYZ.
  const bool curveFirst = TowardsConnection(view.direction) && inputSpace == icc::kSpaceGray;
  uint32_t connectionSpace;
  if (curveFirst) {
    connectionSpace = outputSpace;
    gray.inputChannels = 1;
    gray.outputChannels = 3;
    gray.inputBits = kBits8;
    if (outputSpace == icc::kSpaceXyz) {
      gray.mode = 0;
      gray.outputBits = kBits11;
    } else if (outputSpace == icc::kSpaceLab) {
      gray.mode = 1;
      gray.outputBits = kBits8;
    } else {
      return ORX_ERR_UNSUPPORTED_VARIANT;
    }
  } else {
    if (outputSpace != icc::kSpaceGray) return ORX_ERR_CANNOT_COMPLETE;
    connectionSpace = inputSpace;
    gray.inputChannels = 3;
    gray.outputChannels = 1;
    gray.outputBits = kBits8;
    if (inputSpace == icc::kSpaceXyz) {
      gray.mode = 2;
      gray.inputBits = kBits11;
    } else if (inputSpace == icc::kSpaceLab) {
      gray.mode = 3;
      gray.inputBits = kBits8;
    } else {
      return ORX_ERR_UNSUPPORTED_VARIANT;
    }
  }
  ViewingConditions conditions;
  status = GetViewingConditions(context, 0, profile, connectionSpace, gray.white, &conditions,
                                flags);
  if (status != ORX_OK) return status;

  const bool withCurve = curves.present();
  if (!HasRoom(index, withCurve ? 2 : 1)) return ORX_ERR_LIST_FULL;
  int32_t at = *index;
  if (withCurve && curveFirst) {
    WriteCurveElement(list->elements[at++], curves, 1, kBits8, kBits8, CurveSide::kBefore);
  }
  MappingElement& conversion = list->elements[at++];
  conversion.type = ElementType::kGrayConversion;
  conversion.payload.gray = gray;
  if (withCurve && !curveFirst) {
    const bool fromConnection =
        view.direction == kConnectionToDevice || TowardsConnection(view.direction);
    const CurveSide side = fromConnection ? CurveSide::kAfterInverted : CurveSide::kAfter;
    WriteCurveElement(list->elements[at++], curves, 1, kBits8, kBits8, side);
  }
  *index = at;
  return ORX_OK;
}

OrxStatus AppendNeutralTailElements(Context* context, ElementList* list, int32_t* index,
                                    ProfileRecord*, MappingView view, uint32_t,
                                    uint32_t inputSpace, uint32_t outputSpace,
                                    void* neutralTable, uint16_t entries,
                                    uint16_t bytesPerEntry) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  ContextBlock table(context, neutralTable);
  if (list == nullptr || index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (view.direction == kDeviceToConnection || view.direction == kPreview) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  if (!HasRoom(index, 2)) return ORX_ERR_LIST_FULL;

  MappingElement& expand = list->elements[*index];
  expand.type = ElementType::kGrayExpand;
  GrayExpandPayload& g = expand.payload.gray;
  g.inputBits = kBits8;
  g.outputBits = kBits8;
  g.inputChannels = 3;
  g.outputChannels = 1;
  g.inputSpace = inputSpace;
  g.outputSpace = outputSpace;
  g.mode = 0;

  const uint16_t channels = outputSpace == icc::kSpaceRgb ? 3 : 1;
  MappingElement& curve = list->elements[*index + 1];
  if (table) {
    WriteCurveTablesPayload(curve, ElementType::kCurveTables,
                            {.table = table.release(),
                             .inputBits = kBits8,
                             .outputBits = kBits8,
                             .channels = channels,
                             .entries = entries,
                             .bytesPerEntry = bytesPerEntry,
                             .invert = kInvertedTable});
  } else {
    curve.type = ElementType::kParametricCurves;
    ParametricCurvesParams& p = curve.payload.parametric;
    for (uint16_t i = 0; i < channels; ++i) {
      p.gamma[i] = 1.0f;
      p.curveType[i] = 0;
      for (float& param : p.params[i]) param = 0.0f;
    }
    p.inputBits = kBits8;
    p.outputBits = kBits8;
    p.channels = channels;
  }
  *index += 2;
  return ORX_OK;
}

}  // namespace orx
