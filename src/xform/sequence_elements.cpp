// The elements of private sequences: one appender per operation type, found through a table,
// and the walk that runs them in order and owns every table they make until it succeeds.
#include "xform/sequence_elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/private_tags.h"
#include "stages/stage_params.h"
#include "xform/connection_join.h"
#include "xform/lut_readers.h"
#include "xform/white_points.h"

namespace orx {
namespace {

constexpr uint32_t kNatural = 1;
constexpr uint16_t kBits8 = 8;
constexpr uint16_t kInvertedTable = 0xFFFF;
constexpr uint16_t kGamutCurves = 0xFFFF;
// Bounds the channel counts read from a profile before they drive loops that write one array entry
// per channel.
constexpr uint32_t kMaxChannels = 10;
// The private writer version from which hue remapping is known.
constexpr uint32_t kHueRemapVersion = 0x01060001;
// Neither side of an in-sequence conversion is a matrix/TRC or gray mapping.
constexpr uint32_t kSequenceJoinMethod = 31;
// The 3x5 stage holds 16 x m x 255 in signed 16-bit terms; a larger coefficient would
// saturate there.
constexpr float kMax3x5Coefficient = 8.0f;
// Tables of this type carry a second grid with one point per cell, g - 1 along each input.
constexpr uint32_t kPITableLut = 1;  // the PI table type with a grid of cell centres
// The PI table type asked for with each of the four ids of a type 9 operation, in the order in
// which the ids are stored.
constexpr uint32_t kUcrTableTypes[4] = {3, 4, 5, 6};

// Reads a signed 16.16 number: the word 0x00018000 is 98304, which gives 1.5, and 0xFFFF0000 gives
// -1. An offset outside the view reads as 0, so callers test the range first.
float S15(ByteView bytes, uint64_t offset) {
  return static_cast<float>(static_cast<int32_t>(bytes.Native32Or0(offset))) / 65536.0f;
}

// Values of 1 or 2 bytes are all that the curve and table elements index.
bool KnownWidth(uint64_t width) { return width == 1 || width == 2; }

// g^n saturated just above 32 bits: nothing larger can be held in a profile.
uint64_t GridPoints(uint64_t g, uint32_t n) {
  // Capping after each step keeps the next product within 64 bits for any 32-bit g. For example,
  // 17 points and 3 inputs give 4913, while 256 points and 10 inputs stop at 2^32, which no 32-bit
  // data size can match.
  constexpr uint64_t kCap = uint64_t{UINT32_MAX} + 1;
  uint64_t points = 1;
  for (uint32_t i = 0; i < n; ++i) points = std::min(points * g, kCap);
  return points;
}

// Every table the walk's operations have placed in elements, by the slot that holds it.
// Unless kept, each is freed and its slot nulled.
class WalkTables {
 public:
  // The context is kept because the destructor needs it to release the tables.
  explicit WalkTables(Context* context) : context_(context) {}
  WalkTables(const WalkTables&) = delete;
  WalkTables& operator=(const WalkTables&) = delete;
  // Runs on every early return of the walk. Nulling the slot matters as much as the release: the
  // element stays in the caller's list and would otherwise point at freed memory.
  ~WalkTables() {
    for (uint32_t i = 0; i < count_; ++i) {
      Release(context_, *slots_[i]);
      *slots_[i] = nullptr;
    }
  }
  // Takes the address of the slot and not the table, so the destructor can null it. The element
  // must therefore stay where it is in the list until the walk ends.
  template <typename T>
  void Add(T** slot) {
    // A slot is recorded only when its element is written, and no element holds more than
    // four tables.
    if (count_ < kCapacity) slots_[count_++] = reinterpret_cast<void**>(slot);
  }
  // Forgetting the slots passes ownership to the list's elements; the destructor then has nothing
  // to release.
  void Keep() { count_ = 0; }

