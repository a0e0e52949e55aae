// Stage data blocks of the equal-grid table families on slot records, and the paths by which
// the kernel reads them.
#ifndef ORX_CLUT_CLUT_BLOCKS_H
#define ORX_CLUT_CLUT_BLOCKS_H

#include <cstdint>
#include <type_traits>

#include "clut/clut_kernel.h"
#include "frame/context.h"
#include "frame/library_api.h"

namespace orx {

// Which body runs the kernels that have vector forms (codes 43, 45, 47, 52 and 108); chosen by
// the prepare from the processor, every body giving the scalar kernel's bytes.
enum class ClutBody : uint32_t { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// 8-bit tables on the 8-bit path: every lookup is a 256-entry table, every product a row of
// the product table. Codes 110 (1 input), 43 to 52 (3 inputs), 107 (4 inputs); the packed
// families share these blocks.
template <unsigned N>
struct Clut8Block {
  ClutBlockHead head;
  uint16_t inputs;
  uint16_t outputs;
  uint16_t gridPoints;
  uint32_t step;
  uint32_t shift;
  uint32_t corner[1u << N];
  uint32_t productRow[257];  // step + 1 rows used; empty without a product table
  uint32_t node[N][256];
  uint16_t fraction[256];
  uint16_t complement[256];  // 3 inputs only
  uint32_t tetraVertex[14];  // 3 inputs only
  uint8_t* table;            // owned
  uint16_t* product;         // owned; null in the MMX block
  uint16_t luminance[256];   // 1 input only
  ClutBody body;

  // The product table is checked by the kernels that weigh by it.
  bool HoldsTables() const { return table != nullptr; }
};

// What the 8-bit paths of blocks with index tables inside them read alike: the low byte of a
// slot, and a node row per input.
template <unsigned N, typename B>
struct Path8Common {
  static constexpr unsigned kInputs = N;
  using Block = B;
  static uint32_t Input(const Block&, uint16_t slot) { return slot & 0xFFu; }
  static uint32_t Node(const Block& b, unsigned i, uint32_t v) { return b.node[i][v]; }
};

template <unsigned N>
struct Path8 : Path8Common<N, Clut8Block<N>> {
  static uint32_t Fraction(const Clut8Block<N>& b, unsigned, uint32_t v) { return b.fraction[v]; }
};

// What the prepares of both 8-bit equal-grid blocks (Clut8Block, Clut8WideBlock) check of the
// record and fill from it: the grid, the corner offsets and the fractions. The node
// multipliers are left for the caller's index tables.
template <unsigned N>
bool ServesClut8(const ClutStageParams& p) {
  return p.inputs == N && p.inputBits == 8 && IsClutGrid(p.gridPoints) &&
         ClutOutputsServed(p.outputs) && ClutOffsetsFit(N, p.outputs, p.gridPoints);
}
template <unsigned N, typename Block>
void FillClut8Grid(Block& b, const ClutStageParams& p, ClutFamily family,
                   uint32_t (&multiplier)[N]) {
  const uint32_t s = 256 / (p.gridPoints - 1u);
  b.head.family = family;
  b.inputs = N;
  b.outputs = p.outputs;
  b.gridPoints = p.gridPoints;
  b.step = s;
  b.shift = ClutShiftOf(s);
  FillCornerOffsets<N>(p.outputs, p.gridPoints, multiplier, b.corner);
  FillFractions8(s, b.fraction);
  b.table = static_cast<uint8_t*>(p.table);
}

// 16-bit tables: inputs of 8 or 11 bits, lookups of R + 1 entries, products multiplied.
// Codes 112, 104, 109.
template <unsigned N>
struct Clut16Block {
  ClutBlockHead head;
  uint32_t outputs;
  uint32_t range;  // R = 2^bits
  uint32_t rangeMax;
  uint32_t gridPoints;
  uint32_t step;
  uint32_t shift;
  uint32_t corner[1u << N];
  uint32_t* node;      // owned: N tables of R + 1 entries, input 0 first
  uint32_t* fraction;  // owned: R + 1 entries
  uint16_t* table;     // owned
  uint16_t luminance[N == 1 ? 2048 : 1];

