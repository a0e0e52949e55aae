// Private sequences: numbered lists of private operations in the tag 'qtmP', which replace
// the standard lookup tables of a direction and intent.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "frame/paired_forms.h"
#include "profile/lut_layout.h"
#include "profile/private_tags.h"

// These types are read and written as raw bytes of the tag, so their sizes and offsets are part of
// the stored format. A change that trips one of these checks would misread existing profiles.
static_assert(sizeof(PrivateSequenceEntry) == orx::icc::kPrivateSequenceEntrySize);
static_assert(offsetof(PrivateSequenceEntry, operationCount) == 8);
static_assert(offsetof(PrivateSequenceEntry, connectionSpace) == 12);
static_assert(offsetof(PrivateSequenceEntry, listSize) == 16);
static_assert(offsetof(PrivateSequenceEntry, listOffset) == 20);
static_assert(sizeof(OperationInfo) == 20);
static_assert(offsetof(OperationInfo, referencedTag) == 12);
static_assert(offsetof(OperationInfo, firstWord) == 16);

namespace orx {
namespace {

// Bytes from the start of an operation to its parameters. OperationInfo is 4 bytes longer because
// it also takes in the first parameter word, so steps through a list must use this value and not
// sizeof(OperationInfo).
constexpr uint32_t kOperationHead = 16;
// Where the head holds the number of parameter bytes that follow it.
constexpr uint32_t kOperationParmsSizeOffset = 8;
// The parameters built by CutCurveParms start with three single bytes: channels, log2 of the entry
// count, and bits per entry. The tables follow at offset 3, so 16-bit entries are not aligned
// within the buffer.
constexpr uint32_t kCurveParmsHead = 3;
// What a table is located by: a 'curv' head, or an 'mft1' or 'mft2' head with its entry counts.
constexpr uint32_t kCurveTableHead = icc::kCurveHeadSize;

using SequenceDirectory = PieceDirectory<PrivateSequenceEntry, &PrivateSequenceEntry::listSize,
                                         &PrivateSequenceEntry::listOffset>;
using FoundSequence = FoundPiece<PrivateSequenceEntry>;

// The entry of a sequence id, from a directory that has been checked against the tag.
OrxStatus FindSequence(Context* context, ProfileRecord* profile, uint32_t id,
                       FoundSequence* found) {
  return SequenceDirectory::Find(context, profile, icc::kTagPrivateSequences, id,
                                 ORX_ERR_SEQUENCE_NOT_FOUND, found);
}

// The first *count bytes of a sequence's operation list, native. A read from inside the tag
// arrives in file order from an unconverted source and is converted here.
OrxStatus ReadOperationList(Context* context, ProfileRecord* profile,
                            const PrivateSequenceEntry& entry, uint8_t* buffer,
                            uint32_t* count) {
  // An empty list, or a caller's buffer of size 0, succeeds without touching the tag.
  if (*count == 0) return ORX_OK;
  const OrxStatus status = ORX_GetPartialProfileTag(
      context, profile, buffer, icc::kTagPrivateSequences, entry.listOffset, count);
  if (status != ORX_OK) return status;
  if (ReadsUnconverted(profile)) {
    // The conversion gets both the number of operations and the bytes delivered, since a short
    // buffer may end in the middle of an operation.
    SwapOperationList(buffer, entry.operationCount, *count, Direction::kFromFile);
  }
  return ORX_OK;
}

// An operation found in a sequence: its head, where it lies in the tag, and the size of the
// tag the sequence was checked against.
struct FoundOperation {
  // Fields that lie beyond the end of the list are 0.
  OperationInfo info;
  // Counted from the start of the tag, not of the list.
  uint32_t offset;
  // Kept so that GetInlineParms can test its read position without searching the directory again.
  uint32_t tagSize;
};

// Operations vary in length and have no index of their own, so the whole list is read and walked
// from its start to reach the one asked for.
OrxStatus FindOperation(Context* context, ProfileRecord* profile, uint32_t id, uint32_t index,
                        FoundOperation* found) {
  FoundSequence sequence;
  OrxStatus status = FindSequence(context, profile, id, &sequence);
  if (status != ORX_OK) return status;
  const PrivateSequenceEntry& entry = sequence.entry;
  // The stored operation count alone decides whether an index exists. A list shorter than its
  // count promises gives zeroed fields, not an error.
  if (index >= entry.operationCount) return ORX_ERR_OPERATION_INDEX;

  const uint64_t listSize = entry.listSize;
  ContextBlock block(context);
  uint32_t read = entry.listSize;
  if (listSize != 0) {
    block.reset(Allocate(context, listSize));
    if (!block) return ORX_ERR_NO_MEMORY;
    status = ReadOperationList(context, profile, entry, block.as<uint8_t>(), &read);
    if (status != ORX_OK) return status;
  }
  // Heads that run past the end of the list read as 0 there.
  const ByteView list(block.get(), listSize != 0 ? read : 0);
  // Kept in 64 bits because a stored parameter size can be close to 2^32. After two operations
  // with 3 and 8 parameter bytes, the third starts at (16 + 3) + (16 + 8) = 43; there is no
  // padding between them.
  uint64_t position = 0;
  // Each step moves on by at least 16 bytes and the walk ends with the list, so a huge stored
  // count cannot make it run long.
  for (uint32_t i = 0; i < index && position < listSize; ++i) {
    position += kOperationHead + uint64_t{list.Native32Or0(position + kOperationParmsSizeOffset)};
  }
  // An oversized parameter size may have carried the position past the end. Pulled back to the
  // end, it leaves nothing to copy, and info keeps its zeros.
  position = std::min(position, listSize);
  found->info = OperationInfo{};
  (void)list.Copy(position, &found->info, std::min<uint64_t>(sizeof(OperationInfo),
                                                             list.Left(position)));
  found->offset = static_cast<uint32_t>(entry.listOffset + position);
  found->tagSize = sequence.tagSize;
  return ORX_OK;
}

// Where the tables of a referenced tag lie: channels x entries x bytesPerEntry from offset.
struct CurveTables {
  // For a lookup table tag this is the number of input or output channels, whichever side is cut;
  // a 'curv' tag has 1.
  uint32_t channels = 0;
  uint32_t entries = 0;
  uint32_t bytesPerEntry = 0;
  // Counted from the start of the referenced tag, and 64 bits wide so that the bounds test sees
  // the true value.
  uint64_t offset = 0;
};

// The tables by the tag's head alone, checked against the size of the whole tag.
OrxStatus LocateCurveTables(ByteView head, uint32_t size, uint32_t type, uint32_t subtype,
                            CurveTables* t) {
  if (type == icc::kTypeCurve) {
    // The entry count is the low half of the word at offset 8, and each entry takes 2 bytes.
    if (size < kCurveTableHead) return ORX_ERR_TAG_TOO_SHORT;
    *t = CurveTables{1, head.Native32Or0(8) & 0xFFFFu, 2, kCurveTableHead};
  } else {
    const bool lut8 = type == icc::kTypeLut8;
    // The two lookup table types have heads of different length, so each is held to its own
    // minimum before the head is measured.
    if (size < (lut8 ? icc::kLut8HeadSize : icc::kLut16HeadSize)) return ORX_ERR_TAG_TOO_SHORT;
    const LutTables lut = MeasureLutTables(head, type);
    // Subtype 0 takes the input tables and subtype 1 the output tables. CutCurveParms has already
    // ruled out other subtypes for these tag types.
    const bool input = subtype == 0;
    t->channels = input ? lut.inputs : lut.outputs;
    t->entries = input ? lut.inputEntries : lut.outputEntries;
    t->bytesPerEntry = lut.entryBytes;
    t->offset = input ? lut.inputTables : lut.outputTables;
    if (t->channels != 1 && t->channels != 3 && t->channels != 4) return ORX_ERR_NOT_SUPPORTED;
  }
  // The parameters give only the log2 of the entry count.
  if (!std::has_single_bit(t->entries)) return ORX_ERR_NOT_SUPPORTED;
  const uint64_t bytes = uint64_t{t->channels} * t->entries * t->bytesPerEntry;
  // Testing the offset first keeps the subtraction from wrapping below zero.
  if (t->offset > size || bytes > size - t->offset) return ORX_ERR_TAG_TOO_SHORT;
  return ORX_OK;
}

// The parameters of a curve operation cut from the 'mft1', 'mft2' or 'curv' tag it names.
// Only the tag's head and the tables cut are read.
OrxStatus CutCurveParms(Context* context, ProfileRecord* profile, const OperationInfo& info,
                        void* buffer, uint32_t* size) {
  alignas(4) uint8_t type4[4] = {};
  uint32_t read = sizeof type4;
  OrxStatus status = ORX_GetProfileTag(context, profile, type4, info.referencedTag, &read);
  if (status != ORX_OK) return status;
  // The type word decides which layout the head has, so it is read before anything else in the tag
  // is interpreted.
  const uint32_t type = ByteView(type4, read).Native32Or0(0);
  if (info.type != 2 && info.type != 6) return ORX_ERR_OPERATION_TYPE;
  const bool lut = type == icc::kTypeLut8 || type == icc::kTypeLut16;
  // Subtypes 0 and 1 need a lookup table tag and subtype 2 needs a 'curv' tag. LocateCurveTables
  // relies on this pairing, as it picks its branch by tag type alone.
  if (info.subtype == 0 || info.subtype == 1) {
    if (!lut) return ORX_ERR_TAG_TYPE;
  } else if (info.subtype == 2) {
    if (type != icc::kTypeCurve) return ORX_ERR_TAG_TYPE;
  } else {
    return ORX_ERR_OPERATION_SUBTYPE;
  }

  uint32_t bodySize;
  status = QueryTagSize(context, profile, info.referencedTag, &bodySize);
  if (status != ORX_OK) return status;
  // Read from offset 0, the head is converted as the start of a body.
  alignas(4) uint8_t head[icc::kLut16HeadSize] = {};
  // A small tag fills only part of the head; the view passed on below is limited to what was read.
  read = std::min<uint32_t>(bodySize, sizeof head);
  status = ORX_GetPartialProfileTag(context, profile, head, info.referencedTag, 0, &read);
  if (status != ORX_OK) return status;
  CurveTables t;
  status = LocateCurveTables(ByteView(head, read), bodySize, type, info.subtype, &t);
  if (status != ORX_OK) return status;
  // This 32-bit product cannot wrap, because LocateCurveTables has shown that the same product
  // fits within the tag.
  const uint32_t tableBytes = t.channels * t.entries * t.bytesPerEntry;
  // Three channels of 256 entries at 2 bytes give 1536 bytes of tables, so 1539 bytes in all.
  const uint32_t needed = tableBytes + kCurveParmsHead;
  if (buffer != nullptr) {
    // A short buffer is an error here, whereas GetInlineParms fills what there is room for.
    if (*size < needed) return ORX_ERR_BUFFER_TOO_SMALL;
    auto* out = static_cast<uint8_t*>(buffer);
    out[0] = static_cast<uint8_t>(t.channels);
    // For a power of two, the bit width less one is the log2: 256 has a bit width of 9, which
    // gives 8.
    out[1] = static_cast<uint8_t>(std::bit_width(t.entries) - 1);
    out[2] = static_cast<uint8_t>(8 * t.bytesPerEntry);
    read = tableBytes;
    status = ORX_GetPartialProfileTag(context, profile, out + kCurveParmsHead,
                                      info.referencedTag, static_cast<uint32_t>(t.offset), &read);
    if (status != ORX_OK) return status;
    // The three head bytes already promise full tables, so a short read must not pass as success.
    if (read != tableBytes) return ORX_ERR_BAD_PROFILE;
    // Tables read from inside the tag arrive as stored; the 16-bit entries of a whole body
    // would have been converted.
    if (t.bytesPerEntry == 2 && ReadsUnconverted(profile)) {
      SwapUInt16Array(out + kCurveParmsHead, tableBytes, 0);
    }
  }
  *size = needed;
  return ORX_OK;
}

// Reads parameters stored in the sequence itself. A null buffer asks for their size; a smaller
// buffer receives the first part of them.
OrxStatus GetInlineParms(Context* context, ProfileRecord* profile,
                         const FoundOperation& operation, void* buffer, uint32_t* size) {
  const OperationInfo& info = operation.info;
  if (buffer == nullptr) {
    *size = info.parameterBytes;
    return ORX_OK;
  }
  if (*size == 0 || info.parameterBytes == 0) return ORX_OK;
  // Parameters start right behind the 16-byte head, so an operation at offset 100 has them at 116.
  // Their first word is also in info.firstWord and is delivered again here. The sum is 64 bits
  // wide so that it cannot wrap before the test.
  const uint64_t from = uint64_t{operation.offset} + kOperationHead;
  if (from >= operation.tagSize) return ORX_ERR_BAD_PROFILE;
  uint32_t count = std::min(*size, info.parameterBytes);
  const OrxStatus status = ORX_GetPartialProfileTag(
      context, profile, buffer, icc::kTagPrivateSequences, static_cast<uint32_t>(from), &count);
  if (status != ORX_OK) return status;
  if (ReadsUnconverted(profile)) {
    // Only the bytes delivered are converted, by rules that depend on the operation's type and
    // subtype.
    SwapOperationParms(static_cast<uint8_t*>(buffer), info.type, info.subtype, count, count);
  }
  *size = count;
  return ORX_OK;
}

}  // namespace
}  // namespace orx

