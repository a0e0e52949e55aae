/* Exported C interface of the Orx32P colour management library.
 *
 * Every operation exists in two forms: the underscore form (ORX_OpenProfile) takes the
 * caller's context first; the plain form (ORXOpenProfile) takes the same arguments without
 * it and works on the library's default context. This header compiles as C and as C++. */
#ifndef ORX_FRAME_LIBRARY_API_H
#define ORX_FRAME_LIBRARY_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(ORX_BUILDING_LIBRARY)
#define ORX_API __attribute__((visibility("default")))
#else
#define ORX_API
#endif

#ifdef __cplusplus
#define ORX_EXTERN_C_BEGIN extern "C" {
#define ORX_EXTERN_C_END }
#else
#define ORX_EXTERN_C_BEGIN
#define ORX_EXTERN_C_END
#endif

/* Argument list of the plain forms of the declared-only operations: any arguments at all. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L)
#define ORX_ANY_ARGUMENTS ...
#else
#define ORX_ANY_ARGUMENTS
#endif

ORX_EXTERN_C_BEGIN

typedef uint32_t OrxStatus;

/* The library's own interface version: major 3, minor 1. */
#define ORX_INTERFACE_VERSION 0x03010000u

/* Status codes. 0 is success; every failure is one of these decimal codes. */
enum {
  ORX_OK = 0,
  ORX_ERR_DEVICE_CLASS = 1010,          /* device class not supported by the operation */
  ORX_ERR_BAD_PROFILE = 1020,           /* malformed or inconsistent profile data */
  ORX_ERR_ACCESS_MODE = 1025,           /* not allowed in the profile's access mode */
  ORX_ERR_OPEN_MODE = 1027,             /* access mode other than 1, 2 or 3 */
  ORX_ERR_NO_PROFILE = 1030,            /* profile not named or not there */
  ORX_ERR_LOCATION_VERSION = 1032,      /* location record version above 0x02000000 */
  ORX_ERR_PROFILE_VERSION = 1035,       /* profile or private information version */
  ORX_ERR_XFORM_KIND = 1040,            /* wrong kind of transform for the call */
  ORX_ERR_CHECK_COUNT = 1060,           /* check bitmap pixel count differs */
  ORX_ERR_PIXMAP_MISMATCH = 1070,       /* pixmaps do not fit the transform or each other */
  ORX_ERR_COLOR_SPACE = 1080,           /* colour space without a channel count */
  ORX_ERR_OPERATION_INDEX = 1090,       /* private operation index out of range */
  ORX_ERR_BAD_ARGUMENT = 1100,          /* null pointer or value out of range */
  ORX_ERR_NO_MEMORY = 1105,             /* allocate callback returned null */
  ORX_ERR_REALLOC = 1110,               /* reallocate callback returned null */
  ORX_ERR_MISSING_DATA = 1115,          /* null profile, table, list, stage data or buffer */
  ORX_ERR_DIRECTION = 1120,             /* mapping direction not available for the class */
  ORX_ERR_FILE_IO = 1130,               /* file callback failed */
  ORX_ERR_TAG_NOT_FOUND = 1160,
  ORX_ERR_TAG_TYPE = 1165,              /* referenced tag of the wrong type */
  ORX_ERR_UNSUPPORTED_VARIANT = 1180,   /* variant, flags, element type, channels, direction */
  ORX_ERR_GRID_TOO_COARSE = 1190,       /* fewer than 3 grid-index bits */
  ORX_ERR_CANNOT_COMPLETE = 1200,       /* not possible on this data or in this state */
  ORX_ERR_NO_XFORM = 1220,              /* null transform or no stage data */
  ORX_ERR_MAPPING_COUNT = 1230,         /* 0 or more than 10 mappings, or a null mapping */
  ORX_ERR_LIST_FULL = 1240,             /* stage or element list full (35 entries) */
  ORX_ERR_NO_PROFILE_FOUND = 1260,
  ORX_ERR_SEQUENCE_NOT_FOUND = 1270,
  ORX_ERR_OPERATION_TYPE = 1280,        /* operation to cut from a tag is not type 2 or 6 */
  ORX_ERR_OPERATION_SUBTYPE = 1290,
  ORX_ERR_TAG_PRESENT = 1300,           /* target tag of a reference already present */
  ORX_ERR_PRIVATE_INFO_SIZE = 1400,
  ORX_ERR_INTERFACE_VERSION = 1410,     /* caller newer than the library */
  ORX_ERR_BUFFER_TOO_SMALL = 1420,
  ORX_ERR_NOT_SUPPORTED = 1430,         /* format, channels, space, curve or class; declared-only */
  ORX_ERR_TOO_SIMPLE = 1510,            /* pipeline cost below 3 */
  ORX_ERR_MAPPING_ABSENT = 1515,        /* preview or gamut-check mapping not present */
  ORX_ERR_COLOR_NAME = 1550,
  ORX_ERR_COLOR_INDEX = 1600,
  ORX_ERR_TAG_TOO_SHORT = 1650,
  ORX_ERR_SINGULAR_MATRIX = 1660,
  ORX_ERR_NO_CONTEXT = 1680,
  ORX_ERR_COLOR_LIST = 1690,            /* colour-list form of 1070 */
  ORX_ERR_RESERVED = 1740               /* reserved; reported as 0 where met */
};

typedef struct Context Context;
typedef struct ProfileLocation ProfileLocation;

/* Memory callbacks receive the context's memory user data; sizes are 32-bit. */
typedef void* (*OrxAllocFn)(void* memoryUserData, uint32_t size);
typedef void* (*OrxReallocFn)(void* memoryUserData, void* block, uint32_t size);
typedef void (*OrxFreeFn)(void* memoryUserData, void* block);

