// Colour records to working records and back, check extraction and the float buffer.
#include "match/color_records.h"

#include <type_traits>

#include "record/xform.h"

namespace orx {

// PixelIoMode copies these flag bits into the mode with a mask and no translation, so the two sets
// of constants must keep equal values.
static_assert(uint32_t{kIoCollapsed} == (kXformDirectRgbTable | kXformCollapse));
static_assert(uint32_t{kIo11Bit} == uint32_t{kXform11Bit});

// Builds the mode word from which the engines choose the slot scales. The spaces passed in must be
// the transform's own: a float array name would hide an XYZ end.
uint32_t PixelIoMode(uint32_t xformFlags, uint32_t inputSpace, uint32_t outputSpace,
                     bool selfSampling) {
  uint32_t mode = xformFlags & (kIoCollapsed | kIo11Bit);
  // The XYZ bits are set only without the 11-bit flag. An XYZ input with that flag set yields
  // kIo11Bit and no kIoInputXyz.
  if ((xformFlags & kXform11Bit) == 0) {
    if (inputSpace == icc::kSpaceXyz) mode |= kIoInputXyz;
    if (outputSpace == icc::kSpaceXyz) mode |= kIoOutputXyz;
  }
  if (selfSampling) mode |= kIoSelfSampling;
  return mode;
}

// Returns 0 for a count with no float array form, such as 2 or 5; the caller must treat that as a
// refusal and not pass it on as a space.
uint32_t FloatArraySpace(uint16_t channels) {
  switch (channels) {
    case 1: return space::kFloat1;
    case 3: return space::kFloat3;
    case 4: return space::kFloat4;
    default: return 0;
  }
}

namespace {

// Which words (or floats) of the caller's record are a side's channels, from word 0 on; in
// the working record they are the last slots.
struct Placement {
  // Also fixes the first slot used: slot count minus channels, so 3 channels in a four-slot record
  // start at slot 1.
  uint8_t channels;
  bool clearWord3;  // packing a three-channel word record clears its fourth word
};

struct PlacementRow {
  uint32_t space;
  Placement placement;
};

// Lists the spaces that differ from the default. XYZ is here although it has three channels,
// because packing it leaves the fourth word of the caller's record alone.
constexpr PlacementRow kFourSlotPlacements[] = {
    {icc::kSpaceCmyk, {4, false}}, {Sig("4CLR"), {4, false}},    {icc::kSpaceGray, {1, false}},
    {icc::kSpaceXyz, {3, false}},  {space::kFloat1, {1, false}}, {space::kFloat3, {3, false}},
    {space::kFloat4, {4, false}},
};
// Every other space is one of three channels.
constexpr Placement kThreeChannels = {3, true};

// Cannot fail: a space missing from the table, RGB for example, is taken as three channels with
// the fourth word cleared.
Placement PlaceFourSlots(uint32_t colorSpace) {
  for (const PlacementRow& row : kFourSlotPlacements) {
    if (row.space == colorSpace) return row.placement;
  }
  return kThreeChannels;
}

// '5CLR' to '9CLR' and 'ACLR'.
bool PlaceTenSlots(uint32_t colorSpace, Placement* placement) {
  uint32_t channels = 0;
  // The top byte of the signature is its first character, which carries the channel count.
  const uint32_t lead = colorSpace >> 24;
  // The lower three bytes must spell CLR. For '7CLR' the lead is '7' and channels becomes 7;
  // '4CLR' and 'BCLR' match the tail but leave channels at 0.
  if ((colorSpace & 0x00FFFFFFu) == (Sig("5CLR") & 0x00FFFFFFu)) {
    if (lead >= '5' && lead <= '9') channels = lead - '0';
    if (lead == 'A') channels = 10;
  }
  // On failure the placement is not written, so the caller must not use it.
  if (channels == 0) return false;
  *placement = {static_cast<uint8_t>(channels), false};
  return true;
}

bool IsFloatArraySpace(uint32_t colorSpace) {
  return colorSpace == space::kFloat1 || colorSpace == space::kFloat3 ||
         colorSpace == space::kFloat4;
}

// c x scale + 0.5 truncated, c being f limited to 0 to 1; NaN counts as 0.
uint32_t UnitToInteger(float f, uint32_t scale) {
  // Written as a negated test so that NaN, for which every comparison is false, ends up here with
  // the negatives.
  if (!(f > 0.0f)) return 0;
  // Limiting comes before the cast because converting an out-of-range double to an integer is
  // undefined. With scale 255, 0.5 gives 128.0 and so 128.
  const double c = f >= 1.0f ? 1.0 : static_cast<double>(f);
  return static_cast<uint32_t>(c * scale + 0.5);
}

// The 8-bit scale, on 16-bit slots or on packed bytes.
template <typename SlotType>
struct Scale8 {
  using Slot = SlotType;
  // Truncates rather than rounds: 0x80FF becomes 0x80.
  static Slot FromWord(uint16_t w) { return static_cast<Slot>(w >> 8); }
  static Slot FromFloat(float f) { return static_cast<Slot>(UnitToInteger(f, 255)); }
  // Repeating the byte makes full scale exact: 255 becomes 65535 and 0x80 becomes 0x8080. The slot
  // must not exceed 255; in a 16-bit slot 256 would come out as 0x0100, almost black.
  static uint16_t ToWord(Slot v) { return static_cast<uint16_t>((v << 8) | v); }
  static float ToFloat(Slot v) { return static_cast<float>(v / 255.0); }
};

// The 11-bit scale: the word's top 11 bits, and back with the top bits repeated below so
// that 2047 reaches 65535.
struct Scale11 {
  using Slot = uint16_t;
  static Slot FromWord(uint16_t w) { return static_cast<Slot>(w >> 5); }
  static Slot FromFloat(float f) {
    // Goes through the 16-bit word so that a float and its word form land on the same slot: 0.5
    // becomes 32768, then 1024.
    return static_cast<Slot>(static_cast<uint16_t>(UnitToInteger(f, 65535)) >> 5);
  }
  // For 1024 this is 32768 | 16 = 32784; for 2047 it is 65504 | 31 = 65535.
  static uint16_t ToWord(Slot v) { return static_cast<uint16_t>((v << 5) | (v >> 6)); }
  // Uses the widened word so that 2047 gives exactly 1.0.
  static float ToFloat(Slot v) { return static_cast<float>(ToWord(v) / 65535.0); }
};

using ScalePacked = Scale8<uint8_t>;

// These overloads pick word or float conversion from the type of the record's channel, which lets
// one copy loop serve integer and float records.
template <class Scale>
typename Scale::Slot ToSlot(uint16_t word) {
  return Scale::FromWord(word);
}
template <class Scale>
typename Scale::Slot ToSlot(float value) {
  return Scale::FromFloat(value);
}
// The result goes out through a reference because overloads cannot be told apart by return type.
template <class Scale>
void FromSlot(typename Scale::Slot v, uint16_t& word) {
  word = Scale::ToWord(v);
}
template <class Scale>
void FromSlot(typename Scale::Slot v, float& value) {
  value = Scale::ToFloat(v);
}

template <class Scale, unsigned Slots>
using Working = WorkRecord<typename Scale::Slot, Slots>;

// Right-aligns the channels: with 3 channels in four slots, words 0 to 2 go to slots 1 to 3; with
// 6 in ten slots, they start at slot 4. The slots before that are not written and keep what the
// buffer held.
template <class Scale, unsigned Slots, class Record>
void UnpackRecords(const Record* in, Working<Scale, Slots>* out, uint32_t count, Placement p) {
  const unsigned first = Slots - p.channels;
  for (uint32_t i = 0; i < count; ++i) {
    for (unsigned s = first; s < Slots; ++s) {
      out[i].slot[s] = ToSlot<Scale>(in[i].channels[s - first]);
    }
  }
}

// The reverse of UnpackRecords, reading the last p.channels slots into the caller's words from 0
// on. Words beyond the channels keep the caller's values, apart from word 3 where clearWord3 is
// set.
template <class Scale, unsigned Slots, class Record>
void PackRecords(const Working<Scale, Slots>* in, Record* out, uint32_t count, Placement p) {
  const unsigned first = Slots - p.channels;
  for (uint32_t i = 0; i < count; ++i) {
    for (unsigned s = first; s < Slots; ++s) {
      FromSlot<Scale>(in[i].slot[s], out[i].channels[s - first]);
    }
    // Compiled out for float records, so a float record with three channels keeps its fourth
    // value.
    if constexpr (!std::is_same_v<Record, FloatColorRecord>) {
      if (p.clearWord3) out[i].channels[3] = 0;
    }
  }
}

// Returns ORX_OK for any space, because PlaceFourSlots falls back to three channels. The status
// exists to fit the mover signature shared with the ten-slot forms, which can fail.
template <class Scale, class Record>
OrxStatus UnpackFourSlots(const void* source, void* destination, uint32_t count,
                          uint32_t colorSpace) {
  UnpackRecords<Scale, 4>(static_cast<const Record*>(source),
                          static_cast<Working<Scale, 4>*>(destination), count,
                          PlaceFourSlots(colorSpace));
  return ORX_OK;
}

template <class Scale, class Record>
OrxStatus PackFourSlots(const void* source, void* destination, uint32_t count,
                        uint32_t colorSpace) {
  PackRecords<Scale, 4>(static_cast<const Working<Scale, 4>*>(source),
                        static_cast<Record*>(destination), count, PlaceFourSlots(colorSpace));
  return ORX_OK;
}

// The record type is read from the space alone: the engine renames a float side to one of the
// float spaces, and other names mean ExtColorRecord. Passing the transform's own space for a float
// array would read its bytes as words.
template <class Scale>
OrxStatus UnpackExtFourSlots(const void* source, void* destination, uint32_t count,
                             uint32_t colorSpace) {
  return IsFloatArraySpace(colorSpace)
             ? UnpackFourSlots<Scale, FloatColorRecord>(source, destination, count, colorSpace)
             : UnpackFourSlots<Scale, ExtColorRecord>(source, destination, count, colorSpace);
}

template <class Scale>
OrxStatus PackExtFourSlots(const void* source, void* destination, uint32_t count,
                           uint32_t colorSpace) {
  return IsFloatArraySpace(colorSpace)
             ? PackFourSlots<Scale, FloatColorRecord>(source, destination, count, colorSpace)
             : PackFourSlots<Scale, ExtColorRecord>(source, destination, count, colorSpace);
}

// Refuses a space outside '5CLR' to '9CLR' and 'ACLR' before touching a record. Float records need
// no branch, since float spaces stop at 4 channels.
template <class Scale>
OrxStatus UnpackExtTenSlots(const void* source, void* destination, uint32_t count,
                            uint32_t colorSpace) {
  Placement p;
  if (!PlaceTenSlots(colorSpace, &p)) return ORX_ERR_NOT_SUPPORTED;
  UnpackRecords<Scale, 10>(static_cast<const ExtColorRecord*>(source),
                           static_cast<Working<Scale, 10>*>(destination), count, p);
  return ORX_OK;
}

// For a 6-channel space, slots 4 to 9 go to words 0 to 5 and the caller's words 6 to 9 stay as
// they were.
template <class Scale>
OrxStatus PackExtTenSlots(const void* source, void* destination, uint32_t count,
                          uint32_t colorSpace) {
  Placement p;
  if (!PlaceTenSlots(colorSpace, &p)) return ORX_ERR_NOT_SUPPORTED;
  PackRecords<Scale, 10>(static_cast<const Working<Scale, 10>*>(source),
                         static_cast<ExtColorRecord*>(destination), count, p);
  return ORX_OK;
}

using Slots8 = Scale8<uint16_t>;

// Changes the type, not the scale: slot 255 becomes 255.0, not 1.0. All slots are copied,
// including those the unpack step left unwritten.
template <unsigned Slots>
void SlotsToFloats(const WorkRecord<uint16_t, Slots>* in, WorkRecord<float, Slots>* out,
                   int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    for (unsigned s = 0; s < Slots; ++s) out[i].slot[s] = static_cast<float>(in[i].slot[s]);
  }
}

// Without the limit a value just above the scale (255.5 on the 8-bit scale) would become a
// slot that packs to near black.
template <unsigned Slots>
void FloatsToSlots(const WorkRecord<float, Slots>* in, WorkRecord<uint16_t, Slots>* out,
                   int32_t count, uint16_t limit) {
  for (int32_t i = 0; i < count; ++i) {
    for (unsigned s = 0; s < Slots; ++s) {
      // Adding 0.5 before truncation rounds to nearest: 127.6 becomes 128.1 and then 128, while
      // 0.4 becomes 0.9 and falls through to 0.
      const double v = static_cast<double>(in[i].slot[s]) + 0.5;
      uint16_t slot = 0;
      // Takes in positive infinity too. Because larger values stop here, the cast below sees only
      // values that fit in 16 bits. With a limit of 255, an input of 300.0 gives 255.
      if (v >= limit) {
        slot = limit;
      } else if (v >= 1.0) {  // NaN fails both tests
        slot = static_cast<uint16_t>(v);
      }
      out[i].slot[s] = slot;
    }
  }
}

}  // namespace

