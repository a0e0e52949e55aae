// The profile sequence description of a device link: per profile its device fields and its
// manufacturer and model descriptions, 'mluc' from version-4 profiles and 'desc' otherwise.
#include <cstring>

#include "export/device_link.h"
#include "frame/context.h"
#include "profile/byte_view.h"
#include "profile/icc_byte_order.h"
#include "profile/icc_layout.h"
#include "profile/profile.h"
#include "profile/tag_builders.h"

namespace orx {
namespace {

constexpr uint32_t kTagManufacturerDesc = Sig("dmnd");
constexpr uint32_t kTagModelDesc = Sig("dmdd");
constexpr uint32_t kTagTechnology = Sig("tech");
// An ICC tag starts with a four-byte type signature and four reserved bytes, so its value begins
// at byte 8.
constexpr uint32_t kTechnologyOffset = 8;
constexpr uint32_t kSequenceHead = 12;
// Manufacturer 4, model 4, attributes 8 and technology 4 bytes; the two descriptions follow
// directly.
constexpr uint32_t kRecordHead = 20;
// The block is 24 + 4 x count bytes longer than the records need; the tail stays zero.
constexpr uint64_t kSizeBase = 36;
// Four bytes more than kRecordHead. With two profiles the fixed part is 36 + 48 = 84 bytes, of
// which 12 + 40 = 52 are written, leaving a zero tail of 32.
constexpr uint64_t kSizePerProfile = 24;
constexpr uint8_t kVersion4 = 4;
constexpr uint32_t kEmptyMlucBytes = 28;

// One description made for the tag: its own block and size.
struct Description {
  explicit Description(Context* context) : block(context) {}
  ContextBlock block;
  uint32_t size = 0;
};

// The descriptions of every profile, two each, freed together on every exit.
class Descriptions {
 public:
  explicit Descriptions(Context* context) : context_(context) {}
  Descriptions(const Descriptions&) = delete;
  Descriptions& operator=(const Descriptions&) = delete;
  ~Descriptions() {
    // Visits every slot, filled or not, so blocks_ has to start out null and may hold only blocks
    // allocated through context_.
    for (void* block : blocks_) Release(context_, block);
  }
  // Fills slot i from a description that gives its block up.
  void Keep(uint32_t i, Description* d) {
    // Each slot is filled once: a second Keep on the same slot would lose the first block. After
    // release() the Description no longer owns the block, so it is not freed twice.
    sizes_[i] = d->size;
    blocks_[i] = d->block.release();
  }
  const void* block(uint32_t i) const { return blocks_[i]; }
  uint32_t size(uint32_t i) const { return sizes_[i]; }

