// ORX_CreateXform: the flags settled from the chain and its private information, the element
// list built and prepared, and its compilation into a transform.
#include "xform/create.h"

#include "frame/helpers.h"
#include "frame/paired_forms.h"
#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"
#include "xform/compile.h"
#include "xform/element_builder.h"
#include "xform/element_merge.h"
#include "xform/element_prepare.h"

namespace orx {

namespace {

constexpr uint16_t kMaxChainMappings = 10;
constexpr uint32_t kPrivateRecordSize = 300;

// Words of the private information record that carry transform flags.
constexpr uint32_t kVersionWord = 1;
constexpr uint32_t kFlagWordsFrom = 0x01050000;  // versions that carry per-direction words
constexpr uint32_t kNeutralWordFrom = 0x02000000;
constexpr uint32_t kDeviceToConnectionWords = 15;  // one per table intent
constexpr uint32_t kConnectionToDeviceWords = 18;
constexpr uint32_t kPreviewWords = 21;
constexpr uint32_t kGamutCheckWord = 24;
constexpr uint32_t kNeutralWord = 74;

// Bits of a per-direction word and of the neutral word.
constexpr uint32_t kWordNoCollapse = 8;
constexpr uint32_t kWord11Bit = 0x10;
constexpr uint32_t kWordDenseGrid = 0x20;
constexpr uint32_t kWordNeutralColors = 1;
constexpr uint32_t kWordNeutralPixmaps = 2;

constexpr uint32_t kNeutralFlags = kXformNeutralColors | kXformNeutralPixmaps;
// What a gamut check cannot have: a collapse, its grid choice and the neutral-axis transform.
constexpr uint32_t kGamutCheckClears = kXformCollapse | kXformDenseGrid | kNeutralFlags;
constexpr uint32_t kFloatClears = kXformDirectRgbTable | kXformCollapse | kXform11Bit |
                                  kXformDenseGrid;
constexpr uint32_t kDirectRgbClears = kXformCollapse | kXform11Bit | kXformDenseGrid;

uint32_t Word(const uint8_t* record, uint32_t index) {
  return ByteView(record, kPrivateRecordSize).Native32Or0(uint64_t{index} * 4);
}

// The per-direction word of a mapping, or false for a direction without one (1 keeps the
// word last read).
bool DirectionWord(const uint8_t* record, const ProfileMapping& m, uint32_t* w) {
  const uint32_t t = m.tableIntent >= 1 && m.tableIntent <= 3 ? m.tableIntent - 1 : 0;
  switch (m.direction) {
    case kDeviceToConnection: *w = Word(record, kDeviceToConnectionWords + t); return true;
    case kConnectionToDevice: *w = Word(record, kConnectionToDeviceWords + t); return true;
    case kPreview: *w = Word(record, kPreviewWords + t); return true;
    case kGamutCheck: *w = Word(record, kGamutCheckWord); return true;
    default: return false;
  }
}

bool NeutralInput(uint32_t space) {
  return space == icc::kSpaceCmyk || space == icc::kSpaceRgb || space == icc::kSpaceGray;
}
bool NeutralOutput(uint32_t space) {
  return space == icc::kSpaceCmyk || space == icc::kSpaceRgb;
}
bool RgbOrCmy(uint32_t space) { return space == icc::kSpaceRgb || space == icc::kSpaceCmy; }

}  // namespace

OrxStatus SettleXformFlags(Context* context, const ProfileMapping* const* mappings,
                           uint16_t count, uint32_t* flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (count == 0 || count > kMaxChainMappings || mappings == nullptr) {
    return ORX_ERR_MAPPING_COUNT;
  }
  uint32_t f = *flags & kXformCallerFlags;
  const ProfileMapping* last = mappings[count - 1];
  if (last == nullptr) return ORX_ERR_MAPPING_COUNT;
  if ((f & kXformDirectRgbTable) != 0 && last->direction == kGamutCheck) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  if ((f & kXformCollapse) == 0) f &= ~uint32_t{kXformDenseGrid};

  ContextBlock buffer(context, Allocate(context, kPrivateRecordSize));
  if (!buffer) return ORX_ERR_NO_MEMORY;
  const uint8_t* record = buffer.as<uint8_t>();
  uint32_t w = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const ProfileMapping* m = mappings[i];
    if (m == nullptr) return ORX_ERR_MAPPING_COUNT;
    uint32_t size = kPrivateRecordSize;
    const bool read = ORX_GetPrivateInfo(context, m->profile, buffer.get(), &size) == ORX_OK;
    const uint32_t version = read ? Word(record, kVersionWord) : 0;
    if (read && version >= kFlagWordsFrom) {
      (void)DirectionWord(record, *m, &w);
      if ((w & kWordNoCollapse) != 0) f &= ~uint32_t{kXformCollapse};
      if ((w & kWord11Bit) != 0) f |= kXform11Bit;
      if ((w & kWordDenseGrid) != 0) f |= kXformDenseGrid;
    }
    // A link with an XYZ side needs the 11-bit path's XYZ range.
    if (m->profileKind == kKindLink &&
        (m->inputSpace == icc::kSpaceXyz || m->outputSpace == icc::kSpaceXyz)) {
      f = (f & ~uint32_t{kXformDirectRgbTable | kXformFloat}) | kXform11Bit;
    }
    if (read && version >= kNeutralWordFrom) {
      w = Word(record, kNeutralWord);
      if ((w & kWordNeutralColors) != 0) f |= kXformNeutralColors;
      if ((w & kWordNeutralPixmaps) != 0) f |= kXformNeutralPixmaps;
    }
  }
  buffer.reset();