 private:
  static constexpr uint32_t kCapacity = 4 * kMaxElements;
  Context* context_;
  void** slots_[kCapacity] = {};
  uint32_t count_ = 0;
};

// What each operation appender is handed.
struct Operation {
  // Appenders receive this struct as const, yet they change the list and the table record through
  // its pointers. Only index and info change from one operation to the next.
  Context* context;
  ElementList* list;
  ProfileRecord* profile;
  MappingView view;
  uint32_t sequenceId;
  // Comes from the sequence's own entry. It picks the encoding of 3x3 matrices.
  uint32_t connectionSpace;
  uint32_t index;
  OperationInfo info;
  // Used by the connection joins of type 4, which need the white of the profile on the other side.
  ProfileRecord* previousProfile;
  WalkTables* tables;
};

// Tests for one free slot. With kMaxElements slots the last usable position is kMaxElements - 1; a
// negative position counts as full too.
bool ListFull(int32_t at) { return at < 0 || at >= kMaxElements; }

// The element slot at `at`, which the caller has found inside the list, cleared.
MappingElement& NextSlot(const Operation& op, int32_t at, ElementType type) {
  MappingElement& element = op.list->elements[at];
  // A slot may hold leftovers of earlier use. Clearing it gives every field that an appender does
  // not set the value 0 or null. Nothing is released here, so the slot must not own a table.
  std::memset(&element, 0, sizeof element);
  element.type = type;
  return element;
}

// The operation's parameters, native, in a zero-filled block of the context.
class Parms {
 public:
  explicit Parms(Context* context) : block_(context) {}
  // Asks for the size first, then fills a block of that size. An operation without parameters
  // succeeds with an empty view, so each appender must check that the bytes it needs are present.
  OrxStatus Read(const Operation& op) {
    uint32_t size = 0;
    OrxStatus status =
        ORX_GetOperationParms(op.context, op.profile, op.sequenceId, op.index, nullptr, &size);
    if (status != ORX_OK || size == 0) return status;
    // The block belongs to this object, so the view is valid only while the object lives;
    // appenders copy out whatever an element keeps.
    block_.reset(AllocateZeroed(op.context, size));
    if (!block_) return ORX_ERR_NO_MEMORY;
    status =
        ORX_GetOperationParms(op.context, op.profile, op.sequenceId, op.index, block_.get(), &size);
    if (status != ORX_OK) return status;
    bytes_ = ByteView(block_.get(), size);
    return ORX_OK;
  }
  ByteView bytes() const { return bytes_; }

