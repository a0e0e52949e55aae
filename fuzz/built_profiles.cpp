// The built profiles are assembled from a header and a list of tag bodies; every table holds
// ramps, so that each ink changes the colour and the tables are cheap to sample.
#include "built_profiles.h"

#include <cstring>
#include <string>
#include <utility>

#include "frame/library_api.h"
#include "profile/icc_byte_order.h"

namespace orx::fuzz {
namespace {

// Builds ICC profiles in memory by appending big-endian values to a byte vector. Wider writes are
// split down to single bytes, so the result does not depend on the host's byte order. The body
// functions each return the bytes of one tag, Assemble lays them out behind a header and tag
// table, and the image functions choose the tags. Lookup tables of all three kinds take their grid
// entries from GridValue. OpenImage passes a finished image to the library by address.
class BigEndian {
 public:
  BigEndian& u8(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  BigEndian& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  BigEndian& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  BigEndian& sig(uint32_t v) { return u32(v); }
  BigEndian& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  // The outer remainder keeps an aligned length unchanged: 14 bytes gain 2, 16 gain none.
  // Alignment counts from the start of this writer, so it holds in the file because Assemble
  // places bodies at multiples of 4.
  BigEndian& pad() { return zeros((4 - bytes.size() % 4) % 4); }
  Bytes bytes;
};

// In s15Fixed16, 0x10000 is 1.0; the others are 63190 / 65536 = 0.9642 and 54061 / 65536 = 0.8249.
constexpr int32_t kD50[3] = {0xF6D6, 0x10000, 0xD32D};

Bytes XyzBody(const int32_t xyz[3]) {
  BigEndian w;
  w.sig(Sig("XYZ ")).u32(0);
  for (int i = 0; i < 3; ++i) w.u32(static_cast<uint32_t>(xyz[i]));
  return w.bytes;
}

// Header, tag table and bodies, each body at a multiple of 4.
Bytes Assemble(uint32_t deviceClass, uint32_t space, uint32_t connection,
               const std::vector<std::pair<uint32_t, Bytes>>& tags) {
  // A 128-byte header, a 4-byte count and 12 bytes per tag: with four tags the first body starts
  // at 180.
  const uint32_t tableEnd = 128 + 4 + 12 * static_cast<uint32_t>(tags.size());
  BigEndian w;
  // The leading zero holds the place of the file size, which is filled in once the length is
  // known.
  w.u32(0).sig(Sig("test")).u32(0x02100000).sig(deviceClass).sig(space).sig(connection);
  w.u16(2024).u16(1).u16(2).u16(3).u16(4).u16(5);
  // The signature sits at byte 36, and these 28 zeros bring the illuminant to byte 68, where the
  // ICC header has it.
  w.sig(Sig("acsp")).zeros(4 + 4 + 4 + 4 + 8 + 4);
  for (int32_t v : kD50) w.u32(static_cast<uint32_t>(v));
  // Fills bytes 80 to 127, so that the tag count starts right after the header.
  w.zeros(4 + 16 + 28);
  w.u32(static_cast<uint32_t>(tags.size()));
  uint32_t at = tableEnd;
  for (const auto& [signature, body] : tags) {
    w.sig(signature).u32(at).u32(static_cast<uint32_t>(body.size()));
    // The table records the true size but the offset moves on by the padded one, matching the pad
    // calls below. A 14-byte body at 180 puts the next at 196. Both loops must visit the tags in
    // the same order.
    at += static_cast<uint32_t>((body.size() + 3) / 4 * 4);
  }
  for (const auto& tag : tags) {
    w.bytes.insert(w.bytes.end(), tag.second.begin(), tag.second.end());
    w.pad();
  }
  const auto size = static_cast<uint32_t>(w.bytes.size());
  for (int k = 0; k < 4; ++k) w.bytes[k] = static_cast<uint8_t>(size >> (24 - 8 * k));
  // bytes is a member, so without the move it would be copied.
  return std::move(w.bytes);
}

// Grid value of output `o` at grid point `point` of `inputs` inputs of `grid` points: the
// outputs fall as the inks add up and lean towards the ink that leads.
uint32_t GridValue(uint32_t point, uint16_t inputs, uint8_t grid, uint16_t o, uint32_t max) {
  uint64_t sum = 0;
  uint32_t rest = point;
  uint32_t lead = 0;
  for (uint16_t i = 0; i < inputs; ++i) {
    // Takes the point apart in base `grid`, lowest digit first: point 7 on a grid of 5 gives
    // digits 2, 1, 0 for three inputs.
    const uint32_t digit = rest % grid;
    rest /= grid;
    sum += digit;
    if (i == o % inputs) lead = digit;
  }
  const uint64_t span = uint64_t{inputs} * (grid - 1);
  const uint64_t fall = span == 0 ? 0 : sum * max / span;
  // Half the range comes from the falling sum and half from the leading ink, so the total stays
  // within max. For point 7 of 3 inputs, grid 5, output 0 and max 255: fall is 3 * 255 / 12 = 63,
  // the first part 96, the second 2 * 255 / 8 = 63, the value 159. The tests for a span of 0 and a
  // grid of 1 avoid dividing by zero.
  const uint64_t value = (max - fall) / 2 + (grid > 1 ? uint64_t{lead} * max / (2 * (grid - 1)) : 0);
  return static_cast<uint32_t>(value > max ? max : value);
}

// The product is 32-bit and unchecked, so it relies on small grids; GridFor keeps 15 inputs at
// 2^15 = 32768 points.
uint32_t Points(uint8_t grid, uint16_t inputs) {
  uint32_t n = 1;
  for (uint16_t i = 0; i < inputs; ++i) n *= grid;
  return n;
}

// The format reserves these nine numbers in 'mft1' and 'mft2' alike, even though the matrix only
// applies to XYZ input.
void IdentityMatrix(BigEndian& w) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) w.u32(r == c ? 0x10000 : 0);
  }
}

