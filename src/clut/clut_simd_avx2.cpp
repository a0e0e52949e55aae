// AVX2 bodies of the 3- and 4-input kernels.
#if defined(__x86_64__)

#include "clut/clut_simd.h"

namespace orx::simd {

bool Avx2In3(const Clut8Block<3>& b, void* pixels, uint32_t count, In3Form form) {
  return Sse2In3(b, pixels, count, form);
}

bool Avx2In4Packed(const Clut8Block<4>& b, uint8_t* pixels, uint32_t count) {
  return Sse2In4Packed(b, pixels, count);
}

}  // namespace orx::simd

#endif  // defined(__x86_64__)
