/* Public records and operations of the profile store. Included by frame/library_api.h. */
#ifndef ORX_PROFILE_PROFILE_API_H
#define ORX_PROFILE_PROFILE_API_H

#include <stdint.h>

#include "frame/library_api.h"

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
 * name field holds a NUL-terminated name; for the other kinds its first bytes hold an address
 * (kinds 1 and 4: the image; kind 3: a MonitorDescription; kind 5: a ProfileRecord). */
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

/* The ICC header with its numeric fields in native byte order; attributes, profile ID and
 * the reserved bytes as stored. 128 bytes. */
typedef struct ProfileHeader {
  uint32_t size;
  uint32_t cmmType;
  uint32_t version; /* major version in the top byte */
  uint32_t deviceClass;
  uint32_t colorSpace;
  uint32_t connectionSpace;
  uint16_t dateTime[6]; /* year, month, day, hour, minute, second */
  uint32_t signature;   /* 'acsp' */
  uint32_t platform;
  uint32_t flags;
  uint32_t manufacturer;
  uint32_t model;
  uint8_t attributes[8];
  uint32_t renderingIntent;
  int32_t illuminant[3]; /* s15Fixed16 X, Y, Z */
  uint32_t creator;
  uint8_t profileId[16];
  uint8_t reserved[28];
} ProfileHeader;

/* A monitor described by its primaries and gammas, named by a location of kind 3. */
typedef struct MonitorDescription {
  uint8_t unused0[12];
  uint32_t selector;     /* 0: the values below; 2: not supported; other: default template */
  uint32_t unused1;
  int32_t primaries[9];  /* signed 2.30: red, green, blue; x, y, z or X, Y, Z each */
  uint32_t gammas[3];    /* 16.16: red, green, blue */
  char name[256];        /* optional NUL-terminated file name; non-empty: open that file */
} MonitorDescription;

/* An open profile; profile handles point to one. */
typedef struct ProfileRecord ProfileRecord;

ORX_API OrxStatus ORX_OpenProfile(Context* context, ProfileLocation* location,
                                  ProfileRecord** profile, uint32_t mode);
ORX_API OrxStatus ORXOpenProfile(ProfileLocation* location, ProfileRecord** profile,
                                 uint32_t mode);
ORX_API OrxStatus ORX_CloseProfile(Context* context, ProfileRecord* profile);
ORX_API OrxStatus ORXCloseProfile(ProfileRecord* profile);

ORX_API OrxStatus ORX_GetProfileInfo(Context* context, ProfileRecord* profile,
                                     ProfileHeader* header);
ORX_API OrxStatus ORXGetProfileInfo(ProfileRecord* profile, ProfileHeader* header);

/* Tag bodies cross in native byte order. */
ORX_API OrxStatus ORX_GetProfileTag(Context* context, ProfileRecord* profile, void* buffer,
                                    uint32_t signature, uint32_t* size);
ORX_API OrxStatus ORXGetProfileTag(ProfileRecord* profile, void* buffer, uint32_t signature,
                                   uint32_t* size);
ORX_API OrxStatus ORX_GetPartialProfileTag(Context* context, ProfileRecord* profile,
                                           void* buffer, uint32_t signature, uint32_t offset,
                                           uint32_t* size);
ORX_API OrxStatus ORXGetPartialProfileTag(ProfileRecord* profile, void* buffer,
                                          uint32_t signature, uint32_t offset, uint32_t* size);
ORX_API OrxStatus ORX_SetProfileTag(Context* context, ProfileRecord* profile, const void* data,
                                    uint32_t signature, uint32_t size);
ORX_API OrxStatus ORXSetProfileTag(ProfileRecord* profile, const void* data, uint32_t signature,
                                   uint32_t size);
ORX_API OrxStatus ORX_SetPartialProfileTag(Context* context, ProfileRecord* profile,
                                           const void* data, uint32_t signature, uint32_t offset,
                                           uint32_t size);
ORX_API OrxStatus ORXSetPartialProfileTag(ProfileRecord* profile, const void* data,
                                          uint32_t signature, uint32_t offset, uint32_t size);

/* The private information record of the 'qtmI' tag, at most 300 bytes. */
ORX_API OrxStatus ORX_GetPrivateInfo(Context* context, ProfileRecord* profile, void* buffer,
                                     uint32_t* size);
ORX_API OrxStatus ORXGetPrivateInfo(ProfileRecord* profile, void* buffer, uint32_t* size);
ORX_API OrxStatus ORX_SetPrivateInfo(Context* context, ProfileRecord* profile,
                                     const void* record, uint32_t size);
