// Chromatic adaptation and colour appearance across a join between two mappings.
#include "xform/adaptation.h"

#include <algorithm>
#include <cmath>

#include "frame/helpers.h"
#include "record/xform.h"

namespace orx {

// Works out whether the colours on the two sides of a join need adapting to each other, and
// appends the one element that does it. CompareViewingConditions runs first: it picks the method,
// fills gaps in both ViewingConditions records in place and reports whether adaptation is needed.
// AppendAdaptationElements then reads those same records, so it depends on the values filled in
// there. It derives matrices between XYZ and a private RGB from the primaries below, whose columns
// each sum to 1, and appends a plain matrix for the cone methods or a CIE94, CAM97 or CAM02
// element.
const float kPrivatePrimaries[9] = {0.7347f, -0.0860f, 0.0957f,  //
                                    0.2653f, 1.0860f,  -0.0314f,  //
                                    0.0f,    0.0f,     0.9357f};

namespace {

// The numeric order matters: when the two sides name different methods the larger value wins, and
// AppendAdaptationElements rejects everything above kAdaptCam02.
enum AdaptationMethod : uint32_t {
  kAdaptNone = 0,
  kAdaptVonKries = 1,
  kAdaptBradford = 2,
  kAdaptCie94 = 3,
  kAdaptCam97 = 4,
  kAdaptCam02 = 5,
};

// The CIE 1994 cone matrix. Both inverses are stored, not computed, so that the adaptation
// matrices do not depend on a run-time inversion.
constexpr float kCie94Cones[9] = {0.40024f, 0.70760f, -0.08081f,  //
                                  -0.22630f, 1.16532f, 0.04570f,  //
                                  0.0f,      0.0f,     0.91822f};
// Must change together with kCie94Cones, since nothing derives one from the other; for example
// 1.08906 is 1 / 0.91822.
constexpr float kCie94ConesInverse[9] = {1.85995f, -1.12939f, 0.21990f,  //
                                         0.36119f, 0.63881f,  0.0f,      //
                                         0.0f,     0.0f,      1.08906f};

// Whites closer than this (sum of absolute differences, Y about 100) count as one.
constexpr float kWhiteTolerance = 3.0f;
constexpr float kLuminanceTolerance = 0.001f;
constexpr float kWeightTolerance = 0.0001f;

// Adapting luminances filled in where a side gives none: 200/pi for a conversion between
// distinct whites, 150/pi for a table-based side, 16 for a matrix/TRC side.
constexpr float kLaBetweenWhites = 63.661976f;
constexpr float kLaTableBased = 47.746483f;
constexpr float kLaMatrixBased = 16.0f;
constexpr float kYbBetweenWhites = 100.0f;
constexpr float kYbDefault = 20.0f;
constexpr uint32_t kSurroundAverage = 1;
constexpr uint32_t kSurroundDim = 2;

// Sample precision written as both input and output bits of the appended elements, so an
// adaptation element never changes the precision of its data.
constexpr uint16_t kCie94Bits = 8;
constexpr uint16_t kCamBits = 11;
constexpr uint16_t kAdaptationMatrixPrecision = 8;

// Sums the absolute X, Y and Z differences. Whites (96.42, 100, 82.49) and (95.05, 100, 108.9)
// give 1.37 + 0 + 26.41 = 27.78, well past the tolerance of 3.
float WhiteDistance(const float white1[3], const float white2[3]) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) sum += std::fabs(white1[i] - white2[i]);
  return sum;
}

// A difference equal to the tolerance already counts as different, matching the >= used for white
// distances.
bool Differ(float a, float b, float tolerance) { return std::fabs(a - b) >= tolerance; }

