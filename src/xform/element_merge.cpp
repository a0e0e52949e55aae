// Neighbour passes over prepared element lists.
#include "xform/element_merge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/helpers.h"
#include "profile/icc_layout.h"
#include "stages/stage_params.h"
#include "record/xform.h"

namespace orx {

namespace {

// MatrixPayload::pendingScale.
constexpr uint32_t kNoScale = 0;
constexpr uint32_t kHalve = 1;
constexpr uint32_t kDouble = 2;

constexpr uint16_t kConnectionMarker = 0xFFFF;
// GrayConversionPayload::mode.
constexpr uint32_t kGrayToXyz = 0;
constexpr uint32_t kGrayFromXyz = 2;

constexpr uint16_t kBits8 = 8;
constexpr uint16_t kBits11 = 11;
constexpr uint16_t kLargest8BitValue = 255;
// Gamma values are 16.16 fixed point: BuildGammaCurveTable divides by 65536, so 0x10000 is 1.0 and
// 0x20000 is 2.0.
constexpr uint32_t kUnitGamma = 0x10000;
constexpr float kIdentityTolerance = 1e-6f;

// ---- Walking the row -------------------------------------------------------------------

int32_t Count(const ElementList& list) { return std::min<int32_t>(list.count, kMaxElements); }
// Dropping marks a slot and moves nothing, so indices stay valid while a pass runs. Each walk
// therefore has to test presence before it looks at an element.
bool IsPresent(const ElementList& list, int32_t i) { return list.active[i] != kElementDropped; }

// -1 when there is none.
int32_t NextPresent(const ElementList& list, int32_t i) {
  // Passing -1 gives the first present element, as FoldDirectRgbGamma does to find the head of the
  // list.
  for (int32_t j = i + 1; j < Count(list); ++j) {
    if (IsPresent(list, j)) return j;
  }
  return -1;
}
int32_t PreviousPresent(const ElementList& list, int32_t i) {
  // The start is cut to Count, so passing Count(list) gives the last present element. MeetXyzEnds
  // relies on this.
  for (int32_t j = std::min(i, Count(list)) - 1; j >= 0; --j) {
    if (IsPresent(list, j)) return j;
  }
  return -1;
}

// The element at index, or null for -1.
MappingElement* ElementAt(ElementList& list, int32_t index) {
  return index < 0 ? nullptr : &list.elements[index];
}

// Null counts as not a matrix, so callers can pass the result of ElementAt straight in when there
// is no neighbour.
bool IsMatrix(const MappingElement* e) {
  return e != nullptr && (e->type == ElementType::kMatrix || e->type == ElementType::kMatrixGamut);
}
bool IsOfType(const MappingElement* e, ElementType type) { return e != nullptr && e->type == type; }
bool IsGrayConversion(const MappingElement* e, uint32_t mode) {
  return IsOfType(e, ElementType::kGrayConversion) && e->payload.gray.mode == mode;
}
bool IsCurveTables(ElementType type) {
  return type == ElementType::kCurveTables || type == ElementType::kCurvesSkipNeutral ||
         type == ElementType::kCurveTablesBits;
}

template <typename T>
void ReleaseAndClear(Context* context, T*& pointer) {
  Release(context, pointer);
  pointer = nullptr;
}

// FreeElementData passes over dropped elements, so whatever a dropped element still holds is
// freed here.
void Drop(Context* context, ElementList& list, int32_t i) {
  // The type decides which pointer the element owns. A caller that has moved a table elsewhere
  // must null the pointer first, as FoldCurvesIntoMatrices does, or the table is freed here under
  // its new owner.
  MappingElement& e = list.elements[i];
  if (IsMatrix(&e)) {
    ReleaseAndClear(context, e.payload.matrix.curveTable);
  } else if (IsCurveTables(e.type)) {
    ReleaseAndClear(context, e.payload.curves.table);
  }
  list.active[i] = kElementDropped;
}

// ---- Tables and matrices ----------------------------------------------------------------

uint64_t EntriesPerChannel(uint16_t bits) { return uint64_t{1} << std::min<uint16_t>(bits, 32); }

// An exact test over every entry of every channel, since a table that passes may be dropped. A
// missing table is not an identity. Nor is one with more than 16 input bits, because a 16-bit
// entry cannot equal 65536.
bool IsIdentityCurves(const CurveTablePayload& c) {
  const auto* table = static_cast<const uint16_t*>(c.table);
  if (table == nullptr) return false;
  const uint64_t n = EntriesPerChannel(c.inputBits);
  for (uint64_t ch = 0; ch < c.channels; ++ch) {
    for (uint64_t k = 0; k < n; ++k) {
      if (table[ch * n + k] != k) return false;
    }
  }
  return true;
}

// The looser test of the direct-RGB fold: entry 0 and the last entry of every sixteenth.
bool IsSampledIdentityCurves(const CurveTablePayload& c) {
  const auto* table = static_cast<const uint16_t*>(c.table);
  if (table == nullptr) return false;
  const uint64_t n = EntriesPerChannel(c.inputBits);
  for (uint64_t ch = 0; ch < c.channels; ++ch) {
    const uint16_t* curve = table + ch * n;
    if (curve[0] != 0) return false;
    // Below 16 entries the sixteenths are not whole, so entry 0 alone decides. With 256 entries
    // the loop checks 15, 31, 47 and so on up to 255, so a curve that differs only between those
    // points still passes.
    if (n < 16) continue;
    for (uint64_t s = 1; s <= 16; ++s) {
      const uint64_t k = s * n / 16 - 1;
      if (curve[k] != k) return false;
    }
  }
  return true;
}

// Takes over the table without releasing the one held before, so the caller frees the old table
// first. outputBits and channels are left to the caller as well.
void SetCurveTable(CurveTablePayload& c, uint16_t* table, uint16_t inputBits) {
  c.table = table;
  c.inputBits = inputBits;
  c.entries = static_cast<uint32_t>(EntriesPerChannel(inputBits));
  c.bytesPerEntry = 2;
}

bool IsIdentityMatrix(const MatrixPayload& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const float unit = r == c ? 1.0f : 0.0f;
      if (std::fabs(m.matrix[3 * r + c] - unit) > kIdentityTolerance) return false;
    }
    if (std::fabs(m.offset[r]) > kIdentityTolerance) return false;
  }
  return true;
}