using namespace orx;

extern "C" {

// Stores one sequence by rebuilding the whole tag around it. The operation count is stored as
// given, without being compared with the list.
ORX_API OrxStatus ORX_SetPrivateSequence(Context* context, ProfileRecord* profile, uint32_t id,
                                         uint32_t operationCount, uint32_t connectionSpace,
                                         const void* operations, uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (operations == nullptr && size != 0) return ORX_ERR_BAD_ARGUMENT;
  OldTag old;
  OrxStatus status = FindOldTag(profile, icc::kTagPrivateSequences, &old);
  if (status != ORX_OK) return status;
  uint32_t oldCount = 0;
  // A tag that holds no more than the directory head has no entries to keep, so it is treated like
  // an absent one.
  if (old.present && old.bytes.size() > kPrivateDirectoryHead) {
    oldCount = old.bytes.Native32Or0(kPrivateCountOffset);
    // Rebuild works from the old directory, so a damaged one stops the change before anything is
    // rebuilt.
    status = SequenceDirectory::Check(old.bytes, oldCount, old.bytes.size());
    if (status != ORX_OK) return status;
  }
  return SequenceDirectory::Rebuild(
      context, profile, icc::kTagPrivateSequences, old, oldCount,
      PrivateSequenceEntry{id, 0, operationCount, connectionSpace, size, 0}, operations);
}

ORX_PLAIN_FORM(SetPrivateSequence,
               (ProfileRecord* profile, uint32_t id, uint32_t operationCount,
                uint32_t connectionSpace, const void* operations, uint32_t size),
               profile, id, operationCount, connectionSpace, operations, size)

ORX_API OrxStatus ORX_GetPrivateSequenceInfo(Context* context, ProfileRecord* profile,
                                             uint32_t id, PrivateSequenceEntry* entry) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (entry == nullptr) return ORX_ERR_BAD_ARGUMENT;
  FoundSequence found;
  const OrxStatus status = FindSequence(context, profile, id, &found);
  // On failure the caller's entry is left as it was.
  if (status == ORX_OK) *entry = found.entry;
  return status;
}

