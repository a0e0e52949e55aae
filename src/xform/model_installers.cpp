// The installers of the colour-model elements of private sequences (3x5 matrices, black
// generation, under-colour removal, hue and HLS) and of the adaptation and appearance
// elements. All are integer stages: the float path would hand them floats to read as 16-bit
// slots, so each refuses flag 4.
#include <algorithm>

#include "xform/installers.h"

namespace orx {

namespace {

using C = StageCode;

// The context test and the float refusal every installer here makes first.
OrxStatus CheckIntegerPath(Context* context, uint32_t flags) {
  // The context test comes first, so a call that lacks a context and also sets the float flag
  // reports ORX_ERR_NO_CONTEXT.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if ((flags & kXformFloat) != 0) return ORX_ERR_UNSUPPORTED_VARIANT;
  return ORX_OK;
}

// Serves the installers whose payload goes to the prepare function just as it came. Installers
// that must look into the payload first call CheckIntegerPath and InstallStageByCode themselves.
OrxStatus InstallIntegerStage(Context* context, XformRecord* transform, int32_t* index,
                              uint32_t flags, StageCode code, StagePrepareFn prepare,
                              const void* params) {
  // The check stands before the installation, so a refused call leaves both the transform and
  // *index as they were.
  if (OrxStatus status = CheckIntegerPath(context, flags); status != ORX_OK) return status;
  return InstallStageByCode(context, transform, index, code, prepare, params);
}

}  // namespace

// Rebuilds the payload as the parameter block that PrepareMatrix3x5 takes, since the two structs
// differ. The payload is read directly and must not be null.
OrxStatus AddMatrix3x5Stage(Context* context, const Matrix3x5Payload* payload, int32_t* index,
                            XformRecord* transform, uint32_t flags) {
  if (OrxStatus status = CheckIntegerPath(context, flags); status != ORX_OK) return status;
  // Value initialisation zeroes the whole block, so a parameter that is not assigned below reaches
  // the prepare function as 0.
  Matrix3x5Params params{};
  params.inputBits = payload->inputBits;
  params.outputBits = payload->outputBits;
  // The form holds the element type as a number. AppendPrivateMatrixElement stores the product or
  // the minimum variant there, and because both share one stage code this field is what tells them
  // apart.
  params.elementType = payload->form;
  // Three rows of five coefficients, in the order in which the sequence stored them.
  std::copy_n(payload->coefficients, 15, params.matrix);
  params.dataVersion = payload->dataVersion;
  return InstallStageByCode(context, transform, index, C::kMatrix3x5, PrepareMatrix3x5, &params);
}

OrxStatus AddBlackFromMinimumStage(Context* context, const BlackFromMinimumPayload* payload,
                                   int32_t* index, XformRecord* transform, uint32_t flags,
                                   ElementType) {
  if (OrxStatus status = CheckIntegerPath(context, flags); status != ORX_OK) return status;
  // A nonzero reserved word is refused before anything is installed. Elements from
  // AppendPrivateBlackFromMinimumElement pass, because their slot is cleared to zero.
  if (payload->reserved != 0) return ORX_ERR_NOT_SUPPORTED;
  return InstallStageByCode(context, transform, index, C::kBlackFromMinimum,
                            PrepareBlackFromMinimum, payload);
}

// One prepare function serves all three variants, so the element type has to be turned into a
// stage code here; the payload does not name its variant.
OrxStatus AddUcrStage(Context* context, const UcrPayload* payload, int32_t* index,
                      XformRecord* transform, uint32_t flags, ElementType type) {
  if (OrxStatus status = CheckIntegerPath(context, flags); status != ORX_OK) return status;
  // The code starts as kNoStageCode, so an element type that matches none of the three tests is
  // refused instead of being installed under a wrong code.
  StageCode code = kNoStageCode;
  if (type == ElementType::kUcrByTables) code = C::kUcrByTables;
  if (type == ElementType::kUcrByBlack) code = C::kUcrByBlack;
  if (type == ElementType::kUcrByMinimum) code = C::kUcrByMinimum;
  if (code == kNoStageCode) return ORX_ERR_UNSUPPORTED_VARIANT;
  return InstallStageByCode(context, transform, index, code, PrepareUcr, payload);
}

OrxStatus AddHueRemapStage(Context* context, const HueRemapPayload* payload, int32_t* index,
                           XformRecord* transform, uint32_t flags, ElementType) {
  return InstallIntegerStage(context, transform, index, flags, C::kHueRemap, PrepareHueRemap,
                             payload);
}

// The conversion has no parameters: the payload argument is ignored and the prepare function gets
// null.
OrxStatus AddRgbToHlsStage(Context* context, const void*, int32_t* index, XformRecord* transform,
                           uint32_t flags) {
  return InstallIntegerStage(context, transform, index, flags, C::kRgbToHls, PrepareRgbToHls,
                             nullptr);
}

// Shares PrepareRgbToHls with the RGB form; only the stage code carries the difference between the
// two inputs.
OrxStatus AddCmyToHlsStage(Context* context, const void*, int32_t* index, XformRecord* transform,
                           uint32_t flags) {
  return InstallIntegerStage(context, transform, index, flags, C::kCmyToHls, PrepareRgbToHls,
                             nullptr);
}

// The way back pairs up likewise: PrepareHlsToRgb serves both outputs, and the stage code selects
// CMY or RGB.
OrxStatus AddHlsToCmyStage(Context* context, const void*, int32_t* index, XformRecord* transform,
                           uint32_t flags) {
  return InstallIntegerStage(context, transform, index, flags, C::kHlsToCmy, PrepareHlsToRgb,
                             nullptr);
}

OrxStatus AddHlsToRgbStage(Context* context, const void*, int32_t* index, XformRecord* transform,
                           uint32_t flags) {
  return InstallIntegerStage(context, transform, index, flags, C::kHlsToRgb, PrepareHlsToRgb,
                             nullptr);
}

OrxStatus AddCie94AdaptationStage(Context* context, const Cie94Params* payload, int32_t* index,
                                  XformRecord* transform, uint32_t flags) {
  return InstallIntegerStage(context, transform, index, flags, C::kCie94Adaptation,
                             PrepareCie94Adaptation, payload);
}

// Takes the same parameter struct as the CAM02 installer below. The stage code and the prepare
// function decide which model runs, so the two must be changed together.
OrxStatus AddCam97ConvertStage(Context* context, const CamConvertParams* payload, int32_t* index,
                               XformRecord* transform, uint32_t flags) {
  return InstallIntegerStage(context, transform, index, flags, C::kCam97Convert,
                             PrepareCam97Convert, payload);
}

OrxStatus AddCam02ConvertStage(Context* context, const CamConvertParams* payload, int32_t* index,
                               XformRecord* transform, uint32_t flags) {
  return InstallIntegerStage(context, transform, index, flags, C::kCam02Convert,
                             PrepareCam02Convert, payload);
}

}  // namespace orx
