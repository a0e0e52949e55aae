// ORX_CreateXform: the flags settled from the chain and its private information, the element
// list built and prepared, and its compilation into a transform.
#include "xform/create.h"

#include "frame/helpers.h"
#include "frame/paired_forms.h"
#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"
#include "xform/collapse.h"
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

// The passes after the build. PrepareElementList alone may clear flag 16 in *flags.
OrxStatus PrepareList(Context* context, ElementList* list, const ProfileMapping* const* chain,
                      uint16_t count, uint32_t* flags) {
  OrxStatus status = PrepareElementList(context, list, flags);
  if (status == ORX_OK) status = FoldDirectRgbGamma(context, list, chain, count, *flags);
  if (status == ORX_OK) status = MergeAdjacentElements(context, list, *flags);
  if (status == ORX_OK) status = OptimiseElementList(context, list);
  return status;
}

// Owners of what creation makes on the way, each released on every exit unless handed on.
struct OwnedMappings {
  explicit OwnedMappings(Context* c) : context(c) {}
  OwnedMappings(const OwnedMappings&) = delete;
  OwnedMappings& operator=(const OwnedMappings&) = delete;
  ~OwnedMappings() { reset(); }
  void reset() {
    (void)ORX_DisposeMapping(context, toPcs);
    (void)ORX_DisposeMapping(context, fromPcs);
    toPcs = fromPcs = nullptr;
  }
  Context* context;
  ProfileMapping* toPcs = nullptr;
  ProfileMapping* fromPcs = nullptr;
};

struct OwnedList {
  explicit OwnedList(Context* c) : context(c) {}
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  ~OwnedList() { FreeElementList(context, list); }
  Context* context;
  ElementList* list = nullptr;
};

struct OwnedXform {
  explicit OwnedXform(Context* c) : context(c) {}
  OwnedXform(const OwnedXform&) = delete;
  OwnedXform& operator=(const OwnedXform&) = delete;
  ~OwnedXform() { (void)ORX_DisposeXform(context, record); }
  XformRecord* release() {
    XformRecord* r = record;
    record = nullptr;
    return r;
  }
  Context* context;
  XformRecord* record = nullptr;
};

// The last profile's device-to-colorimetric and colorimetric-to-device mappings of intent 2.
OrxStatus NeutralMappings(Context* context, ProfileRecord* profile, OwnedMappings* pair) {
  OrxStatus status =
      ORX_GetMappingFromProfile(context, profile, kDeviceToConnection, 2, &pair->toPcs);
  if (status != ORX_OK) return status;
  return ORX_GetMappingFromProfile(context, profile, kConnectionToDevice, 2, &pair->fromPcs);
}

// Both compilers in turn (one of them acts). The stages own the tables of the elements they
// compiled; the tables of the rest are freed with the list, which is gone on return.
OrxStatus CompileAndFreeList(Context* context, OwnedList* list, OwnedXform* out,
                             ProgressCallback progress, void* userData, uint32_t flags) {
  int32_t lastIndex = 0;
  OrxStatus status = CompileElementList11(context, list->list, &out->record, progress, userData,
                                          flags, &lastIndex);
  if (status == ORX_OK) {
    status = CompileElementList8(context, list->list, &out->record, progress, userData, flags,
                                 &lastIndex);
  }
  if (status != ORX_OK) FreeElementData(context, list->list, lastIndex);
  Release(context, list->list);
  list->list = nullptr;
  return status;
}

constexpr uint32_t kRampSteps = 256;

