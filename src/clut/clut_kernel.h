// What the table families share: the family tag that heads every stage data block, the grid
// checks, the index and fraction rules, and the one interpolation kernel that every family
// instantiates with its own policies (where inputs, nodes and fractions come from, how a
// weight meets a table value, and where the outputs go).
#ifndef ORX_CLUT_CLUT_KERNEL_H
#define ORX_CLUT_CLUT_KERNEL_H

#include <cstdint>
#include <type_traits>

#include "clut/clut.h"
#include "stages/work_pixel.h"

namespace orx {

// The first word of every table stage's block: its family tag (clut.h).
struct ClutBlockHead {
  ClutFamily family;
};

inline constexpr unsigned kMaxClutOutputs = 10;
constexpr bool ClutOutputsServed(uint32_t outputs) {
  return outputs >= 1 && outputs <= kMaxClutOutputs;
}

// Grid counts 2^k + 1 from 2 to 257: the only ones for which the step divides the input range
// into whole cells. Anything else would divide by zero or read past the table.
constexpr bool IsClutGrid(uint32_t g) { return g >= 2 && g <= 257 && ((g - 1) & (g - 2)) == 0; }

// The same for inputs of R values: g - 1 must not exceed R, so that every step is whole.
constexpr bool IsClutGridFor(uint32_t g, uint32_t range) {
  return g >= 2 && g - 1 <= range && ((g - 1) & (g - 2)) == 0;
}

// The 16-bit families take inputs of at most 11 bits, so that fractions (at most the step) fit
// the 16 bits the kernels keep them in, on grids whose steps are whole.
inline constexpr uint32_t kMaxInputBits16 = 11;
constexpr bool IsClut16Input(uint32_t bits, uint32_t g) {
  return bits <= kMaxInputBits16 && IsClutGridFor(g, 1u << bits);
}

// The end rules of equal and per-input grids: how many of the input values just below R take
// one more on their fraction, so that R - 1 lands on the last node. The 8-bit rule stretches
// the top values over the last half-cell; the 16-bit one takes one value fewer, so that with a
// step of 2 input R - 1 stays halfway between the last two nodes.
constexpr uint32_t ClutStretched8(uint32_t step) { return ((step - 1) >> 1) + 1; }
constexpr uint32_t ClutStretched16(uint32_t step) { return (step - 1) >> 1; }

// The node offsets of the input values 0 to 255 on an 8-bit grid of the given step, for an
// input whose nodes lie `multiplier` values apart, and their fractions by the 8-bit end rule.
inline void FillNodes8(uint32_t step, uint32_t multiplier, uint32_t* node) {
  for (uint32_t v = 0; v < 256; ++v) node[v] = (v / step) * multiplier;
}
inline void FillFractions8(uint32_t step, uint16_t* fraction) {
  for (uint32_t v = 0; v < 256; ++v) fraction[v] = static_cast<uint16_t>(v & (step - 1));
  for (uint32_t v = 256 - ClutStretched8(step); v < 256; ++v) ++fraction[v];
}

// The number of significant bits of step - 1, which for a power of two is its logarithm.
constexpr uint32_t ClutShiftOf(uint32_t step) {
  uint32_t shift = 0;
  for (uint32_t v = step - 1; v != 0; v >>= 1) ++shift;
  return shift;
}

// Whether the table's value count M * g^N fits 32 bits, so that every offset into it does.
constexpr bool ClutOffsetsFit(uint32_t inputs, uint32_t outputs, uint32_t g) {
  uint64_t n = outputs;
  for (uint32_t i = 0; i < inputs; ++i) {
    n *= g;
    if (n > UINT32_MAX) return false;
  }
  return true;
}

// The same with a grid count per input.
constexpr bool ClutOffsetsFit(uint32_t inputs, uint32_t outputs, const uint16_t* grid) {
  uint64_t n = outputs;
  for (uint32_t i = 0; i < inputs; ++i) {
    n *= grid[i];
    if (n > UINT32_MAX) return false;
  }
  return true;
}

// Node multipliers (M * g^(N-1-i)) and the offset of every cell corner from the base node;
// corner c has bit N-1-i set when input i takes its upper node.
template <unsigned N>
void FillCornerOffsets(uint32_t outputs, uint32_t g, uint32_t (&multiplier)[N],
                       uint32_t (&corner)[1u << N]) {
  uint32_t m = outputs;
  for (unsigned i = N; i-- > 0;) {
    multiplier[i] = m;
    m *= g;
  }
  for (uint32_t c = 0; c < (1u << N); ++c) {
    uint32_t offset = 0;
    for (unsigned i = 0; i < N; ++i) {
      if (c & (1u << (N - 1 - i))) offset += multiplier[i];
    }
    corner[c] = offset;
  }
}

// The same with a grid count per input: input i's multiplier is M times the grid counts of
// the inputs after it.
template <unsigned N>
void FillCornerOffsets(uint32_t outputs, const uint16_t* grid, uint32_t (&multiplier)[N],
                       uint32_t (&corner)[1u << N]) {
  uint32_t m = outputs;
  for (unsigned i = N; i-- > 0;) {
    multiplier[i] = m;
    m *= grid[i];
  }
  for (uint32_t c = 0; c < (1u << N); ++c) {
    uint32_t offset = 0;
    for (unsigned i = 0; i < N; ++i) {
      if (c & (1u << (N - 1 - i))) offset += multiplier[i];
    }
    corner[c] = offset;
  }
}

// How the spare slots of a record of at most 4 outputs fare.
enum class SpareSlots { kKeep, kZero };

// The placement most kernels keep; a family's own placement hides what it does otherwise.
struct PlaceByDefault {
  static constexpr bool kLowByteOnly = false;
  // Write nothing but the output bytes, apart from the leading zeros of a record that grows
  // to 10 slots.
  static constexpr bool kOnlyOutputs = false;
  static constexpr SpareSlots Spare(uint32_t) { return SpareSlots::kKeep; }
  static constexpr bool Memo(uint32_t) { return true; }
  static constexpr bool MemoCopiesWholeRecord(uint32_t) { return true; }
};

// Weight sources. Both give the exact product w * t.
struct WeighByProduct {
  template <typename Block>
  static uint32_t Weigh(const Block& b, uint32_t w, uint32_t t) {
    return b.product[b.productRow[w] + t];
  }
};
struct WeighByMultiply {
  template <typename Block>
  static uint32_t Weigh(const Block&, uint32_t w, uint32_t t) {
    return w * t;
  }
};

// The sorted simplex over one pixel: vertex offsets (from the table's start) and weights,
// largest fraction first. Equal fractions keep input order; the vertex between them weighs 0
// either way.
template <unsigned N>
struct Simplex {
  uint32_t offset[N + 1];
  uint32_t weight[N + 1];
};

template <unsigned N>
inline void BuildSimplex(uint32_t base, const uint32_t (&f)[N], uint32_t step,
                         const uint32_t* cornerOffsets, Simplex<N>& out) {
  unsigned order[N];
  if constexpr (N == 3) {
    // The tetrahedron by a 3-bit code instead of a branch per comparison; codes 0 and 7
    // cannot occur.
    static constexpr uint8_t kOrder[8][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0},
                                             {0, 2, 1}, {2, 0, 1}, {0, 1, 2}, {0, 1, 2}};
    const unsigned code = 4u * (f[0] >= f[1]) + 2u * (f[1] >= f[2]) + (f[2] > f[0]);
    for (unsigned k = 0; k < 3; ++k) order[k] = kOrder[code][k];
  } else {
    // Each input's rank among the larger fractions (earlier inputs first on ties), without
    // branches.
    for (unsigned i = 0; i < N; ++i) {
      unsigned rank = 0;
      for (unsigned j = 0; j < N; ++j) rank += (f[j] > f[i]) | ((f[j] == f[i]) & (j < i));
      order[rank] = i;
    }
  }
  out.offset[0] = base;
  out.weight[0] = step - f[order[0]];
  uint32_t corner = 0;
  for (unsigned k = 1; k <= N; ++k) {
    corner |= 1u << (N - 1 - order[k - 1]);
    out.offset[k] = base + cornerOffsets[corner];
    out.weight[k] = k < N ? f[order[k - 1]] - f[order[k]] : f[order[N - 1]];
  }
}

