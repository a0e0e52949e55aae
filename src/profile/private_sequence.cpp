// Private sequences: numbered lists of private operations in the tag 'qtmP', which replace
// the standard lookup tables of a direction and intent.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "profile/private_tags.h"

static_assert(sizeof(PrivateSequenceEntry) == 24);
static_assert(offsetof(PrivateSequenceEntry, operationCount) == 8);
static_assert(offsetof(PrivateSequenceEntry, connectionSpace) == 12);
static_assert(offsetof(PrivateSequenceEntry, listSize) == 16);
static_assert(offsetof(PrivateSequenceEntry, listOffset) == 20);
static_assert(sizeof(OperationInfo) == 20);
static_assert(offsetof(OperationInfo, referencedTag) == 12);
static_assert(offsetof(OperationInfo, firstWord) == 16);

namespace orx {
namespace {

constexpr uint32_t kOperationHead = 16;
constexpr uint32_t kCurveParmsHead = 3;

using SequenceDirectory = PieceDirectory<PrivateSequenceEntry, &PrivateSequenceEntry::listSize,
                                         &PrivateSequenceEntry::listOffset>;

// The entry of a sequence id, from a directory that has been checked against the tag.
OrxStatus FindSequence(Context* context, ProfileRecord* profile, uint32_t id,
                       PrivateSequenceEntry* found) {
  return SequenceDirectory::Find(context, profile, kSigPrivateSequences, id,
                                 ORX_ERR_SEQUENCE_NOT_FOUND, found);
}

// The first *count bytes of a sequence's operation list, native. A read from inside the tag
// arrives in file order from an unconverted source and is converted here.
OrxStatus ReadOperationList(Context* context, ProfileRecord* profile,
                            const PrivateSequenceEntry& entry, uint8_t* buffer,
                            uint32_t* count) {
  if (*count == 0) return ORX_OK;
  const OrxStatus status = ORX_GetPartialProfileTag(context, profile, buffer,
                                                    kSigPrivateSequences, entry.listOffset, count);
  if (status != ORX_OK) return status;
  if (ReadsUnconverted(profile)) {
    SwapOperationList(buffer, entry.operationCount, *count, Direction::kFromFile);
  }
  return ORX_OK;
}

// Where the tables of a referenced tag lie: channels x entries x bytesPerEntry from offset.
struct CurveTables {
  uint32_t channels = 0;
  uint32_t entries = 0;
  uint32_t bytesPerEntry = 0;
  uint64_t offset = 0;
};

OrxStatus LocateCurveTables(const uint8_t* body, uint32_t size, uint32_t type, uint32_t subtype,
                            CurveTables* t) {
  if (type == Sig("curv")) {
    if (size < 12) return ORX_ERR_TAG_TOO_SHORT;
    *t = CurveTables{1, WordAt(body, 8) & 0xFFFFu, 2, 12};
  } else {
    const bool lut8 = type == Sig("mft1");
    if (size < (lut8 ? 48u : 52u)) return ORX_ERR_TAG_TOO_SHORT;
    const uint64_t in = body[8];
    const uint64_t out = body[9];
    const uint64_t grid = GridPower(body[10], body[8]);
    uint16_t inputEntries = 0;
    uint16_t outputEntries = 0;
    if (!lut8) {
      std::memcpy(&inputEntries, body + 48, 2);
      std::memcpy(&outputEntries, body + 50, 2);
    }
    const bool input = subtype == 0;
    t->channels = static_cast<uint32_t>(input ? in : out);
    t->bytesPerEntry = lut8 ? 1 : 2;
    if (lut8) {
      t->entries = 256;
      t->offset = input ? 48 : 48 + 256 * in + out * grid;
    } else {
      t->entries = input ? inputEntries : outputEntries;
      t->offset = input ? 52 : 52 + 2 * (in * inputEntries + out * grid);
    }
    if (t->channels != 1 && t->channels != 3 && t->channels != 4) return ORX_ERR_NOT_SUPPORTED;
  }
  // The parameters give only the log2 of the entry count.
  if (!std::has_single_bit(t->entries)) return ORX_ERR_NOT_SUPPORTED;
  const uint64_t bytes = uint64_t{t->channels} * t->entries * t->bytesPerEntry;
  if (t->offset > size || bytes > size - t->offset) return ORX_ERR_TAG_TOO_SHORT;
  return ORX_OK;
}

// The parameters of a curve operation cut from the 'mft1', 'mft2' or 'curv' tag it names.
OrxStatus CutCurveParms(Context* context, ProfileRecord* profile, const OperationInfo& info,
                        void* buffer, uint32_t* size) {
  alignas(4) uint8_t head[4] = {};
  uint32_t read = sizeof head;
  OrxStatus status = ORX_GetProfileTag(context, profile, head, info.referencedTag, &read);
  if (status != ORX_OK) return status;
  const uint32_t type = read == sizeof head ? WordAt(head, 0) : 0;
  if (info.type != 2 && info.type != 6) return ORX_ERR_OPERATION_TYPE;
  const bool lut = type == Sig("mft1") || type == Sig("mft2");
  if (info.subtype == 0 || info.subtype == 1) {
    if (!lut) return ORX_ERR_TAG_TYPE;
  } else if (info.subtype == 2) {
    if (type != Sig("curv")) return ORX_ERR_TAG_TYPE;
  } else {
    return ORX_ERR_OPERATION_SUBTYPE;
  }

  ContextBlock body(context);
  uint32_t bodySize;
  status = ReadWholeTag(context, profile, info.referencedTag, &body, &bodySize);
  if (status != ORX_OK) return status;
  const auto* bytes = body.as<uint8_t>();
  CurveTables t;
  status = LocateCurveTables(bytes, bodySize, type, info.subtype, &t);
  if (status != ORX_OK) return status;
  const uint32_t tableBytes = t.channels * t.entries * t.bytesPerEntry;
  const uint32_t needed = tableBytes + kCurveParmsHead;
  if (buffer != nullptr) {
    if (*size < needed) return ORX_ERR_BUFFER_TOO_SMALL;
    auto* out = static_cast<uint8_t*>(buffer);
    out[0] = static_cast<uint8_t>(t.channels);
    out[1] = static_cast<uint8_t>(std::bit_width(t.entries) - 1);
    out[2] = static_cast<uint8_t>(8 * t.bytesPerEntry);
    std::memcpy(out + kCurveParmsHead, bytes + t.offset, tableBytes);
  }
  *size = needed;
  return ORX_OK;
}

OrxStatus GetInlineParms(Context* context, ProfileRecord* profile, const OperationInfo& info,
                         uint32_t offset, void* buffer, uint32_t* size) {
  if (buffer == nullptr) {
    *size = info.parameterBytes;
    return ORX_OK;
  }
  if (*size == 0 || info.parameterBytes == 0) return ORX_OK;
  uint32_t tagSize;
  OrxStatus status = QueryTagSize(context, profile, kSigPrivateSequences, &tagSize);
  if (status != ORX_OK) return status;
  const uint64_t from = uint64_t{offset} + kOperationHead;
  if (from >= tagSize) return ORX_ERR_BAD_PROFILE;
  uint32_t count = std::min(*size, info.parameterBytes);
  status = ORX_GetPartialProfileTag(context, profile, buffer, kSigPrivateSequences,
                                    static_cast<uint32_t>(from), &count);
  if (status != ORX_OK) return status;
  if (ReadsUnconverted(profile)) {
    SwapOperationParms(static_cast<uint8_t*>(buffer), info.type, info.subtype, count, count);
  }
  *size = count;
  return ORX_OK;
}

}  // namespace
}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_SetPrivateSequence(Context* context, ProfileRecord* profile, uint32_t id,
                                         uint32_t operationCount, uint32_t connectionSpace,
                                         const void* operations, uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (operations == nullptr && size != 0) return ORX_ERR_BAD_ARGUMENT;
  OldTag old;
  OrxStatus status = FindOldTag(profile, kSigPrivateSequences, &old);
  if (status != ORX_OK) return status;
  uint32_t oldCount = 0;
  if (old.present && old.size > kPrivateDirectoryHead) {
    oldCount = WordAt(old.bytes, 8);
    status = SequenceDirectory::Check(old.bytes, oldCount, old.size);
    if (status != ORX_OK) return status;
  }
  return SequenceDirectory::Rebuild(
      context, profile, kSigPrivateSequences, old, oldCount,
      PrivateSequenceEntry{id, 0, operationCount, connectionSpace, size, 0}, operations);
}

