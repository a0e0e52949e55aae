// A small builder of ICC profile images for tests: byte writers in either order and a
// profile assembled from a list of tags, plus the real profiles that Debian installs.
#ifndef ORX_TESTS_SUPPORT_ICC_BUILDER_H
#define ORX_TESTS_SUPPORT_ICC_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace orx::test {

using Bytes = std::vector<uint8_t>;

// Appends numbers in big-endian (file) or little-endian (native) order.
class ByteWriter {
 public:
  explicit ByteWriter(bool bigEndian = true) : big_(bigEndian) {}
  ByteWriter& u8(uint32_t v);
  ByteWriter& u16(uint32_t v);
  ByteWriter& u32(uint32_t v);
  // Signatures are numbers: "curv" is 0x63757276 in either order.
  ByteWriter& sig(const char* fourChars);
  ByteWriter& s15f16(double v);
  ByteWriter& bytes(const void* data, size_t n);
  ByteWriter& text(const std::string& s);  // without a NUL
  ByteWriter& zeros(size_t n);
  ByteWriter& alignTo(size_t multiple);
  size_t size() const { return data_.size(); }
  const Bytes& data() const { return data_; }
  operator Bytes() const { return data_; }

 private:
  bool big_;
  Bytes data_;
};

inline ByteWriter BE() { return ByteWriter(true); }
inline ByteWriter LE() { return ByteWriter(false); }

uint32_t SigValue(const char* fourChars);

struct IccTag {
  std::string signature;
  Bytes body;          // in file order
  int sharesWith = -1;  // index of an earlier tag whose block this entry names
};

// A profile image in file order. Blocks follow the table in tag order, each padded to a
// multiple of 4 unless `alignBlocks` is off; shared entries take the block of the tag named.
struct IccProfile {
  uint32_t cmmType = SigValue("test");
  uint32_t version = 0x02100000;
  std::string deviceClass = "mntr";
  std::string colorSpace = "RGB ";
  std::string connectionSpace = "XYZ ";
  uint16_t dateTime[6] = {2024, 2, 3, 9, 5, 7};
  uint32_t platform = SigValue("APPL");
  uint32_t flags = 0;
  uint32_t manufacturer = SigValue("mfgr");
  uint32_t model = SigValue("modl");
  uint8_t attributes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t renderingIntent = 0;
  int32_t illuminant[3] = {0xF6D6, 0x10000, 0xD32D};
  uint32_t creator = SigValue("crea");
  bool alignBlocks = true;
  std::vector<IccTag> tags;

  IccProfile& Add(const std::string& signature, const Bytes& body);
  IccProfile& Share(const std::string& signature, int index);
  Bytes Build() const;
};

// Reading and patching images.
uint32_t GetBE32(const Bytes& image, size_t offset);
void PutBE32(Bytes& image, size_t offset, uint32_t value);
constexpr size_t TagEntryAt(size_t index) { return 132 + 12 * index; }

// Common tag bodies, in file order.
Bytes XyzBody(double x, double y, double z);
Bytes CurveBody(const std::vector<uint16_t>& entries);
Bytes TextBody(const std::string& text);

// Whole files, and the real profiles installed under /usr/share/color (icc-profiles-free,
// colord-data, libgs-common, argyll-ref); empty when none are installed.
Bytes ReadFileBytes(const std::string& path);
std::vector<std::string> InstalledProfiles();

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_ICC_BUILDER_H
