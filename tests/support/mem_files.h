// In-memory file callbacks over a named set of byte buffers, with failure injection, so
// profile tests need no disk.
#ifndef ORX_TESTS_SUPPORT_MEM_FILES_H
#define ORX_TESTS_SUPPORT_MEM_FILES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/library_api.h"

namespace orx::test {

class MemFiles {
 public:
  enum Call { kOpen, kClose, kDelete, kRead, kWrite, kSeek, kTell, kCallCount };

  MemFiles() = default;
  MemFiles(const MemFiles&) = delete;
  MemFiles& operator=(const MemFiles&) = delete;
  ~MemFiles();

  std::map<std::string, std::vector<uint8_t>> files;

  // Fail the nth call of the given kind counted from now (1 = the next one); 0 fails none.
  void FailCall(Call call, uint64_t n);
  void ClearFailures();
  bool failureTriggered() const { return triggered_; }
  uint64_t calls(Call call) const { return counts_[call]; }
  size_t openStreams() const { return open_; }
  // Only locations of these kinds are served (by default 0 and 6).
  void ServeKinds(std::vector<uint32_t> kinds) { kinds_ = std::move(kinds); }

  // The file callbacks bound to this set; memory callbacks null.
  ContextCallbacks Callbacks();

  // A file location naming one of the buffers.
  static ProfileLocation Location(const std::string& name, uint32_t kind = ORX_LOCATION_FILE);

 private:
  struct Stream {
    std::string name;
    uint64_t position = 0;
    bool writable = false;
    bool readable = false;
  };
  bool Fail(Call call);
  bool Serves(const ProfileLocation* location) const;

  static void* Open(Context*, void* self, ProfileLocation* location, const char* mode);
  static int32_t Close(Context*, void* self, void* stream);
  static int32_t Delete(Context*, void* self, ProfileLocation* location);
  static uint32_t Read(Context*, void* self, void* buffer, uint32_t size, uint32_t count,
                       void* stream);
  static uint32_t Write(Context*, void* self, const void* buffer, uint32_t size, uint32_t count,
                        void* stream);
  static int32_t Seek(Context*, void* self, void* stream, int32_t offset, int32_t origin);
  static int32_t Tell(Context*, void* self, void* stream);

  uint64_t counts_[kCallCount] = {};
  uint64_t failAt_[kCallCount] = {};
  bool triggered_ = false;
  size_t open_ = 0;
  std::vector<uint32_t> kinds_{ORX_LOCATION_FILE, ORX_LOCATION_FILE_ALT};
  std::vector<Stream*> streams_;
};

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_MEM_FILES_H
