#include "icc_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orx::test {

ByteWriter& ByteWriter::u8(uint32_t v) {
  data_.push_back(static_cast<uint8_t>(v));
  return *this;
}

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

ByteWriter& ByteWriter::sig(const char* fourChars) { return u32(SigValue(fourChars)); }

ByteWriter& ByteWriter::s15f16(double v) {
  return u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0))));
}

ByteWriter& ByteWriter::bytes(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  data_.insert(data_.end(), p, p + n);
  return *this;
}

ByteWriter& ByteWriter::text(const std::string& s) { return bytes(s.data(), s.size()); }

ByteWriter& ByteWriter::zeros(size_t n) {
  data_.insert(data_.end(), n, 0);
  return *this;
}

ByteWriter& ByteWriter::alignTo(size_t multiple) {
  while (data_.size() % multiple != 0) data_.push_back(0);
  return *this;
}

uint32_t SigValue(const char* fourChars) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(fourChars[i]);
  return v;
}

IccProfile& IccProfile::Add(const std::string& signature, const Bytes& body) {
  tags.push_back(IccTag{signature, body, -1});
  return *this;
}

IccProfile& IccProfile::Share(const std::string& signature, int index) {
  tags.push_back(IccTag{signature, {}, index});
  return *this;
}

Bytes IccProfile::Build() const {
  const size_t tableEnd = 132 + 12 * tags.size();
  std::vector<uint32_t> offsets(tags.size()), sizes(tags.size());
  Bytes data;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].sharesWith >= 0) {
      offsets[i] = offsets[static_cast<size_t>(tags[i].sharesWith)];
      sizes[i] = sizes[static_cast<size_t>(tags[i].sharesWith)];
      continue;
    }
    offsets[i] = static_cast<uint32_t>(tableEnd + data.size());
    sizes[i] = static_cast<uint32_t>(tags[i].body.size());
    data.insert(data.end(), tags[i].body.begin(), tags[i].body.end());
    if (alignBlocks) {
      while (data.size() % 4 != 0) data.push_back(0);
    }
  }
  ByteWriter w = BE();
  w.u32(static_cast<uint32_t>(tableEnd + data.size()))
      .u32(cmmType)
      .u32(version)
      .sig(deviceClass.c_str())
      .sig(colorSpace.c_str())
      .sig(connectionSpace.c_str());
  for (uint16_t v : dateTime) w.u16(v);
  w.sig("acsp").u32(platform).u32(flags).u32(manufacturer).u32(model).bytes(attributes, 8);
  w.u32(renderingIntent).u32(static_cast<uint32_t>(illuminant[0]))
      .u32(static_cast<uint32_t>(illuminant[1]))
      .u32(static_cast<uint32_t>(illuminant[2]))
      .u32(creator)
      .zeros(44);
  w.u32(static_cast<uint32_t>(tags.size()));
  for (size_t i = 0; i < tags.size(); ++i) {
    w.sig(tags[i].signature.c_str()).u32(offsets[i]).u32(sizes[i]);
  }
  w.bytes(data.data(), data.size());
  return w;
}

uint32_t GetBE32(const Bytes& image, size_t offset) {
  return (uint32_t{image.at(offset)} << 24) | (uint32_t{image.at(offset + 1)} << 16) |
         (uint32_t{image.at(offset + 2)} << 8) | uint32_t{image.at(offset + 3)};
}

void PutBE32(Bytes& image, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) image.at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (24 - 8 * i));
}

Bytes XyzBody(double x, double y, double z) {
  return BE().sig("XYZ ").u32(0).s15f16(x).s15f16(y).s15f16(z);
}

Bytes CurveBody(const std::vector<uint16_t>& entries) {
  ByteWriter w = BE();
  w.sig("curv").u32(0).u32(static_cast<uint32_t>(entries.size()));
  for (uint16_t e : entries) w.u16(e);
  return w;
}

Bytes TextBody(const std::string& text) {
  return BE().sig("text").u32(0).text(text).u8(0);
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> InstalledProfiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const char* root : {"/usr/share/color/icc", "/usr/share/color/argyll/ref"}) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string extension = it->path().extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
      if (extension == ".icc" || extension == ".icm") found.push_back(it->path().string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace orx::test
