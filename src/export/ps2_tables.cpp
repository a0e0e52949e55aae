// The table writers: the sampled table of a collapsed transform as a /Table or /RenderTable
// entry, one-input tables as lookup procedures, and the fixed Lab and gray decode entries.
#include <cstring>

#include "clut/clut.h"
#include "export/ps2.h"
#include "profile/icc_layout.h"
#include "stages/lab_xyz_stages.h"
#include "xform/element_prepare.h"
#include "xform/installers.h"
#include "xform/lut_elements.h"

namespace orx {

namespace {

// Opens a procedure and turns its operand x into max(x, 0.0), leaving a 1.0 beneath it that
// kClampTail consumes, so the two texts work as a pair. The brace opened here has to be closed by
// the text that follows them, as kLookupTail3 does.
constexpr const char* kClampHead =
    "{ 1.0 0.0 3 -1 roll 1 index 1 index le { exch pop} { pop } ifelse ";
// Takes the smaller of the waiting 1.0 and the value: 1.3 becomes 1.0, 0.4 stays. Without the
// clamp an operand outside 0 to 1 would give an index outside the table string, and get would
// raise an error.
constexpr const char* kClampTail = "1 index 1 index ge { exch pop } { pop } ifelse ";
// Expects the clamped x with the table string above it. Scales x to p = x * (length - 1) and
// leaves the string, p, floor(p) and ceiling(p). The length is read from the string itself, so the
// same text serves tables of 17, 33 or 256 entries.
constexpr const char* kLookupTail1 =
    " dup length 1 sub 3 -1 roll mul dup dup floor cvi exch ceiling ";
// Fetches the entry at ceiling(p), then the one at floor(p), and leaves p, high, low. The ceiling
// arrives as a real number, which get does not accept, hence the leading cvi.
constexpr const char* kLookupTail2 = " cvi 3 index exch get 4 -1 roll 3 -1 roll get ";
// Computes low + (high - low) * (p - floor(p)) and divides by 255. With a 256-entry identity
// table, x = 0.5 gives p = 127.5, entries 127 and 128, and 127.5 / 255 = 0.5. At x = 1 both
// indices name the last entry, so nothing past the end is read.
constexpr const char* kLookupTail3 =
    " dup 3 1 roll sub 3 -1 roll dup floor cvi sub mul add 255 div } bind ";
constexpr uint32_t kProcBytesPerLine = 32;
constexpr uint32_t kProcEntries = 256;

// Lines 1 to 6 of the lookup procedure around a table written by `table`.
template <typename Fn>
void LookupProc(PsText& t, const Fn& table, bool closingLineEnd = true) {
  t.Text(kClampHead).LineEnd();
  t.Text(" ").Text(kClampTail).Text("< ").LineEnd();
  // The callback supplies just hexadecimal digits and line ends; the angle brackets on either side
  // make them one string.
  table();
  t.Text("> ").Text(kLookupTail1).LineEnd();
  t.Text(kLookupTail2).LineEnd();
  t.Text(kLookupTail3);
  if (closingLineEnd) t.LineEnd();
}

// The last line carries the remainder: 256 bytes at 32 per line give 8 full lines, while 40 bytes
// would give one of 32 and one of 8. A count of 0 writes nothing.
void WrapLines(PsText& t, const uint8_t* bytes, uint32_t count, uint32_t perLine) {
  for (uint32_t at = 0; at < count; at += perLine) {
    t.Hex(bytes + at, count - at < perLine ? count - at : perLine).LineEnd();
  }
}

// ---- 3- and 4-input tables ----

struct TableJob {
  // Borrowed, not owned. The bytes must outlive both passes of BuildPsPieceWith, because the
  // measuring and the writing pass each walk them.
  const uint8_t* bytes;  // grid^inputs points of `outputs` bytes, the last input fastest
  uint8_t grid;
  // 3 or 4. WriteTable handles every value other than 3 as the nested 4-input form.
  uint16_t inputs;
  uint16_t outputs;
  // Selects the key name and whether output procedures follow the table: kPsColorSpaceArray gives
  // /Table, and kPsRendering appends the procedures.
  uint32_t target;
  bool binary;
};

// One string of `grid` rows of grid * outputs bytes each.
void TableString(PsText& t, const TableJob& job, const uint8_t* at) {
  const uint32_t row = uint32_t{job.grid} * job.outputs;
  if (job.binary) {
    // The token takes the whole plane at once, with no line structure. The largest plane here is
    // 33 * 33 * 4 = 4356 bytes, well below the 65535 that BinaryToken accepts.
    t.BinaryToken(at, row * job.grid);
    return;
  }
  t.Text("< ").LineEnd();
  for (uint32_t r = 0; r < job.grid; ++r) t.Hex(at + r * row, row).LineEnd();
  t.Text("> ").LineEnd();
}

// Returns ORX_OK even when an append failed. PsText keeps the first error and ignores later
// appends, and BuildPsPiece reads that status after each pass.
OrxStatus WriteTable(PsText& t, const TableJob& job) {
  t.Text(job.target == kPsColorSpaceArray ? "/Table " : "/RenderTable ").Text("[ ");
  // Every input has the same grid size, so a 3-input job of 17 points prints "17 17 17 " and
  // leaves the fourth element unused.
  const uint8_t counts[4] = {job.grid, job.grid, job.grid, job.grid};
  t.DecimalBytes(counts, job.inputs, true, true);
  t.Text("[ ");
  // Bytes in one string, which covers the two fastest inputs. `at` moves by this amount after each
  // string, so the source is read straight through without computing an index.
  const uint32_t plane = uint32_t{job.grid} * job.grid * job.outputs;
  const uint8_t* at = job.bytes;
  for (uint32_t first = 0; first < job.grid; ++first) {
    // With 3 inputs the first one selects a string directly. With 4 inputs the first selects an
    // inner array and the second a string within it, which gives grid * grid strings.
    if (job.inputs == 3) {
      TableString(t, job, at);
      at += plane;
    } else {
      t.Text("[ ");
      for (uint32_t second = 0; second < job.grid; ++second) {
        TableString(t, job, at);
        at += plane;
      }
      t.Text("] ");
    }
  }
  t.Text("] ");
  // A rendering table also states its number of outputs and gives one procedure for each. The
  // table bytes are already final values, so the procedures are identities.
  if (job.target == kPsRendering) {
    const uint8_t n = static_cast<uint8_t>(job.outputs);
    t.DecimalBytes(&n, 1, true, false);
    for (uint32_t i = 0; i < job.outputs; ++i) WritePSLookupProcIdentity(t);
  }
  t.Text("] ").Text("def ").LineEnd();
  return ORX_OK;
}

// The view of a writer's stage, checked against what the writer derives from the flags.
OrxStatus CheckedView(const void* stageData, uint16_t inputs, uint16_t outputs, uint16_t grid,
                      uint16_t valueBits, ClutTableView* view) {
  if (stageData == nullptr) return ORX_ERR_MISSING_DATA;
  *view = GetClutStageTable(stageData, StageCode::kClut8In3);
  if (view->table == nullptr) return ORX_ERR_MISSING_DATA;
  // The caller derives the grid from the flags and the width from the chosen path. A stage built
  // with other settings is refused here, since its table would otherwise be read with the wrong
  // stride or past its end.
  if (view->inputs != inputs || view->outputs != outputs || view->gridPoints != grid ||
      view->valueBits != valueBits) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  return ORX_OK;
}

// grid to the power of inputs, in 64 bits: 33 cubed is 35937 and 17 to the fourth is 83521.
uint64_t PointCount(uint16_t grid, uint16_t inputs) {
  uint64_t n = 1;
  for (uint16_t i = 0; i < inputs; ++i) n *= grid;
  return n;
}

// Rounds an 11-bit value to 8 bits: 1020 becomes 1024 >> 3 = 128. Values from 2044 up would round
// to 256, so the cap keeps 2047 at 255 rather than letting the cast wrap it to 0.
uint8_t Reduce11(uint16_t v) {
  const uint32_t r = (uint32_t{v} + 4) >> 3;
  return static_cast<uint8_t>(r > 255 ? 255 : r);
}

// Shared body of the 3- and 4-input writers. `words` says that the stage holds 16-bit words on the
// 11-bit scale, which are reduced to bytes before writing. *entries goes up only once the piece
// has been built.
OrxStatus WriteTableOf(Context* context, const void* stageData, uint32_t flags, uint16_t inputs,
                       uint16_t outputs, PsPiece* piece, uint32_t* entries, uint32_t target,
                       uint32_t* binary, bool words) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (piece == nullptr || entries == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const bool dense = (flags & kXformDenseGrid) != 0;
  // Four inputs use a coarser grid because the point count grows with the fourth power: 9 or 17
  // points per input, against 17 or 33 for three.
  const uint16_t grid = inputs == 3 ? (dense ? 33 : 17) : (dense ? 17 : 9);
  ClutTableView view{};
  OrxStatus status = CheckedView(stageData, inputs, outputs, grid, words ? 16 : 8, &view);
  if (status != ORX_OK) return status;
  if (outputs == 0 || outputs > 4) return ORX_ERR_UNSUPPORTED_VARIANT;
  const bool asBinary = WantsBinary(binary);
  StoreBinaryFlag(binary, asBinary);

  const uint64_t values = PointCount(grid, inputs) * outputs;
  // Declared outside the branch because `bytes` may point into it until the piece has been built.
  ContextBlock reduced(context);
  const uint8_t* bytes = static_cast<const uint8_t*>(view.table);
  if (words) {
    reduced.reset(Allocate(context, values));
    if (!reduced) return ORX_ERR_NO_MEMORY;
    const uint16_t* source = static_cast<const uint16_t*>(view.table);
    uint8_t* out = reduced.as<uint8_t>();
    // Reduction goes into a separate block, so the stage's own table keeps its full precision.
    for (uint64_t i = 0; i < values; ++i) out[i] = Reduce11(source[i]);
    bytes = out;
  }
  const TableJob job = {bytes, static_cast<uint8_t>(grid), inputs, outputs, target, asBinary};
  status = BuildPsPieceWith(
      context, [&](PsText& t) { return WriteTable(t, job); }, piece);
  if (status != ORX_OK) return status;
  *entries += 1;
  return ORX_OK;
}

// ---- One-input tables ----

// The colour space form: the first output of each grid point, L* turned into Y for Lab.
OrxStatus WriteGrayDecode(Context* context, const void* stageData, uint32_t flags, PsPiece* piece,
                          uint32_t* entries, uint32_t* binary, uint32_t outputSpace, bool words) {
  // The word path has 33 points whatever the flags say; the byte path has 33 only with
  // kXformCollapse and 17 otherwise. Both fit the 33-element arrays below.
  const uint16_t grid = words || (flags & kXformCollapse) != 0 ? 33 : 17;
  ClutTableView view{};
  OrxStatus status = CheckedView(stageData, 1, 3, grid, words ? 16 : 8, &view);
  if (status != ORX_OK) return status;
  const bool asBinary = WantsBinary(binary);
  StoreBinaryFlag(binary, asBinary);

  uint32_t luminanceEntries = 0;
  const uint16_t* luminance = GetClutLuminanceTable(stageData, &luminanceEntries);
  const bool lab = outputSpace == icc::kSpaceLab;
  // The luminance table is indexed by the L* value itself, so its size must match the value width:
  // 2048 entries for words, 256 for bytes. Output spaces other than Lab do not need it.
  if (lab && (luminance == nullptr || luminanceEntries != (words ? 2048u : 256u))) {
    return ORX_ERR_UNSUPPORTED_VARIANT;
  }
  // A copy: the stage's own table stays as it was.
  uint8_t points[33];
  if (words) {
    uint16_t values[33 * 3];
    std::memcpy(values, view.table, sizeof(uint16_t) * 3 * grid);
    // For Lab this replaces each L* with Y in the low byte and leaves the old high byte in place,
    // which the mask on the next line removes.
    if (lab) LookupEveryThirdWord(values, luminance, grid);
    for (uint32_t i = 0; i < grid; ++i) points[i] = static_cast<uint8_t>(values[3 * i] & 0xFF);
  } else {
    uint8_t values[33 * 3];
    std::memcpy(values, view.table, 3u * grid);
    if (lab) LookupEveryThirdByte(values, luminance, grid);
    // Three outputs are stored per point, so index 3 * i picks the first output of point i.
    for (uint32_t i = 0; i < grid; ++i) points[i] = values[3 * i];
  }
  status = BuildPsPieceWith(
      context,
      [&](PsText& t) {
        // The same clamp and lookup texts as LookupProc, laid out by hand because the string here
        // may also be a binary token.
        t.Text("/DecodeA ").LineEnd().Text(kClampHead).LineEnd().Text(kClampTail);
        if (asBinary) {
          t.BinaryToken(points, grid);
        } else {
          t.Text("< ").LineEnd().Hex(points, grid).LineEnd().Text("> ");
        }
        t.Text(kLookupTail1).Text(kLookupTail2).Text(kLookupTail3);
        t.Text("def ").LineEnd();
        return ORX_OK;
      },
      piece);
  if (status != ORX_OK) return status;
  *entries += 1;
  return ORX_OK;
}

// The rendering form: the mapping's table after an XYZ to Lab conversion, run over the
// neutral ramp, as three encode procedures.
OrxStatus WriteGrayEncode(Context* context, uint32_t flags, PsPiece* piece, uint32_t* binary,
                          const ProfileMapping* mapping, bool path11) {
  if (mapping == nullptr) return ORX_ERR_MISSING_DATA;
  // The three procedures are written in hexadecimal whatever form the caller asked for.
  StoreBinaryFlag(binary, false);
  ElementListHolder list(context, NewElementList(context));
  if (!list) return ORX_ERR_NO_MEMORY;
  XformHolder transform(context, NewXformRecord(context));
  if (!transform) return ORX_ERR_NO_MEMORY;
  transform->flags = flags;
  transform->kind = 1;
  // The stages are added without the collapse flag, while the transform record keeps the caller's
  // flags unchanged.
  const uint32_t working = flags & ~uint32_t{kXformCollapse};

  ElementList& l = *list.get();
  int32_t index = 0;
  OrxStatus status = AppendXyzToLabElement(&l, kPsD50, &index);
  if (status != ORX_OK) return status;
  l.active[0] = kElementActive;
  l.count = 1;
  if (path11) l.elements[0].payload.whitePoint.outputBits = 11;
  int32_t stage = 0;
  status = path11 ? AddXyzToLab11Stage(context, &l.elements[0].payload.whitePoint, &stage,
                                       transform.get(), working)
                  : AddXyzToLab8Stage(context, &l.elements[0].payload.whitePoint, &stage,
                                      transform.get(), working);
  if (status != ORX_OK) return status;

  MappingView view = ViewOf(*mapping);
  // Set on the local view alone, so the caller's mapping keeps its own method.
  view.method = kMethodLut;
  status = AppendLutElements(context, &l, &index, mapping->profile, view, 0, 0);
  if (status != ORX_OK) return status;
  // AppendLutElements has moved `index` past the elements it added. They become active and enter
  // the count here, before the search below runs up to l.count.
  for (int32_t i = l.count; i < index; ++i) l.active[i] = kElementActive;
  l.count = static_cast<uint16_t>(index);

  int32_t clut = -1;
  // Starts at 1 because element 0 is the XYZ to Lab conversion appended above.
  for (int32_t i = 1; i < l.count; ++i) {
    if (l.elements[i].type == ElementType::kClut8) {
      clut = i;
      break;
    }
  }
  if (clut < 0) return ORX_ERR_UNSUPPORTED_VARIANT;
  ClutPayload& table = l.elements[clut].payload.clut;
  // The ramp supplies three Lab coordinates per point, and the procedures hold one value per
  // entry, so no other shape can be used.
  if (table.inputs != 3 || table.outputs != 1) return ORX_ERR_UNSUPPORTED_VARIANT;
  // The stages index only grids of 2^k + 1 points and read the values at their own width.
  const uint16_t bits = path11 ? 11 : 8;
  table.inputBits = bits;
  table.outputBits = bits;
  status = NormaliseClutElements(context, &l);
  if (status != ORX_OK) return status;
  status = path11 ? AddClutStage11(context, &table, &stage, transform.get(), working)
                  : AddClut8Stage(context, &table, &stage, transform.get(), working);
  if (status != ORX_OK) return status;
  // Done only after the stage was added successfully; on any earlier error return the payload
  // still holds the pointer.
  table.table = nullptr;
  l.active[clut] = kElementDropped;

  WorkPixel4 ramp[kPsRampPoints];
  FillPSNeutralRamp(ramp);
  const StageCode conversion = path11 ? StageCode::kXyzToLab11 : StageCode::kXyzToLab8;
  const StageCode lookup = path11 ? StageCode::kClut16In3 : StageCode::kClut8In3;
  for (int32_t i = 0; i < transform->stageCount; ++i) {
    const StageCode code = transform->code[i];
    // Runs just the conversion and the table lookup, in stage order, and skips whatever else was
    // added. Each stage works in place on the ramp, so the lookup sees the Lab values the
    // conversion left.
    if (code != conversion && code != lookup) continue;
    status = transform->apply[i](context, ramp, transform->data[i], kPsRampPoints);
    if (status != ORX_OK) return status;
  }
  // The results are in the local ramp by now, so the transform can go before the text is
  // allocated.
  FreeXformRecord(context, transform.release());
  return BuildPsPieceWith(
      context,
      [&](PsText& t) {
        // All three procedures come from the same ramp and are therefore identical. The piece
        // holds bare procedures with no key or def, and *entries is left alone.
        for (int i = 0; i < 3; ++i) {
          if (path11) {
            WritePSLookupProcWords(t, ramp, kPsRampPoints);
          } else {
            WritePSLookupProcStride8(t, ramp, kPsRampPoints);
          }
        }
        return ORX_OK;
      },
      piece);
}

// Clears the piece before any check, so that a caller never finds stale text after an error. The
// rendering branch ignores stageData and works from the mapping; the colour space branch does the
// reverse.
OrxStatus WriteGrayTable(Context* context, const void* stageData, uint32_t flags, PsPiece* piece,
                         uint32_t* entries, uint32_t target, uint32_t* binary, uint32_t outputSpace,
                         const ProfileMapping* mapping, bool words) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (piece == nullptr || entries == nullptr) return ORX_ERR_BAD_ARGUMENT;
  if (target == kPsRendering) {
    return WriteGrayEncode(context, flags, piece, binary, mapping, words);
  }
  return WriteGrayDecode(context, stageData, flags, piece, entries, binary, outputSpace, words);
}

// Common argument checks for the entries whose text does not depend on a stage or a profile.
template <typename Fn>
OrxStatus FixedPiece(Context* context, PsPiece* piece, const Fn& fn) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (piece == nullptr) return ORX_ERR_BAD_ARGUMENT;
  return BuildPsPieceWith(context, fn, piece);
}

}  // namespace

