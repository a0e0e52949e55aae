/*
 * Assembles ICC profile images in memory, byte by byte. A chained writer appends numbers in one
 * chosen byte order, and the body functions use it to produce tag bodies, which a profile collects
 * as entries. Nothing is laid out until Build, which places the blocks, then writes header, tag
 * table and data, and finally applies the header overrides. Values are mostly not validated, so a
 * caller can also describe malformed profiles.
 */
#include "icc_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace orx::test {

ByteWriter& ByteWriter::u8(uint32_t v) {
  data_.push_back(static_cast<uint8_t>(v));
  return *this;
}

// Bits above the low 16 are dropped, which lets callers pass ramps that run past 65535.
ByteWriter& ByteWriter::u16(uint32_t v) {
  const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
  data_.push_back(big_ ? hi : lo);
  data_.push_back(big_ ? lo : hi);
  return *this;
}

ByteWriter& ByteWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_ ? 24 - 8 * i : 8 * i;
    data_.push_back(static_cast<uint8_t>(v >> shift));
  }
  return *this;
}

ByteWriter& ByteWriter::s15f16(double v) { return u32(static_cast<uint32_t>(S15Fixed16(v))); }

ByteWriter& ByteWriter::bytes(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  data_.insert(data_.end(), p, p + n);
  return *this;
}

ByteWriter& ByteWriter::text(const std::string& s, bool nul) {
  bytes(s.data(), s.size());
  return nul ? u8(0) : *this;
}

// No NUL is guaranteed: a string that fills the field leaves no room for one.
ByteWriter& ByteWriter::field(const std::string& s, size_t size) {
  for (size_t i = 0; i < size; ++i) data_.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  return *this;
}

ByteWriter& ByteWriter::utf16(const std::string& s) {
  // Going through uint8_t stops a negative char from sign-extending: byte 0xE9 becomes 0x00E9, not
  // 0xFFE9.
  for (char c : s) u16(static_cast<uint8_t>(c));
  return *this;
}

ByteWriter& ByteWriter::zeros(size_t n) {
  data_.insert(data_.end(), n, 0);
  return *this;
}

// Alignment counts from this writer's own first byte, so it carries over to a larger image only if
// the bytes are placed there at a multiple too. The multiple must not be zero.
ByteWriter& ByteWriter::alignTo(size_t multiple) {
  while (data_.size() % multiple != 0) data_.push_back(0);
  return *this;
}

