/*
 * Gives the library a context whose memory comes from malloc under a size ceiling and whose file
 * callbacks work on bytes in memory. FuzzContext builds it on first use and returns the same one
 * afterwards. SetInput must come before an input's files are opened: it points the shared gFiles
 * at the caller's bytes and drops the previous save. Open hands out a Stream holding a position
 * and a choice of buffer, and the other stream callbacks look the bytes up in gFiles at each call.
 * Among the file callbacks only Delete reaches the disk, for placeholders.
 */
#include "memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/system_services.h"
#include "profile_readers.h"

namespace orx::fuzz {
namespace {

// A request for zero bytes gets one byte, so null means refusal or exhaustion and not an empty
// block.
void* Allocate(void*, uint32_t size) {
  return size <= kLargestBlock ? std::malloc(size == 0 ? 1 : size) : nullptr;
}
// A zero size becomes one here because realloc with zero may free the block. When the ceiling
// refuses a request, the old block stays valid and still belongs to the caller.
void* Reallocate(void*, void* block, uint32_t size) {
  return size <= kLargestBlock ? std::realloc(block, size == 0 ? 1 : size) : nullptr;
}
void Free(void*, void* block) { std::free(block); }

// The state behind all streams. The input is borrowed, not copied; saved is kept apart from
// savedBytes so that an empty saved file still counts as existing.
struct Files {
  std::string colorDirectory;  // with its trailing slash
  const uint8_t* input = nullptr;
  size_t inputSize = 0;
  bool saved = false;
  std::vector<uint8_t> savedBytes;
};
Files gFiles;

struct Stream {
  bool writes;  // the saved file, opened "wb"
  bool saved;   // reads the saved file rather than the input
  size_t position;
};

const uint8_t* StreamData(const Stream& s) {
  return s.saved ? gFiles.savedBytes.data() : gFiles.input;
}
size_t StreamSize(const Stream& s) { return s.saved ? gFiles.savedBytes.size() : gFiles.inputSize; }

void* Open(Context*, void*, ProfileLocation* location, const char* mode) {
  const bool writes = std::strcmp(mode, "wb") == 0;
  if (std::strcmp(location->u.name, kSavedName) == 0) {
    // Opening for writing truncates at once, so the previous save is gone even if nothing is
    // written afterwards.
    if (writes) {
      gFiles.saved = true;
      gFiles.savedBytes.clear();
    } else if (!gFiles.saved || std::strcmp(mode, "rb") != 0) {
      return nullptr;
    }
    return new Stream{writes, true, 0};
  }
  if (writes || std::strcmp(location->u.name, kInputName) != 0) return nullptr;
  return new Stream{false, false, 0};
}
int32_t Close(Context*, void*, void* stream) {
  delete static_cast<Stream*>(stream);
  return 0;
}
// Template profiles (a link starts as one) take a placeholder name in the colour directory,
// made on disk, and remove it through this callback.
bool DeletePlaceholder(const char* name) {
  // The length is capped at the size of the name field, so a name that fills it without a
  // terminator is not read past its end.
  std::string path(name, strnlen(name, sizeof ProfileLocation{}.u.name));
  for (char& ch : path) ch = ch == '\\' ? '/' : ch;
  const std::string& dir = gFiles.colorDirectory;
  // Only a direct child of the colour directory may be unlinked: the path must start with it and
  // have no further slash.
  if (dir.empty() || path.compare(0, dir.size(), dir) != 0 ||
      path.find('/', dir.size()) != std::string::npos) {
    return false;
  }
  return unlink(path.c_str()) == 0;
}

int32_t Delete(Context*, void*, ProfileLocation* location) {
  if (DeletePlaceholder(location->u.name)) return 0;
  if (std::strcmp(location->u.name, kSavedName) != 0 || !gFiles.saved) return -1;
  gFiles.saved = false;
  gFiles.savedBytes.clear();
  return 0;
}
uint32_t Read(Context*, void*, void* buffer, uint32_t size, uint32_t count, void* stream) {
  auto* s = static_cast<Stream*>(stream);
  const size_t total = StreamSize(*s);
  if (s->writes || size == 0 || s->position > total) return 0;
  // Only whole items are delivered: with 6 bytes left, a request for 3 items of 4 bytes copies 4
  // bytes and returns 1.
  const uint64_t items = std::min<uint64_t>(count, (total - s->position) / size);
  std::memcpy(buffer, StreamData(*s) + s->position, static_cast<size_t>(items * size));
  s->position += static_cast<size_t>(items * size);
  return static_cast<uint32_t>(items);
}
uint32_t Write(Context*, void*, const void* buffer, uint32_t size, uint32_t count, void* stream) {
  auto* s = static_cast<Stream*>(stream);
  if (!s->writes) return 0;
  const uint64_t bytes = uint64_t{size} * count;
  if (bytes > kLargestBlock) return 0;
  std::vector<uint8_t>& file = gFiles.savedBytes;
  // Writing beyond the end fills the gap with zeros: 4 bytes at position 6 of a 3-byte file make
  // it 10 bytes long. Writing inside the file overwrites without shortening it.
  if (file.size() < s->position + bytes) file.resize(s->position + bytes);
  if (bytes != 0) std::memcpy(file.data() + s->position, buffer, static_cast<size_t>(bytes));
  s->position += static_cast<size_t>(bytes);
  return count;
}
int32_t Seek(Context*, void*, void* stream, int32_t offset, int32_t origin) {
  auto* s = static_cast<Stream*>(stream);
  const int64_t base = origin == SEEK_SET   ? 0
                       : origin == SEEK_CUR ? static_cast<int64_t>(s->position)
                                            : static_cast<int64_t>(StreamSize(*s));
  // Positions before the start are refused, but those past the end are accepted; Read then returns
  // nothing and Write extends the file.
  if (base + offset < 0) return -1;
  s->position = static_cast<size_t>(base + offset);
  return 0;
}
int32_t Tell(Context*, void*, void* stream) {
  return static_cast<int32_t>(static_cast<Stream*>(stream)->position);
}

}  // namespace

Context* FuzzContext() {
  static Context* context = [] {
    // A colour directory of the fuzzers' own, so that placeholders never reach the system's;
    // the version word names the family whose colour directory is <system>/color/. The
    // workers share it (each placeholder name is taken exclusively) and leave it behind
    // empty, as workers stopped at the end of a run cannot remove it.
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") +
                            "/orx-fuzz-system";
    const std::string color = dir + "/color";
    for (const std::string& d : {dir, color}) {
      if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) std::abort();
    }
    gFiles.colorDirectory = color + "/";
    platform::SetSystemForTesting(dir.c_str(), 0x80000004u);
    const ContextCallbacks callbacks{nullptr, Allocate, Reallocate, Free, nullptr,
                                     Open,    Close,    Delete,     Read, Write, Seek, Tell};
    const uint32_t version = ORX_INTERFACE_VERSION;
    Context* made = nullptr;
    if (ORX_Initialize(&version, &callbacks, &made) != ORX_OK) std::abort();
    return made;
  }();
  return context;
}

// Keeps the pointer, so the caller's bytes must stay alive while streams on the input are read.
void SetInput(const uint8_t* data, size_t size) {
  gFiles.input = data;
  gFiles.inputSize = size;
  gFiles.saved = false;
  gFiles.savedBytes.clear();
}

const std::vector<uint8_t>* SavedFile() { return gFiles.saved ? &gFiles.savedBytes : nullptr; }

// The record starts zeroed and the copy stops one short of the field, so a long name is cut but
// still terminated.
ProfileLocation FileLocation(const char* name, uint32_t kind) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.kind = kind;
  std::strncpy(location.u.name, name, sizeof location.u.name - 1);
  return location;
}

}  // namespace orx::fuzz