// Maps 0 to 1 onto itself through 256 entries. The leading line end is there because WriteTable
// calls this directly after the output count, on the same line.
void WritePSLookupProcIdentity(PsText& text) {
  uint8_t ramp[kProcEntries];
  for (uint32_t i = 0; i < kProcEntries; ++i) ramp[i] = static_cast<uint8_t>(i);
  text.LineEnd();
  LookupProc(text, [&] { WrapLines(text, ramp, kProcEntries, kProcBytesPerLine); });
}

// Reads exactly 256 words from `source` and keeps the low byte of each, so values must already be
// on the 8-bit scale.
void WritePSLookupProcBytes(PsText& text, const uint16_t* source, bool closingLineEnd) {
  uint8_t bytes[kProcEntries];
  for (uint32_t i = 0; i < kProcEntries; ++i) bytes[i] = static_cast<uint8_t>(source[i] & 0xFF);
  text.LineEnd();
  LookupProc(
      text, [&] { WrapLines(text, bytes, kProcEntries, kProcBytesPerLine); }, closingLineEnd);
}

// Takes slot 3, where the gray lookup leaves its single output, and drops three bits: 2047 becomes
// 255. This truncates, unlike Reduce11. All entries go on one line, and no line end is written in
// front.
void WritePSLookupProcWords(PsText& text, const WorkPixel4* records, uint32_t count) {
  LookupProc(text, [&] {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t b = static_cast<uint8_t>((records[i].slot[3] >> 3) & 0xFF);
      text.Hex(&b, 1);
    }
    text.LineEnd();
  });
}

