// Preparation of element lists: path choice, precision fields and table shapes.
#include "xform/element_prepare.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "xform/clut_regrid.h"
#include "xform/curve_resample.h"
#include "xform/lut_elements.h"
#include "record/xform.h"

namespace orx {

namespace {

// The largest precision of any stage; the matrix/TRC builders store larger values as ten
// times a precision, to be settled only once the path is known.
constexpr uint16_t kLargestPrecision = 12;
constexpr uint16_t kMaxClutInputs = 10;

int32_t PresentCount(const ElementList* list) {
  return std::min<int32_t>(list->count, kMaxElements);
}

// ---- Requantisation ----------------------------------------------------------------------

// Values of a table, stopped once beyond any 32-bit size so that no product can wrap.
uint64_t ValueCount(const uint16_t* grid, uint16_t inputs, uint16_t outputs) {
  uint64_t values = outputs;
  for (uint16_t i = 0; i < inputs && values <= UINT32_MAX; ++i) values *= grid[i];
  return values;
}

// rule(value, index of the value within its grid point) gives the new value; source and
// destination may be one table.
template <typename In, typename Out, typename Rule>
void Requantise(const In* source, Out* destination, uint64_t values, uint16_t outputs,
                Rule rule) {
  for (uint64_t at = 0, o = 0; at < values; ++at) {
    destination[at] = static_cast<Out>(rule(uint32_t{source[at]}, static_cast<uint32_t>(o)));
    if (++o == outputs) o = 0;
  }
}

// A value of a full scale `from` on the full scale `to`, rounded to the nearest: a 16-bit v
// stands for v / 257 on the 8-bit scale, so a shift (or half added and a shift) would lift
// every value above the middle by up to one code.
uint32_t Rescale(uint32_t v, uint32_t from, uint32_t to) {
  const uint64_t scaled = (uint64_t{std::min(v, from)} * to * 2 + from) / (uint64_t{from} * 2);
  return static_cast<uint32_t>(std::min<uint64_t>(scaled, to));
}

// Two-byte values kept two bytes wide on fewer bits.
void NarrowWords(uint16_t* table, uint64_t values, uint16_t outputs, uint32_t p,
                 uint16_t encoding) {
  const uint32_t s = 16 - p;
  const uint32_t max = (1u << p) - 1;
  auto limit = [max](uint32_t v) { return std::min(v, max); };
  switch (encoding) {
    case kGridLabMft2Output:
      // L is stored with 100 as 65280, not 65535.
      Requantise(table, table, values, outputs, [&](uint32_t v, uint32_t o) {
        return o == 0 ? limit(static_cast<uint32_t>(v / 65280.0 * max)) : limit(v >> s);
      });
      break;
    case kGridLabMft2Input:
      Requantise(table, table, values, outputs,
                 [&](uint32_t v, uint32_t) { return limit((v | (v >> 8)) >> s); });
      break;
    case kGridLabAToB16Output:
      // Version 4 Lab is the 8-bit encoding times 257; a and b of p bits are 2^(p - 8) times
      // the 8-bit code, so that 128 x 257 stays the neutral value.
      Requantise(table, table, values, outputs, [&](uint32_t v, uint32_t o) {
        return o == 0 ? Rescale(v, 65535, max) : limit(((v << (p - 7)) + 257) / 514);
      });
      break;
    case kGridLabBToA16Input:
      Requantise(table, table, values, outputs,
                 [&](uint32_t v, uint32_t) { return Rescale(v, 65535, max); });
      break;
    default:
      Requantise(table, table, values, outputs,
                 [&](uint32_t v, uint32_t) { return Rescale(v, 65535, max); });
      break;
  }
}

// One-byte values spread over two bytes, the top bits repeated into the low bits.
void WidenBytes(const uint8_t* source, uint16_t* destination, uint64_t values,
                uint16_t outputs, uint32_t p, uint16_t encoding) {
  const uint32_t s = p - 8;
  auto repeat = [s](uint32_t v) { return (v << s) | (v >> (8 - s)); };
  if (encoding == kGridLabNone) {
    Requantise(source, destination, values, outputs, [&](uint32_t v, uint32_t) {
      return repeat(v);
    });
  } else {
    // a and b are offset by 128 at the byte's scale: 128 must stay the neutral value.
    Requantise(source, destination, values, outputs, [&](uint32_t v, uint32_t o) {
      return o == 0 ? repeat(v) : v << s;
    });
  }
}

// Two-byte values stored in one byte.
void NarrowToBytes(const uint16_t* source, uint8_t* destination, uint64_t values,
                   uint16_t outputs, uint32_t p, uint16_t encoding) {
  const uint32_t s = 16 - p;
  const uint32_t max = (1u << p) - 1;
  if (encoding == kGridLabAToB16Output) {
    // Version 4 Lab: the high byte keeps 128 x 257 neutral and stays within a code of v / 257.
    Requantise(source, destination, values, outputs, [s](uint32_t v, uint32_t) { return v >> s; });
  } else if (encoding == kGridLabMft2Output || encoding == kGridLabMft2Input) {
    // Version 2 Lab (also the data of a Lab device) is the 8-bit encoding times 256: here
    // half and a shift is the rounding.
    const uint32_t half = 1u << (s - 1);
    Requantise(source, destination, values, outputs,
               [&](uint32_t v, uint32_t) { return std::min((v + half) >> s, max); });
  } else {
    Requantise(source, destination, values, outputs,
               [&](uint32_t v, uint32_t) { return Rescale(v, 65535, max); });
  }
}

// Replaces *table by its requantised copy when there is one.
OrxStatus RequantiseInto(Context* context, void*& table, const uint16_t* grid,
                         const ClutPayload& clut) {
  void* fresh = nullptr;
  const OrxStatus status =
      RequantiseClutData(context, table, grid, clut.inputs, clut.outputs, clut.outputBits,
                         clut.bytesPerValue, clut.labEncoding, &fresh);
  if (status != ORX_OK) return status;
  if (fresh != nullptr) {
    Release(context, table);
    table = fresh;
  }
  return ORX_OK;
}

bool IsStageGridCount(uint16_t count) {
  constexpr uint16_t kCounts[] = {2, 3, 5, 9, 17, 33, 65, 129, 257};
  return std::find(std::begin(kCounts), std::end(kCounts), count) != std::end(kCounts);
}

OrxStatus NormaliseClut(Context* context, ClutPayload& clut) {
  if (clut.table == nullptr) return ORX_ERR_CANNOT_COMPLETE;
  if (clut.inputs == 0 || clut.inputs > kMaxClutInputs) return ORX_ERR_BAD_PROFILE;
  uint16_t grid[kMaxClutInputs] = {};
  bool regrid = false;
  for (uint16_t i = 0; i < clut.inputs; ++i) {
    grid[i] = clut.grid[i];
    if (!IsStageGridCount(grid[i])) {
      grid[i] = clut.inputs <= 3 && grid[i] >= 9 ? 17 : 9;
      regrid = true;
    }
  }
  if (regrid) {
    // The centre table lies between the old grid's points; it has no place on the new grid.
    if (clut.centreTable != nullptr) return ORX_ERR_BAD_PROFILE;
    void* fresh = nullptr;
    const OrxStatus status = RegridClut(context, clut.grid, grid, clut.table, clut.inputs,
                                        clut.outputs, clut.bytesPerValue, &fresh);
    if (status != ORX_OK) return status;
    Release(context, clut.table);
    clut.table = fresh;
    std::copy(grid, grid + clut.inputs, clut.grid);
  }
  OrxStatus status = RequantiseInto(context, clut.table, clut.grid, clut);
  if (status != ORX_OK || clut.centreTable == nullptr) return status;
  uint16_t centreGrid[kMaxClutInputs] = {};
  for (uint16_t i = 0; i < clut.inputs; ++i) {
    centreGrid[i] = static_cast<uint16_t>(clut.grid[i] - 1);
  }
  return RequantiseInto(context, clut.centreTable, centreGrid, clut);
}

OrxStatus RunPreparation(Context* context, ElementList* list, uint32_t* flags) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr) return ORX_ERR_MISSING_DATA;
  if (flags == nullptr) return ORX_ERR_BAD_ARGUMENT;
  uint32_t local = *flags;
  const bool floatPath = (local & kXformFloat) != 0;
  if (!floatPath && (local & kXform11Bit) != 0 && NeedsEightBitPath(*list)) {
    local &= ~uint32_t{kXform11Bit};
  }
  const bool elevenBit = !floatPath && (local & kXform11Bit) != 0;
  OrxStatus (*const passes[])(Context*, ElementList*) = {
      elevenBit ? SetElementListPrecision11 : ReduceElementListPrecision,
      ResampleCurveElements, NormaliseClutElements, ResampleUcrElements};
  for (auto pass : passes) {
    const OrxStatus status = pass(context, list);
    if (status != ORX_OK) return status;
  }
  if (!floatPath) *flags = local;
  return ORX_OK;
}

}  // namespace

