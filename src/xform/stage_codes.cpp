// The table of stage codes.
#include "xform/stage_codes.h"

#include <cstddef>
#include <iterator>

namespace orx {

namespace {

using C = StageCode;

#define ORX_CURVE_ROWS(n)                                                       \
  {C::kChannelCurves##n, ApplyChannelCurves##n, DisposeChannelCurves, nullptr}, \
      {C::kChannelCurvesWithShared##n, ApplyChannelCurvesWithShared##n,         \
       DisposeChannelCurvesWithShared, nullptr},                                \
      {C::kCurveTablesFloat##n, ApplyCurveTablesFloat##n, DisposeCurveTablesFloat, nullptr},

#define ORX_CLUT_WIDE_ROWS(n)                                                     \
  {C::kClut8In##n, ApplyClut8In##n, DisposeClut8In##n, GetClutStageTable},        \
      {C::kClut16In##n, ApplyClut16In##n, DisposeClut16In##n, GetClutStageTable}, \
      {C::kClut16In##n##Path11, ApplyClut16In##n, DisposeClut16In##n, GetClutStageTable},

constexpr StageCodeRule kStageCodeRules[] = {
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
    // Interpolated lookup tables: 8-bit and 16-bit values, 1, 3 and 4 inputs.
    {C::kClut8In1, ApplyClut8In1, DisposeClut8In1, GetClutStageTable},
    {C::kClut8In3, ApplyClut8In3, DisposeClut8In3, GetClutStageTable},
    {C::kClut8In3Out3, ApplyClut8In3Out3, DisposeClut8In3, GetClutStageTable},
    {C::kClut8In3Out3Mmx, ApplyClut8In3Out3Mmx, DisposeClut8In3, GetClutStageTable},
    {C::kClut8In4, ApplyClut8In4, DisposeClut8In4, GetClutStageTable},
    {C::kClut16In1, ApplyClut16In1, DisposeClut16In1, GetClutStageTable},
    {C::kClut16In3, ApplyClut16In3, DisposeClut16In3, GetClutStageTable},
    {C::kClut16In4, ApplyClut16In4, DisposeClut16In4, GetClutStageTable},
    // 5 to 10 inputs; the 16-bit families under a code of each path. The per-input-grid
    // families share these codes; their installers keep their own applies.
    ORX_CLUT_WIDE_INPUTS(ORX_CLUT_WIDE_ROWS)
    // 3 inputs with a grid of cell centres.
    {C::kClut8In3Centred, ApplyClut8In3Centred, DisposeClut8In3Centred, GetClutStageTable},
    {C::kClut16In3Centred, ApplyClut16In3Centred, DisposeClut16In3Centred, GetClutStageTable},
};

#undef ORX_CLUT_WIDE_ROWS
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
