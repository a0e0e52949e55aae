// PostScript Level 2 output: the text conventions every writer follows, the element list a
// profile's mapping becomes, the element and table writers, and the generators of colour space
// arrays and colour rendering dictionaries behind the exports of export/ps2_api.h.
//
// Every writer builds its part of the text in a piece of its own, allocated through the
// context and sized for exactly the text it holds (not NUL-terminated); a generator joins its
// pieces into one block and frees them.
#ifndef ORX_EXPORT_PS2_H
#define ORX_EXPORT_PS2_H

#include <cstdint>

#include "export/ps2_api.h"
#include "frame/context.h"
#include "frame/library_api.h"
#include "profile/icc_layout.h"
#include "xform/element_list.h"
#include "xform/mapping.h"
#include "record/xform.h"

namespace orx {

// ---- Text conventions ----

inline constexpr uint8_t kPsLineEnd = 13;
inline constexpr uint8_t kPsBinaryString = 144;  // binary token: string, 16-bit length LSB first
inline constexpr uint32_t kPsFractionDigits = 5;
inline constexpr uint32_t kPsMaxPieces = 16;

// Each primitive writes at destination (nothing when it is null, so that a first pass can
// measure) and adds the bytes it wrote to *counter.
//
// Only finite values below 2^31 in magnitude have a text: any other gives 1020 and writes
// nothing.
OrxStatus WritePSFloat(float value, uint8_t* destination, uint32_t fractionDigits,
                       uint32_t* counter);
void WritePSDecimalBytes(const uint8_t* bytes, uint8_t* destination, uint32_t count, bool blank,
                         bool lineEnd, uint32_t* counter);
// Returns the fragment's length.
uint32_t CopyStringNoNul(uint8_t* destination, const char* fragment);
uint32_t CountStringChars(const char* fragment);
void CopyEvery4thByte(const uint8_t* source, uint8_t* destination, uint32_t count,
                      uint32_t* counter);
void CopyEvery6thByte(const uint8_t* source, uint8_t* destination, uint32_t count,
                      uint32_t* counter);
// In place, for `count` three-byte (three-value) points: the first of each becomes its
// luminance entry shifted right by 2, at most 255. The byte form's table has 256 entries, the
// word form's 2048 (a larger value reads the last one) and keeps each value's high byte.
void LookupEveryThirdByte(uint8_t* bytes, const uint16_t table[256], uint32_t count);
void LookupEveryThirdWord(uint16_t* values, const uint16_t table[2048], uint32_t count);

// A writer's view of its piece: the first pass (null data) only measures, the second writes
// into a block of the measured length. The first failure sticks.
class PsText {
 public:
  PsText(uint8_t* data, uint32_t capacity) : data_(data), capacity_(capacity) {}
  PsText& Text(const char* fragment);
  PsText& Byte(uint8_t value);
  PsText& LineEnd() { return Byte(kPsLineEnd); }
  PsText& Float(float value, uint32_t fractionDigits = kPsFractionDigits);
  PsText& DecimalBytes(const uint8_t* bytes, uint32_t count, bool blank, bool lineEnd);
  // Lowercase digit pairs, high nibble first, no separators.
  PsText& Hex(const uint8_t* bytes, uint32_t count);
  // 1180 above 65535 bytes.
  PsText& BinaryToken(const uint8_t* bytes, uint32_t count);
  uint32_t length() const { return length_; }
  OrxStatus status() const { return status_; }
  void Fail(OrxStatus status) {
    if (status_ == ORX_OK) status_ = status;
  }