Bytes Lut16Body(uint16_t inputs, uint8_t outputs, uint8_t grid) {
  constexpr uint16_t kEntries = 2;
  BigEndian w;
  w.sig(Sig("mft2")).u32(0).u8(inputs).u8(outputs).u8(grid).u8(0);
  IdentityMatrix(w);
  w.u16(kEntries).u16(kEntries);
  // Two entries at the ends of the range interpolate to an identity curve.
  for (uint16_t i = 0; i < inputs; ++i) w.u16(0).u16(0xFFFF);
  const uint32_t points = Points(grid, inputs);
  for (uint32_t p = 0; p < points; ++p) {
    for (uint16_t o = 0; o < outputs; ++o) w.u16(GridValue(p, inputs, grid, o, 0xFFFF));
  }
  for (uint16_t o = 0; o < outputs; ++o) w.u16(0).u16(0xFFFF);
  return std::move(w.bytes);
}

Bytes Lut8Body(uint16_t inputs, uint8_t outputs, uint8_t grid) {
  BigEndian w;
  w.sig(Sig("mft1")).u32(0).u8(inputs).u8(outputs).u8(grid).u8(0);
  IdentityMatrix(w);
  for (uint16_t i = 0; i < inputs; ++i) {
    // 'mft1' has no entry counts: its curves are always 256 bytes, so an identity has to be
    // spelled out in full.
    for (uint32_t v = 0; v < 256; ++v) w.u8(v);
  }
  const uint32_t points = Points(grid, inputs);
  for (uint32_t p = 0; p < points; ++p) {
    for (uint16_t o = 0; o < outputs; ++o) w.u8(GridValue(p, inputs, grid, o, 0xFF));
  }
  for (uint16_t o = 0; o < outputs; ++o) {
    for (uint32_t v = 0; v < 256; ++v) w.u8(v);
  }
  return std::move(w.bytes);
}

// An 'mAB ' of identity A and B curves around a 16-bit grid; no matrix, no M curves.
Bytes LutAToBBody(uint16_t inputs, uint8_t outputs, uint8_t grid) {
  constexpr uint32_t kHead = 32;
  constexpr uint32_t kCurve = 12;  // 'curv', reserved, count 0: identity
  const uint32_t bAt = kHead;
  const uint32_t clutAt = bAt + kCurve * outputs;
  // The 20 bytes are 16 grid sizes, the precision byte and 3 of padding. With 5 inputs, 3 outputs
  // and grid 3 the grid starts at 68 and takes 20 + 2 * 243 * 3 = 1478 bytes, so the A curves
  // start at 68 + 1480 = 1548.
  const uint32_t clutSize = 20 + 2 * Points(grid, inputs) * outputs;
  const uint32_t aAt = clutAt + (clutSize + 3) / 4 * 4;
  BigEndian w;
  w.sig(Sig("mAB ")).u32(0).u8(inputs).u8(outputs).u16(0);
  // Offsets go in the order B curves, matrix, M curves, grid, A curves; 0 marks an absent part.
  w.u32(bAt).u32(0).u32(0).u32(clutAt).u32(aAt);
  for (uint8_t o = 0; o < outputs; ++o) w.sig(Sig("curv")).u32(0).u32(0);
  // The field has 16 places whatever the input count, and the unused ones are zero.
  for (int i = 0; i < 16; ++i) w.u8(i < inputs ? grid : 0);
  w.u8(2).zeros(3);
  const uint32_t points = Points(grid, inputs);
  for (uint32_t p = 0; p < points; ++p) {
    for (uint16_t o = 0; o < outputs; ++o) w.u16(GridValue(p, inputs, grid, o, 0xFFFF));
  }
  // Brings the writer to aAt, the offset already written above.
  w.pad();
  for (uint16_t i = 0; i < inputs; ++i) w.sig(Sig("curv")).u32(0).u32(0);
  return std::move(w.bytes);
}

