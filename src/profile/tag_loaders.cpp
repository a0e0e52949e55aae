// The loaders of lookup-table, colorant and tone-curve tags. Every body is measured against
// what its own counts and offsets claim before it is handed on, so the builders that parse it
// need no further bounds of their own.
#include "profile/tag_loaders.h"

#include "profile/lut_layout.h"
#include "profile/profile_io.h"

namespace orx {
namespace {

// Up to 15 channels keep the grid point counts, one byte per input, clear of the precision byte at
// position 16 of the grid's head.
constexpr uint32_t kMaxLutABChannels = 15;
constexpr uint32_t kLut8TableEntries = 256;
// Shorter 'mft1' and 'mft2' bodies are refused before any of their fields is read.
constexpr uint32_t kLut8LeastSize = 53;
constexpr uint32_t kLut16LeastSize = 57;

// Parameters of a 'para' curve by function type. Types above 4 have no layout; such a curve is
// measured as type + 3 parameters, so its body must still hold that many.
uint64_t ParametricCount(uint16_t functionType) {
  // For example, type 5 is measured as 8 parameters, which makes 32 bytes behind the head.
  return functionType <= 4 ? icc::ParametricParameterCount(functionType) : functionType + 3u;
}

// Bytes of the 'curv' or 'para' curve at pos, which must lie inside the body.
OrxStatus CurveLength(ByteView b, uint64_t pos, uint32_t type, uint64_t* length) {
  // The head must be present before its count is read, because a missing field would read as 0 and
  // pass for an empty curve.
  if (!b.Has(pos, icc::kCurveHeadSize)) return ORX_ERR_TAG_TOO_SHORT;
  // A 'curv' holds 2-byte entries and a 'para' 4-byte parameters, so 256 entries need 512 bytes
  // behind the head. The count is widened first so that doubling it cannot wrap.
  const uint64_t n = type == icc::kTypeCurve ? 2 * uint64_t{b.Native32Or0(pos + 8)}
                                             : 4 * ParametricCount(b.Native16Or0(pos + 8));
  *length = icc::kCurveHeadSize + n;
  return b.Has(pos, *length) ? ORX_OK : ORX_ERR_TAG_TOO_SHORT;
}

// The length of a curve set of a version 4 table.
OrxStatus CurveSetLength(ByteView b, uint64_t offset, uint32_t count, uint64_t* length) {
  // The callback supplies the parameter count of each 'para' curve, so sets are measured by the
  // same rule as single curves, unknown types included.
  const icc::CurveSetMeasure m = icc::MeasureCurveSet(
      b, offset, count, false, [](uint32_t type) { return ParametricCount(uint16_t(type)); });
  *length = m.fit == icc::CurveSetFit::kFits ? m.length : 0;
  // A set that runs past the body is too short; one with something other than a curve in it is a
  // bad profile. The length is 0 in both cases.
  switch (m.fit) {
    case icc::CurveSetFit::kFits:
      return ORX_OK;
    case icc::CurveSetFit::kTooShort:
      return ORX_ERR_TAG_TOO_SHORT;
    case icc::CurveSetFit::kNoCurve:
      break;
  }
  return ORX_ERR_BAD_PROFILE;
}

// The grid of a version 4 table: 20 bytes of head, then out values per grid point.
OrxStatus ClutLength(ByteView b, uint64_t offset, uint32_t in, uint32_t out,
                     uint64_t* length) {
  if (!b.Has(offset, icc::kClutHeadSize)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t precision = b.U8Or0(offset + 16);
  // Precision is the width of a grid value in bytes, and it multiplies the length below, so no
  // other width can be measured.
  if (precision != 1 && precision != 2) return ORX_ERR_BAD_PROFILE;
  uint64_t points = 1;
  // Stopping once the product passes the limit keeps it exact: it is at most 2^40 before a factor
  // of at most 255, so the length below stays far inside 64 bits.
  for (uint32_t i = 0; i < in && points <= kSaturatedGridPoints; ++i) {
    points *= b.U8Or0(offset + i);
  }
  *length = icc::kClutHeadSize + uint64_t{out} * precision * points;
  return b.Has(offset, *length) ? ORX_OK : ORX_ERR_TAG_TOO_SHORT;
}

// Adds up the head and each element whose offset is not 0. The sum means something only when the
// status is ORX_OK, so the caller looks at the status first.
OrxStatus RequiredLutABSize(ByteView b, bool aToB, uint64_t* required) {
  if (!b.Has(0, icc::kLutABHeadSize)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t in = b.U8Or0(8);
  const uint32_t out = b.U8Or0(9);
  if (in > kMaxLutABChannels || out > kMaxLutABChannels) return ORX_ERR_BAD_PROFILE;
  const uint32_t bCurves = b.Native32Or0(12);
  const uint32_t matrix = b.Native32Or0(16);
  const uint32_t mCurves = b.Native32Or0(20);
  const uint32_t clut = b.Native32Or0(24);
  const uint32_t aCurves = b.Native32Or0(28);
  // A table with no element at all describes no transform and is refused.
  if ((bCurves | matrix | mCurves | clut | aCurves) == 0) return ORX_ERR_BAD_PROFILE;
  // The A curves stand on the device side and the B and M curves on the connection side, so the
  // channel counts swap with the direction. For a CMYK table to the connection space, that is 4 A
  // curves and 3 B curves.
  const uint32_t aCount = aToB ? in : out;
  const uint32_t bmCount = aToB ? out : in;

  // Each element must hold what it claims where it lies, and all of them together must fit.
  uint64_t total = icc::kLutABHeadSize;
  uint64_t length = 0;
  OrxStatus status = ORX_OK;
  // Skips absent elements, and does nothing more once one has failed, so the first error is the
  // one returned.
  auto curves = [&](uint32_t offset, uint32_t count) {
    if (offset == 0 || status != ORX_OK) return;
    status = CurveSetLength(b, offset, count, &length);
    total += length;
  };
  curves(aCurves, aCount);
  if (clut != 0 && status == ORX_OK) {
    status = ClutLength(b, clut, in, out, &length);
    total += length;
  }
  curves(mCurves, bmCount);
  if (matrix != 0 && status == ORX_OK) {
    if (!b.Has(matrix, icc::kLutABMatrixSize)) status = ORX_ERR_TAG_TOO_SHORT;
    total += icc::kLutABMatrixSize;
  }
  curves(bCurves, bmCount);
  *required = total;
  return status;
}

// The size a lookup-table body needs by its own fields.
OrxStatus CheckLutBody(ByteView b) {
  // Picks the measure by the type signature in the first 4 bytes; a type without a lookup-table
  // layout is a bad profile.
  if (!b.Has(0, 4)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t type = b.Native32Or0(0);
  uint64_t required;
  if (type == icc::kTypeLut8) {
    if (b.size() < kLut8LeastSize) return ORX_ERR_TAG_TOO_SHORT;
    required = MeasureLutTables(b, type).end;
  } else if (type == icc::kTypeLut16) {
    if (b.size() < kLut16LeastSize) return ORX_ERR_TAG_TOO_SHORT;
    required = MeasureLutTables(b, type).end;
  } else if (type == icc::kTypeLutAToB || type == icc::kTypeLutBToA) {
    const OrxStatus status = RequiredLutABSize(b, type == icc::kTypeLutAToB, &required);
    if (status != ORX_OK) return status;
  } else {
    return ORX_ERR_BAD_PROFILE;
  }
  // Only a body that is too small is refused; extra bytes behind the tables, such as padding, are
  // accepted.
  return required > b.size() ? ORX_ERR_TAG_TOO_SHORT : ORX_OK;
}

// A tone curve holds all the entries or parameters it claims.
OrxStatus CheckCurveBody(ByteView b) {
  if (!b.Has(0, 4)) return ORX_ERR_TAG_TOO_SHORT;
  const uint32_t type = b.Native32Or0(0);
  if (type != icc::kTypeCurve && type != icc::kTypeParametric) return ORX_ERR_BAD_PROFILE;
  uint64_t length;
  // The length itself is not needed; the call is made for its check that the curve fits in the
  // body.
  return CurveLength(b, 0, type, &length);
}

// Replaces the last character of a tag signature by the digit for intent 1 to 4, counted from '0':
// 'A2B0' with intent 2 becomes 'A2B1'. The caller checks the range first.
constexpr uint32_t WithIntentDigit(uint32_t base, uint32_t intent) {
  return (base & ~0xFFu) | (static_cast<uint32_t>('0') + intent - 1);
}

}  // namespace

// Lays the parts end to end, each starting where the one before it ends. An 'mft1' with 3 inputs,
// 3 outputs and 17 grid points has 768 bytes of input tables, 17^3 x 3 = 14739 of grid and 768 of
// output tables, so 16275 behind the head.
LutTables MeasureLutTables(ByteView head, uint32_t type) {
  LutTables t;
  const bool lut8 = type == icc::kTypeLut8;
  t.inputs = head.U8Or0(8);
  t.outputs = head.U8Or0(9);
  // An 'mft1' has fixed 256-entry tables, while an 'mft2' states its own entry counts in the head.
  t.inputEntries = lut8 ? kLut8TableEntries : head.Native16Or0(48);
  t.outputEntries = lut8 ? kLut8TableEntries : head.Native16Or0(50);
  t.entryBytes = lut8 ? 1 : 2;
  const uint64_t points = GridPower(head.U8Or0(10), t.inputs);
  t.inputTables = lut8 ? icc::kLut8HeadSize : icc::kLut16HeadSize;
  t.grid = t.inputTables + uint64_t{t.entryBytes} * t.inputs * t.inputEntries;
  t.outputTables = t.grid + uint64_t{t.entryBytes} * t.outputs * points;
  t.end = t.outputTables + uint64_t{t.entryBytes} * t.outputs * t.outputEntries;
  return t;
}

OrxStatus QueryTagSize(Context* context, ProfileRecord* profile, uint32_t signature,
                       uint32_t* size) {
  *size = 0;
  // The null buffer makes this a pure size query. Clearing *size beforehand matters, since the
  // reader may report success without writing it.
  const OrxStatus status = ORX_GetProfileTag(context, profile, nullptr, signature, size);
  if (status != ORX_OK) return status;
  // A caller-made record answers without a size: it holds no tags to read.
  return *size == 0 ? ORX_ERR_TAG_NOT_FOUND : ORX_OK;
}

OrxStatus ReadWholeTag(Context* context, ProfileRecord* profile, uint32_t signature,
                       ContextBlock* body, uint32_t* size) {
  // Two passes: ask for the size, then read into a block of just that size. Since QueryTagSize
  // reports an empty tag as not found, the allocation is never for 0 bytes.
  uint32_t tagSize;
  OrxStatus status = QueryTagSize(context, profile, signature, &tagSize);
  if (status != ORX_OK) return status;
  body->reset(Allocate(context, tagSize));
  if (!*body) return ORX_ERR_NO_MEMORY;
  uint32_t read = tagSize;
  status = ORX_GetProfileTag(context, profile, body->get(), signature, &read);
  if (status != ORX_OK) {
    // A failed read hands back no half-filled block, and *size is written only on success.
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
  // The header is read first because the profile's kind decides how the tag is chosen, and an
  // unclassifiable profile ends the call here.
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  uint32_t kind;
  status = ClassifyProfile(&header, &kind);
  if (status != ORX_OK) return status;

  uint32_t base = abstractTag;
  uint32_t signature = abstractTag;
  // An abstract profile keeps base and signature equal to the caller's tag, so the fallback
  // further down does not apply to it.
  if (kind != kKindAbstract) {
    base = direction == kConnectionToDevice ? Sig("B2A0")
           : direction == kPreview          ? Sig("pre0")
           : direction == kGamutCheck       ? Sig("gamt")
                                            : Sig("A2B0");
    signature = base;
    // The gamut-check tag has no variants by intent, so the intent is not even checked for it.
    if (direction != kGamutCheck) {
      if (intent < 1 || intent > 4) return ORX_ERR_BAD_ARGUMENT;
      signature = WithIntentDigit(base, intent);
    }
  }
  status = LoadNamedLutTag(context, profile, signature, body, size);
  // Only an absent tag leads to the fallback: intent 3 tries 'A2B2', then 'A2B0'. A tag that is
  // present but malformed returns its own error. An empty tag counts as absent.
  if (status == ORX_ERR_TAG_NOT_FOUND && signature != base) {
    status = LoadNamedLutTag(context, profile, base, body, size);
  }
  return status;
}

OrxStatus LoadNamedLutTag(Context* context, ProfileRecord* profile, uint32_t signature,
                          uint8_t** body, uint32_t* size) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (body == nullptr || size == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *body = nullptr;
  *size = 0;
  // The block owns the body until the checks have passed; release then hands it to the caller. On
  // an early return the outputs stay null and 0.
  ContextBlock tag(context);
  uint32_t tagSize = 0;
  OrxStatus status = ReadWholeTag(context, profile, signature, &tag, &tagSize);
  if (status != ORX_OK) return status;
  status = CheckLutBody(ByteView(tag.get(), tagSize));
  if (status != ORX_OK) return status;
  *body = static_cast<uint8_t*>(tag.release());
  *size = tagSize;
  return ORX_OK;
}

OrxStatus ReadColorantTags(Context* context, ProfileRecord* profile, int32_t colorants[9]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (colorants == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // 8 bytes of type and reserved head, then three 4-byte numbers.
  constexpr uint32_t kXyzBody = 20;
  for (size_t i = 0; i < 3; ++i) {
    alignas(4) uint8_t bytes[kXyzBody] = {};
    // Goes in as the room in bytes, so a longer tag is cut to its first XYZ value, and comes back
    // as what was read.
    uint32_t size = kXyzBody;
    const OrxStatus status =
        ORX_GetProfileTag(context, profile, bytes, icc::kTagColorants[i], &size);
    if (status != ORX_OK) return status;
    const ByteView body(bytes, size);
    if (size < kXyzBody) return ORX_ERR_TAG_TOO_SHORT;
    // This also stops a caller-made record, for which the reader reports success without
    // delivering anything: size stays 20 and the zeroed bytes fail the type test.
    if (body.Native32Or0(0) != icc::kTypeXyz) return ORX_ERR_BAD_PROFILE;
    (void)body.Copy(8, colorants + 3 * i, 12);
  }
  return ORX_OK;
}

OrxStatus ReadTrcTags(Context* context, ProfileRecord* profile, uint8_t* curves[3]) {
  // The sizes are required by the full form but dropped here.
  uint32_t sizes[3];
  return ReadTrcTags(context, profile, curves, sizes);
}

OrxStatus ReadTrcTags(Context* context, ProfileRecord* profile, uint8_t* curves[3],
                      uint32_t sizes[3]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (curves == nullptr || sizes == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // Results gather in locals and reach the caller's arrays only after each curve has been read and
  // checked, so a failure at the third curve leaves both arrays untouched.
  uint32_t bodySizes[3] = {};
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  const bool gray = header.colorSpace == icc::kSpaceGray;
  ContextBlock bodies[3] = {ContextBlock(context), ContextBlock(context), ContextBlock(context)};
  // A gray profile has one curve, so the other two blocks stay empty and come out below as null
  // with size 0.
  for (uint32_t i = 0; i < (gray ? 1u : 3u); ++i) {
    status = ReadWholeTag(context, profile, gray ? Sig("kTRC") : icc::kTagToneCurves[i], &bodies[i],
                          &bodySizes[i]);
    if (status != ORX_OK) return status;
    status = CheckCurveBody(ByteView(bodies[i].get(), bodySizes[i]));
    if (status != ORX_OK) return status;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    // From here on the caller owns the bodies and must free them.
    curves[i] = static_cast<uint8_t*>(bodies[i].release());
    sizes[i] = bodySizes[i];
  }
  return ORX_OK;
}

OrxStatus ReadToneCurves(Context* context, ProfileRecord* profile, ToneCurves* curves) {
  uint8_t* bodies[3] = {};
  uint32_t sizes[3] = {};
  const OrxStatus status = ReadTrcTags(context, profile, bodies, sizes);
  if (status != ORX_OK) return status;
  // The blocks take over the bodies at once, so ToneCurves frees them and the views last only as
  // long as it does.
  for (uint32_t i = 0; i < 3; ++i) curves->owners[i].reset(bodies[i]);
  for (uint32_t i = 0; i < 3; ++i) {
    // A channel without a curve of its own views the first one, so readers can treat gray and
    // colour profiles alike.
    const uint32_t from = bodies[i] != nullptr ? i : 0;
    curves->views[i] = ByteView(bodies[from], sizes[from]);
  }
  return bodies[0] != nullptr ? ORX_OK : ORX_ERR_MISSING_DATA;
}

}  // namespace orx
