#include "platform/find_files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/os_path.h"

namespace orx::platform {

struct FindState {
  DIR* dir;
  std::string directory;  // OS form, ending in '/'
  std::string namePattern;
};

namespace {

bool Matches(const std::string& pattern, const char* name) {
  // "*.*" and "*" match every name, dotless ones included, as on the platform being stood in for.
  if (pattern == "*.*" || pattern == "*") return true;
  return fnmatch(pattern.c_str(), name, 0) == 0;
}

bool NextMatch(FindState* state, FindData* found) {
  while (dirent* entry = readdir(state->dir)) {
    if (!Matches(state->namePattern, entry->d_name)) continue;
    const size_t length = std::strlen(entry->d_name);
    if (length >= sizeof found->fileName) continue;
    std::memcpy(found->fileName, entry->d_name, length + 1);
    struct stat info {};
    const std::string path = state->directory + entry->d_name;
    const bool isDirectory = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    found->attributes = isDirectory ? kFileAttributeDirectory : kFileAttributeNormal;
    return true;
  }
  return false;
}

}  // namespace

FindHandle FindFirstFileA(const char* pattern, FindData* found) {
  if (pattern == nullptr || found == nullptr) return kInvalidFindHandle;
  char osPattern[kNameFieldSize];
  if (!OsPathFromNameField(pattern, std::strlen(pattern) + 1, osPattern)) {
    return kInvalidFindHandle;
  }
  const std::string full(osPattern);
  const size_t slash = full.rfind('/');
  std::string directory = slash == std::string::npos ? "./" : full.substr(0, slash + 1);
  std::string namePattern = slash == std::string::npos ? full : full.substr(slash + 1);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return kInvalidFindHandle;
  auto* state = new (std::nothrow) FindState{dir, std::move(directory), std::move(namePattern)};
  if (state == nullptr) {
    closedir(dir);
    return kInvalidFindHandle;
  }
  if (!NextMatch(state, found)) {
    FindClose(state);
    return kInvalidFindHandle;
  }
  return state;
}

bool FindNextFileA(FindHandle handle, FindData* found) {
  if (handle == kInvalidFindHandle || found == nullptr) return false;
  return NextMatch(handle, found);
}

bool FindClose(FindHandle handle) {
  if (handle == kInvalidFindHandle) return false;
  closedir(handle->dir);
  delete handle;
  return true;
}

}  // namespace orx::platform