// The named functions from here on bind a scale and record type to the common mover signature, so
// that the tables below can hold them as plain pointers.
OrxStatus UnpackColorsTo8(const void* source, void* destination, uint32_t count, uint32_t space) {
  return UnpackFourSlots<Slots8, ColorRecord>(source, destination, count, space);
}
OrxStatus UnpackColorsTo11(const void* source, void* destination, uint32_t count,
                           uint32_t space) {
  return UnpackFourSlots<Scale11, ColorRecord>(source, destination, count, space);
}
// Writes one byte a slot, so a working record takes 4 bytes instead of 8; the pack step must use
// the packed scale if the stages keep that layout.
OrxStatus UnpackColorsToPacked8(const void* source, void* destination, uint32_t count,
                                uint32_t space) {
  return UnpackFourSlots<ScalePacked, ColorRecord>(source, destination, count, space);
}
OrxStatus PackColorsFrom8(const void* source, void* destination, uint32_t count, uint32_t space) {
  return PackFourSlots<Slots8, ColorRecord>(source, destination, count, space);
}
OrxStatus PackColorsFrom11(const void* source, void* destination, uint32_t count,
                           uint32_t space) {
  return PackFourSlots<Scale11, ColorRecord>(source, destination, count, space);
}
OrxStatus PackColorsFromPacked8(const void* source, void* destination, uint32_t count,
                                uint32_t space) {
  return PackFourSlots<ScalePacked, ColorRecord>(source, destination, count, space);
}

