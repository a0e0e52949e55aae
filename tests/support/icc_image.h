// Builds ICC profile images in file order (big-endian) for profile-store tests: a header
// with chosen fields and a list of tag bodies written by a big-endian byte writer.
#ifndef ORX_TESTS_SUPPORT_ICC_IMAGE_H
#define ORX_TESTS_SUPPORT_ICC_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame/library_api.h"

namespace orx::test {

// A four-character signature as the number it is in a file.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t{static_cast<uint8_t>(s[0])} << 24) | (uint32_t{static_cast<uint8_t>(s[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[2])} << 8) | uint32_t{static_cast<uint8_t>(s[3])};
}

// Big-endian bytes of a tag body.
class BigEndianBytes {
 public:
  BigEndianBytes& U8(uint8_t v);
  BigEndianBytes& U16(uint16_t v);
  BigEndianBytes& U32(uint32_t v);
  BigEndianBytes& Sig(const char (&s)[5]) { return U32(FourCC(s)); }
  // The bytes of s, and a NUL when asked; a fixed-size field pads with zeros (or cuts).
  BigEndianBytes& Text(const std::string& s, bool nul = false);
  BigEndianBytes& Field(const std::string& s, size_t size);
  BigEndianBytes& Utf16(const std::string& s);  // each character as 0, c
  BigEndianBytes& Zeros(size_t n);
  BigEndianBytes& Raw(const std::vector<uint8_t>& bytes);
  BigEndianBytes& PadTo4();
  // Overwrites a big-endian word already written.
  void PutU32(size_t offset, uint32_t v);

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  operator const std::vector<uint8_t>&() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class IccImage {
 public:
  uint32_t cmmType = 0;
  uint32_t version = 0x02100000;
  uint32_t deviceClass = FourCC("mntr");
  uint32_t colorSpace = FourCC("RGB ");
  uint32_t connectionSpace = FourCC("XYZ ");
  uint32_t signature = FourCC("acsp");
  uint32_t manufacturer = 0;
  uint32_t model = 0;
  uint8_t attributes[8] = {};

  // Tags in table order; bodies are placed one after another on 4-byte boundaries.
  IccImage& Tag(uint32_t signature, const std::vector<uint8_t>& body);
  IccImage& Tag(const char (&s)[5], const std::vector<uint8_t>& body) {
    return Tag(FourCC(s), body);
  }

  std::vector<uint8_t> Build() const;

 private:
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tags_;
};

// A location of kind 1 naming an image, which must outlive the profile opened from it.
ProfileLocation ImageLocation(const std::vector<uint8_t>& image);

// A profile opened for a test and closed at the end of the scope.
class OpenedProfile {
 public:
  OpenedProfile(Context* context, ProfileLocation location, uint32_t mode);
  ~OpenedProfile();
  OpenedProfile(const OpenedProfile&) = delete;
  OpenedProfile& operator=(const OpenedProfile&) = delete;

  OrxStatus status() const { return status_; }
  ProfileRecord* get() const { return profile_; }
  operator ProfileRecord*() const { return profile_; }
  ProfileRecord* operator->() const { return profile_; }

 private:
  Context* context_;
  ProfileRecord* profile_ = nullptr;
  OrxStatus status_;
};

// A well-formed text description ('desc' type): ASCII with its NUL, the Unicode part with
// the characters of `unicode` (count in characters, 0 language when empty) and an empty
// ScriptCode part.
std::vector<uint8_t> TextDescription(const std::string& ascii, const std::string& unicode = "",
                                     uint32_t language = 0);
// A 'text' type body with its NUL.
std::vector<uint8_t> PlainText(const std::string& text);

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_ICC_IMAGE_H