// Compares with exact zero, unlike IsIdentityMatrix: an offset of 1e-7 still keeps two matrices
// from merging, though it does not stop a matrix from counting as an identity.
bool HasOffsets(const MatrixPayload& m) {
  return m.offset[0] != 0.0f || m.offset[1] != 0.0f || m.offset[2] != 0.0f;
}

// One step down the scale doubled, plain, halved. A matrix that is already halved stays so, and
// any encoding outside these three passes through unchanged. AfterDoubling walks the same scale
// upwards.
uint32_t AfterHalving(uint32_t encoding) {
  switch (encoding) {
    case kMatrixPlainAdjustable: return kMatrixHalved;
    case kMatrixDoubled: return kMatrixPlainAdjustable;
    default: return encoding;
  }
}
uint32_t AfterDoubling(uint32_t encoding) {
  switch (encoding) {
    case kMatrixPlainAdjustable: return kMatrixDoubled;
    case kMatrixHalved: return kMatrixPlainAdjustable;
    default: return encoding;
  }
}

// 8-bit XYZ from a table holds 1.0 at half scale; the connection matrix after it doubles.
void DoubleConnectionAfter8Bits(MatrixPayload& m) {
  if (m.inputPrecision == kBits8 && m.connectionMarker == kConnectionMarker) {
    m.encoding = kMatrixDoubled;
  }
}

// ---- FoldDirectRgbGamma ------------------------------------------------------------------

OrxStatus ReplaceWithGammaCurve(Context* context, CurveTablePayload& c, uint16_t inputBits,
                                uint16_t outputBits, uint32_t gamma) {
  // The new table is built before the old one is released, so a failed build leaves the element as
  // it was.
  uint16_t* table = nullptr;
  const OrxStatus status =
      BuildGammaCurveTable(context, inputBits, outputBits, c.channels, gamma, &table);
  if (status != ORX_OK) return status;
  Release(context, c.table);
  SetCurveTable(c, table, inputBits);
  c.outputBits = outputBits;
  return ORX_OK;
}

// The slot before the table is free: the dropped matrix lies between the list's start and it.
OrxStatus InsertGammaCurve(Context* context, ElementList& list, int32_t clutIndex,
                           ElementType type, uint16_t outputBits, uint32_t gamma) {
  // The curve feeds the lookup table, so it needs one channel for each of the table's inputs. As
  // the build comes first, a failure leaves the slot dropped and untouched.
  const uint16_t channels = list.elements[clutIndex].payload.clut.inputs;
  uint16_t* table = nullptr;
  const OrxStatus status =
      BuildGammaCurveTable(context, kBits8, outputBits, channels, gamma, &table);
  if (status != ORX_OK) return status;
  MappingElement& e = list.elements[clutIndex - 1];
  e.type = type;
  // The slot still holds the payload of a dropped element. Clearing it also zeroes the fields not
  // set below, such as xyzOutput, which later passes would otherwise read as a sign of half-scale
  // XYZ.
  std::memset(&e.payload, 0, sizeof e.payload);
  CurveTablePayload& c = e.payload.curves;
  SetCurveTable(c, table, kBits8);
  c.outputBits = outputBits;
  c.channels = channels;
  list.active[clutIndex - 1] = kElementActive;
  return ORX_OK;
}

