// A profile mapping: one open profile used in one direction with one rendering intent, the
// unit from which transforms are chained. It records where the direction's data lies (a table
// tag, the matrix and curve tags, the gray curve or a private sequence) and the spaces of its
// two sides; the element builders read the data later through its view.
#ifndef ORX_XFORM_MAPPING_H
#define ORX_XFORM_MAPPING_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/profile.h"
#include "xform/xform_api.h"

namespace orx {

// Methods: where a mapping's data comes from.
enum MappingMethod : uint32_t {
  kMethodMatrixTrc = 0,
  kMethodLut = 1,
  kMethodPrivateSequence = 9,
  kMethodGrayCurve = 18,
  kMethodMatrixTrcGamut = 22,
};

// The one-channel output of a gamut check.
inline constexpr uint32_t kGamutCheckSpace = 0xFF000001u;

}  // namespace orx

// Named by the exported interface (xform_api.h), so outside the namespace.
struct ProfileMapping {
  uint32_t direction;  // as the caller passed it, 1 to 5
  uint32_t method;     // MappingMethod
  uint32_t sequenceId;  // the private sequence that replaces the tag, or 0
  uint32_t mappingMode;
  uint32_t inputSpace;
  uint32_t outputSpace;
  uint32_t tableIntent;  // 1 to 3
  ProfileRecord* profile;  // not owned; stays open while the mapping is used
  uint32_t privateFlagValue;  // 2 sets transform flag 8, 1 clears it, 0 leaves it
  uint32_t tagSignature;  // of the table (method 1), the sequence id (method 9), else 0
  uint32_t reverseSourceKind;
  uint32_t reverseSourceSignature;
  uint32_t profileKind;  // ProfileKind
  uint32_t privateVersion;
  uint32_t directRgbGamma;  // unsigned 16.16
  uint32_t directRgbFlag;
  uint16_t intent;  // as the caller passed it, 1 to 4
};

namespace orx {

// The seven words of a mapping that every appender and table reader receives by value.
struct MappingView {
  uint32_t direction;
  uint32_t tableIntent;
  uint32_t tagSignature;  // or sequence id
  uint32_t method;
  uint32_t directRgbFlag;
  uint32_t directRgbGamma;
  uint32_t privateVersion;
};

inline MappingView ViewOf(const ProfileMapping& m) {
  return {m.direction,     m.tableIntent,    m.tagSignature,  m.method,
          m.directRgbFlag, m.directRgbGamma, m.privateVersion};
}

}  // namespace orx

#endif  // ORX_XFORM_MAPPING_H
