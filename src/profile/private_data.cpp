// Private data ('qtmD', opaque blobs for callers) and PI tables ('qtmT', the tables private
// operations use): numbered blobs behind one directory of {id, size, offset} entries.
#include <algorithm>
#include <cstddef>

#include "frame/paired_forms.h"
#include "profile/private_tags.h"

// ReadPITableCurve copies the start of a table straight into a PITableHeader, and
// ConvertPITableRead finds the output width through offsetof. Padding or a moved field would make
// both read the wrong bytes, so the layout is pinned at compile time.
static_assert(sizeof(PITableHeader) == 16);
static_assert(offsetof(PITableHeader, inputs) == 8);
static_assert(offsetof(PITableHeader, outputBits) == 11);
static_assert(offsetof(PITableHeader, gridPoints) == 13);

namespace orx {
namespace {

// One directory entry, three 32-bit words with no padding. GetBlob uses size and offset to fetch
// the data; the offset counts from the first byte of the tag, since it goes unchanged into the
// partial tag read.
struct BlobEntry {
  uint32_t id;
  uint32_t size;
  uint32_t offset;
};
static_assert(sizeof(BlobEntry) == 12);

using BlobDirectory = PieceDirectory<BlobEntry, &BlobEntry::size, &BlobEntry::offset>;

// PI-table data stays in file order in memory; a table leaves with its head and data native.
// Only words read whole are converted.
void ConvertPITableRead(const ProfileRecord* profile, uint8_t* table, uint32_t size) {
  // From such a source nothing has been converted yet, so head and data are both done here.
  // Otherwise only the data is left to do.
  if (ReadsUnconverted(profile)) {
    if (size >= kPITableHeadSize) {
      SwapPITable(table, size);
    } else {
      // A read that ends inside the head covers at most the two 32-bit words before the byte-sized
      // fields, which start at offset 8. Nothing after them is touched.
      SwapUInt32Array(table, std::min<uint32_t>(size, 8), 0);
    }
    return;
  }
  // The head was made native when the profile was opened; the data was not.
  if (size <= kPITableHeadSize) return;
  // The width comes from the bytes just delivered, so the head must already be native and
  // complete; the size test above makes sure of the latter.
  const uint32_t bits = ByteView(table, size).U8Or0(offsetof(PITableHeader, outputBits));
  // Entries of up to 8 bits fill one byte each and have no byte order.
  if (bits <= 8) return;
  const uint64_t width = (bits + 7) / 8;
  // The division drops a value cut off by a short buffer. With 16-bit outputs and 513 bytes after
  // the head, width is 2 and values is 256, so 512 bytes are converted and the last one stays as
  // it is.
  const uint64_t values = (size - kPITableHeadSize) / width;
  // The length argument counts from the start of the table, not from the first value, which is why
  // the head size is added to it.
  SwapUInt16Array(table, static_cast<uint32_t>(kPITableHeadSize + 2 * values), kPITableHeadSize);
}

// Shared reader for both tags. A null buffer asks for the size; otherwise a buffer shorter than
// the blob gets its first bytes and no error. With *size 100 and a blob of 512 bytes, 100 bytes
// are delivered and *size stays 100, so a caller who needs all of it must ask for the size first.
OrxStatus GetBlob(Context* context, ProfileRecord* profile, uint32_t signature, uint32_t id,
                  void* buffer, uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  FoundPiece<BlobEntry> found;
  OrxStatus status =
      BlobDirectory::Find(context, profile, signature, id, ORX_ERR_TAG_NOT_FOUND, &found);
  if (status != ORX_OK) return status;
  const BlobEntry& blob = found.entry;
  if (buffer == nullptr) {
    *size = blob.size;
    return ORX_OK;
  }
  uint32_t count = std::min(*size, blob.size);
  // Blobs lie behind the directory, so this read never starts at the tag's first byte and the
  // tag reader leaves it as stored.
  if (count != 0) {
    status = ORX_GetPartialProfileTag(context, profile, buffer, signature, blob.offset, &count);
    if (status != ORX_OK) return status;
  }
  if (signature == icc::kTagPITables) {
    // Runs after the read because the number of bytes delivered decides which words are whole.
    ConvertPITableRead(profile, static_cast<uint8_t*>(buffer), count);
  }
  *size = count;
  return ORX_OK;
}

// Adds a blob by rebuilding the whole tag from its old bytes. A null data pointer is accepted only
// together with size 0.
OrxStatus SetBlob(Context* context, ProfileRecord* profile, uint32_t signature, uint32_t id,
                  const void* data, uint32_t size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr && size != 0) return ORX_ERR_BAD_ARGUMENT;
  OldTag old;
  OrxStatus status = FindOldTag(profile, signature, &old);
  if (status != ORX_OK) return status;
  uint32_t oldCount = 0;
  // An absent or empty tag counts as a directory with no entries. One that has bytes but not even
  // a full directory head is refused, because its count could not be read.
  if (old.present && !old.bytes.empty()) {
    if (old.bytes.size() < kPrivateDirectoryHead) return ORX_ERR_BAD_PROFILE;
    oldCount = old.bytes.Native32Or0(kPrivateCountOffset);
    // The old count comes from the profile, so the directory is checked against the tag's real
    // size before Rebuild relies on it.
    status = BlobDirectory::Check(old.bytes, oldCount, old.bytes.size());
    if (status != ORX_OK) return status;
  }
  return BlobDirectory::Rebuild(context, profile, signature, old, oldCount,
                                BlobEntry{id, size, 0}, data);
}

}  // namespace