// ---- MergeAdjacentElements ---------------------------------------------------------------

// The type-1 lookup table in slot index, present or not, or null.
const ClutPayload* Clut8InSlot(const ElementList& list, int32_t index) {
  if (index < 0 || index >= Count(list)) return nullptr;
  const MappingElement& e = list.elements[index];
  return e.type == ElementType::kClut8 ? &e.payload.clut : nullptr;
}

// The output (or input) precision of a 3-channel curve element of type 3 or 4; 0 otherwise.
uint16_t ThreeChannelCurveBits(const MappingElement* e, bool output) {
  if (IsOfType(e, ElementType::kParametricCurves) && e->payload.parametric.channels == 3) {
    return output ? e->payload.parametric.outputBits : e->payload.parametric.inputBits;
  }
  if (IsOfType(e, ElementType::kCurveTables) && e->payload.curves.channels == 3) {
    return output ? e->payload.curves.outputBits : e->payload.curves.inputBits;
  }
  return 0;
}

// second becomes second x first and takes over what first stood for.
void AbsorbMatrix(const MatrixPayload& first, MatrixPayload& second) {
  // Values pass through first and then second, so the product has second on the left. Swapping the
  // factors would apply the two in the wrong order.
  MultiplyMatrix3x3(second.matrix, first.matrix);
  if (first.encoding == kMatrixPlainAdjustable) second.encoding = kMatrixPlainAdjustable;
  if (second.connectionSubtype == 0) second.connectionSubtype = first.connectionSubtype;
  if (first.connectionMarker == kConnectionMarker) second.connectionMarker = kConnectionMarker;
  // The stages know halving and doubling only: two halvings stay one.
  if (first.pendingScale == kHalve) {
    // A halving and a doubling cancel to no scale; a halving joined with none or with another
    // halving gives a halving.
    second.pendingScale = second.pendingScale == kDouble ? kNoScale : kHalve;
  } else if (first.pendingScale == kDouble) {
    second.pendingScale = second.pendingScale == kHalve ? kNoScale : kDouble;
  }
  second.dataVersion = std::max(first.dataVersion, second.dataVersion);
  // The merged matrix reads what first read, while outputPrecision stays that of second, which
  // still feeds the same follower.
  second.inputPrecision = first.inputPrecision;
}

// Goes forward and merges each matrix into its follower, so a run collapses in one pass: with A,
// B, C, B becomes B x A, then C becomes C x B x A. A kMatrixGamut element can absorb a matrix
// before it but is not itself merged forward or dropped here.
void MergeMatrices(Context* context, ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || list.elements[i].type != ElementType::kMatrix) continue;
    MatrixPayload& m = list.elements[i].payload.matrix;
    MappingElement* next = ElementAt(list, NextPresent(list, i));
    const MappingElement* previous = ElementAt(list, PreviousPresent(list, i));
    if (IsMatrix(next)) {
      MatrixPayload& second = next->payload.matrix;
      // The 3x3 product has no place for an offset, so such a pair stays as two elements. The
      // first of them also skips the precision steps below.
      if (HasOffsets(m) || HasOffsets(second)) continue;
      AbsorbMatrix(m, second);
      Drop(context, list, i);
      continue;
    }

    const ClutPayload* after = Clut8InSlot(list, i + 1);
    const ClutPayload* before =
        IsOfType(previous, ElementType::kClut8) ? &previous->payload.clut : nullptr;
    const bool identity = IsIdentityMatrix(m);
    // A pending scale is work still to be done, so such a matrix is never dropped.
    if (m.pendingScale == kHalve || (m.pendingScale != kNoScale && identity)) {
      if (after != nullptr) m.outputPrecision = after->inputBits;
      if (before != nullptr) m.inputPrecision = before->outputBits;
      continue;
    }
    if (!identity) {
      if (after != nullptr) m.outputPrecision = after->inputBits;
      if (before != nullptr) {
        m.inputPrecision = before->outputBits;
        DoubleConnectionAfter8Bits(m);
      }
      continue;
    }

    if (previous == nullptr) {
      Drop(context, list, i);
      continue;
    }
    // An identity between curves of different precisions converts between them.
    const uint16_t a = ThreeChannelCurveBits(previous, true);
    // A difference here keeps the matrix, for example 8 bits out of the previous curve and 11 into
    // the next. ThreeChannelCurveBits gives 0 for a follower that is not a 3-channel curve, so the
    // matrix also stays when such a curve precedes it and something else follows.
    if (a != 0 && a != ThreeChannelCurveBits(next, false)) continue;
    if (after != nullptr) {
      // An identity whose precision disagrees with the table is kept as the converter and given
      // the table's precision; it goes only if they already agree. With outputPrecision 8 and a
      // table reading 16 bits, it becomes 16 and the matrix stays.
      if (m.outputPrecision != after->inputBits) {
        m.outputPrecision = after->inputBits;
      } else {
        Drop(context, list, i);
      }
    } else if (before != nullptr) {
      if (m.inputPrecision != before->outputBits) {
        m.inputPrecision = before->outputBits;
        DoubleConnectionAfter8Bits(m);
      } else {
        Drop(context, list, i);
      }
    } else {
      Drop(context, list, i);
    }
  }
}

