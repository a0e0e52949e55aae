// Directory scan in the shape of the Windows FindFirstFile family: a pattern of a directory
// followed by a file-name pattern ("*.*" matches every name), entries in the order the
// directory lists them, "." and ".." included.
#ifndef ORX_PLATFORM_FIND_FILES_H
#define ORX_PLATFORM_FIND_FILES_H

#include <cstdint>

namespace orx::platform {

constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

struct FindData {
  uint32_t attributes;
  char fileName[260];
};

struct FindState;
using FindHandle = FindState*;
inline FindHandle const kInvalidFindHandle = nullptr;

// The first entry matching pattern, or kInvalidFindHandle when the directory cannot be read
// or nothing matches.
FindHandle FindFirstFileA(const char* pattern, FindData* found);
// The next matching entry; false when there is none.
bool FindNextFileA(FindHandle handle, FindData* found);
bool FindClose(FindHandle handle);

}  // namespace orx::platform

#endif  // ORX_PLATFORM_FIND_FILES_H
