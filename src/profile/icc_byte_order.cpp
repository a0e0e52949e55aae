#include "profile/icc_byte_order.h"

#include <algorithm>
#include <cstring>

#include "frame/context.h"
#include "profile/byte_view.h"
#include "profile/lut_layout.h"

namespace orx {
namespace {

constexpr uint32_t Swap32(uint32_t v) { return ByteSwap32(v); }

// Every 16-bit (32-bit) word of a run whose bounds the caller has checked.
void Swap16Words(uint8_t* p, uint64_t words) {
  for (uint64_t i = 0; i < words; ++i, p += 2) std::swap(p[0], p[1]);
}
void Swap32Words(uint8_t* p, uint64_t words) {
  for (uint64_t i = 0; i < words; ++i, p += 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = Swap32(v);
    std::memcpy(p, &v, 4);
  }
}

// The numbers of a body in the order it holds them now, made native; 0 outside the view.
class OrderedView {
 public:
  OrderedView(ByteView view, bool fileOrder) : view_(view), fromFile_(fileOrder) {}

  const ByteView& view() const { return view_; }
  uint64_t size() const { return view_.size(); }
  bool fromFile() const { return fromFile_; }
  bool Has(uint64_t offset, uint64_t n) const { return view_.Has(offset, n); }
  uint64_t Left(uint64_t offset) const { return view_.Left(offset); }
  uint32_t Raw32(uint64_t offset) const { return view_.Native32Or0(offset); }
  uint32_t Word(uint64_t offset) const {
    return fromFile_ ? view_.Big32Or0(offset) : view_.Native32Or0(offset);
  }
  uint16_t Half(uint64_t offset) const {
    return fromFile_ ? view_.Big16Or0(offset) : view_.Native16Or0(offset);
  }
  uint8_t Byte(uint64_t offset) const { return view_.U8Or0(offset); }
  bool BeginsWith(uint64_t offset, const uint8_t* bytes, uint64_t n) const {
    return view_.BeginsWith(offset, bytes, n);
  }

 private:
  ByteView view_;
  bool fromFile_;
};

// A piece of a tag body converted in place: every read goes through the view, and only the
// swaps, each bounded by the view, write.
class Span : public OrderedView {
 public:
  Span(uint8_t* p, uint64_t size, Direction direction)
      : OrderedView(ByteView(p, size), direction == Direction::kFromFile), p_(p) {}

  Direction direction() const { return fromFile() ? Direction::kFromFile : Direction::kToFile; }
  uint8_t* at(uint64_t offset) const { return p_ + offset; }

  void Swap32At(uint64_t offset) {
    if (Has(offset, 4)) Swap32Words(p_ + offset, 1);
  }
  void Swap16At(uint64_t offset) {
    if (Has(offset, 2)) Swap16Words(p_ + offset, 1);
  }
  // Every whole word in [from, min(to, size)); the run is clamped once.
  void Swap32Run(uint64_t from, uint64_t to = UINT64_MAX) {
    const uint64_t end = std::min(to, size());
    if (from < end) Swap32Words(p_ + from, (end - from) / 4);
  }
  void Swap16Run(uint64_t from, uint64_t to = UINT64_MAX) {
    const uint64_t end = std::min(to, size());
    if (from < end) Swap16Words(p_ + from, (end - from) / 2);
  }

