// The stage installers: one per element type (and the direct ones of transform export), each
// building the parameter record of one stage family from an element's payload, preparing the
// stage and filling the next slot of a transform.
//
// Every installer takes (context, payload, in-out stage index, transform, flags); the
// black-generation, under-colour and hue installers also take the element type, and the four
// HLS installers a null payload. On success slot *index holds the stage, *index is advanced
// and stored as the stage count. Tables handed in the payload pass to the stage once its
// prepare succeeds and stay with the element otherwise; the matrix installers free the
// element's folded curve table on every exit and null its pointer. A full stage array gives
// 1240 and a null transform 1115, both before anything is prepared. Flag 4 (the float
// pipeline, which hands every stage floats) is refused with 1180 by the installers of the
// 8-bit path that have no float member; those of the 11-bit path never meet it.
#ifndef ORX_XFORM_INSTALLERS_H
#define ORX_XFORM_INSTALLERS_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "stages/stage.h"
#include "xform/element_list.h"
#include "record/xform.h"

namespace orx {

// ---- Matrices, curves, conversions and gray ----

// Codes 161 and 162; refuse flag 4.
OrxStatus AddMatrixTrcStage(Context* context, MatrixPayload* payload, int32_t* index,
                            XformRecord* transform, uint32_t flags);
OrxStatus AddMatrixTrcGamutStage(Context* context, MatrixPayload* payload, int32_t* index,
                                 XformRecord* transform, uint32_t flags);

// Code 4 on the float path; else the curve stage of the channel count (33-35, 131-136).
OrxStatus AddParametricCurvesStage(Context* context, const ParametricCurvesParams* payload,
                                   int32_t* index, XformRecord* transform, uint32_t flags);
// The curve stage of the channel count: float 9-11, 137-142; else 33-35, 131-136.
OrxStatus AddCurveTablesStage(Context* context, const CurveTablePayload* payload, int32_t* index,
                              XformRecord* transform, uint32_t flags);
// Equal input and output bits as AddCurveTablesStage's integer codes; unequal 36-38, 143-148.
// Refuses flag 4.
OrxStatus AddCurveTables16Stage(Context* context, const CurveTablePayload* payload,
                                int32_t* index, XformRecord* transform, uint32_t flags);
// Code 3, three channels only; refuses flag 4.
OrxStatus AddChannelCurves3SkipNeutralStage(Context* context, const CurveTablePayload* payload,
                                            int32_t* index, XformRecord* transform,
                                            uint32_t flags);

// Code 12 on the float path, else 39. Called by transform export for its type-2 elements.
OrxStatus AddXyzToLab8Stage(Context* context, const WhitePointConversionPayload* payload,
                            int32_t* index, XformRecord* transform, uint32_t flags);
// Code 105; transform export's 11-bit form.
OrxStatus AddXyzToLab11Stage(Context* context, const WhitePointConversionPayload* payload,
                             int32_t* index, XformRecord* transform, uint32_t flags);
// Codes 158 and 157 (refusing flag 4), 159 and 160 (11-bit path).
OrxStatus AddXyzToLab8NormStage(Context* context, const WhitePointConversionPayload* payload,
                                int32_t* index, XformRecord* transform, uint32_t flags);
OrxStatus AddLab8ToXyzNormStage(Context* context, const WhitePointConversionPayload* payload,
                                int32_t* index, XformRecord* transform, uint32_t flags);
OrxStatus AddXyzToLab11NormStage(Context* context, const WhitePointConversionPayload* payload,
                                 int32_t* index, XformRecord* transform, uint32_t flags);
OrxStatus AddLab11ToXyzNormStage(Context* context, const WhitePointConversionPayload* payload,
                                 int32_t* index, XformRecord* transform, uint32_t flags);

// Code by mode: 0 -> 22, 1 -> 23, 3 -> 25, any other -> 24. Refuses flag 4.
OrxStatus AddGrayStage(Context* context, const GrayConversionPayload* payload, int32_t* index,
                       XformRecord* transform, uint32_t flags);
// Code 58. Refuses flag 4.
OrxStatus AddGrayExpandStage(Context* context, const GrayExpandPayload* payload, int32_t* index,
                             XformRecord* transform, uint32_t flags);

// ---- Lookup tables ----

// Types 1 (8-bit path) and 13, and the single table of a collapse; a table whose inputs have
// unequal grid counts goes to the per-input-grid installers.
OrxStatus AddClut8Stage(Context* context, const ClutPayload* payload, int32_t* index,
                        XformRecord* transform, uint32_t flags);
OrxStatus AddClut8NonUniformStage(Context* context, const ClutPayload* payload, int32_t* index,
                                  XformRecord* transform, uint32_t flags);
OrxStatus AddClut16Stage(Context* context, const ClutPayload* payload, int32_t* index,
                         XformRecord* transform, uint32_t flags);
OrxStatus AddClut16NonUniformStage(Context* context, const ClutPayload* payload, int32_t* index,
                                   XformRecord* transform, uint32_t flags);
// Types 1 and 13 on the 11-bit path.
OrxStatus AddClutStage11(Context* context, const ClutPayload* payload, int32_t* index,
                         XformRecord* transform, uint32_t flags);

// The choice all five make: the stage code and table family of an element, from its shape,
// the flags, the context's kernel switches and the processor's MMX answer.
enum class ClutInstaller : uint8_t { k8, k8NonUniform, k16, k16NonUniform, k11 };

// The parameter record a family's prepare reads: the 8-bit equal-grid form (bits 8 and 8),
// the 16-bit form (the element's bits and centre table), the 8-bit cell-centre words, the
// float tables' record, and the per-input forms with 8-bit or the element's bits.
enum class ClutRecordForm : uint8_t {
  kEqual8,
  kEqual16,
  kCentred8,
  kFloat,
  kPerInput8,
  kPerInput16
};

struct ClutStageFamily {
  StagePrepareFn prepare;
  StageApplyFn apply;
  StageDisposeFn dispose;
  ClutRecordForm form;
};

struct ClutChoiceQuery {
  ClutInstaller installer;
  uint16_t inputs;
  uint16_t outputs;
  const uint16_t* grid;  // ten counts, one per input
  bool centreTable;
  uint32_t flags;
  int32_t mmxAllowed;               // context word 12
  int32_t specialKernelsForbidden;  // context word 13
  int32_t mmx;                      // DetectMmx's answer
};

struct ClutChoice {
  OrxStatus status;  // 0, or the refusal
  bool beforeIndex;  // the refusal comes before the stage index is looked at
  StageCode code;
  const ClutStageFamily* family;  // null when refused
};

ClutChoice ChooseClutStage(const ClutChoiceQuery& query);

// ---- Colour models, adaptation and appearance ----

// Code 29. Refuses flag 4.
OrxStatus AddMatrix3x5Stage(Context* context, const Matrix3x5Payload* payload, int32_t* index,
                            XformRecord* transform, uint32_t flags);
// Code 28; 1430 for a non-zero reserved word. Refuses flag 4.
OrxStatus AddBlackFromMinimumStage(Context* context, const BlackFromMinimumPayload* payload,
                                   int32_t* index, XformRecord* transform, uint32_t flags,
                                   ElementType type);
// Type 15 -> 16, 16 -> 17, 17 -> 18. Refuses flag 4.
OrxStatus AddUcrStage(Context* context, const UcrPayload* payload, int32_t* index,
                      XformRecord* transform, uint32_t flags, ElementType type);
// Code 42. Refuses flag 4.
OrxStatus AddHueRemapStage(Context* context, const HueRemapPayload* payload, int32_t* index,
                           XformRecord* transform, uint32_t flags, ElementType type);
// Codes 0, 40, 2 and 41; no payload. Refuse flag 4.
OrxStatus AddRgbToHlsStage(Context* context, const void* payload, int32_t* index,
                           XformRecord* transform, uint32_t flags);
OrxStatus AddCmyToHlsStage(Context* context, const void* payload, int32_t* index,
                           XformRecord* transform, uint32_t flags);
OrxStatus AddHlsToCmyStage(Context* context, const void* payload, int32_t* index,
                           XformRecord* transform, uint32_t flags);
OrxStatus AddHlsToRgbStage(Context* context, const void* payload, int32_t* index,
                           XformRecord* transform, uint32_t flags);
// Codes 54, 57 and 59. Refuse flag 4.
OrxStatus AddCie94AdaptationStage(Context* context, const Cie94Params* payload, int32_t* index,
                                  XformRecord* transform, uint32_t flags);
OrxStatus AddCam97ConvertStage(Context* context, const CamConvertParams* payload, int32_t* index,
                               XformRecord* transform, uint32_t flags);
OrxStatus AddCam02ConvertStage(Context* context, const CamConvertParams* payload, int32_t* index,
                               XformRecord* transform, uint32_t flags);

// ---- The installers' common path ----

// The code of a family member that does not exist, such as a curve stage for 2 channels.
inline constexpr StageCode kNoStageCode = static_cast<StageCode>(0xFFFF);

// Prepares the stage of code and installs it with the apply and dispose that the stage code
// table keeps for the code. A code without a row there (kNoStageCode) refuses with 1180 after
// the prepare: the prepared block is freed with the context's free callback and the tables
// stay with the element.
OrxStatus InstallStageByCode(Context* context, XformRecord* transform, int32_t* index,
                             StageCode code, StagePrepareFn prepare, const void* params);

}  // namespace orx

#endif  // ORX_XFORM_INSTALLERS_H
