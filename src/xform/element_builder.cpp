// Element lists from chains of profile mappings.
#include "xform/element_builder.h"

#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"
#include "xform/connection_join.h"
#include "xform/lut_elements.h"
#include "xform/matrix_trc_elements.h"
#include "xform/sequence_elements.h"
#include "xform/white_points.h"
#include "record/xform.h"

namespace orx {

namespace {

// The neutral tail that replaces the last mapping's own elements in a nested list.
struct NeutralTail {
  ContextBlock* curve;  // handed to the tail appender, which frees it when it fails
  uint16_t entries;
  uint16_t bytesPerEntry;
};

// The direct-RGB shortcut has put, in place of the mapping after this one, a private sequence
// that reads the device RGB itself.
bool LeftOut(const ProfileMapping* const* mappings, uint16_t count, uint32_t i) {
  return i + 1u < count && mappings[i]->inputSpace == icc::kSpaceRgb &&
         mappings[i + 1]->inputSpace == icc::kSpaceRgb;
}

// A link that meets the chain by its output side would have to run through its reverse
// table, which no mapping records.
bool ReversedLink(const ProfileMapping& m, uint32_t previousOutput) {
  return m.profileKind == kKindLink && m.inputSpace != previousOutput &&
         m.outputSpace == previousOutput;
}

bool KnownMethod(uint32_t method) {
  return method == kMethodMatrixTrc || method == kMethodLut || method == kMethodPrivateSequence ||
         method == kMethodGrayCurve || method == kMethodMatrixTrcGamut;
}

// What the mapping before a join brings to it.
struct PreviousSide {
  uint32_t space = 0;
  float white[3] = {};
  ViewingConditions conditions = kDefaultViewingConditions;
  uint32_t method = kMethodMatrixTrc;
  ProfileRecord* profile = nullptr;
};

OrxStatus Build(Context* context, ElementList** out, const ProfileMapping* const* mappings,
                uint16_t count, uint32_t flags, const NeutralTail* tail) {
  if (out != nullptr) *out = nullptr;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (count == 0) return ORX_ERR_NO_XFORM;
  if (out == nullptr || mappings == nullptr) return ORX_ERR_BAD_ARGUMENT;
  for (uint32_t i = 0; i < count; ++i) {
    if (mappings[i] == nullptr) return ORX_ERR_BAD_ARGUMENT;
  }
  uint32_t previousOutput = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (LeftOut(mappings, count, i)) continue;
    if (previousOutput != 0 && ReversedLink(*mappings[i], previousOutput)) {
      return ORX_ERR_UNSUPPORTED_VARIANT;
    }
    previousOutput = mappings[i]->outputSpace;
  }

  ElementListHolder list(context, NewElementList(context));
  if (!list) return ORX_ERR_NO_MEMORY;

  uint32_t privateFlagValue = mappings[0]->privateFlagValue;
  uint16_t largest = 0;
  for (uint32_t i = 1; i < count; ++i) {
    const ProfileMapping& m = *mappings[i];
    if (m.privateFlagValue != 0) privateFlagValue = m.privateFlagValue;
    // A nested list still runs through every mapping but the last, which its tail replaces:
    // an n-ink proofing target between needs the wide records as much as in the main list.
    if (tail != nullptr && i + 1u == count) continue;
    uint16_t channels = 0;
    if (m.direction == kConnectionToDevice) channels = GetColorSpaceChannelCount(m.outputSpace);
    if (m.direction == kDeviceToConnection) channels = GetColorSpaceChannelCount(m.inputSpace);
    if (channels > largest) largest = channels;
  }
  // A mapping that ends on a device hands the next its channels too: a chain that starts from
  // the connection space to an n-ink device carries n channels between its first two mappings.
  // Only a side of 5 or more channels counts here, the one case that needs the wide records.
  for (uint32_t i = 0; i + 1u < count; ++i) {
    const uint16_t channels = GetColorSpaceChannelCount(mappings[i]->outputSpace);
    if (channels != kNoChannelCount && channels >= 5 && channels > largest) largest = channels;
  }
  if (privateFlagValue == 2) flags |= kXformPrivateWhites;
  if (privateFlagValue == 1) flags &= ~uint32_t{kXformPrivateWhites};

  PreviousSide previous;
  previous.profile = mappings[0]->profile;
  uint32_t lastDirection = 0;
  int32_t index = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (LeftOut(mappings, count, i)) continue;
    const ProfileMapping& m = *mappings[i];
    const MappingView view = ViewOf(m);
    if (!KnownMethod(m.method)) return ORX_ERR_UNSUPPORTED_VARIANT;
    const uint32_t tableBased =
        m.method == kMethodLut || m.method == kMethodPrivateSequence ? 1 : 0;

