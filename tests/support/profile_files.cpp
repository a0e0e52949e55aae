#include "profile_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/context.h"
#include "platform/os_path.h"

namespace orx::test {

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
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void AppendBe32(Bytes& bytes, uint32_t value) { PutBe32(bytes, bytes.size(), value); }

void AppendBe16(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
}

uint32_t GetNative32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void AppendNative32(Bytes& bytes, uint32_t value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  bytes.insert(bytes.end(), p, p + 4);
}

Bytes XyzBody(int32_t x, int32_t y, int32_t z) {
  Bytes body;
  AppendBe32(body, Sig4("XYZ "));
  AppendBe32(body, 0);
  for (int32_t v : {x, y, z}) AppendBe32(body, static_cast<uint32_t>(v));
  return body;
}

IccFileBuilder::IccFileBuilder() : header_(128, 0) {
  PutBe32(header_, 4, Sig4("test"));
  PutBe32(header_, 8, 0x02100000);
  PutBe32(header_, 12, Sig4("mntr"));
  PutBe32(header_, 16, Sig4("RGB "));
  PutBe32(header_, 20, Sig4("XYZ "));
  PutBe32(header_, 36, Sig4("acsp"));
  PutBe32(header_, 68, 0xF6D6);
  PutBe32(header_, 72, 0x10000);
  PutBe32(header_, 76, 0xD32D);
}

IccFileBuilder& IccFileBuilder::HeaderWord(uint32_t offset, uint32_t value) {
  PutBe32(header_, offset, value);
  return *this;
}

IccFileBuilder& IccFileBuilder::Tag(uint32_t signature, Bytes body) {
  const auto size = static_cast<uint32_t>(body.size());
  entries_.push_back(Entry{signature, std::move(body), -1, size});
  return *this;
}

IccFileBuilder& IccFileBuilder::SharedTag(uint32_t signature, uint32_t earlierSignature,
                                          int64_t size) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].signature == earlierSignature && entries_[i].shares < 0) {
      const uint32_t s = size < 0 ? entries_[i].size : static_cast<uint32_t>(size);
      entries_.push_back(Entry{signature, {}, static_cast<int>(i), s});
      return *this;
    }
  }
  ADD_FAILURE() << "no earlier tag to share";
  return *this;
}

Bytes IccFileBuilder::Build() const {
  Bytes file = header_;
  const uint64_t tableSize = 132 + 12 * uint64_t{entries_.size()};
  file.resize(tableSize, 0);
  PutBe32(file, 128, static_cast<uint32_t>(entries_.size()));
  std::vector<uint32_t> offsets(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.shares >= 0) {
      offsets[i] = offsets[static_cast<size_t>(e.shares)];
    } else {
      if (pad_) file.resize((file.size() + 3) & ~size_t{3}, 0);
      offsets[i] = static_cast<uint32_t>(file.size());
      file.insert(file.end(), e.body.begin(), e.body.end());
    }
    PutBe32(file, 132 + 12 * i, e.signature);
    PutBe32(file, 136 + 12 * i, offsets[i]);
    PutBe32(file, 140 + 12 * i, e.size);
  }
  PutBe32(file, 0, static_cast<uint32_t>(file.size()));
  return file;
}

IccFileView::IccFileView(Bytes file) : bytes(std::move(file)) {
  if (bytes.size() < 132) return;
  sizeField = GetBe32(bytes, 0);
  const uint64_t count = GetBe32(bytes, 128);
  if (132 + 12 * count > bytes.size()) return;
  for (uint64_t i = 0; i < count; ++i) {
    IccTagEntry e{GetBe32(bytes, 132 + 12 * i), GetBe32(bytes, 136 + 12 * i),
                  GetBe32(bytes, 140 + 12 * i)};
    if (uint64_t{e.offset} + e.size > bytes.size()) return;
    tags.push_back(e);
  }
  ok = true;
}

Bytes IccFileView::TagBytes(const IccTagEntry& entry) const {
  return Bytes(bytes.begin() + entry.offset, bytes.begin() + entry.offset + entry.size);
}

