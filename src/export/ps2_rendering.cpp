// Colour rendering dictionaries: a fixed head with the profile's date and the PQR
// transformation, then the mapping from the connection space to the device as encode
// procedures and matrices, or as a sampled table behind a fixed XYZ to Lab encoding.
#include "export/ps2.h"
#include "profile/icc_layout.h"
#include "profile/tag_loaders.h"

namespace orx {

namespace {

// Writes a rendering dictionary in pieces and joins them into one text. GeneratePSColorRendering
// takes the element list and the needs from PreparePSElementList, then writes either a piece for
// each active element or a fixed encoding followed by the stages of a compiled transform. The
// number of keys gathers in entries, and the head states the dictionary's size from it, so the
// head is written last although it comes first in the text.
constexpr const char* kTransformPqr =
    "/TransformPQR [ { 4 index 3 get div 2 index 3 get mul 4 {exch pop} repeat } bind \r"
    " { 4 index 4 get div 2 index 4 get mul 4 {exch pop} repeat } bind \r"
    " { 4 index 5 get div 2 index 5 get mul 4 {exch pop} repeat } bind ] def ";

// Reduces to two digits first: 7 gives 07 and 123 gives 23.
void TwoDigits(PsText& t, uint32_t v) {
  v %= 100;
  t.Byte(static_cast<uint8_t>('0' + v / 10)).Byte(static_cast<uint8_t>('0' + v % 10));
}

// YYYYMMDDhhmmss; a two-digit year is taken as 1990 to 2089.
void CreationDate(PsText& t, const uint16_t dateTime[6]) {
  const uint32_t year = dateTime[0];
  if (year < 100) {
    t.Text(year >= 90 ? "19" : "20");
    TwoDigits(t, year);
  } else {
    // 2024 is written as 20 and then 24.
    TwoDigits(t, (year / 100) % 100);
    TwoDigits(t, year % 100);
  }
  for (int i = 1; i < 6; ++i) TwoDigits(t, dateTime[i]);
}


}  // namespace

OrxStatus WritePSColorRenderingHeader(Context* context, ProfileRecord* profile, PsPiece* piece,
                                      uint32_t entries, uint32_t) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (piece == nullptr) return ORX_ERR_BAD_ARGUMENT;
  ProfileHeader header{};
  const OrxStatus status = ORX_GetProfileInfo(context, profile, &header);
  if (status != ORX_OK) return status;
  // The head defines six keys of its own, so a key added below changes both sixes. With 5 entries
  // it opens an 11 dict. The sum must fit the single byte it is printed from.
  if (entries + 6 > 255) return ORX_ERR_UNSUPPORTED_VARIANT;
  const uint8_t size = static_cast<uint8_t>(entries + 6);
  return BuildPsPieceWith(
      context,
      [&](PsText& t) {
        t.DecimalBytes(&size, 1, true, false);
        t.Text("dict ").Text("dup ").Text("begin ").LineEnd();
        t.Text("/ColorRenderingType 1 def ").LineEnd();
        t.Text("/CreationDate (");
        CreationDate(t, header.dateTime);
        t.Text(") def").LineEnd();
        // D50 on the 0 to 1 scale, the same values WritePSLabEncode divides by.
        t.Text("/WhitePoint [ 0.9642 1.0 0.8249 ] def ").LineEnd();
        t.Text(
             "/MatrixPQR [ 0.40024 -0.22630 0.0 0.70760 1.16532 0.0 -0.08081 0.04570 "
             "0.91822 ] def ")
            .LineEnd();
        // Each procedure multiplies its component by destination white over source white, taken
        // from elements 3, 4 and 5 of the white arrays, then drops the four arrays below the
        // result. A component of 0.8 with source white 1.0 and destination white 0.95 becomes
        // 0.76.
        t.Text(kTransformPqr).LineEnd();
        t.Text("/RangePQR [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def ").LineEnd();
        return ORX_OK;
      },
      piece);
}

OrxStatus WritePSLabEncode(Context* context, PsPiece* piece, uint32_t* entries) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (piece == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const OrxStatus status = BuildPsPieceWith(
      context,
      [](PsText& t) {
        t.Text("/RangeLMN [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def ").LineEnd();
        t.Text("/EncodeLMN ").Text("[ ");
        // Divides by the white, then takes the cube root above 0.008856 and a straight line up to
        // it, so X 0.9642 becomes 1.
        t.Text(
            "{ 0.9642 div dup 0.008856 le {7.787 mul 0.1379310 add} {1 3 div exp} ifelse} "
            "bind ");
        t.Text(
            "{ 1.00 div dup 0.008856 le {7.787 mul 0.1379310 add} {1 3 div exp} ifelse} "
            "bind ");
        t.Text(
            "{ 0.8249 div dup 0.008856 le {7.787 mul 0.1379310 add} {1 3 div exp} ifelse} "
            "bind ");
        t.Text("] ").Text("def ").LineEnd();
        // Yields Y, X - Y and Y - Z of the encoded values, the terms that L, a and b are built
        // from.
        t.Text("/MatrixABC [ 0 1 0 1 -1 1 0 0 -1 ] def ").LineEnd();
        // White arrives as 1, 0, 0 and leaves as (116 - 16) / 100 = 1 and twice 128 / 255, about
        // 0.502, the neutral point of a and b.
        t.Text(
             "/EncodeABC [ { 116 mul 16 sub 100 div } bind { 500 mul 128 add 255 div } bind "
             "{ 200 mul 128 add 255 div } bind ] def ")
            .LineEnd();
        return ORX_OK;
      },
      piece);
  // Must match the keys above: RangeLMN, EncodeLMN, MatrixABC and EncodeABC. The head sizes the
  // dictionary from this count.
  if (status == ORX_OK && entries != nullptr) *entries += 4;
  return status;
}

