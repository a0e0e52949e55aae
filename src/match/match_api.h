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

/* A pixmap: every channel at its own address, one pixel stride and one sample depth for all
 * channels, and a run of pixels or a rectangle cut from a larger image. Sample size is
 * (channelBits[0] + 7) / 8 bytes: 1 unsigned 8-bit, 4 float (0.0 to 1.0, up to 4 channels),
 * anything else unsigned 16-bit. Run mode: pixel p of channel i lies at channelAddress[i] +
 * p x pixelStride. Rectangle mode (rectMode non-zero): pixel k lies in row firstRow + k / W
 * and column firstColumn + k mod W, W = endColumn - firstColumn, at channelAddress[i] +
 * row x rowStride + column x pixelStride. A non-zero layoutSelector names packed RGB words
 * (5-5-5 or 5-6-5 in 16 bits, 10-10-10 in 32) at channelAddress[0], the layout given by the
 * depths and the pixel stride. 60 bytes in the 32-bit build. */
typedef struct PixmapDescriptor {
  uint16_t kind;         /* 0 or 1 */
  uint16_t channelCount; /* 1 to 4 */
  void* channelAddress[4];
  uint32_t pixelCount;
  uint16_t channelBits[4];
  uint16_t pixelStride; /* bytes */
  uint16_t rectMode;
  uint32_t rowStride; /* bytes */
  uint32_t firstRow;
  uint32_t firstColumn;
  uint32_t rectReserved; /* never read */
  uint32_t endColumn;    /* one past the last column */
  uint16_t layoutSelector;
  uint16_t reserved; /* never read */
} PixmapDescriptor;

/* The same with ten channels (1 to 10; float samples only up to 4). 94 bytes without padding
 * in the 32-bit build. */
#pragma pack(push, 2)
typedef struct PixmapDescriptorExt {
  uint16_t kind;
  uint16_t channelCount;
  void* channelAddress[10];
  uint32_t pixelCount;
  uint16_t channelBits[10];
  uint16_t pixelStride;
  uint16_t rectMode;
  uint32_t rowStride;
  uint32_t firstRow;
  uint32_t firstColumn;
  uint32_t rectReserved;
  uint32_t endColumn;
  uint16_t layoutSelector;
} PixmapDescriptorExt;
#pragma pack(pop)

/* Where the check-pixmap calls put one byte per pixel: a run or a rectangle as in
 * PixmapDescriptor, with a pixel stride of 1. 36 bytes in the 32-bit build. */
typedef struct CheckResultBitmap {
  uint32_t reserved0; /* never read */
  uint8_t* resultBuffer;
  uint32_t pixelCount; /* must equal the source's */
  uint16_t rectMode;
  uint16_t reserved1; /* never read */
  uint32_t rowStride;
  uint32_t firstRow;
  uint32_t firstColumn;
  uint32_t rectReserved;
  uint32_t endColumn;
} CheckResultBitmap;

/* Progress: with a callback, a pixmap of more than 512 chunks reports the percentage of work
 * remaining every 512 chunks and 0 at the end; a non-zero answer stops the call, which then
 * returns 0 with the chunks done so far written. Before any pixel moves both descriptors (and
 * the bitmap) are checked: 1070 for a kind above 1, channel counts that do not fit the
 * transform, unequal pixel counts, a depth of 0, an empty rectangle width or a farthest sample
 * whose address would wrap; 1100 for a null destination, bitmap, result buffer or channel
 * address; 1180 for unequal depths; 1430 for more than 4 channels in a PixmapDescriptor, float
 * samples on 5 or more channels or a packed layout that is none of the three. A source and a
 * destination may share bytes in any layout and give what separate buffers give: a wider
 * destination stride walks backwards, the other order is taken where that one would overwrite
 * source pixels not yet read, and where neither order reads them intact the source is first
 * copied through the context (1105 when that fails, 1070 when the copy would pass 64 MiB). */
ORX_API OrxStatus ORX_MatchPixmap(Context* context, XformRecord* transform,
                                  const PixmapDescriptor* source,
                                  const PixmapDescriptor* destination, ProgressCallback progress,
                                  void* userData);
ORX_API OrxStatus ORXMatchPixmap(XformRecord* transform, const PixmapDescriptor* source,
                                 const PixmapDescriptor* destination, ProgressCallback progress,
                                 void* userData);
ORX_API OrxStatus ORX_MatchPixmapExt(Context* context, XformRecord* transform,
                                     const PixmapDescriptorExt* source,
                                     const PixmapDescriptorExt* destination,
                                     ProgressCallback progress, void* userData);
ORX_API OrxStatus ORXMatchPixmapExt(XformRecord* transform, const PixmapDescriptorExt* source,
                                    const PixmapDescriptorExt* destination,
                                    ProgressCallback progress, void* userData);
/* Gamut checks: the bitmap's pixel count must equal the source's (1060). */
ORX_API OrxStatus ORX_CheckPixmap(Context* context, XformRecord* transform,
                                  const PixmapDescriptor* source, const CheckResultBitmap* bitmap,
                                  ProgressCallback progress, void* userData);
ORX_API OrxStatus ORXCheckPixmap(XformRecord* transform, const PixmapDescriptor* source,
                                 const CheckResultBitmap* bitmap, ProgressCallback progress,
                                 void* userData);
ORX_API OrxStatus ORX_CheckPixmapExt(Context* context, XformRecord* transform,
                                     const PixmapDescriptorExt* source,
                                     const CheckResultBitmap* bitmap, ProgressCallback progress,
                                     void* userData);
ORX_API OrxStatus ORXCheckPixmapExt(XformRecord* transform, const PixmapDescriptorExt* source,
                                    const CheckResultBitmap* bitmap, ProgressCallback progress,
                                    void* userData);

/* Repeat skipping: with a record attached, each chunk of colours or pixels runs the stages
 * once per run of equal colours. Mode 1 or 2 pauses the skipping for 10 or 20 chunks (fewer
 * as the repeats grow) after a chunk with few repeats; any other mode never pauses. Enabling
 * again replaces the record; a collapsed transform gets none (0). The record is freed by
 * ORX_DisableCache or with the transform. 1680 without a context, 1220 without a transform,
 * 1105 when the record cannot be allocated (the transform is then left without one). */
ORX_API OrxStatus ORX_EnableCache(Context* context, XformRecord* transform, uint32_t mode);
ORX_API OrxStatus ORXEnableCache(XformRecord* transform, uint32_t mode);
ORX_API OrxStatus ORX_DisableCache(Context* context, XformRecord* transform);
ORX_API OrxStatus ORXDisableCache(XformRecord* transform);

ORX_EXTERN_C_END

#endif /* ORX_MATCH_MATCH_API_H */