 private:
  uint8_t* p_;
};

bool IsSignature(uint32_t raw, uint32_t signature) {
  return raw == signature || raw == Swap32(signature);
}

struct SwapArgs {
  Context* context;
  uint32_t descCountRule;
};

// ---- Fixed layouts --------------------------------------------------------------------

void ConvertCurve(Span& b, const SwapArgs&) {
  b.Swap32At(8);
  b.Swap16Run(12);
}

void ConvertParametric(Span& b, const SwapArgs&) {
  b.Swap16At(8);  // the reserved half-word at 10 stays
  b.Swap32Run(12);
}

void ConvertWordsFrom8(Span& b, const SwapArgs&) { b.Swap32Run(8); }
void ConvertHalvesFrom8(Span& b, const SwapArgs&) { b.Swap16Run(8); }

void ConvertSignatureValue(Span& b, const SwapArgs&) {
  if (b.size() >= 12) b.Swap32At(8);
}

void ConvertNamedColor(Span& b, const SwapArgs&) {
  b.Swap32At(8);
  b.Swap32At(12);
}

void ConvertMs10(Span& b, const SwapArgs&) { b.Swap32Run(8, 32); }

void ConvertLut8(Span& b, const SwapArgs&) { b.Swap32Run(12, 48); }  // the tables are bytes

void ConvertLut16(Span& b, const SwapArgs&) {
  b.Swap32Run(12, 48);
  b.Swap16Run(48);
}

// ---- 'mAB ' and 'mBA ' ------------------------------------------------------------------

constexpr uint8_t kClutPrecision16 = 2;

void ConvertLutAB(Span& b, const SwapArgs& args, bool aToB) {
  const uint8_t in = b.Byte(8);
  const uint8_t out = b.Byte(9);
  uint32_t offsets[5];  // B curves, matrix, M curves, CLUT, A curves
  for (uint32_t k = 0; k < 5; ++k) offsets[k] = b.Word(icc::kLutABOffsets + 4 * k);
  if (b.fromFile()) b.Swap32Run(icc::kLutABOffsets, icc::kLutABHeadSize);

  const uint8_t bmCount = aToB ? out : in;
  const uint8_t aCount = aToB ? in : out;
  auto present = [&](uint32_t offset) { return offset != 0 && offset < b.size(); };
  auto curves = [&](uint32_t offset, uint8_t count) {
    if (present(offset)) {
      SwapCurveSequence(args.context, b.at(offset), count, b.direction(),
                        static_cast<uint32_t>(b.size() - offset));
    }
  };

  auto clut = [&](uint64_t at) {
    if (!present(offsets[3]) || b.Byte(at + icc::kClutPrecisionOffset) != kClutPrecision16 ||
        b.Left(at) <= icc::kClutHeadSize) {
      return;
    }
    // Grid values: outputs times the product of the grid points; stops at the body's end.
    const uint64_t limit = b.Left(at + icc::kClutHeadSize) / 2;
    uint64_t values = out;
    for (uint32_t i = 0; i < in && values != 0 && values <= limit; ++i) values *= b.Byte(at + i);
    values = std::min(values, limit);
    b.Swap16Run(at + icc::kClutHeadSize, at + icc::kClutHeadSize + 2 * values);
  };
  auto element = [&](int k) {
    switch (k) {
      case 0: return curves(offsets[0], bmCount);
      case 1:
        if (present(offsets[1]))
          b.Swap32Run(offsets[1], uint64_t{offsets[1]} + icc::kLutABMatrixSize);
        return;
      case 2: return curves(offsets[2], bmCount);
      case 3: return clut(offsets[3]);
      default: return curves(offsets[4], aCount);
    }
  };
  // Writers lay elements out tightly, and some overlap (a matrix shorter than 48 bytes
  // before the B curves). Going back to file order undoes the elements in reverse, so each
  // one meets the bytes it left and reads the same counts.
  for (int i = 0; i < 5; ++i) element(b.fromFile() ? i : 4 - i);

  if (!b.fromFile()) b.Swap32Run(icc::kLutABOffsets, icc::kLutABHeadSize);
}

void ConvertLutAToB(Span& b, const SwapArgs& args) { ConvertLutAB(b, args, true); }
void ConvertLutBToA(Span& b, const SwapArgs& args) { ConvertLutAB(b, args, false); }

// ---- Text -----------------------------------------------------------------------------

void ConvertTextDescription(Span& b, const SwapArgs& args) {
  SwapTextDescription(b.at(0), static_cast<uint32_t>(b.size()), args.descCountRule,
                      b.direction());
}

// Converts an 'mluc' body from its record count on (the signature is the caller's).
void ConvertMlucRecords(Span& b) {
  if (!b.Has(8, 4)) return;
  const uint32_t count = b.Word(8);
  b.Swap32At(8);
  if (!b.Has(12, 4)) return;
  b.Swap32At(12);
  // Records are 12 bytes apart whatever the record size says.
  for (uint64_t i = 0, r = 16; i < count && b.Has(r, 2); ++i, r += 12) {
    b.Swap16At(r);
    b.Swap16At(r + 2);
    if (!b.Has(r + 4, 4)) break;
    const uint64_t length = b.Word(r + 4);
    b.Swap32At(r + 4);
    if (!b.Has(r + 8, 4)) break;
    const uint64_t offset = b.Word(r + 8);
    b.Swap32At(r + 8);
    if (offset + length > b.size()) break;
  }
}

void ConvertMluc(Span& b, const SwapArgs&) { ConvertMlucRecords(b); }

// Length of an 'mluc' description inside a 'pseq' record, read in the current order: 16
// bytes and each record's size and text length, unpadded; UINT64_MAX when its records do not
// lie in the bytes given.
uint64_t EmbeddedMlucLength(const OrderedView& b) {
  if (!b.Has(0, 16)) return UINT64_MAX;
  const uint64_t count = b.Word(8);
  const uint64_t recordSize = b.Word(12);
  uint64_t length = 16;
  for (uint64_t i = 0, r = 16; i < count; ++i, r += 12) {
    if (!b.Has(r, 12)) return UINT64_MAX;
    length += recordSize + b.Word(r + 4);
  }
  return length;
}

bool DescriptionTypeAt(const OrderedView& b, uint64_t offset) {
  if (!b.Has(offset, 4)) return false;
  const uint32_t type = b.Raw32(offset);
  return IsSignature(type, icc::kTypeMultiLocalized) ||
         IsSignature(type, icc::kTypeTextDescription);
}

// Some writers pad each 'mluc' description to 4 bytes. The padded length is taken only where
// the next description's type word stands there and not at the exact length (`gap` bytes of
// record head lie between a model description and the next record's manufacturer one).
uint64_t EmbeddedMlucExtent(const OrderedView& record, uint64_t exact, uint64_t gap) {
  const uint64_t padded = (exact + 3) & ~uint64_t{3};
  if (exact == UINT64_MAX || padded == exact) return exact;
  if (!DescriptionTypeAt(record, exact + gap) && DescriptionTypeAt(record, padded + gap)) {
    return padded;
  }
  return exact;
}

void ConvertProfileSequence(Span& b, const SwapArgs& args) {
  SwapProfileSequenceDesc(args.context, b.at(0), static_cast<uint32_t>(b.size()),
                          b.direction());
}

// ---- 'ncl2' ---------------------------------------------------------------------------

void ConvertNamedColor2(Span& b, const SwapArgs&) {
  const uint32_t colorCount = b.Word(12);
  const uint32_t deviceCount = b.Word(16);
  b.Swap32At(8);
  b.Swap32At(12);
  b.Swap32At(16);
  if (b.size() >= kNamedColor2EntriesOffset) {
    SwapNamedColor2Entries(b.at(kNamedColor2EntriesOffset),
                           static_cast<uint32_t>(b.size() - kNamedColor2EntriesOffset),
                           colorCount, 3, deviceCount);
  }
}

// ---- Private tags ---------------------------------------------------------------------

void ConvertPrivateInfo(Span& b, const SwapArgs&) {
  const uint32_t writerVersion =
      b.Word(icc::kPrivateInfoRecordOffset + icc::kPrivateInfoWriterWord);
  b.Swap32Run(4, 112);  // 112 to 239 are characters
  if (b.size() >= 244 && writerVersion >= icc::kWriterVersion1_1) b.Swap32Run(240);
}

void ConvertPrivateData(Span& b, const SwapArgs&) {
  const uint64_t count = b.Word(8);
  b.Swap32Run(4, icc::kPrivateDirectoryHead + uint64_t{icc::kPrivateBlobEntrySize} * count);
}

// A piece of a private tag that directory entries place: a PI table or an operation list.
struct Piece {
  uint32_t offset;
  uint32_t size;
  uint32_t count;  // operations of a list
};

// Visits each piece offset that the entries name once, with the largest size and count
// any of them gives it: entries may share a piece, and a piece converted twice is back in
// its old order. read(i, &piece) reads entry i and says whether it names a piece to convert.
template <typename Read, typename Visit>
void ForEachDistinctPiece(Context* context, uint64_t entries, Read read, Visit visit) {
  Piece piece;
  uint64_t qualifying = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    if (read(i, &piece)) ++qualifying;
  }
  if (qualifying == 0) return;
  auto merge = [](Piece* into, const Piece& other) {
    into->size = std::max(into->size, other.size);
    into->count = std::max(into->count, other.count);
  };

