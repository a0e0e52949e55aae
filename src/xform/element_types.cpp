// The table of element types.
#include "xform/element_types.h"

#include <cstddef>
#include <iterator>
#include <type_traits>

#include "frame/helpers.h"
#include "xform/installers.h"

namespace orx {

namespace {

// ---- What each element type owns --------------------------------------------------------

template <typename T>
void ReleaseAndClear(Context* context, T*& pointer) {
  // The pointer comes in by reference, so the assignment after the release clears the field in the
  // payload itself. The order matters: clearing first would lose the address that has to be
  // released.
  Release(context, pointer);
  pointer = nullptr;
}

// The payload is a union, so this may run only on an element whose type selects the matrix member;
// for another type the same bytes would be taken for a table pointer. Two rows, kMatrix and
// kMatrixGamut, share it.
void FreeMatrixTables(Context* context, ElementPayload& p) {
  ReleaseAndClear(context, p.matrix.curveTable);
}
// The two tables are separate blocks, each replaced on its own during requantisation, so each
// needs its own release.
void FreeClutTables(Context* context, ElementPayload& p) {
  ReleaseAndClear(context, p.clut.table);
  ReleaseAndClear(context, p.clut.centreTable);
}
// Serves the three curve types that own a table. The parametric curves have no free function in
// their row.
void FreeCurveTables(Context* context, ElementPayload& p) {
  ReleaseAndClear(context, p.curves.table);
}
void FreeUcrTables(Context* context, ElementPayload& p) {
  // The loop variable is a reference to the array entry; with a copy the tables would be released
  // but the payload would keep the stale addresses.
  for (uint8_t*& table : p.ucr.tables) ReleaseAndClear(context, table);
}

// ---- Where each type keeps its precisions ------------------------------------------------

template <auto Member, auto Input, auto Output>
PrecisionFields FieldsOf(ElementPayload& payload) {
  // Member selects the union member, Input and Output the fields within it. The result holds
  // addresses inside the payload, not values, so SetElementPrecision and
  // ReduceElementListPrecision change the element through it, and it must not outlive the payload.
  // The null third entry means there is no curve precision; both of those functions test for null
  // before writing.
  auto& record = payload.*Member;
  return {&(record.*Input), &(record.*Output), nullptr};
}

// Matrices are the one case with a third field. SetElementPrecision writes it together with the
// output precision, so a request for kPrecisionOutput alone changes two fields here and leaves the
// input precision as it was.
PrecisionFields MatrixFields(ElementPayload& payload) {
  MatrixPayload& m = payload.matrix;
  return {&m.inputPrecision, &m.outputPrecision, &m.curvePrecision};
}

// Both lookup-table types use these fields. The output field also steers NormaliseClutElements,
// which runs later and stores the table values on that many bits: 11 bits need (11 + 7) / 8 = 2
// bytes per value, 8 bits need 1.
constexpr auto kClutFields =
    FieldsOf<&ElementPayload::clut, &ClutPayload::inputBits, &ClutPayload::outputBits>;
constexpr auto kWhitePointFields =
    FieldsOf<&ElementPayload::whitePoint, &WhitePointConversionPayload::inputBits,
             &WhitePointConversionPayload::outputBits>;
constexpr auto kParametricFields =
    FieldsOf<&ElementPayload::parametric, &ParametricCurvesParams::inputBits,
             &ParametricCurvesParams::outputBits>;
// Used by three rows, of which only kCurveTables is marked tenfold. The flag belongs to the row,
// not to the fields, so the same accessor is read under different rules.
constexpr auto kCurveFields = FieldsOf<&ElementPayload::curves, &CurveTablePayload::inputBits,
                                       &CurveTablePayload::outputBits>;
constexpr auto kMatrix3x5Fields =
    FieldsOf<&ElementPayload::matrix3x5, &Matrix3x5Payload::inputBits,
             &Matrix3x5Payload::outputBits>;
constexpr auto kBlackFromMinimumFields =
    FieldsOf<&ElementPayload::blackFromMinimum, &BlackFromMinimumPayload::inputBits,
             &BlackFromMinimumPayload::outputBits>;
constexpr auto kUcrFields =
    FieldsOf<&ElementPayload::ucr, &UcrPayload::inputBits, &UcrPayload::outputBits>;
constexpr auto kGrayFields = FieldsOf<&ElementPayload::gray, &GrayConversionPayload::inputBits,
                                      &GrayConversionPayload::outputBits>;
constexpr auto kCie94Fields =
    FieldsOf<&ElementPayload::cie94, &Cie94Params::inputBits, &Cie94Params::outputBits>;
constexpr auto kCamFields = FieldsOf<&ElementPayload::camConvert, &CamConvertParams::inputBits,
                                     &CamConvertParams::outputBits>;

// ---- How each type is installed -----------------------------------------------------------

// Cost weights: a transform's cost is the sum over its stages, and a chain cheaper than a
// lookup table is not worth collapsing into one.
constexpr uint16_t kCostNone = 0;
// Only the relation between the weights counts. A curve, a matrix and a curve add up to 1 + 2 + 1
// = 4, more than the 3 of one lookup table, while a matrix alone stays below it at 2.
constexpr uint16_t kCostCurve = 1;
constexpr uint16_t kCostConversion = 2;  // matrices, conversions, gray, appearance
constexpr uint16_t kCostTable = 3;
// Heavier than a lookup table, so a single stage of this kind already exceeds the cost of one.
constexpr uint16_t kCostMatrix3x5 = 5;

// Calls an installer with its own payload member of the union (a null payload for the
// installers that take none) and, for those that take it, the element type.
template <auto Installer>
struct Dispatch;

// Chosen for installers with five parameters. The payload type is deduced from the installer's own
// signature, so a table row names just the function.
template <typename Payload,
          OrxStatus (*Installer)(Context*, Payload*, int32_t*, XformRecord*, uint32_t)>
struct Dispatch<Installer> {
  // The element type is accepted and ignored, which gives both forms of Run the one signature that
  // the table's function pointers need.
  static OrxStatus Run(Context* context, ElementPayload* payload, int32_t* index,
                       XformRecord* transform, uint32_t flags, ElementType) {
    if constexpr (std::is_void_v<Payload>) {
      return Installer(context, nullptr, index, transform, flags);
    } else {
      // The members of a union share its address, so the pointer can be converted by way of void.
      // The compiler cannot check that Payload is the member belonging to the row's type; a row
      // paired with the wrong installer would still build and read unrelated bytes.
      return Installer(context, static_cast<Payload*>(static_cast<void*>(payload)), index,
                       transform, flags);
    }
  }
};

// Chosen for installers with a sixth parameter. Passing the type on lets one function tell apart
// the rows that share it.
template <typename Payload, OrxStatus (*Installer)(Context*, Payload*, int32_t*, XformRecord*,
                                                   uint32_t, ElementType)>
struct Dispatch<Installer> {
  static OrxStatus Run(Context* context, ElementPayload* payload, int32_t* index,
                       XformRecord* transform, uint32_t flags, ElementType type) {
    return Installer(context, static_cast<Payload*>(static_cast<void*>(payload)), index,
                     transform, flags, type);
  }
};

// Dispatch has no general definition, so an installer whose signature fits neither specialisation
// stops the build here.
template <auto Installer>
constexpr ElementInstaller kInstall = &Dispatch<Installer>::Run;

// ---- The table ---------------------------------------------------------------------------

using T = ElementType;

// Types not listed own nothing, carry no precision and have no stage. Black generation,
// under-colour removal and hue remapping weigh as little as a curve.
// clang-format off
constexpr ElementTypeRow kElementTypes[] = {
  // type                 free               precision                tenfold 8-bit stage                                   11-bit stage                                   weight
  {T::kMatrix,            FreeMatrixTables,  MatrixFields,            true,  kInstall<AddMatrixTrcStage>,                  kInstall<AddMatrixTrcStage>,                  kCostConversion},
  {T::kClut8,             FreeClutTables,    kClutFields,             false, kInstall<AddClut8Stage>,                      kInstall<AddClutStage11>,                     kCostTable},
  {T::kXyzToLab,          nullptr,           kWhitePointFields,       false, nullptr,                                      nullptr,                                      kCostNone},
  {T::kParametricCurves,  nullptr,           kParametricFields,       true,  kInstall<AddParametricCurvesStage>,           kInstall<AddParametricCurvesStage>,           kCostCurve},
  {T::kCurveTables,       FreeCurveTables,   kCurveFields,            true,  kInstall<AddCurveTablesStage>,                kInstall<AddCurveTablesStage>,                kCostCurve},
  {T::kRgbToHls,          nullptr,           nullptr,                 false, kInstall<AddRgbToHlsStage>,                   nullptr,                                      kCostConversion},
  {T::kHlsToCmy,          nullptr,           nullptr,                 false, kInstall<AddHlsToCmyStage>,                   nullptr,                                      kCostConversion},
  {T::kCurvesSkipNeutral, FreeCurveTables,   kCurveFields,            false, kInstall<AddChannelCurves3SkipNeutralStage>,  kInstall<AddChannelCurves3SkipNeutralStage>,  kCostCurve},
  {T::kMatrix3x5Product,  nullptr,           kMatrix3x5Fields,        false, kInstall<AddMatrix3x5Stage>,                  nullptr,                                      kCostMatrix3x5},
  {T::kMatrix3x5Minimum,  nullptr,           kMatrix3x5Fields,        false, kInstall<AddMatrix3x5Stage>,                  nullptr,                                      kCostMatrix3x5},
  {T::kCurveTablesBits,   FreeCurveTables,   kCurveFields,            false, kInstall<AddCurveTables16Stage>,              kInstall<AddCurveTablesStage>,                kCostCurve},
  {T::kClut16,            FreeClutTables,    kClutFields,             false, kInstall<AddClut16Stage>,                     kInstall<AddClutStage11>,                     kCostTable},
  {T::kBlackFromMinimum,  nullptr,           kBlackFromMinimumFields, false, kInstall<AddBlackFromMinimumStage>,           kInstall<AddBlackFromMinimumStage>,           kCostCurve},
  {T::kUcrByTables,       FreeUcrTables,     kUcrFields,              false, kInstall<AddUcrStage>,                        nullptr,                                      kCostCurve},
  {T::kUcrByBlack,        FreeUcrTables,     kUcrFields,              false, kInstall<AddUcrStage>,                        nullptr,                                      kCostCurve},
  {T::kUcrByMinimum,      FreeUcrTables,     kUcrFields,              false, kInstall<AddUcrStage>,                        nullptr,                                      kCostCurve},
  {T::kGrayConversion,    nullptr,           kGrayFields,             false, kInstall<AddGrayStage>,                       kInstall<AddGrayStage>,                       kCostConversion},
  {T::kHueRemap,          nullptr,           nullptr,                 false, kInstall<AddHueRemapStage>,                   nullptr,                                      kCostCurve},
  {T::kCmyToHls,          nullptr,           nullptr,                 false, kInstall<AddCmyToHlsStage>,                   nullptr,                                      kCostConversion},
  {T::kHlsToRgb,          nullptr,           nullptr,                 false, kInstall<AddHlsToRgbStage>,                   nullptr,                                      kCostConversion},
  // Curves fold in as for type 0.
  {T::kMatrixGamut,       FreeMatrixTables,  MatrixFields,            false, kInstall<AddMatrixTrcGamutStage>,             kInstall<AddMatrixTrcGamutStage>,             kCostConversion},
  {T::kCie94Adaptation,   nullptr,           kCie94Fields,            false, kInstall<AddCie94AdaptationStage>,            kInstall<AddCie94AdaptationStage>,            kCostConversion},
  {T::kCam97Convert,      nullptr,           kCamFields,              false, kInstall<AddCam97ConvertStage>,               kInstall<AddCam97ConvertStage>,               kCostConversion},
  {T::kGrayExpand,        nullptr,           kGrayFields,             false, kInstall<AddGrayExpandStage>,                 kInstall<AddGrayExpandStage>,                 kCostConversion},
  {T::kCam02Convert,      nullptr,           kCamFields,              false, kInstall<AddCam02ConvertStage>,               kInstall<AddCam02ConvertStage>,               kCostConversion},
  {T::kXyzToLabNorm,      nullptr,           kWhitePointFields,       false, kInstall<AddXyzToLab8NormStage>,              kInstall<AddXyzToLab11NormStage>,             kCostConversion},
  {T::kLabToXyzNorm,      nullptr,           kWhitePointFields,       false, kInstall<AddLab8ToXyzNormStage>,              kInstall<AddLab11ToXyzNormStage>,             kCostConversion},
};
// clang-format on

constexpr bool EveryTypeBelowTheLast() {
  // The last type itself is accepted; only a larger value fails.
  for (const ElementTypeRow& row : kElementTypes) {
    if (static_cast<uint32_t>(row.type) > kLastElementType) return false;
  }
  return true;
}
static_assert(EveryTypeBelowTheLast());
// FindElementType returns the first match, so a second row for a type would never be reached.
static_assert(KeysDistinct(kElementTypes, [](const ElementTypeRow& r) { return r.type; }),
              "every type once");

}  // namespace

// A linear search. The result points into the constant table and stays valid for the whole run.
// Null means the type is not listed, which callers treat differently: SetElementPrecision refuses
// it, ReduceElementListPrecision passes over it.
const ElementTypeRow* FindElementType(ElementType type) {
  for (const ElementTypeRow& row : kElementTypes) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// True only for a type that has an 8-bit stage and no 11-bit one, such as kRgbToHls. An unlisted
// type and kXyzToLab, which has neither stage, give false, so false does not promise that an
// 11-bit stage exists.
bool UnsupportedOn11BitPath(uint32_t type) {
  const ElementTypeRow* row = FindElementType(static_cast<ElementType>(type));
  return row != nullptr && row->path8 != nullptr && row->path11 == nullptr;
}

// One such element moves the whole list to the 8-bit path. RunPreparation asks this before any
// precision is written, because the answer decides which precision pass runs.
bool NeedsEightBitPath(const ElementList& list) {
  // The count is capped so that the loop stays within kMaxElements entries; a zero or negative
  // count skips it and gives false.
  const int32_t count = list.count < kMaxElements ? list.count : kMaxElements;
  for (int32_t i = 0; i < count; ++i) {
    // Dropping an element clears just its active word and leaves its type in place, so without
    // this test a dropped element could still force the 8-bit path.
    if (list.active[i] != kElementDropped &&
        UnsupportedOn11BitPath(static_cast<uint32_t>(list.elements[i].type))) {
      return true;
    }
  }
  return false;
}

}  // namespace orx
