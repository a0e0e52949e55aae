/*
 * Builds small ICC images and tag bodies with predictable contents, opens them, and turns an open
 * profile back into file bytes for checking. A test typically makes bodies with the body
 * functions, adds them to an image, builds it, and passes its location to the scoped holder. After
 * editing the profile in memory, it calls FileImageOf and looks up the result with FileTagBody or
 * the big-endian readers. The image bytes and the context must both remain valid until the holder
 * has closed the profile.
 */
#include "icc_test_image.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "profile/profile.h"

namespace orx::test::seq {

BeWriter& BeWriter::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}
BeWriter& BeWriter::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  bytes_.push_back(static_cast<uint8_t>(v));
  return *this;
}
BeWriter& BeWriter::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v >> 16));
  return U16(static_cast<uint16_t>(v));
}
BeWriter& BeWriter::Zeros(size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}
BeWriter& BeWriter::Bytes(const std::vector<uint8_t>& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}
// The outer remainder covers a length that is already aligned: 5 bytes need 3 more, while 8 bytes
// give 4 % 4, which is 0.
BeWriter& BeWriter::Align4() { return Zeros((4 - bytes_.size() % 4) % 4); }

IccImage::IccImage(uint32_t deviceClass, uint32_t colorSpace, uint32_t connectionSpace,
                   uint32_t version)
    : deviceClass_(deviceClass),
      colorSpace_(colorSpace),
      connectionSpace_(connectionSpace),
      version_(version) {}

IccImage& IccImage::Tag(uint32_t signature, std::vector<uint8_t> body) {
  tags_.emplace_back(signature, std::move(body));
  return *this;
}

std::vector<uint8_t> IccImage::Build() const {
  const size_t tableEnd = 132 + 12 * tags_.size();
  BeWriter data;
  std::vector<std::pair<size_t, size_t>> placed;
  for (const auto& [signature, body] : tags_) {
    // The position is taken before the body is appended. tableEnd is itself a multiple of 4, so
    // aligning within data also aligns within the file.
    placed.emplace_back(tableEnd + data.size(), body.size());
    data.Bytes(body).Align4();
  }
  BeWriter w;
  // Laying out the data first makes the total known here, so the size needs no patching
  // afterwards.
  w.U32(static_cast<uint32_t>(tableEnd + data.size()));
  w.Sig("test").U32(version_).U32(deviceClass_).U32(colorSpace_).U32(connectionSpace_);
  // The fields up to and including the signature take 40 bytes; the zeros fill the 128-byte
  // header, which puts the tag count at 128.
  w.Zeros(12).Sig("acsp").Zeros(128 - 40);
  w.U32(static_cast<uint32_t>(tags_.size()));
  for (size_t i = 0; i < tags_.size(); ++i) {
    w.U32(tags_[i].first)
        .U32(static_cast<uint32_t>(placed[i].first))
        .U32(static_cast<uint32_t>(placed[i].second));
  }
  w.Bytes(data.bytes());
  return w.Take();
}

// An empty list writes count 0, which ICC defines as the identity curve. A single entry is a gamma
// with 8 fraction bits, so 0x0233 means about 2.2.
std::vector<uint8_t> CurveBody(const std::vector<uint16_t>& entries) {
  BeWriter w;
  w.Sig("curv").U32(0).U32(static_cast<uint32_t>(entries.size()));
  for (uint16_t e : entries) w.U16(e);
  return w.Take();
}

// Parameters are raw s15Fixed16 values, with 0x10000 meaning 1.0. Their number isn't checked
// against functionType, so the caller must supply a matching list.
std::vector<uint8_t> ParametricBody(uint16_t functionType, const std::vector<int32_t>& params) {
  BeWriter w;
  w.Sig("para").U32(0).U16(functionType).U16(0);
  for (int32_t p : params) w.U32(static_cast<uint32_t>(p));
  return w.Take();
}

std::vector<uint8_t> XyzBody(int32_t x, int32_t y, int32_t z) {
  BeWriter w;
  w.Sig("XYZ ").U32(0).U32(static_cast<uint32_t>(x)).U32(static_cast<uint32_t>(y));
  w.U32(static_cast<uint32_t>(z));
  return w.Take();
}

namespace {

void IdentityMatrix(BeWriter& w) {
  // Indexes 0, 4 and 8 are the diagonal of the row-ordered matrix, and 0x10000 is 1.0 in
  // s15Fixed16.
  for (int i = 0; i < 9; ++i) w.U32(i % 4 == 0 ? 0x10000u : 0u);
}

uint64_t Power(uint64_t base, uint32_t exponent) {
  uint64_t r = 1;
  for (uint32_t i = 0; i < exponent; ++i) r *= base;
  return r;
}

}  // namespace

