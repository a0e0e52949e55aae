// The curve sets of 'mAB ' and 'mBA ' bodies: runs of 'curv' or 'para' curves, the first
// curve's type deciding for the whole set. Walked once here for the converter and the loader.
#ifndef ORX_PROFILE_LUT_LAYOUT_H
#define ORX_PROFILE_LUT_LAYOUT_H

#include <cstdint>

#include "profile/byte_view.h"
#include "profile/icc_layout.h"

namespace orx::icc {

// 'mft1' and 'mft2' heads, up to their input tables.
inline constexpr uint32_t kLut8HeadSize = 48;
inline constexpr uint32_t kLut16HeadSize = 52;
// 'mAB ' and 'mBA ': channel counts at 8 and 9, the offsets of the five elements from 12.
inline constexpr uint32_t kLutABOffsets = 12;
inline constexpr uint32_t kLutABHeadSize = 32;
inline constexpr uint32_t kLutABMatrixSize = 48;  // 3x3 and 3 offsets, s15Fixed16
// A version 4 grid: 16 grid-point bytes, the precision byte (1 or 2), 3 reserved.
inline constexpr uint32_t kClutHeadSize = 20;
inline constexpr uint32_t kClutPrecisionOffset = 16;

// One curve of a set as its head gives it.
struct SetCurve {
  uint64_t offset = 0;    // of its type word
  bool headFits = false;  // the kCurveHeadSize bytes of its head lie inside the view
  uint32_t count = 0;     // 'curv': entries; 'para': the function type; 0 without a head
};

// Finds the curves of one set in turn; the caller measures each and skips past it. A 'curv'
// curve not found where the previous one ended is looked for once more behind the padding
// that would bring the previous one to a word boundary (4 bytes when it already ends on one).
// 'para' curves follow each other without padding and without a type test of their own.
class CurveSetWalk {
 public:
  enum class Found { kCurve, kPastEnd, kNoCurve };

  // bigEndian: the view's numbers are in file order. eitherOrder: type words count in both
  // orders, as a converter going either way meets them.
  CurveSetWalk(ByteView body, uint64_t offset, bool bigEndian, bool eitherOrder = false)
      : body_(body), position_(offset), bigEndian_(bigEndian), eitherOrder_(eitherOrder) {
    if (IsType(offset, kTypeParametric)) {
      type_ = kTypeParametric;
    } else if (IsType(offset, kTypeCurve)) {
      type_ = kTypeCurve;
    }
  }

  // kTypeCurve or kTypeParametric; 0 when the first word names neither or lies past the end.
  uint32_t type() const { return type_; }
  uint64_t position() const { return position_; }

  Found Next(SetCurve* curve) {
    *curve = SetCurve{};
    if (!body_.Has(position_, 4)) return Found::kPastEnd;
    if (type_ == 0) return Found::kNoCurve;
    if (type_ == kTypeCurve && !IsType(position_, kTypeCurve)) {
      position_ += 4 - previous_ % 4;
      if (!body_.Has(position_, 4)) return Found::kPastEnd;
      if (!IsType(position_, kTypeCurve)) return Found::kNoCurve;
    }
    curve->offset = position_;
    curve->headFits = body_.Has(position_, kCurveHeadSize);
    if (curve->headFits) {
      curve->count = type_ == kTypeCurve ? Number32(position_ + 8) : Number16(position_ + 8);
    }
    return Found::kCurve;
  }

  // Past the curve Next found, which takes `length` bytes.
  void Skip(uint64_t length) {
    previous_ = length;
    position_ += length;
  }

 private:
  uint32_t Number32(uint64_t at) const {
    return bigEndian_ ? body_.Big32Or0(at) : body_.Native32Or0(at);
  }
  uint16_t Number16(uint64_t at) const {
    return bigEndian_ ? body_.Big16Or0(at) : body_.Native16Or0(at);
  }
  bool IsType(uint64_t at, uint32_t type) const {
    if (!body_.Has(at, 4)) return false;
    if (!eitherOrder_) return Number32(at) == type;
    const uint32_t raw = body_.Native32Or0(at);
    return raw == type || raw == __builtin_bswap32(type);
  }

  ByteView body_;
  uint64_t position_;
  uint64_t previous_ = 0;
  uint32_t type_ = 0;
  bool bigEndian_;
  bool eitherOrder_;
};

// A curve set measured whole: every curve must be found and lie inside the view.
enum class CurveSetFit { kFits, kTooShort, kNoCurve };
struct CurveSetMeasure {
  CurveSetFit fit = CurveSetFit::kFits;
  uint64_t length = 0;  // from the set's offset to the end of its last curve, when it fits
};

// parameterCount gives the parameters of a 'para' function type; readers differ on types
// they do not know, so the caller chooses.
inline CurveSetMeasure MeasureCurveSet(ByteView body, uint64_t offset, uint32_t count,
                                       bool bigEndian, uint64_t (*parameterCount)(uint32_t)) {
  CurveSetMeasure m;
  if (count == 0) return m;
  CurveSetWalk set(body, offset, bigEndian);
  if (!body.Has(offset, 4)) {
    m.fit = CurveSetFit::kTooShort;
    return m;
  }
  if (set.type() == 0) {
    m.fit = CurveSetFit::kNoCurve;
    return m;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SetCurve c;
    const CurveSetWalk::Found found = set.Next(&c);
    if (found != CurveSetWalk::Found::kCurve || !c.headFits) {
      m.fit = found == CurveSetWalk::Found::kNoCurve ? CurveSetFit::kNoCurve
                                                     : CurveSetFit::kTooShort;
      return m;
    }
    const uint64_t data = set.type() == kTypeCurve ? 2 * uint64_t{c.count}
                                                   : 4 * parameterCount(c.count);
    const uint64_t length = kCurveHeadSize + data;
    if (!body.Has(c.offset, length)) {
      m.fit = CurveSetFit::kTooShort;
      return m;
    }
    set.Skip(length);
  }
  m.length = set.position() - offset;
  return m;
}

}  // namespace orx::icc

#endif  // ORX_PROFILE_LUT_LAYOUT_H