ORX_API OrxStatus ORXSetPrivateInfo(ProfileRecord* profile, const void* record, uint32_t size);

/* Header exchange, tag access beyond reading and writing, saving, closing, deleting and
 * template profiles. */
ORX_API OrxStatus ORX_SetProfileInfo(Context* context, ProfileRecord* profile,
                                     const ProfileHeader* header);
ORX_API OrxStatus ORXSetProfileInfo(ProfileRecord* profile, const ProfileHeader* header);
ORX_API OrxStatus ORX_SetProfileTagReference(Context* context, ProfileRecord* profile,
                                             uint32_t sourceSignature, uint32_t targetSignature);
ORX_API OrxStatus ORXSetProfileTagReference(ProfileRecord* profile, uint32_t sourceSignature,
                                            uint32_t targetSignature);
ORX_API OrxStatus ORX_RemoveProfileTag(Context* context, ProfileRecord* profile,
                                       uint32_t signature);
ORX_API OrxStatus ORXRemoveProfileTag(ProfileRecord* profile, uint32_t signature);
/* With a signature: the 0-based table position of its first entry; without: the tag count. */
ORX_API OrxStatus ORX_GetIndexProfileTag(Context* context, ProfileRecord* profile,
                                         uint32_t* index, const uint32_t* signature);
ORX_API OrxStatus ORXGetIndexProfileTag(ProfileRecord* profile, uint32_t* index,
                                        const uint32_t* signature);
/* A save never loses the file it replaces: the new file is written whole before the old one
 * is given up, and a failure of the file services answers 1130.
 * With the library's own file callbacks (all seven left null at ORX_Initialize) the new file
 * is written beside the target under a temporary name, which one rename puts in its place;
 * after a failure the target is as it was and no temporary file is left. Only a regular file
 * or a free name is replaced. A symbolic link is written through: the regular file it names
 * gets the new bytes, the link stays. A dangling link, a directory, a device, a fifo or a
 * socket is refused with 1130 before anything is written or deleted.
 * A caller's own callbacks cannot rename, so they see, for the target <name> and a temporary
 * <temp> = <name>~XXXX.tmp (XXXX four hex digits, <name> cut short where the field needs it):
 *   1. open "rb" <temp>; while that opens: close, and the same with another XXXX;
 *   2. open "wb" <temp>, write, close: the whole new file (a failed write or close: delete
 *      <temp>);
 *   3. open "rb" <name>, close, and when it opened: delete <name>;
 *   4. open "wb" <name>, write, close: the whole new file again (a failed write or close:
 *      delete <name>);
 *   5. delete <temp>, whose failure leaves the save successful.
 * A failure in step 3 deletes <temp>, unless <name> no longer opens. So after a failure
 * <name> holds the old file, or <temp> the whole new one. A save-as of a read-only file
 * profile writes by copying (open "rb", seek, tell, seek, read, close) from the profile's
 * file in step 2 and from <temp> in step 4. */
ORX_API OrxStatus ORX_SaveProfile(Context* context, ProfileRecord* profile);
ORX_API OrxStatus ORXSaveProfile(ProfileRecord* profile);
ORX_API OrxStatus ORX_SaveProfileAs(Context* context, ProfileRecord* profile,
                                    ProfileLocation* newLocation);
ORX_API OrxStatus ORXSaveProfileAs(ProfileRecord* profile, ProfileLocation* newLocation);
/* The library's own delete callback removes a regular file or a link itself, nothing else. */
ORX_API OrxStatus ORX_DeleteProfile(Context* context, ProfileLocation* location);
ORX_API OrxStatus ORXDeleteProfile(ProfileLocation* location);
/* Class 'scnr' or 'mntr' with 'RGB ', or 'link' with any colour space. */
ORX_API OrxStatus ORX_CreateTemplateProfile(Context* context, uint32_t deviceClass,
                                            uint32_t colorSpace, ProfileRecord** profile);
ORX_API OrxStatus ORXCreateTemplateProfile(uint32_t deviceClass, uint32_t colorSpace,
                                           ProfileRecord** profile);

/* ---- Tag texts, named colours, validation, enumeration and selection ---------------- */

/* Text kinds of ORX_GetTagText. */
enum { ORX_TEXT_ASCII = 1, ORX_TEXT_UNICODE = 2, ORX_TEXT_SCRIPTCODE = 3 };

/* The text of 'desc', 'cprt', 'dmnd', 'dmdd', 'scrd' or 'vued' as the kind asked for. A null
 * buffer asks for the size. code: for 'mluc' tags a language (high 16 bits) and country
 * preference in and the chosen record's codes out; for text descriptions the Unicode
 * language or ScriptCode code out; null stands for en-US (0x656E5553). Unicode text comes
 * as stored, big-endian UTF-16 without a terminator. */
