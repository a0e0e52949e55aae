/* PostScript Level 2 resources of a profile: its colour space array, its colour rendering
 * dictionary for one intent and the name of its rendering intent. Each answers the profile's
 * own stored tag when it has one, else generated text. Included by frame/library_api.h. */
#ifndef ORX_EXPORT_PS2_API_H
#define ORX_EXPORT_PS2_API_H

#include <stdint.h>

#include "frame/library_api.h"

ORX_EXTERN_C_BEGIN

/* *size holds the buffer's capacity on entry and the bytes copied on return; with a null
 * buffer it receives the full length. A text longer than the buffer is cut, no NUL is added.
 * *binary (when given) receives 1 when the text holds binary string tokens, else 0. */
ORX_API OrxStatus ORX_GetPS2ColorSpace(Context* context, ProfileRecord* profile, void* buffer,
                                       uint32_t* size, uint32_t* binary);
ORX_API OrxStatus ORXGetPS2ColorSpace(ProfileRecord* profile, void* buffer, uint32_t* size,
                                      uint32_t* binary);
/* intent 1 to 4. */
ORX_API OrxStatus ORX_GetPS2ColorRendering(Context* context, ProfileRecord* profile,
                                           uint16_t intent, void* buffer, uint32_t* size,
                                           uint32_t* binary);
ORX_API OrxStatus ORXGetPS2ColorRendering(ProfileRecord* profile, uint16_t intent, void* buffer,
                                          uint32_t* size, uint32_t* binary);
ORX_API OrxStatus ORX_GetPS2ColorRenderingIntent(Context* context, ProfileRecord* profile,
                                                 void* buffer, uint32_t* size, uint32_t* binary);
ORX_API OrxStatus ORXGetPS2ColorRenderingIntent(ProfileRecord* profile, void* buffer,
                                                uint32_t* size, uint32_t* binary);

ORX_EXTERN_C_END

#endif /* ORX_EXPORT_PS2_API_H */
