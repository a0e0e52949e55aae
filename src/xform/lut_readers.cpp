// Readers of lookup-table, tone-curve and white-point tags. The table tags come through the
// loader that has measured them against their own fields; each reader still tests, where it
// reads, that an element lies inside the body, so a caller handing it bytes directly (or a
// field the loader does not weigh) cannot take it past the end.
#include "xform/lut_readers.h"

#include "profile/icc_layout.h"
#include "profile/lut_layout.h"
#include "profile/tag_loaders.h"
#include "xform/curve_resample.h"

namespace orx {
namespace {

// Largest input or output channel count accepted by CheckChannels. It also sizes the local points
// array in ReadLutClut and matches the grid[10] its callers pass, so raising it means widening
// both.
constexpr uint32_t kMaxTableChannels = 10;
constexpr uint32_t kLut8Entries = 256;
constexpr uint32_t kLut16LeastEntries = 2;
constexpr uint32_t kLut16MostEntries = 4096;
constexpr uint32_t kLeastGridPoints = 2;
// Entry counts travel on as 16-bit numbers.
constexpr uint32_t kMostCurveEntries = 65535;
constexpr uint16_t kCurveEntryBytes = 2;
constexpr uint32_t kCurveFullScale = 65535;
constexpr float kGammaScale = 256.0f;  // u8Fixed8
constexpr uint32_t kMostParametricType = 4;

// Byte positions, in the head of an 'mAB ' or 'mBA ' body, of the words that give the grid's and
// the matrix's offset from the start of the body. A stored 0 means that the tag has no such
// element.
constexpr uint32_t kLutABClutOffsetField = 24;
constexpr uint32_t kLutABMatrixOffsetField = 16;
constexpr uint32_t kLutABMatrixWords = 12;

constexpr uint32_t kChadTag = Sig("chad");
constexpr uint32_t kViewTag = Sig("view");
constexpr uint32_t kLumiTag = Sig("lumi");
constexpr uint32_t kChadSize = 44;
// The two XYZ triples lie at 8 and 20 and end at byte 32, which is why 32 bytes are enough
// although room for 36 is offered.
constexpr uint32_t kViewReadSize = 36;
constexpr uint32_t kViewLeastSize = 32;
constexpr uint32_t kXyzSize = 20;
constexpr uint32_t kNumbersOffset = 8;  // of 'sf32', 'view' and 'XYZ ' bodies
constexpr uint32_t kViewSurroundOffset = 20;
// A white stored with Y near 1 is brought to the scale where Y is about 100.
constexpr float kUnitWhiteLimit = 2.0f;
constexpr float kPercent = 100.0f;

// The raw word is turned into a signed number before the division, otherwise negative values would
// come out as large positive ones: 0x00010000 gives 1.0 and 0xFFFF0000 gives -1.0.
float FromS15Fixed16(uint32_t raw) {
  return static_cast<float>(static_cast<int32_t>(raw)) / 65536.0f;
}

bool IsLut8Or16(uint32_t type) { return type == icc::kTypeLut8 || type == icc::kTypeLut16; }
bool IsLutAB(uint32_t type) { return type == icc::kTypeLutAToB || type == icc::kTypeLutBToA; }

// Accepts 1 and 3 to 10 channels on either side. A zero count is a broken profile, while 2 or more
// than 10 is a valid count this module does not handle. Zero is tested first, so 2 inputs with 0
// outputs reports ORX_ERR_BAD_PROFILE.
OrxStatus CheckChannels(uint32_t in, uint32_t out) {
  if (in == 0 || out == 0) return ORX_ERR_BAD_PROFILE;
  if (in == 2 || in > kMaxTableChannels || out == 2 || out > kMaxTableChannels) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  return ORX_OK;
}

// A grid needs at least two points along each input, the two ends of the range, for anything to be
// interpolated between them.
OrxStatus CheckShape(const LutTables& t, uint8_t points) {
  const OrxStatus status = CheckChannels(t.inputs, t.outputs);
  if (status != ORX_OK) return status;
  return points < kLeastGridPoints ? ORX_ERR_BAD_PROFILE : ORX_OK;
}

// The checked table tag the view names, owned by block.
OrxStatus LoadTableTag(Context* context, ProfileRecord* profile, uint32_t signature,
                       ContextBlock* block, ByteView* body) {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  const OrxStatus status = LoadNamedLutTag(context, profile, signature, &bytes, &size);
  if (status != ORX_OK) return status;
  // The block takes the bytes before they are tested or viewed. The body handed back only points
  // into that block, so it must not be used once the block has gone or been reset.
  block->reset(bytes);
  if (bytes == nullptr) return ORX_ERR_MISSING_DATA;
  *body = ByteView(bytes, size);
  return ORX_OK;
}

// A new block holding n bytes of the body from offset.
OrxStatus CopyOut(Context* context, ByteView body, uint64_t offset, uint64_t n, void** out) {
  // The range is tested before the allocation, so a length taken from a damaged tag is refused
  // without asking for memory. This test is also why the result of the copy below can be ignored.
  if (!body.Has(offset, n)) return ORX_ERR_TAG_TOO_SHORT;
  ContextBlock copy(context, Allocate(context, n));
  if (!copy) return ORX_ERR_NO_MEMORY;
  (void)body.Copy(offset, copy.get(), n);
  *out = copy.release();
  return ORX_OK;
}

// Shared by the input and output table readers; the input flag picks which side's count, channels
// and offset are used. Apart from the table pointer, which is cleared early, the results are
// written after the last check, so a failed call leaves channels, entries and bytesPerEntry as
// they were. On success the caller owns the table.
OrxStatus ReadLutTables(Context* context, ProfileRecord* profile, MappingView view, bool input,
                        void** table, uint16_t* channels, uint32_t* entries,
                        uint16_t* bytesPerEntry) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (table == nullptr || channels == nullptr || entries == nullptr || bytesPerEntry == nullptr) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  *table = nullptr;
  ContextBlock tag(context);
  ByteView b;
  OrxStatus status = LoadTableTag(context, profile, view.tagSignature, &tag, &b);
  if (status != ORX_OK) return status;
  const uint32_t type = b.Native32Or0(0);
  if (!IsLut8Or16(type)) return ORX_ERR_BAD_PROFILE;
  const LutTables t = MeasureLutTables(b, type);
  status = CheckShape(t, b.U8Or0(10));
  if (status != ORX_OK) return status;
  const uint32_t count = input ? t.inputEntries : t.outputEntries;
  // The count comes from the tag for 'mft2' and must be 2 to 4096. 'mft1' tables are not tested
  // here, as their length is fixed at 256 entries.
  if (type == icc::kTypeLut16 && (count < kLut16LeastEntries || count > kLut16MostEntries)) {
    return ORX_ERR_BAD_PROFILE;
  }
  const uint32_t n = input ? t.inputs : t.outputs;
  const uint64_t offset = input ? t.inputTables : t.outputTables;
  // Worked out in 64 bits and for all channels together: 3 channels of 4096 two-byte entries take
  // 24576 bytes.
  const uint64_t bytes = uint64_t{n} * count * t.entryBytes;
  if (!b.Has(offset, bytes)) return ORX_ERR_TAG_TOO_SHORT;
  void* copy = nullptr;
  // Identity input curves of an 'mft1' tag are not copied. The call then succeeds with a null
  // table while channels, entries and bytesPerEntry are still filled in, so callers must read null
  // as "no curves to apply" and not as a failure. Output tables and 'mft2' input tables are copied
  // without this test.
  const bool identity = input && type == icc::kTypeLut8 &&
                        IsIdentityCurveMft1(b.data() + offset, kLut8Entries, type,
                                            static_cast<uint16_t>(n)) == -1;
  if (!identity) {
    status = CopyOut(context, b, offset, bytes, &copy);
    if (status != ORX_OK) return status;
  }
  *table = copy;
  *channels = static_cast<uint16_t>(n);
  *entries = count;
  *bytesPerEntry = static_cast<uint16_t>(t.entryBytes);
  return ORX_OK;
}

// Where the grid values of an 'mft1' or 'mft2' body lie and how many bytes they take.
struct Lut8Or16Grid {
  uint64_t offset;
  uint64_t bytes;
  uint8_t points;
  uint16_t valueBytes;
};
// Both tag types store one point count that holds for all inputs, so the size is entry bytes times
// outputs times points to the power of inputs: 33 points, 3 inputs, 3 outputs and 2-byte values
// make 35937 * 6 = 215622 bytes. The fields are filled before the range test, so they may be used
// only when the status is ORX_OK.
OrxStatus MeasureLut8Or16Grid(ByteView b, uint32_t type, Lut8Or16Grid* grid) {
  const LutTables t = MeasureLutTables(b, type);
  const uint8_t points = b.U8Or0(10);
  const OrxStatus status = CheckShape(t, points);
  if (status != ORX_OK) return status;
  grid->offset = t.grid;
  grid->bytes = uint64_t{t.entryBytes} * t.outputs * GridPower(points, t.inputs);
  grid->points = points;
  grid->valueBytes = static_cast<uint16_t>(t.entryBytes);
  return b.Has(grid->offset, grid->bytes) ? ORX_OK : ORX_ERR_TAG_TOO_SHORT;
}

// Bytes of the 'curv' or 'para' curve whose count word (entries or function type) is given.
uint64_t CurveLength(uint32_t type, uint32_t count) {
  // The length has no padding in it: a 'curv' with 3 entries takes its head and 6 bytes. For
  // 'para' the count is the function type, and each parameter takes 4 bytes. Types above 4 are
  // given type + 3 parameters, which continues from the 7 of type 4; ParseParaTriplet refuses them
  // later.
  if (type == icc::kTypeCurve) return icc::kCurveHeadSize + 2 * uint64_t{count};
  const uint64_t params =
      count <= kMostParametricType ? icc::ParametricParameterCount(count) : uint64_t{count} + 3;
  return icc::kCurveHeadSize + 4 * params;
}

// True when the table is an exact straight ramp from 0 to 65535. It needs at least 2 entries,
// which ParseCurvTriplet ensures for the tables it returns. The step must be a whole number: 256
// entries give 65535 / 255 = 257, so entry 1 must be 257, whereas 1024 entries leave a remainder
// of 63 and are treated as a real curve even if they hold a rounded ramp.
bool IsIdentityTable(const uint16_t* table, uint32_t entries) {
  const uint32_t steps = entries - 1;
  if (table[0] != 0 || table[steps] != kCurveFullScale || kCurveFullScale % steps != 0) {
    return false;
  }
  const uint32_t step = kCurveFullScale / steps;
  for (uint32_t k = 1; k < steps; ++k) {
    if (table[k] != k * step) return false;
  }
  return true;
}

}  // namespace