// j's channel c read at i's entries of channel c: 2^(i's input bits) entries per channel.
OrxStatus ComposeCurves(Context* context, const CurveTablePayload& first,
                        CurveTablePayload& second, uint16_t** composed) {
  const uint64_t n = EntriesPerChannel(first.inputBits);
  const uint64_t m = EntriesPerChannel(second.inputBits);
  // The result keeps the input width of first, so its size follows n and not the entry count of
  // second. On success the caller owns the block.
  ContextBlock fresh(context, Allocate(context, uint64_t{second.channels} * n * 2));
  if (!fresh) return ORX_ERR_NO_MEMORY;
  const auto* a = static_cast<const uint16_t*>(first.table);
  const auto* b = static_cast<const uint16_t*>(second.table);
  auto* out = fresh.as<uint16_t>();
  for (uint64_t ch = 0; ch < second.channels; ++ch) {
    for (uint64_t k = 0; k < n; ++k) {
      // The caller has matched first's output width to second's input width, so the limit matters
      // only for an entry outside that width: with m = 256, a value of 300 reads entry 255 and not
      // the next channel.
      const uint64_t index = std::min<uint64_t>(a[ch * n + k], m - 1);
      out[ch * n + k] = b[ch * m + index];
    }
  }
  *composed = static_cast<uint16_t*>(fresh.release());
  return ORX_OK;
}

// Composes each pair of neighbouring tables into the later one and goes on from there, so a chain
// can shrink step by step. An error can come after earlier pairs were already merged, and those
// merges stay.
OrxStatus MergeCurveTables(Context* context, ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || list.elements[i].type != ElementType::kCurveTables) continue;
    CurveTablePayload& c = list.elements[i].payload.curves;
    const int32_t j = NextPresent(list, i);
    if (IsOfType(ElementAt(list, j), ElementType::kCurveTables)) {
      CurveTablePayload& second = list.elements[j].payload.curves;
      if (c.outputBits != second.inputBits) {
        // Differing widths are accepted when either table carries XYZ output; the pair then stays
        // as it is. Any other mismatch ends the pass with an error.
        if (c.xyzOutput == 1 || second.xyzOutput == 1) continue;
        return ORX_ERR_UNSUPPORTED_VARIANT;
      }
      // Composing needs the pair to end at the width it began with, as in 8 to 11 followed by 11
      // to 8. The result then has equal input and output widths, so the identity test below can
      // drop it when the loop reaches it. A curve followed by its exact inverse can vanish this
      // way.
      if (c.inputBits == second.outputBits) {
        if (c.channels != second.channels || c.table == nullptr || second.table == nullptr) {
          continue;
        }
        uint16_t* composed = nullptr;
        const OrxStatus status = ComposeCurves(context, c, second, &composed);
        if (status != ORX_OK) return status;
        const uint16_t inputBits = c.inputBits;
        Drop(context, list, i);
        // The old table must live until ComposeCurves has read it, and SetCurveTable overwrites
        // the pointer without freeing, so the release stands between the two.
        Release(context, second.table);
        SetCurveTable(second, composed, inputBits);
        continue;
      }
    }
    if (c.inputBits == c.outputBits && IsIdentityCurves(c)) Drop(context, list, i);
  }
  return ORX_OK;
}

