// Internal services of the profile store: the open-profile record, its tag table and the
// operations the store's own parts and the transform builders share.
#ifndef ORX_PROFILE_PROFILE_H
#define ORX_PROFILE_PROFILE_H

#include <cstddef>
#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/byte_view.h"
#include "profile/icc_byte_order.h"

namespace orx {

struct TagEntry {
  uint32_t signature;
  uint32_t offset;  // in the file or image (read-only), else in the data buffer
  uint32_t size;
};
static_assert(sizeof(TagEntry) == 12);

constexpr uint32_t kIccHeaderSize = icc::kHeaderSize;
using icc::kTagEntrySize;
using icc::kTagTableOffset;
using icc::kVersionOffset;
constexpr uint32_t kDirectorySpare = 256;  // room kept behind the table, and its growth step
constexpr uint32_t kDataSpare = 4096;      // room kept behind the tag data

// One buffer in native order: the header, the tag count, `count` entries, then spare room.
struct TagDirectory {
  ProfileHeader header;
  uint32_t count;

  TagEntry* entries() {
    return reinterpret_cast<TagEntry*>(reinterpret_cast<uint8_t*>(this) + kTagTableOffset);
  }
};
static_assert(sizeof(ProfileHeader) == kIccHeaderSize);
static_assert(offsetof(TagDirectory, count) == kIccHeaderSize);

constexpr uint64_t TagTableSize(uint64_t count) { return kTagTableOffset + kTagEntrySize * count; }

// Version words.
constexpr uint32_t kCompactHeaderVersion = 0x00000100;
constexpr uint32_t kNewProfileVersion = 0x02100000;
constexpr uint32_t kMaxLocationVersion = 0x02000000;
constexpr uint32_t kMaxPrivateInfoVersion = 0x03010000;
constexpr uint32_t kDescCountRuleVersion = 0x01060000;
constexpr int32_t kCallerMadeMarker = -1;
// Location record and caller interface versions from which the header exchange grows.
constexpr uint32_t kLocationVersion1 = 0x01000000;
constexpr uint32_t kCallerVersion2_2 = 0x02020000;

// An open mode's top bit is a flag the store ignores.
constexpr uint32_t kOpenModeMask = 0x7FFFFFFFu;

constexpr bool IsKnownMajorVersion(uint32_t version) {
  return (version >> 24) == 2 || (version >> 24) == 4;
}

// The rule by which an ambiguous 'desc' Unicode count is taken (1: characters). Decided once
// when a profile is opened or created and used by every converter and reader of the profile.
constexpr uint32_t DescCountRule(uint32_t headerVersion, uint32_t callerInterfaceVersion,
                                 uint32_t writerVersion) {
  return IsKnownMajorVersion(headerVersion) ||
                 (callerInterfaceVersion >= kDescCountRuleVersion &&
                  (writerVersion == 0 || writerVersion >= kDescCountRuleVersion))
             ? 1
             : 0;
}

// Bytes of the header that ORX_GetProfileInfo and ORX_SetProfileInfo exchange.
uint32_t HeaderExchangeSize(const ProfileLocation& location);

// The first entry with that signature, in table order; null when absent.
TagEntry* FindTagEntry(TagDirectory* directory, uint32_t signature);
// Stable: entries with equal offsets keep their order.
void SortTagTableByOffset(TagDirectory* directory, uint32_t count);

// The context's open callback for a file location, with the mode of the location's access
// mode field (2 "wb", 3 "rb+", else "rb"); null for another kind or no context.
void* OpenProfileStream(Context* context, ProfileLocation* location);
// -1 when the location opens and its header carries 'acsp', else 0 (also without a context).
int32_t IsProfileFile(Context* context, ProfileLocation* location);

// The private information record: the open-time version gate, and its writer version
// (0 when there is none; the status is 1160 then).
OrxStatus CheckPrivateInfoVersion(Context* context, ProfileRecord* profile);
OrxStatus GetPrivateInfoVersion(Context* context, ProfileRecord* profile, uint32_t* version);

// A copy of the private information record in a block of the context. Words beyond the bytes
// the record reports read as 0, so no word index taken from a profile reaches past them.
struct PrivateInfoCopy {
  explicit PrivateInfoCopy(Context* context) : block(context) {}
  bool present() const { return static_cast<bool>(block); }
  uint32_t Word(uint32_t index) const { return words.Native32Or0(uint64_t{index} * 4); }
  ContextBlock block;
  ByteView words;
  OrxStatus absence = ORX_OK;  // why there is no record: the size query's status (1160, ...)
};
// 0 with an empty copy when the profile has no record; 1105 when the block cannot be had, or
// the status of the read.
OrxStatus ReadPrivateInfoCopy(Context* context, ProfileRecord* profile, PrivateInfoCopy* copy);

// Gives a tag that shares its block with another entry a block of its own.
OrxStatus UnshareTagData(Context* context, ProfileRecord* profile, uint32_t signature);

// The operating-system services of the store.
OrxStatus GetLocalDateTime(uint16_t out[6]);
OrxStatus MakeTempProfileName(Context* context, ProfileLocation* location);
// out: 256 bytes.
OrxStatus GetSystemColorDirectory(char* out);

// A profile made from a monitor description without a file name (selector other than 2).
OrxStatus OpenMonitorTemplate(Context* context, const MonitorDescription* description,
                              ProfileRecord** out);

// Closes a half-built profile on every failure path.
inline void CloseHalfBuiltProfile(Context* context, ProfileRecord* profile) {
  ORX_CloseProfile(context, profile);
}
using ProfileHolder = ContextHolder<ProfileRecord, CloseHalfBuiltProfile>;

}  // namespace orx

// The open-profile record (392 bytes in the 32-bit build). Allocated and zero-filled through
// the context, or supplied by the caller through a kind-5 location.
struct ProfileRecord {
  ProfileLocation location;       // the caller's location, access mode set
  orx::TagDirectory* directory;
  uint32_t directoryCapacity;     // bytes
  uint8_t* data;                  // tag data in native order; null in read-only mode
  uint32_t dataCapacity;          // bytes
  uint32_t dataUsed;              // where the next new tag goes
  void* stream;                   // kept stream of a read-only file profile
  uint32_t descCountRule;         // 0 or 1, for 'desc' bodies
  uint32_t writerVersion;         // of the private information, 0 without one
  int32_t callerMade;             // -1 for records built by the caller
  uint32_t reserved;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ProfileRecord) == 392);
static_assert(offsetof(ProfileRecord, directory) == 352);
static_assert(offsetof(ProfileRecord, data) == 360);
static_assert(offsetof(ProfileRecord, stream) == 372);
static_assert(offsetof(ProfileRecord, descCountRule) == 376);
static_assert(offsetof(ProfileRecord, callerMade) == 384);
#endif

#endif  // ORX_PROFILE_PROFILE_H
