// Release of element tables, by their types' rows, and the appenders of the conversion elements.
#include "xform/element_list.h"


#include "frame/context.h"
#include "xform/element_types.h"

namespace orx {

namespace {

void ReleaseElementTables(Context* context, MappingElement& element) {
  const ElementTypeRow* row = FindElementType(element.type);
  if (row != nullptr && row->free != nullptr) row->free(context, element.payload);
}

// Writes the element at *count and counts it, when the list has room.
OrxStatus AppendConversionElement(MappingElement* elements, int32_t* count, ElementType type,
                                  float x, float y, float z, uint16_t inputBits,
                                  uint16_t outputBits) {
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
  const int32_t count = list->count < kMaxElements ? list->count : kMaxElements;
  for (int32_t i = first; i < count; ++i) {
    if (list->active[i] != kElementDropped) ReleaseElementTables(context, list->elements[i]);
  }
}

ElementList* NewElementList(Context* context) {
  return static_cast<ElementList*>(AllocateZeroed(context, sizeof(ElementList)));
}

void FreeElementList(Context* context, ElementList* list) {
  FreeElementData(context, list, 0);
  Release(context, list);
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