  bool HoldsTables() const { return table != nullptr && node != nullptr && fraction != nullptr; }
};

// What the 16-bit paths of equal and per-input grids read alike: slot values reach R - 1 at
// most; a larger one would read past the index tables, or past the table from node g - 1, so
// it is taken as R - 1. Each input's nodes are R + 1 entries.
template <unsigned N, typename B>
struct Path16Common {
  static constexpr unsigned kInputs = N;
  using Block = B;
  static uint32_t Input(const Block& b, uint16_t slot) {
    return slot < b.rangeMax ? slot : b.rangeMax;
  }
  static uint32_t Node(const Block& b, unsigned i, uint32_t v) {
    return b.node[i * (b.range + 1) + v];
  }
};

template <unsigned N>
struct Path16 : Path16Common<N, Clut16Block<N>> {
  static uint32_t Fraction(const Clut16Block<N>& b, unsigned, uint32_t v) { return b.fraction[v]; }
};

// 8-bit tables with 5 to 10 inputs: the index tables live apart from the block. Codes 113 to
// 128 (every third).
template <unsigned N>
struct Clut8WideBlock {
  ClutBlockHead head;
  uint16_t inputs;
  uint16_t outputs;
  uint16_t gridPoints;
  uint32_t step;
  uint32_t shift;
  uint32_t corner[1u << N];
  uint32_t productRow[257];
  uint32_t* node;  // owned: N tables of 256 entries, input 0 first
  uint16_t fraction[256];
  uint8_t* table;     // owned
  uint16_t* product;  // owned

  bool HoldsTables() const { return table != nullptr && node != nullptr && product != nullptr; }
};

template <unsigned N>
struct Path8Wide {
  static constexpr unsigned kInputs = N;
  using Block = Clut8WideBlock<N>;
  static uint32_t Input(const Block&, uint16_t slot) { return slot & 0xFFu; }
  static uint32_t Node(const Block& b, unsigned i, uint32_t v) { return b.node[i * 256 + v]; }
  static uint32_t Fraction(const Block& b, unsigned, uint32_t v) { return b.fraction[v]; }
};

// 16-bit tables with 5 to 10 inputs keep the block of the narrower ones (Clut16Block<N>) and
// read it by Path16<N>. Codes 149 to 154, and 114 to 129 (every third) on the 11-bit path.

// Per-input grids: every input has its own step, and fractions are brought to the largest
// step (2^shift) before the vertices are ordered. The kernel reads `step` and `shift` as the
// common scale. Codes of the equal-grid families of the same width and input count.
template <unsigned N>
struct Clut8PerInputBlock {
  ClutBlockHead head;
  uint16_t outputs;
  uint32_t shiftOf[N];
  uint32_t shift;
  uint32_t step;
  uint32_t corner[1u << N];
  uint32_t node[N][257];
  uint32_t fraction[N][257];
  uint8_t* table;  // owned

  bool HoldsTables() const { return table != nullptr; }
};

template <unsigned N>
struct Path8PerInput : Path8Common<N, Clut8PerInputBlock<N>> {
  using Block = Clut8PerInputBlock<N>;
  static uint32_t Fraction(const Block& b, unsigned i, uint32_t v) {
    return b.fraction[i][v] << (b.shift - b.shiftOf[i]);
  }
};

template <unsigned N>
struct Clut16PerInputBlock {
  ClutBlockHead head;
  uint32_t outputs;
  uint32_t range;
  uint32_t rangeMax;
  uint32_t shiftOf[N];
  uint32_t shift;
  uint32_t step;
  uint32_t corner[1u << N];
  uint32_t* node;      // owned: N tables of R + 1 entries, input 0 first
  uint32_t* fraction;  // owned: the same
  uint16_t* table;     // owned

