// What construction knows of each element type, in one row per type: the tables it owns,
// where its precision fields lie, its stage on each integer path and its cost weight. The
// free rule, the precision passes, the path choice and the compilers all read this row.
#ifndef ORX_XFORM_ELEMENT_TYPES_H
#define ORX_XFORM_ELEMENT_TYPES_H

#include <cstdint>

#include "frame/context.h"
#include "frame/library_api.h"
#include "xform/element_list.h"
#include "record/xform.h"

namespace orx {

// The precision fields of a payload; curve is written with the output field, and is null
// where the type has none.
struct PrecisionFields {
  uint16_t* input;
  uint16_t* output;
  uint16_t* curve;
};

using ElementInstaller = OrxStatus (*)(Context* context, ElementPayload* payload, int32_t* index,
                                       XformRecord* transform, uint32_t flags, ElementType type);

struct ElementTypeRow {
  ElementType type;
  void (*free)(Context*, ElementPayload&);        // null: the type owns no table
  PrecisionFields (*precision)(ElementPayload&);  // null: the type carries no precision
  bool tenfold;              // fields above 12 hold ten times a precision
  ElementInstaller path8;    // null: no stage (type 2, which transform export installs itself)
  ElementInstaller path11;   // null: no stage on the 11-bit path
  uint16_t weight;           // cost of its stage
};

// The row of a type; null for a type that has none (it owns nothing and has no stage).
const ElementTypeRow* FindElementType(ElementType type);

// True for the element types that have an 8-bit stage but none on the 11-bit path.
bool UnsupportedOn11BitPath(uint32_t type);

// A present element of the list has no 11-bit stage, so the list compiles on the 8-bit path.
bool NeedsEightBitPath(const ElementList& list);

}  // namespace orx

#endif  // ORX_XFORM_ELEMENT_TYPES_H
