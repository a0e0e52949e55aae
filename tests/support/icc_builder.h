// The test side's builder of ICC profile images: a byte writer in either order, the numbers
// of a file image, a profile assembled from a header and a list of tags, and the bodies of
// the common tag types.
#ifndef ORX_TESTS_SUPPORT_ICC_BUILDER_H
#define ORX_TESTS_SUPPORT_ICC_BUILDER_H

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orx::test {

using Bytes = std::vector<uint8_t>;

// The first four characters of s as the number a file holds: "curv" is 0x63757276.
constexpr uint32_t Sig4(const char* s) {
  return (uint32_t{static_cast<uint8_t>(s[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(s[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[2])} << 8) | uint32_t{static_cast<uint8_t>(s[3])};
}

enum class ByteOrder { kBig, kLittle };
// The order the library holds tag bodies in memory.
constexpr ByteOrder kNativeOrder =
    std::endian::native == std::endian::big ? ByteOrder::kBig : ByteOrder::kLittle;

// Appends numbers in big-endian (file) order or little-endian order.
class ByteWriter {
 public:
  explicit ByteWriter(ByteOrder order = ByteOrder::kBig) : big_(order == ByteOrder::kBig) {}
  ByteWriter& u8(uint32_t v);
  ByteWriter& u16(uint32_t v);
  ByteWriter& u32(uint32_t v);
  // Signatures are numbers: written in the writer's order.
  ByteWriter& sig(const char* fourChars) { return u32(Sig4(fourChars)); }
  ByteWriter& s15f16(double v);
  ByteWriter& bytes(const void* data, size_t n);
  ByteWriter& bytes(const Bytes& b) { return bytes(b.data(), b.size()); }
  // The characters of s, and a NUL when asked.
  ByteWriter& text(const std::string& s, bool nul = false);
  // A fixed-size field: s cut or padded with zeros.
  ByteWriter& field(const std::string& s, size_t size);
  // Each character as a 16-bit number.
  ByteWriter& utf16(const std::string& s);
  ByteWriter& zeros(size_t n);
  ByteWriter& alignTo(size_t multiple);
  size_t size() const { return data_.size(); }
  const Bytes& data() const { return data_; }
  operator Bytes() const { return data_; }

 private:
  bool big_;
  Bytes data_;
};

inline ByteWriter BE() { return ByteWriter(ByteOrder::kBig); }
inline ByteWriter LE() { return ByteWriter(ByteOrder::kLittle); }

// The big-endian numbers of an image; a read past the end fails the test and gives 0.
uint32_t GetBe32(const Bytes& bytes, uint64_t offset);
uint16_t GetBe16(const Bytes& bytes, uint64_t offset);
// Writes a big-endian word, growing the image when it ends before the word does.
void PutBe32(Bytes& bytes, uint64_t offset, uint32_t value);
// Native-order numbers, as tag bodies are held in memory.
uint32_t GetNative32(const uint8_t* at);
uint16_t GetNative16(const uint8_t* at);
// The s15Fixed16 number nearest v.
int32_t S15Fixed16(double v);

// Where the table entry of tag `index` starts.
constexpr size_t TagEntryAt(size_t index) { return 132 + 12 * index; }

// A profile image in file order. The header has a value in every field (so that a field
// left in the wrong order shows); HeaderWord writes any word over it. Blocks follow the table
// in tag order, each padded to a multiple of 4 unless unaligned; a shared entry names the
// block of an earlier tag.
struct IccProfile {
  IccProfile() = default;
  IccProfile(uint32_t deviceClass, uint32_t colorSpace, uint32_t connectionSpace = Sig4("XYZ "));

  uint32_t cmmType = Sig4("test");
  uint32_t version = 0x02100000;
  uint32_t deviceClass = Sig4("mntr");
  uint32_t colorSpace = Sig4("RGB ");
  uint32_t connectionSpace = Sig4("XYZ ");
  uint16_t dateTime[6] = {2024, 2, 3, 9, 5, 7};
  uint32_t signature = Sig4("acsp");
  uint32_t platform = Sig4("APPL");
  uint32_t flags = 0;
  uint32_t manufacturer = Sig4("mfgr");
  uint32_t model = Sig4("modl");
  uint8_t attributes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t renderingIntent = 0;
  int32_t illuminant[3] = {0xF6D6, 0x10000, 0xD32D};
  uint32_t creator = Sig4("crea");
  bool alignBlocks = true;

  IccProfile& Tag(uint32_t tagSignature, Bytes body);
  IccProfile& Tag(const char* tagSignature, Bytes body) { return Tag(Sig4(tagSignature), body); }
  // An entry with the block of the first earlier tag of that signature, and the given size
  // (that tag's size by default).
  IccProfile& Share(uint32_t tagSignature, uint32_t earlierSignature, int64_t size = -1);
  IccProfile& Share(const char* tagSignature, const char* earlierSignature, int64_t size = -1) {
    return Share(Sig4(tagSignature), Sig4(earlierSignature), size);
  }
  IccProfile& HeaderWord(uint32_t offset, uint32_t value);
  IccProfile& Unaligned() {
    alignBlocks = false;
    return *this;
  }
  Bytes Build() const;

 private:
  struct Entry {
    uint32_t signature;
    Bytes body;
    int shares;  // index of the earlier entry, -1 for a block of its own
    uint32_t size;
  };
  std::vector<Entry> entries_;
  std::vector<std::pair<uint32_t, uint32_t>> headerWords_;
};

// Tag bodies, in file order unless another order is given. XYZ values are s15Fixed16
// numbers as stored; S15Fixed16 converts others.
Bytes XyzBody(int32_t x, int32_t y, int32_t z, ByteOrder order = ByteOrder::kBig);
Bytes XyzBody(double, double, double, ByteOrder = ByteOrder::kBig) = delete;
Bytes CurveBody(const std::vector<uint16_t>& entries, ByteOrder order = ByteOrder::kBig);
Bytes ParametricBody(uint16_t functionType, const std::vector<int32_t>& params);
// A 'text' body with its NUL.
Bytes TextBody(const std::string& text, ByteOrder order = ByteOrder::kBig);
// A well-formed 'desc' body: the ASCII with its NUL, the Unicode part with the characters of
// `unicode` (count in characters) and an empty ScriptCode part.
Bytes DescBody(const std::string& ascii, const std::string& unicode = "", uint32_t language = 0);
// 'mft2' with an identity matrix; the tables hold simple ramps of the given counts.
Bytes Lut16Body(uint8_t in, uint8_t out, uint8_t grid, uint16_t inputEntries,
                uint16_t outputEntries);
// 'mft1' with an identity matrix.
Bytes Lut8Body(uint8_t in, uint8_t out, uint8_t grid);
// A 'para' body in either order; the parameters are s15Fixed16 numbers as stored.
Bytes ParametricBody(uint16_t functionType, const std::vector<int32_t>& params, ByteOrder order);
// The curves of a version 4 table's curve set one after another, each padded to a multiple
// of 4 bytes.
Bytes CurveSet(const std::vector<Bytes>& curves);

// An 'mAB ' or 'mBA ' body: the elements given laid out in file order (A curves, grid, M curves,
// matrix, B curves), each at a multiple of 4. Curve sets are CurveSet bytes; no grid when
// gridPoints is empty, grid values a ramp unless given; no matrix when it is empty.
struct LutABSpec {
  bool aToB = true;
  uint8_t in = 3;
  uint8_t out = 3;
  Bytes aCurves, mCurves, bCurves;
  std::vector<uint8_t> gridPoints;
  uint8_t precision = 2;
  std::vector<uint16_t> gridValues;
  std::vector<int32_t> matrix;  // 12 s15Fixed16 numbers
  ByteOrder order = ByteOrder::kBig;
};
// Where the body's elements lie: the five offsets of its head, 0 for an absent element.
struct LutABOffsets {
  uint32_t bCurves = 0, matrix = 0, mCurves = 0, clut = 0, aCurves = 0;
};
Bytes LutABTableBody(const LutABSpec& spec, LutABOffsets* offsets = nullptr);

// An RGB monitor on sRGB-like colorants adapted to D50, one tone curve body for all three
// channels and the given media white (D50 unless given).
IccProfile MatrixTrcMonitor(const Bytes& trc, const Bytes& white = XyzBody(0xF6D6, 0x10000, 0xD32D),
                            uint32_t deviceClass = Sig4("mntr"));

// UTF-16 text as a file holds it: each character as 0 and itself, and two NULs when asked.
Bytes Utf16(const std::string& s, bool nul = false);

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_ICC_BUILDER_H