OrxStatus WritePSGrayEncode(Context* context, PsPiece* piece, uint32_t* entries) {
  if (piece != nullptr) *piece = {};
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (piece == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const OrxStatus status = BuildPsPieceWith(
      context,
      [](PsText& t) {
        t.Text("/RangeLMN [ 0.0 2.0 0.0 2.0 0.0 2.0 ] def ").LineEnd();
        // Copies the middle component, Y, to A, B and C alike.
        t.Text("/MatrixABC [0.0 0.0 0.0 1.0 1.0 1.0 0.0 0.0 0.0] def ").LineEnd();
        // The bracket stays open for the stage pieces; GeneratePSColorRendering closes it through
        // the ending it gives Join.
        t.Text("/EncodeABC ").Text("[ ").LineEnd();
        return ORX_OK;
      },
      piece);
  if (status == ORX_OK && entries != nullptr) *entries += 3;
  return status;
}

OrxStatus GeneratePSColorRendering(Context* context, ProfileRecord* profile, uint16_t intent,
                                   uint8_t** text, uint32_t* length, uint32_t* binary) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = 0;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (text == nullptr || length == nullptr) return ORX_ERR_BAD_ARGUMENT;
  PsListOwner list(context);
  uint32_t needA = 0, needB = 0, flags = 0;
  OrxStatus status = PreparePSElementList(context, profile, intent, &list.list, kPsColorRendering,
                                          &needA, &needB, &flags);
  if (status != ORX_OK) return status;

  PsPieceList pieces(context);
  uint32_t entries = 0;
  // The same test by which PreparePSElementList chose Lab or XYZ, so the writer and the list
  // agree.
  const bool sampled = needA != 0 || needB != 0;
  bool oneOutput = false;
  if (!sampled) {
    StoreBinaryFlag(binary, false);
    if (list.list == nullptr) return ORX_ERR_MISSING_DATA;
    status = WritePSElementPieces(context, list.list, &pieces, &entries, kPsRendering);
    if (status != ORX_OK) return status;
  } else {
    const uint32_t f = flags | kXformCollapse;
    const bool path11 = (flags & kXform11Bit) != 0;
    PsCompiled compiled(context);
    status = CompilePSList(context, &list, f, &compiled);
    // CompilePSList returns ORX_ERR_TOO_SIMPLE only after it has found a transform, so the pointer
    // can be read here.
    if (status == ORX_ERR_TOO_SIMPLE && compiled.transform->inputSpace != icc::kSpaceLab) {
      status = ORX_ERR_CANNOT_COMPLETE;
    }
    if (status != ORX_OK) return status;
    const XformRecord& xf = *compiled.transform;
    // The fixed encoding delivers Lab, so the table has to take Lab.
    if (xf.inputSpace != icc::kSpaceLab) return ORX_ERR_CANNOT_COMPLETE;
    const uint16_t n = xf.outputChannels;
    if (n == 0 || n > 4) return ORX_ERR_NOT_SUPPORTED;
    oneOutput = n == 1;
    PsPiece encode;
    status = oneOutput ? WritePSGrayEncode(context, &encode, &entries)
                       : WritePSLabEncode(context, &encode, &entries);
    if (status != ORX_OK) return status;
    status = pieces.Add(encode);
    if (status != ORX_OK) return status;
    for (uint16_t i = 0; i < xf.stageCount; ++i) {
      PsPiece piece;
      if (oneOutput) {
        ProfileMapping* raw = nullptr;
        status = ORX_GetMappingFromProfile(context, profile, kConnectionToDevice, intent, &raw);
        if (status != ORX_OK) return status;
        MappingHolder mapping(context, raw);
        status = (path11 ? WritePSGrayTable11 : WritePSGrayTable8)(
            context, xf.data[i], f, 3, 1, &piece, &entries, kPsRendering, binary, xf.outputSpace,
            mapping.get());
      } else {
        if (!IsPSTableStage(xf.code[i])) return ORX_ERR_UNSUPPORTED_VARIANT;
        status = (path11 ? WritePSTable3In11 : WritePSTable3In8)(
            context, xf.data[i], f, 3, n, &piece, &entries, kPsRendering, binary);
      }
      if (status != ORX_OK) return status;
      status = pieces.Add(piece);
      if (status != ORX_OK) return status;
    }
  }

  PsPiece head;
  status = WritePSColorRenderingHeader(context, profile, &head, entries, sampled ? 1 : 0);
  if (status != ORX_OK) return status;
  status = pieces.Join(&head, oneOutput ? "] def \rend " : "end ", text, length);
  // The head was not added to pieces, so its text is released here, whether or not Join succeeded.
  Release(context, head.text);
  return status;
}

}  // namespace orx