// An optional policy member: a path may fix the shift (Path::kFixedShift) instead of reading
// the block's.
template <class Path, typename Block>
constexpr uint32_t ShiftOf(const Block& b) {
  if constexpr (requires { Path::kFixedShift; }) {
    return Path::kFixedShift;
  } else {
    return b.shift;
  }
}

template <unsigned N>
inline bool SameInputs(const uint32_t (&a)[N], const uint32_t (&b)[N]) {
  for (unsigned i = 0; i < N; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The kernel of every table family, on slot records (Sample uint16_t) or packed ones
// (uint8_t).
//   Path: kInputs, Input(block, slot) -> lookup value, and either Node(block, i, v) and
//         Fraction(block, i, v) on the block's step (block fields corner, step), or
//         kVertices and Locate(block, v, vertex pointers, weights); block fields table, shift.
//   Weights: WeighByProduct or WeighByMultiply.
//   Place: PlaceByDefault or a placement derived from it.
// kOut is the output count when fixed at compile time, else 0 (read from outputs).
template <class Path, class Weights, class Place, unsigned kOut, typename Block, typename Sample>
void InterpolateClut(const Block& b, Sample* slots, uint32_t count, uint32_t outputs) {
  constexpr unsigned N = Path::kInputs;
  const uint32_t M = kOut != 0 ? kOut : outputs;
  const uint32_t inSlots = SlotsForChannels(N);
  const uint32_t outSlots = SlotsForChannels(M);
  // Growing records are converted from the last pixel, so that no input is overwritten
  // before it is read.
  const bool backward = outSlots > inSlots;
  const bool memo = Place::Memo(M);
  const bool copyWhole = Place::MemoCopiesWholeRecord(M);
  const SpareSlots spare = Place::Spare(M);
  constexpr bool kOnlyOutputs = Place::kOnlyOutputs;
  const uint32_t shift = ShiftOf<Path>(b);
  const auto* table = b.table;
  using Value = std::remove_cvref_t<decltype(*table)>;
  // A path with its own geometry (cell-centre grids) names each pixel's vertices and weights
  // itself; the others take the sorted simplex of their grid.
  constexpr bool kOwnGeometry = requires { Path::kVertices; };
  constexpr unsigned kVertices = [] {
    if constexpr (kOwnGeometry) {
      return Path::kVertices;
    } else {
      return N + 1;
    }
  }();

  uint32_t key[N] = {};
  const Sample* previous = nullptr;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t p = backward ? count - 1 - k : k;
    const Sample* in = slots + p * inSlots;
    Sample* out = slots + p * outSlots;
    uint32_t v[N];
    for (unsigned i = 0; i < N; ++i) v[i] = Path::Input(b, in[inSlots - N + i]);

    if (memo && previous != nullptr && SameInputs<N>(v, key)) {
      uint32_t first = copyWhole || outSlots == 10 ? 0 : 4 - M;
      if constexpr (kOnlyOutputs) first = backward ? 0 : outSlots - M;
      for (uint32_t j = first; j < outSlots; ++j) out[j] = previous[j];
      previous = out;
      continue;
    }

    const Value* at[kVertices];
    uint32_t weight[kVertices];
    if constexpr (kOwnGeometry) {
      Path::Locate(b, v, at, weight);
    } else {
      uint32_t base = 0;
      uint32_t f[N];
      for (unsigned i = 0; i < N; ++i) {
        base += Path::Node(b, i, v[i]);
        f[i] = Path::Fraction(b, i, v[i]);
      }
      Simplex<N> s;
      BuildSimplex<N>(base, f, b.step, b.corner, s);
      for (unsigned j = 0; j <= N; ++j) {
        at[j] = table + s.offset[j];
        weight[j] = s.weight[j];
      }
    }

    uint16_t result[kMaxClutOutputs];
    for (uint32_t m = 0; m < M; ++m) {
      uint32_t sum = 0;
      for (unsigned j = 0; j < kVertices; ++j) sum += Weights::Weigh(b, weight[j], at[j][m]);
      result[m] = static_cast<uint16_t>(sum >> shift);
    }

    if (outSlots == 10) {
      if (!kOnlyOutputs || backward) {
        for (uint32_t j = 0; j < 10 - M; ++j) out[j] = 0;
      }
      for (uint32_t m = 0; m < M; ++m) out[10 - M + m] = static_cast<Sample>(result[m]);
    } else {
      if (!kOnlyOutputs && spare == SpareSlots::kZero) {
        for (uint32_t j = 0; j + M < 4; ++j) out[j] = 0;
      }
      for (uint32_t m = 0; m < M; ++m) {
        Sample& slot = out[4 - M + m];
        if constexpr (Place::kLowByteOnly && sizeof(Sample) > 1) {
          slot = static_cast<Sample>((slot & 0xFF00u) | (result[m] & 0xFFu));
        } else {
          slot = static_cast<Sample>(result[m]);
        }
      }
    }
    for (unsigned i = 0; i < N; ++i) key[i] = v[i];
    previous = out;
  }
}

// The kernel with the common output counts unrolled and every other count in its loop.
template <class Path, class Weights, class Place, typename Block, typename Sample>
void InterpolateClutOutputs(const Block& b, Sample* slots, uint32_t count) {
  switch (b.outputs) {
    case 1:
      InterpolateClut<Path, Weights, Place, 1>(b, slots, count, 1);
      break;
    case 3:
      InterpolateClut<Path, Weights, Place, 3>(b, slots, count, 3);
      break;
    case 4:
      InterpolateClut<Path, Weights, Place, 4>(b, slots, count, 4);
      break;
    default:
      InterpolateClut<Path, Weights, Place, 0>(b, slots, count, b.outputs);
      break;
  }
}

}  // namespace orx

#endif  // ORX_CLUT_CLUT_KERNEL_H