// An adapting luminance of 0 means that a side gives none. On return with appearance modes in use,
// both sides hold the same background luminance, which AppendCie94AdaptationElement relies on.
OrxStatus CompareCie94(uint32_t tableBased1, uint32_t tableBased2, float distance,
                       ViewingConditions* c1, ViewingConditions* c2) {
  // With mode 0 on both sides the white distance alone decides, and luminances the caller supplied
  // are overwritten by the fixed pair. Close whites return before anything is written.
  if (std::max(c1->appearanceMode, c2->appearanceMode) == 0) {
    if (distance < kWhiteTolerance) return kNoAdaptationNeeded;
    c1->adaptingLuminance = c2->adaptingLuminance = kLaBetweenWhites;
    c1->backgroundLuminance = c2->backgroundLuminance = kYbBetweenWhites;
    return kAdaptationNeeded;
  }
  // Each side that gives no luminance borrows the other's background, or the default when
  // neither has one yet; side 1 is filled first.
  if (c1->adaptingLuminance == 0.0f) {
    c1->adaptingLuminance = tableBased1 != 0 ? kLaTableBased : kLaMatrixBased;
    c1->backgroundLuminance =
        c2->adaptingLuminance == 0.0f ? kYbDefault : c2->backgroundLuminance;
  }
  // Side 1 has its background by now, given or just filled. With both sides empty, a table-based
  // side 1 gets 47.75 and a matrix-based side 2 gets 16, both with background 20; the luminances
  // differ, so adaptation is needed even for equal whites.
  if (c2->adaptingLuminance == 0.0f) {
    c2->adaptingLuminance = tableBased2 != 0 ? kLaTableBased : kLaMatrixBased;
    c2->backgroundLuminance = c1->backgroundLuminance;
  }
  // The CIE94 record has one background field for both sides, so unequal values are averaged: 20
  // and 30 become 25 on each side.
  if (c1->backgroundLuminance != c2->backgroundLuminance) {
    const float mean = (c1->backgroundLuminance + c2->backgroundLuminance) / 2.0f;
    c1->backgroundLuminance = c2->backgroundLuminance = mean;
  }
  const bool differ = distance >= kWhiteTolerance ||
                      Differ(c1->adaptingLuminance, c2->adaptingLuminance, kLuminanceTolerance);
  return differ ? kAdaptationNeeded : kNoAdaptationNeeded;
}

// A non-zero adapting luminance marks the side as specified and leaves the whole record alone.
// Otherwise the other viewing fields are replaced as a set, even if some held values. A second
// call changes nothing, because the filled luminance is non-zero.
void FillAppearanceSide(uint32_t tableBased, ViewingConditions* c) {
  if (c->adaptingLuminance != 0.0f) return;
  c->appearanceMode = 0;
  c->backgroundLuminance = kYbDefault;
  c->adaptationWeight = 1.0f;
  if (tableBased != 0) {
    c->adaptingLuminance = kLaTableBased;
    c->surround = kSurroundAverage;
  } else {
    c->adaptingLuminance = kLaMatrixBased;
    c->surround = kSurroundDim;
  }
}

// Defaults go in before the comparison, so two unspecified sides of the same kind with close
// whites need no adaptation, while a table-based and a matrix-based one do (47.75 against 16,
// average against dim). The appearance mode is not compared.
OrxStatus CompareAppearance(uint32_t tableBased1, uint32_t tableBased2, float distance,
                            ViewingConditions* c1, ViewingConditions* c2) {
  FillAppearanceSide(tableBased1, c1);
  FillAppearanceSide(tableBased2, c2);
  const bool differ =
      distance >= kWhiteTolerance ||
      Differ(c1->adaptationWeight, c2->adaptationWeight, kWeightTolerance) ||
      Differ(c1->adaptingLuminance, c2->adaptingLuminance, kLuminanceTolerance) ||
      Differ(c1->backgroundLuminance, c2->backgroundLuminance, kLuminanceTolerance) ||
      c1->surround != c2->surround;
  return differ ? kAdaptationNeeded : kNoAdaptationNeeded;
}

// The index is the position of the next element to write. The append functions test it before
// touching the list, so a full list leaves both list and index unchanged.
bool SlotFree(const int32_t* index) { return *index >= 0 && *index < kMaxElements; }

// A side without a method (0) follows the other: 0 and 4 give CAM97. Comparing and appending both
// choose through here, so they agree on the method.
uint32_t LargerMethod(const ViewingConditions* c1, const ViewingConditions* c2) {
  return std::max(c1->adaptationMethod, c2->adaptationMethod);
}

// M = T2 x K' x diag(K white2 / K white1) x K x T1.
OrxStatus AppendConeAdaptation(ElementList* list, int32_t* index, const float white1[3],
                               const float white2[3], const float toXyz[9],
                               const float fromXyz[9], const float cones[9],
                               const float conesInverse[9]) {
  // Copies, because the multiplication below replaces the vector with its cone responses and the
  // whites are read-only.
  float c1[3] = {white1[0], white1[1], white1[2]};
  float c2[3] = {white2[0], white2[1], white2[2]};
  MultiplyMatrix3x3Vector(cones, c1);
  MultiplyMatrix3x3Vector(cones, c2);
  float diagonal[9] = {};
  for (size_t i = 0; i < 3; ++i) {
    // Elements 0, 4 and 8 form the diagonal: the gain that carries each cone response of white 1
    // to that of white 2.
    diagonal[4 * i] = static_cast<float>(static_cast<double>(c2[i]) / c1[i]);
  }
  // The product grows from the left, each call adding the next factor on the right. A colour
  // therefore meets toXyz first and fromXyz last; reordering the calls changes the result.
  float m[9];
  CopyMatrix3x3(m, fromXyz);
  MultiplyMatrix3x3(m, conesInverse);
  MultiplyMatrix3x3(m, diagonal);
  MultiplyMatrix3x3(m, cones);
  MultiplyMatrix3x3(m, toXyz);
  return AppendMatrixElement(list, index, m);
}

}  // namespace

