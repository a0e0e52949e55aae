#include "platform/system_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace orx::platform {
namespace {

// Windows 10 on the NT family; only read once a test sets a system directory.
constexpr uint32_t kDefaultVersion = 0x0000000Au;

struct SystemState {
  bool hasDirectory = false;
  char directory[1024] = {};  // longer than any buffer the library passes
  size_t length = 0;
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

// Creates every missing directory of an OS path that ends in '/'; false when one cannot be
// made. The user's data directories are private to the user.
bool MakeDirectories(char* path) {
  for (char* p = path + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    const bool made = mkdir(path, 0700) == 0 || errno == EEXIST;
    *p = '/';
    if (!made) return false;
  }
  return true;
}

// The user's ICC directory of the freedesktop convention: $XDG_DATA_HOME/icc/, by default
// ~/.local/share/icc/, created when missing. False when it cannot be named within the field
// or made.
bool UserIccDirectory(char (&out)[kNameFieldSize]) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  int length = -1;
  // A relative XDG_DATA_HOME is to be ignored.
  if (dataHome != nullptr && dataHome[0] == '/') {
    length = std::snprintf(out, sizeof out, "%s/icc/", dataHome);
  } else if (home != nullptr && home[0] == '/') {
    length = std::snprintf(out, sizeof out, "%s/.local/share/icc/", home);
  }
  if (length < 0 || static_cast<size_t>(length) >= sizeof out) return false;
  return MakeDirectories(out);
}

// Picks a free number and creates "<directory><prefix><hex>.TMP" exclusively. 0 with *error
// set when the directory does not take the file (EEXIST only when every number is taken).
uint32_t CreateUniqueName(const char* directory, size_t pathLength, const char* prefix,
                          char (&name)[kNameFieldSize], int* error) {
  *error = 0;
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
      return number;
    }
    *error = errno;
    if (errno != EEXIST) return 0;
  }
  return 0;
}

}  // namespace

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size) {
  const SystemState& state = State();
  if (!state.hasDirectory) return 0;
  const size_t length = state.length;
  if (buffer == nullptr || length + 1 > size) return static_cast<uint32_t>(length + 1);
  std::memcpy(buffer, state.directory, length + 1);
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
  int error = 0;
  uint32_t number = CreateUniqueName(directory, pathLength, prefix, name, &error);
  if (number == 0 && error != 0 && error != EEXIST) {
    // Where the directory does not take the file (only root may write the system colour
    // directory here), the user's own ICC directory stands in.
    char user[kNameFieldSize];
    if (!UserIccDirectory(user)) return 0;
    number = CreateUniqueName(user, std::strlen(user), prefix, name, &error);
  }
  if (number == 0) return 0;
  std::memcpy(out, name, std::strlen(name) + 1);
  return number;
}

void SetSystemForTesting(const char* systemDirectory, uint32_t version) {
  SystemState& state = State();
  state = SystemState{};
  state.hasDirectory = systemDirectory != nullptr;
  if (systemDirectory != nullptr) {
    state.length = strnlen(systemDirectory, sizeof state.directory - 1);
    std::memcpy(state.directory, systemDirectory, state.length);
  }
  state.version = version;
}

void ResetSystemForTesting() { State() = SystemState{}; }

}  // namespace orx::platform
