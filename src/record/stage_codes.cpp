// The table of stage codes.
#include "record/stage_codes.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "frame/helpers.h"

namespace orx {

namespace {

using C = StageCode;

#define ORX_CURVE_ROWS(n)                                                       \
  {C::kChannelCurves##n, ApplyChannelCurves##n, DisposeChannelCurves, nullptr}, \
      {C::kChannelCurvesWithShared##n, ApplyChannelCurvesWithShared##n,         \
       DisposeChannelCurvesWithShared, nullptr},                                \
      {C::kCurveTablesFloat##n, ApplyCurveTablesFloat##n, DisposeCurveTablesFloat, nullptr},

constexpr StageCodeRule kOtherRules[] = {
    // Curves: tables per channel (integer and float paths, with a shared table or without)
    // and parametric curves on the float path.
    ORX_CURVE_CHANNEL_COUNTS(ORX_CURVE_ROWS){C::kChannelCurves3SkipNeutral,
                                             ApplyChannelCurves3SkipNeutral, DisposeChannelCurves,
                                             nullptr},
    {C::kParametricCurvesFloat, ApplyParametricCurvesFloat, DisposeParametricCurvesFloat, nullptr},
    // Matrices.
    {C::kMatrixTrc, ApplyMatrixTrc, DisposeMatrixTrc, nullptr},
    {C::kMatrixTrcGamut, ApplyMatrixTrcGamut, DisposeMatrixTrc, nullptr},
    {C::kMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, nullptr},
    // Lab and XYZ.
    {C::kXyzToLab8, ApplyXyzToLab8, DisposeXyzToLab8, nullptr},
    {C::kXyzToLab11, ApplyXyzToLab11, DisposeXyzToLab11, nullptr},
    {C::kXyzToLab8Norm, ApplyXyzToLab8Norm, DisposeXyzToLab8Norm, nullptr},
    {C::kXyzToLab11Norm, ApplyXyzToLab11Norm, DisposeXyzToLab11Norm, nullptr},
    {C::kLab8ToXyzNorm, ApplyLab8ToXyzNorm, DisposeLab8ToXyzNorm, nullptr},
    {C::kLab11ToXyzNorm, ApplyLab11ToXyzNorm, DisposeLab11ToXyzNorm, nullptr},
    {C::kXyzToLabFloat, ApplyXyzToLabFloat, DisposeXyzToLabFloat, nullptr},
    // Hue, lightness and saturation.
    {C::kRgbToHls, ApplyRgbToHls, DisposeRgbToHls, nullptr},
    {C::kCmyToHls, ApplyCmyToHls, DisposeRgbToHls, nullptr},
    {C::kHlsToRgb, ApplyHlsToRgb, DisposeHlsToRgb, nullptr},
    {C::kHlsToCmy, ApplyHlsToCmy, DisposeHlsToRgb, nullptr},
    {C::kHueRemap, ApplyHueRemap, DisposeHueRemap, nullptr},
    // Gray, black generation and under-colour removal.
    {C::kGrayToXyz, ApplyGrayToXyz, DisposeGray, nullptr},
    {C::kGrayToLab, ApplyGrayToLab, DisposeGray, nullptr},
    {C::kGrayFromXyz, ApplyGrayFromXyz, DisposeGray, nullptr},
    {C::kGrayFromLab, ApplyGrayFromLab, DisposeGray, nullptr},
    {C::kGrayExpand, ApplyGrayExpand, DisposeGrayExpand, nullptr},
    {C::kBlackFromMinimum, ApplyBlackFromMinimum, DisposeBlackFromMinimum, nullptr},
    {C::kUcrByTables, ApplyUcrByTables, DisposeUcr, nullptr},
    {C::kUcrByBlack, ApplyUcrByBlack, DisposeUcr, nullptr},
    {C::kUcrByMinimum, ApplyUcrByMinimum, DisposeUcr, nullptr},
    // Chromatic adaptation and appearance.
    {C::kCie94Adaptation, ApplyCie94Adaptation, DisposeCie94Adaptation, nullptr},
    {C::kCam97Convert, ApplyCam97Convert, DisposeCam97Convert, nullptr},
    {C::kCam02Convert, ApplyCam02Convert, DisposeCam02Convert, nullptr},
    // Lookup tables of the float path and of a collapsed transform.
    {C::kClutFloatIn3, ApplyClutFloatIn3, DisposeClutFloatIn3, nullptr},
    {C::kClutFloatIn4, ApplyClutFloatIn4, DisposeClutFloatIn4, nullptr},
    {C::kDirectRgbTable, ApplyDirectRgbTable, DisposeDirectRgbTable, nullptr},
};

#undef ORX_CURVE_ROWS

// The interpolated tables, from the family list: a row for the code of every kernel on slot
// records (and for its 11-bit code where that differs), with the table view. The per-input
// grids share the codes of the equal grids, whose rows they are; the packed kernels have
// none, their installers storing the operations themselves.
struct ClutOperations {
  StageApplyFn apply;
  StageDisposeFn dispose;
};
constexpr ClutOperations kClutOperations[] = {  // in the order of kClutKernelRows
#define ORX_CLUT_OPERATIONS(kernel, family, prepare, dispose, ...) \
  {Apply##kernel, Dispose##dispose},
    ORX_CLUT_FAMILIES(ORX_CLUT_NO_ROW, ORX_CLUT_OPERATIONS)
#undef ORX_CLUT_OPERATIONS
};

constexpr bool HasRows(const ClutKernelRow& k) {
  return k.records == ClutRecords::kSlots &&
         FindClutFamilyRow(k.family)->grid != ClutGrid::kPerInput;
}

constexpr size_t CountRules() {
  size_t n = std::size(kOtherRules);
  for (const ClutKernelRow& k : kClutKernelRows) {
    if (HasRows(k)) n += k.code11 != k.code ? 2 : 1;
  }
  return n;
}

constexpr std::array<StageCodeRule, CountRules()> AllRules() {
  std::array<StageCodeRule, CountRules()> rules{};
  size_t n = 0;
  for (const StageCodeRule& rule : kOtherRules) rules[n++] = rule;
  for (size_t i = 0; i < std::size(kClutKernelRows); ++i) {
    const ClutKernelRow& k = kClutKernelRows[i];
    if (!HasRows(k)) continue;
    const ClutOperations& o = kClutOperations[i];
    rules[n++] = {k.code, o.apply, o.dispose, GetClutStageTable};
    if (k.code11 != k.code) rules[n++] = {k.code11, o.apply, o.dispose, GetClutStageTable};
  }
  return rules;
}

constexpr std::array<StageCodeRule, CountRules()> kStageCodeRules = AllRules();

static_assert(KeysDistinct(kStageCodeRules, [](const StageCodeRule& r) { return r.code; }),
              "every code once");

}  // namespace

const StageCodeRule* FindStageCodeRule(StageCode code) {
  for (const StageCodeRule& rule : kStageCodeRules) {
    if (rule.code == code) return &rule;
  }
  return nullptr;
}

std::span<const StageCodeRule> StageCodeRules() { return kStageCodeRules; }

}  // namespace orx