ORX_PLAIN_FORM(GetPrivateSequenceInfo,
               (ProfileRecord* profile, uint32_t id, PrivateSequenceEntry* entry), profile, id,
               entry)

ORX_API OrxStatus ORX_GetPrivateSequence(Context* context, ProfileRecord* profile, uint32_t id,
                                         void* buffer, uint32_t* size,
                                         uint32_t* connectionSpace) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  FoundSequence found;
  const OrxStatus status = FindSequence(context, profile, id, &found);
  if (status != ORX_OK) return status;
  const PrivateSequenceEntry& entry = found.entry;
  // A size query leaves connectionSpace unset; it is filled only when a buffer is given.
  if (buffer == nullptr) {
    *size = entry.listSize;
    return ORX_OK;
  }
  *size = std::min(*size, entry.listSize);
  // Optional for the caller, and set before the list is read, so it may hold a value even when
  // that read then fails.
  if (connectionSpace != nullptr) *connectionSpace = entry.connectionSpace;
  return ReadOperationList(context, profile, entry, static_cast<uint8_t*>(buffer), size);
}

ORX_PLAIN_FORM(GetPrivateSequence,
               (ProfileRecord* profile, uint32_t id, void* buffer, uint32_t* size,
                uint32_t* connectionSpace),
               profile, id, buffer, size, connectionSpace)