// Loads the complete tag to learn its type signature and frees it again on return. The type stays
// 0 when loading fails.
OrxStatus GetMappingTagType(Context* context, ProfileRecord* profile, MappingView view,
                            uint32_t* type) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (type == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *type = 0;
  ContextBlock tag(context);
  ByteView b;
  const OrxStatus status = LoadTableTag(context, profile, view.tagSignature, &tag, &b);
  if (status != ORX_OK) return status;
  *type = b.Native32Or0(0);
  return ORX_OK;
}

OrxStatus ReadLutInputTables(Context* context, ProfileRecord* profile, MappingView view,
                             void** table, uint16_t* channels, uint32_t* entries,
                             uint16_t* bytesPerEntry) {
  return ReadLutTables(context, profile, view, true, table, channels, entries, bytesPerEntry);
}

OrxStatus ReadLutOutputTables(Context* context, ProfileRecord* profile, MappingView view,
                              void** table, uint16_t* channels, uint32_t* entries,
                              uint16_t* bytesPerEntry) {
  return ReadLutTables(context, profile, view, false, table, channels, entries, bytesPerEntry);
}

// Copies the grid of any of the four table types into a new block owned by the caller. The 'mft1'
// and 'mft2' types have one point count and fill grid[0] alone; 'mAB ' and 'mBA ' fill one element
// per input. Elements beyond those are not written, and centreTable is set to null on success.
OrxStatus ReadLutClut(Context* context, ProfileRecord* profile, MappingView view, void** table,
                      void** centreTable, uint16_t grid[10], uint16_t* inputs,
                      uint16_t* outputs, uint16_t* bytesPerValue) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (table == nullptr || centreTable == nullptr || grid == nullptr || inputs == nullptr ||
      outputs == nullptr || bytesPerValue == nullptr) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  ContextBlock tag(context);
  ByteView b;
  OrxStatus status = LoadTableTag(context, profile, view.tagSignature, &tag, &b);
  if (status != ORX_OK) return status;
  const uint32_t type = b.Native32Or0(0);
  const uint32_t in = b.U8Or0(8);
  const uint32_t out = b.U8Or0(9);
  uint16_t points[kMaxTableChannels] = {};
  uint64_t offset = 0;
  uint64_t bytes = 0;
  uint16_t valueBytes = 0;
  uint32_t gridCounts = 0;
  if (IsLut8Or16(type)) {
    Lut8Or16Grid g;
    status = MeasureLut8Or16Grid(b, type, &g);
    if (status != ORX_OK) return status;
    offset = g.offset;
    bytes = g.bytes;
    valueBytes = g.valueBytes;
    points[0] = g.points;
    gridCounts = 1;
  } else if (IsLutAB(type)) {
    // Must come before the loop over the inputs, since it is what keeps the index within the ten
    // elements of points.
    status = CheckChannels(in, out);
    if (status != ORX_OK) return status;
    const uint32_t clut = b.Native32Or0(kLutABClutOffsetField);
    // A tag without a grid is valid. The call returns ORX_OK here with no output written, so the
    // caller must set its variables beforehand to tell this case from a grid that was read.
    if (clut == 0) return ORX_OK;
    // An offset inside the head would have the head's own fields read as a grid.
    if (clut < icc::kLutABHeadSize) return ORX_ERR_BAD_PROFILE;
    if (!b.Has(clut, icc::kClutHeadSize)) return ORX_ERR_TAG_TOO_SHORT;
    uint64_t product = 1;
    for (uint32_t i = 0; i < in; ++i) {
      points[i] = b.U8Or0(clut + i);
      if (points[i] < kLeastGridPoints) return ORX_ERR_BAD_PROFILE;
      // Multiplying stops once the product has passed the limit. Ten inputs of 255 points would
      // otherwise exceed 64 bits and could wrap round to a small size that passes the range test.
      if (product <= kSaturatedGridPoints) product *= points[i];
    }
    valueBytes = b.U8Or0(clut + icc::kClutPrecisionOffset);
    offset = uint64_t{clut} + icc::kClutHeadSize;
    // For 17 points on each of 3 inputs, 3 outputs and 2-byte values this is 4913 * 3 * 2 = 29478
    // bytes. The result counts only if the product stayed within the limit, which the next line
    // tests first.
    bytes = product * out * valueBytes;
    if (product > kSaturatedGridPoints || !b.Has(offset, bytes)) return ORX_ERR_TAG_TOO_SHORT;
    gridCounts = in;
  } else {
    return ORX_ERR_BAD_PROFILE;
  }
  void* copy = nullptr;
  status = CopyOut(context, b, offset, bytes, &copy);
  if (status != ORX_OK) return status;
  *table = copy;
  *centreTable = nullptr;
  for (uint32_t i = 0; i < gridCounts; ++i) grid[i] = points[i];
  *inputs = static_cast<uint16_t>(in);
  *outputs = static_cast<uint16_t>(out);
  *bytesPerValue = valueBytes;
  return ORX_OK;
}