// Makes each matrix write the width that the curve table after it reads. If that table has
// xyzOutput set, a plain matrix is halved too.
void HandCurveInputsToMatrices(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || !IsMatrix(&list.elements[i])) continue;
    const MappingElement* next = ElementAt(list, NextPresent(list, i));
    if (!IsOfType(next, ElementType::kCurveTables) &&
        !IsOfType(next, ElementType::kCurveTablesBits)) {
      continue;
    }
    MatrixPayload& m = list.elements[i].payload.matrix;
    if (next->payload.curves.xyzOutput == 1 && m.encoding == kMatrixPlainAdjustable) {
      m.encoding = kMatrixHalved;
    }
    m.outputPrecision = next->payload.curves.inputBits;
  }
}

// Off the float path a 3-channel curve before a matrix becomes the matrix stage's own curve.
void FoldCurvesIntoMatrices(Context* context, ElementList& list, bool floatPath) {
  // Starts at 1 because a matrix in slot 0 has nothing before it.
  for (int32_t i = 1; i < Count(list); ++i) {
    if (!IsPresent(list, i) || !IsMatrix(&list.elements[i])) continue;
    MatrixPayload& m = list.elements[i].payload.matrix;
    const int32_t k = PreviousPresent(list, i);
    MappingElement* before = ElementAt(list, k);
    if (IsOfType(before, ElementType::kCurveTables)) {
      CurveTablePayload& c = before->payload.curves;
      if (!floatPath && c.channels != 3) continue;
      if (c.xyzOutput == 1 && m.encoding == kMatrixPlainAdjustable) m.encoding = kMatrixDoubled;
      if (floatPath) {
        // On the float path the curve stays a stage of its own, so the matrix reads the curve's
        // output. Otherwise the matrix takes the curve in and reads the curve's input. For an 8 to
        // 11 curve, inputPrecision is 11 in the first case; in the second it is 8, with
        // curvePrecision 11.
        m.inputPrecision = c.outputBits;
        continue;
      }
      // Ownership of the table moves to the matrix: its former table is freed, the pointer is
      // taken over, and the curve's pointer is nulled before Drop, which would otherwise free the
      // table just handed over.
      ReleaseAndClear(context, m.curveTable);
      m.curveTable = static_cast<uint16_t*>(c.table);
      c.table = nullptr;
      m.inputPrecision = c.inputBits;
      m.curvePrecision = c.outputBits;
      Drop(context, list, k);
    } else if (IsOfType(before, ElementType::kParametricCurves)) {
      const ParametricCurvesParams& p = before->payload.parametric;
      if (floatPath) {
        m.inputPrecision = p.outputBits;
        continue;
      }
      if (p.channels != 3) continue;
      // Parametric curves have no table to hand over; their values are copied channel by channel,
      // so a curve with any other channel count stays a separate element.
      for (int c = 0; c < 3; ++c) {
        m.gamma[c] = p.gamma[c];
        m.curveKind[c] = p.curveType[c];
        std::copy(p.params[c], p.params[c] + 6, m.curveParams[c]);
      }
      m.inputPrecision = p.inputBits;
      Drop(context, list, k);
    }
  }
}

// ---- OptimiseElementList -----------------------------------------------------------------

// Only the XYZ readers (XYZ to Lab, XYZ to gray) take the 11-bit values of a table's XYZ
// curves; every other stage after them reads 8 bits.
void ReduceXyzCurvesTo8Bits(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || list.elements[i].type != ElementType::kCurveTables) continue;
    CurveTablePayload& c = list.elements[i].payload.curves;
    const MappingElement* next = ElementAt(list, NextPresent(list, i));
    if (c.xyzOutput != 1 || next == nullptr || next->type == ElementType::kXyzToLab ||
        IsGrayConversion(next, kGrayFromXyz)) {
      continue;
    }
    auto* table = static_cast<uint16_t*>(c.table);
    if (c.outputBits <= kBits8 || table == nullptr) continue;
    // outputBits is above 8 here, so shift is at least 1 and half is well defined. From 11 bits,
    // shift is 3 and half is 4: 1024 becomes 1028 >> 3 = 128, while 2047 would round to 256 and is
    // held at 255.
    const uint32_t shift = std::min<uint32_t>(c.outputBits - kBits8, 32);
    const uint64_t half = uint64_t{1} << (shift - 1);
    const uint64_t total = uint64_t{c.channels} * EntriesPerChannel(c.inputBits);
    for (uint64_t k = 0; k < total; ++k) {
      table[k] = static_cast<uint16_t>(
          std::min<uint64_t>((table[k] + half) >> shift, kLargest8BitValue));
    }
  }
}

