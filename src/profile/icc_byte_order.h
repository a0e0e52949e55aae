// Conversion between the big-endian order of ICC files and the native order in which the
// library holds every header field and every number of every tag body. All conversions work
// in place, never look beyond the size they are given and report no status.
#ifndef ORX_PROFILE_ICC_BYTE_ORDER_H
#define ORX_PROFILE_ICC_BYTE_ORDER_H

#include <bit>
#include <cstdint>

#include "frame/library_api.h"
#include "profile/icc_layout.h"

namespace orx {

static_assert(std::endian::native == std::endian::little, "native order is little-endian");

constexpr uint32_t ByteSwap32(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint16_t ByteSwap16(uint16_t v) { return __builtin_bswap16(v); }

enum class Direction { kFromFile, kToFile };

uint32_t LoadUInt32Unaligned(const void* address);

// The header fields and tag count; with headerOnly 0 also every 32-bit word from 132 up to
// size (the tag table).
void SwapProfileHeader(uint8_t* header, uint32_t headerOnly, uint32_t size);

// Converts one tag body by its type; the type signature tells the direction. Nothing happens
// without a context or below 4 bytes. The writer version is accepted and not used.
void SwapTagData(Context* context, uint8_t* body, uint32_t size, uint32_t descCountRule,
                 uint32_t writerVersion);

// Every 16-bit (32-bit) word from byte `start` up to size rounded down to whole words; the
// run is bounded once, not word by word.
void SwapUInt16Array(uint8_t* base, uint32_t size, uint32_t start);
void SwapUInt32Array(uint8_t* base, uint32_t size, uint32_t start);

// A run of 'curv' or 'para' curves, as in the curve sets of 'mAB ' and 'mBA '.
void SwapCurveSequence(Context* context, uint8_t* first, uint8_t count, Direction direction,
                       uint32_t available);
// 'ncl2' colour entries from the first entry: the 32-byte name stays, the coordinates are
// 16-bit words. Counts are u32; the walk ends with the bytes.
void SwapNamedColor2Entries(uint8_t* first, uint32_t available, uint32_t colorCount,
                            uint32_t pcsCount, uint32_t deviceCount);
void SwapTextDescription(uint8_t* body, uint32_t size, uint32_t descCountRule,
                         Direction direction);
void SwapProfileSequenceDesc(Context* context, uint8_t* body, uint32_t size,
                             Direction direction);
// The length of an 'mluc' body as a 'pseq' record holds it: 16 bytes and each record's size
// and text length, unpadded, read in the order its type word shows. UINT64_MAX when the body
// is no 'mluc' or its records do not lie in the size given.
uint64_t MlucDescriptionLength(const uint8_t* body, uint64_t size);
// A 'qtmP' body whose signature SwapTagData has just converted. Each operation list is
// converted once, however many entries name it, and only as far as its size.
void SwapPrivateSequenceTag(Context* context, uint8_t* body, uint32_t size);
void SwapOperationList(uint8_t* first, uint32_t count, uint32_t available, Direction direction);
void SwapOperationParms(uint8_t* parms, uint32_t type, uint32_t subtype, uint32_t bytes,
                        uint32_t available);
// A PI table read from an unconverted source: head words and, above 8 output bits, the data.
void SwapPITable(uint8_t* table, uint32_t size);

// Where the parts of a text description ('desc') lie. Writers disagree on whether the
// Unicode count is in characters or bytes and on padding between the parts; this rule
// settles both and is shared by the converter and the text readers. The ASCII part is
// located whenever it fits, even when the parts behind it are not found.
struct DescTextLayout {
  bool asciiFits = false;  // the ASCII count at 8 fits the body
  bool found = false;      // the Unicode and ScriptCode parts were located
  uint32_t asciiCount = 0;
  uint32_t unicodeOffset = 0;  // the language code; count at +4, text at +8
  uint32_t unicodeLanguage = 0;
  uint32_t unicodeCount = 0;
  uint32_t unicodeBytes = 0;   // byte length of the UTF-16 text
  uint32_t scriptOffset = 0;   // the ScriptCode code; count byte at +2, text at +3
  uint16_t scriptCode = 0;
  uint8_t scriptCount = 0;
};
// fileOrder: the body's numbers are big-endian now.
DescTextLayout LocateTextDescription(const uint8_t* body, uint32_t size, uint32_t descCountRule,
                                     bool fileOrder);

// 'ncl2' layout: counts are u32 and the entries must fit the body; 64-bit arithmetic.
constexpr uint32_t kNamedColor2EntriesOffset = 84;
constexpr uint64_t NamedColor2EntrySize(uint32_t deviceCount) {
  return 38 + 2 * static_cast<uint64_t>(deviceCount);
}
constexpr bool NamedColor2EntriesFit(uint32_t size, uint32_t colorCount, uint32_t deviceCount) {
  return size >= kNamedColor2EntriesOffset &&
         colorCount <= (size - kNamedColor2EntriesOffset) / NamedColor2EntrySize(deviceCount);
}

}  // namespace orx

#endif  // ORX_PROFILE_ICC_BYTE_ORDER_H