 private:
  uint8_t* At(uint32_t n);  // room for n more bytes, or null (measuring, or overflow)
  uint8_t* data_;
  uint32_t capacity_;
  uint32_t length_ = 0;
  OrxStatus status_ = ORX_OK;
};

// One writer's output: a block of the context and its length.
struct PsPiece {
  uint8_t* text = nullptr;
  uint32_t length = 0;
};

using PsWriteFn = OrxStatus (*)(PsText& text, const void* state);

// Runs write twice (measure, then write into a block of that length) and hands the block out;
// on failure nothing is allocated and *piece is empty.
OrxStatus BuildPsPiece(Context* context, PsWriteFn write, const void* state, PsPiece* piece);
template <typename Fn>
OrxStatus BuildPsPieceWith(Context* context, const Fn& fn, PsPiece* piece) {
  return BuildPsPiece(
      context,
      [](PsText& t, const void* s) -> OrxStatus {
        return static_cast<OrxStatus>((*static_cast<const Fn*>(s))(t));
      },
      &fn, piece);
}

// The pieces of one generated text, freed on every exit unless joined.
class PsPieceList {
 public:
  explicit PsPieceList(Context* context) : context_(context) {}
  PsPieceList(const PsPieceList&) = delete;
  PsPieceList& operator=(const PsPieceList&) = delete;
  ~PsPieceList();
  // Takes the piece; a 17th is refused with 1240 and freed.
  OrxStatus Add(PsPiece piece);
  uint32_t count() const { return count_; }
  // head, every piece in order, then the closing fragment; the pieces are freed. 1105 when
  // the block cannot be had (the pieces stay).
  OrxStatus Join(PsPiece* head, const char* closing, uint8_t** text, uint32_t* length);