ORX_API OrxStatus ORX_GetOperationInfo(Context* context, ProfileRecord* profile, uint32_t id,
                                       uint32_t index, OperationInfo* info, uint32_t* offset) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (info == nullptr || offset == nullptr) return ORX_ERR_BAD_ARGUMENT;
  FoundOperation found;
  // The search fills a local result, so info and offset change only on success. The offset
  // returned counts from the start of the tag.
  const OrxStatus status = FindOperation(context, profile, id, index, &found);
  if (status != ORX_OK) return status;
  *info = found.info;
  *offset = found.offset;
  return ORX_OK;
}

ORX_PLAIN_FORM(GetOperationInfo,
               (ProfileRecord* profile, uint32_t id, uint32_t index, OperationInfo* info,
                uint32_t* offset),
               profile, id, index, info, offset)

ORX_API OrxStatus ORX_GetOperationParms(Context* context, ProfileRecord* profile, uint32_t id,
                                        uint32_t index, void* buffer, uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  FoundOperation found;
  const OrxStatus status = FindOperation(context, profile, id, index, &found);
  if (status != ORX_OK) return status;
  // A referenced tag of 0 means the parameters are in the sequence. Otherwise they are cut from
  // the named tag, and the operation's own parameter bytes are not read.
  if (found.info.referencedTag == 0) return GetInlineParms(context, profile, found, buffer, size);
  return CutCurveParms(context, profile, found.info, buffer, size);
}

ORX_PLAIN_FORM(GetOperationParms,
               (ProfileRecord* profile, uint32_t id, uint32_t index, void* buffer, uint32_t* size),
               profile, id, index, buffer, size)

}  // extern "C"
