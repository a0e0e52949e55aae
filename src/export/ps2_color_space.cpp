// Colour space arrays, and the element writers they share with rendering dictionaries: curves,
// matrices, sampled curves and the gray conversion as decode (target 1) or encode (target 0)
// procedures.
#include "export/ps2.h"
#include "profile/icc_layout.h"
#include "xform/compile.h"

namespace orx {

namespace {

// A matrix whose first gamma lies from -1.001 up to, but not including, -0.999 has no curve folded
// in. The window stands in for an exact float comparison with -1.
constexpr float kNoGammaLow = -1.001f;
constexpr float kNoGammaHigh = -0.999f;
constexpr uint16_t kMaxCurveBits = 16;

// Curve parameters a to f.
enum { kA, kB, kC, kD, kE, kF };

// Widens the range of all three LMN components to 0 through 2, because PostScript's default of 0
// to 1 would clip larger values. The entry adds one key to the dictionary, which the callers
// count.
void RangeLmn(PsText& t) {
  t.Text("/RangeLMN ").Text("[ ");
  for (int i = 0; i < 3; ++i) t.Float(0.0f, 2).Text(" ").Float(2.0f, 2).Text(" ");
  t.Text("] ").Text("def ").LineEnd();
}

// Channel c of a table of 2^bits 16-bit entries per channel; false when a channel holds fewer
// than the 256 entries a procedure reads.
bool ChannelOf(const uint16_t* table, uint16_t bits, uint32_t c, const uint16_t** channel) {
  // With 8 bits, channel 2 starts at entry 512. On false the caller's pointer is left as it was.
  if (table == nullptr || bits < 8 || bits > kMaxCurveBits) return false;
  *channel = table + (uint64_t{c} << bits);
  return true;
}

// Writes the procedures only; the key and the brackets around them belong to the caller.
OrxStatus CurveTableProcs(PsText& t, const uint16_t* table, uint16_t bits, uint32_t channels) {
  for (uint32_t c = 0; c < channels; ++c) {
    const uint16_t* channel = nullptr;
    if (!ChannelOf(table, bits, c, &channel)) return ORX_ERR_BAD_PROFILE;
    WritePSLookupProcBytes(t, channel);
  }
  return ORX_OK;
}

}  // namespace

// Each procedure takes one number from the operand stack and leaves one. The gamma is written as
// the exponent in both directions, so for target 0 it must already be the reciprocal: the inverse
// of a 2.2 curve arrives with about 0.45455.
OrxStatus WritePSCurveProc(PsText& t, uint32_t kind, float g, const float p[6], uint32_t target) {
  const float a = p[kA], b = p[kB], c = p[kC], d = p[kD], e = p[kE], f = p[kF];
  if (target == kPsColorSpaceArray) {
    switch (kind) {
      case 0:
        t.Text("{ ").Float(g).Text(" exp ").Text("} bind ");
        break;
      case 1:
        // Below -b / a the base a * x + b is negative for a positive a, so the other branch
        // answers 0; "0.0 exch pop" replaces the operand by 0. When a is 0 the quotient is not
        // finite, has no text, and makes the piece fail.
        t.Text("{ ").Text("dup ").Float(-b / a).Text(" ge ").Text("{ ").Float(a).Text(" mul ");
        t.Float(b).Text(" add ").Float(g).Text(" exp ").Text(" }").Text("{ 0.0 exch pop } ");
        t.Text(" ifelse ").Text("} bind ");
        break;
      case 2:
        // Like kind 1 with c added to the power; below the break the result is the constant c.
        t.Text("{ ").Text("dup ").Float(-b / a).Text(" ge ").Text("{ ").Float(a).Text(" mul ");
        t.Float(b).Text(" add ").Float(g).Text(" exp ").Float(c).Text(" add ").Text(" }");
        t.Text("{ ").Float(c).Text(" exch pop ").Text("} ifelse ").Text("} bind ");
        break;
      case 3:
        // A power segment from d upwards and a line through zero below it. With a 0.94787, b
        // 0.05214, c 0.0774, d 0.04045 and g 2.4, an input of 0.02 takes the line and gives about
        // 0.00155, while 0.5 takes the power and gives about 0.214.
        t.Text("{ ").Text("dup ").Float(d).Text(" ge ").Text("{ ").Float(a).Text(" mul ");
        t.Float(b).Text(" add ").Float(g).Text(" exp ").Text(" }").Text("{ ").Float(c);
        t.Text(" mul ").Text("} ifelse ").Text("} bind ");
        break;
      case 4:
        // Kind 3 with an offset on each segment: e is added to the power, f to the line.
        t.Text("{ ").Text("dup ").Float(d).Text(" ge ").Text("{ ").Float(a).Text(" mul ");
        t.Float(b).Text(" add ").Float(g).Text(" exp ").Float(e).Text(" add ").Text(" }");
        t.Text("{ ").Float(c).Text(" mul ").Float(f).Text(" add ").Text("} ifelse ");
        t.Text("} bind ");
        break;
      default:
        return ORX_ERR_BAD_PROFILE;
    }
    // ORX_OK covers the kind only. A number that cannot be written is recorded in the status of t,
    // where the first failure sticks.
    return ORX_OK;
  }
  // A colour outside the device's gamut reaches these with a negative operand, whose power
  // the interpreter cannot take.
  constexpr const char* kClampNegative = "dup 0.0 lt { pop 0.0 } if ";
  switch (kind) {
    case 0:
      t.Text("{ ").Text(kClampNegative).Float(g).Text(" exp ").Text("} bind ");
      break;
    case 1:
      t.Text("{ ").Text(kClampNegative).Float(g).Text(" exp ").Float(b).Text(" sub ").Float(a);
      t.Text(" div ").Text("} bind ");
      break;
    case 2:
      // No clamp is needed here: the power is taken only from c upwards, so the operand less c is
      // not negative.
      t.Text("{ ").Text("dup ").Float(c).Text(" ge ").Text("{ ").Float(c).Text(" sub ");
      t.Float(g).Text(" exp ").Float(b).Text(" sub ").Float(a).Text(" div ").Text(" }");
      t.Text("{ 0.0 exch pop } ").Text(" ifelse ").Text("} bind ");
      break;
    case 3:
      // The test is made on the curve's output side, so the break d becomes the line's value
      // there, c * d. With c 0.0774 and d 0.04045 that is about 0.00313.
      t.Text("{ ").Text("dup ").Float(c * d).Text(" ge ").Text("{ ").Float(g).Text(" exp ");
      t.Float(b).Text(" sub ").Float(a).Text(" div ").Text(" }").Text("{ ").Float(c);
      t.Text(" div ").Text("} ifelse ").Text("} bind ");
      break;
    case 4:
      // The break is again the line's value at d, now c * d + f. Each branch removes its own
      // offset, e or f, before undoing the rest.
      t.Text("{ ").Text("dup ").Float(c * d + f).Text(" ge ").Text("{ ").Float(e).Text(" sub ");
      t.Float(g).Text(" exp ").Float(b).Text(" sub ").Float(a).Text(" div ").Text(" }");
      t.Text("{ ").Float(f).Text(" sub ").Float(c).Text(" div ").Text("} ifelse ");
      t.Text("} bind ");
      break;
    default:
      return ORX_ERR_BAD_PROFILE;
  }
  return ORX_OK;
}

OrxStatus WritePSCurveProcs(Context* context, const ParametricCurvesParams* curves, PsPiece* piece,
                            uint32_t* entries, uint32_t target) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (curves == nullptr || piece == nullptr || entries == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // Any count other than 1 is handled as three channels.
  const uint32_t channels = curves->channels == 1 ? 1 : 3;
  // Rendering dictionaries accept only curves flagged as inverse, colour space arrays only
  // unflagged ones; the loop below refuses a mismatch instead of writing a curve in the wrong
  // direction.
  const uint16_t marker = target == kPsRendering ? kInverseCurve : 0;
  // A one-channel curve fills all three encode procedures.
  auto channel = [&](uint32_t i) { return channels == 1 ? 0 : i; };
  auto write = [&](PsText& t) -> OrxStatus {
    // A one-component space takes a single procedure under /DecodeA, not an array, so the brackets
    // are left out.
    const bool decodeA = target == kPsColorSpaceArray && channels == 1;
    if (decodeA) {
      t.Text("/DecodeA ");
    } else {
      t.Text(target == kPsColorSpaceArray ? "/DecodeABC " : "/EncodeABC ").Text("[ ");
    }
    for (uint32_t i = 0; i < (decodeA ? 1u : 3u); ++i) {
      const uint32_t c = channel(i);
      const uint16_t kind = curves->curveType[c];
      if (CurveFunctionType(kind) > 4 || (kind & kInverseCurve) != marker) {
        return ORX_ERR_BAD_PROFILE;
      }
      const OrxStatus status =
          WritePSCurveProc(t, CurveFunctionType(kind), curves->gamma[c], curves->params[c], target);
      if (status != ORX_OK) return status;
    }
    if (!decodeA) t.Text("] ");
    t.Text("def ").LineEnd();
    return ORX_OK;
  };
  const OrxStatus status = BuildPsPieceWith(context, write, piece);
  // Counts dictionary keys, not procedures. It is done outside the lambda, which runs twice, and
  // only on success, since the total becomes the dictionary's size.
  if (status == ORX_OK) *entries += 1;
  return status;
}

OrxStatus WritePSMatrixProcs(Context* context, const MatrixPayload* matrix, PsPiece* piece,
                             uint32_t* entries, uint32_t target) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (matrix == nullptr || piece == nullptr || entries == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // Only channel 0 is examined; when it has a gamma, curves are written for all three channels.
  const bool gammas = matrix->gamma[0] < kNoGammaLow || matrix->gamma[0] >= kNoGammaHigh;
  const char* curveKey = target == kPsColorSpaceArray ? "/DecodeABC " : "/EncodeABC ";
  uint32_t added = 2;
  auto write = [&](PsText& t) -> OrxStatus {
    // The lambda runs once to measure and once to write, so the count restarts on each run.
    // Without this, one curve array would be counted twice, giving 4 instead of 3. The base of 2
    // is /MatrixABC and /RangeLMN.
    added = 2;
    if (gammas) {
      t.Text(curveKey).Text("[ ");
      // The merge folds a curve into the matrix with its kind and parameters.
      for (int c = 0; c < 3; ++c) {
        const OrxStatus status = WritePSCurveProc(t, matrix->curveKind[c], matrix->gamma[c],
                                                  matrix->curveParams[c], target);
        if (status != ORX_OK) return status;
      }
      t.Text("] ").Text("def ").LineEnd();
      ++added;
    }
    if (matrix->curveTable != nullptr) {
      t.Text(curveKey).Text("[ ");
      // The low byte of inputPrecision is the table's index width in bits; ChannelOf refuses
      // widths outside 8 to 16.
      const OrxStatus status =
          CurveTableProcs(t, matrix->curveTable, matrix->inputPrecision & 0xFF, 3);
      if (status != ORX_OK) return status;
      t.Text("] ").Text("def ").LineEnd();
      ++added;
    }
    t.Text("/MatrixABC ").Text("[ ");
    // PostScript lists a matrix column by column, all contributions of A first, while the payload
    // is stored by rows. Entries 0, 3 and 6 therefore come out first.
    constexpr int kColumnOrder[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    for (int i : kColumnOrder) t.Float(matrix->matrix[i]).Text(" ");
    t.Text("] ").Text("def ").LineEnd();
    RangeLmn(t);
    return ORX_OK;
  };
  const OrxStatus status = BuildPsPieceWith(context, write, piece);
  if (status == ORX_OK) *entries += added;
  return status;
}

OrxStatus WritePSSampledCurveProcs(Context* context, const CurveTablePayload* curves,
                                   PsPiece* piece, uint32_t* entries, uint32_t target) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (curves == nullptr || piece == nullptr || entries == nullptr) return ORX_ERR_BAD_ARGUMENT;
  // A missing table is reported differently from a table of unusable width, which ChannelOf turns
  // into a bad-profile error.
  if (curves->table == nullptr) return ORX_ERR_CANNOT_COMPLETE;
  const uint16_t* table = static_cast<const uint16_t*>(curves->table);
  const uint16_t bits = curves->inputBits;
  const uint32_t channels = curves->channels;
  if (channels == 0 || channels > 3) return ORX_ERR_UNSUPPORTED_VARIANT;
  auto write = [&](PsText& t) -> OrxStatus {
    const uint16_t* channel = nullptr;
    if (target == kPsColorSpaceArray && channels == 1) {
      if (!ChannelOf(table, bits, 0, &channel)) return ORX_ERR_BAD_PROFILE;
      // The procedure's closing line end gives way to "def ".
      t.Text("/DecodeA ");
      WritePSLookupProcBytes(t, channel, false);
      t.Text("def ").LineEnd();
      return ORX_OK;
    }
    t.Text(target == kPsColorSpaceArray ? "/DecodeABC " : "/EncodeABC ").Text("[ ");
    // A single channel fills all three encode procedures.
    const uint32_t procs = target == kPsRendering && channels == 1 ? 3 : channels;
    for (uint32_t i = 0; i < procs; ++i) {
      if (!ChannelOf(table, bits, channels == 1 ? 0 : i, &channel)) return ORX_ERR_BAD_PROFILE;
      WritePSLookupProcBytes(t, channel);
    }
    t.Text("] ").Text("def ").LineEnd();
    return ORX_OK;
  };
  const OrxStatus status = BuildPsPieceWith(context, write, piece);
  if (status == ORX_OK) *entries += 1;
  return status;
}

// The payload is not read: the text depends on the target alone. Both forms write a matrix and
// /RangeLMN, hence the two entries.
OrxStatus WritePSGrayProcs(Context* context, const GrayConversionPayload*, PsPiece* piece,
                           uint32_t* entries, uint32_t target) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (piece == nullptr || entries == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const OrxStatus status = BuildPsPieceWith(
      context,
      [&](PsText& t) {
        if (target == kPsColorSpaceArray) {
          // Scales the single component by the D50 white, so 1 becomes 0.9642, 1.0, 0.8249 and 0
          // stays black.
          t.Text("/MatrixA [ 0.9642 1.0 0.8249 ] def ").LineEnd();
        } else {
          // Read by columns, only the second input, Y, contributes, and it goes to all three
          // outputs. Each encode procedure that follows thus receives the luminance.
          t.Text("/MatrixABC [0.0 0.0 0.0 1.0 1.0 1.0 0.0 0.0 0.0] def ").LineEnd();
        }
        RangeLmn(t);
        return ORX_OK;
      },
      piece);
  if (status == ORX_OK) *entries += 2;
  return status;
}

// Picks the writer by element type: matrix, parametric curves, sampled curves or gray conversion.
// Everything else fails without producing a piece, so a list holding such an element cannot be
// written as procedures.
OrxStatus WritePSElement(Context* context, const MappingElement* element, PsPiece* piece,
                         uint32_t* entries, uint32_t target) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (element == nullptr) return ORX_ERR_MISSING_DATA;
  const uint32_t type = static_cast<uint32_t>(element->type);
  switch (type) {
    case 0:
      return WritePSMatrixProcs(context, &element->payload.matrix, piece, entries, target);
    case 3:
      return WritePSCurveProcs(context, &element->payload.parametric, piece, entries, target);
    case 4:
      return WritePSSampledCurveProcs(context, &element->payload.curves, piece, entries, target);
    case 18:
      return WritePSGrayProcs(context, &element->payload.gray, piece, entries, target);
    case 9:
    case 19:
    case 20:
    case 21:
    case 22:
      return ORX_ERR_UNSUPPORTED_VARIANT;
    default:
      // The remaining types up to 26 answer that the job cannot be completed; larger values count
      // as unsupported variants. The unsigned cast puts negative values among the latter.
      return type > 26 ? ORX_ERR_UNSUPPORTED_VARIANT : ORX_ERR_CANNOT_COMPLETE;
  }
}

