// Test-side ICC files: a builder of big-endian profile images, an independent reader of
// saved files, the installed real profiles, temporary directories and a logging layer over
// file callbacks.
#ifndef ORX_TESTS_SUPPORT_PROFILE_FILES_H
#define ORX_TESTS_SUPPORT_PROFILE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame/library_api.h"
#include "support/icc_builder.h"

namespace orx::test {

constexpr uint32_t Sig4(const char (&s)[5]) {
  return (uint32_t{static_cast<uint8_t>(s[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(s[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[2])} << 8) | uint32_t{static_cast<uint8_t>(s[3])};
}

// The same for a name known only at run time (four characters).
inline uint32_t SigOf(const char* s) {
  return (uint32_t{static_cast<uint8_t>(s[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(s[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[2])} << 8) | uint32_t{static_cast<uint8_t>(s[3])};
}

uint32_t GetBe32(const Bytes& bytes, uint64_t offset);
uint16_t GetBe16(const Bytes& bytes, uint64_t offset);
void PutBe32(Bytes& bytes, uint64_t offset, uint32_t value);
void AppendBe32(Bytes& bytes, uint32_t value);
void AppendBe16(Bytes& bytes, uint16_t value);
// Native-order words, as tag bodies are held in memory.
uint32_t GetNative32(const uint8_t* at);
void AppendNative32(Bytes& bytes, uint32_t value);

// File-order bodies of a few tag types.
Bytes XyzBody(int32_t x, int32_t y, int32_t z);

// A profile image in file order: the header, the table in the order tags were added, each
// body behind the previous one (padded to 4 bytes unless unaligned()).
class IccFileBuilder {
 public:
  IccFileBuilder();
  IccFileBuilder& HeaderWord(uint32_t offset, uint32_t value);
  IccFileBuilder& Tag(uint32_t signature, Bytes body);
  // An entry with the offset of an earlier tag and the given size (its size by default).
  IccFileBuilder& SharedTag(uint32_t signature, uint32_t earlierSignature, int64_t size = -1);
  IccFileBuilder& Unaligned() {
    pad_ = false;
    return *this;
  }
  Bytes Build() const;

 private:
  struct Entry {
    uint32_t signature;
    Bytes body;
    int shares;  // index of the earlier entry, -1 for a body of its own
    uint32_t size;
  };
  Bytes header_;
  std::vector<Entry> entries_;
  bool pad_ = true;
};

// An ICC file read as bytes, without the library.
struct IccTagEntry {
  uint32_t signature;
  uint32_t offset;
  uint32_t size;
};
struct IccFileView {
  explicit IccFileView(Bytes file);
  bool ok = false;  // header, table and every entry fit the file
  Bytes bytes;
  uint32_t sizeField = 0;
  std::vector<IccTagEntry> tags;
  Bytes TagBytes(const IccTagEntry& entry) const;
  const IccTagEntry* Find(uint32_t signature) const;
};

bool WriteFileBytes(const std::string& path, const Bytes& bytes);

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file location naming a path; the name is truncated to fit the field.
ProfileLocation FileLocation(const std::string& path);

// File callbacks that log each call ("open rb <name>", "close", "delete <name>", "read",
// "write", "seek", "tell") and forward it to inner callbacks. With diskDelete, a location
// that names a file on disk is deleted there (template placeholders are real files even where
// the profiles live in memory). Memory callbacks stay null.
class FileCallLog {
 public:
  explicit FileCallLog(const ContextCallbacks& inner, bool diskDelete = false);
  FileCallLog(const FileCallLog&) = delete;
  FileCallLog& operator=(const FileCallLog&) = delete;
  ContextCallbacks Callbacks();
  std::vector<std::string> calls;

 private:
  static void* Open(Context*, void* self, ProfileLocation* location, const char* mode);
  static int32_t Close(Context*, void* self, void* stream);
  static int32_t Delete(Context*, void* self, ProfileLocation* location);
  static uint32_t Read(Context*, void* self, void* buffer, uint32_t size, uint32_t count,
                       void* stream);
  static uint32_t Write(Context*, void* self, const void* buffer, uint32_t size, uint32_t count,
                        void* stream);
  static int32_t Seek(Context*, void* self, void* stream, int32_t offset, int32_t origin);
  static int32_t Tell(Context*, void* self, void* stream);
  ContextCallbacks inner_;
  bool diskDelete_;
};

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_PROFILE_FILES_H
