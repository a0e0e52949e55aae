// Stand-ins for the few Windows services the profile store calls directly: the system
// directory, the version word and temporary file names. Names handed in and out keep their
// Windows form ('\' separators); only the name that reaches the operating system is turned
// into a native path (os_path.h).
#ifndef ORX_PLATFORM_SYSTEM_SERVICES_H
#define ORX_PLATFORM_SYSTEM_SERVICES_H

#include <cstdint>

#include "platform/os_path.h"

namespace orx::platform {

// The colour directory of the freedesktop convention, used where no Windows system
// directory exists.
inline constexpr char kNativeColorDirectory[] = "/usr/share/color/icc/";

// As Windows: copies the system directory with its NUL and returns its length; when the
// buffer of `size` bytes is too small, writes nothing and returns the size needed. 0 when
// there is no system directory, which is the case on this platform unless a test sets one.
uint32_t GetSystemDirectoryA(char* buffer, uint32_t size);

// As Windows: the low byte is the major version, the next the minor, bit 31 set outside the
// NT family.
uint32_t GetVersion();

// As Windows with a 256-byte output field: builds "<path>\<prefix><hex>.TMP" and, for unique
// number 0, picks the number itself and creates an empty file of that name exclusively. When
// the directory does not take the file (only root may write the system colour directory
// here), the file is made in the user's ICC directory instead: $XDG_DATA_HOME/icc/, by
// default ~/.local/share/icc/, created when missing. Returns the unique number used, 0 on
// failure (nothing written to out). path may be out.
uint32_t GetTempFileNameA(const char* path, const char* prefix, uint32_t unique,
                          char (&out)[kNameFieldSize]);

// Test hooks: a system directory (null: none) and a version word for the stand-ins above.
void SetSystemForTesting(const char* systemDirectory, uint32_t version);
void ResetSystemForTesting();

}  // namespace orx::platform

#endif  // ORX_PLATFORM_SYSTEM_SERVICES_H
