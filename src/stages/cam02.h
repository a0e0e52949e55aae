// Stage code 59: CIECAM02 conversion between two viewing conditions. Each side's chromatic
// adaptation is folded into one matrix at prepare time; the apply evaluates the model per
// pixel in floating point.
#ifndef ORX_STAGES_CAM02_H
#define ORX_STAGES_CAM02_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/stage_params.h"

namespace orx {

struct Cam02ConvertData {
  uint32_t appearanceMode;
  // Side 1, the forward model.
  struct {
    float FL;
    float Nbb;
    float lightnessExponent;  // c x z
    float chromaFactor;  // Nbb x Nc x 50000/52
    float chromaInduction;  // (1.64 - 0.29^n)^0.73
    float brightnessFactor;  // (4 Aw + 16) FL^0.25 / c
    float FL4;  // FL^0.25
    float inverseAw;
  } side1;
  // Side 2, the inverse model.
  struct {
    float inverseFL;
    float inverseNbb;
    float inverseLightnessExponent;
    float hueFactor;  // Nbb x Nc x 50000/13
    float chromaInduction;
    float lightnessFromBrightness;  // c / ((Aw + 4) FL^0.25)
    float inverseFL4;
    float Aw;
  } side2;
  uint16_t inputMax;
  uint16_t outputMax;
  float toXyz[9];
  float fromXyz[9];
  float forwardMatrix[9];  // XYZ of side 1 to its adapted post-adaptation cone space
  float inverseMatrix[9];  // adapted cone space of side 2 to XYZ
  uint32_t keepNeutral;
};

struct Cam02Correlates {
  float J, C, h;  // h in degrees
  float Q, M;
};

// params: CamConvertParams.
OrxStatus PrepareCam02Convert(Context* context, const void* params, void** data);
OrxStatus ApplyCam02Convert(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeCam02Convert(Context* context, void* data);

// The two halves of the apply, XYZ on the scale where white's Y is 100: the forward model
// under side 1 and the inverse under side 2 (from J and C; appearance mode 1 turns Q and M
// into those before).
Cam02Correlates Cam02Forward(const Cam02ConvertData& data, const float xyz[3]);
void Cam02Inverse(const Cam02ConvertData& data, float J, float C, float h, float xyz[3]);

}  // namespace orx

#endif  // ORX_STAGES_CAM02_H
