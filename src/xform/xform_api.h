/* Public records and operations of transforms. Included by frame/library_api.h, after the
 * context and status types it uses. */
#ifndef ORX_XFORM_XFORM_API_H
#define ORX_XFORM_XFORM_API_H

#include <stdint.h>

#include "frame/library_api.h"

ORX_EXTERN_C_BEGIN

/* A compiled transform; callers hold it by address only. */
typedef struct XformRecord XformRecord;

/* One open profile used in one direction with one intent; callers hold it by address only. */
typedef struct ProfileMapping ProfileMapping;

/* The record of ORX_GetXformInfo: 64 bytes in every build. */
typedef struct XformInfo {
  uint32_t kind; /* 1 colour matching, 0 gamut check */
  uint16_t inputChannels;
  uint16_t outputChannels;
  uint32_t inputSpace;
  uint32_t outputSpace;
  uint32_t flags;
  uint32_t repeatCacheMarker; /* 0xFFFFFFFF when a repeat-skipping record is attached */
  uint32_t reserved[10];      /* all ones */
} XformInfo;

/* Disposes of the transform's stages (those of its nested neutral-axis transform first)
 * and frees it. A null transform gives 0 before the context is looked at. A repeat-skipping
 * record attached by ORX_EnableCache is not freed here. */
ORX_API OrxStatus ORX_DisposeXform(Context* context, XformRecord* transform);
ORX_API OrxStatus ORXDisposeXform(XformRecord* transform);

/* The mapping of one profile in one direction (1 natural, 2 device to colorimetric,
 * 3 colorimetric to device, 4 preview, 5 gamut check) and intent (1 to 4). The mapping refers
 * to the profile without owning it: the profile stays open while the mapping is used. *mapping
 * is null on every failure. */
ORX_API OrxStatus ORX_GetMappingFromProfile(Context* context, ProfileRecord* profile,
                                            uint32_t direction, uint16_t intent,
                                            ProfileMapping** mapping);
ORX_API OrxStatus ORXGetMappingFromProfile(ProfileRecord* profile, uint32_t direction,
                                           uint16_t intent, ProfileMapping** mapping);
/* Frees the mapping, not its profile. A null mapping gives 0. */
ORX_API OrxStatus ORX_DisposeMapping(Context* context, ProfileMapping* mapping);
ORX_API OrxStatus ORXDisposeMapping(ProfileMapping* mapping);

ORX_EXTERN_C_END

#endif /* ORX_XFORM_XFORM_API_H */