ORX_API OrxStatus ORX_GetTagText(Context* context, ProfileRecord* profile, uint32_t signature,
                                 uint32_t kind, uint32_t* size, uint32_t* code, void* buffer);
ORX_API OrxStatus ORXGetTagText(ProfileRecord* profile, uint32_t signature, uint32_t kind,
                                uint32_t* size, uint32_t* code, void* buffer);

/* Colour records of the colour-list calls, shared with the matching engine: channels in the
 * first words. */
#ifndef ORX_COLOR_RECORDS_DEFINED
#define ORX_COLOR_RECORDS_DEFINED
typedef struct ColorRecord {
  uint16_t channels[4];
} ColorRecord;
typedef struct ExtColorRecord {
  uint16_t channels[10];
} ExtColorRecord;
#endif

/* The properties of a named-colour profile's 'ncl2' list: 76 bytes. */
typedef struct NamedProfileInfo {
  uint32_t vendorFlags;
  uint32_t colorCount;
  uint32_t deviceCoordinateCount;
  char prefix[32];
  char suffix[32];
} NamedProfileInfo;

/* Colour names are 32-byte fields compared whole (names: count fields one after another);
 * indices are 1-based. The i-th input gives the i-th output; the first failure ends the
 * call, the outputs before it are written. */
ORX_API OrxStatus ORX_GetNamedProfileInfo(Context* context, ProfileRecord* profile,
                                          NamedProfileInfo* info);
ORX_API OrxStatus ORXGetNamedProfileInfo(ProfileRecord* profile, NamedProfileInfo* info);
ORX_API OrxStatus ORX_ConvertColorNameToIndex(Context* context, ProfileRecord* profile,
                                              const char* names, uint32_t* indices,
                                              uint32_t count);
ORX_API OrxStatus ORXConvertColorNameToIndex(ProfileRecord* profile, const char* names,
                                             uint32_t* indices, uint32_t count);
ORX_API OrxStatus ORX_ConvertIndexToColorName(Context* context, ProfileRecord* profile,
                                              const uint32_t* indices, char* names,
                                              uint32_t count);
ORX_API OrxStatus ORXConvertIndexToColorName(ProfileRecord* profile, const uint32_t* indices,
                                             char* names, uint32_t count);
ORX_API OrxStatus ORX_GetIndexNamedColorValue(Context* context, ProfileRecord* profile,
                                              const uint32_t* indices, ColorRecord* pcsValues,
                                              ColorRecord* deviceValues, uint32_t count);
ORX_API OrxStatus ORXGetIndexNamedColorValue(ProfileRecord* profile, const uint32_t* indices,
                                             ColorRecord* pcsValues, ColorRecord* deviceValues,
                                             uint32_t count);
ORX_API OrxStatus ORX_GetIndexNamedColorValueExt(Context* context, ProfileRecord* profile,
                                                 const uint32_t* indices,
                                                 ExtColorRecord* pcsValues,
                                                 ExtColorRecord* deviceValues, uint32_t count);
ORX_API OrxStatus ORXGetIndexNamedColorValueExt(ProfileRecord* profile, const uint32_t* indices,
                                                ExtColorRecord* pcsValues,
                                                ExtColorRecord* deviceValues, uint32_t count);
ORX_API OrxStatus ORX_GetNamedColorValue(Context* context, ProfileRecord* profile,
                                         const char* names, ColorRecord* pcsValues,
                                         ColorRecord* deviceValues, uint32_t count);
ORX_API OrxStatus ORXGetNamedColorValue(ProfileRecord* profile, const char* names,
                                        ColorRecord* pcsValues, ColorRecord* deviceValues,
                                        uint32_t count);
ORX_API OrxStatus ORX_GetNamedColorValueExt(Context* context, ProfileRecord* profile,
                                            const char* names, ExtColorRecord* pcsValues,
                                            ExtColorRecord* deviceValues, uint32_t count);
ORX_API OrxStatus ORXGetNamedColorValueExt(ProfileRecord* profile, const char* names,
                                           ExtColorRecord* pcsValues,
                                           ExtColorRecord* deviceValues, uint32_t count);

/* 0 when the header and the tags that the class and colour space require are there, 1020
 * when not, 1430 for an n-colour space the library does not support. */
ORX_API OrxStatus ORX_ValidateProfile(Context* context, ProfileRecord* profile);
ORX_API OrxStatus ORXValidateProfile(ProfileRecord* profile);

