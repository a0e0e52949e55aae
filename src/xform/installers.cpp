// The installers of matrices with curves, curve tables, the Lab and XYZ conversions and gray.
#include "xform/installers.h"

#include <algorithm>

#include "record/stage_codes.h"

namespace orx {

namespace {

using C = StageCode;

// Only the one bit is tested, so other bits in the word neither cause nor prevent a refusal.
bool FloatPath(uint32_t flags) { return (flags & kXformFloat) != 0; }

// The members of a curve family by channel count: 1, 3, 4, then 5 to 10.
#define ORX_CURVE_CODE(n) C::kChannelCurves##n,
constexpr StageCode kChannelCurvesCodes[] = {ORX_CURVE_CHANNEL_COUNTS(ORX_CURVE_CODE)};
#undef ORX_CURVE_CODE
#define ORX_CURVE_CODE(n) C::kChannelCurvesWithShared##n,
constexpr StageCode kChannelCurvesWithSharedCodes[] = {ORX_CURVE_CHANNEL_COUNTS(ORX_CURVE_CODE)};
#undef ORX_CURVE_CODE
#define ORX_CURVE_CODE(n) C::kCurveTablesFloat##n,
constexpr StageCode kCurveTablesFloatCodes[] = {ORX_CURVE_CHANNEL_COUNTS(ORX_CURVE_CODE)};
#undef ORX_CURVE_CODE

// The families have no two-channel member, so the index closes that gap: 1 gives entry 0, 3 gives
// entry 1, 10 gives entry 8. Counts of 0, 2 and above 10 give kNoStageCode. The parameter is a
// reference to exactly nine codes, so a family of another length does not compile.
StageCode CurveCode(const StageCode (&family)[9], uint16_t channels) {
  if (channels == 1) return family[0];
  if (channels >= 3 && channels <= 10) return family[channels - 2];
  return kNoStageCode;
}

OrxStatus InstallMatrix(Context* context, MatrixPayload* payload, int32_t* index,
                        XformRecord* transform, uint32_t flags, StageCode code) {
  // Tested before the block below is made, because the block needs a context to free with. On this
  // exit the payload keeps its table.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // The prepare folds the curve table into its term tables, so the table is done with once
  // the stage is built, and with a refused stage too.
  const ContextBlock curveTable(context, payload->curveTable);
  // The block owns the table from here on. The payload's pointer is cleared before the first
  // return that follows, so freeing the element later cannot free the same table twice.
  payload->curveTable = nullptr;
  if (FloatPath(flags)) return ORX_ERR_UNSUPPORTED_VARIANT;
  MatrixTrcParams params{};
  params.inputBits = payload->inputPrecision;
  params.outputBits = payload->outputPrecision;
  std::copy_n(payload->matrix, 9, params.matrix);
  // The record borrows the table. The block lives until this function returns, so the table is
  // still valid while the prepare folds it.
  params.curveTable = curveTable.as<uint16_t>();
  params.curveTableBits = payload->curvePrecision;
  std::copy_n(payload->gamma, 3, params.gamma);
  params.encoding = payload->encoding;
  std::copy_n(payload->offset, 3, params.offset);
  std::copy_n(payload->curveKind, 3, params.curveKind);
  for (int c = 0; c < 3; ++c) std::copy_n(payload->curveParams[c], 6, params.curveParams[c]);
  return InstallStageByCode(context, transform, index, code, PrepareMatrixTrc, &params);
}

// Carries the table's address, not a copy, and only the input bits. AddCurveTables16Stage
// therefore uses this record only where input and output bits are equal.
ChannelCurvesParams CurvesRecord(const CurveTablePayload& p) {
  return {static_cast<uint16_t*>(p.table), p.channels, p.inputBits};
}

// The 8-bit forms refuse the float path; the 11-bit forms never meet it.
OrxStatus InstallNormConversion(Context* context, const WhitePointConversionPayload* payload,
                                int32_t* index, XformRecord* transform, uint32_t flags,
                                StageCode code, StagePrepareFn prepare) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (FloatPath(flags)) return ORX_ERR_UNSUPPORTED_VARIANT;
  // Just the two bit depths leave the payload; nothing else in it reaches these prepares.
  const NormConversionParams params{payload->inputBits, payload->outputBits};
  return InstallStageByCode(context, transform, index, code, prepare, &params);
}

}  // namespace