// Has to be written after the other pieces although it comes first in the text, because the
// dictionary size depends on how many entries they added.
OrxStatus WritePSColorSpaceHeader(Context* context, ProfileRecord*, PsPiece* piece,
                                  uint32_t entries, uint32_t sampled, uint16_t channels) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (piece == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const char* family = nullptr;
  if (channels == 1) family = "/CIEBasedA ";
  // The DEF and DEFG families carry a lookup table, the ABC family only procedures and a matrix.
  // Four channels without a table have no family and are refused, as are two.
  if (channels == 3) family = sampled != 0 ? "/CIEBasedDEF " : "/CIEBasedABC ";
  if (channels == 4 && sampled != 0) family = "/CIEBasedDEFG ";
  // The added entry is /WhitePoint. The sum must fit the one byte printed below, so 254 entries
  // pass and 255 are refused.
  if (family == nullptr || entries + 1 > 255) return ORX_ERR_UNSUPPORTED_VARIANT;
  const uint8_t size = static_cast<uint8_t>(entries + 1);
  return BuildPsPieceWith(
      context,
      [&](PsText& t) {
        t.Text("[ ").Text(family).DecimalBytes(&size, 1, true, false);
        // "dup begin" leaves the dictionary on the operand stack as the array's second element
        // while the definitions go into it. The matching "end ]" is added by Join in
        // GeneratePSColorSpace.
        t.Text("dict ").Text("dup ").Text("begin ").LineEnd();
        t.Text("/WhitePoint [ 0.9642 1.0 0.8249 ] def ").LineEnd();
        return ORX_OK;
      },
      piece);
}