// The gray stage gets 11-bit input. A matrix before it also takes one halving step, so a doubled
// one becomes plain; a parametric curve has no encoding to adjust, and only its width changes.
void HalveBeforeXyzToGray(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || !IsGrayConversion(&list.elements[i], kGrayFromXyz)) continue;
    MappingElement* previous = ElementAt(list, PreviousPresent(list, i));
    if (IsMatrix(previous)) {
      previous->payload.matrix.outputPrecision = kBits11;
      previous->payload.matrix.encoding = AfterHalving(previous->payload.matrix.encoding);
    } else if (IsOfType(previous, ElementType::kParametricCurves)) {
      previous->payload.parametric.outputBits = kBits11;
    }
  }
}

// The mirror of HalveBeforeXyzToGray: these stages give 11-bit values at half scale, and a
// following matrix makes up for it with one doubling step.
void DoubleAfterHalfScaleXyz(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    const MappingElement* e = &list.elements[i];
    if (!IsPresent(list, i) ||
        (!IsOfType(e, ElementType::kLabToXyzNorm) && !IsGrayConversion(e, kGrayToXyz))) {
      continue;
    }
    MappingElement* next = ElementAt(list, NextPresent(list, i));
    if (IsMatrix(next)) {
      next->payload.matrix.inputPrecision = kBits11;
      next->payload.matrix.encoding = AfterDoubling(next->payload.matrix.encoding);
    } else if (IsOfType(next, ElementType::kParametricCurves)) {
      next->payload.parametric.inputBits = kBits11;
    }
  }
}

void MeetCurvesBitsAtMatrices(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || list.elements[i].type != ElementType::kCurveTablesBits) continue;
    const CurveTablePayload& c = list.elements[i].payload.curves;
    MappingElement* previous = ElementAt(list, PreviousPresent(list, i));
    if (IsMatrix(previous)) previous->payload.matrix.outputPrecision = c.inputBits;
  }
}

void MeetTablesAtSequenceMatrices(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    const MappingElement* e = &list.elements[i];
    if (!IsPresent(list, i) ||
        (!IsOfType(e, ElementType::kClut8) && !IsOfType(e, ElementType::kClut16))) {
      continue;
    }
    MappingElement* next = ElementAt(list, NextPresent(list, i));
    // Only matrices marked with followsTable take part; others keep the precision and encoding
    // they already have.
    if (!IsMatrix(next) || next->payload.matrix.followsTable == 0) continue;
    MatrixPayload& m = next->payload.matrix;
    m.inputPrecision = e->payload.clut.outputBits;
    if (m.encoding == kMatrixPlainAdjustable) m.encoding = kMatrixDoubled;
  }
}

void MeetMatricesAfterCurvesBits(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || list.elements[i].type != ElementType::kCurveTablesBits) continue;
    const CurveTablePayload& c = list.elements[i].payload.curves;
    MappingElement* next = ElementAt(list, NextPresent(list, i));
    if (!IsMatrix(next)) continue;
    MatrixPayload& m = next->payload.matrix;
    m.inputPrecision = c.outputBits;
    // The same step as AfterDoubling: plain becomes doubled and halved becomes plain, while a
    // matrix already doubled stays doubled.
    if (m.encoding == kMatrixPlainAdjustable) {
      m.encoding = kMatrixDoubled;
    } else if (m.encoding == kMatrixHalved) {
      m.encoding = kMatrixPlainAdjustable;
    }
  }
}

void DropIdentityCurvesBits(Context* context, ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || list.elements[i].type != ElementType::kCurveTablesBits) continue;
    CurveTablePayload& c = list.elements[i].payload.curves;
    const MappingElement* next = ElementAt(list, NextPresent(list, i));
    // A table that changes the width is not a candidate, and one at the end of the list is kept
    // even if it is an identity.
    if (c.inputBits != c.outputBits || next == nullptr) continue;
    if (next->type == ElementType::kCurveTables && next->payload.curves.inputBits != c.outputBits) {
      c.outputBits = next->payload.curves.inputBits;
    } else if (next->type == ElementType::kParametricCurves &&
               next->payload.parametric.inputBits != c.outputBits) {
      c.outputBits = next->payload.parametric.inputBits;
    } else if (IsIdentityCurves(c)) {
      Drop(context, list, i);
    }
  }
}

