// 3-input tables with a second grid of cell centres, 16-bit (code 103) and 8-bit (code 31)
// values. Neither keeps a memo of the previous pixel.
#include "clut/clut.h"
#include "clut/clut_blocks.h"
#include "frame/context.h"

namespace orx {

namespace {

// At least 8 cells per input. With 11 bits, 5 points give cells of 512 values, shift 9, and 11 < 9
// + 3 is refused; 9 points give shift 8 and pass.
constexpr uint32_t kMinIndexBits = 3;
constexpr uint32_t kMaxCentredGrid = kCentredOffsets - 1;

struct PlaceCentred : PlaceByDefault {
  static constexpr bool Memo(uint32_t) { return false; }
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return false; }
};

// Values lie with z fastest and x slowest, m to a node. The centre table has one node fewer per
// input, hence its own x and y strides, while z is m in both. With m = 3 and g = 17, one step in x
// is 867 in the table and 768 among the centres, and one in y is 51 and 48.
void FillOffsets(ClutCentredOffsets& o, uint32_t m, uint32_t g) {
  for (uint32_t j = 0; j < kCentredOffsets; ++j) {
    o.x[j] = j * m * g * g;
    o.y[j] = j * m * g;
    o.centreX[j] = j * m * (g - 1) * (g - 1);
    o.centreY[j] = j * m * (g - 1);
    o.z[j] = j * m;
  }
}

}  // namespace

// Finds the cell face nearest to the position, at distance d, then splits that face along its
// diagonal by comparing the two coordinates a and b within it. Fractions must not exceed step. As
// d is the smallest of all six distances, no unsigned subtraction below wraps, and the four
// weights add up to step. Example with step 16 and fractions 2, 5, 9: face x = 0 has d = 2, a = 5,
// b = 9, so w0 = 5, w1 = 4, w2 = 3 and the centre gets 4.
ClutCentredRegion SelectClut16In3CentredRegion(uint32_t fx, uint32_t fy, uint32_t fz, uint32_t ox,
                                               uint32_t oy, uint32_t oz, uint32_t step) {
  struct Face {
    uint32_t d, a, b, strideA, strideB, xFlag, yFlag, zFlag;
  };
  // Three near faces, then the three far ones, whose flag moves the base corner up one node.
  // strideA and strideB must belong to the inputs given as a and b.
  const Face faces[6] = {
      {fx, fy, fz, oy, oz, 0, 0, 0},        {fy, fz, fx, oz, ox, 0, 0, 0},
      {fz, fx, fy, ox, oy, 0, 0, 0},        {step - fx, fy, fz, oy, oz, 1, 0, 0},
      {step - fy, fx, fz, ox, oz, 0, 1, 0}, {step - fz, fy, fx, oy, ox, 0, 0, 1},
  };
  // A later face wins only when it is strictly nearer.
  unsigned nearest = 0;
  // At the last node of an input the fraction is 0, so its near face has distance 0 and its far
  // face, at distance step, cannot win. That keeps the flags from asking for a node beyond the
  // grid.
  for (unsigned f = 1; f < 6; ++f) {
    if (faces[f].d < faces[nearest].d) nearest = f;
  }
  const Face& f = faces[nearest];
  ClutCentredRegion r{};
  // The centre lies half a step from each face, so distance counts double: at d = step / 2 the
  // centre takes the whole weight.
  r.centreWeight = 2 * f.d;
  if (f.a > f.b) {
    r.w0 = step - f.a - f.d;
    r.w1 = f.a - f.b;
    r.w2 = f.b - f.d;
    r.o1 = f.strideA;
  } else {
    r.w0 = step - f.b - f.d;
    r.w1 = f.b - f.a;
    r.w2 = f.a - f.d;
    r.o1 = f.strideB;
  }
  // When the larger coordinate is 0 both are, and the position sits over the base corner. When
  // just the smaller is 0, vertex 1 is kept and vertex 2 is dropped in the next line.
  if ((f.a > f.b ? f.a : f.b) == 0) r.o1 = 0;
  r.o2 = (f.a < f.b ? f.a : f.b) == 0 ? 0 : f.strideA + f.strideB;
  r.xFlag = f.xFlag;
  r.yFlag = f.yFlag;
  r.zFlag = f.zFlag;
  return r;
}