  bool HoldsTables() const { return table != nullptr && node != nullptr && fraction != nullptr; }
};

template <unsigned N>
struct Path16PerInput : Path16Common<N, Clut16PerInputBlock<N>> {
  using Block = Clut16PerInputBlock<N>;
  static uint32_t Fraction(const Block& b, unsigned i, uint32_t v) {
    return b.fraction[i * (b.range + 1) + v] << (b.shift - b.shiftOf[i]);
  }
};

// Cell-centre grids: 3-input tables with a second table holding one node at the centre of
// every cell. Each cell is cut into six pyramids (a face and the centre) and each pyramid into
// two tetrahedra; a pixel is interpolated from three corners of its face and the centre.
// Codes 103 (16-bit values) and 31 (8-bit values, region per fraction triple precomputed).

inline constexpr unsigned kCentredOffsets = 34;  // nodes 0 to 33: grids up to 33 points

// The tetrahedron of a position in its cell: weights on the scale S, the offsets of vertices
// 1 and 2 from the face's base corner (0 where the vertex weighs 0, so nothing past the last
// node is read), and which inputs take the node above for that base corner.
struct ClutCentredRegion {
  uint32_t centreWeight;
  uint32_t w0;
  uint32_t w1;
  uint32_t w2;
  uint32_t o1;
  uint32_t o2;
  uint32_t xFlag;
  uint32_t yFlag;
  uint32_t zFlag;
  uint32_t unused;
};
ClutCentredRegion SelectClut16In3CentredRegion(uint32_t fx, uint32_t fy, uint32_t fz, uint32_t ox,
                                               uint32_t oy, uint32_t oz, uint32_t step);

struct ClutCentredOffsets {
  uint32_t x[kCentredOffsets];
  uint32_t y[kCentredOffsets];
  uint32_t centreX[kCentredOffsets];
  uint32_t centreY[kCentredOffsets];
  uint32_t z[kCentredOffsets];  // both tables
};

template <typename Value>
void LocateCentred(const Value* table, const Value* centre, const ClutCentredOffsets& o,
                   const uint32_t (&node)[3], const ClutCentredRegion& r, const Value* (&at)[4],
                   uint32_t (&weight)[4]) {
  const uint32_t base = o.x[node[0] + r.xFlag] + o.y[node[1] + r.yFlag] + o.z[node[2] + r.zFlag];
  at[0] = table + base;
  at[1] = table + base + r.o1;
  at[2] = table + base + r.o2;
  // A point on a face weighs nothing on the centre, and at the last node of an input there is
  // no centre beyond it to read.
  at[3] =
      r.centreWeight == 0 ? at[0] : centre + o.centreX[node[0]] + o.centreY[node[1]] + o.z[node[2]];
  weight[0] = r.w0;
  weight[1] = r.w1;
  weight[2] = r.w2;
  weight[3] = r.centreWeight;
}

struct ClutSplit16 {
  uint16_t node;
  uint16_t fraction;
};

struct Clut16CentredBlock {
  ClutBlockHead head;
  uint32_t rangeMax;
  uint32_t bits;
  uint32_t outputs;
  uint32_t indexBits;
  uint32_t shift;
  uint32_t step;     // S, the cell size in input values
  uint16_t* table;   // owned
  uint16_t* centre;  // owned
  ClutCentredOffsets offsets;
  ClutSplit16* split;  // owned: R entries
  uint32_t strideX;
  uint32_t strideY;
  uint32_t strideZ;
  uint32_t gridPoints;