  if (last->direction == kGamutCheck) f &= ~kGamutCheckClears;
  if (count < 2 || !NeutralInput(mappings[0]->inputSpace) || !NeutralOutput(last->outputSpace)) {
    f &= ~kNeutralFlags;
  }
  if ((f & kXformDirectRgbTable) != 0 &&
      (!RgbOrCmy(mappings[0]->inputSpace) || !RgbOrCmy(last->outputSpace))) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  if ((f & kXformFloat) != 0) f &= ~kFloatClears;
  if ((f & kXformDirectRgbTable) != 0) f &= ~kDirectRgbClears;
  *flags = f;
  return ORX_OK;
}

namespace {

bool Cancelled(ProgressCallback progress, int32_t percent, void* userData) {
  return progress != nullptr && CallProgressCallback(progress, percent, userData) != 0;
}

// Builds the prepared element list of the chain; on failure *out is null and the list with
// its tables is freed.
OrxStatus BuildPreparedList(Context* context, const ProfileMapping* const* chain, uint16_t count,
                            uint32_t* flags, ElementList** out) {
  ElementList* built = nullptr;
  OrxStatus status = BuildElementList(context, &built, chain, count, *flags);
  if (status != ORX_OK) return status;
  ElementListHolder list(context, built);
  status = PrepareElementList(context, list.get(), flags);
  if (status == ORX_OK) status = FoldDirectRgbGamma(context, list.get(), chain, count, *flags);
  if (status == ORX_OK) status = MergeAdjacentElements(context, list.get(), *flags);
  if (status == ORX_OK) status = OptimiseElementList(context, list.get());
  if (status != ORX_OK) return status;
  *out = list.release();
  return ORX_OK;
}

}  // namespace

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_CreateXformExt(Context* context, ProfileMapping* const* mappings,
                                     uint16_t count, uint32_t flags, XformRecord** out,
                                     ProgressCallback progress, void* userData, uint32_t,
                                     uint32_t) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (out == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *out = nullptr;
  const ProfileMapping* const* chain = mappings;
  OrxStatus status = SettleXformFlags(context, chain, count, &flags);
  if (status != ORX_OK) return status;
  // The nested neutral-axis transform is not in this build yet.
  if ((flags & (kXformNeutralColors | kXformNeutralPixmaps)) != 0) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }

  if (Cancelled(progress, 95, userData)) return ORX_OK;
  ElementList* prepared = nullptr;
  status = BuildPreparedList(context, chain, count, &flags, &prepared);
  if (status != ORX_OK) return status;
  ElementListHolder list(context, prepared);
  if (Cancelled(progress, 50, userData)) return ORX_OK;

  XformRecord* transform = nullptr;
  int32_t lastIndex = 0;
  status = CompileElementList11(context, list.get(), &transform, progress, userData, flags,
                                &lastIndex);
  if (status == ORX_OK) {
    status = CompileElementList8(context, list.get(), &transform, progress, userData, flags,
                                 &lastIndex);
  }
  // The stages own the tables of the elements they compiled; the rest stay with the list.
  ElementList* compiled = list.release();
  if (status != ORX_OK) FreeElementData(context, compiled, lastIndex);
  Release(context, compiled);
  if (status != ORX_OK) {
    (void)ORX_DisposeXform(context, transform);
    return status == ORX_ERR_RESERVED ? OrxStatus{ORX_OK} : status;
  }
  *out = transform;
  return ORX_OK;
}

ORX_PLAIN_FORM(CreateXformExt,
               (ProfileMapping* const* mappings, uint16_t count, uint32_t flags,
                XformRecord** out, ProgressCallback progress, void* userData, uint32_t reserved1,
                uint32_t reserved2),
               mappings, count, flags, out, progress, userData, reserved1, reserved2)

ORX_API OrxStatus ORX_CreateXform(Context* context, ProfileMapping* const* mappings,
                                  uint16_t count, XformRecord** out, ProgressCallback progress,
                                  void* userData, uint32_t flags) {
  return ORX_CreateXformExt(context, mappings, count, flags, out, progress, userData, 0, 0);
}

ORX_PLAIN_FORM(CreateXform,
               (ProfileMapping* const* mappings, uint16_t count, XformRecord** out,
                ProgressCallback progress, void* userData, uint32_t flags),
               mappings, count, out, progress, userData, flags)

}  // extern "C"