// The fixed part takes 52 bytes, followed by the input tables, the grid and the output tables.
// With 3 channels in and out, a grid of 2 and 2 entries per table, that makes 52 + 12 + 48 + 12 =
// 124 bytes.
std::vector<uint8_t> Lut16Body(uint8_t in, uint8_t out, uint8_t grid, uint16_t inputEntries,
                               uint16_t outputEntries) {
  BeWriter w;
  w.Sig("mft2").U32(0).U8(in).U8(out).U8(grid).U8(0);
  IdentityMatrix(w);
  w.U16(inputEntries).U16(outputEntries);
  for (uint32_t c = 0; c < in; ++c) {
    // Each channel starts 1000 higher than the one before, so swapped channel tables show up in a
    // comparison.
    for (uint32_t i = 0; i < inputEntries; ++i) w.U16(static_cast<uint16_t>(c * 1000 + i));
  }
  // The grid has one point per combination of input positions, each with out values: grid 2 with 3
  // inputs and 3 outputs gives 8 * 3 = 24.
  const uint64_t points = Power(grid, in) * out;
  for (uint64_t i = 0; i < points; ++i) w.U16(static_cast<uint16_t>(i * 7));
  for (uint32_t c = 0; c < out; ++c) {
    for (uint32_t i = 0; i < outputEntries; ++i) w.U16(static_cast<uint16_t>(50000 - c * 100 - i));
  }
  return w.Take();
}

// Tables in this type have a fixed 256 entries, so no entry counts follow the matrix as they do in
// the 16-bit form.
std::vector<uint8_t> Lut8Body(uint8_t in, uint8_t out, uint8_t grid) {
  BeWriter w;
  w.Sig("mft1").U32(0).U8(in).U8(out).U8(grid).U8(0);
  IdentityMatrix(w);
  for (uint32_t c = 0; c < in; ++c) {
    // Values wrap at 256: entry 255 of channel 1 is stored as 0.
    for (uint32_t i = 0; i < 256; ++i) w.U8(static_cast<uint8_t>(i + c));
  }
  const uint64_t points = Power(grid, in) * out;
  for (uint64_t i = 0; i < points; ++i) w.U8(static_cast<uint8_t>(i * 3));
  for (uint32_t c = 0; c < out; ++c) {
    for (uint32_t i = 0; i < 256; ++i) w.U8(static_cast<uint8_t>(255 - i - c));
  }
  return w.Take();
}

ProfileLocation ImageLocation(const std::vector<uint8_t>& image, bool nativeOrder) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = ORX_LOCATION_MEMORY;
  location.nativeOrder = nativeOrder ? 1 : 0;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.u.address = image.data();
  return location;
}

ProfileLocation NewProfileLocation() {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = ORX_LOCATION_FILE;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  std::strcpy(location.u.name, "never-written.icc");
  return location;
}

ScopedProfile::ScopedProfile(Context* context, ProfileLocation location, uint32_t mode)
    : context_(context) {
  status_ = ORX_OpenProfile(context, &location, &profile_, mode);
}

ScopedProfile::~ScopedProfile() {
  if (profile_ != nullptr) ORX_CloseProfile(context_, profile_);
}

// Copies the header and table, then appends each body and points its entry at the new place.
// Bodies are packed without padding, so with two tags and a first body of 5 bytes they start at
// 156 and 161.
std::vector<uint8_t> FileImageOf(Context* context, ProfileRecord* profile) {
  const TagDirectory* directory = profile->directory;
  const uint32_t count = directory->count;
  const size_t tableSize = 132 + 12 * size_t{count};
  std::vector<uint8_t> image(tableSize);
  std::memcpy(image.data(), directory, tableSize);
  for (uint32_t i = 0; i < count; ++i) {
    // The entry is held as a copy because the insert below may reallocate the image and invalidate
    // pointers into it.
    TagEntry e;
    std::memcpy(&e, image.data() + 132 + 12 * size_t{i}, sizeof e);
    const size_t at = image.size();
    image.insert(image.end(), profile->data + e.offset, profile->data + e.offset + e.size);
    SwapTagData(context, image.data() + at, e.size, profile->descCountRule,
                profile->writerVersion);
    e.offset = static_cast<uint32_t>(at);
    std::memcpy(image.data() + 132 + 12 * size_t{i}, &e, sizeof e);
  }
  const uint32_t total = static_cast<uint32_t>(image.size());
  std::memcpy(image.data(), &total, 4);
  // The header and table are converted last, since the loop reads and patches the entries in host
  // order.
  SwapProfileHeader(image.data(), 0, static_cast<uint32_t>(tableSize));
  return image;
}

uint32_t BeU32(const std::vector<uint8_t>& b, size_t offset) {
  return (uint32_t{b.at(offset)} << 24) | (uint32_t{b.at(offset + 1)} << 16) |
         (uint32_t{b.at(offset + 2)} << 8) | b.at(offset + 3);
}

uint16_t BeU16(const std::vector<uint8_t>& b, size_t offset) {
  return static_cast<uint16_t>((b.at(offset) << 8) | b.at(offset + 1));
}

std::vector<uint8_t> FileTagBody(const std::vector<uint8_t>& image, uint32_t signature) {
  if (image.size() < 132) return {};
  const uint32_t count = BeU32(image, 128);
  // Entry i ends at 144 + 12 * i, so a count larger than the image can hold stops the search at
  // the last whole entry.
  for (uint32_t i = 0; i < count && 144 + 12 * size_t{i} <= image.size(); ++i) {
    const size_t e = 132 + 12 * size_t{i};
    if (BeU32(image, e) != signature) continue;
    const size_t offset = BeU32(image, e + 4);
    const size_t size = BeU32(image, e + 8);
    // Comparing the size with what remains after offset avoids a sum that could overflow. A bad
    // range ends the search, even if a later entry has the same signature.
    if (offset > image.size() || size > image.size() - offset) return {};
    return {image.begin() + static_cast<ptrdiff_t>(offset),
            image.begin() + static_cast<ptrdiff_t>(offset + size)};
  }
  return {};
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace orx::test::seq
