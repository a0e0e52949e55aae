// Turns a library-side file name (Windows form, '\' separators) into a name for the
// operating system. This is the one place where '\' becomes '/'.
#ifndef ORX_PLATFORM_OS_PATH_H
#define ORX_PLATFORM_OS_PATH_H

#include <cstddef>

namespace orx::platform {

constexpr size_t kNameFieldSize = 256;

// Reads a name field of fieldSize bytes as a C string. False when the field holds no NUL
// within its bytes (it is never read past) or is empty; otherwise out holds the OS name.
bool OsPathFromNameField(const char* field, size_t fieldSize, char (&out)[kNameFieldSize]);

}  // namespace orx::platform

#endif  // ORX_PLATFORM_OS_PATH_H