const IccTagEntry* IccFileView::Find(uint32_t signature) const {
  for (const IccTagEntry& e : tags) {
    if (e.signature == signature) return &e;
  }
  return nullptr;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orx-profile-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary directory";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

ProfileLocation FileLocation(const std::string& path) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.kind = ORX_LOCATION_FILE;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  std::strncpy(location.u.name, path.c_str(), sizeof location.u.name - 1);
  return location;
}

FileCallLog::FileCallLog(const ContextCallbacks& inner, bool diskDelete)
    : inner_(inner), diskDelete_(diskDelete) {
  if (inner_.openFile == nullptr) inner_.openFile = &DefaultOpenFile;
  if (inner_.closeFile == nullptr) inner_.closeFile = &DefaultCloseFile;
  if (inner_.deleteFile == nullptr) inner_.deleteFile = &DefaultDeleteFile;
  if (inner_.readFile == nullptr) inner_.readFile = &DefaultReadFile;
  if (inner_.writeFile == nullptr) inner_.writeFile = &DefaultWriteFile;
  if (inner_.seekFile == nullptr) inner_.seekFile = &DefaultSeekFile;
  if (inner_.tellFile == nullptr) inner_.tellFile = &DefaultTellFile;
}

ContextCallbacks FileCallLog::Callbacks() {
  ContextCallbacks c{};
  c.fileUserData = this;
  c.openFile = &Open;
  c.closeFile = &Close;
  c.deleteFile = &Delete;
  c.readFile = &Read;
  c.writeFile = &Write;
  c.seekFile = &Seek;
  c.tellFile = &Tell;
  return c;
}

namespace {
std::string NameOf(const ProfileLocation* location) {
  if (location == nullptr) return "(null)";
  const void* end = std::memchr(location->u.name, '\0', sizeof location->u.name);
  return end == nullptr ? "(unterminated)" : std::string(location->u.name);
}
}  // namespace

void* FileCallLog::Open(Context* c, void* self, ProfileLocation* location, const char* mode) {
  auto* log = static_cast<FileCallLog*>(self);
  log->calls.push_back(std::string("open ") + (mode != nullptr ? mode : "?") + " " +
                       NameOf(location));
  return log->inner_.openFile(c, log->inner_.fileUserData, location, mode);
}

int32_t FileCallLog::Close(Context* c, void* self, void* stream) {
  auto* log = static_cast<FileCallLog*>(self);
  log->calls.push_back("close");
  return log->inner_.closeFile(c, log->inner_.fileUserData, stream);
}

int32_t FileCallLog::Delete(Context* c, void* self, ProfileLocation* location) {
  auto* log = static_cast<FileCallLog*>(self);
  log->calls.push_back("delete " + NameOf(location));
  if (log->diskDelete_ && location != nullptr) {
    char path[platform::kNameFieldSize];
    std::error_code error;
    if (platform::OsPathFromNameField(location->u.name, sizeof location->u.name, path) &&
        std::filesystem::exists(path, error)) {
      return DefaultDeleteFile(c, nullptr, location);
    }
  }
  return log->inner_.deleteFile(c, log->inner_.fileUserData, location);
}

uint32_t FileCallLog::Read(Context* c, void* self, void* buffer, uint32_t size, uint32_t count,
                           void* stream) {
  auto* log = static_cast<FileCallLog*>(self);
  log->calls.push_back("read");
  return log->inner_.readFile(c, log->inner_.fileUserData, buffer, size, count, stream);
}

uint32_t FileCallLog::Write(Context* c, void* self, const void* buffer, uint32_t size,
                            uint32_t count, void* stream) {
  auto* log = static_cast<FileCallLog*>(self);
  log->calls.push_back("write");
  return log->inner_.writeFile(c, log->inner_.fileUserData, buffer, size, count, stream);
}

int32_t FileCallLog::Seek(Context* c, void* self, void* stream, int32_t offset, int32_t origin) {
  auto* log = static_cast<FileCallLog*>(self);
  log->calls.push_back("seek");
  return log->inner_.seekFile(c, log->inner_.fileUserData, stream, offset, origin);
}

int32_t FileCallLog::Tell(Context* c, void* self, void* stream) {
  auto* log = static_cast<FileCallLog*>(self);
  log->calls.push_back("tell");
  return log->inner_.tellFile(c, log->inner_.fileUserData, stream);
}

}  // namespace orx::test
