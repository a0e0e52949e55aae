// The elements of lookup-table mappings. Every table read in a call stays with a block of the
// call until all its elements are written; only then does the list take them, so a failure at
// any point frees each table once and leaves no slot pointing at a freed one.
#include "xform/lut_elements.h"

#include "profile/byte_view.h"
#include "profile/icc_layout.h"
#include "profile/lut_layout.h"
#include "profile/tag_loaders.h"
#include "stages/stage_params.h"
#include "xform/white_points.h"

namespace orx {
namespace {

constexpr uint16_t kBits8 = 8;
constexpr uint16_t kBits11 = 11;
// Stored as the gamut marker of the output-side curves when the view's direction is the gamut
// check; other curves get 0.
constexpr uint16_t kGamutCheckCurves = 0xFFFF;
constexpr uint32_t kMaxChannels = 10;
// Tags whose first three characters are these take device values to the connection space.
constexpr uint32_t kTowardsConnectionPrefix = Sig("A2B0") & 0xFFFFFF00u;
// Channel counts of every table head, and the element offsets of an 'mAB ' or 'mBA ' head.
constexpr uint32_t kInputsByte = 8;
constexpr uint32_t kOutputsByte = 9;
constexpr uint32_t kBCurvesField = icc::kLutABOffsets;
constexpr uint32_t kMatrixField = icc::kLutABOffsets + 4;
constexpr uint32_t kMCurvesField = icc::kLutABOffsets + 8;
constexpr uint32_t kClutField = icc::kLutABOffsets + 12;
constexpr uint32_t kACurvesField = icc::kLutABOffsets + 16;
// CurveSetRoom scans all five, because any element, not just another curve set, can be the one
// that ends a set.
constexpr uint32_t kLutABOffsetFields[5] = {kBCurvesField, kMatrixField, kMCurvesField,
                                            kClutField, kACurvesField};
constexpr uint16_t kSixteenBitGrid = 2;
// MatrixPayload::pendingScale.
constexpr uint32_t kNoScale = 0;
// A matrix halves where XYZ enters the table and doubles where XYZ leaves it. The scale is only
// noted in the payload here, not multiplied into the matrix values.
constexpr uint32_t kHalve = 1;
constexpr uint32_t kDouble = 2;
constexpr float kDoubling = 2.0f;
constexpr float kHalving = 0.5f;

// The writer version of the private information, 0 when the profile has none. Any other
// failure (an exhausted allocation) is the call's, not a version 0.
OrxStatus ReadDataVersion(Context* context, ProfileRecord* profile, uint32_t* version) {
  // On a missing tag this function stores nothing itself, so the 0 is the one its callers put in
  // their variable beforehand. A new caller has to start from 0 as well.
  const OrxStatus status = GetPrivateInfoVersion(context, profile, version);
  if (status == ORX_ERR_TAG_NOT_FOUND) return ORX_OK;
  return status;
}

// The elements of one call, from the index on. Tables are handed to the slots from their
// blocks, which keep them until Commit; a run that is not committed clears those slots.
class ElementRun {
 public:
  // Counting goes on in next_, while the caller's index stays as it was until Commit. After a
  // failure the caller therefore still sees its old element count.
  ElementRun(ElementList* list, int32_t* index) : list_(list), index_(index), next_(*index) {}
  ~ElementRun() {
    // The blocks have to outlive the run. Both users declare or receive them before the run, so
    // this clears the slots first and the blocks free the tables afterwards.
    if (!committed_) ClearTables();
  }
  // A copy would have a destructor of its own and could clear slots that the other run had already
  // committed.
  ElementRun(const ElementRun&) = delete;
  ElementRun& operator=(const ElementRun&) = delete;

  // The next slot, cleared, or null when the list is full.
  MappingElement* Next() {
    if (next_ < 0 || next_ >= kMaxElements) return nullptr;
    // Counted before it is filled, so ClearTables also covers a slot whose writing was cut short.
    // Clearing it first lets the writers below set only the fields that matter to them.
    MappingElement* element = &list_->elements[next_++];
    *element = MappingElement{};
    return element;
  }
  // The block's table for a slot; the list owns it once the run is committed.
  void* Hand(ContextBlock& block) {
    // Remembers the block rather than the table, since Commit has to make that very block give up
    // its ownership.
    handed_[handedCount_++] = &block;
    return block.get();
  }
  void Commit() {
    // Release gives up ownership without freeing, which leaves the list's slots as the sole
    // owners. No step that can fail may come between this loop and the flag below, or the
    // destructor would clear pointers nobody else holds.
    for (int i = 0; i < handedCount_; ++i) (void)handed_[i]->release();
    *index_ = next_;
    committed_ = true;
  }