 private:
  Context* context_;
  PsPiece pieces_[kPsMaxPieces];
  uint32_t count_ = 0;
};

// Frees generated text: 1680 without a context, else 0 (a null text is accepted).
OrxStatus FreePSText(Context* context, uint8_t* text);

// Binary output is asked for by a word of exactly 1 behind a non-null flag pointer.
inline bool WantsBinary(const uint32_t* binary) { return binary != nullptr && *binary == 1; }
inline void StoreBinaryFlag(uint32_t* binary, bool written) {
  if (binary != nullptr) *binary = written ? 1 : 0;
}

// ---- Element list ----

enum PsDirection : uint32_t {
  kPsColorSpace = 1,      // device to connection space
  kPsColorRendering = 2,  // connection space to device
};

// The D50 white of the PostScript connection space, on the 0 to 100 scale.
inline constexpr const float (&kPsD50)[3] = icc::kD50Percent;

// needA: the mapping is a private sequence; needB: a table, or procedures cannot express
// its connection side or white. Both all ones when set; the caller zeroes them.
OrxStatus PreparePSElementList(Context* context, ProfileRecord* profile, uint16_t intent,
                               ElementList** list, uint32_t direction, uint32_t* needA,
                               uint32_t* needB, uint32_t* flags);
OrxStatus AppendPSMappingElements(Context* context, ElementList** list,
                                  const ProfileMapping* const* mappings, uint16_t count,
                                  uint32_t flags, float inWhite[3], const float outWhite[3],
                                  uint32_t inSpace, uint32_t outSpace);

// ---- Element writers (target 1 colour space array, 0 rendering dictionary) ----

enum PsTarget : uint32_t { kPsRendering = 0, kPsColorSpaceArray = 1 };

OrxStatus WritePSElement(Context* context, const MappingElement* element, PsPiece* piece,
                         uint32_t* entries, uint32_t target);
OrxStatus WritePSMatrixProcs(Context* context, const MatrixPayload* matrix, PsPiece* piece,
                             uint32_t* entries, uint32_t target);
OrxStatus WritePSCurveProcs(Context* context, const ParametricCurvesParams* curves, PsPiece* piece,
                            uint32_t* entries, uint32_t target);
OrxStatus WritePSSampledCurveProcs(Context* context, const CurveTablePayload* curves,
                                   PsPiece* piece, uint32_t* entries, uint32_t target);
OrxStatus WritePSGrayProcs(Context* context, const GrayConversionPayload* gray, PsPiece* piece,
                           uint32_t* entries, uint32_t target);

// One curve procedure: kind 0 to 4 with gamma g and parameters a to f, forward (target 1) or
// inverse (target 0). 1020 for another kind or a number without a text.
OrxStatus WritePSCurveProc(PsText& text, uint32_t kind, float gamma, const float params[6],
                           uint32_t target);

// ---- Table writers ----

// stageData: the data of the transform's one table stage. binary: the caller's flag pointer.
OrxStatus WritePSTable3In8(Context* context, const void* stageData, uint32_t flags, uint16_t inputs,
                           uint16_t outputs, PsPiece* piece, uint32_t* entries, uint32_t target,
                           uint32_t* binary);
OrxStatus WritePSTable3In11(Context* context, const void* stageData, uint32_t flags,
                            uint16_t inputs, uint16_t outputs, PsPiece* piece, uint32_t* entries,
                            uint32_t target, uint32_t* binary);
OrxStatus WritePSTable4In8(Context* context, const void* stageData, uint32_t flags, uint16_t inputs,
                           uint16_t outputs, PsPiece* piece, uint32_t* entries, uint32_t target,
                           uint32_t* binary);
OrxStatus WritePSTable4In11(Context* context, const void* stageData, uint32_t flags,
                            uint16_t inputs, uint16_t outputs, PsPiece* piece, uint32_t* entries,
                            uint32_t target, uint32_t* binary);
// Target 1: the /DecodeA procedure of a one-input table stage. Target 0: the three encode
// procedures of a one-output device, rebuilt from the mapping (stageData is not read).
OrxStatus WritePSGrayTable8(Context* context, const void* stageData, uint32_t flags,
                            uint16_t inputs, uint16_t outputs, PsPiece* piece, uint32_t* entries,
                            uint32_t target, uint32_t* binary, uint32_t outputSpace,
                            const ProfileMapping* mapping);
OrxStatus WritePSGrayTable11(Context* context, const void* stageData, uint32_t flags,
                             uint16_t inputs, uint16_t outputs, PsPiece* piece, uint32_t* entries,
                             uint32_t target, uint32_t* binary, uint32_t outputSpace,
                             const ProfileMapping* mapping);

OrxStatus WritePSLabDecode(Context* context, PsPiece* piece, uint32_t* entries);
OrxStatus WritePSGrayDecode(Context* context, PsPiece* piece, uint32_t* entries);

// The interpolating lookup procedure over a byte string (each appends to text).
void WritePSLookupProcIdentity(PsText& text);
// 256 values, their low bytes; without its closing line end when asked.
void WritePSLookupProcBytes(PsText& text, const uint16_t* source, bool closingLineEnd = true);
void WritePSLookupProcWords(PsText& text, const WorkPixel4* records, uint32_t count);
void WritePSLookupProcStride8(PsText& text, const WorkPixel4* records, uint32_t count);

// The neutral ramp of the one-output rendering procedures.
inline constexpr uint32_t kPsRampPoints = 33;
void FillPSNeutralRamp(WorkPixel4 ramp[kPsRampPoints]);

// True for the stage codes of table stages whose table GetClutStageTable answers.
bool IsPSTableStage(StageCode code);

// ---- Generators ----

// The element list of a generation; its elements from `first` on still own their tables.
struct PsListOwner {
  explicit PsListOwner(Context* c) : context(c) {}
  PsListOwner(const PsListOwner&) = delete;
  PsListOwner& operator=(const PsListOwner&) = delete;
  ~PsListOwner();
  Context* context;
  ElementList* list = nullptr;
  int32_t first = 0;
};
struct PsCompiled {
  explicit PsCompiled(Context* c) : context(c) {}
  PsCompiled(const PsCompiled&) = delete;
  PsCompiled& operator=(const PsCompiled&) = delete;
  ~PsCompiled() { ORX_DisposeXform(context, transform); }
  Context* context;
  XformRecord* transform = nullptr;
};
// The list compiled on the path flag 16 names, collapsed into one table: 1115 without a
// transform, 1510 for a pipeline too cheap to sample.
OrxStatus CompilePSList(Context* context, PsListOwner* list, uint32_t flags, PsCompiled* compiled);
// Every active element by WritePSElement, one piece each.
OrxStatus WritePSElementPieces(Context* context, const ElementList* list, PsPieceList* pieces,
                               uint32_t* entries, uint32_t target);

OrxStatus WritePSColorSpaceHeader(Context* context, ProfileRecord* profile, PsPiece* piece,
                                  uint32_t entries, uint32_t sampled, uint16_t channels);
OrxStatus GeneratePSColorSpace(Context* context, ProfileRecord* profile, uint8_t** text,
                               uint32_t* length, uint32_t* binary);

OrxStatus WritePSColorRenderingHeader(Context* context, ProfileRecord* profile, PsPiece* piece,
                                      uint32_t entries, uint32_t sampled);
OrxStatus WritePSLabEncode(Context* context, PsPiece* piece, uint32_t* entries);
OrxStatus WritePSGrayEncode(Context* context, PsPiece* piece, uint32_t* entries);
OrxStatus GeneratePSColorRendering(Context* context, ProfileRecord* profile, uint16_t intent,
                                   uint8_t** text, uint32_t* length, uint32_t* binary);

}  // namespace orx

#endif  // ORX_EXPORT_PS2_H