/* The list of the profile files of a directory: a u16 count, a u16 0, then `count`
 * 352-byte ProfileLocation records from byte 4 (so the records are not aligned; copy them
 * out with ORX_GetProfileDescriptor or memcpy). */
typedef struct ProfileEnumerator ProfileEnumerator;

/* Selection criteria: 28 bytes; 0xFFFFFFFF words and 0xFF attribute bytes match anything. */
typedef struct ProfileCriteria {
  uint32_t version; /* 0 or 1 */
  uint32_t cmmType;
  uint32_t deviceClass;
  uint32_t manufacturer;
  uint32_t model;
  uint8_t attributes[8];
} ProfileCriteria;

/* The system colour directory, with its NUL; 1420 when the buffer is too small. */
ORX_API OrxStatus ORX_GetSysProfilePath(Context* context, char* buffer, uint16_t bufferSize);
ORX_API OrxStatus ORXGetSysProfilePath(char* buffer, uint16_t bufferSize);
/* directory ends in a path separator; the out-pointer is written only on success. */
ORX_API OrxStatus ORX_GetProfileEnumerator(Context* context, ProfileEnumerator** enumerator,
                                           const char* directory);
ORX_API OrxStatus ORXGetProfileEnumerator(ProfileEnumerator** enumerator,
                                          const char* directory);
/* Index 0 asks for the count; entries are 1-based. */
ORX_API OrxStatus ORX_GetProfileDescriptor(Context* context, const ProfileEnumerator* enumerator,
                                           uint32_t* index, ProfileLocation* location);
ORX_API OrxStatus ORXGetProfileDescriptor(const ProfileEnumerator* enumerator, uint32_t* index,
                                          ProfileLocation* location);
ORX_API OrxStatus ORX_DisposeProfileEnumerator(Context* context, ProfileEnumerator* enumerator);
ORX_API OrxStatus ORXDisposeProfileEnumerator(ProfileEnumerator* enumerator);
/* The index-th profile (1 without an index) whose header matches; without a location the
 * index receives the number of matches. The Ext form matches the model byte by byte, '*'
 * matching any byte; its reserved word is not read. */
ORX_API OrxStatus ORX_GetProfileSpecificDescriptor(Context* context,
                                                   const ProfileEnumerator* enumerator,
                                                   uint32_t* index,
                                                   const ProfileCriteria* criteria,
                                                   ProfileLocation* location);
ORX_API OrxStatus ORXGetProfileSpecificDescriptor(const ProfileEnumerator* enumerator,
                                                  uint32_t* index,
                                                  const ProfileCriteria* criteria,
                                                  ProfileLocation* location);
ORX_API OrxStatus ORX_GetProfileSpecificDescriptorExt(Context* context,
                                                      const ProfileEnumerator* enumerator,
                                                      uint32_t* index,
                                                      const ProfileCriteria* criteria,
                                                      uint32_t reserved,
                                                      ProfileLocation* location);
ORX_API OrxStatus ORXGetProfileSpecificDescriptorExt(const ProfileEnumerator* enumerator,
                                                     uint32_t* index,
                                                     const ProfileCriteria* criteria,
                                                     uint32_t reserved,
                                                     ProfileLocation* location);
/* The maker's generic monitor profile in the system colour directory. */
ORX_API OrxStatus ORX_GetGenericMonitorProfileDescriptor(Context* context,
                                                         ProfileLocation* location);
ORX_API OrxStatus ORXGetGenericMonitorProfileDescriptor(ProfileLocation* location);

/* System profile descriptors are not carried: each answers 1180 and reads no argument. */
#define ORX_PROFILE_UNSUPPORTED_VARIANTS(X) \
  X(GetSystemProfileDescriptor)             \
  X(DisposeSystemProfileDescriptor)         \
  X(SetSystemProfileDescriptor)
#define ORX_DECLARE_UNSUPPORTED_VARIANT(name)          \
  ORX_API OrxStatus ORX_##name(Context* context, ...); \
  ORX_API OrxStatus ORX##name(ORX_ANY_ARGUMENTS);
ORX_PROFILE_UNSUPPORTED_VARIANTS(ORX_DECLARE_UNSUPPORTED_VARIANT)
#undef ORX_DECLARE_UNSUPPORTED_VARIANT


/* ---- Private sequences and operations ('qtmP'), private data ('qtmD'), PI tables ('qtmT') */

