// Directory scan in the shape of the Windows FindFirstFile family: a pattern of a directory
// followed by a file-name pattern ("*.*" matches every name), entries in the order the
// directory lists them, "." and ".." included. The scan's state lives in a record the caller
// provides, so the scan allocates nothing.
#ifndef ORX_PLATFORM_FIND_FILES_H
#define ORX_PLATFORM_FIND_FILES_H

#include <cstdint>

#include "platform/os_path.h"

namespace orx::platform {

constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

struct FindData {
  uint32_t attributes;
  char fileName[260];
};

struct FindState {
  void* dir;                          // the open directory stream
  char namePattern[kNameFieldSize];  // the file-name part of the pattern
};
using FindHandle = FindState*;
inline FindHandle const kInvalidFindHandle = nullptr;

// The first entry matching pattern, with the scan kept in *state, which must outlive the
// handle; kInvalidFindHandle when the directory cannot be read or nothing matches.
FindHandle FindFirstFileA(const char* pattern, FindData* found, FindState* state);
// The next matching entry; false when there is none.
bool FindNextFileA(FindHandle handle, FindData* found);
bool FindClose(FindHandle handle);

}  // namespace orx::platform

#endif  // ORX_PLATFORM_FIND_FILES_H