// Meant to be called twice: with a null buffer it reports the size needed and leaves bytesPerValue
// alone, then with a buffer it copies. On entry to the second call size is the buffer's capacity,
// on return the number of bytes written.
OrxStatus CopyLutClut(Context* context, ProfileRecord* profile, uint32_t signature,
                      void* buffer, uint32_t* size, uint16_t* bytesPerValue) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (size == nullptr || bytesPerValue == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ContextBlock tag(context);
  ByteView b;
  OrxStatus status = LoadTableTag(context, profile, signature, &tag, &b);
  if (status != ORX_OK) return status;
  const uint32_t type = b.Native32Or0(0);
  if (!IsLut8Or16(type)) return ORX_ERR_BAD_PROFILE;
  Lut8Or16Grid g;
  status = MeasureLut8Or16Grid(b, type, &g);
  if (status != ORX_OK) return status;
  // Inside a body whose size is a 32-bit number.
  const auto bytes = static_cast<uint32_t>(g.bytes);
  if (buffer == nullptr) {
    *size = bytes;
    return ORX_OK;
  }
  // A buffer that is too small gets nothing, not a partial grid, and size is not updated to the
  // amount needed.
  if (*size < bytes) return ORX_ERR_BAD_ARGUMENT;
  (void)b.Copy(g.offset, buffer, bytes);
  *bytesPerValue = g.valueBytes;
  *size = bytes;
  return ORX_OK;
}

