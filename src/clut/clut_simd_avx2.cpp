// AVX2 bodies of the 3- and 4-input kernels: eight pixels at a time, their nodes, fractions,
// simplices and weights in 32-bit lanes, the table bytes of each vertex gathered four per
// pixel and weighted in 16-bit lanes. Only these functions are compiled for AVX2; the build's
// baseline stays as it is. The node and fraction rules are those by which the prepare fills
// its tables, so every pixel gets the scalar kernel's exact sums.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "clut/clut_simd.h"
#include "clut/clut_simd_geometry.h"

#define ORX_AVX2 __attribute__((target("avx2")))

namespace orx::simd {

namespace {

constexpr uint32_t kGroup = 8;

// The block's grid as vectors.
struct Grid {
  __m128i nodeShift;        // log2 of the step
  __m256i stepMask;         // step - 1
  __m256i lastUnstretched;  // the largest input value whose fraction is not stretched
  __m256i step;
};

template <unsigned N>
ORX_AVX2 inline Grid GridOf(const Clut8Block<N>& b) {
  const uint32_t stretched = ClutStretched8(b.step);
  return {_mm_cvtsi32_si128(static_cast<int>(b.shift)),
          _mm256_set1_epi32(static_cast<int>(b.step - 1)),
          _mm256_set1_epi32(static_cast<int>(255 - stretched)),
          _mm256_set1_epi32(static_cast<int>(b.step))};
}

ORX_AVX2 inline __m256i Node(const Grid& g, __m256i v, __m256i multiplier) {
  return _mm256_mullo_epi32(_mm256_srl_epi32(v, g.nodeShift), multiplier);
}

ORX_AVX2 inline __m256i Fraction(const Grid& g, __m256i v) {
  // A true comparison is -1: subtracting it adds the stretched top values' extra 1.
  return _mm256_sub_epi32(_mm256_and_si256(v, g.stepMask),
                          _mm256_cmpgt_epi32(v, g.lastUnstretched));
}

ORX_AVX2 inline __m256i InputByte(__m256i words, int byte) {
  return _mm256_and_si256(_mm256_srli_epi32(words, 8 * byte), _mm256_set1_epi32(0xFF));
}

// Four table bytes per pixel. With 3 outputs only the far corner can be the last node, whose
// fourth byte lies past the table: its bytes are gathered from one byte earlier (a far corner
// is never the first node) and moved down.
ORX_AVX2 inline __m256i Gather(const uint8_t* table, __m256i offset) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), offset, 1);
}
template <unsigned M>
ORX_AVX2 inline __m256i GatherFar(const uint8_t* table, __m256i offset) {
  if constexpr (M >= 4) {
    return Gather(table, offset);
  } else {
    const __m256i earlier = _mm256_sub_epi32(offset, _mm256_set1_epi32(1));
    return _mm256_srli_epi32(Gather(table, earlier), 8);
  }
}

// Sums of weighted bytes in 16-bit lanes: pixels 0, 1, 4, 5 in `lo`, 2, 3, 6, 7 in `hi`.
struct Sums {
  __m256i lo;
  __m256i hi;
};

ORX_AVX2 inline void Accumulate(Sums& s, __m256i bytes, __m256i weight) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i both = _mm256_or_si256(weight, _mm256_slli_epi32(weight, 16));
  s.lo = _mm256_add_epi16(s.lo, _mm256_mullo_epi16(_mm256_unpacklo_epi8(bytes, zero),
                                                   _mm256_unpacklo_epi32(both, both)));
  s.hi = _mm256_add_epi16(s.hi, _mm256_mullo_epi16(_mm256_unpackhi_epi8(bytes, zero),
                                                   _mm256_unpackhi_epi32(both, both)));
}

// The shifted sums as the low bytes of their lanes (as a scalar store to a byte keeps them),
// four per pixel, pixels in order.
ORX_AVX2 inline __m256i Finish(const Sums& s, __m128i shift) {
  const __m256i low = _mm256_set1_epi16(0xFF);
  return _mm256_packus_epi16(_mm256_and_si256(_mm256_srl_epi16(s.lo, shift), low),
                             _mm256_and_si256(_mm256_srl_epi16(s.hi, shift), low));
}

