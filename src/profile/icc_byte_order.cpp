#include "profile/icc_byte_order.h"

#include <algorithm>
#include <cstring>

#include "frame/context.h"

namespace orx {
namespace {

constexpr uint32_t Swap32(uint32_t v) { return ByteSwap32(v); }
constexpr uint16_t Swap16(uint16_t v) { return ByteSwap16(v); }

// A piece of a tag body converted in place. Offsets are 64-bit and every access is tested
// against the size, so no count or offset read from the body can reach past it.
class Span {
 public:
  Span(uint8_t* p, uint64_t size, Direction direction)
      : p_(p), size_(size), fromFile_(direction == Direction::kFromFile) {}

  uint64_t size() const { return size_; }
  bool fromFile() const { return fromFile_; }
  Direction direction() const { return fromFile_ ? Direction::kFromFile : Direction::kToFile; }
  uint8_t* at(uint64_t offset) const { return p_ + offset; }
  bool Has(uint64_t offset, uint64_t n) const { return offset <= size_ && n <= size_ - offset; }
  uint64_t Left(uint64_t offset) const { return offset < size_ ? size_ - offset : 0; }

  // Values as stored, and values in the body's current order made native (0 outside).
  uint32_t Raw32(uint64_t offset) const {
    return Has(offset, 4) ? LoadUInt32Unaligned(p_ + offset) : 0;
  }
  uint32_t Word(uint64_t offset) const {
    const uint32_t v = Raw32(offset);
    return fromFile_ ? Swap32(v) : v;
  }
  uint16_t Half(uint64_t offset) const {
    if (!Has(offset, 2)) return 0;
    uint16_t v;
    std::memcpy(&v, p_ + offset, 2);
    return fromFile_ ? Swap16(v) : v;
  }
  uint8_t Byte(uint64_t offset) const { return Has(offset, 1) ? p_[offset] : 0; }
  bool BeginsWith(uint64_t offset, const uint8_t* bytes, uint64_t n) const {
    return Has(offset, n) && std::memcmp(p_ + offset, bytes, n) == 0;
  }

  void Swap32At(uint64_t offset) {
    if (!Has(offset, 4)) return;
    uint32_t v;
    std::memcpy(&v, p_ + offset, 4);
    v = Swap32(v);
    std::memcpy(p_ + offset, &v, 4);
  }
  void Swap16At(uint64_t offset) {
    if (!Has(offset, 2)) return;
    std::swap(p_[offset], p_[offset + 1]);
  }
  // Every whole word in [from, min(to, size)).
  void Swap32Run(uint64_t from, uint64_t to = UINT64_MAX) {
    const uint64_t end = std::min(to, size_);
    for (uint64_t o = from; o <= end && end - o >= 4; o += 4) Swap32At(o);
  }
  void Swap16Run(uint64_t from, uint64_t to = UINT64_MAX) {
    const uint64_t end = std::min(to, size_);
    for (uint64_t o = from; o <= end && end - o >= 2; o += 2) Swap16At(o);
  }

