/* Exported operations of device-link creation. Included by frame/library_api.h. */
#ifndef ORX_EXPORT_DEVICE_LINK_API_H
#define ORX_EXPORT_DEVICE_LINK_API_H

#include <stdint.h>

#include "frame/library_api.h"

ORX_EXTERN_C_BEGIN

/* A new open device-link profile (class 'link', read-write, at a temporary name with no file
 * behind it) from a chain of 2 to 5 open profiles, source first, with one intent (1 to 4) per
 * profile. The flags keep their bits of 0x303f; a reserved word of all ones is refused (1180).
 * The progress callback, when given, sees the percentage of sampling left and stops the call
 * by answering -1, which then returns 0 with no link. *link is null on every failure; the
 * caller saves the link and closes it. */
ORX_API OrxStatus ORX_CreateLinkProfileHandle(Context* context, ProfileRecord* const* profiles,
                                              const uint32_t* intents, uint32_t count,
                                              uint32_t flags, uint32_t reserved,
                                              ProfileRecord** link, ProgressCallback progress,
                                              void* userData);
ORX_API OrxStatus ORXCreateLinkProfileHandle(ProfileRecord* const* profiles,
                                             const uint32_t* intents, uint32_t count,
                                             uint32_t flags, uint32_t reserved,
                                             ProfileRecord** link, ProgressCallback progress,
                                             void* userData);

/* The same with one intent for every profile and no progress: the link is validated, saved
 * to the location and closed; nothing stays open. */
ORX_API OrxStatus ORX_CreateLinkProfile(Context* context, ProfileRecord* const* profiles,
                                        uint32_t count, uint32_t intent, uint32_t flags,
                                        ProfileLocation* location);
ORX_API OrxStatus ORXCreateLinkProfile(ProfileRecord* const* profiles, uint32_t count,
                                       uint32_t intent, uint32_t flags, ProfileLocation* location);

ORX_EXTERN_C_END

#endif /* ORX_EXPORT_DEVICE_LINK_API_H */