// Hands back the twelve stored words as raw s15Fixed16 numbers, so 65536 stands for 1.0 and the
// caller does the scaling. With a matrix offset of 0 the call succeeds, present is false and
// values is left untouched.
OrxStatus ReadLutMatrix(ByteView body, int32_t values[12], bool* present) {
  if (values == nullptr || present == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *present = false;
  if (!body.Has(0, icc::kLutABHeadSize)) return ORX_ERR_TAG_TOO_SHORT;
  if (!IsLutAB(body.Native32Or0(0))) return ORX_ERR_BAD_PROFILE;
  const uint32_t offset = body.Native32Or0(kLutABMatrixOffsetField);
  if (offset == 0) return ORX_OK;
  if (offset < icc::kLutABHeadSize) return ORX_ERR_BAD_PROFILE;
  if (!body.Has(offset, icc::kLutABMatrixSize)) return ORX_ERR_TAG_TOO_SHORT;
  for (uint32_t i = 0; i < kLutABMatrixWords; ++i) {
    values[i] = static_cast<int32_t>(body.Native32Or0(uint64_t{offset} + uint64_t{4} * i));
  }
  *present = true;
  return ORX_OK;
}

// Walks the curves of a set, checks that they share one type, and passes a view of each to the
// 'curv' or 'para' parser. The set is reset first and filled only after parsing succeeds, so after
// a failure it is empty and owns nothing. On success any table belongs to the set.
OrxStatus ParseLutCurveSet(Context* context, ByteView body, uint32_t setOffset,
                           uint32_t available, uint16_t count, LutCurveSet* set) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (set == nullptr) return ORX_ERR_BAD_ARGUMENT;
  *set = LutCurveSet{};
  // Tested before the offset, so an absent curve set with offset 0 gives an empty set and not
  // ORX_ERR_BAD_PROFILE.
  if (available == 0) return ORX_OK;
  // Only the low byte of the count is used. A count of 256 therefore becomes 0 and yields an empty
  // set.
  const uint32_t curves = count & 0xFFu;
  if (curves > kMaxSetCurves) return ORX_ERR_NOT_SUPPORTED;
  if (setOffset < icc::kLutABHeadSize) return ORX_ERR_BAD_PROFILE;
  if (!body.Has(setOffset, available)) return ORX_ERR_TAG_TOO_SHORT;
  if (curves == 0) return ORX_OK;

  // The view is cut at the end of the set's own range, so a curve with too large a count fails
  // here and cannot run on into the element behind it. It still starts at byte 0 of the body,
  // which keeps offsets unchanged.
  const ByteView limited = body.Sub(0, uint64_t{setOffset} + available);
  icc::CurveSetWalk walk(limited, setOffset, /*bigEndian=*/false);
  const uint32_t kind = walk.type();
  if (kind == 0) return ORX_ERR_TAG_TOO_SHORT;
  ByteView views[kMaxSetCurves];
  for (uint32_t i = 0; i < curves; ++i) {
    // Kept from before the step, because the walk may have moved by the time it reports that no
    // curve was found. Both places are then looked at for a 'para' signature, which turns the
    // error from a short tag into an unsupported one.
    const uint64_t at = walk.position();
    icc::SetCurve c;
    const icc::CurveSetWalk::Found found = walk.Next(&c);
    if (found == icc::CurveSetWalk::Found::kNoCurve) {
      const bool para = limited.Native32Or0(at) == icc::kTypeParametric ||
                        limited.Native32Or0(walk.position()) == icc::kTypeParametric;
      return para ? ORX_ERR_NOT_SUPPORTED : ORX_ERR_TAG_TOO_SHORT;
    }
    if (found != icc::CurveSetWalk::Found::kCurve || !c.headFits) {
      return ORX_ERR_TAG_TOO_SHORT;
    }
    const uint32_t signature = limited.Native32Or0(c.offset);
    // Sets that mix 'curv' and 'para' are not handled: the set has a single table and is parsed by
    // one parser. A 'curv' among 'para' curves is reported as unsupported, anything else as a
    // short tag.
    if (signature != kind) {
      return signature == icc::kTypeCurve ? ORX_ERR_NOT_SUPPORTED : ORX_ERR_TAG_TOO_SHORT;
    }
    if (kind == icc::kTypeCurve && c.count > kMostCurveEntries) return ORX_ERR_BAD_PROFILE;
    const uint64_t length = CurveLength(kind, c.count);
    if (!limited.Has(c.offset, length)) return ORX_ERR_TAG_TOO_SHORT;
    views[i] = limited.Sub(c.offset, length);
    // The walk must be told the full length of this curve, or the next step would look for a
    // signature inside its data.
    walk.Skip(length);
  }

  const auto n = static_cast<uint8_t>(curves);
  if (kind == icc::kTypeCurve) {
    uint16_t* table = nullptr;
    uint16_t entries = 0;
    uint16_t entryBytes = 0;
    const OrxStatus status =
        ParseCurvTriplet(context, views, n, &table, set->gamma, &entries, &entryBytes);
    if (status != ORX_OK) return status;
    if (table != nullptr) {
      // All curves share one block, so the table can be dropped only if each of them is a ramp; a
      // single real curve keeps the whole table.
      bool identity = true;
      for (uint32_t c = 0; c < curves && identity; ++c) {
        identity = IsIdentityTable(table + uint64_t{c} * entries, entries);
      }
      if (identity) {
        Release(context, table);
        table = nullptr;
        // IsIdentityCurveSet judges by gammas and parameters and does not look at the table, so
        // the dropped ramps must be recorded as gamma 1.0 to be recognised.
        for (uint32_t c = 0; c < curves; ++c) set->gamma[c] = 1.0f;
      } else {
        set->entries = entries;
        set->bytesPerEntry = entryBytes;
      }
    }
    set->table = table;
  } else {
    const OrxStatus status = ParseParaTriplet(views, n, set->gamma, set->curveType, set->params);
    if (status != ORX_OK) return status;
  }
  set->count = static_cast<uint16_t>(curves);
  return ORX_OK;
}

