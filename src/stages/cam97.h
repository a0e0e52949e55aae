// CIECAM97s: the appearance model (term sets, forward and inverse evaluation, memoised cone
// responses) and the stage that converts colours between two viewing conditions with it.
#ifndef ORX_STAGES_CAM97_H
#define ORX_STAGES_CAM97_H

#include <cstdint>

#include "frame/library_api.h"
#include "stages/stage_params.h"

namespace orx {

// Entries of each response memo table (32768 bytes); 0 marks an empty entry.
inline constexpr uint32_t kCam97ResponseEntries = 16384;

// One side of a conversion as the model sees it; whites on the scale where Y is about 100.
struct Cam97Condition {
  float ownWhite[3];
  float otherWhite[3];
  float adaptationWeight;  // of the own white in the adopted white
  float adaptingLuminance;  // La, cd/m2
  float backgroundLuminance;  // Yb on the scale of the own white's Y
  uint32_t surround;  // 0 to 4
  uint32_t appearanceMode;  // 1: brightness and colourfulness are handed on
};

// The per-condition terms. The forward set holds the factors as named, the inverse set their
// reciprocals where the inverse model divides (see PrepareCam97*Terms).
template <typename Code>
struct Cam97Terms {
  uint32_t appearanceMode;
  float luminanceLevel;
  float blueExponent;
  float backgroundInduction;
  float lightnessExponent;
  float saturationFactor;
  float chromaFactor;
  float chromaExponent;
  float brightnessFactor;
  float colourfulnessFactor;
  float adaptRed;
  float adaptGreen;
  float adaptBlue;
  float achromaticWhite;
  Code* responseTable;
};
using Cam97ForwardTerms = Cam97Terms<uint16_t>;
using Cam97InverseTerms = Cam97Terms<int16_t>;

// The correlates handed from the forward model to the inverse one.
struct Cam97Correlates {
  float J, C, h;  // lightness, chroma, hue angle in degrees
  float a, b;  // opponent values
  float Q, M;  // brightness and colourfulness, with appearance mode 1 only
};

// 1180 for a surround outside 0 to 4. The forward set enters the white's response codes into
// table, which the caller has allocated and zero-filled; the inverse set's table pointer is
// left null for the caller to fill.
OrxStatus PrepareCam97ForwardTerms(const Cam97Condition& condition, Cam97ForwardTerms* terms,
                                   uint16_t* table);
OrxStatus PrepareCam97InverseTerms(const Cam97Condition& condition, Cam97InverseTerms* terms);

// With decoded set, a response is always the decoded table code; with it clear, a freshly
// computed response is used as computed (later look-ups of the bin read the code).
float Cam97ForwardResponse(const Cam97ForwardTerms& terms, float value, bool decoded);
float Cam97InverseResponse(const Cam97InverseTerms& terms, float value, bool decoded);

Cam97Correlates Cam97Forward(const Cam97ForwardTerms& terms, float X, float Y, float Z,
                             bool decoded);
// Reads J and C, or Q and M with appearance mode 1, and h; writes X, Y, Z (none negative).
void Cam97Inverse(const Cam97InverseTerms& terms, const Cam97Correlates& in, bool decoded,
                  float xyz[3]);

// Stage code 57.
struct Cam97ConvertData {
  uint32_t appearanceMode;
  Cam97ForwardTerms forward;  // source condition
  Cam97InverseTerms inverse;  // destination condition
  uint16_t inputMax;
  uint16_t outputMax;
  float toXyz[9];
  float fromXyz[9];
  uint32_t keepNeutral;
};

// params: CamConvertParams.
OrxStatus PrepareCam97Convert(Context* context, const void* params, void** data);
OrxStatus ApplyCam97Convert(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeCam97Convert(Context* context, void* data);

}  // namespace orx

#endif  // ORX_STAGES_CAM97_H
