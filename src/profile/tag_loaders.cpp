// The loaders of lookup-table, colorant and tone-curve tags. Every body is measured against
// what its own counts and offsets claim before it is handed on, so the builders that parse it
// need no further bounds of their own.
#include <cstring>

#include "profile/tag_loaders.h"

namespace orx {
namespace {

constexpr uint32_t kSigCurve = Sig("curv");
constexpr uint32_t kSigParametric = Sig("para");
constexpr uint32_t kSigLut8 = Sig("mft1");
constexpr uint32_t kSigLut16 = Sig("mft2");
constexpr uint32_t kSigLutAToB = Sig("mAB ");
constexpr uint32_t kSigLutBToA = Sig("mBA ");
constexpr uint32_t kSigXyz = Sig("XYZ ");

constexpr uint32_t kCurveHead = 12;
constexpr uint32_t kLutABHead = 32;
constexpr uint32_t kClutHead = 20;
constexpr uint32_t kLutABMatrixSize = 48;
constexpr uint32_t kMaxLutABChannels = 15;

// A view of a native tag body whose every read is tested against its size.
class Body {
 public:
  Body(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
  uint32_t size() const { return size_; }
  bool Has(uint64_t offset, uint64_t n) const { return offset <= size_ && n <= size_ - offset; }
  // The caller has tested the bytes with Has.
  uint8_t Byte(uint64_t offset) const { return bytes_[offset]; }
  uint16_t Half(uint64_t offset) const {
    uint16_t v;
    std::memcpy(&v, bytes_ + offset, 2);
    return v;
  }
  uint32_t Word(uint64_t offset) const { return LoadUInt32Unaligned(bytes_ + offset); }

 private:
  const uint8_t* bytes_;
  uint32_t size_;
};

// Parameters of a 'para' curve by function type (1, 3, 4, 5, 7 for types 0 to 4).
uint64_t ParametricCount(uint16_t functionType) {
  if (functionType == 0) return 1;
  return functionType <= 3 ? functionType + 2u : functionType + 3u;
}

// Bytes of the 'curv' or 'para' curve at pos, which must lie inside the body.
OrxStatus CurveLength(const Body& b, uint64_t pos, uint32_t type, uint64_t* length) {
  if (!b.Has(pos, kCurveHead)) return ORX_ERR_TAG_TOO_SHORT;
  const uint64_t n = type == kSigCurve ? 2 * uint64_t{b.Word(pos + 8)}
                                       : 4 * ParametricCount(b.Half(pos + 8));
  *length = kCurveHead + n;
  return b.Has(pos, *length) ? ORX_OK : ORX_ERR_TAG_TOO_SHORT;
}

// The length of a curve set of a version 4 table: the first curve's type decides for the set.
// A 'curv' curve not found where the previous one ended is looked for once more behind the
// padding that would bring that one to a word boundary; `previous` carries the last 'curv'
// curve's length from set to set.
OrxStatus CurveSetLength(const Body& b, uint64_t offset, uint32_t count, uint64_t* previous,
                         uint64_t* length) {
  *length = 0;
  if (count == 0) return ORX_OK;
  if (!b.Has(offset, 4)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t type = b.Word(offset);
  if (type != kSigCurve && type != kSigParametric) return ORX_ERR_BAD_PROFILE;
  uint64_t pos = offset;
  for (uint32_t i = 0; i < count; ++i) {
    if (type == kSigCurve) {
      if (!b.Has(pos, 4)) return ORX_ERR_TAG_TOO_SHORT;
      if (b.Word(pos) != kSigCurve) {
        pos += 4 - *previous % 4;
        if (!b.Has(pos, 4)) return ORX_ERR_TAG_TOO_SHORT;
        if (b.Word(pos) != kSigCurve) return ORX_ERR_BAD_PROFILE;
      }
    }
    uint64_t curve;
    const OrxStatus status = CurveLength(b, pos, type, &curve);
    if (status != ORX_OK) return status;
    if (type == kSigCurve) *previous = curve;
    pos += curve;
  }
  *length = pos - offset;
  return ORX_OK;
}

// The grid of a version 4 table: 20 bytes of head, then out values per grid point.
OrxStatus ClutLength(const Body& b, uint64_t offset, uint32_t in, uint32_t out,
                     uint64_t* length) {
  if (!b.Has(offset, kClutHead)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t precision = b.Byte(offset + 16);
  if (precision != 1 && precision != 2) return ORX_ERR_BAD_PROFILE;
  uint64_t points = 1;
  for (uint32_t i = 0; i < in && points <= kSaturatedGridPoints; ++i) {
    points *= b.Byte(offset + i);
  }
  *length = kClutHead + uint64_t{out} * precision * points;
  return b.Has(offset, *length) ? ORX_OK : ORX_ERR_TAG_TOO_SHORT;
}

OrxStatus RequiredLutABSize(const Body& b, bool aToB, uint64_t* required) {
  if (!b.Has(0, kLutABHead)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t in = b.Byte(8);
  const uint32_t out = b.Byte(9);
  if (in > kMaxLutABChannels || out > kMaxLutABChannels) return ORX_ERR_BAD_PROFILE;
  const uint32_t bCurves = b.Word(12);
  const uint32_t matrix = b.Word(16);
  const uint32_t mCurves = b.Word(20);
  const uint32_t clut = b.Word(24);
  const uint32_t aCurves = b.Word(28);
  if ((bCurves | matrix | mCurves | clut | aCurves) == 0) return ORX_ERR_BAD_PROFILE;
  const uint32_t aCount = aToB ? in : out;
  const uint32_t bmCount = aToB ? out : in;

  // Each element must hold what it claims where it lies, and all of them together must fit.
  uint64_t previous = 0;
  uint64_t total = kLutABHead;
  uint64_t length = 0;
  OrxStatus status = ORX_OK;
  auto curves = [&](uint32_t offset, uint32_t count) {
    if (offset == 0 || status != ORX_OK) return;
    status = CurveSetLength(b, offset, count, &previous, &length);
    total += length;
  };
  curves(aCurves, aCount);
  if (clut != 0 && status == ORX_OK) {
    status = ClutLength(b, clut, in, out, &length);
    total += length;
  }
  curves(mCurves, bmCount);
  if (matrix != 0 && status == ORX_OK) {
    if (!b.Has(matrix, kLutABMatrixSize)) status = ORX_ERR_TAG_TOO_SHORT;
    total += kLutABMatrixSize;
  }
  curves(bCurves, bmCount);
  *required = total;
  return status;
}

// The size a lookup-table body needs by its own fields.
OrxStatus CheckLutBody(const Body& b) {
  if (!b.Has(0, 4)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t type = b.Word(0);
  uint64_t required;
  if (type == kSigLut8) {
    if (b.size() < 53) return ORX_ERR_TAG_TOO_SHORT;
    const uint64_t in = b.Byte(8);
    const uint64_t out = b.Byte(9);
    required = 48 + 256 * (in + out) + out * GridPower(b.Byte(10), b.Byte(8));
  } else if (type == kSigLut16) {
    if (b.size() <= 56) return ORX_ERR_TAG_TOO_SHORT;
    const uint64_t in = b.Byte(8);
    const uint64_t out = b.Byte(9);
    const uint64_t inputEntries = b.Half(48);
    const uint64_t outputEntries = b.Half(50);
    required = 52 + 2 * (in * inputEntries +
                         out * (GridPower(b.Byte(10), b.Byte(8)) + outputEntries));
  } else if (type == kSigLutAToB || type == kSigLutBToA) {
    const OrxStatus status = RequiredLutABSize(b, type == kSigLutAToB, &required);
    if (status != ORX_OK) return status;
  } else {
    return ORX_ERR_BAD_PROFILE;
  }
  return required > b.size() ? ORX_ERR_TAG_TOO_SHORT : ORX_OK;
}

// A tone curve holds all the entries or parameters it claims.
OrxStatus CheckCurveBody(const Body& b) {
  if (!b.Has(0, 4)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t type = b.Word(0);
  if (type != kSigCurve && type != kSigParametric) return ORX_ERR_BAD_PROFILE;
  uint64_t length;
  return CurveLength(b, 0, type, &length);
}

constexpr uint32_t WithIntentDigit(uint32_t base, uint32_t intent) {
  return (base & ~0xFFu) | (static_cast<uint32_t>('0') + intent - 1);
}

}  // namespace

OrxStatus QueryTagSize(Context* context, ProfileRecord* profile, uint32_t signature,
                       uint32_t* size) {
  *size = 0;
  const OrxStatus status = ORX_GetProfileTag(context, profile, nullptr, signature, size);
  if (status != ORX_OK) return status;
  // A caller-made record answers without a size: it holds no tags to read.
  return *size == 0 ? ORX_ERR_TAG_NOT_FOUND : ORX_OK;
}

OrxStatus ReadWholeTag(Context* context, ProfileRecord* profile, uint32_t signature,
                       ContextBlock* body, uint32_t* size) {
  uint32_t tagSize;
  OrxStatus status = QueryTagSize(context, profile, signature, &tagSize);
  if (status != ORX_OK) return status;
  body->reset(Allocate(context, tagSize));
  if (!*body) return ORX_ERR_NO_MEMORY;
  uint32_t read = tagSize;
  status = ORX_GetProfileTag(context, profile, body->get(), signature, &read);
  if (status != ORX_OK) {
    body->reset();
    return status;
  }
  *size = read;
  return ORX_OK;
}

OrxStatus LoadLutTag(Context* context, ProfileRecord* profile, uint32_t direction,
                     uint32_t intent, uint32_t abstractTag, uint32_t, uint32_t, uint32_t,
                     uint32_t, uint8_t** body, uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (body == nullptr || size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *body = nullptr;
  *size = 0;
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  uint32_t kind;
  status = ClassifyProfile(&header, &kind);
  if (status != ORX_OK) return status;

  uint32_t base = abstractTag;
  uint32_t signature = abstractTag;
  if (kind != kKindAbstract) {
    base = direction == 3 ? Sig("B2A0")
           : direction == 4 ? Sig("pre0")
           : direction == 5 ? Sig("gamt")
                            : Sig("A2B0");
    signature = base;
    if (direction != 5) {
      if (intent < 1 || intent > 4) return ORX_ERR_BAD_ARGUMENT;
      signature = WithIntentDigit(base, intent);
    }
  }
  ContextBlock tag(context);
  uint32_t tagSize = 0;
  status = ReadWholeTag(context, profile, signature, &tag, &tagSize);
  if (status == ORX_ERR_TAG_NOT_FOUND && signature != base) {
    status = ReadWholeTag(context, profile, base, &tag, &tagSize);
  }
  if (status != ORX_OK) return status;
  status = CheckLutBody(Body(tag.as<uint8_t>(), tagSize));
  if (status != ORX_OK) return status;
  *body = static_cast<uint8_t*>(tag.release());
  *size = tagSize;
  return ORX_OK;
}

OrxStatus ReadColorantTags(Context* context, ProfileRecord* profile, int32_t colorants[9]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (colorants == nullptr) return ORX_ERR_BAD_ARGUMENT;
  static constexpr uint32_t kColorants[3] = {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ")};
  constexpr uint32_t kXyzBody = 20;
  for (uint32_t i = 0; i < 3; ++i) {
    alignas(4) uint8_t bytes[kXyzBody] = {};
    uint32_t size = kXyzBody;
    const OrxStatus status = ORX_GetProfileTag(context, profile, bytes, kColorants[i], &size);
    if (status != ORX_OK) return status;
    if (size < kXyzBody) return ORX_ERR_TAG_TOO_SHORT;
    if (LoadUInt32Unaligned(bytes) != kSigXyz) return ORX_ERR_BAD_PROFILE;
    std::memcpy(colorants + 3 * i, bytes + 8, 12);
  }
  return ORX_OK;
}

OrxStatus ReadTrcTags(Context* context, ProfileRecord* profile, uint8_t* curves[3]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (curves == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  const bool gray = header.colorSpace == Sig("GRAY");
  static constexpr uint32_t kRgbCurves[3] = {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")};
  ContextBlock bodies[3] = {ContextBlock(context), ContextBlock(context), ContextBlock(context)};
  for (uint32_t i = 0; i < (gray ? 1u : 3u); ++i) {
    uint32_t size;
    status = ReadWholeTag(context, profile, gray ? Sig("kTRC") : kRgbCurves[i], &bodies[i], &size);
    if (status != ORX_OK) return status;
    status = CheckCurveBody(Body(bodies[i].as<uint8_t>(), size));
    if (status != ORX_OK) return status;
  }
  for (uint32_t i = 0; i < 3; ++i) curves[i] = static_cast<uint8_t*>(bodies[i].release());
  return ORX_OK;
}

}  // namespace orx