OrxStatus CompareViewingConditions(uint32_t tableBased1, uint32_t tableBased2,
                                   const float white1[3], const float white2[3],
                                   ViewingConditions* conditions1,
                                   ViewingConditions* conditions2, uint32_t flags) {
  uint32_t method = LargerMethod(conditions1, conditions2);
  const float distance = WhiteDistance(white1, white2);
  // Neither side names a method: close whites need nothing, and distinct whites are accepted only
  // under kXformPrivateWhites. CIE94 is then written into both records so that the later append
  // selects it too. Mode 0 leads CompareCie94 to fill in 63.66 and 100.
  if (method == kAdaptNone) {
    if (distance < kWhiteTolerance) return kNoAdaptationNeeded;
    if ((flags & kXformPrivateWhites) == 0) return ORX_ERR_UNSUPPORTED_VARIANT;
    for (ViewingConditions* c : {conditions1, conditions2}) {
      c->adaptationMethod = kAdaptCie94;
      c->appearanceMode = 0;
      c->adaptingLuminance = 0.0f;
    }
    // Setting one side is enough, since the append functions take the larger keepNeutral of the
    // two.
    conditions1->keepNeutral = 1;
    method = kAdaptCie94;
  }
  switch (method) {
    // The cone methods use no viewing conditions beyond the whites, so the records stay as they
    // are.
    case kAdaptVonKries:
    case kAdaptBradford:
      return distance < kWhiteTolerance ? kNoAdaptationNeeded : kAdaptationNeeded;
    case kAdaptCie94:
      return CompareCie94(tableBased1, tableBased2, distance, conditions1, conditions2);
    case kAdaptCam97:
    case kAdaptCam02:
      return CompareAppearance(tableBased1, tableBased2, distance, conditions1, conditions2);
    default:
      return ORX_ERR_UNSUPPORTED_VARIANT;
  }
}

OrxStatus AppendAdaptationElements(ElementList* list, int32_t* index, const float white1[3],
                                   const float white2[3], const ViewingConditions* conditions1,
                                   const ViewingConditions* conditions2) {
  const uint32_t method = LargerMethod(conditions1, conditions2);
  // With this check and the next, the default case of the switch below can only mean CAM02.
  if (method > kAdaptCam02) return ORX_ERR_UNSUPPORTED_VARIANT;
  if (method == kAdaptNone) return ORX_OK;
  float toXyz[9];
  float fromXyz[9];
  // Side 1 gets the matrix from private RGB to XYZ and side 2 the one from XYZ to private RGB,
  // each built on its own white. A failure of either returns before the list is touched.
  OrxStatus status = BuildPrimariesMatrix(kPrivatePrimaries, white1, toXyz, -1);
  if (status == ORX_OK) status = BuildPrimariesMatrix(kPrivatePrimaries, white2, fromXyz, 0);
  if (status != ORX_OK) return status;
  switch (method) {
    case kAdaptVonKries:
      return AppendConeAdaptation(list, index, white1, white2, toXyz, fromXyz, kCie94Cones,
                                  kCie94ConesInverse);
    case kAdaptBradford:
      return AppendConeAdaptation(list, index, white1, white2, toXyz, fromXyz, kBradford,
                                  kBradfordInverse);
    case kAdaptCie94:
      return AppendCie94AdaptationElement(list, index, white1, white2, toXyz, fromXyz,
                                          conditions1, conditions2);
    case kAdaptCam97:
      return AppendCam97ConvertElement(list, index, white1, white2, toXyz, fromXyz,
                                       conditions1, conditions2);
    default:
      return AppendCam02ConvertElement(list, index, white1, white2, toXyz, fromXyz,
                                       conditions1, conditions2);
  }
}

