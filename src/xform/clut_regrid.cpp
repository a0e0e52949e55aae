// Multilinear regridding of lookup tables.
#include "xform/clut_regrid.h"

#include <algorithm>
#include <cmath>

namespace orx {

namespace {

constexpr uint32_t kMaxInputs = 10;

template <typename Value>
struct ValueScale {
  static constexpr float kLargest = sizeof(Value) == 1 ? 255.0f : 65535.0f;
  // Positions along an input run from 0 to R - 1 on R = 2^(value bits); as no position
  // reaches R, R - 1 stands for the last old point.
  static constexpr float kPositions = sizeof(Value) == 1 ? 256.0f : 65536.0f;
  static constexpr float kLastPosition = sizeof(Value) == 1 ? 254.999f : 65534.99f;
};

struct Axis {
  float cellOld;
  float stepNew;
  uint64_t stride;  // in values: grid points of the later inputs times the outputs
  uint32_t oldCount;
  uint32_t newCount;
};

template <typename Value>
void Regrid(const Axis* axes, uint32_t inputs, uint32_t outputs, const uint64_t* corners,
            float* work, const Value* oldValues, Value* newValues) {
  using Scale = ValueScale<Value>;
  const uint32_t positions = static_cast<uint32_t>(Scale::kPositions);
  uint32_t counter[kMaxInputs] = {};
  uint32_t index[kMaxInputs] = {};
  float fraction[kMaxInputs] = {};
  const uint32_t pairs = 1u << (inputs - 1);
  uint64_t point = 0;
  for (bool more = true; more; ++point) {
    uint64_t base = 0;
    for (uint32_t i = 0; i < inputs; ++i) {
      const Axis& axis = axes[i];
      const float x = static_cast<float>(counter[i]);
      uint32_t cell;
      float f;
      if (x >= Scale::kLastPosition) {
        cell = axis.oldCount - 2;
        f = 1.0f;
      } else {
        cell = std::min(static_cast<uint32_t>(x / axis.cellOld), axis.oldCount - 2);
        f = (x - static_cast<float>(cell) * axis.cellOld) / axis.cellOld;
        if (f < 0.0f) f = 0.0f;
      }
      fraction[i] = f;
      base += cell * axis.stride;
    }
    const float fLast = fraction[inputs - 1];
    for (uint32_t o = 0; o < outputs; ++o) {
      const Value* cell = oldValues + base + o;
      for (size_t j = 0; j < pairs; ++j) {
        work[j] = static_cast<float>(cell[corners[2 * j + 1]]) * fLast +
                  static_cast<float>(cell[corners[2 * j]]) * (1.0f - fLast);
      }
      for (uint32_t i = inputs - 1, width = pairs; i-- > 0;) {
        width /= 2;
        const float f = fraction[i];
        for (size_t j = 0; j < width; ++j) {
          work[j] = work[2 * j + 1] * f + work[2 * j] * (1.0f - f);
        }
      }
      const float value = std::min(work[0] + 0.5f, Scale::kLargest);
      newValues[point * outputs + o] = static_cast<Value>(value);
    }

    // Odometer, last input first. The new index decides the wrap, so every input yields
    // exactly its new count of points even where the positions outnumber the scale.
    more = false;
    for (uint32_t i = inputs; i-- > 0;) {
      if (++index[i] < axes[i].newCount) {
        const float next = std::trunc(static_cast<float>(counter[i]) + axes[i].stepNew);
        counter[i] = next >= Scale::kPositions ? positions - 1 : static_cast<uint32_t>(next);
        more = true;
        break;
      }
      index[i] = 0;
      counter[i] = 0;
    }
  }
}

}  // namespace

OrxStatus RegridClut(Context* context, const uint16_t* oldGrid, const uint16_t* newGrid,
                     const void* oldTable, uint32_t inputs, uint32_t outputs,
                     uint32_t bytesPerValue, void** newTable) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (newTable == nullptr || oldGrid == nullptr || newGrid == nullptr || inputs == 0 ||
      inputs > kMaxInputs) {
    return ORX_ERR_BAD_ARGUMENT;
  }
  *newTable = nullptr;
  // A count of 1 has no cell to interpolate in.
  for (uint32_t i = 0; i < inputs; ++i) {
    if (oldGrid[i] < 2) return ORX_ERR_BAD_PROFILE;
  }
  const uint32_t width = bytesPerValue == 1 ? 1 : 2;
  // Formed in 64 bits and refused before anything is allocated: the allocator takes a 32-bit
  // size, and a wrapped product would hand back a table smaller than the loop fills.
  uint64_t size = 0;
  if (std::all_of(newGrid, newGrid + inputs, [](uint16_t count) { return count != 0; })) {
    size = uint64_t{outputs} * width;
    for (uint32_t i = 0; i < inputs && size <= UINT32_MAX; ++i) size *= newGrid[i];
    if (size > UINT32_MAX) return ORX_ERR_NO_MEMORY;
  }

  const uint32_t cornerCount = 1u << inputs;
  ContextBlock table(context, Allocate(context, size));
  if (!table) return ORX_ERR_NO_MEMORY;
  ContextBlock corners(context, Allocate(context, uint64_t{cornerCount} * sizeof(uint64_t)));
  if (!corners) return ORX_ERR_NO_MEMORY;
  ContextBlock work(context, Allocate(context, uint64_t{cornerCount / 2} * sizeof(float)));
  if (!work) return ORX_ERR_NO_MEMORY;
  if (oldTable == nullptr) return ORX_ERR_MISSING_DATA;
  if (size == 0) {
    *newTable = table.release();
    return ORX_OK;
  }

  Axis axes[kMaxInputs];
  const double positions = width == 1 ? 256.0 : 65536.0;
  uint64_t stride = outputs;
  for (uint32_t i = inputs; i-- > 0;) {
    axes[i].oldCount = oldGrid[i];
    axes[i].newCount = newGrid[i];
    axes[i].stride = stride;
    axes[i].cellOld = static_cast<float>(positions / (oldGrid[i] - 1));
    axes[i].stepNew = static_cast<float>(positions / (newGrid[i] > 1 ? newGrid[i] - 1 : 1));
    stride *= oldGrid[i];
  }
  // Bit b of a corner's number selects the upper neighbour along input inputs - 1 - b.
  uint64_t* offsets = corners.as<uint64_t>();
  for (uint32_t c = 0; c < cornerCount; ++c) {
    uint64_t offset = 0;
    for (uint32_t b = 0; b < inputs; ++b) {
      if ((c >> b) & 1) offset += axes[inputs - 1 - b].stride;
    }
    offsets[c] = offset;
  }

  if (width == 1) {
    Regrid(axes, inputs, outputs, offsets, work.as<float>(),
           static_cast<const uint8_t*>(oldTable), table.as<uint8_t>());
  } else {
    Regrid(axes, inputs, outputs, offsets, work.as<float>(),
           static_cast<const uint16_t*>(oldTable), table.as<uint16_t>());
  }
  *newTable = table.release();
  return ORX_OK;
}

}  // namespace orx
