/*
 * Assembles ICC profile images in big-endian byte order and opens them through the library. Tag
 * bodies come from the chainable byte writer, are queued with Tag, and are laid out by Build as
 * header, tag table and padded data. ImageLocation describes the finished image to OpenedProfile,
 * which pairs a successful open with a close. The location holds a bare pointer, so resizing the
 * image while the profile is open would leave that pointer dangling.
 */
#include "icc_image.h"

#include <cstring>

namespace orx::test {

BigEndianBytes& BigEndianBytes::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

BigEndianBytes& BigEndianBytes::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  bytes_.push_back(static_cast<uint8_t>(v));
  return *this;
}

BigEndianBytes& BigEndianBytes::U32(uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
  return *this;
}

BigEndianBytes& BigEndianBytes::Text(const std::string& s, bool nul) {
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  if (nul) bytes_.push_back(0);
  return *this;
}

// A string that fills the field gets no NUL: "ab" in 4 bytes gives 61 62 00 00, while "abcd" gives
// just its four characters.
BigEndianBytes& BigEndianBytes::Field(const std::string& s, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes_.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  return *this;
}

BigEndianBytes& BigEndianBytes::Utf16(const std::string& s) {
  // The cast stops sign extension: where char is signed, the byte 0xE9 would otherwise be written
  // as FF E9 instead of 00 E9.
  for (char c : s) U16(static_cast<uint8_t>(c));
  return *this;
}

BigEndianBytes& BigEndianBytes::Zeros(size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}

BigEndianBytes& BigEndianBytes::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

BigEndianBytes& BigEndianBytes::PadTo4() {
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  return *this;
}

void BigEndianBytes::PutU32(size_t offset, uint32_t v) {
  // at() throws past the end, so a word can be patched here but the buffer can't grow.
  for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

IccImage& IccImage::Tag(uint32_t sig, const std::vector<uint8_t>& body) {
  tags_.emplace_back(sig, body);
  return *this;
}

std::vector<uint8_t> IccImage::Build() const {
  const size_t tableEnd = 132 + 12 * tags_.size();
  size_t offset = (tableEnd + 3) & ~size_t{3};
  BigEndianBytes table;
  table.U32(static_cast<uint32_t>(tags_.size()));
  BigEndianBytes data;
  for (const auto& [sig, body] : tags_) {
    table.U32(sig).U32(static_cast<uint32_t>(offset)).U32(static_cast<uint32_t>(body.size()));
    data.Raw(body).PadTo4();
    // The offset advances by the padded length while the table keeps the true one: bodies of 5 and
    // 8 bytes land at 156 and 164, in a file of 172 bytes.
    offset += (body.size() + 3) & ~size_t{3};
  }
  BigEndianBytes header;
  header.U32(0).U32(cmmType).U32(version).U32(deviceClass).U32(colorSpace).U32(connectionSpace);
  header.Zeros(12).U32(signature).Zeros(8).U32(manufacturer).U32(model);
  for (uint8_t a : attributes) header.U8(a);
  // The fields so far take 64 bytes, so this adds 64 zeros to complete the 128-byte header.
  header.Zeros(128 - header.size());
  std::vector<uint8_t> image = header.bytes();
  image.insert(image.end(), table.bytes().begin(), table.bytes().end());
  image.resize((image.size() + 3) & ~size_t{3}, 0);
  image.insert(image.end(), data.bytes().begin(), data.bytes().end());
  const auto size = static_cast<uint32_t>(image.size());
  // The size word replaces the zero written first, because the total is known only now.
  for (int i = 0; i < 4; ++i) image[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
  return image;
}

ProfileLocation ImageLocation(const std::vector<uint8_t>& image) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = ORX_LOCATION_MEMORY;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.u.address = image.data();
  return location;
}

OpenedProfile::OpenedProfile(Context* context, ProfileLocation location, uint32_t mode)
    : context_(context) {
  status_ = ORX_OpenProfile(context, &location, &profile_, mode);
}

OpenedProfile::~OpenedProfile() {
  if (profile_ != nullptr) ORX_CloseProfile(context_, profile_);
}

std::vector<uint8_t> TextDescription(const std::string& ascii, const std::string& unicode,
                                     uint32_t language) {
  BigEndianBytes b;
  // The ASCII count includes the NUL; the Unicode count below covers just the characters written.
  b.Sig("desc").U32(0).U32(static_cast<uint32_t>(ascii.size() + 1)).Text(ascii, true);
  b.U32(language).U32(static_cast<uint32_t>(unicode.size())).Utf16(unicode);
  b.U16(0).U8(0).Zeros(67);
  return b;
}

std::vector<uint8_t> PlainText(const std::string& text) {
  BigEndianBytes b;
  b.Sig("text").U32(0).Text(text, true);
  return b;
}

}  // namespace orx::test
