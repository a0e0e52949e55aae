// Stage data blocks of the equal-grid table families on slot records, and the paths by which
// the kernel reads them.
#ifndef ORX_CLUT_CLUT_BLOCKS_H
#define ORX_CLUT_CLUT_BLOCKS_H

#include <cstdint>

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
};

template <unsigned N>
struct Path8 {
  static constexpr unsigned kInputs = N;
  using Block = Clut8Block<N>;
  static uint32_t Input(const Block&, uint16_t slot) { return slot & 0xFFu; }
  static uint32_t Node(const Block& b, unsigned i, uint32_t v) { return b.node[i][v]; }
  static uint32_t Fraction(const Block& b, unsigned, uint32_t v) { return b.fraction[v]; }
};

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
};

template <unsigned N>
struct Path16 {
  static constexpr unsigned kInputs = N;
  using Block = Clut16Block<N>;
  // Slot values reach R - 1 at most; a larger one would read past the index tables, or past
  // the table from node g - 1, so it is taken as R - 1.
  static uint32_t Input(const Block& b, uint16_t slot) {
    return slot < b.rangeMax ? slot : b.rangeMax;
  }
  static uint32_t Node(const Block& b, unsigned i, uint32_t v) {
    return b.node[i * (b.range + 1) + v];
  }
  static uint32_t Fraction(const Block& b, unsigned, uint32_t v) { return b.fraction[v]; }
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
};

template <unsigned N>
struct Path8PerInput {
  static constexpr unsigned kInputs = N;
  using Block = Clut8PerInputBlock<N>;
  static uint32_t Input(const Block&, uint16_t slot) { return slot & 0xFFu; }
  static uint32_t Node(const Block& b, unsigned i, uint32_t v) { return b.node[i][v]; }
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
};

template <unsigned N>
struct Path16PerInput {
  static constexpr unsigned kInputs = N;
  using Block = Clut16PerInputBlock<N>;
  static uint32_t Input(const Block& b, uint16_t slot) {
    return slot < b.rangeMax ? slot : b.rangeMax;
  }
  static uint32_t Node(const Block& b, unsigned i, uint32_t v) {
    return b.node[i * (b.range + 1) + v];
  }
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

// Frees what a table stage owns, by the family tag of its block, then the block.
void ReleaseClutStage(Context* context, void* data);
// The same for the cell-centre families, and their table view.
void ReleaseCentredClutStage(Context* context, void* data);
ClutTableView ViewCentredClutStage(const void* data);

// Builds the 16-bit block of an equal grid of g points over `range` input values into *data:
// node offsets and fractions per input value, with the 16-bit end rule (one entry fewer than
// the 8-bit one: with a step of 2 input R - 1 stays halfway between the last two nodes). The
// record's checks are the caller's; the table stays the caller's until the block is kept.
template <unsigned N>
OrxStatus BuildClut16Block(Context* context, const ClutStageParams& p, ClutFamily family,
                           uint32_t range, void** data) {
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
  for (uint32_t k = 0; k < ((s - 1) >> 1); ++k) ++fractions[range - 1 - k];

  b->node = static_cast<uint32_t*>(node.release());
  b->fraction = static_cast<uint32_t*>(fraction.release());
  b->table = static_cast<uint16_t*>(p.table);
  *data = holder.release();
  return ORX_OK;
}

}  // namespace orx

#endif  // ORX_CLUT_CLUT_BLOCKS_H