uint32_t GetBe32(const Bytes& bytes, uint64_t offset) {
  if (offset + 4 > bytes.size()) {
    ADD_FAILURE() << "read of a word past the end at " << offset;
    return 0;
  }
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

uint16_t GetBe16(const Bytes& bytes, uint64_t offset) {
  if (offset + 2 > bytes.size()) {
    ADD_FAILURE() << "read of a half-word past the end at " << offset;
    return 0;
  }
  return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

void PutBe32(Bytes& bytes, uint64_t offset, uint32_t value) {
  // Growing fills any gap before the word with zeros.
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t GetNative32(const uint8_t* at) {
  uint32_t value;
  // Copying instead of casting the pointer allows any alignment; four readable bytes are still
  // required.
  std::memcpy(&value, at, sizeof value);
  return value;
}

uint16_t GetNative16(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// 1.0 gives 65536 and -0.5 gives -32768; halves round away from zero.
int32_t S15Fixed16(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

IccProfile::IccProfile(uint32_t deviceClass_, uint32_t colorSpace_, uint32_t connectionSpace_)
    : deviceClass(deviceClass_), colorSpace(colorSpace_), connectionSpace(connectionSpace_) {}

IccProfile& IccProfile::Tag(uint32_t tagSignature, Bytes body) {
  // Taken before the body is moved into the entry, after which its size could no longer be relied
  // on.
  const auto size = static_cast<uint32_t>(body.size());
  entries_.push_back(Entry{tagSignature, std::move(body), -1, size});
  return *this;
}

IccProfile& IccProfile::Share(uint32_t tagSignature, uint32_t earlierSignature, int64_t size) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Entries that are themselves shared are passed over, so the stored index always names an
    // entry with its own block and Build resolves it in one step.
    if (entries_[i].signature == earlierSignature && entries_[i].shares < 0) {
      const uint32_t s = size < 0 ? entries_[i].size : static_cast<uint32_t>(size);
      entries_.push_back(Entry{tagSignature, {}, static_cast<int>(i), s});
      return *this;
    }
  }
  ADD_FAILURE() << "no earlier tag to share";
  return *this;
}

IccProfile& IccProfile::HeaderWord(uint32_t offset, uint32_t value) {
  headerWords_.emplace_back(offset, value);
  return *this;
}

Bytes IccProfile::Build() const {
  // The table's end is known from the entry count alone: three tags end it at 132 + 36 = 168,
  // where the first block starts.
  const size_t tableEnd = TagEntryAt(entries_.size());
  std::vector<uint32_t> offsets(entries_.size());
  Bytes data;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.shares >= 0) {
      // The shared index is always lower than i, so its offset has been filled in already.
      offsets[i] = offsets[static_cast<size_t>(e.shares)];
      continue;
    }
    offsets[i] = static_cast<uint32_t>(tableEnd + data.size());
    data.insert(data.end(), e.body.begin(), e.body.end());
    // Padding the data alone is enough because the table ends at a multiple of 4. The entry keeps
    // the unpadded size: a 14-byte body is listed as 14 while the next block starts 16 bytes on.
    if (alignBlocks) {
      while (data.size() % 4 != 0) data.push_back(0);
    }
  }
  ByteWriter w = BE();
  w.u32(static_cast<uint32_t>(tableEnd + data.size()))
      .u32(cmmType)
      .u32(version)
      .u32(deviceClass)
      .u32(colorSpace)
      .u32(connectionSpace);
  for (uint16_t v : dateTime) w.u16(v);
  w.u32(signature).u32(platform).u32(flags).u32(manufacturer).u32(model).bytes(attributes, 8);
  w.u32(renderingIntent);
  for (int32_t v : illuminant) w.u32(static_cast<uint32_t>(v));
  // The 44 zeros bring the header to 128 bytes, which puts the tag count at 128 and the table at
  // 132, as TagEntryAt expects.
  w.u32(creator).zeros(44);
  w.u32(static_cast<uint32_t>(entries_.size()));
  for (size_t i = 0; i < entries_.size(); ++i) {
    w.u32(entries_[i].signature).u32(offsets[i]).u32(entries_[i].size);
  }
  w.bytes(data);
  Bytes image = w;
  // Applied last, so an override can replace even the computed size or tag count, and the later of
  // two at one offset wins. One past the end grows the image without changing the size field.
  for (const auto& [offset, value] : headerWords_) PutBe32(image, offset, value);
  return image;
}

Bytes XyzBody(int32_t x, int32_t y, int32_t z, ByteOrder order) {
  ByteWriter w(order);
  w.sig("XYZ ").u32(0);
  for (int32_t v : {x, y, z}) w.u32(static_cast<uint32_t>(v));
  return w;
}

Bytes CurveBody(const std::vector<uint16_t>& entries, ByteOrder order) {
  ByteWriter w(order);
  w.sig("curv").u32(0).u32(static_cast<uint32_t>(entries.size()));
  for (uint16_t e : entries) w.u16(e);
  return w;
}

// The parameter count is not checked against the function type.
Bytes ParametricBody(uint16_t functionType, const std::vector<int32_t>& params) {
  ByteWriter w = BE();
  w.sig("para").u32(0).u16(functionType).u16(0);
  for (int32_t p : params) w.u32(static_cast<uint32_t>(p));
  return w;
}

Bytes ParametricBody(uint16_t functionType, const std::vector<int32_t>& params,
                     ByteOrder order) {
  ByteWriter w(order);
  w.sig("para").u32(0).u16(functionType).u16(0);
  for (int32_t p : params) w.u32(static_cast<uint32_t>(p));
  return w;
}

Bytes CurveSet(const std::vector<Bytes>& curves) {
  ByteWriter w = BE();
  for (const Bytes& c : curves) w.bytes(c).alignTo(4);
  return w;
}

Bytes LutABTableBody(const LutABSpec& spec, LutABOffsets* offsets) {
  LutABOffsets at;
  ByteWriter elements(spec.order);
  // Type, reserved word, channel counts with padding, and five offsets: 4 + 4 + 4 + 20 bytes.
  // Offsets count from the start of the body.
  constexpr uint32_t kHead = 32;
  auto place = [&](const Bytes& bytes, uint32_t* offset) {
    // An absent element keeps offset 0. Padding after each placed element keeps the next offset at
    // a multiple of 4.
    if (bytes.empty()) return;
    *offset = static_cast<uint32_t>(kHead + elements.size());
    elements.bytes(bytes).alignTo(4);
  };
  place(spec.aCurves, &at.aCurves);
  if (!spec.gridPoints.empty()) {
    ByteWriter grid(spec.order);
    uint64_t points = spec.out;
    for (size_t i = 0; i < 16; ++i) {
      const uint8_t g = i < spec.gridPoints.size() ? spec.gridPoints[i] : 0;
      grid.u8(g);
      // All 16 count bytes are written, but only the first spec.in multiply. Three inputs of 2
      // points and 3 outputs make 24 values; fewer counts than inputs bring in a zero and leave no
      // values.
      if (i < spec.in) points *= g;
    }
    grid.u8(spec.precision).zeros(3);
    for (uint64_t i = 0; i < points; ++i) {
      // Values missing from gridValues come from the ramp, cut to the written width: at precision
      // 1, i = 7 gives 264, stored as 8.
      const uint32_t v = i < spec.gridValues.size() ? spec.gridValues[i]
                                                    : static_cast<uint32_t>(i * 37 + 5);
      if (spec.precision == 1) {
        grid.u8(v);
      } else {
        grid.u16(v);
      }
    }
    place(grid, &at.clut);
  }
  place(spec.mCurves, &at.mCurves);
  if (!spec.matrix.empty()) {
    ByteWriter m(spec.order);
    for (int32_t v : spec.matrix) m.u32(static_cast<uint32_t>(v));
    place(m, &at.matrix);
  }
  place(spec.bCurves, &at.bCurves);
  // The head is written after the elements since their offsets are known only now.
  ByteWriter w(spec.order);
  w.sig(spec.aToB ? "mAB " : "mBA ").u32(0).u8(spec.in).u8(spec.out).u16(0);
  w.u32(at.bCurves).u32(at.matrix).u32(at.mCurves).u32(at.clut).u32(at.aCurves);
  w.bytes(elements.data());
  if (offsets != nullptr) *offsets = at;
  return w;
}

IccProfile MatrixTrcMonitor(const Bytes& trc, const Bytes& white, uint32_t deviceClass) {
  IccProfile p(deviceClass, Sig4("RGB "), Sig4("XYZ "));
  // The colorants' Y values add up to 65534, two units short of 1.0. Each channel gets its own
  // copy of the curve block, not a shared one.
  p.Tag("wtpt", white)
      .Tag("rXYZ", XyzBody(0x6FA2, 0x38F5, 0x0390))
      .Tag("gXYZ", XyzBody(0x6299, 0xB785, 0x18DA))
      .Tag("bXYZ", XyzBody(0x24A0, 0x0F84, 0xB6CF))
      .Tag("rTRC", trc)
      .Tag("gTRC", trc)
      .Tag("bTRC", trc);
  return p;
}

Bytes TextBody(const std::string& text, ByteOrder order) {
  return ByteWriter(order).sig("text").u32(0).text(text, true);
}

Bytes DescBody(const std::string& ascii, const std::string& unicode, uint32_t language) {
  ByteWriter w = BE();
  // The ASCII count includes the NUL, whereas the Unicode count below covers just the characters
  // written, with no terminator.
  w.sig("desc").u32(0).u32(static_cast<uint32_t>(ascii.size() + 1)).text(ascii, true);
  w.u32(language).u32(static_cast<uint32_t>(unicode.size())).utf16(unicode);
  w.u16(0).u8(0).zeros(67);
  return w;
}

namespace {

void IdentityMatrix(ByteWriter& w) {
  // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix, and 0x10000 is 1.0.
  for (int i = 0; i < 9; ++i) w.u32(i % 4 == 0 ? 0x10000u : 0u);
}

uint64_t Power(uint64_t base, uint32_t exponent) {
  uint64_t r = 1;
  for (uint32_t i = 0; i < exponent; ++i) r *= base;
  return r;
}

}  // namespace

Bytes Lut16Body(uint8_t in, uint8_t out, uint8_t grid, uint16_t inputEntries,
                uint16_t outputEntries) {
  ByteWriter w = BE();
  w.sig("mft2").u32(0).u8(in).u8(out).u8(grid).u8(0);
  IdentityMatrix(w);
  w.u16(inputEntries).u16(outputEntries);
  for (uint32_t c = 0; c < in; ++c) {
    // The step of 1000 per channel tells the input tables apart; the output tables below fall
    // instead of rising.
    for (uint32_t i = 0; i < inputEntries; ++i) w.u16(c * 1000 + i);
  }
  const uint64_t points = Power(grid, in) * out;
  for (uint64_t i = 0; i < points; ++i) w.u16(static_cast<uint32_t>(i * 7));
  for (uint32_t c = 0; c < out; ++c) {
    for (uint32_t i = 0; i < outputEntries; ++i) w.u16(50000 - c * 100 - i);
  }
  return w;
}

Bytes Lut8Body(uint8_t in, uint8_t out, uint8_t grid) {
  ByteWriter w = BE();
  w.sig("mft1").u32(0).u8(in).u8(out).u8(grid).u8(0);
  IdentityMatrix(w);
  for (uint32_t c = 0; c < in; ++c) {
    for (uint32_t i = 0; i < 256; ++i) w.u8(i + c);
  }
  const uint64_t points = Power(grid, in) * out;
  for (uint64_t i = 0; i < points; ++i) w.u8(static_cast<uint32_t>(i * 3));
  for (uint32_t c = 0; c < out; ++c) {
    // Unsigned wrap-around is intended to be cut to a byte: c = 1 and i = 255 store 255.
    for (uint32_t i = 0; i < 256; ++i) w.u8(255 - i - c);
  }
  return w;
}

Bytes Utf16(const std::string& s, bool nul) {
  ByteWriter w = BE();
  w.utf16(s);
  return nul ? w.u16(0) : w;
}

}  // namespace orx::test