// Counterpart of WritePSLookupProcWords for stages that already deliver 8-bit values, so slot 3 is
// taken without a shift.
void WritePSLookupProcStride8(PsText& text, const WorkPixel4* records, uint32_t count) {
  LookupProc(text, [&] {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t b = static_cast<uint8_t>(records[i].slot[3] & 0xFF);
      text.Hex(&b, 1);
    }
    text.LineEnd();
  });
}

void FillPSNeutralRamp(WorkPixel4 ramp[kPsRampPoints]) {
  // The ramp runs from black to the D50 white in 11-bit XYZ.
  double steps[3];
  for (int c = 0; c < 3; ++c) {
    // Divides by one less than the point count so that the last point lands on the white itself.
    // Each point is later computed as i * step, which keeps rounding errors from adding up along
    // the ramp.
    steps[c] = double{kPsD50[c]} * double{kXyz11PerPercent} / (kPsRampPoints - 1);
  }
  for (uint32_t i = 0; i < kPsRampPoints; ++i) {
    // Slot 0 is unused by a three-component colour; X, Y and Z go into slots 1 to 3.
    ramp[i].slot[0] = 0;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = static_cast<uint32_t>(i * steps[c] + 0.5);
      ramp[i].slot[c + 1] = static_cast<uint16_t>(v > 2047 ? 2047 : v);
    }
  }
}