// Yields either gammas or a table, not both. If no curve has two or more entries, gammas is filled
// and the table stays null, with entries and bytesPerEntry unwritten. Otherwise the caller
// receives a table it owns, with the curves one after another, and gammas is unwritten. Despite
// the name, up to 255 curves are taken.
OrxStatus ParseCurvTriplet(Context* context, const ByteView curves[], uint8_t count,
                           uint16_t** table, float gammas[], uint16_t* entries,
                           uint16_t* bytesPerEntry) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (curves == nullptr || table == nullptr || gammas == nullptr || entries == nullptr ||
      bytesPerEntry == nullptr) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  *table = nullptr;
  uint32_t counts[UINT8_MAX];
  float gamma[UINT8_MAX];
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ByteView& v = curves[i];
    if (!v.Has(0, icc::kCurveHeadSize)) return ORX_ERR_TAG_TOO_SHORT;
    counts[i] = v.Native32Or0(8);
    // The limit lets the count be narrowed to 16 bits at the end without loss.
    if (counts[i] > kMostCurveEntries) return ORX_ERR_BAD_PROFILE;
    if (!v.Has(icc::kCurveHeadSize, 2 * uint64_t{counts[i]})) return ORX_ERR_TAG_TOO_SHORT;
    const float stored = static_cast<float>(v.Native16Or0(icc::kCurveHeadSize));
    // No entries means the identity, and one entry is a gamma in u8Fixed8: a stored 563 gives 563
    // / 256 = 2.19921875. The 0 kept for longer curves is a filler that is not handed out.
    gamma[i] = counts[i] == 0 ? 1.0f : counts[i] == 1 ? stored / kGammaScale : 0.0f;
    if (counts[i] >= 2) total += counts[i];
  }
  if (total == 0) {
    for (uint32_t i = 0; i < count; ++i) gammas[i] = gamma[i];
    return ORX_OK;
  }
  // Reached when at least one curve is a real table. A shared entry count is then required, so a
  // gamma next to a table, or tables of 256 and 1024 entries, cannot be combined. Once this has
  // passed, counts[0] is at least 2 and total equals count * counts[0], which is exactly what the
  // copies below fill.
  for (uint32_t i = 1; i < count; ++i) {
    if (counts[i] != counts[0]) return ORX_ERR_CANNOT_COMPLETE;
  }
  ContextBlock block(context, Allocate(context, total * kCurveEntryBytes));
  if (!block) return ORX_ERR_NO_MEMORY;
  auto* out = block.as<uint16_t>();
  for (uint32_t i = 0; i < count; ++i) {
    (void)curves[i].Copy(icc::kCurveHeadSize, out + uint64_t{i} * counts[0],
                         uint64_t{counts[0]} * kCurveEntryBytes);
  }
  *table = static_cast<uint16_t*>(block.release());
  *entries = static_cast<uint16_t>(counts[0]);
  *bytesPerEntry = kCurveEntryBytes;
  return ORX_OK;
}

