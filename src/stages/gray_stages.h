// Small integer stages between one gray channel and three or four channels, on WorkPixel4
// records in place (one channel in slot 3, three in slots 1 to 3, four in slots 0 to 3): gray
// to and from XYZ or Lab, gray expansion, black as the minimum of C, M and Y, and under-colour
// removal by tables, by black and by the minimum.
#ifndef ORX_STAGES_GRAY_STAGES_H
#define ORX_STAGES_GRAY_STAGES_H

#include <cstdint>

#include "stages/stage_contract.h"

namespace orx {

// Codes 22 to 25, copied from the GrayConversionPayload.
struct GrayData {
  uint16_t inputBits;
  uint16_t outputBits;
  float white[3];  // XYZ in percent, Y about 100
};

// Code 58.
struct GrayExpandData {
  uint32_t outputSpace;
};

// Code 28; the apply reads nothing from it.
struct BlackFromMinimumData {
  uint16_t inputBits;
  uint16_t outputBits;
};

// Codes 16 to 18: removed from C, M, Y by black, and the new black (code 16 only); owned.
struct UcrData {
  uint8_t* tables[4];
};

OrxStatus PrepareGray(Context* context, const void* params, void** data);
OrxStatus ApplyGrayToXyz(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus ApplyGrayToLab(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus ApplyGrayFromXyz(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus ApplyGrayFromLab(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeGray(Context* context, void* data);

OrxStatus PrepareGrayExpand(Context* context, const void* params, void** data);
OrxStatus ApplyGrayExpand(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeGrayExpand(Context* context, void* data);

OrxStatus PrepareBlackFromMinimum(Context* context, const void* params, void** data);
OrxStatus ApplyBlackFromMinimum(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeBlackFromMinimum(Context* context, void* data);

// Takes the UcrPayload's four table pointers (null for codes 17 and 18).
OrxStatus PrepareUcr(Context* context, const void* params, void** data);
OrxStatus ApplyUcrByTables(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus ApplyUcrByBlack(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus ApplyUcrByMinimum(Context* context, void* pixels, void* data, uint16_t count);
OrxStatus DisposeUcr(Context* context, void* data);

}  // namespace orx

#endif  // ORX_STAGES_GRAY_STAGES_H
