// Stage data blocks of the equal-grid table families on slot records, and the paths by which
// the kernel reads them.
#ifndef ORX_CLUT_CLUT_BLOCKS_H
#define ORX_CLUT_CLUT_BLOCKS_H

#include <cstdint>

#include "clut/clut_kernel.h"
#include "frame/library_api.h"

namespace orx {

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

// Frees what a table stage owns, by the family tag of its block, then the block.
void ReleaseClutStage(Context* context, void* data);

}  // namespace orx

#endif  // ORX_CLUT_CLUT_BLOCKS_H
