/*
 * Runs a directory scan whose whole state is the caller's record. The first call splits the
 * pattern into directory and name, opens the stream and returns the first match; later calls read
 * on from there. Running out of matches does not close the stream, so a scan that started must end
 * with FindClose.
 */
#include "platform/find_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>

namespace orx::platform {

namespace {

bool Matches(const char* pattern, const char* name) {
  // "*.*" and "*" match every name, dotless ones included, as on the platform being stood in for.
  if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return true;
  // Without flags, case counts and a wildcard also matches a leading dot.
  return fnmatch(pattern, name, 0) == 0;
}

bool NextMatch(FindState* state, FindData* found) {
  DIR* dir = static_cast<DIR*>(state->dir);
  while (dirent* entry = readdir(dir)) {
    if (!Matches(state->namePattern, entry->d_name)) continue;
    const size_t length = std::strlen(entry->d_name);
    // A name too long for the field is skipped, not cut, since a cut name would open nothing or
    // another file.
    if (length >= sizeof found->fileName) continue;
    std::memcpy(found->fileName, entry->d_name, length + 1);
    struct stat info {};
    // Flags of 0 follow symbolic links, so a link to a directory counts as one; a failed lookup
    // reports a normal file.
    const bool isDirectory =
        fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    found->attributes = isDirectory ? kFileAttributeDirectory : kFileAttributeNormal;
    return true;
  }
  return false;
}

}  // namespace

FindHandle FindFirstFileA(const char* pattern, FindData* found, FindState* state) {
  if (pattern == nullptr || found == nullptr || state == nullptr) return kInvalidFindHandle;
  char osPattern[kNameFieldSize];
  if (!OsPathFromNameField(pattern, std::strlen(pattern) + 1, osPattern)) {
    return kInvalidFindHandle;
  }
  // The directory part, "./" without one; both parts are shorter than the pattern.
  char directory[kNameFieldSize] = "./";
  const char* slash = std::strrchr(osPattern, '/');
  const char* name = osPattern;
  if (slash != nullptr) {
    const size_t length = static_cast<size_t>(slash - osPattern) + 1;
    std::memcpy(directory, osPattern, length);
    directory[length] = '\0';
    name = slash + 1;
  }
  std::strcpy(state->namePattern, name);
  DIR* dir = opendir(directory);
  if (dir == nullptr) return kInvalidFindHandle;
  state->dir = dir;
  if (!NextMatch(state, found)) {
    // The caller receives no handle here, so the stream has to be closed now.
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
  closedir(static_cast<DIR*>(handle->dir));
  handle->dir = nullptr;
  return true;
}

}  // namespace orx::platform
