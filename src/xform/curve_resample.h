// Curve tables brought to the form the curve stages index directly: 2^(input bits) entries per
// channel on the scale of the output bits, inverted first where a table was stored for the
// other way through a profile.
#ifndef ORX_XFORM_CURVE_RESAMPLE_H
#define ORX_XFORM_CURVE_RESAMPLE_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "xform/element_list.h"

namespace orx {

// The target of ResampleCurveTable: 2^inputBits entries of outputBits bits, one byte each when
// outputBytes is 1 and two bytes otherwise.
struct CurveTableShape {
  uint16_t inputBits;
  uint16_t outputBits;
  uint16_t outputBytes;
};

// Every present curve-table element (types 4, 8 and 12) gets channels x 2^inputBits 16-bit
// entries, inverted first when marked. Replaced tables stay replaced on a failure.
OrxStatus ResampleCurveElements(Context* context, ElementList* list);
// The four tables of every present type-15 element get 2^inputBits entries of
// ceil(outputBits / 8) bytes.
OrxStatus ResampleUcrElements(Context* context, ElementList* list);
// On success *table names the new table and the old one is freed; a table already in that
// shape is left as it is.
OrxStatus ResampleByteTable(Context* context, uint8_t** table, uint16_t inputBits,
                            uint16_t outputBits, uint32_t entries, uint16_t bytesPerEntry);

// format: 'mft1' for one-byte source entries, anything else for two-byte ones. Writes
// 2^shape.inputBits entries to destination; always 0.
OrxStatus ResampleCurveTable(const void* source, uint32_t entries, uint32_t format,
                             void* destination, CurveTableShape shape);
// Inverts a monotone table of entries values of bytesPerEntry (1 or 2) bytes; source and
// destination may be one table. ORX_ERR_CANNOT_COMPLETE for other widths and for a table
// longer than its value scale can index (more than 511 one-byte entries).
OrxStatus InvertCurveTable(Context* context, const void* source, void* destination,
                           uint32_t entries, uint16_t bytesPerEntry, uint16_t outputBits);

// -1 when every one of the channels of one-byte curves (entries each, format 'mft1') is the
// identity at 0 and at every sixteenth entry; 0 otherwise.
int32_t IsIdentityCurveMft1(const void* table, uint32_t entries, uint32_t format,
                            uint16_t channels);

}  // namespace orx

#endif  // ORX_XFORM_CURVE_RESAMPLE_H