// Extracts the values of a one-dimensional PI table, without its head, into a new block. On
// success the caller owns that block, which came from the context's allocator; on failure the
// three outputs are not written.
OrxStatus ReadPITableCurve(Context* context, ProfileRecord* profile, uint32_t expectedType,
                           uint32_t id, uint8_t** table, uint32_t* entries, uint16_t* width) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (table == nullptr || entries == nullptr || width == nullptr) return ORX_ERR_BAD_ARGUMENT;
  constexpr uint32_t kSmallest = kPITableHeadSize + 256;
  uint32_t size = 0;
  OrxStatus status = ORX_GetPITable(context, profile, id, nullptr, &size);
  if (status != ORX_OK) return status;
  if (size < kSmallest) return ORX_ERR_BAD_PROFILE;
  ContextBlock pi(context, Allocate(context, size));
  if (!pi) return ORX_ERR_NO_MEMORY;
  // The second read may report a different size, so the minimum is tested again before the head is
  // used.
  status = ORX_GetPITable(context, profile, id, pi.get(), &size);
  if (status != ORX_OK) return status;
  if (size < kSmallest) return ORX_ERR_BAD_PROFILE;
  const ByteView piTable(pi.get(), size);
  PITableHeader head;
  if (!piTable.Copy(0, &head, sizeof head)) return ORX_ERR_BAD_PROFILE;
  if (head.type != expectedType) return ORX_ERR_BAD_ARGUMENT;
  if (head.inputs != 1 && head.outputs != 1) return ORX_ERR_BAD_PROFILE;
  // A 1-D table of more than 2^16 entries has no use and its size would not fit.
  if (head.inputBits > 16) return ORX_ERR_BAD_PROFILE;
  // For 8 input bits and 16 output bits this gives 256 entries of 2 bytes, so 512 bytes must
  // follow the head. The shift is defined because inputBits was limited to 16 just before.
  const uint64_t count = uint64_t{1} << head.inputBits;
  const uint64_t valueWidth = (uint64_t{head.outputBits} + 7) / 8;
  const uint64_t bytes = count * valueWidth;
  if (!piTable.Has(kPITableHeadSize, bytes)) return ORX_ERR_BAD_PROFILE;
  ContextBlock curve(context, Allocate(context, bytes));
  if (!curve) return ORX_ERR_NO_MEMORY;
  (void)piTable.Copy(kPITableHeadSize, curve.get(), bytes);
  *table = static_cast<uint8_t*>(curve.release());
  *entries = static_cast<uint32_t>(count);
  *width = static_cast<uint16_t>(valueWidth);
  return ORX_OK;
}

}  // namespace orx

using namespace orx;

extern "C" {

ORX_API OrxStatus ORX_GetPrivateData(Context* context, ProfileRecord* profile, uint32_t id,
                                     void* buffer, uint32_t* size) {
  // Private blobs are handed out in the byte order they are stored in; GetBlob converts only PI
  // tables.
  return GetBlob(context, profile, icc::kTagPrivateData, id, buffer, size);
}

ORX_PLAIN_FORM(GetPrivateData, (ProfileRecord* profile, uint32_t id, void* buffer, uint32_t* size),
               profile, id, buffer, size)

ORX_API OrxStatus ORX_SetPrivateData(Context* context, ProfileRecord* profile, uint32_t id,
                                     const void* data, uint32_t size) {
  return SetBlob(context, profile, icc::kTagPrivateData, id, data, size);
}

ORX_PLAIN_FORM(SetPrivateData,
               (ProfileRecord* profile, uint32_t id, const void* data, uint32_t size), profile, id,
               data, size)

ORX_API OrxStatus ORX_GetPITable(Context* context, ProfileRecord* profile, uint32_t id,
                                 void* buffer, uint32_t* size) {
  return GetBlob(context, profile, icc::kTagPITables, id, buffer, size);
}

ORX_PLAIN_FORM(GetPITable, (ProfileRecord* profile, uint32_t id, void* buffer, uint32_t* size),
               profile, id, buffer, size)

ORX_API OrxStatus ORX_SetPITable(Context* context, ProfileRecord* profile, uint32_t id,
                                 const void* table, uint32_t size) {
  return SetBlob(context, profile, icc::kTagPITables, id, table, size);
}

ORX_PLAIN_FORM(SetPITable, (ProfileRecord* profile, uint32_t id, const void* table, uint32_t size),
               profile, id, table, size)

}  // extern "C"