bool IsPSTableStage(StageCode code) {
  // The writers sample an equal grid of 1, 3 or 4 inputs; per-input and cell-centre grids
  // have no such form.
  for (const ClutKernelRow& k : kClutKernelRows) {
    // The result is dereferenced unchecked, so every family named in kClutKernelRows needs a row
    // of its own.
    const ClutFamilyRow& family = *FindClutFamilyRow(k.family);
    if (k.code == code && family.grid == ClutGrid::kEqual && family.inputs <= 4) return true;
  }
  return false;
}

// The unnamed argument is ignored: the number of inputs is fixed by the function. The four table
// writers share one signature and differ in the input count and value width they pass on.
OrxStatus WritePSTable3In8(Context* context, const void* stageData, uint32_t flags, uint16_t,
                           uint16_t outputs, PsPiece* piece, uint32_t* entries, uint32_t target,
                           uint32_t* binary) {
  return WriteTableOf(context, stageData, flags, 3, outputs, piece, entries, target, binary, false);
}

OrxStatus WritePSTable3In11(Context* context, const void* stageData, uint32_t flags, uint16_t,
                            uint16_t outputs, PsPiece* piece, uint32_t* entries, uint32_t target,
                            uint32_t* binary) {
  return WriteTableOf(context, stageData, flags, 3, outputs, piece, entries, target, binary, true);
}

