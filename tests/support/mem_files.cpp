/*
 * Implements the library's file callbacks over a map from names to byte buffers, and can make a
 * chosen call fail. Each callback receives the MemFiles object as its user data and first lets
 * Fail count the call, except that Close does so last. Streams hold a file name and a position
 * instead of a buffer pointer, so several streams can see the same contents. The object owns its
 * streams and must outlive any context that uses its callbacks.
 */
#include "mem_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/profile_files.h"

namespace orx::test {

MemFiles::~MemFiles() {
  // Frees streams that were never closed, so a test that leaves some open doesn't leak them.
  for (Stream* s : streams_) delete s;
}

void MemFiles::FailCall(Call call, uint64_t n) {
  // The relative n becomes an absolute call number: after 3 reads, n = 2 stores 5, so the next
  // read succeeds and the one after it fails.
  failAt_[call] = n == 0 ? 0 : counts_[call] + n;
  triggered_ = false;
}

void MemFiles::ClearFailures() {
  for (uint64_t& f : failAt_) f = 0;
  triggered_ = false;
}

bool MemFiles::Fail(Call call) {
  ++counts_[call];
  // The counter has already moved on, so equality holds for one call only and later calls succeed
  // again.
  if (failAt_[call] != 0 && counts_[call] == failAt_[call]) {
    triggered_ = true;
    return true;
  }
  return false;
}

bool MemFiles::Serves(const ProfileLocation* location) const {
  // The NUL must lie within the name field, because callers then build a string from it with no
  // length limit.
  return location != nullptr &&
         std::find(kinds_.begin(), kinds_.end(), location->kind) != kinds_.end() &&
         std::memchr(location->u.name, '\0', sizeof location->u.name) != nullptr;
}

struct MemFiles::Calls {
  static void* Open(Context*, void* self, ProfileLocation* location, const char* mode) {
    auto* m = static_cast<MemFiles*>(self);
    if (m->Fail(kOpen) || !m->Serves(location) || mode == nullptr) return nullptr;
    const std::string name(location->u.name);
    const std::string how(mode);
    // This lookup comes before "wb" may add the name, so it tells whether the file existed
    // beforehand; only the other modes depend on that.
    auto it = m->files.find(name);
    auto* s = new Stream{name};
    if (how == "rb") {
      s->readable = true;
    } else if (how == "wb") {
      s->writable = true;
      m->files[name].clear();
    } else if (how == "rb+") {
      s->readable = s->writable = true;
    } else {
      ADD_FAILURE() << "unexpected open mode " << how;
    }
    if (how != "wb" && it == m->files.end()) {
      delete s;
      return nullptr;
    }
    m->streams_.push_back(s);
    ++m->open_;
    return s;
  }

  static int32_t Close(Context*, void* self, void* stream) {
    auto* m = static_cast<MemFiles*>(self);
    // The pointer is only compared until it is found in the list, so an unknown stream is reported
    // without being dereferenced.
    auto it = std::find(m->streams_.begin(), m->streams_.end(), static_cast<Stream*>(stream));
    if (it == m->streams_.end()) {
      ADD_FAILURE() << "close of a stream that is not open";
      return -1;
    }
    // The stream is gone even when the close reports failure, as with fclose.
    delete *it;
    m->streams_.erase(it);
    --m->open_;
    return m->Fail(kClose) ? -1 : 0;
  }

  static int32_t Delete(Context*, void* self, ProfileLocation* location) {
    auto* m = static_cast<MemFiles*>(self);
    if (m->Fail(kDelete) || !m->Serves(location)) return -1;
    return m->files.erase(std::string(location->u.name)) == 1 ? 0 : -1;
  }

  static uint32_t Read(Context*, void* self, void* buffer, uint32_t size, uint32_t count,
                       void* stream) {
    auto* m = static_cast<MemFiles*>(self);
    auto* s = static_cast<Stream*>(stream);
    if (m->Fail(kRead) || s == nullptr || !s->readable || size == 0) return 0;
    const std::vector<uint8_t>& data = m->files[s->name];
    const uint64_t available = s->position < data.size() ? data.size() - s->position : 0;
    // Only whole items are read, as with fread: with 10 bytes left, size 4 and count 5 give 2
    // items and advance the position by 8. The size check above also prevents a division by zero
    // here.
    const uint64_t items = std::min<uint64_t>(count, available / size);
    std::memcpy(buffer, data.data() + s->position, items * size);
    s->position += items * size;
    return static_cast<uint32_t>(items);
  }

  static uint32_t Write(Context*, void* self, const void* buffer, uint32_t size,
                        uint32_t count, void* stream) {
    auto* m = static_cast<MemFiles*>(self);
    auto* s = static_cast<Stream*>(stream);
    if (m->Fail(kWrite) || s == nullptr || !s->writable) return 0;
    std::vector<uint8_t>& data = m->files[s->name];
    // Widened before multiplying, since the product of two 32-bit values may not fit in 32 bits.
    const uint64_t bytes = static_cast<uint64_t>(size) * count;
    // Writing beyond the end fills the gap with zeros: 4 bytes at position 12 of a 10-byte file
    // make it 16 bytes long, with bytes 10 and 11 zero.
    if (data.size() < s->position + bytes) data.resize(s->position + bytes);
    std::memcpy(data.data() + s->position, buffer, bytes);
    s->position += bytes;
    return count;
  }

  static int32_t Seek(Context*, void* self, void* stream, int32_t offset, int32_t origin) {
    auto* m = static_cast<MemFiles*>(self);
    auto* s = static_cast<Stream*>(stream);
    if (m->Fail(kSeek) || s == nullptr) return -1;
    const int64_t base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<int64_t>(s->position)
                                              : static_cast<int64_t>(m->files[s->name].size());
    const int64_t target = base + offset;
    // A target before the start is refused and the position stays as it was; a target beyond the
    // end is accepted.
    if (target < 0) return -1;
    s->position = static_cast<uint64_t>(target);
    return 0;
  }

  static int32_t Tell(Context*, void* self, void* stream) {
    auto* m = static_cast<MemFiles*>(self);
    auto* s = static_cast<Stream*>(stream);
    if (m->Fail(kTell) || s == nullptr) return -1;
    return static_cast<int32_t>(s->position);
  }
};

ContextCallbacks MemFiles::Callbacks() { return FileCallbacksOf<Calls>(this); }

ProfileLocation MemFiles::Location(const std::string& name, uint32_t kind) {
  return FileLocation(name, kind);
}

}  // namespace orx::test