// The checks run in a fixed order: stage index, transform, then the stage code. With a full stage
// array and a null transform together the caller gets ORX_ERR_LIST_FULL. Neither check has
// anything to undo, since the prepare has not run yet.
OrxStatus InstallStageByCode(Context* context, XformRecord* transform, int32_t* index,
                             StageCode code, StagePrepareFn prepare, const void* params) {
  if (*index < 0 || *index >= kMaxStages) return ORX_ERR_LIST_FULL;
  if (transform == nullptr) return ORX_ERR_MISSING_DATA;
  const StageCodeRule* rule = FindStageCodeRule(code);
  // A row supplies the apply and dispose that belong to the code, so an installer chooses only the
  // code and the prepare. The two must fit each other, because nothing here compares them.
  if (rule != nullptr) {
    return PrepareAndInstallStage(context, transform, index, code, prepare, params, rule->apply,
                                  rule->dispose);
  }
  void* data = nullptr;
  // The prepare runs even though the code has no row, so an error of its own is returned in
  // preference to ORX_ERR_UNSUPPORTED_VARIANT.
  const OrxStatus status = prepare(context, params, &data);
  // Freed before the status is looked at, so both returns below share this one release. There is
  // no dispose to call here, as that would come from the missing row.
  Release(context, data);
  if (status != ORX_OK) return status;
  return ORX_ERR_UNSUPPORTED_VARIANT;
}

OrxStatus AddMatrixTrcStage(Context* context, MatrixPayload* payload, int32_t* index,
                            XformRecord* transform, uint32_t flags) {
  return InstallMatrix(context, payload, index, transform, flags, C::kMatrixTrc);
}

OrxStatus AddMatrixTrcGamutStage(Context* context, MatrixPayload* payload, int32_t* index,
                                 XformRecord* transform, uint32_t flags) {
  return InstallMatrix(context, payload, index, transform, flags, C::kMatrixTrcGamut);
}

// The float path has one stage code for every channel count, so the count is not looked at here.
// The integer path has one code per count and must look it up.
OrxStatus AddParametricCurvesStage(Context* context, const ParametricCurvesParams* payload,
                                   int32_t* index, XformRecord* transform, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (FloatPath(flags)) {
    return InstallStageByCode(context, transform, index, C::kParametricCurvesFloat,
                              PrepareParametricCurvesFloat, payload);
  }
  // Refused before the prepare: the table it samples belongs to its block, which a refusal
  // after it would free without the table.
  const StageCode code = CurveCode(kChannelCurvesCodes, payload->channels);
  if (code == kNoStageCode) return ORX_ERR_UNSUPPORTED_VARIANT;
  return InstallStageByCode(context, transform, index, code, PrepareChannelCurvesFromParametric,
                            payload);
}

OrxStatus AddCurveTablesStage(Context* context, const CurveTablePayload* payload, int32_t* index,
                              XformRecord* transform, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // The record lives in this call's frame, so a prepare has to take over what it needs before it
  // returns. The same holds for the other installers that build a local record.
  const ChannelCurvesParams params = CurvesRecord(*payload);
  if (FloatPath(flags)) {
    return InstallStageByCode(context, transform, index,
                              CurveCode(kCurveTablesFloatCodes, payload->channels),
                              PrepareCurveTablesFloat, &params);
  }
  // A count without a member, such as 2, goes through as kNoStageCode and is refused after the
  // prepare. That loses nothing here: the table came from the element and stays with it.
  return InstallStageByCode(context, transform, index,
                            CurveCode(kChannelCurvesCodes, payload->channels),
                            PrepareChannelCurves, &params);
}

OrxStatus AddCurveTables16Stage(Context* context, const CurveTablePayload* payload,
                                int32_t* index, XformRecord* transform, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (FloatPath(flags)) return ORX_ERR_UNSUPPORTED_VARIANT;
  // Equal depths, such as 8 and 8, need a single bit count and use the plain curve codes. Unequal
  // ones, such as 11 in and 8 out, need a record with both depths and a prepare of the other
  // family.
  if (payload->inputBits == payload->outputBits) {
    const ChannelCurvesParams params = CurvesRecord(*payload);
    return InstallStageByCode(context, transform, index,
                              CurveCode(kChannelCurvesCodes, payload->channels),
                              PrepareChannelCurves, &params);
  }
  const ChannelCurvesBitsParams params{static_cast<uint16_t*>(payload->table), payload->channels,
                                       payload->inputBits, payload->outputBits};
  return InstallStageByCode(context, transform, index,
                            CurveCode(kChannelCurvesWithSharedCodes, payload->channels),
                            PrepareChannelCurvesWithShared, &params);
}

