// What the vector bodies share with each other, in scalar code: a pixel's inputs as one key,
// its vertices and weights from the block's tables, the table bytes of a vertex, and the
// output bytes of a packed record.
#ifndef ORX_CLUT_CLUT_SIMD_GEOMETRY_H
#define ORX_CLUT_CLUT_SIMD_GEOMETRY_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "clut/clut_blocks.h"

namespace orx::simd {

inline constexpr uint32_t kShift17 = 4;  // the shift of a 17-point grid

// The vertices of a pixel's simplex: the base node first, the far corner last; offsets from
// the table's start.
template <unsigned N>
struct Vertices {
  uint32_t offset[N + 1];
  uint32_t weight[N + 1];
};

// Three inputs in the key's bytes 0 to 2: the tetrahedron by its code and the block's vertex
// table, the weights from the sorted fractions.
inline Vertices<3> LocateVertices(const Clut8Block<3>& b, uint32_t key) {
  const uint32_t x = key & 0xFFu, y = (key >> 8) & 0xFFu, z = key >> 16;
  const uint32_t base = b.node[0][x] + b.node[1][y] + b.node[2][z];
  const uint32_t fx = b.fraction[x], fy = b.fraction[y], fz = b.fraction[z];
  const uint32_t code = 4u * (fx >= fy) + 2u * (fy >= fz) + (fz > fx);
  const uint32_t hi = std::max(fx, std::max(fy, fz));
  const uint32_t lo = std::min(fx, std::min(fy, fz));
  const uint32_t mid = fx + fy + fz - hi - lo;
  Vertices<3> v;
  v.offset[0] = base;
  v.weight[0] = b.step - hi;
  v.offset[1] = base + b.tetraVertex[code + 7];  // one axis: the largest fraction's
  v.weight[1] = hi - mid;
  v.offset[2] = base + b.tetraVertex[code];  // two axes
  v.weight[2] = mid - lo;
  v.offset[3] = base + b.tetraVertex[0];
  v.weight[3] = lo;
  return v;
}

// Four inputs in the key's bytes 0 to 3: the fractions sorted with their corner bits by a
// network of five exchanges (equal fractions in either order give the same sums).
inline Vertices<4> LocateVertices(const Clut8Block<4>& b, uint32_t key) {
  uint32_t s[4];
  uint32_t base = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const uint32_t v = (key >> (8 * i)) & 0xFFu;
    base += b.node[i][v];
    s[i] = (uint32_t{b.fraction[v]} << 4) | (1u << (3 - i));
  }
  auto exchange = [&s](unsigned i, unsigned j) {
    const uint32_t a = std::max(s[i], s[j]);
    s[j] = std::min(s[i], s[j]);
    s[i] = a;
  };
  exchange(0, 1);
  exchange(2, 3);
  exchange(0, 2);
  exchange(1, 3);
  exchange(1, 2);
  Vertices<4> v;
  v.offset[0] = base;
  v.weight[0] = b.step - (s[0] >> 4);
  uint32_t corner = 0;
  for (unsigned k = 0; k < 4; ++k) {
    corner |= s[k] & 0xFu;
    v.offset[k + 1] = base + b.corner[corner];
    v.weight[k + 1] = (s[k] >> 4) - (k < 3 ? s[k + 1] >> 4 : 0);
  }
  return v;
}

// Four bytes from a vertex. With 3 outputs the fourth is the next node's and is discarded;
// only the far corner can be the last node, whose fourth byte lies past the table.
template <unsigned M>
class TableReader {
 public:
  template <unsigned N>
  explicit TableReader(const Clut8Block<N>& b) : table_(b.table) {
    uint32_t bytes = b.outputs;
    for (unsigned i = 0; i < N; ++i) bytes *= b.gridPoints;
    lastWhole_ = bytes - 4;
  }
  uint32_t Near(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, table_ + offset, 4);
    return v;
  }
  uint32_t Far(uint32_t offset) const {
    if (M >= 4 || offset <= lastWhole_) return Near(offset);
    const uint8_t* t = table_ + offset;
    return t[0] | (uint32_t{t[1]} << 8) | (uint32_t{t[2]} << 16);
  }

 private:
  const uint8_t* table_;
  uint32_t lastWhole_;
};

// The inputs of a record as one key, input 0 in the low byte.
inline uint32_t SlotKey3(const uint16_t* slots) {
  return (slots[1] & 0xFFu) | ((slots[2] & 0xFFu) << 8) | ((slots[3] & 0xFFu) << 16);
}
template <unsigned N>
inline uint32_t PackedKey(const uint8_t* record) {
  if constexpr (N == 3) {
    return record[1] | (uint32_t{record[2]} << 8) | (uint32_t{record[3]} << 16);
  } else {
    uint32_t v;
    std::memcpy(&v, record, 4);
    return v;
  }
}

// The output bytes of a 4-byte packed record, output 0 in the low byte of `bytes`; the bytes
// before the outputs are not touched.
template <unsigned M>
inline void StoreOutputs(uint8_t* record, uint32_t bytes) {
  if constexpr (M == 3) {
    // Two stores rather than three: bytes 1 and 2 as one word.
    const auto first = static_cast<uint16_t>(bytes);
    std::memcpy(record + 1, &first, 2);
    record[3] = static_cast<uint8_t>(bytes >> 16);
  } else {
    std::memcpy(record, &bytes, 4);
  }
}

}  // namespace orx::simd

#endif  // ORX_CLUT_CLUT_SIMD_GEOMETRY_H
