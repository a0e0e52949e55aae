// The element list of a profile's mapping for PostScript: the chain the compiler would install,
// ending (colour space arrays) or starting (rendering dictionaries) at the D50 connection space,
// and the choice between plain procedures and a sampled table.
#include <cmath>

#include "export/ps2.h"
#include "profile/icc_layout.h"
#include "profile/profile.h"
#include "profile/tag_loaders.h"
#include "xform/connection_join.h"
#include "xform/element_builder.h"
#include "xform/element_merge.h"
#include "xform/element_prepare.h"
#include "xform/white_points.h"

namespace orx {

namespace {

// Turns one profile and intent into the element list PostScript is written from, and decides
// whether plain procedures can express it. PreparePSElementList gets the mapping, collects flags,
// and raises needA or needB where a table is required. That choice fixes the connection space, Lab
// for a table and XYZ for procedures, so it must come before the chain is built. BuildList then
// appends the elements, with inWhite carrying the white from one join to the next, and the result
// is prepared, merged and optimised.
constexpr uint32_t kPrivateRecordSize = 300;
constexpr uint32_t kVersionWord = 1;
constexpr uint32_t kFlagWordsFrom = 0x01050000;
constexpr uint32_t kDeviceToConnectionWords = 15;  // one per table intent
// Follows the three words above: 15 to 17 lead to the connection space, 18 to 20 lead away from
// it.
constexpr uint32_t kConnectionToDeviceWords = 18;
constexpr uint32_t kWord11Bit = 0x10;
constexpr uint32_t kWordDenseGrid = 0x20;

constexpr uint32_t kNeedSet = 0xFFFFFFFFu;
// Whites this far (summed over X, Y, Z on the 0 to 100 scale) from D50 need an adaptation
// that procedures can write.
constexpr float kNearD50 = 3.0f;
constexpr uint32_t kAdaptVonKries = 1;
constexpr uint32_t kAdaptBradford = 2;
constexpr uint32_t kAdaptCie94 = 3;

// Takes a word index, not a byte offset: index 17 starts at byte 68. The 300-byte record holds
// indices 0 to 74.
uint32_t Word(const uint8_t* record, uint32_t index) {
  return ByteView(record, kPrivateRecordSize).Native32Or0(uint64_t{index} * 4);
}


// Walks the mappings in order, joining a connection-space input to what came before and then
// appending the mapping's own elements. inWhite is both input and output: after each mapping it
// holds the white of that mapping's output side, from which the next join or the closing one
// starts.
OrxStatus BuildList(Context* context, ElementList* list, const ProfileMapping* const* mappings,
                    uint16_t count, uint32_t flags, float inWhite[3], const float outWhite[3],
                    uint32_t inSpace, uint32_t outSpace) {
  list->inputSpace = inSpace != 0 ? inSpace : (count > 0 ? mappings[0]->inputSpace : 0);
  uint32_t previousSpace = inSpace;
  ViewingConditions previousConditions = kDefaultViewingConditions;
  if (inSpace != 0) previousConditions = {};
  uint32_t previousMethod = kMethodMatrixTrc;
  ProfileRecord* previousProfile = count > 0 ? mappings[0]->profile : nullptr;
  uint32_t lastDirection = kDeviceToConnection;
  int32_t index = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (mappings[i] == nullptr) return ORX_ERR_BAD_ARGUMENT;
    ProfileMapping m = *mappings[i];
    // A link that fits only in reverse is turned round, in the local copy m: with previousSpace
    // CMYK, a link from RGB to CMYK runs as CMYK to RGB and takes its data from the reverse
    // source.
    if (m.profileKind == kKindLink && m.inputSpace != previousSpace &&
        m.outputSpace == previousSpace) {
      const uint32_t s = m.inputSpace;
      m.inputSpace = m.outputSpace;
      m.outputSpace = s;
      if (m.reverseSourceKind != 0) {
        m.method = kMethodPrivateSequence;
        m.sequenceId = m.reverseSourceKind;
      } else {
        m.method = kMethodLut;
        m.tagSignature = m.reverseSourceSignature;
      }
    }
    if (m.method != kMethodMatrixTrc && m.method != kMethodLut &&
        m.method != kMethodPrivateSequence && m.method != kMethodGrayCurve) {
      return ORX_ERR_UNSUPPORTED_VARIANT;
    }
    const uint32_t tableBased =
        m.method == kMethodLut || m.method == kMethodPrivateSequence ? 1 : 0;
    // With inSpace 0 the first mapping has nothing before it and gets no join, as for colour space
    // arrays. For rendering dictionaries the first join runs from the given connection space to
    // the mapping's input.
    if (m.direction != kDeviceToConnection && previousSpace != 0) {
      float white[3];
      ViewingConditions conditions;
      OrxStatus status = GetViewingConditions(context, tableBased, m.profile, m.inputSpace, white,
                                              &conditions, flags);
      if (status != ORX_OK) return status;
      status = AppendPcsConnectionElements(list, &index, previousSpace, m.inputSpace, inWhite,
                                           white, &previousConditions, &conditions, previousMethod,
                                           m.method, flags);
      if (status != ORX_OK) return status;
      AdoptElements(list, index);
    }
    OrxStatus status = AppendMappingOwnElements(context, list, &index, m, flags, previousProfile,
                                                MatrixTrcForm::kPostScript);
    if (status != ORX_OK) return status;
    AdoptElements(list, index);
    previousSpace = m.outputSpace;
    // Must follow the join above, which still needs the previous white and conditions that this
    // overwrites.
    status = GetViewingConditions(context, tableBased, m.profile, m.outputSpace, inWhite,
                                  &previousConditions, flags);
    if (status != ORX_OK) return status;
    previousMethod = m.method;
    previousProfile = m.profile;
    lastDirection = m.direction;
  }
  // The closing join has no mapping on its far side, hence the empty conditions and method 0.
  if (outSpace != 0) {
    ViewingConditions none{};
    const OrxStatus status =
        AppendPcsConnectionElements(list, &index, previousSpace, outSpace, inWhite, outWhite,
                                    &previousConditions, &none, previousMethod, 0, flags);
    if (status != ORX_OK) return status;
    AdoptElements(list, index);
    list->outputSpace = outSpace;
  } else {
    list->outputSpace = previousSpace;
  }
  list->lastDirection = lastDirection;
  list->privateFlagValue = (flags & kXformPrivateWhites) != 0 ? 2 : 1;
  return ORX_OK;
}

}  // namespace

