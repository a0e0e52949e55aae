// Joins between mappings in a connection space, and the preset matrices they are built from.
#include "xform/connection_join.h"

#include <iterator>

#include "frame/helpers.h"
#include "profile/icc_layout.h"
#include "xform/adaptation.h"
#include "xform/mapping.h"
#include "record/xform.h"

namespace orx {

namespace {

// The 'RGB ' connection space: fixed matrices relative to D50, and the white that its side of
// an adaptation takes. Y is 99.996, the middle row sum of the RGB-to-XYZ matrix, so that RGB
// white meets this white exactly.
constexpr float kRgbToXyzPreset[9] = {0.4908f,  0.3494f,  0.1240f,  //
                                      0.2538f,  0.6886f,  0.05756f,  //
                                      0.02235f, 0.09695f, 0.7056f};
// Close to the inverse of the matrix above: its first row times that matrix's first column is
// 1.3492 - 0.3406 - 0.0083, about 1.000. A change to one matrix needs the matching change to the
// other.
constexpr float kXyzToRgbPreset[9] = {2.749f,  -1.342f,  -0.3735f,  //
                                      -1.018f, 1.966f,   0.01846f,  //
                                      0.0527f, -0.2276f, 1.427f};
constexpr float kRgbSpaceWhite[3] = {96.42f, 99.996f, 82.49f};

// These numbers are stored in the payload's connectionSubtype and are the ones callers of
// AppendConnectionPresetElement put there, so they must keep their values.
enum ConnectionSubtype : uint16_t {
  kPresetNone = 0,
  kPresetPrivateRgb = 1,  // select -1: private RGB of white A to XYZ; 0: XYZ to that of white B
  kPresetPrivateToNorm = 2,
  kPresetNormToPrivate = 3,
  kPresetRgbToXyz8In8Out = 4,
  kPresetRgbToXyz8In = 5,
  kPresetXyzToRgb8Out = 6,
};

constexpr int32_t kToXyz = -1;
constexpr int32_t kFromXyz = 0;

constexpr uint16_t kConnectionPrecision = 11;
constexpr uint16_t kRgbSidePrecision = 8;
constexpr uint16_t kConnectionMarker = 0xFFFF;

// ---- The elements of a join -------------------------------------------------------------

enum class StepKind : uint8_t { kEnd, kLabToNorm, kNormToLab, kPreset, kAdapt };
// Each value is an index into JoinSides::whites, so the order here must match the order in which
// AppendPcsConnectionElements fills that array.
enum class WhiteOf : uint8_t { kSide1, kSide2, kRgbSpace };

// One entry of a join list, holding no white values itself: a and b only name the whites, which
// AppendStep looks up when the join is made. matrix is set only for the presets that copy a fixed
// matrix.
struct Step {
  StepKind kind;
  uint16_t subtype;
  int32_t select;
  WhiteOf a;  // white A of a preset, the single white of LN and NL, white 1 of an adaptation
  WhiteOf b;  // white B of a preset, white 2 of an adaptation
  const float* matrix;
};

constexpr WhiteOf W1 = WhiteOf::kSide1;
constexpr WhiteOf W2 = WhiteOf::kSide2;
constexpr WhiteOf W50 = WhiteOf::kRgbSpace;

// The single-white helpers put the same white in a and b, so a step gets the right one whichever
// of the two its builder reads.
constexpr Step LN(WhiteOf w) { return {StepKind::kLabToNorm, kPresetNone, 0, w, w, nullptr}; }
constexpr Step NL(WhiteOf w) { return {StepKind::kNormToLab, kPresetNone, 0, w, w, nullptr}; }
constexpr Step NP(WhiteOf w) {
  return {StepKind::kPreset, kPresetNormToPrivate, 0, w, w, nullptr};
}
constexpr Step PN(WhiteOf w) {
  return {StepKind::kPreset, kPresetPrivateToNorm, 0, w, w, nullptr};
}
// XP and PX share one subtype and differ only in select: XP's 0 makes BuildPresetMatrix read white
// B, PX's -1 makes it read white A.
constexpr Step XP(WhiteOf w) {
  return {StepKind::kPreset, kPresetPrivateRgb, kFromXyz, w, w, nullptr};
}
constexpr Step PX(WhiteOf w) {
  return {StepKind::kPreset, kPresetPrivateRgb, kToXyz, w, w, nullptr};
}
constexpr Step A(WhiteOf a, WhiteOf b) { return {StepKind::kAdapt, kPresetNone, 0, a, b, nullptr}; }
// The whites of RX4, RX5 and XR are placeholders, since their subtypes copy the matrix given and
// read no white.
constexpr Step RX4 = {StepKind::kPreset, kPresetRgbToXyz8In8Out, 0, W1, W1, kRgbToXyzPreset};
constexpr Step RX5 = {StepKind::kPreset, kPresetRgbToXyz8In, 0, W1, W1, kRgbToXyzPreset};
constexpr Step XR = {StepKind::kPreset, kPresetXyzToRgb8Out, 0, W1, W1, kXyzToRgbPreset};

constexpr int kMaxSteps = 5;

// Entries left out of a list are value-initialised, which makes their kind kEnd only because kEnd
// is the first enumerator. A list of five steps, such as 'Lab ' to 'Lab ' with adaptation, has no
// kEnd and stops at the array's end.
struct JoinRule {
  uint32_t from;
  uint32_t to;
  Step same[kMaxSteps];  // no adaptation; the rest of each list is kEnd
  Step adapt[kMaxSteps];
};

constexpr uint32_t kLab = icc::kSpaceLab;
constexpr uint32_t kXyz = icc::kSpaceXyz;
constexpr uint32_t kRgb = icc::kSpaceRgb;
constexpr uint32_t kQrgb = space::kPrivateRgb;

// Adaptation runs in the private RGB space; the matrix pairs that cancel are merged later by
// the neighbour pass. The 'RGB ' rows adapt from or to W50 yet keep the side's own white on
// the private-RGB matrices beside it: transforms made so far depend on these exact lists.
constexpr JoinRule kJoinRules[] = {
    {kLab, kLab, {}, {LN(W1), NP(W1), A(W1, W2), PN(W2), NL(W2)}},
    {kLab, kQrgb, {LN(W1), NP(W1)}, {LN(W1), NP(W1), A(W1, W2), PX(W2), XP(W2)}},
    {kLab, kRgb, {LN(W1), NP(W1), PX(W1), XR}, {LN(W1), NP(W1), A(W1, W50), PX(W2), XR}},
    {kLab, kXyz, {LN(W1), NP(W1), PX(W1)}, {LN(W1), NP(W1), A(W1, W2), PX(W2)}},
    {kQrgb, kLab, {PN(W2), NL(W2)}, {PX(W1), XP(W1), A(W1, W2), PN(W2), NL(W2)}},
    {kQrgb, kQrgb, {}, {PX(W1), XP(W1), A(W1, W2), PX(W2), XP(W2)}},
    {kQrgb, kRgb, {PX(W1), XR}, {PX(W1), XP(W1), A(W1, W50), PX(W2), XR}},
    {kQrgb, kXyz, {PX(W1), XP(W1), PX(W1)}, {PX(W1), XP(W1), A(W1, W2), PX(W2)}},
    {kRgb, kLab, {RX4, XP(W2), PN(W2), NL(W2)}, {RX4, XP(W1), A(W50, W2), PN(W2), NL(W2)}},
    {kRgb, kQrgb, {RX5, XP(W2)}, {RX5, XP(W1), A(W50, W2), PX(W2), XP(W2)}},
    {kRgb, kRgb, {}, {RX5, XP(W1), A(W50, W50), PX(W2), XR}},
    {kRgb, kXyz, {RX5}, {RX5, XP(W1), A(W50, W2), PX(W2)}},
    {kXyz, kLab, {XP(W1), PN(W2), NL(W2)}, {XP(W1), A(W1, W2), PN(W2), NL(W2)}},
    {kXyz, kQrgb, {XP(W2)}, {XP(W1), A(W1, W2), PX(W2), XP(W2)}},
    {kXyz, kRgb, {XR}, {XP(W1), A(W1, W50), PX(W2), XR}},
    {kXyz, kXyz, {}, {XP(W1), A(W1, W2), PX(W2)}},
};

// The connection marker goes on the first element of a join from 'XYZ ', so that element
// must be a matrix.
constexpr bool JoinsFromXyzStartWithMatrices() {
  for (const JoinRule& rule : kJoinRules) {
    if (rule.from != kXyz) continue;
    for (const Step* steps : {rule.same, rule.adapt}) {
      // An empty list passes, because the marker is not written when a join appends nothing.
      if (steps[0].kind != StepKind::kEnd && steps[0].kind != StepKind::kPreset) return false;
    }
  }
  return true;
}
static_assert(JoinsFromXyzStartWithMatrices());

// The table holds all sixteen ordered pairs of the four connection spaces, so null means that at
// least one of the two spaces is not among them.
const JoinRule* FindJoinRule(uint32_t from, uint32_t to) {
  for (const JoinRule& rule : kJoinRules) {
    if (rule.from == from && rule.to == to) return &rule;
  }
  return nullptr;
}

// Works by exclusion: a method other than these three, including an unknown value, counts as table
// based.
bool IsTableBased(uint32_t method) {
  return method != kMethodMatrixTrc && method != kMethodGrayCurve &&
         method != kMethodMatrixTrcGamut;
}

// Tests only that the index lies inside the element array; it does not look at what the slot
// holds.
bool SlotFree(int32_t index) { return index >= 0 && index < kMaxElements; }

struct JoinSides {
  const float* whites[3];
  const ViewingConditions* conditions1;
  const ViewingConditions* conditions2;
};

OrxStatus AppendStep(ElementList* list, int32_t* index, const Step& step,
                     const JoinSides& sides) {
  const float* a = sides.whites[static_cast<int>(step.a)];
  const float* b = sides.whites[static_cast<int>(step.b)];
  switch (step.kind) {
    case StepKind::kLabToNorm:
      return AppendLabToXyzNormElement(list->elements, a[0], a[1], a[2], index);
    case StepKind::kNormToLab:
      return AppendXyzToLabNormElement(list->elements, a[0], a[1], a[2], index);
    case StepKind::kAdapt:
      return AppendAdaptationElements(list, index, a, b, sides.conditions1, sides.conditions2);
    case StepKind::kPreset:
      // The index must be checked before the subtype is written into the slot on the next line;
      // the check inside AppendConnectionPresetElement would come too late for that write.
      if (!SlotFree(*index)) return ORX_ERR_LIST_FULL;
      // The subtype has no parameter of its own: it travels in the slot, where
      // AppendConnectionPresetElement reads it back.
      list->elements[*index].payload.matrix.connectionSubtype = step.subtype;
      return AppendConnectionPresetElement(list, index, a, b, step.select, step.matrix);
    case StepKind::kEnd:
      break;
  }
  return ORX_OK;
}

// ---- Preset matrices ---------------------------------------------------------------------

OrxStatus BuildPresetMatrix(uint16_t subtype, const float whiteA[3], const float whiteB[3],
                            int32_t select, const float matrix[9], float out[9]) {
  switch (subtype) {
    case kPresetPrivateRgb:
      return select != kFromXyz
                 ? BuildPrimariesMatrix(kPrivatePrimaries, whiteA, out, select)
                 : BuildPrimariesMatrix(kPrivatePrimaries, whiteB, out, 0);
    case kPresetPrivateToNorm: {
      const OrxStatus status = BuildPrimariesMatrix(kPrivatePrimaries, whiteB, out, -1);
      if (status != ORX_OK) return status;
      // Each row yields one XYZ component, so scaling rows scales the result: a component equal to
      // the white's becomes 100. For a white Z of 82.49 the third row is multiplied by 100 /
      // 82.49, about 1.212.
      for (int r = 0; r < 3; ++r) {
        const float factor = 100.0f / whiteB[r];
        for (int c = 0; c < 3; ++c) out[3 * r + c] *= factor;
      }
      return ORX_OK;
    }
    case kPresetNormToPrivate: {
      const OrxStatus status = BuildPrimariesMatrix(kPrivatePrimaries, whiteA, out, 0);
      if (status != ORX_OK) return status;
      // Here the white-relative values are the input, so columns are scaled instead of rows: an
      // input Z of 100 under a white Z of 82.49 counts as 82.49, through the factor 0.8249.
      for (int c = 0; c < 3; ++c) {
        const float factor = whiteA[c] / 100.0f;
        for (int r = 0; r < 3; ++r) out[3 * r + c] *= factor;
      }
      return ORX_OK;
    }
    case kPresetRgbToXyz8In8Out:
    case kPresetRgbToXyz8In:
    case kPresetXyzToRgb8Out:
      CopyMatrix3x3(out, matrix);
      return ORX_OK;
    default:
      return ORX_ERR_UNSUPPORTED_VARIANT;
  }
}

}  // namespace

OrxStatus AppendConnectionPresetElement(ElementList* list, int32_t* index, const float whiteA[3],
                                        const float whiteB[3], int32_t select,
                                        const float matrix[9]) {
  if (!SlotFree(*index)) return ORX_ERR_LIST_FULL;
  MappingElement& element = list->elements[*index];
  // Read before the payload is reset below, which would wipe it; it is then put back into the
  // fresh payload.
  const uint16_t subtype = element.payload.matrix.connectionSubtype;
  // The matrix is built in a local array, so a refused subtype or white returns with the slot
  // still as it was.
  float m[9];
  const OrxStatus status = BuildPresetMatrix(subtype, whiteA, whiteB, select, matrix, m);
  if (status != ORX_OK) return status;

  element.type = ElementType::kMatrix;
  MatrixPayload& p = element.payload.matrix;
  p = MatrixPayload{};
  p.connectionSubtype = subtype;
  CopyMatrix3x3(p.matrix, m);
  for (float& g : p.gamma) g = -1.0f;
  p.inputPrecision = p.outputPrecision = p.curvePrecision = kConnectionPrecision;
  // The two tests overlap on subtype 4. Input and output precision come out as 8 and 8 for subtype
  // 4, 8 and 11 for 5, 11 and 8 for 6, and 11 and 11 for the rest; the curve precision stays 11.
  if (subtype == kPresetRgbToXyz8In8Out || subtype == kPresetRgbToXyz8In) {
    p.inputPrecision = kRgbSidePrecision;
  }
  if (subtype == kPresetRgbToXyz8In8Out || subtype == kPresetXyzToRgb8Out) {
    p.outputPrecision = kRgbSidePrecision;
  }
  p.encoding = kMatrixPlainAdjustable;
  p.dataVersion = ORX_INTERFACE_VERSION;
  // Only the two white-relative presets record a white, and it is the one their matrix was scaled
  // by.
  const float* white = subtype == kPresetPrivateToNorm   ? whiteB
                       : subtype == kPresetNormToPrivate ? whiteA
                                                         : nullptr;
  if (white != nullptr) {
    for (int i = 0; i < 3; ++i) p.white[i] = white[i];
  }
  ++*index;
  return ORX_OK;
}

OrxStatus AppendPcsConnectionElements(ElementList* list, int32_t* index, uint32_t fromSpace,
                                      uint32_t toSpace, const float white1[3],
                                      const float white2[3], ViewingConditions* conditions1,
                                      ViewingConditions* conditions2, uint32_t method1,
                                      uint32_t method2, uint32_t flags) {
  // Every non-zero answer, the refusal of 1180 included, joins without adaptation.
  const bool adapt = CompareViewingConditions(IsTableBased(method1), IsTableBased(method2),
                                              white1, white2, conditions1, conditions2,
                                              flags) == kAdaptationNeeded;
  const JoinRule* rule = FindJoinRule(fromSpace, toSpace);
  if (rule == nullptr) return ORX_ERR_UNSUPPORTED_VARIANT;

  const JoinSides sides = {{white1, white2, kRgbSpaceWhite}, conditions1, conditions2};
  // The steps advance a local index. If one fails, slots filled before it stay written, but the
  // caller's index does not count them. From 'XYZ ' to 'QRGB' without adaptation, one matrix moves
  // an index of 3 to 4.
  const int32_t first = *index;
  int32_t at = first;
  for (const Step& step : adapt ? rule->adapt : rule->same) {
    if (step.kind == StepKind::kEnd) break;
    const OrxStatus status = AppendStep(list, &at, step, sides);
    if (status != ORX_OK) return status;
  }
  // The marker is set after the steps because appending a preset resets its whole payload. With no
  // step taken, as from 'XYZ ' to 'XYZ ' without adaptation, the slot at first is not part of this
  // join and is left alone.
  if (fromSpace == kXyz && at > first) {
    list->elements[first].payload.matrix.connectionMarker = kConnectionMarker;
  }
  *index = at;
  return ORX_OK;
}

}  // namespace orx