ORX_API OrxStatus ORXSetPrivateSequence(ProfileRecord* profile, uint32_t id,
                                        uint32_t operationCount, uint32_t connectionSpace,
                                        const void* operations, uint32_t size) {
  return ORX_SetPrivateSequence(DefaultContext(), profile, id, operationCount, connectionSpace,
                                operations, size);
}

ORX_API OrxStatus ORX_GetPrivateSequenceInfo(Context* context, ProfileRecord* profile,
                                             uint32_t id, PrivateSequenceEntry* entry) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (entry == nullptr) return ORX_ERR_BAD_ARGUMENT;
  return FindSequence(context, profile, id, entry);
}

ORX_API OrxStatus ORXGetPrivateSequenceInfo(ProfileRecord* profile, uint32_t id,
                                            PrivateSequenceEntry* entry) {
  return ORX_GetPrivateSequenceInfo(DefaultContext(), profile, id, entry);
}

ORX_API OrxStatus ORX_GetPrivateSequence(Context* context, ProfileRecord* profile, uint32_t id,
                                         void* buffer, uint32_t* size,
                                         uint32_t* connectionSpace) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  PrivateSequenceEntry entry;
  const OrxStatus status = FindSequence(context, profile, id, &entry);
  if (status != ORX_OK) return status;
  if (buffer == nullptr) {
    *size = entry.listSize;
    return ORX_OK;
  }
  *size = std::min(*size, entry.listSize);
  if (connectionSpace != nullptr) *connectionSpace = entry.connectionSpace;
  return ReadOperationList(context, profile, entry, static_cast<uint8_t*>(buffer), size);
}