OrxStatus AppendMatrixElement(ElementList* list, int32_t* index, const float matrix[9]) {
  if (!SlotFree(index)) return ORX_ERR_LIST_FULL;
  MappingElement& element = list->elements[*index];
  element.type = ElementType::kMatrix;
  MatrixPayload& p = element.payload.matrix;
  p = MatrixPayload{};
  CopyMatrix3x3(p.matrix, matrix);
  // A negative gamma means no curve, leaving a pure matrix.
  for (float& g : p.gamma) g = -1.0f;
  p.inputPrecision = p.outputPrecision = p.curvePrecision = kAdaptationMatrixPrecision;
  p.encoding = kMatrixPlain;
  p.dataVersion = ORX_INTERFACE_VERSION;
  ++*index;
  return ORX_OK;
}

OrxStatus AppendCie94AdaptationElement(ElementList* list, int32_t* index, const float white1[3],
                                       const float white2[3], const float toXyz[9],
                                       const float fromXyz[9],
                                       const ViewingConditions* conditions1,
                                       const ViewingConditions* conditions2) {
  if (!SlotFree(index)) return ORX_ERR_LIST_FULL;
  MappingElement& element = list->elements[*index];
  element.type = ElementType::kCie94Adaptation;
  Cie94Params& p = element.payload.cie94;
  p = Cie94Params{};
  for (int i = 0; i < 3; ++i) p.white1[i] = white1[i];
  p.adaptingLuminance1 = conditions1->adaptingLuminance;
  for (int i = 0; i < 3; ++i) p.white2[i] = white2[i];
  p.adaptingLuminance2 = conditions2->adaptingLuminance;
  // Side 1 stands for both sides here; CompareCie94 has already made the two backgrounds equal.
  p.backgroundLuminance = conditions1->backgroundLuminance;
  p.inputBits = kCie94Bits;
  p.outputBits = kCie94Bits;
  CopyMatrix3x3(p.toXyz, toXyz);
  CopyMatrix3x3(p.fromXyz, fromXyz);
  p.keepNeutral = std::max(conditions1->keepNeutral, conditions2->keepNeutral);
  ++*index;
  return ORX_OK;
}

namespace {

// Unlike the CIE94 record, this one keeps background, weight and surround per side, so nothing has
// to be averaged beforehand.
OrxStatus AppendCamElement(ElementList* list, int32_t* index, ElementType type,
                           const float white1[3], const float white2[3], const float toXyz[9],
                           const float fromXyz[9], const ViewingConditions* conditions1,
                           const ViewingConditions* conditions2) {
  if (!SlotFree(index)) return ORX_ERR_LIST_FULL;
  MappingElement& element = list->elements[*index];
  element.type = type;
  CamConvertParams& p = element.payload.camConvert;
  p = CamConvertParams{};
  // One mode serves both sides. A side filled with defaults has mode 0 and so does not cancel a
  // non-zero mode of the other.
  p.appearanceMode = std::max(conditions1->appearanceMode, conditions2->appearanceMode);
  for (int i = 0; i < 3; ++i) p.white1[i] = white1[i];
  p.adaptationWeight1 = conditions1->adaptationWeight;
  p.adaptingLuminance1 = conditions1->adaptingLuminance;
  p.backgroundLuminance1 = conditions1->backgroundLuminance;
  p.surround1 = conditions1->surround;
  for (int i = 0; i < 3; ++i) p.white2[i] = white2[i];
  p.adaptationWeight2 = conditions2->adaptationWeight;
  p.adaptingLuminance2 = conditions2->adaptingLuminance;
  p.backgroundLuminance2 = conditions2->backgroundLuminance;
  p.surround2 = conditions2->surround;
  p.inputBits = kCamBits;
  p.outputBits = kCamBits;
  CopyMatrix3x3(p.toXyz, toXyz);
  CopyMatrix3x3(p.fromXyz, fromXyz);
  p.keepNeutral = std::max(conditions1->keepNeutral, conditions2->keepNeutral);
  ++*index;
  return ORX_OK;
}

}  // namespace

OrxStatus AppendCam97ConvertElement(ElementList* list, int32_t* index, const float white1[3],
                                    const float white2[3], const float toXyz[9],
                                    const float fromXyz[9], const ViewingConditions* conditions1,
                                    const ViewingConditions* conditions2) {
  return AppendCamElement(list, index, ElementType::kCam97Convert, white1, white2, toXyz,
                          fromXyz, conditions1, conditions2);
}

// Fills the same record as the CAM97 variant; the element type alone tells the two apart.
OrxStatus AppendCam02ConvertElement(ElementList* list, int32_t* index, const float white1[3],
                                    const float white2[3], const float toXyz[9],
                                    const float fromXyz[9], const ViewingConditions* conditions1,
                                    const ViewingConditions* conditions2) {
  return AppendCamElement(list, index, ElementType::kCam02Convert, white1, white2, toXyz,
                          fromXyz, conditions1, conditions2);
}

}  // namespace orx