// The one-pixel memo over groups: a group whose eight inputs all equal the last pixel
// computed takes that pixel's outputs without a lookup (flat areas); other groups are
// computed whole, which gives the same bytes as a memo per pixel.
struct RunMemo {
  bool have = false;
  __m256i key;
  __m256i outputs;
  ORX_AVX2 bool Repeats(__m256i inputs) const {
    return have && _mm256_movemask_epi8(_mm256_cmpeq_epi32(inputs, key)) == -1;
  }
  ORX_AVX2 void Keep(__m256i inputs, __m256i groupOutputs) {
    const __m256i last = _mm256_set1_epi32(kGroup - 1);
    key = _mm256_permutevar8x32_epi32(inputs, last);
    outputs = _mm256_permutevar8x32_epi32(groupOutputs, last);
    have = true;
  }
};

// ---- Records ----

struct SlotIo {  // code 52: 8-byte records, the low bytes of slots 0 to 3 read
  static uint16_t* At(void* pixels, uint32_t p) { return static_cast<uint16_t*>(pixels) + 4 * p; }
  ORX_AVX2 static __m256i Load(void* pixels, uint32_t p) {
    const uint16_t* s = At(pixels, p);
    const __m256i low = _mm256_set1_epi16(0xFF);
    const __m256i a =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), low);
    const __m256i c =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16)), low);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, c), 0xD8);
  }
  ORX_AVX2 static void Store(void* pixels, uint32_t p, __m256i outputs) {
    // (0, out0, out1, out2) as whole slots.
    const __m256i moved = _mm256_slli_epi32(outputs, 8);
    uint16_t* s = At(pixels, p);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(moved)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(moved, 1)));
  }
};

template <unsigned M>
struct PackedIo {  // 4-byte records
  static uint8_t* At(void* pixels, uint32_t p) { return static_cast<uint8_t*>(pixels) + 4 * p; }
  ORX_AVX2 static __m256i Load(void* pixels, uint32_t p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At(pixels, p)));
  }
  ORX_AVX2 static void Store(void* pixels, uint32_t p, __m256i outputs) {
    if constexpr (M >= 4) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(At(pixels, p)), outputs);
    } else {
      // Byte 0 belongs to the caller on the in-place path: it is not written.
      alignas(32) uint32_t words[kGroup];
      _mm256_store_si256(reinterpret_cast<__m256i*>(words), outputs);
      uint8_t* record = At(pixels, p);
      for (uint32_t k = 0; k < kGroup; ++k) StoreOutputs<3>(record + 4 * k, words[k]);
    }
  }
};

// ---- Three inputs (bytes 1 to 3 of each word) ----

