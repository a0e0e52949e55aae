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

// The file callbacks that `Calls` holds as the static functions Open, Close, Delete, Read,
// Write, Seek and Tell, bound to `self`; memory callbacks null.
template <typename Calls>
ContextCallbacks FileCallbacksOf(void* self) {
  ContextCallbacks c{};
  c.fileUserData = self;
  c.openFile = &Calls::Open;
  c.closeFile = &Calls::Close;
  c.deleteFile = &Calls::Delete;
  c.readFile = &Calls::Read;
  c.writeFile = &Calls::Write;
  c.seekFile = &Calls::Seek;
  c.tellFile = &Calls::Tell;
  return c;
}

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

  struct Calls;  // the file callbacks

  uint64_t counts_[kCallCount] = {};
  uint64_t failAt_[kCallCount] = {};
  bool triggered_ = false;
  size_t open_ = 0;
  std::vector<uint32_t> kinds_{ORX_LOCATION_FILE, ORX_LOCATION_FILE_ALT};
  std::vector<Stream*> streams_;
};

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_MEM_FILES_H
