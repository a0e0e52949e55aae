// The compilers and the table of element types: each type's installer on the 8-bit and the
// 11-bit path and its cost weight.
#include "xform/compile.h"

#include <cstddef>
#include <iterator>
#include <type_traits>

#include "profile/icc_layout.h"
#include "xform/collapse.h"
#include "xform/installers.h"
#include "xform/stage_codes.h"

namespace orx {

namespace {

// Cost weights of the element types: a transform's cost is the sum over its stages, and a chain
// cheaper than a lookup table is not worth collapsing into one.
constexpr uint32_t kCostCurve = 1;
constexpr uint32_t kCostConversion = 2;  // matrices, conversions, gray, appearance
constexpr uint32_t kCostTable = 3;
constexpr uint32_t kCostMatrix3x5 = 5;

using ElementInstaller = OrxStatus (*)(Context* context, ElementPayload* payload, int32_t* index,
                                       XformRecord* transform, uint32_t flags, ElementType type);

// Calls an installer with its own payload member of the union (a null payload for the
// installers that take none) and, for those that take it, the element type.
template <auto Installer>
struct Dispatch;

template <typename Payload,
          OrxStatus (*Installer)(Context*, Payload*, int32_t*, XformRecord*, uint32_t)>
struct Dispatch<Installer> {
  static OrxStatus Run(Context* context, ElementPayload* payload, int32_t* index,
                       XformRecord* transform, uint32_t flags, ElementType) {
    if constexpr (std::is_void_v<Payload>) {
      return Installer(context, nullptr, index, transform, flags);
    } else {
      return Installer(context, static_cast<Payload*>(static_cast<void*>(payload)), index,
                       transform, flags);
    }
  }
};

template <typename Payload, OrxStatus (*Installer)(Context*, Payload*, int32_t*, XformRecord*,
                                                   uint32_t, ElementType)>
struct Dispatch<Installer> {
  static OrxStatus Run(Context* context, ElementPayload* payload, int32_t* index,
                       XformRecord* transform, uint32_t flags, ElementType type) {
    return Installer(context, static_cast<Payload*>(static_cast<void*>(payload)), index,
                     transform, flags, type);
  }
};

template <auto Installer>
constexpr ElementInstaller kInstall = &Dispatch<Installer>::Run;

struct ElementInstallRule {
  ElementType type;
  ElementInstaller path8;   // CompileElementList8
  ElementInstaller path11;  // CompileElementList11; null: the 11-bit path has no such stage
  uint16_t weight;
};

using T = ElementType;

// Types 2 (installed by transform export itself) and every type not listed have no installer.
// Black generation, under-colour removal and hue remapping weigh as little as a curve.
constexpr ElementInstallRule kElementInstallRules[] = {
    {T::kMatrix, kInstall<AddMatrixTrcStage>, kInstall<AddMatrixTrcStage>, kCostConversion},
    {T::kClut8, kInstall<AddClut8Stage>, kInstall<AddClutStage11>, kCostTable},
    {T::kParametricCurves, kInstall<AddParametricCurvesStage>,
     kInstall<AddParametricCurvesStage>, kCostCurve},
    {T::kCurveTables, kInstall<AddCurveTablesStage>, kInstall<AddCurveTablesStage>, kCostCurve},
    {T::kRgbToHls, kInstall<AddRgbToHlsStage>, nullptr, kCostConversion},
    {T::kHlsToCmy, kInstall<AddHlsToCmyStage>, nullptr, kCostConversion},
    {T::kCurvesSkipNeutral, kInstall<AddChannelCurves3SkipNeutralStage>,
     kInstall<AddChannelCurves3SkipNeutralStage>, kCostCurve},
    {T::kMatrix3x5Product, kInstall<AddMatrix3x5Stage>, nullptr, kCostMatrix3x5},
    {T::kMatrix3x5Minimum, kInstall<AddMatrix3x5Stage>, nullptr, kCostMatrix3x5},
    {T::kCurveTablesBits, kInstall<AddCurveTables16Stage>, kInstall<AddCurveTablesStage>,
     kCostCurve},
    {T::kClut16, kInstall<AddClut16Stage>, kInstall<AddClutStage11>, kCostTable},
    {T::kBlackFromMinimum, kInstall<AddBlackFromMinimumStage>,
     kInstall<AddBlackFromMinimumStage>, kCostCurve},
    {T::kUcrByTables, kInstall<AddUcrStage>, nullptr, kCostCurve},
    {T::kUcrByBlack, kInstall<AddUcrStage>, nullptr, kCostCurve},
    {T::kUcrByMinimum, kInstall<AddUcrStage>, nullptr, kCostCurve},
    {T::kGrayConversion, kInstall<AddGrayStage>, kInstall<AddGrayStage>, kCostConversion},
    {T::kHueRemap, kInstall<AddHueRemapStage>, nullptr, kCostCurve},
    {T::kCmyToHls, kInstall<AddCmyToHlsStage>, nullptr, kCostConversion},
    {T::kHlsToRgb, kInstall<AddHlsToRgbStage>, nullptr, kCostConversion},
    {T::kMatrixGamut, kInstall<AddMatrixTrcGamutStage>, kInstall<AddMatrixTrcGamutStage>,
     kCostConversion},
    {T::kCie94Adaptation, kInstall<AddCie94AdaptationStage>, kInstall<AddCie94AdaptationStage>,
     kCostConversion},
    {T::kCam97Convert, kInstall<AddCam97ConvertStage>, kInstall<AddCam97ConvertStage>,
     kCostConversion},
    {T::kGrayExpand, kInstall<AddGrayExpandStage>, kInstall<AddGrayExpandStage>,
     kCostConversion},
    {T::kCam02Convert, kInstall<AddCam02ConvertStage>, kInstall<AddCam02ConvertStage>,
     kCostConversion},
    {T::kXyzToLabNorm, kInstall<AddXyzToLab8NormStage>, kInstall<AddXyzToLab11NormStage>,
     kCostConversion},
    {T::kLabToXyzNorm, kInstall<AddLab8ToXyzNormStage>, kInstall<AddLab11ToXyzNormStage>,
     kCostConversion},
};

constexpr bool EveryTypeListedOnce() {
  for (size_t i = 0; i < std::size(kElementInstallRules); ++i) {
    if (static_cast<uint32_t>(kElementInstallRules[i].type) > kLastElementType) return false;
    for (size_t j = i + 1; j < std::size(kElementInstallRules); ++j) {
      if (kElementInstallRules[i].type == kElementInstallRules[j].type) return false;
    }
  }
  return true;
}
static_assert(EveryTypeListedOnce());

ElementInstaller FindInstaller(ElementType type, bool path11, uint16_t* weight) {
  for (const ElementInstallRule& rule : kElementInstallRules) {
    if (rule.type == type) {
      *weight = rule.weight;
      return path11 ? rule.path11 : rule.path8;
    }
  }
  return nullptr;
}

// The caller's flags without the collapse requests, which the collapse itself acts on, and
// with the private white points that the chain's private flag asks for.
uint32_t WorkingFlags(uint32_t flags, uint32_t privateFlagValue) {
  uint32_t working = flags & ~uint32_t{kXformDirectRgbTable | kXformCollapse};
  if (privateFlagValue == 2) working |= kXformPrivateWhites;
  return working;
}

// The direction of gamut-check mappings; a chain that ends in one gives a checking transform.
constexpr uint32_t kGamutCheckDirection = 5;

OrxStatus CompileList(Context* context, ElementList* list, XformRecord** out, uint32_t flags,
                      int32_t* lastIndex, bool path11) {
  *lastIndex = 0;
  if (list == nullptr) {
    *out = nullptr;
    return ORX_ERR_MISSING_DATA;
  }
  XformHolder transform(context, *out != nullptr ? *out : NewXformRecord(context));
  *out = nullptr;
  if (!transform) return ORX_ERR_NO_MEMORY;

  XformRecord& record = *transform.get();
  const uint32_t working = WorkingFlags(flags, list->privateFlagValue);
  record.repeatCache = nullptr;
  record.stageCount = 0;
  record.threeInputs = 0;
  record.cost = 0;
  record.flags = working;
  record.kind = list->lastDirection == kGamutCheckDirection ? 0 : 1;
  record.largestChannelCount = list->largestChannelCount;
  if (OrxStatus status = SetXformColorSpaces(&record, list->inputSpace, list->outputSpace);
      status != ORX_OK) {
    return status;
  }

  int32_t stageIndex = 0;
  uint32_t cost = 0;
  const int32_t count = list->count < kMaxElements ? list->count : kMaxElements;
  for (int32_t i = 0; i < count; ++i) {
    if (list->active[i] != kElementDropped) {
      MappingElement& element = list->elements[i];
      uint16_t weight = 0;
      const ElementInstaller install =
          static_cast<uint32_t>(element.type) > kLastElementType
              ? nullptr
              : FindInstaller(element.type, path11, &weight);
      if (install == nullptr) return ORX_ERR_UNSUPPORTED_VARIANT;
      const OrxStatus status =
          install(context, &element.payload, &stageIndex, &record, working, element.type);
      if (status != ORX_OK) return status;
      cost += weight;
    }
    *lastIndex = i + 1;
  }
  record.threeInputs = record.inputChannels == 3 ? 1 : 0;
  record.cost = cost;

  const bool collapse = (flags & (kXformDirectRgbTable | kXformCollapse)) != 0 &&
                        cost >= kMinCollapseCost && record.inputChannels >= 1;
  if (!collapse) {
    *out = transform.release();
    return ORX_OK;
  }
  XformRecord* collapsed = transform.release();
  const OrxStatus status = CollapseCompiledXform(context, &collapsed, flags);
  if (status != ORX_OK) {
    ORX_DisposeXform(context, collapsed);
    return status;
  }
  *out = collapsed;
  return ORX_OK;
}

}  // namespace

OrxStatus CompileElementList8(Context* context, ElementList* list, XformRecord** transform,
                              ProgressCallback, void*, uint32_t flags, int32_t* lastIndex) {
  if (context == nullptr) {
    *transform = nullptr;
    *lastIndex = 0;
    return ORX_ERR_NO_CONTEXT;
  }
  if ((flags & kXform11Bit) != 0) return ORX_OK;
  return CompileList(context, list, transform, flags, lastIndex, false);
}

OrxStatus CompileElementList11(Context* context, ElementList* list, XformRecord** transform,
                               ProgressCallback, void*, uint32_t flags, int32_t* lastIndex) {
  if ((flags & kXform11Bit) == 0) return ORX_OK;
  if (context == nullptr) {
    *transform = nullptr;
    *lastIndex = 0;
    return ORX_ERR_NO_CONTEXT;
  }
  return CompileList(context, list, transform, flags, lastIndex, true);
}

}  // namespace orx