// The extended four-slot forms accept integer and float arrays, told apart by the space argument
// on each call.
OrxStatus UnpackExtColorsTo8(const void* source, void* destination, uint32_t count,
                             uint32_t space) {
  return UnpackExtFourSlots<Slots8>(source, destination, count, space);
}
OrxStatus UnpackExtColorsTo11(const void* source, void* destination, uint32_t count,
                              uint32_t space) {
  return UnpackExtFourSlots<Scale11>(source, destination, count, space);
}
OrxStatus UnpackExtColorsToPacked8(const void* source, void* destination, uint32_t count,
                                   uint32_t space) {
  return UnpackExtFourSlots<ScalePacked>(source, destination, count, space);
}
OrxStatus PackExtColorsFrom8(const void* source, void* destination, uint32_t count,
                             uint32_t space) {
  return PackExtFourSlots<Slots8>(source, destination, count, space);
}
OrxStatus PackExtColorsFrom11(const void* source, void* destination, uint32_t count,
                              uint32_t space) {
  return PackExtFourSlots<Scale11>(source, destination, count, space);
}
OrxStatus PackExtColorsFromPacked8(const void* source, void* destination, uint32_t count,
                                   uint32_t space) {
  return PackExtFourSlots<ScalePacked>(source, destination, count, space);
}

