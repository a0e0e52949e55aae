// The table of stage codes.
#include "xform/stage_codes.h"

#include <cstddef>
#include <iterator>

namespace orx {

namespace {

using C = StageCode;

#define ORX_CURVE_ROWS(n)                                                                    \
  {C::kChannelCurves##n, ApplyChannelCurves##n, DisposeChannelCurves, kCostCurve, nullptr}, \
      {C::kChannelCurvesWithShared##n, ApplyChannelCurvesWithShared##n,                      \
       DisposeChannelCurvesWithShared, kCostCurve, nullptr},                                 \
      {C::kCurveTablesFloat##n, ApplyCurveTablesFloat##n, DisposeCurveTablesFloat, kCostCurve, \
       nullptr},

constexpr StageCodeRule kStageCodeRules[] = {
    // Curves: tables per channel (integer and float paths, with a shared table or without)
    // and parametric curves on the float path.
    ORX_CURVE_CHANNEL_COUNTS(ORX_CURVE_ROWS)
    {C::kChannelCurves3SkipNeutral, ApplyChannelCurves3SkipNeutral, DisposeChannelCurves,
     kCostCurve, nullptr},
    {C::kParametricCurvesFloat, ApplyParametricCurvesFloat, DisposeParametricCurvesFloat,
     kCostCurve, nullptr},
    // Matrices.
    {C::kMatrixTrc, ApplyMatrixTrc, DisposeMatrixTrc, kCostConversion, nullptr},
    {C::kMatrixTrcGamut, ApplyMatrixTrcGamut, DisposeMatrixTrc, kCostConversion, nullptr},
    {C::kMatrix3x5, ApplyMatrix3x5, DisposeMatrix3x5, kCostMatrix3x5, nullptr},
    // Lab and XYZ.
    {C::kXyzToLab8, ApplyXyzToLab8, DisposeXyzToLab8, kCostConversion, nullptr},
    {C::kXyzToLab11, ApplyXyzToLab11, DisposeXyzToLab11, kCostConversion, nullptr},
    {C::kXyzToLab8Norm, ApplyXyzToLab8Norm, DisposeXyzToLab8Norm, kCostConversion, nullptr},
    {C::kXyzToLab11Norm, ApplyXyzToLab11Norm, DisposeXyzToLab11Norm, kCostConversion, nullptr},
    {C::kLab8ToXyzNorm, ApplyLab8ToXyzNorm, DisposeLab8ToXyzNorm, kCostConversion, nullptr},
    {C::kLab11ToXyzNorm, ApplyLab11ToXyzNorm, DisposeLab11ToXyzNorm, kCostConversion, nullptr},
    {C::kXyzToLabFloat, ApplyXyzToLabFloat, DisposeXyzToLabFloat, kCostConversion, nullptr},
    // Hue, lightness and saturation.
    {C::kRgbToHls, ApplyRgbToHls, DisposeRgbToHls, kCostConversion, nullptr},
    {C::kCmyToHls, ApplyCmyToHls, DisposeRgbToHls, kCostConversion, nullptr},
    {C::kHlsToRgb, ApplyHlsToRgb, DisposeHlsToRgb, kCostConversion, nullptr},
    {C::kHlsToCmy, ApplyHlsToCmy, DisposeHlsToRgb, kCostConversion, nullptr},
    {C::kHueRemap, ApplyHueRemap, DisposeHueRemap, kCostConversion, nullptr},
    // Gray, black generation and under-colour removal.
    {C::kGrayToXyz, ApplyGrayToXyz, DisposeGray, kCostConversion, nullptr},
    {C::kGrayToLab, ApplyGrayToLab, DisposeGray, kCostConversion, nullptr},
    {C::kGrayFromXyz, ApplyGrayFromXyz, DisposeGray, kCostConversion, nullptr},
    {C::kGrayFromLab, ApplyGrayFromLab, DisposeGray, kCostConversion, nullptr},
    {C::kGrayExpand, ApplyGrayExpand, DisposeGrayExpand, kCostConversion, nullptr},
    {C::kBlackFromMinimum, ApplyBlackFromMinimum, DisposeBlackFromMinimum, kCostConversion,
     nullptr},
    {C::kUcrByTables, ApplyUcrByTables, DisposeUcr, kCostConversion, nullptr},
    {C::kUcrByBlack, ApplyUcrByBlack, DisposeUcr, kCostConversion, nullptr},
    {C::kUcrByMinimum, ApplyUcrByMinimum, DisposeUcr, kCostConversion, nullptr},
    // Chromatic adaptation and appearance.
    {C::kCie94Adaptation, ApplyCie94Adaptation, DisposeCie94Adaptation, kCostConversion,
     nullptr},
    {C::kCam97Convert, ApplyCam97Convert, DisposeCam97Convert, kCostConversion, nullptr},
    {C::kCam02Convert, ApplyCam02Convert, DisposeCam02Convert, kCostConversion, nullptr},
    // Lookup tables of the float path and of a collapsed transform.
    {C::kClutFloatIn3, ApplyClutFloatIn3, DisposeClutFloatIn3, kCostTable, nullptr},
    {C::kClutFloatIn4, ApplyClutFloatIn4, DisposeClutFloatIn4, kCostTable, nullptr},
    {C::kDirectRgbTable, ApplyDirectRgbTable, DisposeDirectRgbTable, kCostTable, nullptr},
};

#undef ORX_CURVE_ROWS

constexpr bool EveryCodeListedOnce() {
  for (size_t i = 0; i < std::size(kStageCodeRules); ++i) {
    for (size_t j = i + 1; j < std::size(kStageCodeRules); ++j) {
      if (kStageCodeRules[i].code == kStageCodeRules[j].code) return false;
    }
  }
  return true;
}
static_assert(EveryCodeListedOnce());

}  // namespace

const StageCodeRule* FindStageCodeRule(StageCode code) {
  for (const StageCodeRule& rule : kStageCodeRules) {
    if (rule.code == code) return &rule;
  }
  return nullptr;
}

std::span<const StageCodeRule> StageCodeRules() { return kStageCodeRules; }

}  // namespace orx