// Reads function types 0 to 4. The first parameter of each curve goes to gammas and the rest to
// its row of params, so type 3 with g, a, b, c, d stores g apart and a to d in places 0 to 3;
// unused places are 0.
OrxStatus ParseParaTriplet(const ByteView curves[], uint8_t count, float gammas[],
                           uint16_t types[], float params[][kCurveParams]) {
  if (curves == nullptr || gammas == nullptr || types == nullptr || params == nullptr) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  float gamma[UINT8_MAX];
  uint16_t type[UINT8_MAX];
  float rows[UINT8_MAX][kCurveParams] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const ByteView& v = curves[i];
    if (!v.Has(0, icc::kCurveHeadSize)) return ORX_ERR_TAG_TOO_SHORT;
    type[i] = v.Native16Or0(8);
    if (type[i] > kMostParametricType) return ORX_ERR_NOT_SUPPORTED;
    const uint32_t p = icc::ParametricParameterCount(type[i]);
    if (!v.Has(icc::kCurveHeadSize, 4 * uint64_t{p})) return ORX_ERR_TAG_TOO_SHORT;
    gamma[i] = FromS15Fixed16(v.Native32Or0(icc::kCurveHeadSize));
    // Type 4 has 7 parameters and so fills places 0 to 5 of the row; kCurveParams must not be less
    // than 6.
    for (uint32_t k = 1; k < p; ++k) {
      rows[i][k - 1] = FromS15Fixed16(v.Native32Or0(icc::kCurveHeadSize + 4 * k));
    }
  }
  // Results are copied out only after each curve has passed, so a bad third curve does not leave
  // the first two written.
  for (uint32_t i = 0; i < count; ++i) {
    gammas[i] = gamma[i];
    types[i] = type[i];
    for (uint32_t k = 0; k < kCurveParams; ++k) params[i][k] = rows[i][k];
  }
  return ORX_OK;
}