 private:
  Context* context_;
  // Profile i uses slots 2 * i and 2 * i + 1. Nothing here checks the index;
  // BuildProfileSequenceDesc refuses larger counts first.
  void* blocks_[2 * kMaxSequenceProfiles] = {};
  uint32_t sizes_[2 * kMaxSequenceProfiles] = {};
};

OrxStatus EmptyMluc(Context* context, Description* out) {
  out->block.reset(AllocateZeroed(context, kEmptyMlucBytes));
  if (!out->block) return ORX_ERR_NO_MEMORY;
  // In order: type, reserved, one record, record size 12, language and country, text length 0,
  // text offset 28. The offset points just past the block, which a zero length allows. The words
  // are stored in the machine's own byte order, like the sequence head.
  const uint32_t words[7] = {icc::kTypeMultiLocalized, 0, 1, 12, 0, 0, kEmptyMlucBytes};
  std::memcpy(out->block.get(), words, sizeof words);  // language, country: 0; no text
  out->size = kEmptyMlucBytes;
  return ORX_OK;
}

OrxStatus TextDescription(Context* context, const char* text, Description* out) {
  uint32_t size = 0;
  out->block.reset(BuildTextDescriptionTag(context, text, &size));
  if (!out->block) return ORX_ERR_NO_MEMORY;
  out->size = size;
  return ORX_OK;
}

// Asks for the tag's size, reads it, then produces a block of the form the profile's version calls
// for. A version-4 tag is passed on as it is, apart from trimming; an older one is rebuilt from
// its ASCII text alone.
OrxStatus MakeDescription(Context* context, ProfileRecord* profile, uint32_t signature,
                          bool version4, Description* out) {
  uint32_t size = 0;
  // Any failure of the size query counts as an absent tag and yields an empty description. A
  // failure of the second call, once the size is known, is returned as an error.
  if (ORX_GetProfileTag(context, profile, nullptr, signature, &size) != ORX_OK) {
    return version4 ? EmptyMluc(context, out) : TextDescription(context, nullptr, out);
  }
  // At least one byte is requested, so a null block can only mean that the allocation failed, even
  // for a tag of size 0.
  ContextBlock tag(context, Allocate(context, size == 0 ? 1 : size));
  if (!tag) return ORX_ERR_NO_MEMORY;
  OrxStatus status = ORX_GetProfileTag(context, profile, tag.get(), signature, &size);
  if (status != ORX_OK) return status;
  const ByteView bytes(tag.get(), size);

  if (version4) {
    const uint32_t type = bytes.Native32Or0(0);
    // Either byte order of the type signature is accepted. The length check is needed because a
    // tag under four bytes has no type to compare.
    if (!bytes.Has(0, 4) ||
        (type != icc::kTypeMultiLocalized && type != ByteSwap32(icc::kTypeMultiLocalized))) {
      return ORX_ERR_BAD_PROFILE;
    }
    // A reader walks to the next description by this length, not by the tag's padded size.
    const uint64_t length = MlucDescriptionLength(tag.as<uint8_t>(), size);
    // The length is computed from the tag's own contents, so it must be held against the real size
    // before the copy below reads that many bytes.
    if (length > size) return ORX_ERR_BAD_PROFILE;
    // A tag of 92 bytes whose description ends at 90 is copied into a 90-byte block; an exact fit
    // hands over the block already read.
    if (length == size) {
      out->block.reset(tag.release());
    } else {
      out->block.reset(Allocate(context, length));
      if (!out->block) return ORX_ERR_NO_MEMORY;
      std::memcpy(out->block.get(), tag.get(), static_cast<size_t>(length));
    }
    out->size = static_cast<uint32_t>(length);
    return ORX_OK;
  }

  // The ASCII text from byte 12 to its zero byte, never beyond the tag.
  const uint64_t available = bytes.Left(icc::kDescAsciiTextOffset);
  // The extra zeroed byte terminates the text even when the tag has no zero byte. A tag that ends
  // before the text gives an empty string.
  ContextBlock text(context, AllocateZeroed(context, available + 1));
  if (!text) return ORX_ERR_NO_MEMORY;
  if (available != 0) {
    const uint8_t* from = bytes.data() + icc::kDescAsciiTextOffset;
    const void* end = std::memchr(from, 0, static_cast<size_t>(available));
    const uint64_t n =
        end == nullptr ? available : static_cast<uint64_t>(static_cast<const uint8_t*>(end) - from);
    std::memcpy(text.get(), from, static_cast<size_t>(n));
  }
  return TextDescription(context, text.as<char>(), out);
}

// Bytes 8 to 11 of the 'tech' tag; 0 when there is none or it is too short to hold them.
OrxStatus ReadTechnology(Context* context, ProfileRecord* profile, uint32_t* technology) {
  *technology = 0;
  uint32_t size = 0;
  // The technology is optional, so a failed size query leaves 0 and still succeeds.
  if (ORX_GetProfileTag(context, profile, nullptr, kTagTechnology, &size) != ORX_OK) {
    return ORX_OK;
  }
  ContextBlock tag(context, Allocate(context, size == 0 ? 1 : size));
  if (!tag) return ORX_ERR_NO_MEMORY;
  const OrxStatus status = ORX_GetProfileTag(context, profile, tag.get(), kTagTechnology, &size);
  if (status != ORX_OK) return status;
  (void)ByteView(tag.get(), size).Native32(kTechnologyOffset, technology);
  return ORX_OK;
}

// Works in three passes: note which profiles are version 4, build all descriptions while adding up
// their sizes, then allocate once and write the records. The sizes must be complete before the
// block can be allocated.
OrxStatus BuildSequence(Context* context, ProfileRecord* const* profiles, uint16_t count,
                        ContextBlock* out, uint32_t* size) {
  bool version4[kMaxSequenceProfiles] = {};
  for (uint32_t i = 0; i < count; ++i) {
    ProfileHeader header;
    const OrxStatus status = ORX_GetProfileInfo(context, profiles[i], &header);
    if (status != ORX_OK) return status;
    // The major version is the top byte: 0x04200000 gives 4. Any other major version, higher ones
    // included, takes the 'desc' form.
    version4[i] = (header.version >> 24) == kVersion4;
  }

  Descriptions descriptions(context);
  uint64_t total = kSizeBase + kSizePerProfile * count;
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t d = 0; d < 2; ++d) {
      Description description(context);
      const OrxStatus status =
          MakeDescription(context, profiles[i], d == 0 ? kTagManufacturerDesc : kTagModelDesc,
                          version4[i], &description);
      if (status != ORX_OK) return status;
      total += description.size;
      descriptions.Keep(2 * i + d, &description);
    }
  }