// The wide forms work on ten-slot records and can return ORX_ERR_NOT_SUPPORTED, so their status
// has to be checked.
OrxStatus UnpackExtColorsTo8Wide(const void* source, void* destination, uint32_t count,
                                 uint32_t space) {
  return UnpackExtTenSlots<Slots8>(source, destination, count, space);
}
OrxStatus UnpackExtColorsTo11Wide(const void* source, void* destination, uint32_t count,
                                  uint32_t space) {
  return UnpackExtTenSlots<Scale11>(source, destination, count, space);
}
OrxStatus UnpackExtColorsToPacked8Wide(const void* source, void* destination, uint32_t count,
                                       uint32_t space) {
  return UnpackExtTenSlots<ScalePacked>(source, destination, count, space);
}
OrxStatus PackExtColorsFrom8Wide(const void* source, void* destination, uint32_t count,
                                 uint32_t space) {
  return PackExtTenSlots<Slots8>(source, destination, count, space);
}
OrxStatus PackExtColorsFrom11Wide(const void* source, void* destination, uint32_t count,
                                  uint32_t space) {
  return PackExtTenSlots<Scale11>(source, destination, count, space);
}
OrxStatus PackExtColorsFromPacked8Wide(const void* source, void* destination, uint32_t count,
                                       uint32_t space) {
  return PackExtTenSlots<ScalePacked>(source, destination, count, space);
}