 private:
  void ClearTables() {
    // With a negative index Next has refused every slot, so next_ is negative too and the loop
    // does not run. The clamp just keeps i from starting outside the array.
    for (int32_t i = *index_ < 0 ? 0 : *index_; i < next_; ++i) {
      MappingElement& e = list_->elements[i];
      // Nulls just the pointers of the payload member that the type selects. The other fields may
      // stay, because these slots lie at or beyond the index the caller still has.
      switch (e.type) {
        case ElementType::kMatrix:
          e.payload.matrix.curveTable = nullptr;
          break;
        case ElementType::kClut8:
        case ElementType::kClut16:
          e.payload.clut.table = nullptr;
          e.payload.clut.centreTable = nullptr;
          break;
        case ElementType::kCurveTables:
        case ElementType::kCurveTablesBits:
          e.payload.curves.table = nullptr;
          break;
        default:
          break;
      }
    }
  }

  ElementList* list_;
  int32_t* index_;
  int32_t next_;
  // Eight places are enough for the present users: an 'mft1' or 'mft2' table hands over at most
  // four blocks, a version 4 table at most five. Hand does not check the limit, so a path with
  // more tables needs a longer array.
  ContextBlock* handed_[8] = {};
  int handedCount_ = 0;
  bool committed_ = false;
};

// One grid count per input, as an 'mft1' or 'mft2' head gives one for all.
void WriteClut(MappingElement& e, ElementType type, void* table, const uint16_t grid[10],
               bool oneCount, uint16_t inputs, uint16_t outputs, uint16_t bits,
               uint16_t outputBits, uint16_t bytesPerValue, uint16_t labEncoding) {
  e.type = type;
  ClutPayload& c = e.payload.clut;
  c.table = table;
  // Callers with a centre table store it after this call; stored earlier, it would be lost here.
  c.centreTable = nullptr;
  // With oneCount a head's single count is repeated: 33 points and three inputs give 33, 33, 33.
  // Entries past the input count stay as Next cleared them.
  for (uint32_t i = 0; i < inputs && i < kMaxChannels; ++i) {
    c.grid[i] = oneCount ? grid[0] : grid[i];
  }
  c.inputs = inputs;
  c.outputs = outputs;
  c.inputBits = bits;
  c.outputBits = outputBits;
  c.bytesPerValue = bytesPerValue;
  c.labEncoding = labEncoding;
}

// Three channels of (a x)^1 + 0: doubles or halves XYZ that a table without a matrix leaves
// on the other scale.
void WriteScalingCurve(MappingElement& e, float a) {
  e.type = ElementType::kParametricCurves;
  ParametricCurvesParams& p = e.payload.parametric;
  p.inputBits = kBits11;
  p.outputBits = kBits11;
  p.channels = 3;
  for (int i = 0; i < 3; ++i) {
    p.gamma[i] = 1.0f;
    p.curveType[i] = 1;
    // Sets the factor alone and leaves the other parameters as Next cleared them. With a factor of
    // 2 an input of 0.25 gives 0.5; with 0.5 an input of 0.5 gives 0.25.
    p.params[i][0] = a;
  }
}

void WriteIdentityCurve(MappingElement& e) {
  e.type = ElementType::kParametricCurves;
  ParametricCurvesParams& p = e.payload.parametric;
  p.inputBits = kBits11;
  p.outputBits = kBits11;
  p.channels = 3;
  // The curve type is left as Next cleared it. For type 0 a gamma of 1 is all that
  // IsIdentityCurveSet asks for.
  for (int i = 0; i < 3; ++i) p.gamma[i] = 1.0f;
}

OrxStatus ConnectionSpace(Context* context, ProfileRecord* profile, uint32_t* space,
                          uint32_t* deviceSpace = nullptr) {
  ProfileHeader header{};
  const OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  // The outputs are written on success alone. Callers that need just the connection space leave
  // the last argument out.
  if (status == ORX_OK) {
    *space = header.connectionSpace;
    if (deviceSpace != nullptr) *deviceSpace = header.colorSpace;
  }
  return status;
}

// ---- 'mft1' and 'mft2' --------------------------------------------------------------------

OrxStatus AppendLut8Or16(Context* context, ElementList* list, int32_t* index,
                         ProfileRecord* profile, MappingView view, uint32_t outputIsXyz,
                         uint32_t inputIsXyz, uint32_t type, uint32_t dataVersion,
                         bool xyzSide) {
  float matrix[9];
  float offsets[3];
  // Read ahead of the tables, so a failure here has nothing to free.
  OrxStatus status = GetColorantMatrix(context, profile, view, matrix, offsets, 0);
  if (status != ORX_OK) return status;

  // Declared before the run further down and therefore destroyed after it, which is the order
  // ElementRun relies on.
  ContextBlock inputTables(context);
  ContextBlock outputTables(context);
  ContextBlock grid(context);
  ContextBlock centre(context);
  void* table = nullptr;
  uint16_t inChannels = 0, outChannels = 0, inBytes = 0, outBytes = 0;
  uint32_t inEntries = 0, outEntries = 0;
  status = ReadLutInputTables(context, profile, view, &table, &inChannels, &inEntries, &inBytes);
  // The block takes the pointer before the status is tested, so a table that the reader left
  // behind on failure is freed as well.
  inputTables.reset(table);
  if (status != ORX_OK) return status;
  // Cleared for the next read. If that read failed without setting the pointer, the old value
  // would end up in a second block and be freed twice.
  table = nullptr;
  status =
      ReadLutOutputTables(context, profile, view, &table, &outChannels, &outEntries, &outBytes);
  outputTables.reset(table);
  if (status != ORX_OK) return status;
  table = nullptr;
  void* centreTable = nullptr;
  uint16_t points[kMaxChannels] = {};
  uint16_t inputs = 0, outputs = 0, valueBytes = 0;
  status = ReadLutClut(context, profile, view, &table, &centreTable, points, &inputs, &outputs,
                       &valueBytes);
  grid.reset(table);
  centre.reset(centreTable);
  if (status != ORX_OK) return status;

  uint16_t labEncoding = kGridLabNone;
  bool labInput = false;
  // The Lab encoding is worked out for the 8-bit form alone. The XYZ form keeps kGridLabNone and
  // does not read the header.
  if (!xyzSide) {
    uint32_t space = 0, deviceSpace = 0;
    status = ConnectionSpace(context, profile, &space, &deviceSpace);
    if (status != ORX_OK) return status;
    // Comparing three characters makes A2B1 and A2B2 match just as A2B0 does.
    const bool towardsConnection = (view.tagSignature & 0xFFFFFF00u) == kTowardsConnectionPrefix;
    // The table's input is the device side when it leads towards the connection space, and the
    // connection side otherwise.
    labInput = towardsConnection ? deviceSpace == icc::kSpaceLab : space == icc::kSpaceLab;
    if (space == icc::kSpaceLab) {
      const bool lut16 = type == icc::kTypeLut16;
      if (towardsConnection) {
        labEncoding = lut16 ? kGridLabMft2Output : kGridLab8BitOutput;
      } else if (deviceSpace == icc::kSpaceLab) {
        // Away from a Lab connection space an encoding is set only when the device side is Lab as
        // well, and then only for 'mft2'. A Lab to CMYK table therefore keeps kGridLabNone, though
        // labInput is true for it.
        labEncoding = lut16 ? kGridLabMft2Input : kGridLabNone;
      }
    }
  }

  // On the XYZ form with XYZ in and device values out, the input curves run 11 to 11, the grid 11
  // to 11 and the output curves 11 to 8. On the 8-bit form just the output curves can get an 11,
  // when XYZ leaves the table.
  const uint16_t inSide = inputIsXyz != 0 ? kBits11 : kBits8;
  const uint16_t outSide = outputIsXyz != 0 ? kBits11 : kBits8;
  const uint16_t inner = xyzSide ? kBits11 : kBits8;
  const ElementType curveType = xyzSide ? ElementType::kCurveTablesBits : ElementType::kCurveTables;
  ElementRun run(list, index);

  // Appended even as the identity: the merging pass removes such matrices.
  MappingElement* e = run.Next();
  if (e == nullptr) return ORX_ERR_LIST_FULL;
  // The bit fields stay at 8 even where XYZ comes in; the XYZ end shows only in the pending
  // halving. The XYZ form records data version 0.
  WriteMatrixPayload(*e, ElementType::kMatrix, matrix, offsets, kBits8, kBits8, kBits8,
                     kMatrixPlain, inputIsXyz != 0 ? kHalve : kNoScale,
                     xyzSide ? 0 : dataVersion);

  if (inputTables) {
    e = run.Next();
    if (e == nullptr) return ORX_ERR_LIST_FULL;
    WriteCurveTablesPayload(*e, curveType,
                            {.table = run.Hand(inputTables),
                             .inputBits = xyzSide ? inSide : kBits8,
                             .outputBits = inner,
                             .channels = inChannels,
                             .entries = inEntries,
                             .bytesPerEntry = inBytes});
    // Axes are marked on three-channel curves only, as Lab has three. The 16-bit table type gets
    // the version 2 axes, the other type the 8-bit ones.
    if (labInput && inChannels == 3) {
      e->payload.curves.labAxes = type == icc::kTypeLut16 ? kLabAxesVersion2 : kLabAxes8;
    }
  }

  e = run.Next();
  if (e == nullptr) return ORX_ERR_LIST_FULL;
  WriteClut(*e, xyzSide ? ElementType::kClut16 : ElementType::kClut8, run.Hand(grid), points,
            true, inputs, outputs, inner, inner, valueBytes, labEncoding);
  // Has to follow WriteClut, which nulls this field. The centre block is handed over even when it
  // is empty.
  e->payload.clut.centreTable = run.Hand(centre);

  // Curves without a table get no element, on this side as on the input side, so the call adds
  // between two and four elements.
  if (outputTables) {
    e = run.Next();
    if (e == nullptr) return ORX_ERR_LIST_FULL;
    WriteCurveTablesPayload(
        *e, curveType,
        {.table = run.Hand(outputTables),
         .inputBits = inner,
         .outputBits = outSide,
         .channels = outChannels,
         .xyzOutput = static_cast<uint16_t>(outputIsXyz),
         .entries = outEntries,
         .bytesPerEntry = outBytes,
         .gamutMarker = view.direction == kGamutCheck ? kGamutCheckCurves : uint16_t{0}});
  }
  // Every element is written and nothing after this can fail, so the list may take the tables now.
  run.Commit();
  return ORX_OK;
}

// ---- 'mAB ' and 'mBA ' --------------------------------------------------------------------

enum Part { kACurves, kGrid, kMCurves, kMatrixPart, kBCurves, kPartCount };

// What a version 4 table holds, read whole before any element is written.
struct LutABContents {
  explicit LutABContents(Context* context)
      : a(context), m(context), b(context), grid(context), centre(context) {}
  ContextBlock a, m, b, grid, centre;  // the tables of the three curve sets and the grid
  LutCurveSet sets[3];                 // A, M, B, without their tables
  bool aToB = true;
  // Filled from the head's offsets at first. The grid's entry is set again once the grid has been
  // read.
  bool present[kPartCount] = {};
  // The B curves are the table's sole part. WriteLutABElements then keeps them even as the
  // identity, since dropping them would leave the table without any element.
  bool bOnly = false;
  uint16_t points[kMaxChannels] = {};
  uint16_t inputs = 0, outputs = 0, valueBytes = 0;
  float matrix[9] = {};
  float offsets[3] = {};
};

// Bytes from a curve set's offset up to the end of the body or the nearest element beyond it.
OrxStatus CurveSetRoom(ByteView body, uint32_t offset, uint32_t* room) {
  *room = 0;
  // An offset of 0 means the set is absent, which is no error; its room stays 0.
  if (offset == 0) return ORX_OK;
  // An offset exactly at the end names a set with no bytes and gives a different error from one
  // that points beyond the body.
  if (offset == body.size()) return ORX_ERR_BAD_PROFILE;
  if (offset > body.size()) return ORX_ERR_TAG_TOO_SHORT;
  // In a body of 1000 bytes with this set at 400 and the next element at 600, the room starts as
  // 600 and shrinks to 200. Elements at the same offset or earlier do not count, so two sets
  // sharing an offset get the same room.
  uint64_t available = body.size() - offset;
  for (uint32_t field : kLutABOffsetFields) {
    const uint32_t other = body.Native32Or0(field);
    if (other > offset && other - offset < available) available = other - offset;
  }
  *room = static_cast<uint32_t>(available);
  return ORX_OK;
}

OrxStatus ReadLutAB(Context* context, ProfileRecord* profile, MappingView view, ByteView body,
                    LutABContents* t) {
  const uint32_t type = body.Native32Or0(0);
  t->aToB = type == icc::kTypeLutAToB;
  const uint16_t in = body.U8Or0(kInputsByte);
  const uint16_t out = body.U8Or0(kOutputsByte);
  // The curve stage families have no member for two channels or for more than ten, so such a table
  // is refused before anything is allocated.
  if (in == 2 || in > kMaxChannels || out == 2 || out > kMaxChannels) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  const uint32_t bOffset = body.Native32Or0(kBCurvesField);
  const uint32_t matrixOffset = body.Native32Or0(kMatrixField);
  const uint32_t mOffset = body.Native32Or0(kMCurvesField);
  const uint32_t clutOffset = body.Native32Or0(kClutField);
  const uint32_t aOffset = body.Native32Or0(kACurvesField);
  // Only a grid can change the number of channels; without one, curves and matrix need as many
  // outputs as inputs.
  if (clutOffset == 0 && in != out) return ORX_ERR_BAD_PROFILE;
  t->present[kACurves] = aOffset != 0;
  t->present[kGrid] = clutOffset != 0;
  t->present[kMCurves] = mOffset != 0;
  t->present[kMatrixPart] = matrixOffset != 0;
  t->present[kBCurves] = bOffset != 0;
  t->bOnly = bOffset != 0 && aOffset == 0 && clutOffset == 0 && mOffset == 0 && matrixOffset == 0;

  const uint32_t offsets[3] = {aOffset, mOffset, bOffset};
  uint32_t rooms[3];
  // All three offsets are checked before the first set is parsed, so a bad one is found while no
  // curve table exists yet.
  for (int s = 0; s < 3; ++s) {
    const OrxStatus status = CurveSetRoom(body, offsets[s], &rooms[s]);
    if (status != ORX_OK) return status;
  }
  // The A curves stand on the far side of the grid from the connection space, the M and B curves
  // on the near side. An A-to-B table with 4 inputs and 3 outputs has 4 A, 3 M and 3 B curves; a
  // B-to-A table with 3 inputs and 4 outputs has the same numbers.
  const uint16_t aCount = t->aToB ? in : out;
  const uint16_t bmCount = t->aToB ? out : in;
  const uint16_t counts[3] = {aCount, bmCount, bmCount};
  ContextBlock* tables[3] = {&t->a, &t->m, &t->b};
  for (int s = 0; s < 3; ++s) {
    const OrxStatus status =
        ParseLutCurveSet(context, body, offsets[s], rooms[s], counts[s], &t->sets[s]);
    // The table moves to its block before the status is tested, and the set's own pointer is
    // nulled so that just one owner remains.
    tables[s]->reset(t->sets[s].table);
    t->sets[s].table = nullptr;
    if (status != ORX_OK) return status;
  }
  void* table = nullptr;
  void* centreTable = nullptr;
  OrxStatus status = ReadLutClut(context, profile, view, &table, &centreTable, t->points,
                                 &t->inputs, &t->outputs, &t->valueBytes);
  t->grid.reset(table);
  t->centre.reset(centreTable);
  if (status != ORX_OK) return status;
  // From here on the grid counts as present only if a table was really read, so the marks and the
  // writing loop pass over one that gave none.
  t->present[kGrid] = static_cast<bool>(t->grid);
  return GetColorantMatrix(context, profile, view, t->matrix, t->offsets, 0);
}

// The parts in the order their stages run.
constexpr Part kAToBOrder[kPartCount] = {kACurves, kGrid, kMCurves, kMatrixPart, kBCurves};
// The exact reverse of the other order. B curves stand at 4 there and at 0 here, the matrix at 3
// and at 1; PrecisionMarks computes with these positions.
constexpr Part kBToAOrder[kPartCount] = {kBCurves, kMatrixPart, kMCurves, kGrid, kACurves};

// For curve parts only. The grid and the matrix would fall through to 2, the B set, so the caller
// deals with them first.
int SetOf(Part part) { return part == kACurves ? 0 : part == kMCurves ? 1 : 2; }

// Gammas that must be positive in a set without a table: sets of one curve their first, larger
// ones their first three (the A set all of them); with minimumThree a set of one curve its
// first three as well.
bool GammasPositive(const LutCurveSet& set, bool aSet, bool minimumThree) {
  // A set of four checks all four gammas as the A set and the first three otherwise. A set of one
  // checks one, or three when minimumThree is set.
  const uint32_t n = aSet ? set.count : set.count == 1 && !minimumThree ? 1 : 3;
  for (uint32_t i = 0; i < n && i < kMaxSetCurves; ++i) {
    // Written as a negated comparison so that a NaN gamma fails as well.
    if (!(set.gamma[i] > 0.0f)) return false;
  }
  return true;
}

// The sides of a version 4 table's elements: XYZ at the input or output end, and whether the
// elements run on the 11-bit XYZ form.
struct LutABSides {
  uint32_t inputIsXyz;
  uint32_t outputIsXyz;
  bool xyzSide;
};

// The precision marks of a version 4 table: the first element present takes 11-bit input and
// the last gives 11-bit output where an XYZ end or the XYZ form asks for it.
class PrecisionMarks {
 public:
  PrecisionMarks(const LutABContents& t, const Part* order, LutABSides sides) : sides_(sides) {
    // Positions count along the given order, not along the Part values. On the 8-bit form, with
    // grid and B curves in A-to-B order and XYZ only at the output, last_ becomes 4 and first_
    // stays -1, a value no position matches.
    int firstPresent = -1;
    int lastPresent = -1;
    for (int i = 0; i < kPartCount; ++i) {
      if (!t.present[order[i]]) continue;
      if (firstPresent < 0) firstPresent = i;
      lastPresent = i;
    }
    if (sides.xyzSide || sides.inputIsXyz != 0) first_ = firstPresent;
    if (sides.xyzSide || sides.outputIsXyz != 0) last_ = lastPresent;
    if (!sides.xyzSide && t.present[kBCurves] && t.present[kMatrixPart] &&
        IsIdentityCurveSet(t.sets[2]) == -1) {
      // Identity B curves next to the connection side pass their mark to the matrix, so they
      // can be left out.
      const int bAt = t.aToB ? kPartCount - 1 : 0;
      const int matrixAt = t.aToB ? kPartCount - 2 : 1;
      // For an A-to-B table the mark moves from 4 to 3. The matrix then gives the 11-bit output,
      // and the unmarked identity B curves can be skipped.
      if (t.aToB && last_ == bAt) last_ = matrixAt;
      if (!t.aToB && first_ == bAt) first_ = matrixAt;
    }
  }
  // A marked element changes the precision at an end of the table, so WriteLutABElements keeps it
  // even when its curves are the identity.
  bool Marked(int at) const { return at == first_ || at == last_; }
  bool Last(int at) const { return at == last_; }
  uint16_t In(int at) const {
    // The XYZ form uses 11 bits throughout, except for 8 at an outer end that is not XYZ. The
    // 8-bit form is the opposite: 8 throughout, and 11 at the marked end.
    if (sides_.xyzSide) return at == first_ && sides_.inputIsXyz == 0 ? kBits8 : kBits11;
    return at == first_ ? kBits11 : kBits8;
  }
  uint16_t Out(int at) const {
    if (sides_.xyzSide) return at == last_ && sides_.outputIsXyz == 0 ? kBits8 : kBits11;
    return at == last_ ? kBits11 : kBits8;
  }