template <unsigned M, class Io>
ORX_AVX2 uint32_t Run3(const Clut8Block<3>& b, void* pixels, uint32_t p, uint32_t count,
                       uint32_t shift) {
  const Grid g = GridOf(b);
  const __m256i mulX = _mm256_set1_epi32(static_cast<int>(b.corner[4]));
  const __m256i mulY = _mm256_set1_epi32(static_cast<int>(b.corner[2]));
  const __m256i mulZ = _mm256_set1_epi32(static_cast<int>(b.corner[1]));
  const __m256i far = _mm256_set1_epi32(static_cast<int>(b.tetraVertex[0]));
  uint32_t second[8] = {};
  std::memcpy(second, b.tetraVertex + 7, 7 * sizeof(uint32_t));
  const __m256i twoAxes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.tetraVertex));
  const __m256i oneAxis = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second));
  const __m256i six = _mm256_set1_epi32(6);
  const __m128i outShift = _mm_cvtsi32_si128(static_cast<int>(shift));
  const __m256i inputBytes = _mm256_set1_epi32(static_cast<int>(0xFFFFFF00u));
  RunMemo memo;
  for (; p + kGroup <= count; p += kGroup) {
    const __m256i words = Io::Load(pixels, p);
    if (memo.Repeats(_mm256_and_si256(words, inputBytes))) {
      Io::Store(pixels, p, memo.outputs);
      continue;
    }
    const __m256i x = InputByte(words, 1), y = InputByte(words, 2), z = InputByte(words, 3);
    const __m256i base =
        _mm256_add_epi32(_mm256_add_epi32(Node(g, x, mulX), Node(g, y, mulY)), Node(g, z, mulZ));
    const __m256i fx = Fraction(g, x), fy = Fraction(g, y), fz = Fraction(g, z);
    // 4 (fx >= fy) + 2 (fy >= fz) + (fz > fx), from comparisons that answer -1.
    __m256i code = _mm256_add_epi32(six, _mm256_slli_epi32(_mm256_cmpgt_epi32(fy, fx), 2));
    code = _mm256_add_epi32(code, _mm256_slli_epi32(_mm256_cmpgt_epi32(fz, fy), 1));
    code = _mm256_sub_epi32(code, _mm256_cmpgt_epi32(fz, fx));
    const __m256i hi = _mm256_max_epi32(fx, _mm256_max_epi32(fy, fz));
    const __m256i lo = _mm256_min_epi32(fx, _mm256_min_epi32(fy, fz));
    const __m256i mid =
        _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(fx, fy), fz), _mm256_add_epi32(hi, lo));

    Sums s{_mm256_setzero_si256(), _mm256_setzero_si256()};
    Accumulate(s, Gather(b.table, base), _mm256_sub_epi32(g.step, hi));
    Accumulate(s,
               Gather(b.table, _mm256_add_epi32(base, _mm256_permutevar8x32_epi32(oneAxis, code))),
               _mm256_sub_epi32(hi, mid));
    Accumulate(s,
               Gather(b.table, _mm256_add_epi32(base, _mm256_permutevar8x32_epi32(twoAxes, code))),
               _mm256_sub_epi32(mid, lo));
    Accumulate(s, GatherFar<M>(b.table, _mm256_add_epi32(base, far)), lo);
    const __m256i outputs = Finish(s, outShift);
    Io::Store(pixels, p, outputs);
    memo.Keep(_mm256_and_si256(words, inputBytes), outputs);
  }
  return p;
}

template <unsigned M, class Io>
ORX_AVX2 void Body3(const Clut8Block<3>& b, void* pixels, uint32_t count, uint32_t shift,
                    In3Form form) {
  // On the in-place path byte 0 of the first packed record may lie before the caller's first
  // channel, so the first pixel is not loaded as a whole word.
  const uint32_t head = form == In3Form::kSlots ? 0 : 1;
  if (count < head + kGroup) {
    Sse2In3(b, pixels, count, form);
    return;
  }
  if (head != 0) Sse2In3(b, pixels, head, form);
  const uint32_t done = Run3<M, Io>(b, pixels, head, count, shift);
  if (done < count) Sse2In3(b, Io::At(pixels, done), count - done, form);
}

// ---- Four inputs (bytes 0 to 3) ----

ORX_AVX2 inline void Exchange(__m256i& a, __m256i& c) {
  const __m256i larger = _mm256_max_epi32(a, c);
  c = _mm256_min_epi32(a, c);
  a = larger;
}

// The offset of corner c (0 to 15) from two registers of eight.
ORX_AVX2 inline __m256i Corner(__m256i low, __m256i high, __m256i seven, __m256i c) {
  return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, c),
                            _mm256_permutevar8x32_epi32(high, c), _mm256_cmpgt_epi32(c, seven));
}