OrxStatus AddChannelCurves3SkipNeutralStage(Context* context, const CurveTablePayload* payload,
                                            int32_t* index, XformRecord* transform,
                                            uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (FloatPath(flags)) return ORX_ERR_UNSUPPORTED_VARIANT;
  const ChannelCurvesParams params = CurvesRecord(*payload);
  // A wrong channel count is not refused on the spot but sent on as kNoStageCode, so a full stage
  // array or a null transform is still reported first.
  const StageCode code = payload->channels == 3 ? C::kChannelCurves3SkipNeutral : kNoStageCode;
  return InstallStageByCode(context, transform, index, code, PrepareChannelCurves, &params);
}

OrxStatus AddXyzToLab8Stage(Context* context, const WhitePointConversionPayload* payload,
                            int32_t* index, XformRecord* transform, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (FloatPath(flags)) {
    // The payload itself serves as the parameter record in both branches, so its layout has to be
    // the one that both prepares read.
    return InstallStageByCode(context, transform, index, C::kXyzToLabFloat, PrepareXyzToLabFloat,
                              payload);
  }
  return InstallStageByCode(context, transform, index, C::kXyzToLab8, PrepareXyzToLab8, payload);
}

OrxStatus AddXyzToLab11Stage(Context* context, const WhitePointConversionPayload* payload,
                             int32_t* index, XformRecord* transform, uint32_t) {
  // The flags parameter is unnamed because this installer has no float variant to choose and
  // refuses nothing on account of flags.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  return InstallStageByCode(context, transform, index, C::kXyzToLab11, PrepareXyzToLab11, payload);
}

OrxStatus AddXyzToLab8NormStage(Context* context, const WhitePointConversionPayload* payload,
                                int32_t* index, XformRecord* transform, uint32_t flags) {
  return InstallNormConversion(context, payload, index, transform, flags, C::kXyzToLab8Norm,
                               PrepareXyzToLab8Norm);
}

OrxStatus AddLab8ToXyzNormStage(Context* context, const WhitePointConversionPayload* payload,
                                int32_t* index, XformRecord* transform, uint32_t flags) {
  return InstallNormConversion(context, payload, index, transform, flags, C::kLab8ToXyzNorm,
                               PrepareLab8ToXyzNorm);
}

OrxStatus AddXyzToLab11NormStage(Context* context, const WhitePointConversionPayload* payload,
                                 int32_t* index, XformRecord* transform, uint32_t) {
  // Passes 0 in place of the flags, so the float test in the shared function cannot refuse this
  // stage. AddLab11ToXyzNormStage does the same.
  return InstallNormConversion(context, payload, index, transform, 0, C::kXyzToLab11Norm,
                               PrepareXyzToLab11Norm);
}

OrxStatus AddLab11ToXyzNormStage(Context* context, const WhitePointConversionPayload* payload,
                                 int32_t* index, XformRecord* transform, uint32_t) {
  return InstallNormConversion(context, payload, index, transform, 0, C::kLab11ToXyzNorm,
                               PrepareLab11ToXyzNorm);
}

OrxStatus AddGrayStage(Context* context, const GrayConversionPayload* payload, int32_t* index,
                       XformRecord* transform, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // The float path would hand these integer stages floats to read as 16-bit slots.
  if (FloatPath(flags)) return ORX_ERR_UNSUPPORTED_VARIANT;
  // The fallback is set first and replaced only for modes 0, 1 and 3. Mode 2 and any unlisted
  // value therefore keep kGrayFromXyz.
  StageCode code = C::kGrayFromXyz;
  if (payload->mode == 0) code = C::kGrayToXyz;
  if (payload->mode == 1) code = C::kGrayToLab;
  if (payload->mode == 3) code = C::kGrayFromLab;
  return InstallStageByCode(context, transform, index, code, PrepareGray, payload);
}

OrxStatus AddGrayExpandStage(Context* context, const GrayExpandPayload* payload, int32_t* index,
                             XformRecord* transform, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (FloatPath(flags)) return ORX_ERR_UNSUPPORTED_VARIANT;
  return InstallStageByCode(context, transform, index, C::kGrayExpand, PrepareGrayExpand, payload);
}

}  // namespace orx