 private:
  uint8_t* p_;
  uint64_t size_;
  bool fromFile_;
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

void ConvertLutAB(Span& b, const SwapArgs& args, bool aToB) {
  const uint8_t in = b.Byte(8);
  const uint8_t out = b.Byte(9);
  uint32_t offsets[5];  // B curves, matrix, M curves, CLUT, A curves
  for (int k = 0; k < 5; ++k) offsets[k] = b.Word(12 + 4 * k);
  if (b.fromFile()) b.Swap32Run(12, 32);

  const uint8_t bmCount = aToB ? out : in;
  const uint8_t aCount = aToB ? in : out;
  auto present = [&](uint32_t offset) { return offset != 0 && offset < b.size(); };
  auto curves = [&](uint32_t offset, uint8_t count) {
    if (present(offset)) {
      SwapCurveSequence(args.context, b.at(offset), count, b.direction(),
                        static_cast<uint32_t>(b.size() - offset));
    }
  };

  curves(offsets[0], bmCount);
  if (present(offsets[1])) b.Swap32Run(offsets[1], uint64_t{offsets[1]} + 48);
  curves(offsets[2], bmCount);
  const uint64_t clut = offsets[3];
  if (present(offsets[3]) && b.Byte(clut + 16) == 2 && b.Left(clut) > 20) {
    // Grid values: outputs times the product of the grid points; stops at the body's end.
    const uint64_t limit = b.Left(clut + 20) / 2;
    uint64_t values = out;
    for (uint32_t i = 0; i < in && values != 0 && values <= limit; ++i) {
      values *= b.Byte(clut + i);
    }
    values = std::min(values, limit);
    b.Swap16Run(clut + 20, clut + 20 + 2 * values);
  }
  curves(offsets[4], aCount);

  if (!b.fromFile()) b.Swap32Run(12, 32);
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

// Length of an 'mluc' description inside a 'pseq' record, read in the current order;
// UINT64_MAX when its records do not lie in the bytes given.
uint64_t EmbeddedMlucLength(const Span& b) {
  if (!b.Has(0, 16)) return UINT64_MAX;
  const uint64_t count = b.Word(8);
  const uint64_t recordSize = b.Word(12);
  uint64_t length = 16;
  for (uint64_t i = 0, r = 16; i < count; ++i, r += 12) {
    if (!b.Has(r, 12)) return UINT64_MAX;
    length += recordSize + b.Word(r + 4);
  }
  return (length + 3) & ~uint64_t{3};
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

constexpr uint32_t kWriterVersionLateWords = 0x01010000;

void ConvertPrivateInfo(Span& b, const SwapArgs&) {
  const uint32_t writerVersion = b.Word(16);
  b.Swap32Run(4, 112);  // 112 to 239 are characters
  if (b.size() >= 244 && writerVersion >= kWriterVersionLateWords) b.Swap32Run(240);
}

void ConvertPrivateData(Span& b, const SwapArgs&) {
  const uint64_t count = b.Word(8);
  b.Swap32Run(4, 16 + 12 * count);
}

// Offsets of the PI tables whose first two words are converted, each table once even when
// several directory entries name it.
void ConvertPITableHeads(Span& b, Context* context, uint64_t count) {
  auto qualifies = [&](uint64_t e, uint32_t* offset) {
    if (!b.Has(e + 8, 4)) return false;
    const uint64_t size = b.Word(e + 4);
    *offset = b.Word(e + 8);
    return size != 0 && *offset + size <= b.size();
  };
  count = std::min(count, b.Left(16) / 12 + 1);
  uint64_t qualifying = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t offset;
    if (qualifies(16 + 12 * i, &offset)) ++qualifying;
  }
  if (qualifying == 0) return;

  ContextBlock scratch(context, Allocate(context, qualifying * 4));
  if (scratch) {
    auto* offsets = scratch.as<uint32_t>();
    uint64_t n = 0;
    for (uint64_t i = 0; i < count; ++i) {
      uint32_t offset;
      if (qualifies(16 + 12 * i, &offset)) offsets[n++] = offset;
    }
    std::sort(offsets, offsets + n);
    const uint32_t* end = std::unique(offsets, offsets + n);
    for (const uint32_t* o = offsets; o != end; ++o) {
      b.Swap32At(*o);
      b.Swap32At(uint64_t{*o} + 4);
    }
    return;
  }
  // No scratch memory: find earlier entries naming the same table the slow way.
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t offset;
    if (!qualifies(16 + 12 * i, &offset)) continue;
    bool seen = false;
    for (uint64_t j = 0; j < i && !seen; ++j) {
      uint32_t earlier;
      seen = qualifies(16 + 12 * j, &earlier) && earlier == offset;
    }
    if (!seen) {
      b.Swap32At(offset);
      b.Swap32At(uint64_t{offset} + 4);
    }
  }
}

void ConvertPITables(Span& b, const SwapArgs& args) {
  const uint64_t count = b.Word(8);
  // The heads are read in the directory's current order, before it is converted.
  ConvertPITableHeads(b, args.context, count);
  b.Swap32Run(4, 16 + 12 * count);  // the table data is never converted here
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

void ConvertPrivateSequence(Span& b, const SwapArgs&) {
  SwapPrivateSequenceTag(b.at(0), static_cast<uint32_t>(b.size()));
}

// ---- The table of tag types -----------------------------------------------------------

// Any type not listed ('text' among them) has only its signature converted.

struct TypeRule {
  uint32_t signature;
  void (*convert)(Span&, const SwapArgs&);
};

constexpr TypeRule kTypeRules[] = {
    {Sig("curv"), ConvertCurve},
    {Sig("para"), ConvertParametric},
    {Sig("XYZ "), ConvertWordsFrom8},
    {Sig("sf32"), ConvertWordsFrom8},
    {Sig("uf32"), ConvertWordsFrom8},
    {Sig("ui32"), ConvertWordsFrom8},
    {Sig("ui64"), ConvertWordsFrom8},  // two 32-bit words each, high word first
    {Sig("view"), ConvertWordsFrom8},
    {Sig("meas"), ConvertWordsFrom8},
    {Sig("scrn"), ConvertWordsFrom8},
    {0xB805A517u, ConvertWordsFrom8},
    {Sig("ui16"), ConvertHalvesFrom8},
    {Sig("dtim"), ConvertHalvesFrom8},
    {Sig("sig "), ConvertSignatureValue},
    {Sig("data"), ConvertSignatureValue},
    {Sig("ncol"), ConvertNamedColor},
    {Sig("MS10"), ConvertMs10},
    {Sig("mft1"), ConvertLut8},
    {Sig("mft2"), ConvertLut16},
    {Sig("mAB "), ConvertLutAToB},
    {Sig("mBA "), ConvertLutBToA},
    {Sig("desc"), ConvertTextDescription},
    {Sig("pseq"), ConvertProfileSequence},
    {Sig("mluc"), ConvertMluc},
    {Sig("ncl2"), ConvertNamedColor2},
    {Sig("qtmI"), ConvertPrivateInfo},
    {Sig("qtmP"), ConvertPrivateSequence},
    {Sig("qtmD"), ConvertPrivateData},
    {Sig("qtmT"), ConvertPITables},
    {Sig("qtmF"), ConvertPrivateF},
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
  static constexpr uint8_t kWords[] = {0, 4, 8, 12, 16, 20, 36, 40, 44, 48, 52, 64, 68, 72, 76, 80};
  if (header == nullptr) return;
  Span h(header, size, Direction::kFromFile);
  for (uint8_t offset : kWords) h.Swap32At(offset);
  h.Swap16Run(24, 36);  // date and time
  h.Swap32At(128);      // tag count
  if (headerOnly == 0) h.Swap32Run(132);
}

void SwapTagData(Context* context, uint8_t* body, uint32_t size, uint32_t descCountRule,
                 uint32_t /*writerVersion*/) {
  if (context == nullptr || body == nullptr || size < 4) return;
  const uint32_t raw = LoadUInt32Unaligned(body);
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
  const uint32_t type = s.Raw32(0);

  if (IsSignature(type, Sig("para"))) {
    static constexpr uint64_t kParams[] = {1, 3, 4, 5, 7};
    uint64_t params = UINT64_MAX;  // an unknown first type: every remaining word
    uint64_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t left = s.Left(pos);
      if (left < 4) break;
      s.Swap32At(pos);
      if (left < 12) break;
      const uint16_t function = s.Half(pos + 8);
      s.Swap16At(pos + 8);
      if (function < 5) params = kParams[function];
      const uint64_t words = std::min(params, (left - 12) / 4);
      s.Swap32Run(pos + 12, pos + 12 + 4 * words);
      pos += 12 + 4 * words;
      if (left == 12) break;
    }
    return;
  }

  if (IsSignature(type, Sig("curv"))) {
    uint64_t pos = 0;
    bool previousOdd = false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!IsSignature(s.Raw32(pos), Sig("curv"))) {
        pos += previousOdd ? 2 : 4;  // alignment after the previous curve
        if (!IsSignature(s.Raw32(pos), Sig("curv"))) break;
      }
      const uint64_t left = s.Left(pos);
      const uint64_t entries = left >= 12 ? s.Word(pos + 8) : 0;
      s.Swap32At(pos);
      if (left >= 12) s.Swap32At(pos + 8);
      const uint64_t length = std::min(12 + 2 * entries, left);
      s.Swap16Run(pos + 12, pos + length);
      previousOdd = (entries & 1) != 0;
      pos += length;
      if (left < 13) break;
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
    for (uint64_t k = 0; k < coordinates; ++k, pos += 2) {
      if (!s.Has(pos, 2)) return;
      s.Swap16At(pos);
    }
  }
}

DescTextLayout LocateTextDescription(const uint8_t* body, uint32_t size, uint32_t descCountRule,
                                     bool fileOrder) {
  DescTextLayout layout;
  if (body == nullptr || size < 12) return layout;
  // Read-only use of the span: no conversion happens here.
  const Span b(const_cast<uint8_t*>(body), size,
               fileOrder ? Direction::kFromFile : Direction::kToFile);
  const uint64_t n = b.Word(8);
  if (n > size || 12 + n > size) return layout;
  layout.asciiFits = true;
  layout.asciiCount = static_cast<uint32_t>(n);

  const uint8_t a0 = b.Byte(12);
  const uint8_t a1 = b.Byte(13);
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
  auto place = [&](uint64_t p, bool padded, Candidate* c) {
    if (!b.Has(p, 8)) return false;
    c->p = p;
    c->language = b.Word(p);
    c->m = b.Word(p + 4);
    c->t = p + 8;
    if (c->m > size || c->t + c->m > size) return false;
    const bool unknownUnit = c->m < 2 || c->language != 0;
    if (!unknownUnit && b.BeginsWith(c->t, narrow, 2)) {
      c->bytes = c->m;
    } else if (!unknownUnit && b.BeginsWith(c->t, wide, 4)) {
      c->bytes = 2 * c->m;
    } else {
      c->bytes = descCountRule == 0 && c->language == 0 ? c->m : 2 * c->m;
    }
    if (c->t + c->bytes > size) return false;
    c->s = c->t + c->bytes + (padded ? pad(c->bytes) : 0);
    if (!b.Has(c->s, 3)) return false;
    c->code = b.Half(c->s);
    c->k = b.Byte(c->s + 2);
    return c->k <= size && c->s + 3 + c->k <= size;
  };
  auto accept = [&](const Candidate& c) {
    if (c.language != 0) return true;
    if (c.m >= 2) {
      const bool countAgrees = c.m == n || c.m + 1 == n || c.m == n + 1 || c.m == 2 * n ||
                               c.m == c.k || c.m + 1 == c.k || c.m == c.k + 1;
      static constexpr uint8_t kByteOrderMark[2] = {0xFE, 0xFF};
      const uint64_t text = b.BeginsWith(c.t, kByteOrderMark, 2) ? c.t + 2 : c.t;
      return countAgrees && beginsWithAscii(text);
    }
    return c.code != 0 || c.k < 2 || b.BeginsWith(c.s + 3, narrow, 2);
  };

  Candidate c{};
  if (!(place(12 + n, false, &c) && accept(c)) && !place(12 + n + pad(n), true, &c)) {
    return layout;
  }
  layout.found = true;
  layout.unicodeOffset = static_cast<uint32_t>(c.p);
  layout.unicodeLanguage = c.language;
  layout.unicodeCount = static_cast<uint32_t>(c.m);
  layout.unicodeBytes = static_cast<uint32_t>(c.bytes);
  layout.scriptOffset = static_cast<uint32_t>(c.s);
  layout.scriptCode = c.code;
  layout.scriptCount = static_cast<uint8_t>(c.k);
  return layout;
}

void SwapTextDescription(uint8_t* body, uint32_t size, uint32_t descCountRule,
                         Direction direction) {
  const DescTextLayout layout =
      LocateTextDescription(body, size, descCountRule, direction == Direction::kFromFile);
  if (!layout.asciiFits) return;
  Span b(body, size, direction);
  b.Swap32At(8);
  if (!layout.found) return;
  b.Swap32At(layout.unicodeOffset);
  b.Swap32At(uint64_t{layout.unicodeOffset} + 4);
  b.Swap16At(layout.scriptOffset);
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
    if (IsSignature(type, Sig("mluc"))) {
      for (int d = 0; d < 2; ++d) {
        Span description(b.at(pos), b.Left(pos), direction);
        const uint64_t length = EmbeddedMlucLength(description);
        description.Swap32At(0);
        ConvertMlucRecords(description);
        if (length > description.size()) return;
        pos += length;
      }
    } else if (IsSignature(type, Sig("desc"))) {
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

void SwapPrivateSequenceTag(uint8_t* body, uint32_t size) {
  if (body == nullptr || size < 16) return;
  const bool fromFile = LoadUInt32Unaligned(body) == Sig("qtmP");
  const Direction direction = fromFile ? Direction::kFromFile : Direction::kToFile;
  Span b(body, size, direction);
  const uint64_t count = b.Word(8);
  b.Swap32Run(4, 16);
  for (uint64_t i = 0, e = 16; i < count && b.Has(e, 24); ++i, e += 24) {
    const uint32_t operations = b.Word(e + 8);
    const uint32_t listOffset = b.Word(e + 20);
    b.Swap32Run(e, e + 24);
    if (listOffset < size) {
      SwapOperationList(body + listOffset, operations, size - listOffset, direction);
    }
  }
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