// Turns the scale collected by AbsorbMatrix into the encoding. pendingScale keeps its value, so a
// second run would apply it again: a doubled matrix with a pending halving becomes plain the first
// time and halved the next.
void FoldPendingScales(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || !IsMatrix(&list.elements[i])) continue;
    MatrixPayload& m = list.elements[i].payload.matrix;
    if (m.pendingScale == kHalve) {
      m.encoding = AfterHalving(m.encoding);
    } else if (m.pendingScale == kDouble) {
      m.encoding = AfterDoubling(m.encoding);
    }
  }
}

// Where two matrices are still neighbours, for instance because of offsets, the reader decides:
// the first writes the width that the second expects.
void MeetMatrixPrecisions(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || !IsMatrix(&list.elements[i])) continue;
    MappingElement* previous = ElementAt(list, PreviousPresent(list, i));
    if (IsMatrix(previous)) {
      previous->payload.matrix.outputPrecision = list.elements[i].payload.matrix.inputPrecision;
    }
  }
}

bool Is8Or11(uint16_t bits) { return bits == kBits8 || bits == kBits11; }

void MeetAdaptationPrecisions(ElementList& list) {
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || list.elements[i].type != ElementType::kCie94Adaptation) continue;
    const MappingElement* previous = ElementAt(list, PreviousPresent(list, i));
    if (IsMatrix(previous) && Is8Or11(previous->payload.matrix.outputPrecision)) {
      list.elements[i].payload.cie94.inputBits = kBits11;
    }
  }
  // On this side both ends are settled together: a following matrix that reads 8 or 11 bits is
  // raised to 11, and the adaptation writes 11. Any other width leaves both alone.
  for (int32_t i = 0; i < Count(list); ++i) {
    if (!IsPresent(list, i) || list.elements[i].type != ElementType::kCie94Adaptation) continue;
    MappingElement* next = ElementAt(list, NextPresent(list, i));
    if (IsMatrix(next) && Is8Or11(next->payload.matrix.inputPrecision)) {
      next->payload.matrix.inputPrecision = kBits11;
      list.elements[i].payload.cie94.outputBits = kBits11;
    }
  }
}

// XYZ at a list end travels as 11-bit values with 1.0 at half scale.
void MeetXyzEnds(ElementList& list) {
  if (list.outputSpace == icc::kSpaceXyz) {
    MappingElement* last = ElementAt(list, PreviousPresent(list, Count(list)));
    if (IsMatrix(last)) {
      last->payload.matrix.outputPrecision = kBits11;
      // Set outright rather than by AfterHalving, whatever the encoding was. This has to come
      // after FoldPendingScales, where a pending doubling would turn halved back into plain.
      last->payload.matrix.encoding = kMatrixHalved;
    }
  }
  if (list.inputSpace == icc::kSpaceXyz) {
    for (int32_t i = 0; i < Count(list); ++i) {
      // The first matrix counts even if other elements stand before it; it gets the precision
      // only, and its encoding stays.
      if (IsPresent(list, i) && IsMatrix(&list.elements[i])) {
        list.elements[i].payload.matrix.inputPrecision = kBits11;
        break;
      }
    }
  }
}

}  // namespace

OrxStatus FoldDirectRgbGamma(Context* context, ElementList* list,
                             const ProfileMapping* const* mappings, uint16_t count,
                             uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  // Checked before the mappings, so a call with several profiles or the kXform11Bit flag succeeds
  // untouched even if mappings is null.
  if (count > 1 || (flags & kXform11Bit) != 0) return ORX_OK;
  if (mappings == nullptr || count == 0 || mappings[0] == nullptr) return ORX_ERR_MISSING_DATA;
  const ProfileMapping& mapping = *mappings[0];
  if (mapping.directRgbFlag == 0) return ORX_OK;
  if (list == nullptr) return ORX_ERR_MISSING_DATA;

  const int32_t first = NextPresent(*list, -1);
  if (first < 0 || list->elements[first].type != ElementType::kMatrix) {
    return ORX_ERR_CANNOT_COMPLETE;
  }
  // The list changes from here on: an error returned below leaves it without its leading matrix.
  Drop(context, *list, first);
  const int32_t next = NextPresent(*list, first);
  if (next < 0) return ORX_ERR_CANNOT_COMPLETE;
  MappingElement& device = list->elements[next];
  CurveTablePayload& c = device.payload.curves;
  const uint32_t gamma = mapping.directRgbGamma;
  switch (device.type) {
    case ElementType::kCurveTables:
      if (!IsSampledIdentityCurves(c)) {
        Drop(context, *list, next);
        return ORX_OK;
      }
      return ReplaceWithGammaCurve(context, c, c.inputBits, c.outputBits, gamma);
    case ElementType::kCurveTablesBits:
      // The input and output widths differ, so a curve is needed even without a gamma. When the
      // old table is no identity, a unit gamma does just the widening from 8 to 11 bits: 255
      // becomes 255 / 256 x 2048 = 2040.
      return ReplaceWithGammaCurve(context, c, kBits8, kBits11,
                                   IsSampledIdentityCurves(c) ? gamma : kUnitGamma);
    case ElementType::kClut8:
      return InsertGammaCurve(context, *list, next, ElementType::kCurveTables, kBits8, gamma);
    case ElementType::kClut16:
      return InsertGammaCurve(context, *list, next, ElementType::kCurveTablesBits, kBits11,
                              gamma);
    default:
      return ORX_ERR_CANNOT_COMPLETE;
  }
}