// The three tone curves must all be 'curv' or all be 'para'. For 'curv' the result is a table or
// gammas, as ParseCurvTriplet decides; for 'para' the table stays null. The loaded tags are held
// by a local object, so what is returned is a copy of their data.
OrxStatus ReadTrcTriplet(Context* context, ProfileRecord* profile, uint16_t** table,
                         float gammas[3], uint16_t* entries, uint16_t* bytesPerEntry,
                         uint16_t types[3], float params[3][kCurveParams]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (table == nullptr || gammas == nullptr || entries == nullptr || bytesPerEntry == nullptr ||
      types == nullptr || params == nullptr) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  *table = nullptr;
  ToneCurves curves(context);
  OrxStatus status = ReadToneCurves(context, profile, &curves);
  if (status != ORX_OK) return status;
  const ByteView* views = curves.views;
  const uint32_t type = views[0].Native32Or0(0);
  for (uint32_t i = 0; i < 3; ++i) {
    if (views[i].Native32Or0(0) != type) return ORX_ERR_NOT_SUPPORTED;
  }
  if (type == icc::kTypeCurve) {
    status = ParseCurvTriplet(context, views, 3, table, gammas, entries, bytesPerEntry);
    if (status != ORX_OK) return status;
    // Sampled and plain gamma curves have no function parameters, so these outputs are zeroed and
    // the caller finds no leftovers from an earlier read.
    for (uint32_t i = 0; i < 3; ++i) {
      types[i] = 0;
      for (uint32_t k = 0; k < kCurveParams; ++k) params[i][k] = 0.0f;
    }
    return ORX_OK;
  }
  if (type == icc::kTypeParametric) return ParseParaTriplet(views, 3, gammas, types, params);
  return ORX_ERR_BAD_PROFILE;
}

