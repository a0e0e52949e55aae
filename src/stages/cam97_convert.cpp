// Stage code 57: CIECAM97s forward under the source condition, inverse under the destination.
#include <cstring>

#include "frame/context.h"
#include "frame/helpers.h"
#include "stages/appearance_common.h"
#include "stages/cam97.h"
#include "stages/one_pixel_memo.h"
#include "stages/work_pixel.h"

namespace orx {
namespace {

// Changes pixel colours so that they keep their appearance when the viewing condition changes from
// side 1 to side 2. The prepare call builds one record holding the code scaling, both matrices,
// the forward terms of side 1 and the inverse terms of side 2, and hands it out only once it is
// complete. The apply call takes slots 1 to 3 to XYZ, on to the appearance correlates and back,
// filling the two response tables as new values turn up. The dispose call gives back the tables
// and then the record.
constexpr uint32_t kTableBytes = kCam97ResponseEntries * 2;

// The first white is the one this side adapts to with the given weight, so the destination call
// passes the same two whites in swapped order.
Cam97Condition SideCondition(const float* ownWhite, const float* otherWhite, float weight,
                             float La, float Yb, uint32_t surround, uint32_t appearanceMode) {
  Cam97Condition c{};
  std::memcpy(c.ownWhite, ownWhite, sizeof c.ownWhite);
  std::memcpy(c.otherWhite, otherWhite, sizeof c.otherWhite);
  c.adaptationWeight = weight;
  c.adaptingLuminance = La;
  c.backgroundLuminance = Yb;
  c.surround = surround;
  c.appearanceMode = appearanceMode;
  return c;
}

}  // namespace

OrxStatus PrepareCam97Convert(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr || params == nullptr) return ORX_ERR_MISSING_DATA;
  *data = nullptr;
  const auto& p = *static_cast<const CamConvertParams*>(params);
  if (!appearance::BitsSupported(p.inputBits) || !appearance::BitsSupported(p.outputBits)) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }

  ContextBlock record(context, Allocate(context, sizeof(Cam97ConvertData)));
  if (!record) return ORX_ERR_NO_MEMORY;
  auto* d = record.as<Cam97ConvertData>();
  std::memset(d, 0, sizeof *d);

  const Cam97Condition source =
      SideCondition(p.white1, p.white2, p.adaptationWeight1, p.adaptingLuminance1,
                    p.backgroundLuminance1, p.surround1, p.appearanceMode);
  if (source.surround > 4) return ORX_ERR_UNSUPPORTED_VARIANT;
  // The table must start zeroed: 0 marks an empty entry, and the next call already looks up the
  // white's responses in it.
  ContextBlock forwardTable(context, AllocateZeroed(context, kTableBytes));
  if (!forwardTable) return ORX_ERR_NO_MEMORY;
  if (OrxStatus status =
          PrepareCam97ForwardTerms(source, &d->forward, forwardTable.as<uint16_t>());
      status != ORX_OK) {
    return status;
  }

  d->appearanceMode = p.appearanceMode;
  d->inputMax = appearance::MaxCode(p.inputBits);
  d->outputMax = appearance::MaxCode(p.outputBits);
  CopyMatrix3x3(d->toXyz, p.toXyz);
  CopyMatrix3x3(d->fromXyz, p.fromXyz);
  d->keepNeutral = p.keepNeutral;

  const Cam97Condition destination =
      SideCondition(p.white2, p.white1, p.adaptationWeight2, p.adaptingLuminance2,
                    p.backgroundLuminance2, p.surround2, p.appearanceMode);
  if (OrxStatus status = PrepareCam97InverseTerms(destination, &d->inverse); status != ORX_OK) {
    return status;
  }
  ContextBlock inverseTable(context, AllocateZeroed(context, kTableBytes));
  if (!inverseTable) return ORX_ERR_NO_MEMORY;
  // Has to follow PrepareCam97InverseTerms, which sets this pointer to null. No step after this
  // one can fail, so the blocks can now hand their memory over to the record.
  d->inverse.responseTable = static_cast<int16_t*>(inverseTable.release());
  forwardTable.release();
  *data = record.release();
  return ORX_OK;
}

OrxStatus ApplyCam97Convert(Context* context, void* pixels, void* data, uint16_t count) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* d = static_cast<Cam97ConvertData*>(data);
  if (d == nullptr || d->forward.responseTable == nullptr || d->inverse.responseTable == nullptr) {
    return ORX_ERR_MISSING_DATA;
  }
  if (count == 0) return ORX_OK;

  // Brings codes to the 0 to 100 scale of the model: with an inputMax of 1023, code 1023 becomes
  // 100.
  const float scale = 100.0f / static_cast<float>(static_cast<int16_t>(d->inputMax));
  const int32_t threshold = appearance::NeutralThreshold(d->inputMax + 1u);
  const bool byBrightness = d->appearanceMode == 1;
  ApplyWithMemo(static_cast<WorkPixel4*>(pixels), count,
                [d, scale, threshold, byBrightness](uint16_t* slot) {
    // Decided from the input codes, before the slots receive the result.
    const bool neutral =
        appearance::IsNeutral(d->keepNeutral, slot[1], slot[2], slot[3], threshold);
    float v[3] = {static_cast<float>(slot[1]) * scale, static_cast<float>(slot[2]) * scale,
                  static_cast<float>(slot[3]) * scale};
    MultiplyMatrix3x3Vector(d->toXyz, v);
    Cam97Correlates c = Cam97Forward(d->forward, v[0], v[1], v[2], true);
    if (byBrightness) {
      // The negated test also turns NaN into 0. The inverse raises these values to fractional
      // powers, where a negative base would give NaN.
      if (!(c.Q > 0.0f)) c.Q = 0.0f;
      if (!(c.M > 0.0f)) c.M = 0.0f;
    } else {
      if (!(c.J > 0.0f)) c.J = 0.0f;
      // J ends at 100, the lightness of the white; Q and M get no upper limit.
      if (c.J > 100.0f) c.J = 100.0f;
      if (!(c.C > 0.0f)) c.C = 0.0f;
    }
    if (!(c.h > 0.0f)) c.h = 0.0f;
    float o[3];
    Cam97Inverse(d->inverse, c, true, o);
    MultiplyMatrix3x3Vector(d->fromXyz, o);
    appearance::StoreOutput(slot, o, neutral, d->outputMax);
  });
  return ORX_OK;
}

OrxStatus DisposeCam97Convert(Context* context, void* data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  auto* d = static_cast<Cam97ConvertData*>(data);
  if (d == nullptr) return ORX_ERR_MISSING_DATA;
  // The table pointers are read from the record, so the record has to go last.
  Release(context, d->forward.responseTable);
  Release(context, d->inverse.responseTable);
  Release(context, d);
  return ORX_OK;
}

}  // namespace orx