 private:
  ContextBlock block_;
  ByteView bytes_;
};

// The writer version of the private information, 0 when the profile has none.
OrxStatus ReadDataVersion(Context* context, ProfileRecord* profile, uint32_t* version) {
  *version = 0;
  // A missing tag is a normal case and leaves the 0 set above. Other failures are passed on, so
  // that a read error is not taken for version 0.
  const OrxStatus status = GetPrivateInfoVersion(context, profile, version);
  if (status == ORX_ERR_TAG_NOT_FOUND) return ORX_OK;
  return status;
}

// ---- Type 1: matrices ----

OrxStatus AppendPrivateMatrixElement(const Operation& op, int32_t* at) {
  // The appenders share this pattern: test for room, read and validate everything, and only then
  // claim the slot and advance *at. A failure thus leaves the slot at *at untouched.
  if (ListFull(*at)) return ORX_ERR_LIST_FULL;
  Parms parms(op.context);
  OrxStatus status = parms.Read(op);
  if (status != ORX_OK) return status;
  const ByteView p = parms.bytes();
  uint32_t rows = 0;
  uint32_t columns = 0;
  if (!p.Native32(0, &rows) || !p.Native32(4, &columns)) return ORX_ERR_BAD_PROFILE;
  const uint32_t subtype = op.info.subtype;
  // Subtype 0 is a 3x3 matrix; subtypes 1 and 2 are 3x5. Fixing the dimensions before they are
  // multiplied rules out overflow and bounds the writes to the coefficient arrays.
  if (subtype == 0) {
    if (rows != 3 || columns != 3) return ORX_ERR_UNSUPPORTED_VARIANT;
  } else if (subtype > 2 || rows != 3 || columns != 5) {
    return ORX_ERR_BAD_PROFILE;
  }
  const uint32_t terms = rows * columns;
  // The coefficients follow the two dimension words, so a 3x3 matrix needs 8 + 36 = 44 bytes and a
  // 3x5 matrix 8 + 60 = 68.
  if (!p.Has(8, 4ull * terms)) return ORX_ERR_BAD_PROFILE;
  uint32_t dataVersion = 0;
  status = ReadDataVersion(op.context, op.profile, &dataVersion);
  if (status != ORX_OK) return status;

  if (subtype == 0) {
    MappingElement& e = NextSlot(op, *at, ElementType::kMatrix);
    MatrixPayload& m = e.payload.matrix;
    for (uint32_t i = 0; i < terms; ++i) m.matrix[i] = S15(p, 8 + 4ull * i);
    for (float& g : m.gamma) g = -1.0f;
    m.inputPrecision = kBits8;
    m.outputPrecision = kBits8;
    m.curvePrecision = kBits8;
    m.encoding = op.connectionSpace == icc::kSpaceXyz ? kMatrixPlainAdjustable : kMatrixPlain;
    m.dataVersion = dataVersion;
    m.followsTable = 1;
  } else {
    // Coefficients are gathered locally, so one that is out of range is refused before the slot is
    // cleared. The limit itself passes: 16 x 8 x 255 is 32640, still below 32767.
    float coefficients[15];
    for (uint32_t i = 0; i < terms; ++i) {
      coefficients[i] = S15(p, 8 + 4ull * i);
      if (std::fabs(coefficients[i]) > kMax3x5Coefficient) return ORX_ERR_BAD_PROFILE;
    }
    const ElementType type =
        subtype == 1 ? ElementType::kMatrix3x5Product : ElementType::kMatrix3x5Minimum;
    MappingElement& e = NextSlot(op, *at, type);
    Matrix3x5Payload& m = e.payload.matrix3x5;
    std::memcpy(m.coefficients, coefficients, sizeof coefficients);
    m.inputBits = kBits8;
    m.outputBits = kBits8;
    // AddMatrix3x5Stage reads the variant from this field and not from the element's type, so the
    // two must agree.
    m.form = static_cast<uint32_t>(type);
    m.dataVersion = dataVersion;
  }
  ++*at;
  return ORX_OK;
}

// ---- Types 2 and 6: curve tables ----

OrxStatus AppendPrivateCurveElement(const Operation& op, int32_t* at) {
  if (ListFull(*at)) return ORX_ERR_LIST_FULL;
  Parms parms(op.context);
  OrxStatus status = parms.Read(op);
  if (status != ORX_OK) return status;
  const ByteView p = parms.bytes();
  // A three-byte head: the channel count, the base-2 logarithm of the entry count and the bits per
  // entry. The tables follow at once, so their 16-bit entries start at an odd offset and are
  // copied out.
  constexpr uint32_t kTablesOffset = 3;
  if (!p.Has(0, kTablesOffset)) return ORX_ERR_BAD_PROFILE;
  const uint32_t channels = p.U8Or0(0);
  const uint32_t log2 = p.U8Or0(1);
  // Rounds bits up to whole bytes: 8 bits give 1 and 12 bits give 2. A stored 0 gives 0, which
  // KnownWidth refuses.
  const uint64_t width = (uint64_t{p.U8Or0(2)} + 7) / 8;
  // 2^log2 as a 16-bit count: 2^16 and above are 0.
  const uint32_t entries = log2 < 16 ? 1u << log2 : 0;
  if (channels > kMaxChannels || !KnownWidth(width)) return ORX_ERR_BAD_PROFILE;
  // Three channels with a logarithm of 8 and 16-bit entries need 3 x 256 x 2 = 1536 bytes after
  // the head.
  const uint64_t bytes = uint64_t{channels} * entries * width;
  if (!p.Has(kTablesOffset, bytes)) return ORX_ERR_BAD_PROFILE;
  // At least one byte is requested, so a product of 0 does not turn into an allocation of size 0.
  ContextBlock table(op.context, Allocate(op.context, std::max<uint64_t>(bytes, 1)));
  if (!table) return ORX_ERR_NO_MEMORY;
  (void)p.Copy(kTablesOffset, table.get(), bytes);

  // Types 2 and 6 share one layout and differ only in the element type written here.
  const ElementType type =
      op.info.type == 6 ? ElementType::kCurvesSkipNeutral : ElementType::kCurveTables;
  MappingElement& e = NextSlot(op, *at, type);
  // The direction sets only the gamut marker here; unlike the sampled curves of type 10, these
  // tables are not marked as inverted for the way back.
  WriteCurveTablesPayload(
      e, type,
      {.table = table.release(),
       .inputBits = kBits8,
       .outputBits = kBits8,
       .channels = static_cast<uint16_t>(channels),
       .entries = entries,
       .bytesPerEntry = static_cast<uint16_t>(width),
       .gamutMarker = op.view.direction == kGamutCheck ? kGamutCurves : uint16_t{0}});
  // Must follow the release above with no return between them: from that point neither the local
  // block nor anything else would free the table on a later failure.
  op.tables->Add(&e.payload.curves.table);
  ++*at;
  return ORX_OK;
}

// ---- Types 3 and 7: lookup tables from PI tables ----

OrxStatus AppendPrivateTableElement(const Operation& op, int32_t* at) {
  if (ListFull(*at)) return ORX_ERR_LIST_FULL;
  Context* context = op.context;
  uint32_t id = 0;
  {
    // The parameters hold just the id of a PI table, so their block is freed at the end of this
    // scope, before the larger tables are allocated.
    Parms parms(context);
    const OrxStatus status = parms.Read(op);
    if (status != ORX_OK) return status;
    if (!parms.bytes().Native32(0, &id)) return ORX_ERR_BAD_PROFILE;
  }
  uint32_t size = 0;
  OrxStatus status = ORX_GetPITable(context, op.profile, id, nullptr, &size);
  if (status != ORX_OK) return status;
  // Also guards the unsigned subtraction of the head size further down, which would wrap for a
  // shorter table.
  if (size < kPITableHeadSize) return ORX_ERR_BAD_PROFILE;
  ContextBlock pi(context, Allocate(context, size));
  if (!pi) return ORX_ERR_NO_MEMORY;
  status = ORX_GetPITable(context, op.profile, id, pi.get(), &size);
  if (status != ORX_OK) return status;
  const ByteView piTable(pi.get(), size);
  PITableHeader head;
  if (!piTable.Copy(0, &head, sizeof head)) return ORX_ERR_BAD_PROFILE;

  const uint32_t inputs = head.inputs;
  const uint32_t outputs = head.outputs;
  const uint64_t g = inputs == 3 ? head.gridPoints3 : head.gridPoints;
  const uint64_t width = (uint64_t{head.outputBits} + 7) / 8;
  // Fewer than 2 grid points would leave no cell between them, and g - 1 is the size of the centre
  // grid.
  if (inputs > kMaxChannels || outputs > kMaxChannels || g < 2 || !KnownWidth(width)) {
    return ORX_ERR_BAD_PROFILE;
  }
  const bool centred = head.type == kPITableLut;
  // With 3 inputs, 3 outputs, 17 points and 8-bit values the main grid takes 4913 x 3 = 14739
  // bytes and the centre grid 4096 x 3 = 12288.
  const uint64_t mainBytes = GridPoints(g, inputs) * outputs * width;
  const uint64_t centreBytes = centred ? GridPoints(g - 1, inputs) * outputs * width : 0;
  const uint64_t data = size - kPITableHeadSize;

  ContextBlock main(context);
  uint64_t centreFrom = kPITableHeadSize;
  // Without a tag signature both grids lie in the PI table, main grid first. With one, the main
  // grid is read from that tag and the PI table holds only the centres, so centreFrom stays right
  // behind the head.
  if (head.signature == 0) {
    // The sizes must match exactly, not merely fit. This is checked before allocating, so a
    // damaged head cannot request more memory than the profile's own data accounts for.
    if (data != mainBytes + centreBytes) return ORX_ERR_BAD_PROFILE;
    main.reset(Allocate(context, mainBytes));
    if (!main) return ORX_ERR_NO_MEMORY;
    (void)piTable.Copy(kPITableHeadSize, main.get(), mainBytes);
    centreFrom += mainBytes;
  } else {
    uint32_t gridSize = 0;
    uint16_t tagWidth = 0;
    // The first call, with no buffer, yields the size of the tag's grid. The second one fills a
    // buffer already known to have that size, and the width is compared after it.
    status = CopyLutClut(context, op.profile, head.signature, nullptr, &gridSize, &tagWidth);
    if (status != ORX_OK) return status;
    if (gridSize != mainBytes || data != centreBytes) return ORX_ERR_BAD_PROFILE;
    main.reset(Allocate(context, mainBytes));
    if (!main) return ORX_ERR_NO_MEMORY;
    status = CopyLutClut(context, op.profile, head.signature, main.get(), &gridSize, &tagWidth);
    if (status != ORX_OK) return status;
    if (gridSize != mainBytes || tagWidth != width) return ORX_ERR_BAD_PROFILE;
  }
  ContextBlock centre(context);
  if (centred) {
    centre.reset(Allocate(context, centreBytes));
    if (!centre) return ORX_ERR_NO_MEMORY;
    (void)piTable.Copy(centreFrom, centre.get(), centreBytes);
  }

  // Both grids are complete by now, so nothing can fail between clearing the slot and recording
  // its tables.
  MappingElement& e = NextSlot(op, *at, ElementType::kClut8);
  ClutPayload& c = e.payload.clut;
  c.table = main.release();
  c.centreTable = centre.release();
  // The grid is equally fine along each input, since the PI table gives a single point count.
  for (uint32_t i = 0; i < inputs; ++i) c.grid[i] = static_cast<uint16_t>(g);
  c.inputs = static_cast<uint16_t>(inputs);
  c.outputs = static_cast<uint16_t>(outputs);
  c.inputBits = kBits8;
  c.outputBits = kBits8;
  c.bytesPerValue = static_cast<uint16_t>(width);
  op.tables->Add(&c.table);
  // Only a table with centres has a second block to record; otherwise the cleared slot's null
  // stays in place.
  if (c.centreTable != nullptr) op.tables->Add(&c.centreTable);
  ++*at;
  return ORX_OK;
}

// ---- Type 4: colour-model conversions and connection joins ----

OrxStatus AppendPrivateColorModelElements(const Operation& op, int32_t* at) {
  if (ListFull(*at)) return ORX_ERR_LIST_FULL;
  // Indexed by the subtype, so the order is part of the stored format: 0 is RGB to HLS, 1 HLS to
  // RGB, 2 CMY to HLS and 3 HLS to CMY.
  constexpr ElementType kModels[4] = {ElementType::kRgbToHls, ElementType::kHlsToRgb,
                                      ElementType::kCmyToHls, ElementType::kHlsToCmy};
  const uint32_t subtype = op.info.subtype;
  if (subtype < 4) {
    NextSlot(op, *at, kModels[subtype]);
    ++*at;
    return ORX_OK;
  }
  if (subtype > 5) return ORX_ERR_UNSUPPORTED_VARIANT;
  // The previous mapping's profile faces the side the conversion comes from.
  const uint32_t from = subtype == 4 ? icc::kSpaceXyz : icc::kSpaceLab;
  // Subtype 4 runs from XYZ to Lab and subtype 5 from Lab to XYZ. Each white is then fetched for
  // the space on its own side.
  const uint32_t to = subtype == 4 ? icc::kSpaceLab : icc::kSpaceXyz;
  float white1[3];
  float white2[3];
  ViewingConditions conditions1;
  ViewingConditions conditions2;
  OrxStatus status =
      GetViewingConditions(op.context, 1, op.previousProfile, from, white1, &conditions1, 0);
  if (status != ORX_OK) return status;
  status = GetViewingConditions(op.context, 1, op.profile, to, white2, &conditions2, 0);
  if (status != ORX_OK) return status;
  // Receives `at` itself, so unlike the other branches this one does not advance the position
  // here.
  return AppendPcsConnectionElements(op.list, at, from, to, white1, white2, &conditions1,
                                     &conditions2, kSequenceJoinMethod, kSequenceJoinMethod, 0);
}

// ---- Type 5: hue remapping ----

OrxStatus AppendPrivateHueRemapElement(const Operation& op, int32_t* at) {
  if (ListFull(*at)) return ORX_ERR_LIST_FULL;
  // The version comes from the mapping's view, not from the profile, and is tested before any
  // parameter is read.
  if (op.view.privateVersion < kHueRemapVersion) return ORX_ERR_NOT_SUPPORTED;
  if (op.info.subtype != 0 || op.info.referencedTag != 0) return ORX_ERR_BAD_PROFILE;
  Parms parms(op.context);
  const OrxStatus status = parms.Read(op);
  if (status != ORX_OK) return status;
  const ByteView p = parms.bytes();
  if (!p.Has(0, 8)) return ORX_ERR_BAD_PROFILE;
  MappingElement& e = NextSlot(op, *at, ElementType::kHueRemap);
  for (uint32_t i = 0; i < 4; ++i) {
    // Four unsigned 8.8 numbers, two bytes each: a stored 384 becomes 1.5.
    e.payload.hueRemap.anchors[i] = static_cast<float>(p.Native16Or0(uint64_t{2} * i)) / 256.0f;
  }
  ++*at;
  return ORX_OK;
}

// ---- Type 8: black from the minimum ----

OrxStatus AppendPrivateBlackFromMinimumElement(const Operation& op, int32_t* at) {
  if (ListFull(*at)) return ORX_ERR_LIST_FULL;
  if (op.info.subtype != 0) return ORX_ERR_BAD_PROFILE;
  // The type alone describes this operation. The cleared payload has its reserved word at 0, the
  // only value that AddBlackFromMinimumStage accepts.
  NextSlot(op, *at, ElementType::kBlackFromMinimum);
  ++*at;
  return ORX_OK;
}

// ---- Type 9: under-colour removal ----

OrxStatus AppendPrivateUcrElement(const Operation& op, int32_t* at) {
  if (ListFull(*at)) return ORX_ERR_LIST_FULL;
  const uint32_t subtype = op.info.subtype;
  // Only subtype 0 has tables. These two variants read no parameters and leave the table slots
  // null.
  if (subtype == 1 || subtype == 2) {
    MappingElement& e =
        NextSlot(op, *at, subtype == 1 ? ElementType::kUcrByBlack : ElementType::kUcrByMinimum);
    e.payload.ucr.inputBits = kBits8;
    e.payload.ucr.outputBits = kBits8;
    ++*at;
    return ORX_OK;
  }
  if (subtype != 0) return ORX_ERR_BAD_PROFILE;
  Parms parms(op.context);
  OrxStatus status = parms.Read(op);
  if (status != ORX_OK) return status;
  const ByteView p = parms.bytes();
  // Four PI table ids of four bytes each.
  if (!p.Has(0, 16)) return ORX_ERR_BAD_PROFILE;

  // The tables stay in local blocks until all four are read and found to agree, so a failure on
  // the third, say, frees the first two.
  ContextBlock tables[4] = {ContextBlock(op.context), ContextBlock(op.context),
                            ContextBlock(op.context), ContextBlock(op.context)};
  uint32_t entries[4] = {};
  uint16_t widths[4] = {};
  for (uint32_t i = 0; i < 4; ++i) {
    uint8_t* table = nullptr;
    status = ReadPITableCurve(op.context, op.profile, kUcrTableTypes[i],
                              p.Native32Or0(uint64_t{4} * i), &table, &entries[i], &widths[i]);
    if (status != ORX_OK) return status;
    tables[i].reset(table);
  }
  // The payload has a single entry count and a single precision for all four tables, so tables of
  // different shapes cannot be represented.
  for (uint32_t i = 1; i < 4; ++i) {
    if (entries[i] != entries[0] || widths[i] != widths[0]) return ORX_ERR_BAD_PROFILE;
  }
  if (!KnownWidth(widths[0])) return ORX_ERR_BAD_PROFILE;

  MappingElement& e = NextSlot(op, *at, ElementType::kUcrByTables);
  UcrPayload& u = e.payload.ucr;
  u.inputBits = kBits8;
  u.outputBits = kBits8;
  for (uint32_t i = 0; i < 4; ++i) {
    u.tables[i] = static_cast<uint8_t*>(tables[i].release());
    // Each of the four slots is recorded by itself; this is the element that needs the full four
    // per slot for which WalkTables is sized.
    op.tables->Add(&u.tables[i]);
  }
  u.entries = entries[0];
  u.tablePrecision = widths[0];
  ++*at;
  return ORX_OK;
}

// ---- Type 10: gammas, sampled and parametric curves ----

// The parameters a to f that follow g, by ICC function type 0 to 4.
constexpr uint32_t kFunctionParams[5] = {0, 2, 3, 4, 6};

OrxStatus AppendPrivateCurvesElement(const Operation& op, int32_t* at) {
  if (ListFull(*at)) return ORX_ERR_LIST_FULL;
  Parms parms(op.context);
  OrxStatus status = parms.Read(op);
  if (status != ORX_OK) return status;
  const ByteView p = parms.bytes();
  uint32_t channelWord = 0;
  if (!p.Native32(0, &channelWord)) return ORX_ERR_BAD_PROFILE;
  const uint32_t channels = channelWord & 0xFFFFu;
  if (channels > kMaxChannels) return ORX_ERR_BAD_PROFILE;
  // Gammas and functions are inverted only from the connection space to the device. A gamut check
  // keeps them as stored, although its sampled tables are marked as inverted below.
  const bool inverse = op.view.direction == kConnectionToDevice;

  // The result is built in a local block and copied into the slot at the end, so an error at a
  // later channel leaves the list alone.
  ParametricCurvesParams curves{};
  curves.inputBits = kBits8;
  curves.outputBits = kBits8;
  curves.channels = static_cast<uint16_t>(channels);
  if (op.info.subtype == 0) {
    uint32_t kind = 0;
    if (!p.Native32(4, &kind)) return ORX_ERR_BAD_PROFILE;
    // The second word is an entry count: 0 means the identity, 1 a single gamma per channel, and 2
    // or more a sampled table of 16-bit entries for each channel.
    if (kind >= 2) {
      constexpr uint64_t kEntriesOffset = 8;
      const uint64_t bytes = 2ull * channels * kind;
      if (!p.Has(kEntriesOffset, bytes)) return ORX_ERR_BAD_PROFILE;
      ContextBlock table(op.context, Allocate(op.context, std::max<uint64_t>(bytes, 1)));
      if (!table) return ORX_ERR_NO_MEMORY;
      (void)p.Copy(kEntriesOffset, table.get(), bytes);
      MappingElement& e = NextSlot(op, *at, ElementType::kCurveTables);
      const bool forwards =
          op.view.direction == kNatural || op.view.direction == kDeviceToConnection;
      WriteCurveTablesPayload(e, ElementType::kCurveTables,
                              {.table = table.release(),
                               .inputBits = kBits8,
                               .outputBits = kBits8,
                               .channels = static_cast<uint16_t>(channels),
                               .entries = kind,
                               .bytesPerEntry = 2,
                               .invert = forwards ? uint16_t{0} : kInvertedTable});
      op.tables->Add(&e.payload.curves.table);
      ++*at;
      return ORX_OK;
    }
    for (uint32_t i = 0; i < channels; ++i) {
      float gamma = 1.0f;
      if (kind == 1) {
        // One u8Fixed8 value at the head of each 4-byte slot.
        uint16_t stored = 0;
        if (!p.Native16(8 + 4ull * i, &stored)) return ORX_ERR_BAD_PROFILE;
        // A gamma of 0 is refused in both directions; inverted, it would be a division by zero.
        if (stored == 0) return ORX_ERR_BAD_PROFILE;
        gamma = static_cast<float>(stored) / 256.0f;
      }
      // A stored 563 is a gamma of about 2.2 and becomes about 0.455 on the way back.
      curves.gamma[i] = inverse ? 1.0f / gamma : gamma;
    }
  } else if (op.info.subtype == 1) {
    // Records vary in length, so the offset is carried along: a type word, g, then the parameters.
    // A type 3 function takes 8 + 16 = 24 bytes, which puts the next channel at 28.
    uint64_t offset = 4;
    for (uint32_t i = 0; i < channels; ++i) {
      uint32_t type = 0;
      if (!p.Native32(offset, &type) || !p.Has(offset + 4, 4)) return ORX_ERR_BAD_PROFILE;
      // Also keeps the index into kFunctionParams within its five entries.
      if (type > 4) return ORX_ERR_NOT_SUPPORTED;
      const float g = S15(p, offset + 4);
      const uint32_t count = kFunctionParams[type];
      offset += 8;
      if (!p.Has(offset, 4ull * count)) return ORX_ERR_BAD_PROFILE;
      for (uint32_t k = 0; k < count; ++k) curves.params[i][k] = S15(p, offset + 4ull * k);
      offset += 4ull * count;
      if (!(g > 0.0f)) return ORX_ERR_BAD_PROFILE;
      // Every inverse function but the plain power divides by a.
      if (inverse && type != 0 && curves.params[i][0] == 0.0f) return ORX_ERR_BAD_PROFILE;
      curves.gamma[i] = inverse ? 1.0f / g : g;
      // The flag is added to the function type, so the stage can still tell which function to run
      // backwards; the parameters a to f stay as stored.
      curves.curveType[i] = static_cast<uint16_t>(inverse ? type | kInverseCurve : type);
    }
  } else {
    return ORX_ERR_BAD_PROFILE;
  }
  MappingElement& e = NextSlot(op, *at, ElementType::kParametricCurves);
  e.payload.parametric = curves;
  ++*at;
  return ORX_OK;
}

using OperationAppender = OrxStatus (*)(const Operation&, int32_t*);

// Pairs a stored operation type with the function that turns it into elements. A new type needs
// only an appender and a row in the table below.
struct OperationRule {
  uint32_t type;
  OperationAppender append;
};

constexpr OperationRule kOperationRules[] = {
    {1, AppendPrivateMatrixElement},
    {2, AppendPrivateCurveElement},
    {3, AppendPrivateTableElement},
    {4, AppendPrivateColorModelElements},
    {5, AppendPrivateHueRemapElement},
    {6, AppendPrivateCurveElement},
    {7, AppendPrivateTableElement},
    {8, AppendPrivateBlackFromMinimumElement},
    {9, AppendPrivateUcrElement},
    {10, AppendPrivateCurvesElement},
};

// Returns null for an unlisted type, which the walk reports as an unsupported variant.
OperationAppender AppenderOf(uint32_t type) {
  for (const OperationRule& rule : kOperationRules) {
    if (rule.type == type) return rule.append;
  }
  return nullptr;
}

}  // namespace

OrxStatus AppendPrivateSequenceElements(Context* context, ElementList* list, int32_t* index,
                                        ProfileRecord* profile, MappingView view,
                                        ProfileRecord* previousProfile, uint32_t sequenceId) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr || index == nullptr || *index < 0) return ORX_ERR_BAD_ARGUMENT;
  PrivateSequenceEntry sequence{};
  OrxStatus status = ORX_GetPrivateSequenceInfo(context, profile, sequenceId, &sequence);
  if (status != ORX_OK) return status;
  // A sequence without operations is an error, not an identity.
  if (sequence.operationCount == 0) return ORX_ERR_BAD_PROFILE;

  // Declared before the loop so that each early return below releases what earlier operations
  // placed in the list.
  WalkTables tables(context);
  Operation op{context, list, profile, view, sequenceId, sequence.connectionSpace, 0, {},
               previousProfile, &tables};
  // The walk advances a local copy. After a failure the caller's *index still marks the old end,
  // although slots behind it may have been overwritten.
  int32_t at = *index;
  // The operation count is not compared with the list's size here; each appender checks for room,
  // so too long a sequence ends with ORX_ERR_LIST_FULL.
  for (uint32_t i = 0; i < sequence.operationCount; ++i) {
    uint32_t offset = 0;
    op.index = i;
    status = ORX_GetOperationInfo(context, profile, sequenceId, i, &op.info, &offset);
    if (status != ORX_OK) return status;
    const OperationAppender append = AppenderOf(op.info.type);
    if (append == nullptr) return ORX_ERR_UNSUPPORTED_VARIANT;
    status = append(op, &at);
    if (status != ORX_OK) return status;
  }
  // Must come after the last operation and before the return; without it the destructor would free
  // the tables of a finished list.
  tables.Keep();
  *index = at;
  return ORX_OK;
}

}  // namespace orx