/* File callbacks receive the context and its file user data. */
typedef void* (*OrxOpenFileFn)(Context* context, void* fileUserData, ProfileLocation* location,
                               const char* mode);
typedef int32_t (*OrxCloseFileFn)(Context* context, void* fileUserData, void* stream);
typedef int32_t (*OrxDeleteFileFn)(Context* context, void* fileUserData, ProfileLocation* location);
typedef uint32_t (*OrxReadFileFn)(Context* context, void* fileUserData, void* buffer,
                                  uint32_t itemSize, uint32_t itemCount, void* stream);
typedef uint32_t (*OrxWriteFileFn)(Context* context, void* fileUserData, const void* buffer,
                                   uint32_t itemSize, uint32_t itemCount, void* stream);
typedef int32_t (*OrxSeekFileFn)(Context* context, void* fileUserData, void* stream,
                                 int32_t offset, int32_t origin);
typedef int32_t (*OrxTellFileFn)(Context* context, void* fileUserData, void* stream);

/* Progress callback: percentage of work remaining and the caller's user data. */
typedef int32_t (*ProgressCallback)(int32_t percentRemaining, void* userData);

/* The twelve words a caller passes to ORX_Initialize, which are also the first twelve words
 * of the context. A null callback takes the library's default (C heap and stdio). */
#define ORX_CONTEXT_CALLBACK_FIELDS \
  void* memoryUserData;             \
  OrxAllocFn allocate;              \
  OrxReallocFn reallocate;          \
  OrxFreeFn release;                \
  void* fileUserData;               \
  OrxOpenFileFn openFile;           \
  OrxCloseFileFn closeFile;         \
  OrxDeleteFileFn deleteFile;       \
  OrxReadFileFn readFile;           \
  OrxWriteFileFn writeFile;         \
  OrxSeekFileFn seekFile;           \
  OrxTellFileFn tellFile;

typedef struct ContextCallbacks {
  ORX_CONTEXT_CALLBACK_FIELDS
} ContextCallbacks;

/* The context: the callbacks, two kernel switches and the caller's interface version.
 * None of the ten callback fields is ever null. */
struct Context {
  ORX_CONTEXT_CALLBACK_FIELDS
  int32_t mmxAllowed;              /* -1 when created: MMX table kernels may be chosen */
  int32_t specialKernelsForbidden; /* 0 when created: special 3-in/3-out kernels allowed */
  uint32_t interfaceVersion;       /* the caller's version, as passed to ORX_Initialize */
};

/* The record that ORX_GetNOVIXInfo fills: 116 bytes. */
typedef struct LibraryInfo {
  uint32_t interfaceVersion;
  char name[32];
  uint32_t reserved[20];
} LibraryInfo;

ORX_EXTERN_C_END

#include "profile/profile_api.h"
#include "xform/xform_api.h"
#include "match/match_api.h"
#include "export/device_link_api.h"
// Export's operations use the records declared above.
#include "export/ps2_api.h"

ORX_EXTERN_C_BEGIN

/* Context and library information. */
ORX_API OrxStatus ORX_Initialize(const uint32_t* version, const ContextCallbacks* callbacks,
                                 Context** out);
ORX_API OrxStatus ORX_Terminate(Context* context);
ORX_API OrxStatus ORXInitialize(const uint32_t* version);
ORX_API OrxStatus ORXTerminate(void);
ORX_API OrxStatus ORX_GetNOVIXInfo(Context* context, LibraryInfo* info);
ORX_API OrxStatus ORXGetNOVIXInfo(LibraryInfo* info);

/* Operations declared for features this build does not carry: each answers 1430 at once
 * and reads none of its arguments. */
#define ORX_FRAME_DECLARED_ONLY(X)                \
  X(ActivatePartialAdaptedViewingConditions)      \
  X(CreateVirtualRGBBasedICCProfile)              \
  X(OpenWCSProfiles)                              \
  X(OpenWCSProfilesExt)                           \
  X(ActivateDeviceCache)                          \
  X(SetPrivateDeviceInfo)                         \
  X(SetPrivateCAMInfo)                            \
  X(SetPrivateGMAInfo)                            \
  X(GetPrivateDeviceInfo)                         \
  X(GetPrivateCAMInfo)                            \
  X(GetPrivateGMAInfo)                            \
  X(GetMS00DeviceInfo)                            \
  X(GetMS00CAMInfo)                               \
  X(GetMS00GMAInfo)                               \
  X(SetMS00DeviceInfo)                            \
  X(SetMS00CAMInfo)                               \
  X(SetMS00GMAInfo)                               \
  X(SetPrivateIlluminantInfoWithColorTemp)        \
  X(SetPrivateIlluminantInfo)                     \
  X(ActivatePredictedMeasurements)                \
  X(EncryptPrivateData)                           \
  X(DecryptPrivateData)                           \
  X(OverridePlugIns)                              \
  X(OverridePlugInsExt)                           \
  X(SetBlackPoint)                                \
  X(AdjustBlackPoint)                             \
  X(GetGamutBoundaryDescription)                  \
  X(DisposeGamutBoundaryDescription)

#define ORX_DECLARE_DECLARED_ONLY(name)                    \
  ORX_API OrxStatus ORX_##name(Context* context, ...);    \
  ORX_API OrxStatus ORX##name(ORX_ANY_ARGUMENTS);
ORX_FRAME_DECLARED_ONLY(ORX_DECLARE_DECLARED_ONLY)
#undef ORX_DECLARE_DECLARED_ONLY

ORX_EXTERN_C_END

#endif /* ORX_FRAME_LIBRARY_API_H */