OrxStatus PrepareClut16In3Centred(Context* context, const void* params, void** data) {
  *data = nullptr;
  // *data is already cleared here, so it is null even without a context; PrepareClut8In3Centred
  // returns before writing it.
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  const auto& p = *static_cast<const ClutStageParams*>(params);
  if (p.inputs != 3) return ORX_ERR_NOT_SUPPORTED;
  // Just the low byte counts. The upper limit is tested before 1u << bits is evaluated, which
  // keeps the shift count valid.
  const uint32_t bits = p.inputBits & 0xFFu;
  // Steps that are not powers of two would not match the final shift, and grids of fewer
  // than 2 points have no cells.
  if (bits > kMaxInputBits16 || !IsClutGridFor(p.gridPoints, 1u << bits) ||
      !ClutOutputsServed(p.outputs)) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  const uint32_t range = 1u << bits;
  const uint32_t g = p.gridPoints;
  const uint32_t step = range / (g - 1);
  const uint32_t shift = ClutShiftOf(step);
  if (bits < shift + kMinIndexBits) return ORX_ERR_GRID_TOO_COARSE;
  if (g > kMaxCentredGrid) return ORX_ERR_NOT_SUPPORTED;

  ContextBlock split(context, Allocate(context, uint64_t{range} * sizeof(ClutSplit16)));
  if (split.get() == nullptr) return ORX_ERR_NO_MEMORY;
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut16CentredBlock)));
  auto* b = holder.as<Clut16CentredBlock>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;
  // The top S - 1 values move up by one, so that R - 1 lands on the last node.
  auto* entries = split.as<ClutSplit16>();
  for (uint32_t v = 0; v < range; ++v) {
    // With 11 bits and 17 points the step is 128: 1920 stays at node 15, fraction 0; 1921 becomes
    // 1922, fraction 2; 2047 becomes 2048, which is node 16, fraction 0.
    const uint32_t w = v <= range - step ? v : v + 1;
    entries[v] = {static_cast<uint16_t>(w >> shift), static_cast<uint16_t>(w & (step - 1))};
  }
  const uint32_t m = p.outputs;
  b->head.family = ClutFamily::kClut16In3Centred;
  b->rangeMax = range - 1;
  b->bits = bits;
  b->outputs = m;
  b->indexBits = bits - shift;
  b->shift = shift;
  b->step = step;
  FillOffsets(b->offsets, m, g);
  b->strideX = m * g * g;
  b->strideY = m * g;
  b->strideZ = m;
  b->gridPoints = g;
  // Ownership moves after the last allocation has succeeded, so on an earlier return the guards
  // free what was built and the caller keeps both tables.
  b->split = static_cast<ClutSplit16*>(split.release());
  b->table = static_cast<uint16_t*>(p.table);
  b->centre = static_cast<uint16_t*>(p.centreTable);
  *data = holder.release();
  return ORX_OK;
}

OrxStatus ApplyClut16In3Centred(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClutKernel<Clut16CentredBlock, PathCentred16, WeighByMultiply, PlaceCentred>(
      context, pixels, data, count, ORX_ERR_MISSING_DATA);
}

OrxStatus PrepareClut8In3Centred(Context* context, const void* params, void** data) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  // Reads a different parameter record from the 16-bit prepare, one that gives the grid as a power
  // of two.
  const auto& p = *static_cast<const ClutStageParamsCentred*>(params);
  if (p.inputs != 3 || p.inputBits >= 9) return ORX_ERR_NOT_SUPPORTED;
  const uint32_t k = p.gridLog2;
  if (k < kMinIndexBits) return ORX_ERR_GRID_TOO_COARSE;
  // Beyond 33 points the offset tables would overflow; with fewer than 8 input bits input
  // 255 would index past the grid.
  if (k > 5 || p.inputBits != 8 || !ClutOutputsServed(p.outputs)) return ORX_ERR_NOT_SUPPORTED;
  // k runs from 3 to 5 here, so the step is 32, 16 or 8 and the grid 9, 17 or 33 points. The
  // largest step needs 33 product rows, exactly what productRow holds.
  const uint32_t c = 8 - k;
  const uint32_t step = 1u << c;
  const uint32_t g = (1u << k) + 1;

  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut8CentredBlock)));
  auto* b = holder.as<Clut8CentredBlock>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;
  const uint64_t records = uint64_t{step} * step * step;
  ContextBlock region(context, Allocate(context, records * sizeof(ClutCentredRegion)));
  if (region.get() == nullptr) return ORX_ERR_NO_MEMORY;
  const uint32_t m = p.outputs;
  auto* regions = region.as<ClutCentredRegion>();
  for (uint32_t fz = 0; fz < step; ++fz) {
    for (uint32_t fy = 0; fy < step; ++fy) {
      for (uint32_t fx = 0; fx < step; ++fx) {
        // The index must stay the one PathCentred8 computes, fx fastest. The records hold offsets
        // already multiplied by m and g, so they suit this block's grid and output count alone. A
        // step of 32 makes 32768 of them.
        regions[(fz * step + fy) * step + fx] =
            SelectClut16In3CentredRegion(fx, fy, fz, m * g * g, m * g, m, step);
      }
    }
  }
  // Rows 0 to S: a point on a node or at a centre puts the whole scale on one value.
  ContextBlock product(context, NewClutProducts(context, step, b->productRow));
  if (product.get() == nullptr) return ORX_ERR_NO_MEMORY;
  FillOffsets(b->offsets, m, g);
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t w = v <= 256 - step ? v : v + 1;
    b->split[v] = {static_cast<uint8_t>(w >> c), static_cast<uint8_t>(w & (step - 1))};
  }
  b->head.family = ClutFamily::kClut8In3Centred;
  b->outputs = m;
  b->gridLog2 = k;
  b->gridLog2Again = p.gridLog2Again;
  b->shift = c;
  b->step = step;
  b->gridPoints = g;
  b->region = static_cast<ClutCentredRegion*>(region.release());
  b->product = static_cast<uint16_t*>(product.release());
  // A null table or centre is not refused here; the apply answers ORX_ERR_MISSING_DATA for it
  // through HoldsTables.
  b->table = static_cast<uint8_t*>(p.table);
  b->centre = static_cast<uint8_t*>(p.centreTable);
  *data = holder.release();
  return ORX_OK;
}

OrxStatus ApplyClut8In3Centred(Context* context, void* pixels, void* data, uint16_t count) {
  return ApplyClutKernel<Clut8CentredBlock, PathCentred8, WeighByProduct, PlaceCentred>(
      context, pixels, data, count, ORX_ERR_MISSING_DATA);
}

}  // namespace orx