OrxStatus PrepareElementList(Context* context, ElementList* list, uint32_t* flags) {
  const OrxStatus status = RunPreparation(context, list, flags);
  if (status != ORX_OK) FreeElementData(context, list, 0);
  return status;
}

OrxStatus SetElementPrecision(uint32_t type, ElementPayload* payload, uint16_t precision,
                              uint32_t which) {
  const ElementTypeRow* rule = FindElementType(static_cast<ElementType>(type));
  if (rule == nullptr) return ORX_ERR_CANNOT_COMPLETE;
  if (rule->precision == nullptr) return ORX_OK;
  const PrecisionFields fields = rule->precision(*payload);
  auto set = [&](uint16_t* field) {
    if (field == nullptr) return;
    *field = rule->tenfold && *field > kLargestPrecision ? kLargestPrecision : precision;
  };
  if ((which & kPrecisionInput) != 0) set(fields.input);
  if ((which & kPrecisionOutput) != 0) {
    set(fields.output);
    set(fields.curve);
  }
  return ORX_OK;
}

OrxStatus SetElementListPrecision11(Context* context, ElementList* list) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr) return ORX_ERR_MISSING_DATA;
  for (int32_t i = 0; i < PresentCount(list); ++i) {
    if (list->active[i] == kElementDropped) continue;
    MappingElement& element = list->elements[i];
    const OrxStatus status = SetElementPrecision(static_cast<uint32_t>(element.type),
                                                 &element.payload, 11,
                                                 kPrecisionInput | kPrecisionOutput);
    if (status != ORX_OK) return status;
  }
  return ORX_OK;
}