OrxStatus WritePSTable4In8(Context* context, const void* stageData, uint32_t flags, uint16_t,
                           uint16_t outputs, PsPiece* piece, uint32_t* entries, uint32_t target,
                           uint32_t* binary) {
  return WriteTableOf(context, stageData, flags, 4, outputs, piece, entries, target, binary, false);
}

OrxStatus WritePSTable4In11(Context* context, const void* stageData, uint32_t flags, uint16_t,
                            uint16_t outputs, PsPiece* piece, uint32_t* entries, uint32_t target,
                            uint32_t* binary) {
  return WriteTableOf(context, stageData, flags, 4, outputs, piece, entries, target, binary, true);
}

// Ignores both unnamed arguments, because a gray table has one input and its shape is checked
// against the stage.
OrxStatus WritePSGrayTable8(Context* context, const void* stageData, uint32_t flags, uint16_t,
                            uint16_t, PsPiece* piece, uint32_t* entries, uint32_t target,
                            uint32_t* binary, uint32_t outputSpace, const ProfileMapping* mapping) {
  return WriteGrayTable(context, stageData, flags, piece, entries, target, binary, outputSpace,
                        mapping, false);
}

OrxStatus WritePSGrayTable11(Context* context, const void* stageData, uint32_t flags, uint16_t,
                             uint16_t, PsPiece* piece, uint32_t* entries, uint32_t target,
                             uint32_t* binary, uint32_t outputSpace,
                             const ProfileMapping* mapping) {
  return WriteGrayTable(context, stageData, flags, piece, entries, target, binary, outputSpace,
                        mapping, true);
}