// The neutral curve of the last profile: a ramp of its device neutrals run through its own
// device-to-colorimetric and back, on a transform that is never collapsed. RGB outputs get
// channel 0's curve three times over.
OrxStatus MeasureNeutralCurve(Context* context, ProfileRecord* profile, uint32_t flags,
                              ContextBlock* curve) {
  OwnedMappings pair(context);
  OrxStatus status = NeutralMappings(context, profile, &pair);
  if (status != ORX_OK) return status;
  const ProfileMapping* const chain[] = {pair.toPcs, pair.fromPcs};
  uint32_t rampFlags = flags;
  OwnedList rampList(context);
  status = BuildNeutralElementList(context, &rampList.list, chain, 2, rampFlags, nullptr, 0, 2);
  if (status != ORX_OK) return status;
  status = PrepareList(context, rampList.list, chain, 2, &rampFlags);
  if (status != ORX_OK) return status;
  pair.reset();
  const bool rgb = rampList.list->outputSpace == icc::kSpaceRgb;

  OwnedXform ramp(context);
  status = CompileAndFreeList(context, &rampList, &ramp, nullptr, nullptr,
                              rampFlags & ~uint32_t{kXformDirectRgbTable | kXformCollapse});
  if (status != ORX_OK) return status;

  ContextBlock records(context, Allocate(context, uint64_t{kRampSteps} * sizeof(ColorRecord)));
  if (!records) return ORX_ERR_NO_MEMORY;
  auto* colors = records.as<ColorRecord>();
  for (uint32_t v = 0; v < kRampSteps; ++v) {
    const auto level = static_cast<uint16_t>(v * 257);
    colors[v] = rgb ? ColorRecord{{level, level, level, 0}} : ColorRecord{{0, 0, 0, level}};
  }
  status = ORX_MatchColors(context, ramp.record, colors, colors, kRampSteps);
  if (status != ORX_OK) return status;

  const uint32_t copies = rgb ? 3 : 1;
  curve->reset(Allocate(context, uint64_t{kRampSteps} * copies * 2));
  if (!*curve) return ORX_ERR_NO_MEMORY;
  auto* table = curve->as<uint16_t>();
  for (uint32_t c = 0; c < copies; ++c) {
    for (uint32_t v = 0; v < kRampSteps; ++v) {
      table[c * kRampSteps + v] = colors[v].channels[rgb ? 0 : 3];
    }
  }
  return ORX_OK;
}

// 1740 is reported as success.
OrxStatus Reported(OrxStatus status) {
  return status == ORX_ERR_RESERVED ? OrxStatus{ORX_OK} : status;
}

bool Collapsed(const XformRecord& transform) {
  return (transform.flags & (kXformDirectRgbTable | kXformCollapse)) != 0;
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
  const bool neutral = (flags & (kXformNeutralColors | kXformNeutralPixmaps)) != 0;

  if (Cancelled(progress, 95, userData)) return ORX_OK;
  OwnedList list(context);
  status = BuildElementList(context, &list.list, chain, count, flags);
  if (status != ORX_OK) return status;
  // Both transforms run on one working buffer, so the path is settled once over both lists
  // before either is prepared; the ramp that measures the neutral curve sees the main list's
  // part of that choice.
  const bool path11 = (flags & kXform11Bit) != 0 && (flags & kXformFloat) == 0;
  if (path11 && NeedsEightBitPath(*list.list)) flags &= ~uint32_t{kXform11Bit};

  // The nested chain: the caller's mappings, then the last profile's way to the connection
  // space and back, whose neutral curve replaces the last mapping's own elements.
  OwnedMappings pair(context);
  const ProfileMapping* nestedChain[kMaxChainMappings + 2] = {};
  const auto nestedCount = static_cast<uint16_t>(count + 2);
  OwnedList nestedList(context);
  if (neutral) {
    ProfileRecord* last = chain[count - 1]->profile;
    ContextBlock curve(context);
    status = MeasureNeutralCurve(context, last, flags, &curve);
    if (status == ORX_OK) status = NeutralMappings(context, last, &pair);
    if (status != ORX_OK) return Reported(status);
    for (uint16_t i = 0; i < count; ++i) nestedChain[i] = chain[i];
    nestedChain[count] = pair.toPcs;
    nestedChain[count + 1] = pair.fromPcs;
    status = BuildNeutralElementList(context, &nestedList.list, nestedChain, nestedCount, flags,
                                     curve.release(), kRampSteps, 2);
    if (status != ORX_OK) return Reported(status);
  }

  if (path11 && neutral && NeedsEightBitPath(*nestedList.list)) flags &= ~uint32_t{kXform11Bit};
  status = PrepareList(context, list.list, chain, count, &flags);
  if (status == ORX_OK && neutral) {
    status = PrepareList(context, nestedList.list, nestedChain, nestedCount, &flags);
  }
  pair.reset();
  if (status != ORX_OK) return Reported(status);
  if (Cancelled(progress, 50, userData)) return ORX_OK;

  OwnedXform transform(context);
  OwnedXform nested(context);
  status = CompileAndFreeList(context, &list, &transform, progress, userData, flags);
  if (status == ORX_OK && neutral) {
    status = CompileAndFreeList(context, &nestedList, &nested, progress, userData, flags);
  }
  // Each collapses on its own cost, yet both run on one buffer of one record kind.
  if (status == ORX_OK && neutral && Collapsed(*transform.record) != Collapsed(*nested.record)) {
    OwnedXform& other = Collapsed(*transform.record) ? nested : transform;
    status = CollapseCompiledXform(context, &other.record, flags);
  }
  if (status != ORX_OK) return Reported(status);
  transform.record->nested = nested.release();
  *out = transform.release();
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