OrxStatus ReduceElementListPrecision(Context* context, ElementList* list) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr) return ORX_ERR_MISSING_DATA;
  for (int32_t i = 0; i < PresentCount(list); ++i) {
    if (list->active[i] == kElementDropped) continue;
    MappingElement& element = list->elements[i];
    const ElementTypeRow* rule = FindElementType(element.type);
    if (rule == nullptr || !rule->tenfold) continue;
    const PrecisionFields fields = rule->precision(element.payload);
    for (uint16_t* field : {fields.input, fields.output, fields.curve}) {
      if (field != nullptr && *field > kLargestPrecision) *field = *field / 10;
    }
  }
  return ORX_OK;
}

OrxStatus NormaliseClutElements(Context* context, ElementList* list) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (list == nullptr) return ORX_ERR_MISSING_DATA;
  for (int32_t i = 0; i < PresentCount(list); ++i) {
    MappingElement& element = list->elements[i];
    if (list->active[i] == kElementDropped ||
        (element.type != ElementType::kClut8 && element.type != ElementType::kClut16)) {
      continue;
    }
    const OrxStatus status = NormaliseClut(context, element.payload.clut);
    if (status != ORX_OK) return status;
  }
  return ORX_OK;
}

OrxStatus RequantiseClutData(Context* context, void* table, const uint16_t* grid,
                             uint16_t inputs, uint16_t outputs, uint16_t precision,
                             uint16_t bytesPerValue, uint16_t encoding, void** newTable) {
  if (newTable != nullptr) *newTable = nullptr;
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (newTable == nullptr || grid == nullptr || inputs == 0 || inputs > kMaxClutInputs ||
      precision == 0 || precision > 16) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  const uint32_t stored = bytesPerValue == 1 ? 1 : 2;
  const uint32_t need = (precision + 7u) / 8u;
  if (need == stored && precision == 8 * stored) return ORX_OK;

  const uint64_t values = ValueCount(grid, inputs, outputs);
  // No table beyond a 32-bit size can have come from the allocator, nor be made by it.
  if (values * std::max(stored, need) > UINT32_MAX) return ORX_ERR_NO_MEMORY;
  if (need == stored) {
    if (table == nullptr) return ORX_ERR_MISSING_DATA;
    if (stored == 1) {
      const uint32_t max = (1u << precision) - 1;
      uint8_t* bytes = static_cast<uint8_t*>(table);
      Requantise(bytes, bytes, values, outputs,
                 [&](uint32_t v, uint32_t) { return Rescale(v, 255, max); });
    } else {
      NarrowWords(static_cast<uint16_t*>(table), values, outputs, precision, encoding);
    }
    return ORX_OK;
  }

  ContextBlock fresh(context, Allocate(context, values * need));
  if (!fresh) return ORX_ERR_NO_MEMORY;
  if (table == nullptr) return ORX_ERR_MISSING_DATA;
  if (need == 2) {
    WidenBytes(static_cast<const uint8_t*>(table), fresh.as<uint16_t>(), values, outputs,
               precision, encoding);
  } else {
    NarrowToBytes(static_cast<const uint16_t*>(table), fresh.as<uint8_t>(), values, outputs,
                  precision, encoding);
  }
  *newTable = fresh.release();
  return ORX_OK;
}

}  // namespace orx