OrxStatus WritePSLabDecode(Context* context, PsPiece* piece, uint32_t* entries) {
  const OrxStatus status = FixedPiece(context, piece, [](PsText& t) {
    t.Text("/DecodeABC ").Text("[ ");
    // Turns the first component into f(Y) = (L* + 16) / 116 with L* = 100 * x, so x = 1 gives 1.
    // The next two map 0 to 1 onto a* and b* from -128 to 127.
    t.Text(kClampHead).LineEnd().Text(kClampTail).Text(" 100 mul 16 add 116 div } bind  ");
    t.LineEnd();
    t.Text(kClampHead).LineEnd().Text(kClampTail).Text(" 255 mul 128 sub } bind ").LineEnd();
    t.Text(kClampHead).LineEnd().Text(kClampTail).Text(" 255 mul 128 sub } bind ");
    t.Text("] ").Text("def ").LineEnd();
    // Stored column by column, this gives L = A + 0.002 B, M = A and N = A - 0.005 C, which are
    // f(X) = f(Y) + a* / 500 and f(Z) = f(Y) - b* / 200.
    t.Text("/MatrixABC [ 1 1 1 0.002 0 0 0 0 -0.005 ] def ").LineEnd();
    // The largest value reached is 1 + 128 * 0.005 = 1.64, so the upper bound of 2 cuts nothing
    // off.
    t.Text("/RangeLMN [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def ").LineEnd();
    t.Text("/DecodeLMN ").Text("[ ");
    // Inverse of the Lab curve: a cube above 6/29, a straight line below it, then scaling by the
    // D50 white. L* = 0 arrives as 16 / 116 = 0.137931 and comes out as 0.
    t.Text("{ dup 0.206897 gt { 3 exp } {0.1379310 sub 7.787 div} ifelse 0.9642 mul } bind ");
    t.LineEnd();
    t.Text("{ dup 0.206897 gt { 3 exp } {0.1379310 sub 7.787 div} ifelse 1.0 mul } bind ");
    t.LineEnd();
    t.Text("{ dup 0.206897 gt { 3 exp } {0.1379310 sub 7.787 div} ifelse 0.8249 mul } bind ");
    t.Text("] ").Text("def ").LineEnd();
    return ORX_OK;
  });
  // Counts the four keys written above; keep the number in step with them. Here `entries` may be
  // null, unlike in the table writers.
  if (status == ORX_OK && entries != nullptr) *entries += 4;
  return status;
}

OrxStatus WritePSGrayDecode(Context* context, PsPiece* piece, uint32_t* entries) {
  const OrxStatus status = FixedPiece(context, piece, [](PsText& t) {
    // Spreads the single decoded value over the D50 white, so each gray stays neutral: 0.5 gives X
    // 0.4821, Y 0.5, Z 0.41245.
    t.Text("/MatrixA [ 0.9642 1.0 0.8249 ] def ").LineEnd();
    t.Text("/RangeLMN [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def ").LineEnd();
    return ORX_OK;
  });
  if (status == ORX_OK && entries != nullptr) *entries += 2;
  return status;
}

}  // namespace orx