 private:
  LutABSides sides_;
  int first_ = -1;
  int last_ = -1;
};

// How a version 4 table on the 8-bit form meets a Lab connection space: the grid's Lab
// encoding and whether B curves read version 4 Lab.
struct LutABLab {
  uint16_t gridEncoding = kGridLabNone;
  bool connection = false;
};

OrxStatus ChooseLutABLab(Context* context, ProfileRecord* profile, const LutABContents& t,
                         bool xyzSide, LutABLab* lab) {
  *lab = {};
  // The header is read only where the answer is used: for a grid's encoding, or for the axes of B
  // curves that have a table in a B-to-A mapping. Otherwise the defaults stand.
  if (xyzSide || (!t.present[kGrid] && (t.aToB || !t.b))) return ORX_OK;
  uint32_t space = 0;
  const OrxStatus status = ConnectionSpace(context, profile, &space);
  if (status != ORX_OK) return status;
  lab->connection = space == icc::kSpaceLab;
  // The grid's connection side is its output in an A-to-B table and its input in a B-to-A table.
  // An 8-bit grid in a B-to-A table gets no encoding.
  if (t.present[kGrid] && lab->connection) {
    const bool grid16 = t.valueBytes == kSixteenBitGrid;
    lab->gridEncoding = t.aToB ? (grid16 ? kGridLabAToB16Output : kGridLab8BitOutput)
                               : (grid16 ? kGridLabBToA16Input : kGridLabNone);
  }
  return ORX_OK;
}

// Copies the values out of the set, so no table is handed to the run and nothing has to be cleared
// if a later element fails.
void WriteParametricSet(MappingElement& e, const LutCurveSet& set, uint16_t inputBits,
                        uint16_t outputBits) {
  e.type = ElementType::kParametricCurves;
  ParametricCurvesParams& p = e.payload.parametric;
  p.inputBits = inputBits;
  p.outputBits = outputBits;
  p.channels = set.count;
  for (uint32_t i = 0; i < set.count && i < kMaxSetCurves; ++i) {
    p.gamma[i] = set.gamma[i];
    p.curveType[i] = set.curveType[i];
    for (uint32_t k = 0; k < kCurveParams; ++k) p.params[i][k] = set.params[i][k];
  }
}

// The elements of a version 4 table, in its order, with the marks and Lab encoding chosen.
OrxStatus WriteLutABElements(ElementRun& run, MappingView view, uint32_t dataVersion,
                             LutABSides sides, const Part* order, const PrecisionMarks& marks,
                             const LutABLab& lab, LutABContents& t) {
  const bool xyzSide = sides.xyzSide;
  MappingElement* e = nullptr;
  // Normally the matrix carries the pending scale. Without a matrix a curve of its own has to do
  // the scaling: at the front for a B-to-A table, where XYZ comes in, and at the end for an A-to-B
  // table, where it goes out.
  const bool scaleXyz =
      !t.present[kMatrixPart] && (t.aToB ? sides.outputIsXyz != 0 : sides.inputIsXyz != 0);
  if (scaleXyz && !t.aToB) {
    if ((e = run.Next()) == nullptr) return ORX_ERR_LIST_FULL;
    WriteScalingCurve(*e, kHalving);
  }
  ContextBlock* setTables[3] = {&t.a, &t.m, &t.b};
  // The position, not the part, is what the marks are asked about, because the same part stands
  // elsewhere in the other order.
  for (int at = 0; at < kPartCount; ++at) {
    const Part part = order[at];
    if (!t.present[part]) continue;
    if (part == kGrid) {
      if ((e = run.Next()) == nullptr) return ORX_ERR_LIST_FULL;
      WriteClut(*e, xyzSide ? ElementType::kClut16 : ElementType::kClut8, run.Hand(t.grid),
                t.points, false, t.inputs, t.outputs, marks.In(at), marks.Out(at), t.valueBytes,
                lab.gridEncoding);
      e->payload.clut.centreTable = run.Hand(t.centre);
      continue;
    }
    if (part == kMatrixPart) {
      // The adjustable encoding and the pending scale are set together, and only when the matrix's
      // connection side is XYZ: doubling on the way out, halving on the way in.
      uint32_t encoding = kMatrixPlain;
      uint32_t pending = kNoScale;
      if (t.aToB && sides.outputIsXyz != 0) {
        encoding = kMatrixPlainAdjustable;
        pending = kDouble;
      } else if (!t.aToB && sides.inputIsXyz != 0) {
        encoding = kMatrixPlainAdjustable;
        pending = kHalve;
      }
      if ((e = run.Next()) == nullptr) return ORX_ERR_LIST_FULL;
      WriteMatrixPayload(*e, ElementType::kMatrix, t.matrix, t.offsets, marks.In(at),
                         marks.Out(at), xyzSide ? kBits11 : kBits8, encoding, pending,
                         dataVersion);
      continue;
    }
    const int s = SetOf(part);
    const LutCurveSet& set = t.sets[s];
    ContextBlock& table = *setTables[s];
    // A set with a table always gets an element. The gamma test and the skipping of identities
    // below apply to sets given by parameters alone.
    if (table) {
      if ((e = run.Next()) == nullptr) return ORX_ERR_LIST_FULL;
      // Only the B curves of an A-to-B table on the XYZ form can carry the marker, and only in a
      // gamut check.
      const bool gamut = xyzSide && part == kBCurves && t.aToB && view.direction == kGamutCheck;
      // XYZ leaves the XYZ form's curves but at the last element, and the 8-bit form's at it.
      const uint16_t xyzOutput = xyzSide ? (marks.Last(at) ? 0 : 1) : (marks.Last(at) ? 1 : 0);
      WriteCurveTablesPayload(
          *e, xyzSide ? ElementType::kCurveTablesBits : ElementType::kCurveTables,
          {.table = run.Hand(table),
           .inputBits = marks.In(at),
           .outputBits = marks.Out(at),
           .channels = set.count,
           .xyzOutput = xyzOutput,
           .entries = set.entries,
           .bytesPerEntry = set.bytesPerEntry,
           .gamutMarker = gamut ? kGamutCheckCurves : uint16_t{0}});
      // B curves from Lab read version 4 Lab, whose a and b sit on the 8-bit scale.
      if (lab.connection && !t.aToB && part == kBCurves && set.count == 3) {
        e->payload.curves.labAxes = kLabAxes8;
      }
      continue;
    }
    // Refuses the whole table, not just this set. Elements already written are cleared when the
    // run is destroyed, and the caller's index does not move.
    if (!GammasPositive(set, part == kACurves, xyzSide && part != kACurves)) {
      return ORX_ERR_NOT_SUPPORTED;
    }
    // An identity set is left out unless it is marked, and so has a precision to change, or is the
    // table's sole part.
    if (!marks.Marked(at) && IsIdentityCurveSet(set) == -1 && !(part == kBCurves && t.bOnly)) {
      continue;
    }
    if ((e = run.Next()) == nullptr) return ORX_ERR_LIST_FULL;
    WriteParametricSet(*e, set, marks.In(at), marks.Out(at));
  }
  if (scaleXyz && t.aToB) {
    if ((e = run.Next()) == nullptr) return ORX_ERR_LIST_FULL;
    // Comes after the loop so that it acts on the output of the last part. On the XYZ form one
    // more curve, the identity, follows it.
    WriteScalingCurve(*e, kDoubling);
    if (xyzSide) {
      if ((e = run.Next()) == nullptr) return ORX_ERR_LIST_FULL;
      WriteIdentityCurve(*e);
    }
  }
  return ORX_OK;
}

OrxStatus AppendLutABParts(Context* context, ElementList* list, int32_t* index,
                           ProfileRecord* profile, MappingView view, uint32_t dataVersion,
                           LutABSides sides, LutABContents& t) {
  const Part* order = t.aToB ? kAToBOrder : kBToAOrder;
  // The marks depend on which parts are present, so they can be made only after ReadLutAB has
  // settled the grid's entry.
  const PrecisionMarks marks(t, order, sides);
  LutABLab lab;
  OrxStatus status = ChooseLutABLab(context, profile, t, sides.xyzSide, &lab);
  if (status != ORX_OK) return status;
  // Created after the last lookup that can fail ahead of the writing. The tables are in the
  // caller's contents, which outlive this run.
  ElementRun run(list, index);
  status = WriteLutABElements(run, view, dataVersion, sides, order, marks, lab, t);
  if (status != ORX_OK) return status;
  run.Commit();
  return ORX_OK;
}

OrxStatus AppendLutAB(Context* context, ElementList* list, int32_t* index,
                      ProfileRecord* profile, MappingView view, uint32_t outputIsXyz,
                      uint32_t inputIsXyz, uint32_t dataVersion, bool xyzForm) {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  OrxStatus status = LoadNamedLutTag(context, profile, view.tagSignature, &bytes, &size);
  // The block takes the bytes before the status is tested, so every return from here on frees
  // them.
  ContextBlock tag(context, bytes);
  if (status != ORX_OK) return status;
  if (bytes == nullptr) return ORX_ERR_MISSING_DATA;
  const ByteView body(bytes, size);
  const uint32_t type = body.Native32Or0(0);
  // AppendLutAtoBElements and AppendLutAtoBXyzElements arrive here without having looked at the
  // tag type, so it is tested again for all callers.
  if (type != icc::kTypeLutAToB && type != icc::kTypeLutBToA) return ORX_ERR_BAD_PROFILE;
  // A 16-bit grid with XYZ at either end restarts the call on the XYZ form. The nested call passes
  // true, so this branch cannot be taken a second time.
  if (!xyzForm && (outputIsXyz != 0 || inputIsXyz != 0)) {
    const uint32_t clut = body.Native32Or0(kClutField);
    // The offset is widened to 64 bits before the addition; in 32 bits a very large offset would
    // wrap round to a low position in the body.
    if (clut != 0 && body.U8Or0(uint64_t{clut} + icc::kClutPrecisionOffset) == kSixteenBitGrid) {
      // The body is a view of these bytes and must not be read after this. The nested call loads
      // the tag again for itself.
      tag.reset();
      return AppendLutAB(context, list, index, profile, view, outputIsXyz, inputIsXyz,
                         dataVersion, true);
    }
  }
  LutABContents contents(context);
  status = ReadLutAB(context, profile, view, body, &contents);
  if (status != ORX_OK) return status;
  // The contents now hold all that the elements need, so the tag goes before they are written.
  // Nothing below may use the body.
  tag.reset();
  // The sides are listed with the input first, while this function's parameters have the output
  // first. Swapping them would compile without complaint.
  return AppendLutABParts(context, list, index, profile, view, dataVersion,
                          {inputIsXyz, outputIsXyz, xyzForm}, contents);
}

}  // namespace

// Returns -1 for the identity and 0 otherwise, which is why callers compare with -1. The
// comparisons are exact, so a gamma of 0.9999 is not the identity, and a set of no curves is.
int32_t IsIdentityCurveSet(const LutCurveSet& set) {
  for (uint32_t i = 0; i < set.count && i < kMaxSetCurves; ++i) {
    if (set.gamma[i] != 1.0f) return 0;
    const float* p = set.params[i];
    // A slope of 1 and an offset of 0. Together with the gamma of 1 tested above, the power
    // segment returns its input.
    const bool unitLine = p[0] == 1.0f && p[1] == 0.0f;
    switch (set.curveType[i]) {
      case 0:
        break;
      case 1:
        if (!unitLine) return 0;
        break;
      case 2:
        // This type has a constant added to its result, which has to be 0 too.
        if (!unitLine || p[2] != 0.0f) return 0;
        break;
      case 3:
        // The fourth value is where the linear segment ends. At 0 no positive input falls into
        // that segment, so its slope, the third value, does not matter and is not tested.
        if (!unitLine || p[3] != 0.0f) return 0;
        break;
      case 4:
        if (!unitLine || p[3] != 0.0f || p[4] != 0.0f) return 0;
        break;
      default:
        // An unknown curve type counts as a real curve, so it is never dropped.
        return 0;
    }
  }
  return -1;
}

OrxStatus AppendLutElements(Context* context, ElementList* list, int32_t* index,
                            ProfileRecord* profile, MappingView view, uint32_t outputIsXyz,
                            uint32_t inputIsXyz) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr || index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  uint32_t dataVersion = 0;
  OrxStatus status = ReadDataVersion(context, profile, &dataVersion);
  if (status != ORX_OK) return status;
  uint32_t type = 0;
  status = GetMappingTagType(context, profile, view, &type);
  if (status != ORX_OK) return status;
  if (type == icc::kTypeLutAToB || type == icc::kTypeLutBToA) {
    // Starts on the 8-bit form; AppendLutAB changes to the XYZ form itself when it finds a 16-bit
    // grid and an XYZ end.
    return AppendLutAB(context, list, index, profile, view, outputIsXyz, inputIsXyz,
                       dataVersion, false);
  }
  // Only 'mft2' tables with an XYZ end run on the XYZ form. An 'mft1' table stays on the 8-bit
  // elements even when one of its ends is XYZ.
  const bool xyzSide = type == icc::kTypeLut16 && (outputIsXyz != 0 || inputIsXyz != 0);
  return AppendLut8Or16(context, list, index, profile, view, outputIsXyz, inputIsXyz, type,
                        dataVersion, xyzSide);
}

