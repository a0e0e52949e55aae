// The first pass over a built element list: chooses the 11-bit or the 8-bit integer path,
// settles every precision field for it, and brings curve tables, under-colour-removal tables
// and lookup tables into the lengths, grids and value widths the stage installers index.
#ifndef ORX_XFORM_ELEMENT_PREPARE_H
#define ORX_XFORM_ELEMENT_PREPARE_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "xform/element_list.h"
#include "xform/element_types.h"

namespace orx {

// Clears kXform11Bit in *flags when a present element has no 11-bit stage; no other bit
// changes, and *flags is written only on success. On failure the tables of the list are
// freed (FreeElementData from 0); the caller still frees the list record.
OrxStatus PrepareElementList(Context* context, ElementList* list, uint32_t* flags);

// Bits of SetElementPrecision's `which`.
enum PrecisionFieldBits : uint32_t {
  kPrecisionInput = 1,
  kPrecisionOutput = 2,  // on matrices also the curve precision
};

// Writes precision into the selected fields of a payload of the given type; a field of the
// types that store tenfold precisions (0, 3, 4) that holds more than 12 becomes 12 instead.
// 0 for types without fields, ORX_ERR_CANNOT_COMPLETE (nothing written) for types this
// library has no stage for.
OrxStatus SetElementPrecision(uint32_t type, ElementPayload* payload, uint16_t precision,
                              uint32_t which);
// Every present element at 11 bits on both sides; the first refusal ends the loop.
OrxStatus SetElementListPrecision11(Context* context, ElementList* list);
// Tenfold precisions (80, 100, 120) of the present elements of types 0, 3 and 4 become their
// tenth; other fields and types stay.
OrxStatus ReduceElementListPrecision(Context* context, ElementList* list);

// Every present lookup-table element gets grid counts of the form 2^k+1 (9 or 17 points
// where it had another count) and values of ceil(outputBits / 8) bytes on the scale of its
// output precision; bytesPerValue keeps the width the table arrived with. An element whose
// centre table would need a new grid is refused with ORX_ERR_BAD_PROFILE.
OrxStatus NormaliseClutElements(Context* context, ElementList* list);

// Re-stores the values of a table (grid points with the last input fastest, `outputs` values
// each, bytesPerValue 1 or 2 bytes per value) on `precision` bits in ceil(precision / 8)
// bytes, by the rule of its Lab encoding (GridLabEncoding). *newTable is null when the values
// were kept or rewritten in place; otherwise it is a new table on the context that replaces
// the old one, which stays the caller's to free.
OrxStatus RequantiseClutData(Context* context, void* table, const uint16_t* grid,
                             uint16_t inputs, uint16_t outputs, uint16_t precision,
                             uint16_t bytesPerValue, uint16_t encoding, void** newTable);

}  // namespace orx

#endif  // ORX_XFORM_ELEMENT_PREPARE_H