OrxStatus AppendPSMappingElements(Context* context, ElementList** list,
                                  const ProfileMapping* const* mappings, uint16_t count,
                                  uint32_t flags, float inWhite[3], const float outWhite[3],
                                  uint32_t inSpace, uint32_t outSpace) {
  if (list == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *list = nullptr;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (count > 0 && mappings == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ElementListHolder built(context, NewElementList(context));
  if (!built) return ORX_ERR_NO_MEMORY;
  const OrxStatus status =
      BuildList(context, built.get(), mappings, count, flags, inWhite, outWhite, inSpace, outSpace);
  if (status != ORX_OK) return status;
  *list = built.release();
  return ORX_OK;
}

// needA, needB and flags are added to, not reset, so the caller must set them to 0 first; a need
// already non-zero forces the Lab path. *list is set only on full success.
OrxStatus PreparePSElementList(Context* context, ProfileRecord* profile, uint16_t intent,
                               ElementList** list, uint32_t direction, uint32_t* needA,
                               uint32_t* needB, uint32_t* flags) {
  // Only the connection side gets a real white below. For colour space arrays BuildList replaces
  // inWhite before its closing join reads it; for rendering dictionaries outSpace is 0, so
  // outWhite goes unread.
  float inWhite[3] = {-1.0f, -1.0f, -1.0f};
  float outWhite[3] = {-1.0f, -1.0f, -1.0f};
  if (list != nullptr) *list = nullptr;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr || needA == nullptr || needB == nullptr || flags == nullptr ||
      (direction != kPsColorSpace && direction != kPsColorRendering)) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  const bool toConnection = direction == kPsColorSpace;
  ProfileMapping* raw = nullptr;
  OrxStatus status = ORX_GetMappingFromProfile(
      context, profile, toConnection ? kDeviceToConnection : kConnectionToDevice, intent, &raw);
  if (status != ORX_OK) return status;
  MappingHolder mapping(context, raw);
  const ProfileMapping& m = *mapping.get();

  {
    ContextBlock record(context, Allocate(context, kPrivateRecordSize));
    if (!record) return ORX_ERR_NO_MEMORY;
    uint32_t size = kPrivateRecordSize;
    const uint8_t* words = record.as<uint8_t>();
    // The private record is optional: when it can't be read or its version word is too low, the
    // flags stay as they were and no error results.
    if (ORX_GetPrivateInfo(context, profile, record.get(), &size) == ORX_OK &&
        Word(words, kVersionWord) >= kFlagWordsFrom) {
      // Table intents 1 to 3 select offsets 0 to 2, and other values fall back to the first word.
      // Intent 3 towards the connection space reads word 15 + 2 = 17.
      const uint32_t t = m.tableIntent >= 1 && m.tableIntent <= 3 ? m.tableIntent - 1 : 0;
      const uint32_t w =
          Word(words, (toConnection ? kDeviceToConnectionWords : kConnectionToDeviceWords) + t);
      if ((w & kWordDenseGrid) != 0) *flags |= kXformDenseGrid;
      if ((w & kWord11Bit) != 0) *flags |= kXform11Bit;
    }
  }
  // A mapping value of 1 or 2 overrides the caller's flag, and other values leave it alone. Gray
  // mappings are not consulted.
  if (m.method != kMethodGrayCurve) {
    if (m.privateFlagValue == 2) *flags |= kXformPrivateWhites;
    if (m.privateFlagValue == 1) *flags &= ~uint32_t{kXformPrivateWhites};
  }

  const uint32_t connection = toConnection ? m.outputSpace : m.inputSpace;
  switch (m.method) {
    case kMethodMatrixTrc:
      if (connection != icc::kSpaceXyz) {
        *needB = kNeedSet;
        break;
      }
      {
        uint32_t size = 0;
        // The null buffer asks only whether the record exists. This comes after the mapping's own
        // flag, so a missing record turns private whites on even where the mapping turned them
        // off.
        if (ORX_GetPrivateInfo(context, profile, nullptr, &size) == ORX_ERR_TAG_NOT_FOUND) {
          *flags |= kXformPrivateWhites;
        }
      }
      if ((*flags & kXformPrivateWhites) != 0) {
        float white[3];
        ViewingConditions conditions;
        status =
            GetViewingConditions(context, 0, profile, icc::kSpaceXyz, white, &conditions, *flags);
        if (status != ORX_OK) return status;
        // With D50 at 96.42, 100, 82.49, a white of 95.05, 100, 108.88 gives 1.37 + 0 + 26.39 =
        // 27.76, so only von Kries or Bradford avoids the table.
        const float d = std::fabs(white[0] - kPsD50[0]) + std::fabs(white[1] - kPsD50[1]) +
                        std::fabs(white[2] - kPsD50[2]);
        const uint32_t method = conditions.adaptationMethod;
        if (d < kNearD50) {
          // Close to D50, methods up to CIE94 stay with procedures, except CIE94 in appearance
          // mode 1.
          if ((method == kAdaptCie94 && conditions.appearanceMode == 1) || method > kAdaptCie94) {
            *needB = kNeedSet;
          }
        } else if (method != kAdaptVonKries && method != kAdaptBradford) {
          *needB = kNeedSet;
        }
      }
      break;
    case kMethodLut:
      *needB = kNeedSet;
      break;
    case kMethodPrivateSequence:
      *needA = kNeedSet;
      break;
    case kMethodGrayCurve:
      if (connection != icc::kSpaceXyz) return ORX_ERR_NOT_SUPPORTED;
      break;
    default:
      return ORX_ERR_DIRECTION;
  }

  const bool sampled = *needA != 0 || *needB != 0;
  const uint32_t connectionSpace = sampled ? icc::kSpaceLab : icc::kSpaceXyz;
  uint32_t inSpace = 0;
  uint32_t outSpace = 0;
  if (toConnection) {
    outSpace = connectionSpace;
    for (int i = 0; i < 3; ++i) outWhite[i] = kPsD50[i];
  } else {
    inSpace = connectionSpace;
    for (int i = 0; i < 3; ++i) inWhite[i] = kPsD50[i];
  }
  const ProfileMapping* chain[1] = {&m};
  ElementList* built = nullptr;
  status = AppendPSMappingElements(context, &built, chain, 1, *flags, inWhite, outWhite, inSpace,
                                   outSpace);
  if (status != ORX_OK) return status;
  ElementListHolder holder(context, built);
  // Preparation takes flags by pointer, so merging must read them afterwards. The holder owns the
  // list until all three steps succeed.
  status = PrepareElementList(context, built, flags);
  if (status == ORX_OK) status = MergeAdjacentElements(context, built, *flags);
  if (status == ORX_OK) status = OptimiseElementList(context, built);
  if (status != ORX_OK) return status;
  *list = holder.release();
  return ORX_OK;
}

}  // namespace orx