  bool HoldsTables() const { return table != nullptr && centre != nullptr && split != nullptr; }
};

struct PathCentred16 {
  static constexpr unsigned kInputs = 3;
  static constexpr unsigned kVertices = 4;
  using Block = Clut16CentredBlock;
  // As the other 16-bit paths: a slot past the split table is taken as its last entry.
  static uint32_t Input(const Block& b, uint16_t slot) {
    return slot < b.rangeMax ? slot : b.rangeMax;
  }
  static void Locate(const Block& b, const uint32_t (&v)[3], const uint16_t* (&at)[4],
                     uint32_t (&weight)[4]) {
    const ClutSplit16 sx = b.split[v[0]];
    const ClutSplit16 sy = b.split[v[1]];
    const ClutSplit16 sz = b.split[v[2]];
    const ClutCentredRegion r = SelectClut16In3CentredRegion(
        sx.fraction, sy.fraction, sz.fraction, b.strideX, b.strideY, b.strideZ, b.step);
    const uint32_t node[3] = {sx.node, sy.node, sz.node};
    LocateCentred(b.table, b.centre, b.offsets, node, r, at, weight);
  }
};

struct ClutSplit8 {
  uint8_t node;
  uint8_t fraction;
};

struct Clut8CentredBlock {
  ClutBlockHead head;
  uint32_t outputs;
  uint32_t gridLog2;
  uint32_t gridLog2Again;
  uint32_t shift;             // cell bits c
  uint32_t step;              // S = 2^c
  uint8_t* table;             // owned
  uint8_t* centre;            // owned
  ClutCentredRegion* region;  // owned: S^3 records, fx fastest
  uint16_t* product;          // owned: S + 1 rows of 256
  uint32_t productRow[33];
  ClutCentredOffsets offsets;
  ClutSplit8 split[256];
  uint32_t gridPoints;

