/* Public records and operations of colour-list matching. Included by frame/library_api.h,
 * after the context, status and transform types it uses. */
#ifndef ORX_MATCH_MATCH_API_H
#define ORX_MATCH_MATCH_API_H

#include <stdint.h>

#include "frame/library_api.h"

ORX_EXTERN_C_BEGIN

/* Colour records of the colour-list calls, shared with the named-colour calls: channels in
 * the first words, full 16-bit values. */
#ifndef ORX_COLOR_RECORDS_DEFINED
#define ORX_COLOR_RECORDS_DEFINED
typedef struct ColorRecord {
  uint16_t channels[4];
} ColorRecord;
typedef struct ExtColorRecord {
  uint16_t channels[10];
} ExtColorRecord;
#endif

/* A float colour: 1, 3 or 4 channels in the first floats, 0.0 to 1.0 (values outside are
 * taken as the nearer end); the floats beyond the channels are never read or written.
 * 20 bytes in every build. */
typedef struct FloatColorRecord {
  float channels[5];
} FloatColorRecord;

/* Array types of ORX_MatchExColors and ORX_CheckExColors. */
enum { ORX_COLORS_FLOAT = 1, ORX_COLORS_EXT = 2 };

/* Every colour-list call converts count records through the transform's stages, in chunks;
 * each chunk is read before its results are written, so the destination may be the source.
 * A status of 1070 met while converting is reported as 1690, and 1740 as 0. A null
 * destination or result buffer gives 1100 (unless count is 0). */

/* Transforms of at most 4 channels at each end; 1430 otherwise. */
ORX_API OrxStatus ORX_MatchColors(Context* context, XformRecord* transform,
                                  const ColorRecord* source, ColorRecord* destination,
                                  uint32_t count);
ORX_API OrxStatus ORXMatchColors(XformRecord* transform, const ColorRecord* source,
                                 ColorRecord* destination, uint32_t count);
/* One gamut-check byte per colour; the transform must be a gamut-check transform (1040). */
ORX_API OrxStatus ORX_CheckColors(Context* context, XformRecord* transform,
                                  const ColorRecord* source, uint8_t* results, uint32_t count);
ORX_API OrxStatus ORXCheckColors(XformRecord* transform, const ColorRecord* source,
                                 uint8_t* results, uint32_t count);

/* Up to 10 channels at each end. A count of 0 gives 0 at once. */
ORX_API OrxStatus ORX_MatchColorsExt(Context* context, XformRecord* transform,
                                     const ExtColorRecord* source, ExtColorRecord* destination,
                                     uint32_t count);
ORX_API OrxStatus ORXMatchColorsExt(XformRecord* transform, const ExtColorRecord* source,
                                    ExtColorRecord* destination, uint32_t count);
ORX_API OrxStatus ORX_CheckColorsExt(Context* context, XformRecord* transform,
                                     const ExtColorRecord* source, uint8_t* results,
                                     uint32_t count);
ORX_API OrxStatus ORXCheckColorsExt(XformRecord* transform, const ExtColorRecord* source,
                                    uint8_t* results, uint32_t count);

/* Arrays of FloatColorRecord (ORX_COLORS_FLOAT; a side of 1, 3 or 4 channels, else 1430) or
 * ExtColorRecord (ORX_COLORS_EXT). The array types are tested before the context. */
ORX_API OrxStatus ORX_MatchExColors(Context* context, XformRecord* transform,
                                    uint32_t sourceType, const void* source,
                                    uint32_t destinationType, void* destination, uint32_t count);
ORX_API OrxStatus ORXMatchExColors(XformRecord* transform, uint32_t sourceType,
                                   const void* source, uint32_t destinationType,
                                   void* destination, uint32_t count);
ORX_API OrxStatus ORX_CheckExColors(Context* context, XformRecord* transform,
                                    uint32_t sourceType, const void* source, uint8_t* results,
                                    uint32_t count);
ORX_API OrxStatus ORXCheckExColors(XformRecord* transform, uint32_t sourceType,
                                   const void* source, uint8_t* results, uint32_t count);

ORX_EXTERN_C_END

#endif /* ORX_MATCH_MATCH_API_H */
