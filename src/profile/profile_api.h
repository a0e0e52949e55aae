/* Public records of the profile store. Included by frame/library_api.h. */
#ifndef ORX_PROFILE_PROFILE_API_H
#define ORX_PROFILE_PROFILE_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Location kinds. */
enum {
  ORX_LOCATION_FILE = 0,
  ORX_LOCATION_MEMORY = 1,
  ORX_LOCATION_MONITOR = 3,
  ORX_LOCATION_MEMORY_ALT = 4,
  ORX_LOCATION_PROFILE_RECORD = 5,
  ORX_LOCATION_FILE_ALT = 6
};

/* Access modes. */
enum { ORX_MODE_READ_ONLY = 1, ORX_MODE_CREATE = 2, ORX_MODE_READ_WRITE = 3 };

/* The record by which a caller names a profile: 352 bytes in every build. For file kinds the
 * name field holds a NUL-terminated name; for the other kinds its first bytes hold an address. */
struct ProfileLocation {
  uint32_t recordVersion; /* at most 0x02000000 */
  uint32_t kind;
  uint32_t nativeOrder;   /* non-zero: a memory image is already in native byte order */
  uint32_t accessMode;    /* set only in the copy an open profile keeps */
  union {
    char name[256];
    const void* address;
  } u;
  uint32_t callerInterfaceVersion;
  uint8_t reserved[76];
};

#ifdef __cplusplus
}
#endif

#endif /* ORX_PROFILE_PROFILE_API_H */