OrxStatus ReadChadTag(Context* context, ProfileRecord* profile, float matrix[9]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (matrix == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ContextBlock body(context);
  uint32_t size = 0;
  const OrxStatus status = ReadWholeTag(context, profile, kChadTag, &body, &size);
  if (status != ORX_OK) return status;
  const ByteView b(body.get(), size);
  // Nine 4-byte numbers from byte 8 end at byte 44, so this one test covers all the reads below.
  // They are stored in the order of the tag.
  if (size < kChadSize) return ORX_ERR_TAG_TOO_SHORT;
  for (uint32_t i = 0; i < 9; ++i) matrix[i] = FromS15Fixed16(b.Native32Or0(kNumbersOffset + 4 * i));
  return ORX_OK;
}

OrxStatus ReadViewingConditionsTag(Context* context, ProfileRecord* profile,
                                   float illuminant[3], float surround[3]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (illuminant == nullptr || surround == nullptr) return ORX_ERR_BAD_ARGUMENT;
  alignas(4) uint8_t bytes[kViewReadSize] = {};
  uint32_t size = kViewReadSize;
  const OrxStatus status = ORX_GetProfileTag(context, profile, bytes, kViewTag, &size);
  if (status != ORX_OK) return status;
  // Bytes past the tag's end would still hold the zeros the buffer began with, so a short tag must
  // be refused here or it would pass for a black illuminant or surround.
  if (size < kViewLeastSize) return ORX_ERR_TAG_TOO_SHORT;
  const ByteView b(bytes, size);
  for (uint32_t i = 0; i < 3; ++i) {
    illuminant[i] = FromS15Fixed16(b.Native32Or0(kNumbersOffset + 4 * i));
    surround[i] = FromS15Fixed16(b.Native32Or0(kViewSurroundOffset + 4 * i));
  }
  return ORX_OK;
}

// Returns the three numbers as stored, without the scaling to 100 that ReadMediaWhitePoint
// applies.
OrxStatus ReadLuminanceTag(Context* context, ProfileRecord* profile, float xyz[3]) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (xyz == nullptr) return ORX_ERR_BAD_ARGUMENT;
  alignas(4) uint8_t bytes[kXyzSize] = {};
  uint32_t size = kXyzSize;
  const OrxStatus status = ORX_GetProfileTag(context, profile, bytes, kLumiTag, &size);
  if (status != ORX_OK) return status;
  if (size < kXyzSize) return ORX_ERR_TAG_TOO_SHORT;
  const ByteView b(bytes, size);
  for (uint32_t i = 0; i < 3; ++i) xyz[i] = FromS15Fixed16(b.Native32Or0(kNumbersOffset + 4 * i));
  return ORX_OK;
}

// Takes the white from its tag when mode is kWhiteFromTag, and from the illuminant in the profile
// header for other modes or when the tag is not there. The result is on the scale where Y is about
// 100.
OrxStatus ReadMediaWhitePoint(Context* context, ProfileRecord* profile, float white[3],
                              int32_t mode) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (white == nullptr) return ORX_ERR_BAD_ARGUMENT;
  uint32_t raw[3] = {};
  bool fromTag = false;
  if (mode == kWhiteFromTag) {
    alignas(4) uint8_t bytes[kXyzSize] = {};
    uint32_t size = kXyzSize;
    const OrxStatus status =
        ORX_GetProfileTag(context, profile, bytes, icc::kTagMediaWhitePoint, &size);
    if (status == ORX_OK) {
      // A tag that exists but is too short is an error. The header is used only when the tag is
      // not found, so damage or a failed read is not hidden behind a plausible white.
      if (size < kXyzSize) return ORX_ERR_TAG_TOO_SHORT;
      const ByteView b(bytes, size);
      for (uint32_t i = 0; i < 3; ++i) raw[i] = b.Native32Or0(kNumbersOffset + 4 * i);
      fromTag = true;
    } else if (status != ORX_ERR_TAG_NOT_FOUND) {
      return status;
    }
  }
  if (!fromTag) {
    ProfileHeader header{};
    const OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
    if (status != ORX_OK) return status;
    for (uint32_t i = 0; i < 3; ++i) raw[i] = static_cast<uint32_t>(header.illuminant[i]);
  }
  float xyz[3];
  for (uint32_t i = 0; i < 3; ++i) xyz[i] = FromS15Fixed16(raw[i]);
  // Y alone decides, and all three values get the same factor so that the colour of the white is
  // kept: 0.9642, 1.0, 0.8249 becomes 96.42, 100, 82.49, while a white with Y of 100 is left as it
  // is.
  const float scale = xyz[1] < kUnitWhiteLimit ? kPercent : 1.0f;
  for (uint32_t i = 0; i < 3; ++i) white[i] = xyz[i] * scale;
  return ORX_OK;
}

}  // namespace orx