  ContextBlock scratch(context, Allocate(context, qualifying * sizeof(Piece)));
  if (scratch) {
    auto* pieces = scratch.as<Piece>();
    uint64_t n = 0;
    for (uint64_t i = 0; i < entries && n < qualifying; ++i) {
      if (read(i, &pieces[n])) ++n;
    }
    std::sort(pieces, pieces + n,
              [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
    for (uint64_t i = 0; i < n;) {
      Piece merged = pieces[i];
      for (++i; i < n && pieces[i].offset == merged.offset; ++i) merge(&merged, pieces[i]);
      visit(merged);
    }
    return;
  }
  // No scratch memory: find the other entries naming the same piece the slow way.
  for (uint64_t i = 0; i < entries; ++i) {
    if (!read(i, &piece)) continue;
    bool seen = false;
    Piece other;
    for (uint64_t j = 0; j < i && !seen; ++j) {
      seen = read(j, &other) && other.offset == piece.offset;
    }
    if (seen) continue;
    for (uint64_t j = i + 1; j < entries; ++j) {
      if (read(j, &other) && other.offset == piece.offset) merge(&piece, other);
    }
    visit(piece);
  }
}

constexpr uint64_t kPrivateDirectory = icc::kPrivateDirectoryHead;
constexpr uint64_t kPITableEntry = icc::kPrivateBlobEntrySize;
constexpr uint64_t kSequenceEntry = icc::kPrivateSequenceEntrySize;

void ConvertPITables(Span& b, const SwapArgs& args) {
  const uint64_t count = b.Word(8);
  // The heads are read in the directory's current order, before it is converted.
  const uint64_t entries = std::min(count, b.Left(kPrivateDirectory) / kPITableEntry + 1);
  ForEachDistinctPiece(
      args.context, entries,
      [&](uint64_t i, Piece* piece) {
        const uint64_t e = kPrivateDirectory + kPITableEntry * i;
        if (!b.Has(e + 8, 4)) return false;
        const uint64_t size = b.Word(e + 4);
        *piece = Piece{b.Word(e + 8), 0, 0};
        return size != 0 && piece->offset + size <= b.size();
      },
      [&](const Piece& table) {
        b.Swap32At(table.offset);
        b.Swap32At(uint64_t{table.offset} + 4);
      });
  // The table data is never converted here.
  b.Swap32Run(4, kPrivateDirectory + kPITableEntry * count);
}

void ConvertPrivateF(Span& b, const SwapArgs&) {
  const uint32_t selector = b.Word(8);
  b.Swap32At(8);
  b.Swap32At(12);
  b.Swap32At(16);
  if (selector == 1) {
    b.Swap32At(20);
    b.Swap32Run(40);  // 24 to 39 stay
  } else if (selector == 2) {
    b.Swap32Run(20);
  }
}

void ConvertPrivateSequence(Span& b, const SwapArgs& args) {
  SwapPrivateSequenceTag(args.context, b.at(0), static_cast<uint32_t>(b.size()));
}

// ---- The table of tag types -----------------------------------------------------------

// Any type not listed ('text' among them) has only its signature converted.

struct TypeRule {
  uint32_t signature;
  void (*convert)(Span&, const SwapArgs&);
};

constexpr TypeRule kTypeRules[] = {
    {icc::kTypeCurve, ConvertCurve},
    {icc::kTypeParametric, ConvertParametric},
    {icc::kTypeXyz, ConvertWordsFrom8},
    {Sig("sf32"), ConvertWordsFrom8},
    {Sig("uf32"), ConvertWordsFrom8},
    {Sig("ui32"), ConvertWordsFrom8},
    {Sig("ui64"), ConvertWordsFrom8},  // two 32-bit words each, high word first
    {Sig("view"), ConvertWordsFrom8},
    {Sig("meas"), ConvertWordsFrom8},
    {Sig("scrn"), ConvertWordsFrom8},
    {icc::kTypeMakerWords, ConvertWordsFrom8},
    {Sig("ui16"), ConvertHalvesFrom8},
    {Sig("dtim"), ConvertHalvesFrom8},
    {Sig("sig "), ConvertSignatureValue},
    {Sig("data"), ConvertSignatureValue},
    {Sig("ncol"), ConvertNamedColor},
    {Sig("MS10"), ConvertMs10},
    {icc::kTypeLut8, ConvertLut8},
    {icc::kTypeLut16, ConvertLut16},
    {icc::kTypeLutAToB, ConvertLutAToB},
    {icc::kTypeLutBToA, ConvertLutBToA},
    {icc::kTypeTextDescription, ConvertTextDescription},
    {icc::kTypeProfileSequence, ConvertProfileSequence},
    {icc::kTypeMultiLocalized, ConvertMluc},
    {icc::kTypeNamedColor2, ConvertNamedColor2},
    // The maker's private tags are stored with their tag signature as their type.
    {icc::kTagPrivateInfo, ConvertPrivateInfo},
    {icc::kTagPrivateSequences, ConvertPrivateSequence},
    {icc::kTagPrivateData, ConvertPrivateData},
    {icc::kTagPITables, ConvertPITables},
    {icc::kTagPrivateF, ConvertPrivateF},
};

// ---- Private operations ---------------------------------------------------------------

void ParmsWords(Span& p, uint32_t) { p.Swap32Run(0); }
void ParmsHalves(Span& p, uint32_t) { p.Swap16Run(0); }
void ParmsType10(Span& p, uint32_t subtype) {
  if (subtype == 0) {
    p.Swap32Run(0, 8);
    p.Swap16Run(8);
  } else if (subtype == 1 && p.size() >= 4) {
    p.Swap32Run(0);
  }
}

struct OperationRule {
  uint32_t type;
  void (*convert)(Span&, uint32_t subtype);
};

// Types 2, 4, 6 and 8 carry bytes or nothing.
constexpr OperationRule kOperationRules[] = {
    {1, ParmsWords}, {3, ParmsWords}, {5, ParmsHalves}, {7, ParmsWords},
    {9, ParmsWords}, {10, ParmsType10},
};

}  // namespace

uint32_t LoadUInt32Unaligned(const void* address) {
  uint32_t v;
  std::memcpy(&v, address, 4);
  return v;
}

void SwapProfileHeader(uint8_t* header, uint32_t headerOnly, uint32_t size) {
  // The header's 32-bit fields; the date and time are six 16-bit numbers at 24.
  static constexpr uint8_t kHeaderWords[] = {0,  4,  8,  12, 16, 20, 36, 40,
                                             44, 48, 52, 64, 68, 72, 76, 80};
  if (header == nullptr) return;
  Span h(header, size, Direction::kFromFile);
  for (uint8_t offset : kHeaderWords) h.Swap32At(offset);
  h.Swap16Run(24, 36);
  h.Swap32At(icc::kTagCountOffset);
  if (headerOnly == 0) h.Swap32Run(icc::kTagTableOffset);
}

void SwapTagData(Context* context, uint8_t* body, uint32_t size, uint32_t descCountRule,
                 uint32_t /*writerVersion*/) {
  if (context == nullptr || body == nullptr || size < 4) return;
  const uint32_t raw = ByteView(body, size).Native32Or0(0);
  const uint32_t swapped = Swap32(raw);
  std::memcpy(body, &swapped, 4);
  if (size == 4) return;
  for (const TypeRule& rule : kTypeRules) {
    // The signature as a big-endian number means file order now; as a native one, native.
    if (swapped == rule.signature || raw == rule.signature) {
      Span span(body, size, swapped == rule.signature ? Direction::kFromFile : Direction::kToFile);
      rule.convert(span, SwapArgs{context, descCountRule});
      return;
    }
  }
}

void SwapUInt16Array(uint8_t* base, uint32_t size, uint32_t start) {
  if (base == nullptr) return;
  Span(base, size, Direction::kFromFile).Swap16Run(start);
}

void SwapUInt32Array(uint8_t* base, uint32_t size, uint32_t start) {
  if (base == nullptr) return;
  Span(base, size, Direction::kFromFile).Swap32Run(start);
}

void SwapCurveSequence(Context* context, uint8_t* first, uint8_t count, Direction direction,
                       uint32_t available) {
  if (context == nullptr || first == nullptr || count == 0 || available < 4) return;
  Span s(first, available, direction);
  icc::CurveSetWalk set(s.view(), 0, s.fromFile(), /*eitherOrder=*/true);
  if (set.type() == 0) return;
  // An unknown first function type converts every remaining word, a later one as many as
  // the last known type had.
  uint64_t params = UINT64_MAX;
  for (uint32_t i = 0; i < count; ++i) {
    icc::SetCurve c;
    if (set.Next(&c) != icc::CurveSetWalk::Found::kCurve) break;
    s.Swap32At(c.offset);
    if (!c.headFits) break;
    const uint64_t left = s.Left(c.offset);
    if (set.type() == icc::kTypeParametric) {
      s.Swap16At(c.offset + 8);
      if (const uint32_t known = icc::ParametricParameterCount(c.count); known != 0) {
        params = known;
      }
      const uint64_t words = std::min(params, (left - icc::kCurveHeadSize) / 4);
      s.Swap32Run(c.offset + icc::kCurveHeadSize, c.offset + icc::kCurveHeadSize + 4 * words);
      set.Skip(icc::kCurveHeadSize + 4 * words);
    } else {
      s.Swap32At(c.offset + 8);
      const uint64_t length = std::min(icc::kCurveHeadSize + 2 * uint64_t{c.count}, left);
      s.Swap16Run(c.offset + icc::kCurveHeadSize, c.offset + length);
      set.Skip(length);
    }
  }
}

void SwapNamedColor2Entries(uint8_t* first, uint32_t available, uint32_t colorCount,
                            uint32_t pcsCount, uint32_t deviceCount) {
  if (first == nullptr) return;
  Span s(first, available, Direction::kFromFile);
  const uint64_t coordinates = uint64_t{pcsCount} + deviceCount;
  uint64_t pos = 0;
  for (uint64_t e = 0; e < colorCount; ++e) {
    pos += 32;  // the name stays
    if (pos >= available) return;
    for (uint64_t k = 0; k < coordinates; ++k, pos += 2) {
      if (!s.Has(pos, 2)) return;
      s.Swap16At(pos);
    }
  }
}

DescTextLayout LocateTextDescription(const uint8_t* body, uint32_t size, uint32_t descCountRule,
                                     bool fileOrder) {
  DescTextLayout layout;
  if (body == nullptr || size < icc::kDescAsciiTextOffset) return layout;
  const OrderedView b(ByteView(body, size), fileOrder);
  const uint64_t n = b.Word(icc::kDescAsciiCountOffset);
  if (!b.Has(icc::kDescAsciiTextOffset, n)) return layout;
  layout.asciiFits = true;
  layout.asciiCount = static_cast<uint32_t>(n);

  const uint8_t a0 = b.Byte(icc::kDescAsciiTextOffset);
  const uint8_t a1 = b.Byte(icc::kDescAsciiTextOffset + 1);
  const uint8_t narrow[2] = {a0, a1};
  const uint8_t wide[4] = {0, a0, 0, a1};
  auto beginsWithAscii = [&](uint64_t at) {
    return b.BeginsWith(at, narrow, 2) || b.BeginsWith(at, wide, 4);
  };
  auto pad = [](uint64_t x) { return (4 - x % 4) % 4; };

  struct Candidate {
    uint64_t p, t, s, m, bytes, k;
    uint32_t language;
    uint16_t code;
  };
  // The parts from a Unicode part at p: true when each lies wholly inside the body.
  auto place = [&](uint64_t p, bool padded, Candidate* c) {
    if (!b.Has(p, 8)) return false;
    c->p = p;
    c->language = b.Word(p);
    c->m = b.Word(p + 4);
    c->t = p + 8;
    if (!b.Has(c->t, c->m)) return false;
    const bool unknownUnit = c->m < 2 || c->language != 0;
    if (!unknownUnit && b.BeginsWith(c->t, narrow, 2)) {
      c->bytes = c->m;
    } else if (!unknownUnit && b.BeginsWith(c->t, wide, 4)) {
      c->bytes = 2 * c->m;
    } else {
      c->bytes = descCountRule == 0 && c->language == 0 ? c->m : 2 * c->m;
    }
    if (!b.Has(c->t, c->bytes)) return false;
    c->s = c->t + c->bytes + (padded ? pad(c->bytes) : 0);
    if (!b.Has(c->s, 3)) return false;
    c->code = b.Half(c->s);
    c->k = b.Byte(c->s + 2);
    return b.Has(c->s + 3, c->k);
  };
  // Text that begins like the ASCII text is the strongest sign of a right placing: no
  // misplaced count or padding gives it by chance.
  auto unicodeLikeAscii = [&](const Candidate& c) {
    static constexpr uint8_t kByteOrderMark[2] = {0xFE, 0xFF};
    const uint64_t text = b.BeginsWith(c.t, kByteOrderMark, 2) ? c.t + 2 : c.t;
    return c.m >= 2 && beginsWithAscii(text);
  };
  auto scriptLikeAscii = [&](const Candidate& c) {
    return c.k >= 2 && b.BeginsWith(c.s + 3, narrow, 2);
  };
  // Without that sign the tight placing is still taken for a coded or empty Unicode part.
  auto acceptTight = [&](const Candidate& c) {
    if (c.language != 0) return true;
    if (c.m >= 2) return false;
    return c.code != 0 || c.k < 2 || b.BeginsWith(c.s + 3, narrow, 2);
  };

  Candidate tight{};
  Candidate padded{};
  const uint64_t unicode = icc::kDescAsciiTextOffset + n;
  const bool tightFits = place(unicode, false, &tight);
  const bool paddedFits = place(unicode + pad(n), true, &padded);
  const Candidate* c = nullptr;
  if (tightFits && unicodeLikeAscii(tight)) {
    c = &tight;
  } else if (paddedFits && unicodeLikeAscii(padded) && !(tightFits && scriptLikeAscii(tight))) {
    // Read tightly, a padded body shows an empty Unicode part and a ScriptCode code made of
    // its count, which the rule below would take.
    c = &padded;
  } else if (tightFits && acceptTight(tight)) {
    c = &tight;
  } else if (paddedFits) {
    c = &padded;
  } else {
    return layout;
  }
  layout.found = true;
  layout.unicodeOffset = static_cast<uint32_t>(c->p);
  layout.unicodeLanguage = c->language;
  layout.unicodeCount = static_cast<uint32_t>(c->m);
  layout.unicodeBytes = static_cast<uint32_t>(c->bytes);
  layout.scriptOffset = static_cast<uint32_t>(c->s);
  layout.scriptCode = c->code;
  layout.scriptCount = static_cast<uint8_t>(c->k);
  return layout;
}

void SwapTextDescription(uint8_t* body, uint32_t size, uint32_t descCountRule,
                         Direction direction) {
  const DescTextLayout layout =
      LocateTextDescription(body, size, descCountRule, direction == Direction::kFromFile);
  if (!layout.asciiFits) return;
  Span b(body, size, direction);
  b.Swap32At(icc::kDescAsciiCountOffset);
  if (!layout.found) return;
  b.Swap32At(layout.unicodeOffset);
  b.Swap32At(uint64_t{layout.unicodeOffset} + 4);
  b.Swap16At(layout.scriptOffset);
}

uint64_t MlucDescriptionLength(const uint8_t* body, uint64_t size) {
  const ByteView view(body, size);
  const uint32_t type = view.Native32Or0(0);
  if (!view.Has(0, 4) || !IsSignature(type, icc::kTypeMultiLocalized)) return UINT64_MAX;
  return EmbeddedMlucLength(OrderedView(view, type != icc::kTypeMultiLocalized));
}

void SwapProfileSequenceDesc(Context* context, uint8_t* body, uint32_t size,
                             Direction direction) {
  if (context == nullptr || body == nullptr || size < 12) return;
  Span b(body, size, direction);
  const uint64_t count = b.Word(8);
  b.Swap32At(8);
  uint64_t pos = 12;
  for (uint64_t i = 0; i < count; ++i) {
    if (!b.Has(pos, 20)) return;
    b.Swap32Run(pos, pos + 20);  // manufacturer, model, attributes (two words), technology
    pos += 20;
    if (!b.Has(pos, 4)) return;
    const uint32_t type = b.Raw32(pos);
    if (IsSignature(type, icc::kTypeMultiLocalized)) {
      for (int d = 0; d < 2; ++d) {
        Span description(b.at(pos), b.Left(pos), direction);
        // After the last model description nothing tells a padded length from an exact one.
        const uint64_t exact = EmbeddedMlucLength(description);
        const bool last = d == 1 && i + 1 >= count;
        const uint64_t length =
            last ? exact : EmbeddedMlucExtent(description, exact, d == 0 ? 0 : 20);
        description.Swap32At(0);
        ConvertMlucRecords(description);
        if (length > description.size()) return;
        pos += length;
      }
    } else if (IsSignature(type, icc::kTypeTextDescription)) {
      for (int d = 0; d < 2; ++d) {
        if (!b.Has(pos, 12)) return;
        const uint64_t n = b.Word(pos + 8);
        b.Swap32Run(pos, pos + 12);
        pos += 12;
        if (!b.Has(pos, n)) return;
        pos += n;
        if (!b.Has(pos, 8)) return;
        const uint64_t m = b.Word(pos + 4);
        b.Swap32Run(pos, pos + 8);
        pos += 8;
        if (!b.Has(pos, 2 * m)) return;
        pos += 2 * m;
        if (!b.Has(pos, 2)) return;
        b.Swap16At(pos);
        if (!b.Has(pos, 70)) return;
        pos += 70;
      }
    }
  }
}

void SwapPrivateSequenceTag(Context* context, uint8_t* body, uint32_t size) {
  if (body == nullptr || size < kPrivateDirectory) return;
  const bool fromFile = ByteView(body, size).Native32Or0(0) == icc::kTagPrivateSequences;
  const Direction direction = fromFile ? Direction::kFromFile : Direction::kToFile;
  Span b(body, size, direction);
  const uint64_t count = b.Word(8);
  const uint64_t entries = std::min(count, b.Left(kPrivateDirectory) / kSequenceEntry);
  // The lists are read from the directory in its current order, before it is converted.
  ForEachDistinctPiece(
      context, entries,
      [&](uint64_t i, Piece* piece) {
        const uint64_t e = kPrivateDirectory + kSequenceEntry * i;
        *piece = Piece{b.Word(e + 20), b.Word(e + 16), b.Word(e + 8)};
        return piece->offset < size && piece->size != 0 && piece->count != 0;
      },
      [&](const Piece& list) {
        const uint64_t available = std::min<uint64_t>(list.size, size - list.offset);
        SwapOperationList(body + list.offset, list.count, static_cast<uint32_t>(available),
                          direction);
      });
  b.Swap32Run(4, kPrivateDirectory + kSequenceEntry * entries);
}

void SwapOperationList(uint8_t* first, uint32_t count, uint32_t available, Direction direction) {
  if (first == nullptr) return;
  Span s(first, available, direction);
  uint64_t pos = 0;
  for (uint32_t i = 0; i < count && s.Has(pos, 16); ++i) {
    const uint32_t type = s.Word(pos);
    const uint32_t subtype = s.Word(pos + 4);
    const uint64_t parmBytes = s.Word(pos + 8);
    const uint32_t referencedTag = s.Raw32(pos + 12);
    s.Swap32Run(pos, pos + 16);
    if (referencedTag != 0) {
      pos += 20;  // the head and one word that stays as stored
      continue;
    }
    const uint64_t inline_ = std::min(parmBytes, s.Left(pos + 16));
    SwapOperationParms(s.at(pos + 16), type, subtype, static_cast<uint32_t>(inline_),
                       static_cast<uint32_t>(inline_));
    pos += 16 + parmBytes;
  }
}

void SwapOperationParms(uint8_t* parms, uint32_t type, uint32_t subtype, uint32_t bytes,
                        uint32_t available) {
  if (parms == nullptr) return;
  Span p(parms, std::min(bytes, available), Direction::kFromFile);
  for (const OperationRule& rule : kOperationRules) {
    if (rule.type == type) {
      rule.convert(p, subtype);
      return;
    }
  }
}

void SwapPITable(uint8_t* table, uint32_t size) {
  if (table == nullptr || size < 16) return;
  Span t(table, size, Direction::kFromFile);
  t.Swap32At(0);
  t.Swap32At(4);
  const uint32_t bits = t.Byte(11);
  if (bits > 8) {
    const uint64_t width = (bits + 7) / 8;
    const uint64_t values = (uint64_t{size} - 16) / width;
    t.Swap16Run(16, 16 + 2 * values);
  }
}

}  // namespace orx
