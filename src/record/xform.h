// The compiled transform: its record, its stage slots and its flags.
#ifndef ORX_RECORD_XFORM_H
#define ORX_RECORD_XFORM_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/icc_layout.h"
#include "stages/stage_contract.h"
#include "xform/xform_api.h"

namespace orx {

inline constexpr int32_t kMaxStages = 35;

// The repeat-skipping record of the matching engine (match/pixmap.h).
struct RepeatCache;

// Bits of the transform flag word.
enum XformFlagBits : uint32_t {
  kXformDirectRgbTable = 1,   // collapse into the direct 33-point RGB/CMY table
  kXformCollapse = 2,         // collapse into one sampled lookup table
  kXformFloat = 4,            // float pipeline
  kXformPrivateWhites = 8,    // the profiles' private white points and viewing conditions
  kXform11Bit = 16,           // 11-bit integer path
  kXformDenseGrid = 32,       // denser collapse grids, general packed 3-input kernel
  kXformNeutralColors = 0x1000,   // nested neutral-axis transform for colour lists
  kXformNeutralPixmaps = 0x2000,  // ... and for pixmaps
  kXformCallerFlags = 0x303f,     // the bits creators keep from the caller
};
constexpr bool HasFlag(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

// The spaces a transform knows besides the ICC ones (icc::kSpace... in profile/icc_layout.h).
namespace space {
inline constexpr uint32_t kPrivateRgb = Sig("QRGB");
inline constexpr uint32_t kXyzFloat = Sig("XYZf");
inline constexpr uint32_t kGamutCheck = 0xFF000001u;  // output space of gamut checks
}  // namespace space

// A space without a channel count.
inline constexpr uint16_t kNoChannelCount = 0xFFFF;
uint16_t GetColorSpaceChannelCount(uint32_t colorSpace);

}  // namespace orx

// Allocated zero-filled through the context by the compilers (NewXformRecord, held by an
// XformHolder while it is built); freed by ORX_DisposeXform.
struct XformRecord {
  orx::StageCode code[orx::kMaxStages];
  orx::StageApplyFn apply[orx::kMaxStages];
  orx::StageDisposeFn dispose[orx::kMaxStages];
  void* data[orx::kMaxStages];  // owned by the stage of the slot
  orx::RepeatCache* repeatCache;  // written only by ORX_EnableCache and ORX_DisableCache
  uint32_t repeatMode;
  uint16_t stageCount;  // slots 0..stageCount-1 are installed
  uint16_t inputChannels;
  uint16_t outputChannels;
  uint32_t inputSpace;
  uint32_t outputSpace;
  uint32_t flags;
  uint32_t kind;  // 1 colour matching, 0 gamut check
  uint32_t threeInputs;  // 1 when the input has 3 channels
  uint32_t cost;  // sum of the installed stages' cost weights
  uint32_t selfSampling;  // non-zero while the transform samples itself
  XformRecord* nested;  // the neutral-axis transform, owned, or null
  uint16_t largestChannelCount;  // of the chain's mappings after the first
};

namespace orx {

// Sets both end spaces and their channel counts; 1080 (record unchanged) when either space
// has no channel count.
OrxStatus SetXformColorSpaces(XformRecord* transform, uint32_t inputSpace, uint32_t outputSpace);

// Fills slot *index and advances it, storing it as the stage count. 1240 when *index is not
// below 35, 1115 without a transform; nothing is written then.
OrxStatus InstallStage(XformRecord* transform, int32_t* index, StageCode code, StageApplyFn apply,
                       StageDisposeFn dispose, void* data);

// The installers' common path: refuses a full stage array (1240) before preparing; calls
// prepare; on failure frees a block the prepare may have stored (with the context's free
// callback, not the dispose operation: the tables stay with the caller) and returns its
// status; otherwise installs the stage.
OrxStatus PrepareAndInstallStage(Context* context, XformRecord* transform, int32_t* index,
                                 StageCode code, StagePrepareFn prepare, const void* params,
                                 StageApplyFn apply, StageDisposeFn dispose);

// Disposes of the nested transform's stages and record, then of the transform's own stages;
// slots without a data block are skipped. Keeps the record and its repeat-skipping record.
// Always 0; does nothing without a context or a transform.
OrxStatus DisposeXformStages(Context* context, XformRecord* transform);

// A zero-filled record on the context, or null.
XformRecord* NewXformRecord(Context* context);

// Disposes of the record's stages (and its nested record) and frees it.
void FreeXformRecord(Context* context, XformRecord* transform);
// Owns a transform record while it is built: unless handed on by release(), the record is
// freed by FreeXformRecord on every exit.
using XformHolder = ContextHolder<XformRecord, FreeXformRecord>;

}  // namespace orx

#endif  // ORX_RECORD_XFORM_H