// Rows follow SlotScale: 8-bit, 11-bit, packed.
const ColorRecordMovers kColorMovers = {
    {&UnpackColorsTo8, &UnpackColorsTo11, &UnpackColorsToPacked8},
    {&PackColorsFrom8, &PackColorsFrom11, &PackColorsFromPacked8},
};
// For sides of up to 4 channels. The order within a row must match the scale value that the engine
// uses as index.
const ColorRecordMovers kExtColorMovers = {
    {&UnpackExtColorsTo8, &UnpackExtColorsTo11, &UnpackExtColorsToPacked8},
    {&PackExtColorsFrom8, &PackExtColorsFrom11, &PackExtColorsFromPacked8},
};
// For sides of 5 or more channels. Pairing this table with a four-slot buffer would step 20 bytes
// where the records are 8 bytes apart.
const ColorRecordMovers kExtColorMoversWide = {
    {&UnpackExtColorsTo8Wide, &UnpackExtColorsTo11Wide, &UnpackExtColorsToPacked8Wide},
    {&PackExtColorsFrom8Wide, &PackExtColorsFrom11Wide, &PackExtColorsFromPacked8Wide},
};

// The check result is taken from the last slot, where a single channel sits in a right-aligned
// record. The cast keeps the low 8 bits, which is the whole value on this scale.
OrxStatus ExtractCheckResults8(const void* source, uint8_t* destination, uint32_t count) {
  const auto* in = static_cast<const WorkPixel4*>(source);
  for (uint32_t i = 0; i < count; ++i) destination[i] = static_cast<uint8_t>(in[i].slot[3]);
  return ORX_OK;
}
OrxStatus ExtractCheckResults11(const void* source, uint8_t* destination, uint32_t count) {
  const auto* in = static_cast<const WorkPixel4*>(source);
  for (uint32_t i = 0; i < count; ++i) {
    // Drops three bits to go from 11 to 8: 2047 gives 255 and 1024 gives 128.
    destination[i] = static_cast<uint8_t>(in[i].slot[3] >> 3);
  }
  return ORX_OK;
}
OrxStatus ExtractCheckResultsPacked8(const void* source, uint8_t* destination, uint32_t count) {
  const auto* in = static_cast<const PackedWorkPixel4*>(source);
  for (uint32_t i = 0; i < count; ++i) destination[i] = in[i].slot[3];
  return ORX_OK;
}
// Indexed by the scale that CheckScale returns, so the order has to stay 8-bit, 11-bit, packed.
const CheckExtractFn kCheckExtractors[kSlotScaleCount] = {
    &ExtractCheckResults8, &ExtractCheckResults11, &ExtractCheckResultsPacked8};

// The slot count is deduced from the record types, so source and destination must have the same
// width. The count is signed, and a negative one copies nothing.
void ConvertPixelsToFloat4(const WorkPixel4* source, FloatWorkPixel4* destination,
                           int32_t count) {
  SlotsToFloats(source, destination, count);
}
void ConvertPixelsToFloat10(const WorkPixel10* source, FloatWorkPixel10* destination,
                            int32_t count) {
  SlotsToFloats(source, destination, count);
}
// limit must be the top value of the scale in force, as it caps every slot; too high a limit lets
// through slots that ToWord cannot widen correctly.
void ConvertFloatToPixels4(const FloatWorkPixel4* source, WorkPixel4* destination, int32_t count,
                           uint16_t limit) {
  FloatsToSlots(source, destination, count, limit);
}
void ConvertFloatToPixels10(const FloatWorkPixel10* source, WorkPixel10* destination,
                            int32_t count, uint16_t limit) {
  FloatsToSlots(source, destination, count, limit);
}

}  // namespace orx