  bool HoldsTables() const {
    return table != nullptr && centre != nullptr && region != nullptr && product != nullptr;
  }
};

struct PathCentred8 {
  static constexpr unsigned kInputs = 3;
  static constexpr unsigned kVertices = 4;
  using Block = Clut8CentredBlock;
  static uint32_t Input(const Block&, uint16_t slot) { return slot & 0xFFu; }
  static void Locate(const Block& b, const uint32_t (&v)[3], const uint8_t* (&at)[4],
                     uint32_t (&weight)[4]) {
    const ClutSplit8 sx = b.split[v[0]];
    const ClutSplit8 sy = b.split[v[1]];
    const ClutSplit8 sz = b.split[v[2]];
    const ClutCentredRegion& r =
        b.region[(sz.fraction * b.step + sy.fraction) * b.step + sx.fraction];
    const uint32_t node[3] = {sx.node, sy.node, sz.node};
    LocateCentred(b.table, b.centre, b.offsets, node, r, at, weight);
  }
};

// Runs fn(block, row) on a table stage's block as the type of the family its tag names, with
// the family's row; answers `otherwise` for a tag of no family.
template <typename R, typename Data, typename Fn>
R VisitClutBlock(Data* data, R otherwise, Fn&& fn) {
  switch (static_cast<const ClutBlockHead*>(data)->family) {
#define ORX_CLUT_VISIT(family, tag, inputs, grid, Block, noBlock)                                 \
  case ClutFamily::k##family:                                                                     \
    return fn(*static_cast<std::conditional_t<std::is_const_v<Data>, const Block, Block>*>(data), \
              *FindClutFamilyRow(ClutFamily::k##family));
    ORX_CLUT_FAMILIES(ORX_CLUT_VISIT, ORX_CLUT_NO_ROW)
#undef ORX_CLUT_VISIT
  }
  return otherwise;
}

// The checks of every apply before it reads a record: a context, a block (`noBlock` when
// there is none) and the tables its kernel reads. A block its prepare built passes them.
template <typename Block, class Weights>
OrxStatus CheckClutApply(Context* context, const void* data, OrxStatus noBlock) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  if (data == nullptr) return noBlock;
  const auto& b = *static_cast<const Block*>(data);
  if (!b.HoldsTables()) return ORX_ERR_MISSING_DATA;
  if constexpr (std::is_same_v<Weights, WeighByProduct>) {
    if (b.product == nullptr) return ORX_ERR_MISSING_DATA;
  }
  return ORX_OK;
}

// An apply that runs nothing but the kernel once its checks pass, on slot records.
template <typename Block, class Path, class Weights, class Place>
OrxStatus ApplyClutKernel(Context* context, void* pixels, const void* data, uint16_t count,
                          OrxStatus noBlock = ORX_ERR_NO_XFORM) {
  const OrxStatus status = CheckClutApply<Block, Weights>(context, data, noBlock);
  if (status != ORX_OK) return status;
  InterpolateClutOutputs<Path, Weights, Place>(*static_cast<const Block*>(data),
                                               static_cast<uint16_t*>(pixels), count);
  return ORX_OK;
}

// The table WeighByProduct reads: the products w x t of the weights 0 to `step` and the
// values 0 to 255, a row of 256 per weight, with each row's offset; null when it cannot be
// allocated.
inline uint16_t* NewClutProducts(Context* context, uint32_t step, uint32_t* productRow) {
  auto* product =
      static_cast<uint16_t*>(Allocate(context, uint64_t{step + 1} * 256 * sizeof(uint16_t)));
  if (product == nullptr) return nullptr;
  for (uint32_t w = 0; w <= step; ++w) {
    productRow[w] = 256 * w;
    for (uint32_t t = 0; t < 256; ++t) product[256 * w + t] = static_cast<uint16_t>(w * t);
  }
  return product;
}

// Prepares the 16-bit block of an equal grid: inputs of at most 11 bits, node offsets and
// fractions per input value by the 16-bit end rule. With `servedOutputsOnly` output counts
// outside 1 to 10 are refused; the 1-, 3- and 4-input families leave them to their applies.
// The table stays the caller's until the block is kept.
template <unsigned N>
OrxStatus PrepareClut16Block(Context* context, const void* params, void** data, ClutFamily family,
                             bool servedOutputsOnly) {
  if (context == nullptr) return ORX_ERR_NO_CONTEXT;
  *data = nullptr;
  const auto& p = *static_cast<const ClutStageParams*>(params);
  if (p.inputs != N) return ORX_ERR_NOT_SUPPORTED;
  const uint32_t bits = p.inputBits & 0xFFu;
  if (!IsClut16Input(bits, p.gridPoints) || (servedOutputsOnly && !ClutOutputsServed(p.outputs)) ||
      !ClutOffsetsFit(N, p.outputs, p.gridPoints)) {
    return ORX_ERR_NOT_SUPPORTED;
  }
  const uint32_t range = 1u << bits;
  ContextBlock holder(context, AllocateZeroed(context, sizeof(Clut16Block<N>)));
  auto* b = holder.as<Clut16Block<N>>();
  if (b == nullptr) return ORX_ERR_NO_MEMORY;
  const uint32_t entries = range + 1;
  ContextBlock node(context, Allocate(context, uint64_t{N} * entries * sizeof(uint32_t)));
  if (node.get() == nullptr) return ORX_ERR_NO_MEMORY;
  ContextBlock fraction(context, Allocate(context, uint64_t{entries} * sizeof(uint32_t)));
  if (fraction.get() == nullptr) return ORX_ERR_NO_MEMORY;

  const uint32_t g = p.gridPoints;
  const uint32_t s = range / (g - 1);
  b->head.family = family;
  b->outputs = p.outputs;
  b->range = range;
  b->rangeMax = range - 1;
  b->gridPoints = g;
  b->step = s;
  b->shift = ClutShiftOf(s);
  uint32_t multiplier[N];
  FillCornerOffsets<N>(p.outputs, g, multiplier, b->corner);
  auto* nodes = node.as<uint32_t>();
  auto* fractions = fraction.as<uint32_t>();
  for (uint32_t v = 0; v < entries; ++v) {
    for (unsigned i = 0; i < N; ++i) nodes[i * entries + v] = (v / s) * multiplier[i];
    fractions[v] = v & (s - 1);
  }
  for (uint32_t k = 0; k < ClutStretched16(s); ++k) ++fractions[range - 1 - k];

  b->node = static_cast<uint32_t*>(node.release());
  b->fraction = static_cast<uint32_t*>(fraction.release());
  b->table = static_cast<uint16_t*>(p.table);
  *data = holder.release();
  return ORX_OK;
}

}  // namespace orx

#endif  // ORX_CLUT_CLUT_BLOCKS_H
