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