OrxStatus AppendLut16XyzElements(Context* context, ElementList* list, int32_t* index,
                                 ProfileRecord* profile, MappingView view, uint32_t outputIsXyz,
                                 uint32_t inputIsXyz) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr || index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // The tag's type is not looked up but taken as 'mft2'. The data version is passed as 0 without
  // being read, since the XYZ form writes 0 to its matrix in any case.
  return AppendLut8Or16(context, list, index, profile, view, outputIsXyz, inputIsXyz,
                        icc::kTypeLut16, 0, true);
}

OrxStatus AppendLutAtoBElements(Context* context, ElementList* list, int32_t* index,
                                ProfileRecord* profile, MappingView view, uint32_t outputIsXyz,
                                uint32_t inputIsXyz) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr || index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  uint32_t dataVersion = 0;
  const OrxStatus status = ReadDataVersion(context, profile, &dataVersion);
  if (status != ORX_OK) return status;
  // Unlike AppendLutElements, this entry has no way to the older table types; AppendLutAB answers
  // those with ORX_ERR_BAD_PROFILE.
  return AppendLutAB(context, list, index, profile, view, outputIsXyz, inputIsXyz, dataVersion,
                     false);
}

OrxStatus AppendLutAtoBXyzElements(Context* context, ElementList* list, int32_t* index,
                                   ProfileRecord* profile, MappingView view,
                                   uint32_t outputIsXyz, uint32_t inputIsXyz) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr || index == nullptr) return ORX_ERR_BAD_ARGUMENT;
  uint32_t dataVersion = 0;
  const OrxStatus status = ReadDataVersion(context, profile, &dataVersion);
  if (status != ORX_OK) return status;
  // Forces the XYZ form whatever the grid's value size. With neither end XYZ, the first element
  // still takes 8 bits and the last gives 8, with 11 in between.
  return AppendLutAB(context, list, index, profile, view, outputIsXyz, inputIsXyz, dataVersion,
                     true);
}

}  // namespace orx
