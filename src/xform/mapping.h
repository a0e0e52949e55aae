// A profile mapping: one open profile used in one direction with one rendering intent, the
// unit from which transforms are chained. It records where the direction's data lies (a table
// tag, the matrix and curve tags, the gray curve or a private sequence) and the spaces of its
// two sides; the element builders read the data later through its view.
#ifndef ORX_XFORM_MAPPING_H
#define ORX_XFORM_MAPPING_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/byte_view.h"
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

// Where ChooseMappingSource finds a direction's data.
enum MappingSource : uint32_t {
  kSourceMatrixTrc = 1,
  kSourceLut = 2,
  kSourceGrayCurve = 3,
  kSourceMatrixTrcGamut = 4,
};

// Owns a mapping from ORX_GetMappingFromProfile until released.
inline void DisposeHeldMapping(Context* context, ProfileMapping* mapping) {
  (void)ORX_DisposeMapping(context, mapping);
}
using MappingHolder = ContextHolder<ProfileMapping, DisposeHeldMapping>;

// The override flag of a table that a private sequence replaces.
inline constexpr uint32_t kSequenceOverride = 0xFFFFFFFFu;

// The spaces of the two sides of a direction, from the header's class, colour space and
// connection space.
OrxStatus GetMappingColorSpaces(Context* context, ProfileRecord* profile, uint32_t direction,
                                uint32_t* inputSpace, uint32_t* outputSpace);

// The table tag of a direction (2 to 5) and table intent index (0 to 2), falling back to the
// intent-0 tag; or, when the private information (empty when the profile has none) names a
// sequence for it, that id with the override flag kSequenceOverride.
OrxStatus FindLutTag(Context* context, ProfileRecord* profile, ByteView privateInfo,
                     uint32_t direction, uint32_t tableIntentIndex, uint32_t* signature,
                     uint32_t* overrideFlag);

// The colorant and tone-curve tags of a matrix/TRC profile are all there.
OrxStatus CheckMatrixTrcTags(Context* context, ProfileRecord* profile);

// Every 'A2Bx' table takes, and every 'B2Ax' table gives, the channels of the profile's colour
// space, and each gives or takes those of its connection space (a link's output space); else
// ORX_ERR_BAD_PROFILE.
OrxStatus CheckLutChannelCounts(Context* context, ProfileRecord* profile);

// The profile's kind and the source of one direction and table intent (1 to 3): a table tag or
// an overriding sequence id in *signature (0 for the other sources) and a MappingSource.
OrxStatus ChooseMappingSource(Context* context, ProfileRecord* profile, uint32_t* kind,
                              uint32_t direction, uint32_t tableIntent, uint32_t* signature,
                              uint32_t* overrideFlag, uint32_t* source);

}  // namespace orx

#endif  // ORX_XFORM_MAPPING_H
