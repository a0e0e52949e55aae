// Release of element tables and the appenders of the conversion elements.
#include "xform/element_list.h"

#include <cstddef>
#include <iterator>

#include "frame/context.h"

namespace orx {

namespace {

template <typename T>
void ReleaseAndClear(Context* context, T*& pointer) {
  Release(context, pointer);
  pointer = nullptr;
}

// ---- What each element type owns ------------------------------------------------------

void FreeMatrixTables(Context* context, ElementPayload& p) {
  ReleaseAndClear(context, p.matrix.curveTable);
}
void FreeClutTables(Context* context, ElementPayload& p) {
  ReleaseAndClear(context, p.clut.table);
  ReleaseAndClear(context, p.clut.centreTable);
}
void FreeCurveTables(Context* context, ElementPayload& p) {
  ReleaseAndClear(context, p.curves.table);
}
void FreeUcrTables(Context* context, ElementPayload& p) {
  for (uint8_t*& table : p.ucr.tables) ReleaseAndClear(context, table);
}

// ---- The table of element types --------------------------------------------------------

// A type without a free operation owns nothing; types not listed own nothing either.
struct ElementTypeRule {
  ElementType type;
  void (*free)(Context*, ElementPayload&);
};

constexpr ElementTypeRule kElementTypeRules[] = {
    {ElementType::kMatrix, FreeMatrixTables},
    {ElementType::kClut8, FreeClutTables},
    {ElementType::kXyzToLab, nullptr},
    {ElementType::kParametricCurves, nullptr},
    {ElementType::kCurveTables, FreeCurveTables},
    {ElementType::kRgbToHls, nullptr},
    {ElementType::kHlsToCmy, nullptr},
    {ElementType::kCurvesSkipNeutral, FreeCurveTables},
    {ElementType::kMatrix3x5Product, nullptr},
    {ElementType::kMatrix3x5Minimum, nullptr},
    {ElementType::kCurveTablesBits, FreeCurveTables},
    {ElementType::kClut16, FreeClutTables},
    {ElementType::kBlackFromMinimum, nullptr},
    {ElementType::kUcrByTables, FreeUcrTables},
    {ElementType::kUcrByBlack, FreeUcrTables},
    {ElementType::kUcrByMinimum, FreeUcrTables},
    {ElementType::kGrayConversion, nullptr},
    {ElementType::kHueRemap, nullptr},
    {ElementType::kCmyToHls, nullptr},
    {ElementType::kHlsToRgb, nullptr},
    {ElementType::kMatrixGamut, FreeMatrixTables},  // curves fold in as for type 0
    {ElementType::kCie94Adaptation, nullptr},
    {ElementType::kCam97Convert, nullptr},
    {ElementType::kGrayExpand, nullptr},
    {ElementType::kCam02Convert, nullptr},
    {ElementType::kXyzToLabNorm, nullptr},
    {ElementType::kLabToXyzNorm, nullptr},
};

constexpr bool EveryTypeListedOnce() {
  for (size_t i = 0; i < std::size(kElementTypeRules); ++i) {
    for (size_t j = i + 1; j < std::size(kElementTypeRules); ++j) {
      if (kElementTypeRules[i].type == kElementTypeRules[j].type) return false;
    }
  }
  return true;
}
static_assert(EveryTypeListedOnce());

const ElementTypeRule* FindElementTypeRule(ElementType type) {
  for (const ElementTypeRule& rule : kElementTypeRules) {
    if (rule.type == type) return &rule;
  }
  return nullptr;
}

void ReleaseElementTables(Context* context, MappingElement& element) {
  const ElementTypeRule* rule = FindElementTypeRule(element.type);
  if (rule != nullptr && rule->free != nullptr) rule->free(context, element.payload);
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
