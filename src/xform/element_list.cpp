// Release of element tables, by their types' rows, and the appenders of the conversion elements.
#include "xform/element_list.h"


#include "frame/context.h"
#include "xform/element_types.h"

namespace orx {

namespace {

// The type picks the row whose free function reads the payload union, so it must match the payload
// last written. A type with no row, or a row with no free function, releases nothing.
void ReleaseElementTables(Context* context, MappingElement& element) {
  const ElementTypeRow* row = FindElementType(element.type);
  if (row != nullptr && row->free != nullptr) row->free(context, element.payload);
}

// Writes the element at *count and counts it, when the list has room.
OrxStatus AppendConversionElement(MappingElement* elements, int32_t* count, ElementType type,
                                  float x, float y, float z, uint16_t inputBits,
                                  uint16_t outputBits) {
  // Checked before the slot is addressed, so a refused call leaves list and index untouched. Index
  // 34 fills the last slot and becomes 35, which the next call refuses.
  if (*count >= kMaxElements || *count < 0) return ORX_ERR_LIST_FULL;
  MappingElement& element = elements[*count];
  element.type = type;
  WhitePointConversionPayload& w = element.payload.whitePoint;
  w.white[0] = x;
  w.white[1] = y;
  w.white[2] = z;
  w.inputBits = inputBits;
  w.outputBits = outputBits;
  ++*count;
  return ORX_OK;
}

}  // namespace

void FreeElementData(Context* context, ElementList* list, int32_t first) {
  if (context == nullptr || list == nullptr || first < 0) return;
  // AdoptElements stores its index unchecked, so the count is held to the array size here: a count
  // of 40 still stops after element 34.
  const int32_t count = list->count < kMaxElements ? list->count : kMaxElements;
  for (int32_t i = first; i < count; ++i) {
    // Tables of a dropped element are not released here, so whoever drops one must already have
    // dealt with them.
    if (list->active[i] != kElementDropped) ReleaseElementTables(context, list->elements[i]);
  }
}

ElementList* NewElementList(Context* context) {
  // Zero also reads as type kMatrix, so only the zero mark, kElementDropped, tells an unused slot
  // from a matrix.
  return static_cast<ElementList*>(AllocateZeroed(context, sizeof(ElementList)));
}

void FreeElementList(Context* context, ElementList* list) {
  // The table pointers lie inside the list, so they have to be released before its memory goes.
  FreeElementData(context, list, 0);
  Release(context, list);
}

void WriteMatrixPayload(MappingElement& e, ElementType type, const float matrix[9],
                        const float offsets[3], uint16_t inputPrecision,
                        uint16_t outputPrecision, uint16_t curvePrecision, uint32_t encoding,
                        uint32_t pendingScale, uint32_t dataVersion) {
  e.type = type;
  MatrixPayload& m = e.payload.matrix;
  for (int i = 0; i < 9; ++i) m.matrix[i] = matrix[i];
  for (int i = 0; i < 3; ++i) {
    // Zero would not do for "no curve", since only a negative gamma means none.
    m.gamma[i] = -1.0f;
    m.offset[i] = offsets[i];
  }
  // Overwritten without a release: the slot must not own a table at this point.
  m.curveTable = nullptr;
  m.inputPrecision = inputPrecision;
  m.outputPrecision = outputPrecision;
  m.curvePrecision = curvePrecision;
  m.encoding = encoding;
  m.pendingScale = pendingScale;
  m.dataVersion = dataVersion;
  m.followsTable = 0;
}

void WriteCurveTablesPayload(MappingElement& e, ElementType type, const CurveTablesSpec& s) {
  e.type = type;
  // Positional, so the values must follow the field order of CurveTablePayload. The table pointer
  // is taken over, not copied.
  e.payload.curves = {s.table,   s.inputBits,     s.outputBits, s.channels,    s.xyzOutput,
                      s.entries, s.bytesPerEntry, s.invert,     s.gamutMarker, s.labAxes};
}

OrxStatus AppendXyzToLabElement(ElementList* list, const float white[3], int32_t* index) {
  return AppendConversionElement(list->elements, index, ElementType::kXyzToLab, white[0],
                                 white[1], white[2], 11, 8);
}

OrxStatus AppendXyzToLabNormElement(MappingElement* elements, float whiteX, float whiteY,
                                    float whiteZ, int32_t* count) {
  return AppendConversionElement(elements, count, ElementType::kXyzToLabNorm, whiteX, whiteY,
                                 whiteZ, 11, 8);
}

OrxStatus AppendLabToXyzNormElement(MappingElement* elements, float whiteX, float whiteY,
                                    float whiteZ, int32_t* count) {
  return AppendConversionElement(elements, count, ElementType::kLabToXyzNorm, whiteX, whiteY,
                                 whiteZ, 8, 11);
}

}  // namespace orx