    bool joined = false;
    if (previous.space != 0 && m.direction != kDeviceToConnection) {
      float white[3];
      ViewingConditions conditions;
      OrxStatus status = GetViewingConditions(context, tableBased, m.profile, m.inputSpace, white,
                                              &conditions, flags);
      if (status != ORX_OK) return status;
      const bool last = i + 1u == count;
      const uint32_t joinTo = tail != nullptr && last ? icc::kSpaceLab : m.inputSpace;
      status = AppendPcsConnectionElements(list.get(), &index, previous.space, joinTo,
                                           previous.white, white, &previous.conditions, &conditions,
                                           previous.method, m.method, flags);
      if (status != ORX_OK) return status;
      AdoptElements(list.get(), index);
      joined = last;
    }

    OrxStatus status;
    if (tail != nullptr && joined) {
      status = AppendNeutralTailElements(context, list.get(), &index, m.profile, view, flags,
                                         m.inputSpace, m.outputSpace, tail->curve->release(),
                                         tail->entries, tail->bytesPerEntry);
    } else {
      status = AppendMappingOwnElements(context, list.get(), &index, m, flags, previous.profile,
                                        MatrixTrcForm::kTransform);
    }
    if (status != ORX_OK) return status;
    AdoptElements(list.get(), index);

    status = GetViewingConditions(context, tableBased, m.profile, m.outputSpace, previous.white,
                                  &previous.conditions, flags);
    if (status != ORX_OK) return status;
    previous.space = m.outputSpace;
    previous.method = m.method;
    previous.profile = m.profile;
    lastDirection = m.direction;
  }

  list->inputSpace = mappings[0]->inputSpace;
  list->outputSpace = previous.space;
  list->lastDirection = lastDirection;
  list->privateFlagValue = privateFlagValue;
  list->largestChannelCount = largest;
  *out = list.release();
  return ORX_OK;
}

}  // namespace

OrxStatus AppendMappingOwnElements(Context* context, ElementList* list, int32_t* index,
                                   const ProfileMapping& m, uint32_t flags,
                                   ProfileRecord* previousProfile, MatrixTrcForm form) {
  const MappingView view = ViewOf(m);
  const bool postScript = form == MatrixTrcForm::kPostScript;
  switch (m.method) {
    case kMethodMatrixTrc:
      if (postScript) {
        return AppendMatrixTrcElementsPs(context, list, index, m.profile, view, flags);
      }
      // A subtype left in the slot would turn the mapping's matrix into a preset one.
      if (*index >= 0 && *index < kMaxElements) {
        list->elements[*index].payload.matrix.connectionSubtype = 0;
      }
      return AppendMatrixTrcElements(context, list, index, m.profile, view, flags, nullptr, nullptr,
                                     0, nullptr);
    case kMethodLut:
      return AppendLutElements(context, list, index, m.profile, view,
                               m.outputSpace == icc::kSpaceXyz ? 1 : 0,
                               m.inputSpace == icc::kSpaceXyz ? 1 : 0);
    case kMethodPrivateSequence:
      return AppendPrivateSequenceElements(context, list, index, m.profile, view, previousProfile,
                                           m.sequenceId);
    case kMethodGrayCurve:
      return AppendGrayTrcElements(context, list, index, m.profile, view, flags, m.inputSpace,
                                   m.outputSpace);
    case kMethodMatrixTrcGamut:
      if (postScript) return ORX_ERR_UNSUPPORTED_VARIANT;
      return AppendMatrixTrcGamutElements(context, list, index, m.profile, view, flags);
    default:
      return ORX_ERR_UNSUPPORTED_VARIANT;
  }
}

void AdoptElements(ElementList* list, int32_t index) {
  for (int32_t i = list->count; i < index; ++i) list->active[i] = kElementActive;
  list->count = static_cast<uint16_t>(index);
}

OrxStatus BuildElementList(Context* context, ElementList** out,
                           const ProfileMapping* const* mappings, uint16_t count, uint32_t flags) {
  return Build(context, out, mappings, count, flags, nullptr);
}

OrxStatus BuildNeutralElementList(Context* context, ElementList** out,
                                  const ProfileMapping* const* mappings, uint16_t count,
                                  uint32_t flags, void* neutralCurve, uint32_t entries,
                                  uint16_t bytesPerEntry) {
  // Freed on every exit unless the tail appender takes it; a last mapping that gets no
  // neutral tail leaves it unused.
  ContextBlock curve(context, neutralCurve);
  const NeutralTail tail = {&curve, static_cast<uint16_t>(entries), bytesPerEntry};
  return Build(context, out, mappings, count, flags, &tail);
}

}  // namespace orx