ORX_API OrxStatus ORXGetPrivateSequence(ProfileRecord* profile, uint32_t id, void* buffer,
                                        uint32_t* size, uint32_t* connectionSpace) {
  return ORX_GetPrivateSequence(DefaultContext(), profile, id, buffer, size, connectionSpace);
}

ORX_API OrxStatus ORX_GetOperationInfo(Context* context, ProfileRecord* profile, uint32_t id,
                                       uint32_t index, OperationInfo* info, uint32_t* offset) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (info == nullptr || offset == nullptr) return ORX_ERR_BAD_ARGUMENT;
  PrivateSequenceEntry entry;
  OrxStatus status = FindSequence(context, profile, id, &entry);
  if (status != ORX_OK) return status;
  if (index >= entry.operationCount) return ORX_ERR_OPERATION_INDEX;

  // Room for one more head behind the list: bytes beyond its end read as 0.
  const uint64_t listSize = entry.listSize;
  ContextBlock list(context, AllocateZeroed(context, listSize + sizeof(OperationInfo)));
  if (!list) return ORX_ERR_NO_MEMORY;
  uint32_t read = entry.listSize;
  status = ReadOperationList(context, profile, entry, list.as<uint8_t>(), &read);
  if (status != ORX_OK) return status;
  const auto* bytes = list.as<uint8_t>();
  uint64_t position = 0;
  for (uint32_t i = 0; i < index && position < listSize; ++i) {
    position += kOperationHead + uint64_t{WordAt(bytes, position + 8)};
  }
  position = std::min(position, listSize);
  std::memcpy(info, bytes + position, sizeof(OperationInfo));
  *offset = static_cast<uint32_t>(entry.listOffset + position);
  return ORX_OK;
}

ORX_API OrxStatus ORXGetOperationInfo(ProfileRecord* profile, uint32_t id, uint32_t index,
                                      OperationInfo* info, uint32_t* offset) {
  return ORX_GetOperationInfo(DefaultContext(), profile, id, index, info, offset);
}

ORX_API OrxStatus ORX_GetOperationParms(Context* context, ProfileRecord* profile, uint32_t id,
                                        uint32_t index, void* buffer, uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  OperationInfo info;
  uint32_t offset;
  const OrxStatus status = ORX_GetOperationInfo(context, profile, id, index, &info, &offset);
  if (status != ORX_OK) return status;
  if (info.referencedTag == 0) return GetInlineParms(context, profile, info, offset, buffer, size);
  return CutCurveParms(context, profile, info, buffer, size);
}

ORX_API OrxStatus ORXGetOperationParms(ProfileRecord* profile, uint32_t id, uint32_t index,
                                       void* buffer, uint32_t* size) {
  return ORX_GetOperationParms(DefaultContext(), profile, id, index, buffer, size);
}

}  // extern "C"