Bytes LutBody(LutKind kind, uint16_t inputs, uint8_t outputs, uint8_t grid) {
  switch (kind) {
    case LutKind::kLut8: return Lut8Body(inputs, outputs, grid);
    case LutKind::kLutAToB: return LutAToBBody(inputs, outputs, grid);
    case LutKind::kLut16: break;
  }
  return Lut16Body(inputs, outputs, grid);
}

// Grids of many inputs stay at two points: 10 inks of 3 points would be 59049 points.
uint8_t GridFor(uint16_t inputs) { return inputs <= 4 ? 5 : inputs <= 6 ? 3 : 2; }

}  // namespace

uint32_t InkSpace(uint16_t inks) {
  if (inks == 3) return Sig("RGB ");
  if (inks == 4) return Sig("CMYK");
  // Counts from 10 up continue with letters, so 10 gives 'A' and 15 gives 'F'.
  const char digit = inks < 10 ? static_cast<char>('0' + inks) : static_cast<char>('A' + inks - 10);
  const char name[5] = {digit, 'C', 'L', 'R', 0};
  return Sig(name);
}

Bytes SrgbLikeImage() {
  // s15Fixed16 colorants of the sRGB primaries adapted to D50.
  static constexpr int32_t kColorants[3][3] = {
      {0x6FA2, 0x38F5, 0x0390}, {0x6299, 0xB785, 0x18DA}, {0x24A0, 0x0F84, 0xB6CF}};
  BigEndian curve;
  curve.sig(Sig("curv")).u32(0).u32(5);
  for (uint32_t v : {0u, 0x0A00u, 0x3200u, 0x8000u, 0xFFFFu}) curve.u16(v);
  std::vector<std::pair<uint32_t, Bytes>> tags = {{Sig("wtpt"), XyzBody(kD50)},
                                                  {Sig("rXYZ"), XyzBody(kColorants[0])},
                                                  {Sig("gXYZ"), XyzBody(kColorants[1])},
                                                  {Sig("bXYZ"), XyzBody(kColorants[2])}};
  for (uint32_t trc : {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")}) tags.emplace_back(trc, curve.bytes);
  return Assemble(Sig("mntr"), Sig("RGB "), Sig("XYZ "), tags);
}

Bytes InkPrinterImage(const InkPrinterShape& s) {
  std::vector<std::pair<uint32_t, Bytes>> tags = {
      {Sig("wtpt"), XyzBody(kD50)},
      {Sig("A2B0"), LutBody(s.a2bKind, s.inks, s.a2bOutputs, GridFor(s.inks))},
      {Sig("B2A0"), Lut16Body(3, static_cast<uint8_t>(s.inks), 3)},
      {Sig("gamt"), Lut16Body(3, s.gamutOutputs, 3)},
  };
  // The tables of intent 2 as well: a press's neutral-axis tail reads them.
  tags.emplace_back(Sig("A2B1"), tags[1].second);
  // tags[2] is 'B2A0' by its position, so reordering the list above would change what is copied.
  tags.emplace_back(Sig("B2A1"), tags[2].second);
  if (s.previewOutputs != 0) tags.emplace_back(Sig("pre1"), Lut16Body(3, s.previewOutputs, 3));
  return Assemble(Sig("prtr"), InkSpace(s.inks), Sig("Lab "), tags);
}

Bytes LinkImage(uint32_t inputSpace, uint16_t inputs, uint32_t outputSpace, uint8_t outputs) {
  return Assemble(Sig("link"), inputSpace, outputSpace,
                  {{Sig("A2B0"), Lut16Body(inputs, outputs, GridFor(inputs))}});
}

ProfileRecord* OpenImage(Context* context, Bytes* image) {
  // The image must have room for the 4-byte size field, and its length must fit in it.
  if (image->size() < 4 || image->size() > UINT32_MAX) return nullptr;
  const uint32_t field = ByteSwap32(static_cast<uint32_t>(image->size()));
  std::memcpy(image->data(), &field, 4);
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.kind = ORX_LOCATION_MEMORY;
  location.u.address = image->data();
  ProfileRecord* profile = nullptr;
  if (ORX_OpenProfile(context, &location, &profile, ORX_MODE_READ_ONLY) != ORX_OK) return nullptr;
  return profile;
}

}  // namespace orx::fuzz
