// SSE2 bodies of the 3- and 4-input kernels: the vertices and weights of a pixel from the
// block's tables, then the table bytes of each vertex weighted four outputs at a time in
// 16-bit lanes. No lane wraps: a product is at most 255 * step and the weights sum to the
// step, so the sums are the scalar kernel's exact sums.
#if defined(__x86_64__)

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "clut/clut_simd.h"
#include "clut/clut_simd_geometry.h"

namespace orx::simd {

namespace {

// The four table bytes from a vertex, in the low 16-bit lanes.
inline __m128i Widen(uint32_t bytes) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), _mm_setzero_si128());
}

template <unsigned N, unsigned M, class Io>
void Kernel(const Clut8Block<N>& b, void* pixels, uint32_t count, uint32_t shift) {
  const TableReader<M> reader(b);
  const __m128i shiftBy = _mm_cvtsi32_si128(static_cast<int>(shift));
  const __m128i lowBytes = _mm_set1_epi16(0xFF);
  bool have = false;
  uint32_t key = 0;
  __m128i last = _mm_setzero_si128();
  for (uint32_t p = 0; p < count; ++p) {
    const uint32_t k = Io::Key(pixels, p);
    if (!have || k != key) {
      const Vertices<N> v = LocateVertices(b, k);
      __m128i sum = _mm_setzero_si128();
      for (unsigned j = 0; j < N; ++j) {
        const __m128i w = _mm_set1_epi16(static_cast<short>(v.weight[j]));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(reader.Near(v.offset[j])), w));
      }
      const __m128i w = _mm_set1_epi16(static_cast<short>(v.weight[N]));
      sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(reader.Far(v.offset[N])), w));
      last = _mm_and_si128(_mm_srl_epi16(sum, shiftBy), lowBytes);
      key = k;
      have = true;
    }
    Io::Store(pixels, p, last);
  }
}

// Where a body reads its inputs and writes its outputs.
struct SlotIo {  // code 52
  static uint32_t Key(const void* pixels, uint32_t p) {
    return SlotKey3(static_cast<const uint16_t*>(pixels) + 4 * p);
  }
  static void Store(void* pixels, uint32_t p, __m128i lanes) {
    // (0, out0, out1, out2): slot 0 cleared, the outputs as whole slots.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(static_cast<uint16_t*>(pixels) + 4 * p),
                     _mm_slli_si128(lanes, 2));
  }
};

template <unsigned N, unsigned M>
struct PackedIo {
  static uint32_t Key(const void* pixels, uint32_t p) {
    return PackedKey<N>(static_cast<const uint8_t*>(pixels) + 4 * p);
  }
  static void Store(void* pixels, uint32_t p, __m128i lanes) {
    const auto bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
    StoreOutputs<M>(static_cast<uint8_t*>(pixels) + 4 * p, bytes);
  }
};

// The packed bodies of the block's shift serve 3 and 4 outputs.
template <unsigned N>
bool PackedByOutputs(const Clut8Block<N>& b, void* pixels, uint32_t count) {
  if (b.outputs == 3) {
    Kernel<N, 3, PackedIo<N, 3>>(b, pixels, count, b.shift);
    return true;
  }
  if (b.outputs == 4) {
    Kernel<N, 4, PackedIo<N, 4>>(b, pixels, count, b.shift);
    return true;
  }
  return false;
}

}  // namespace

bool Sse2In3(const Clut8Block<3>& b, void* pixels, uint32_t count, In3Form form) {
  switch (form) {
    case In3Form::kSlots:
      if (b.outputs != 3) return false;
      Kernel<3, 3, SlotIo>(b, pixels, count, b.shift);
      return true;
    case In3Form::kPackedShift4:
      if (b.outputs != 3) return false;
      Kernel<3, 3, PackedIo<3, 3>>(b, pixels, count, kShift17);
      return true;
    case In3Form::kPacked:
      return PackedByOutputs(b, pixels, count);
  }
  return false;
}

bool Sse2In4Packed(const Clut8Block<4>& b, uint8_t* pixels, uint32_t count) {
  return PackedByOutputs(b, pixels, count);
}

}  // namespace orx::simd

#endif  // defined(__x86_64__)
