/*
 * Replaces a file by filling a temporary neighbour and renaming it over the target. Begin settles
 * the target and opens the temporary, Write may then run repeatedly, and Commit syncs, closes and
 * renames. The descriptor and the temporary name record what is still owned, and the destructor
 * closes and unlinks whatever they hold.
 */
#include "platform/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace orx::platform {
namespace {

constexpr char kTemporarySuffix[] = "~XXXX.tmp";
constexpr size_t kSuffixLength = sizeof kTemporarySuffix - 1;
constexpr uint32_t kNameAttempts = 16;

std::atomic<uint32_t> gNameCounter{0};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool FormatTemporaryName(const char* name, size_t length, uint32_t number, char* out, size_t size) {
  if (name == nullptr || out == nullptr || size <= kSuffixLength) return false;
  size_t component = length;
  while (component > 0 && !IsSeparator(name[component - 1])) --component;
  // Room is kept for nine suffix bytes and the NUL. With size 20, "dir/abcdefgh" keeps 10 bytes
  // and becomes "dir/abcdef" plus the suffix, 19 characters.
  size_t keep = std::min(length, size - 1 - kSuffixLength);
  if (keep <= component) return false;
  keep = std::min(keep, component + (static_cast<size_t>(NAME_MAX) - kSuffixLength));
  std::memcpy(out, name, keep);
  std::snprintf(out + keep, kSuffixLength + 1, "~%04X.tmp", number & 0xFFFFu);
  return true;
}

// Relaxed order is enough because just the counter's distinct values matter. The name uses 16
// bits, so clashes remain possible and Begin retries them.
uint32_t TemporaryNumber() {
  const uint32_t count = gNameCounter.fetch_add(1, std::memory_order_relaxed) + 1;
  return static_cast<uint32_t>(std::time(nullptr)) ^ (static_cast<uint32_t>(getpid()) << 4) ^
         (count * 0x9E37u);
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) close(fd_);
  if (temporary_[0] != '\0') unlink(temporary_);
}

bool FileReplacement::Begin(const char* path) {
  if (path == nullptr || fd_ >= 0 || temporary_[0] != '\0') return false;
  const size_t length = strnlen(path, sizeof target_);
  // A length equal to the array size means no NUL was found in range.
  if (length == 0 || length == sizeof target_) return false;
  struct stat info {};
  if (lstat(path, &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      // Written through: the link is the caller's arrangement, the file behind it the profile.
      if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
      // Resolving the link puts the temporary beside the real file and makes the rename replace
      // that file, not the link.
      if (realpath(path, target_) == nullptr) return false;
    } else if (S_ISREG(info.st_mode)) {
      std::memcpy(target_, path, length + 1);
    } else {
      return false;
    }
  } else if (errno == ENOENT) {
    std::memcpy(target_, path, length + 1);
  } else {
    return false;
  }
  // Beside the target, so that the rename stays within one file system. Mode 0666 under the
  // umask, as a file created by fopen gets.
  for (uint32_t attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!FormatTemporaryName(target_, std::strlen(target_), TemporaryNumber(), temporary_,
                             sizeof temporary_)) {
      break;
    }
    fd_ = open(temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  // After EEXIST the name belongs to someone else's file; left in place, it would make the
  // destructor unlink that file.
  temporary_[0] = '\0';
  return false;
}

bool FileReplacement::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    // A short write is no failure: the loop continues with the remaining bytes.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool FileReplacement::Commit() {
  if (fd_ < 0) return false;
  // On the disk before the rename: after a crash the name holds the old file or the new one.
  const bool synced = fsync(fd_) == 0;
  const bool closed = close(fd_) == 0;
  // Cleared even when close fails, so the destructor cannot close a reused descriptor number.
  fd_ = -1;
  // On failure the temporary name stays set, which lets the destructor remove the file.
  if (!synced || !closed || rename(temporary_, target_) != 0) return false;
  temporary_[0] = '\0';
  return true;
}

bool RemoveFile(const char* path) {
  // lstat examines the link itself, so a dangling link can be removed too.
  struct stat info {};
  if (path == nullptr || lstat(path, &info) != 0) return false;
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return false;
  return unlink(path) == 0;
}

}  // namespace orx::platform
