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
 * and frees it, with the repeat-skipping record that ORX_EnableCache attached. A null
 * transform gives 0 before the context is looked at. */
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

/* Compiles a chain of 1 to 10 mappings into a new transform. The flags keep their bits of
 * 0x303f and are settled from each profile's private information; the progress callback,
 * when given, is called with 95 and 50, and any non-zero answer cancels the creation (0 with
 * no transform). *out is null on every failure. The mappings stay the caller's; the transform
 * keeps no reference to them. */
ORX_API OrxStatus ORX_CreateXform(Context* context, ProfileMapping* const* mappings,
                                  uint16_t count, XformRecord** out, ProgressCallback progress,
                                  void* userData, uint32_t flags);
ORX_API OrxStatus ORXCreateXform(ProfileMapping* const* mappings, uint16_t count,
                                 XformRecord** out, ProgressCallback progress, void* userData,
                                 uint32_t flags);
/* The same with the flags in another place; the reserved words are not read. */
ORX_API OrxStatus ORX_CreateXformExt(Context* context, ProfileMapping* const* mappings,
                                     uint16_t count, uint32_t flags, XformRecord** out,
                                     ProgressCallback progress, void* userData,
                                     uint32_t reserved1, uint32_t reserved2);
ORX_API OrxStatus ORXCreateXformExt(ProfileMapping* const* mappings, uint16_t count,
                                    uint32_t flags, XformRecord** out, ProgressCallback progress,
                                    void* userData, uint32_t reserved1, uint32_t reserved2);

/* A transform from the locations of a source, a destination and an optional proofing target
 * (any of them null); the profiles are opened read-only and closed before the call returns. */
ORX_API OrxStatus ORX_CreateColorMatchingXform(Context* context, ProfileLocation* source,
                                               ProfileLocation* destination,
                                               ProfileLocation* target, XformRecord** out,
                                               ProgressCallback progress, void* userData,
                                               uint32_t flags, uint16_t intent);
ORX_API OrxStatus ORXCreateColorMatchingXform(ProfileLocation* source,
                                              ProfileLocation* destination,
                                              ProfileLocation* target, XformRecord** out,
                                              ProgressCallback progress, void* userData,
                                              uint32_t flags, uint16_t intent);
/* A gamut-checking transform: one result byte per colour, through the destination's gamut
 * (the source's own without a destination). */
ORX_API OrxStatus ORX_CreateGamutCheckingXform(Context* context, ProfileLocation* source,
                                               ProfileLocation* destination, XformRecord** out,
                                               ProgressCallback progress, void* userData,
                                               uint32_t flags, uint16_t intent);
ORX_API OrxStatus ORXCreateGamutCheckingXform(ProfileLocation* source,
                                              ProfileLocation* destination, XformRecord** out,
                                              ProgressCallback progress, void* userData,
                                              uint32_t flags, uint16_t intent);
/* The same two from profiles the caller opened and keeps open; they are not closed here. */
ORX_API OrxStatus ORX_CreateColorMatchingXformFromProfileHandles(
    Context* context, ProfileRecord* source, ProfileRecord* destination, ProfileRecord* target,
    XformRecord** out, ProgressCallback progress, void* userData, uint32_t flags,
    uint16_t intent);
ORX_API OrxStatus ORXCreateColorMatchingXformFromProfileHandles(
    ProfileRecord* source, ProfileRecord* destination, ProfileRecord* target, XformRecord** out,
    ProgressCallback progress, void* userData, uint32_t flags, uint16_t intent);
ORX_API OrxStatus ORX_CreateGamutCheckingXformFromProfileHandles(
    Context* context, ProfileRecord* source, ProfileRecord* destination, XformRecord** out,
    ProgressCallback progress, void* userData, uint32_t flags, uint16_t intent);
ORX_API OrxStatus ORXCreateGamutCheckingXformFromProfileHandles(
    ProfileRecord* source, ProfileRecord* destination, XformRecord** out,
    ProgressCallback progress, void* userData, uint32_t flags, uint16_t intent);

ORX_API OrxStatus ORX_GetXformInfo(Context* context, const XformRecord* transform,
                                   XformInfo* info);
ORX_API OrxStatus ORXGetXformInfo(const XformRecord* transform, XformInfo* info);

/* Creators this build does not carry: each answers 1430 and reads no argument. */
#define ORX_XFORM_DECLARED_ONLY(X)                \
  X(CreateColorimetricToDeviceGamutCheckingXform) \
  X(CreateDeviceToColorimetricColorsXform)        \
  X(CreateColorimetricToDeviceColorsXform)
/* Conversion of a transform into a profile is not carried: it answers 1180. */
#define ORX_XFORM_UNSUPPORTED_VARIANTS(X) X(XformToProfile)
#define ORX_DECLARE_XFORM_ANY_ARGUMENTS(name)         \
  ORX_API OrxStatus ORX_##name(Context* context, ...); \
  ORX_API OrxStatus ORX##name(ORX_ANY_ARGUMENTS);
ORX_XFORM_DECLARED_ONLY(ORX_DECLARE_XFORM_ANY_ARGUMENTS)
ORX_XFORM_UNSUPPORTED_VARIANTS(ORX_DECLARE_XFORM_ANY_ARGUMENTS)
#undef ORX_DECLARE_XFORM_ANY_ARGUMENTS

ORX_EXTERN_C_END

#endif /* ORX_XFORM_XFORM_API_H */