  ContextBlock block(context, AllocateZeroed(context, total));
  if (!block) return ORX_ERR_NO_MEMORY;
  uint8_t* p = block.as<uint8_t>();
  const uint32_t head[3] = {icc::kTypeProfileSequence, 0, count};
  std::memcpy(p, head, sizeof head);
  uint64_t pos = kSequenceHead;
  for (uint32_t i = 0; i < count; ++i) {
    ProfileHeader header;
    OrxStatus status = ORX_GetProfileInfo(context, profiles[i], &header);
    if (status != ORX_OK) return status;
    uint32_t technology = 0;
    status = ReadTechnology(context, profiles[i], &technology);
    if (status != ORX_OK) return status;
    std::memcpy(p + pos, &header.manufacturer, 4);
    std::memcpy(p + pos + 4, &header.model, 4);
    std::memcpy(p + pos + 8, header.attributes, 8);
    std::memcpy(p + pos + 16, &technology, 4);
    pos += kRecordHead;
    for (uint32_t d = 0; d < 2; ++d) {
      std::memcpy(p + pos, descriptions.block(2 * i + d), descriptions.size(2 * i + d));
      // Descriptions are packed without padding, so the next record can start at any byte offset;
      // that is why the fields are written with memcpy.
      pos += descriptions.size(2 * i + d);
    }
  }
  *size = static_cast<uint32_t>(total);
  out->reset(block.release());
  return ORX_OK;
}

}  // namespace

// The outputs are cleared first, so every later failure leaves a null buffer and size 0. A count
// of 0 is valid, even with null profiles, and gives a 36-byte block holding just the head. On
// success the caller owns the buffer, a block of this context.
OrxStatus BuildProfileSequenceDesc(Context* context, ProfileRecord* const* profiles, uint16_t count,
                                   uint8_t** buffer, uint32_t* size) {
  if (buffer != nullptr) *buffer = nullptr;
  if (size != nullptr) *size = 0;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (count > kMaxSequenceProfiles) return ORX_ERR_CANNOT_COMPLETE;
  if (buffer == nullptr || size == nullptr || (profiles == nullptr && count != 0)) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  ContextBlock block(context);
  uint32_t total = 0;
  const OrxStatus status = BuildSequence(context, profiles, count, &block, &total);
  if (status != ORX_OK) return status;
  *buffer = static_cast<uint8_t*>(block.release());
  *size = total;
  return ORX_OK;
}

}  // namespace orx