/* One directory entry of the private sequences: 24 bytes. */
typedef struct PrivateSequenceEntry {
  uint32_t id;
  uint32_t reserved;
  uint32_t operationCount;
  uint32_t connectionSpace; /* colour space on the sequence's connection side */
  uint32_t listSize;        /* bytes of the operation list */
  uint32_t listOffset;      /* from the start of the tag */
} PrivateSequenceEntry;

/* The head of one private operation and the first word after it: 20 bytes. */
typedef struct OperationInfo {
  uint32_t type; /* 1 to 10 */
  uint32_t subtype;
  uint32_t parameterBytes;
  uint32_t referencedTag; /* 0: the parameters follow inline */
  uint32_t firstWord;
} OperationInfo;

/* The head of a PI table, in native order; the data follows (16-bit values big-endian when
 * handed to ORX_SetPITable, native when returned by ORX_GetPITable). 16 bytes. */
typedef struct PITableHeader {
  uint32_t type;      /* 1: with a grid of cell centres; 3 to 6: under-colour removal curves */
  uint32_t signature; /* lookup-table tag holding the main grid, or 0 */
  uint8_t inputs;
  uint8_t inputBits;
  uint8_t outputs;
  uint8_t outputBits;
  uint8_t gridPoints3; /* grid points per input with 3 inputs */
  uint8_t gridPoints;  /* grid points per input otherwise */
  uint16_t reserved;
} PITableHeader;

ORX_API OrxStatus ORX_SetPrivateSequence(Context* context, ProfileRecord* profile, uint32_t id,
                                         uint32_t operationCount, uint32_t connectionSpace,
                                         const void* operations, uint32_t size);
ORX_API OrxStatus ORXSetPrivateSequence(ProfileRecord* profile, uint32_t id,
                                        uint32_t operationCount, uint32_t connectionSpace,
                                        const void* operations, uint32_t size);
ORX_API OrxStatus ORX_GetPrivateSequenceInfo(Context* context, ProfileRecord* profile,
                                             uint32_t id, PrivateSequenceEntry* entry);
ORX_API OrxStatus ORXGetPrivateSequenceInfo(ProfileRecord* profile, uint32_t id,
                                            PrivateSequenceEntry* entry);
ORX_API OrxStatus ORX_GetPrivateSequence(Context* context, ProfileRecord* profile, uint32_t id,
                                         void* buffer, uint32_t* size,
                                         uint32_t* connectionSpace);
ORX_API OrxStatus ORXGetPrivateSequence(ProfileRecord* profile, uint32_t id, void* buffer,
                                        uint32_t* size, uint32_t* connectionSpace);
ORX_API OrxStatus ORX_GetOperationInfo(Context* context, ProfileRecord* profile, uint32_t id,
                                       uint32_t index, OperationInfo* info, uint32_t* offset);
ORX_API OrxStatus ORXGetOperationInfo(ProfileRecord* profile, uint32_t id, uint32_t index,
                                      OperationInfo* info, uint32_t* offset);
/* Curve parameters cut from a referenced tag: channels, log2 of the entries, bits per entry,
 * then the tables. A null buffer asks for the size. */
ORX_API OrxStatus ORX_GetOperationParms(Context* context, ProfileRecord* profile, uint32_t id,
                                        uint32_t index, void* buffer, uint32_t* size);
ORX_API OrxStatus ORXGetOperationParms(ProfileRecord* profile, uint32_t id, uint32_t index,
                                       void* buffer, uint32_t* size);

ORX_API OrxStatus ORX_GetPrivateData(Context* context, ProfileRecord* profile, uint32_t id,
                                     void* buffer, uint32_t* size);
ORX_API OrxStatus ORXGetPrivateData(ProfileRecord* profile, uint32_t id, void* buffer,
                                    uint32_t* size);
ORX_API OrxStatus ORX_SetPrivateData(Context* context, ProfileRecord* profile, uint32_t id,
                                     const void* data, uint32_t size);
ORX_API OrxStatus ORXSetPrivateData(ProfileRecord* profile, uint32_t id, const void* data,
                                    uint32_t size);
ORX_API OrxStatus ORX_GetPITable(Context* context, ProfileRecord* profile, uint32_t id,
                                 void* buffer, uint32_t* size);
ORX_API OrxStatus ORXGetPITable(ProfileRecord* profile, uint32_t id, void* buffer,
                                uint32_t* size);
ORX_API OrxStatus ORX_SetPITable(Context* context, ProfileRecord* profile, uint32_t id,
                                 const void* table, uint32_t size);
ORX_API OrxStatus ORXSetPITable(ProfileRecord* profile, uint32_t id, const void* table,
                                uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* ORX_PROFILE_PROFILE_API_H */