template <unsigned M>
ORX_AVX2 void Body4(const Clut8Block<4>& b, uint8_t* pixels, uint32_t count) {
  using Io = PackedIo<M>;
  const Grid g = GridOf(b);
  __m256i multiplier[4];
  for (unsigned i = 0; i < 4; ++i) {
    multiplier[i] = _mm256_set1_epi32(static_cast<int>(b.corner[1u << (3 - i)]));
  }
  const __m256i cornersLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.corner));
  const __m256i cornersHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.corner + 8));
  const __m256i far = _mm256_set1_epi32(static_cast<int>(b.corner[15]));
  const __m256i bits = _mm256_set1_epi32(0xF);
  const __m256i seven = _mm256_set1_epi32(7);
  const __m128i outShift = _mm_cvtsi32_si128(static_cast<int>(b.shift));
  RunMemo memo;
  uint32_t p = 0;
  for (; p + kGroup <= count; p += kGroup) {
    const __m256i words = Io::Load(pixels, p);
    if (memo.Repeats(words)) {
      Io::Store(pixels, p, memo.outputs);
      continue;
    }
    __m256i base = _mm256_setzero_si256();
    __m256i key[4];  // fraction above the input's corner bit
    for (int i = 0; i < 4; ++i) {
      const __m256i v = InputByte(words, i);
      base = _mm256_add_epi32(base, Node(g, v, multiplier[i]));
      key[i] = _mm256_or_si256(_mm256_slli_epi32(Fraction(g, v), 4), _mm256_set1_epi32(8 >> i));
    }
    Exchange(key[0], key[1]);
    Exchange(key[2], key[3]);
    Exchange(key[0], key[2]);
    Exchange(key[1], key[3]);
    Exchange(key[1], key[2]);
    __m256i f[4];
    for (int i = 0; i < 4; ++i) f[i] = _mm256_srli_epi32(key[i], 4);
    const __m256i c1 = _mm256_and_si256(key[0], bits);
    const __m256i c2 = _mm256_or_si256(c1, _mm256_and_si256(key[1], bits));
    const __m256i c3 = _mm256_or_si256(c2, _mm256_and_si256(key[2], bits));

    Sums s{_mm256_setzero_si256(), _mm256_setzero_si256()};
    Accumulate(s, Gather(b.table, base), _mm256_sub_epi32(g.step, f[0]));
    Accumulate(s,
               Gather(b.table, _mm256_add_epi32(base, Corner(cornersLow, cornersHigh, seven, c1))),
               _mm256_sub_epi32(f[0], f[1]));
    Accumulate(s,
               Gather(b.table, _mm256_add_epi32(base, Corner(cornersLow, cornersHigh, seven, c2))),
               _mm256_sub_epi32(f[1], f[2]));
    Accumulate(s,
               Gather(b.table, _mm256_add_epi32(base, Corner(cornersLow, cornersHigh, seven, c3))),
               _mm256_sub_epi32(f[2], f[3]));
    Accumulate(s, GatherFar<M>(b.table, _mm256_add_epi32(base, far)), f[3]);
    const __m256i outputs = Finish(s, outShift);
    Io::Store(pixels, p, outputs);
    memo.Keep(words, outputs);
  }
  if (p < count) Sse2In4Packed(b, Io::At(pixels, p), count - p);
}

}  // namespace

bool Avx2In3(const Clut8Block<3>& b, void* pixels, uint32_t count, In3Form form) {
  switch (form) {
    case In3Form::kSlots:
      if (b.outputs != 3) return false;
      Body3<3, SlotIo>(b, pixels, count, b.shift, form);
      return true;
    case In3Form::kPackedShift4:
      if (b.outputs != 3) return false;
      Body3<3, PackedIo<3>>(b, pixels, count, kShift17, form);
      return true;
    case In3Form::kPacked:
      if (b.outputs == 3) {
        Body3<3, PackedIo<3>>(b, pixels, count, b.shift, form);
        return true;
      }
      if (b.outputs == 4) {
        Body3<4, PackedIo<4>>(b, pixels, count, b.shift, form);
        return true;
      }
      return false;
  }
  return false;
}

bool Avx2In4Packed(const Clut8Block<4>& b, uint8_t* pixels, uint32_t count) {
  if (b.outputs == 3) {
    Body4<3>(b, pixels, count);
    return true;
  }
  if (b.outputs == 4) {
    Body4<4>(b, pixels, count);
    return true;
  }
  return false;
}

}  // namespace orx::simd

#endif  // defined(__x86_64__)