// Prepares the profile's element list, then writes it either element by element as procedures or,
// when those cannot express it, as one compiled table with a decode step. The header follows once
// the entry count is known, and Join makes a single block that the caller owns. The list,
// transform and pieces are freed by their owners on every early return.
OrxStatus GeneratePSColorSpace(Context* context, ProfileRecord* profile, uint8_t** text,
                               uint32_t* length, uint32_t* binary) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = 0;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (text == nullptr || length == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ProfileHeader header{};
  OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  PsListOwner list(context);
  uint32_t needA = 0, needB = 0, flags = 0;
  // The header counts intents from 0, this call from 1: perceptual, 0 in the header, is passed as
  // 1.
  status = PreparePSElementList(context, profile, static_cast<uint16_t>(header.renderingIntent + 1),
                                &list.list, kPsColorSpace, &needA, &needB, &flags);
  if (status != ORX_OK) return status;

  PsPieceList pieces(context);
  uint32_t entries = 0;
  uint16_t channels = 0;
  // Either flag rules out plain procedures: the mapping is a private sequence, or it needs a
  // table.
  const bool sampled = needA != 0 || needB != 0;
  if (!sampled) {
    // Procedures are plain text, so the caller's flag is cleared here; on the table path the table
    // writers receive the pointer instead.
    StoreBinaryFlag(binary, false);
    if (list.list == nullptr) return ORX_ERR_MISSING_DATA;
    channels = list.list->inputSpace == icc::kSpaceGray ? 1 : 3;
    status = WritePSElementPieces(context, list.list, &pieces, &entries, kPsColorSpaceArray);
    if (status != ORX_OK) return status;
  } else {
    PsCompiled compiled(context);
    // Collapsing merges the pipeline into one table, the form the writers below can print. The
    // same flag is passed on to them in f.
    status = CompilePSList(context, &list, flags | kXformCollapse, &compiled);
    if (status != ORX_OK) return status;
    const XformRecord& xf = *compiled.transform;
    const uint32_t f = flags | kXformCollapse;
    const bool path11 = (flags & kXform11Bit) != 0;
    channels = xf.inputChannels;
    for (uint16_t i = 0; i < xf.stageCount; ++i) {
      // Checked before the stage's data is handed over, because the table writers read it as a
      // table.
      if (!IsPSTableStage(xf.code[i])) return ORX_ERR_UNSUPPORTED_VARIANT;
      PsPiece piece;
      switch (channels) {
        case 4:
          status = (path11 ? WritePSTable4In11 : WritePSTable4In8)(
              context, xf.data[i], f, 4, xf.outputChannels, &piece, &entries, kPsColorSpaceArray,
              binary);
          break;
        case 3:
          status = (path11 ? WritePSTable3In11 : WritePSTable3In8)(
              context, xf.data[i], f, 3, xf.outputChannels, &piece, &entries, kPsColorSpaceArray,
              binary);
          break;
        case 1:
          // The last argument is null because the mapping serves only the encode procedures of
          // target 0; a colour space array uses target 1.
          status = (path11 ? WritePSGrayTable11 : WritePSGrayTable8)(
              context, xf.data[i], f, 1, xf.outputChannels, &piece, &entries, kPsColorSpaceArray,
              binary, xf.outputSpace, nullptr);
          break;
        default:
          return ORX_ERR_NOT_SUPPORTED;
      }
      if (status != ORX_OK) return status;
      // The list takes the piece even when it refuses it, so nothing has to be freed here on
      // failure.
      status = pieces.Add(piece);
      if (status != ORX_OK) return status;
    }
    PsPiece decode;
    // The table's output still has to be turned into the connection space; this adds the gray or
    // the Lab decoding and counts its entries before the header is written.
    status = channels == 1 ? WritePSGrayDecode(context, &decode, &entries)
                           : WritePSLabDecode(context, &decode, &entries);
    if (status != ORX_OK) return status;
    status = pieces.Add(decode);
    if (status != ORX_OK) return status;
  }

  PsPiece head;
  status = WritePSColorSpaceHeader(context, profile, &head, entries, sampled ? 1 : 0, channels);
  if (status != ORX_OK) return status;
  status = pieces.Join(&head, "end ] ", text, length);
  // The head is never added to the list, whose destructor therefore does not cover it; it is
  // released here whether or not Join succeeded.
  Release(context, head.text);
  return status;
}

}  // namespace orx
