// Profile images in file order for the tests of the private tags and the tag loaders: a
// big-endian byte writer, a small image builder, tag bodies, an open-profile holder, and the
// file image of a profile edited in memory.
#ifndef ORX_TESTS_SUPPORT_ICC_TEST_IMAGE_H
#define ORX_TESTS_SUPPORT_ICC_TEST_IMAGE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frame/library_api.h"

namespace orx::test::seq {

// The first four characters of s as an ICC signature.
constexpr uint32_t Sig4(const char* s) {
  return (uint32_t{static_cast<uint8_t>(s[0])} << 24) | (uint32_t{static_cast<uint8_t>(s[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[2])} << 8) | uint32_t{static_cast<uint8_t>(s[3])};
}

// Bytes as an ICC file holds them: numbers big-endian.
class BeWriter {
 public:
  BeWriter& U8(uint8_t v);
  BeWriter& U16(uint16_t v);
  BeWriter& U32(uint32_t v);
  BeWriter& Sig(const char (&s)[5]) { return U32(Sig4(s)); }
  BeWriter& Zeros(size_t n);
  BeWriter& Bytes(const std::vector<uint8_t>& b);
  // Zero bytes up to the next multiple of 4.
  BeWriter& Align4();
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// A profile image: the header and the tags, laid out one after another in the order added,
// each starting on a 4-byte boundary.
class IccImage {
 public:
  IccImage(uint32_t deviceClass, uint32_t colorSpace, uint32_t connectionSpace = Sig4("XYZ "),
           uint32_t version = 0x02100000);
  // body in file order.
  IccImage& Tag(uint32_t signature, std::vector<uint8_t> body);
  std::vector<uint8_t> Build() const;

 private:
  uint32_t deviceClass_, colorSpace_, connectionSpace_, version_;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tags_;
};

// Tag bodies in file order.
std::vector<uint8_t> CurveBody(const std::vector<uint16_t>& entries);
std::vector<uint8_t> ParametricBody(uint16_t functionType, const std::vector<int32_t>& params);
std::vector<uint8_t> XyzBody(int32_t x, int32_t y, int32_t z);
// 'mft2' with identity matrix; tables filled with a simple ramp of the given counts.
std::vector<uint8_t> Lut16Body(uint8_t in, uint8_t out, uint8_t grid, uint16_t inputEntries,
                               uint16_t outputEntries);
// 'mft1' with identity matrix.
std::vector<uint8_t> Lut8Body(uint8_t in, uint8_t out, uint8_t grid);

// A memory-image location (kind 1) over bytes that must outlive the open profile.
ProfileLocation ImageLocation(const std::vector<uint8_t>& image, bool nativeOrder = false);
// A file location for a profile made in create mode; no file is touched.
ProfileLocation NewProfileLocation();

// An open profile, closed at the end of the scope.
class ScopedProfile {
 public:
  ScopedProfile(Context* context, ProfileLocation location, uint32_t mode);
  ~ScopedProfile();
  ScopedProfile(const ScopedProfile&) = delete;
  ScopedProfile& operator=(const ScopedProfile&) = delete;
  OrxStatus status() const { return status_; }
  ProfileRecord* get() const { return profile_; }
  operator ProfileRecord*() const { return profile_; }

 private:
  Context* context_;
  ProfileRecord* profile_ = nullptr;
  OrxStatus status_;
};

// The file image of a profile opened read-write or created: header, table and every tag body
// converted to file order by the library's conversion, bodies laid out in table order. Lets a
// test read back read-only what it wrote, without going through a file save.
std::vector<uint8_t> FileImageOf(Context* context, ProfileRecord* profile);

// The big-endian numbers of a file image.
uint32_t BeU32(const std::vector<uint8_t>& b, size_t offset);
uint16_t BeU16(const std::vector<uint8_t>& b, size_t offset);
// The body of a tag of a file image, or empty when absent.
std::vector<uint8_t> FileTagBody(const std::vector<uint8_t>& image, uint32_t signature);
// The contents of a file, or empty.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace orx::test::seq

#endif  // ORX_TESTS_SUPPORT_ICC_TEST_IMAGE_H