OrxStatus BuildGammaCurveTable(Context* context, uint16_t inputPrecision,
                               uint16_t outputPrecision, uint16_t channels, uint32_t gamma,
                               uint16_t** table) {
  // Cleared before the checks, so a failing call leaves the caller with null and not an old
  // pointer. On success the caller owns the block and frees it through the context.
  if (table != nullptr) *table = nullptr;
  const float g = static_cast<float>(gamma) / 65536.0f;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (table == nullptr) return ORX_ERR_MISSING_DATA;
  const uint64_t n = EntriesPerChannel(inputPrecision);
  ContextBlock block(context, Allocate(context, uint64_t{2} * channels * n));
  if (!block) return ORX_ERR_NO_MEMORY;
  auto* t = block.as<uint16_t>();
  if (inputPrecision == outputPrecision && gamma == kUnitGamma) {
    for (uint64_t k = 0; k < n; ++k) t[k] = static_cast<uint16_t>(k);
  } else {
    // Scaled by 2^out, not 2^out - 1, so the top input lands just below the top value.
    const double inScale = std::ldexp(1.0, inputPrecision);
    const double outScale = std::ldexp(1.0, outputPrecision);
    // With a gamma below 1, rounding can pass the top value: for 8 to 8 bits and gamma 0.25, entry
    // 255 comes to 256 and is held at 255. The 16-bit limit keeps the cast in range for wider
    // outputs.
    const double largest = std::min(outScale - 1.0, double{UINT16_MAX});
    for (uint64_t k = 0; k < n; ++k) {
      const double v =
          std::trunc(std::pow(static_cast<double>(k) / inScale, static_cast<double>(g)) *
                         outScale + 0.5);
      t[k] = static_cast<uint16_t>(std::min(v, largest));
    }
  }
  // The channels lie one after another, each n entries long, and share one curve, so channel 0 is
  // computed once and copied.
  for (uint64_t ch = 1; ch < channels; ++ch) std::copy(t, t + n, t + ch * n);
  *table = static_cast<uint16_t*>(block.release());
  return ORX_OK;
}

OrxStatus MergeAdjacentElements(Context* context, ElementList* list, uint32_t flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr) return ORX_ERR_MISSING_DATA;
  // The order matters. Dropping an identity matrix can make two curve tables neighbours, which
  // MergeCurveTables then composes. Matrices must take the width of the curve after them before
  // FoldCurvesIntoMatrices removes it: in matrix, curve, matrix, the second matrix absorbs the
  // curve and the first could no longer read its inputBits.
  MergeMatrices(context, *list);
  const OrxStatus status = MergeCurveTables(context, *list);
  if (status != ORX_OK) return status;
  HandCurveInputsToMatrices(*list);
  if (list->count >= 2) FoldCurvesIntoMatrices(context, *list, (flags & kXformFloat) != 0);
  return ORX_OK;
}

OrxStatus OptimiseElementList(Context* context, ElementList* list) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr) return ORX_OK;
  // Later passes build on earlier ones. The passes that read widths from kCurveTablesBits elements
  // run before DropIdentityCurvesBits can remove them, and MeetMatrixPrecisions runs after it, so
  // it also sees matrices that became neighbours through the drop. MeetXyzEnds comes last and has
  // the final say on the list's ends.
  ReduceXyzCurvesTo8Bits(*list);
  HalveBeforeXyzToGray(*list);
  DoubleAfterHalfScaleXyz(*list);
  MeetCurvesBitsAtMatrices(*list);
  MeetTablesAtSequenceMatrices(*list);
  MeetMatricesAfterCurvesBits(*list);
  DropIdentityCurvesBits(context, *list);
  FoldPendingScales(*list);
  MeetMatrixPrecisions(*list);
  MeetAdaptationPrecisions(*list);
  MeetXyzEnds(*list);
  return ORX_OK;
}

}  // namespace orx
