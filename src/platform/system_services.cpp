#include "platform/system_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace orx::platform {
namespace {

// Windows 10 on the NT family; only read once a test sets a system directory.
constexpr uint32_t kDefaultVersion = 0x0000000Au;

struct SystemState {
  bool hasDirectory = false;
  std::string directory;
  uint32_t version = kDefaultVersion;
};

SystemState& State() {
  static SystemState state;
  return state;
}

uint32_t gTempCounter = 0;

// Formats the Windows-form name; false when it does not fit the field with its NUL.
bool FormatTempName(const char* path, size_t pathLength, const char* prefix, uint32_t unique,
                    char (&name)[kNameFieldSize]) {
  const bool needsSeparator =
      pathLength != 0 && path[pathLength - 1] != '\\' && path[pathLength - 1] != '/';
  char tail[64];
  const int tailLength = std::snprintf(tail, sizeof tail, "%s%s%X.TMP", needsSeparator ? "\\" : "",
                                       prefix, unique & 0xFFFFu);
  if (tailLength < 0 || static_cast<size_t>(tailLength) >= sizeof tail) return false;
  if (pathLength + static_cast<size_t>(tailLength) + 1 > kNameFieldSize) return false;
  std::memcpy(name, path, pathLength);
  std::memcpy(name + pathLength, tail, static_cast<size_t>(tailLength) + 1);
  return true;
}

}  // namespace

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size) {
  const SystemState& state = State();
  if (!state.hasDirectory) return 0;
  const size_t length = state.directory.size();
  if (buffer == nullptr || length + 1 > size) return static_cast<uint32_t>(length + 1);
  std::memcpy(buffer, state.directory.c_str(), length + 1);
  return static_cast<uint32_t>(length);
}

uint32_t GetVersion() { return State().version; }

uint32_t GetTempFileNameA(const char* path, const char* prefix, uint32_t unique,
                          char (&out)[kNameFieldSize]) {
  if (path == nullptr || prefix == nullptr || std::strlen(prefix) > 16) return 0;
  const void* end = std::memchr(path, '\0', kNameFieldSize);
  if (end == nullptr) return 0;
  // Copied first: path and out may be the same field.
  const size_t pathLength = static_cast<size_t>(static_cast<const char*>(end) - path);
  char directory[kNameFieldSize];
  std::memcpy(directory, path, pathLength + 1);

  char name[kNameFieldSize];
  if (unique != 0) {
    if (!FormatTempName(directory, pathLength, prefix, unique, name)) return 0;
    std::memcpy(out, name, std::strlen(name) + 1);
    return unique & 0xFFFFu;
  }
  uint32_t start = static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(getpid()) ^
                   (++gTempCounter * 0x9E37u);
  for (uint32_t attempt = 0; attempt < 0x10000u; ++attempt) {
    const uint32_t number = (start + attempt) & 0xFFFFu;
    if (number == 0) continue;
    if (!FormatTempName(directory, pathLength, prefix, number, name)) return 0;
    char osPath[kNameFieldSize];
    if (!OsPathFromNameField(name, sizeof name, osPath)) return 0;
    const int fd = open(osPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      std::memcpy(out, name, std::strlen(name) + 1);
      return number;
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}

void SetSystemForTesting(const char* systemDirectory, uint32_t version) {
  SystemState& state = State();
  state.hasDirectory = systemDirectory != nullptr;
  state.directory = systemDirectory != nullptr ? systemDirectory : "";
  state.version = version;
}

void ResetSystemForTesting() { State() = SystemState{}; }

}  // namespace orx::platform
