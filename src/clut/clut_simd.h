// The vector bodies of the table kernels that collapsed images run through: 3 inputs and 3
// outputs on slot records (code 52) and on packed records (codes 45 and 47), 3 inputs on
// packed records (code 43) and 4 inputs on packed records (code 108). Each gives the scalar
// kernel's bytes exactly; the prepare picks the body once from the processor and keeps it in
// the block. Vector code exists only in 64-bit x86 builds; elsewhere every kernel is scalar.
#ifndef ORX_CLUT_CLUT_SIMD_H
#define ORX_CLUT_CLUT_SIMD_H

#include <cstdint>

#include "clut/clut_blocks.h"
#include "platform/cpu_id.h"

namespace orx {

// The best body of this build on the processor.
ClutBody ChooseClutBody(const platform::ProcessorIdentification& processor);
// Whether this build carries the body (the scalar one always).
bool ClutBodyBuilt(ClutBody body);
// Sets the body of a prepared 8-bit block of 1, 3 or 4 inputs; false (and nothing changed)
// when the build lacks it or the processor cannot run it. For tests and benchmarks that compare the
// bodies.
bool ForceClutBody(void* stageData, ClutBody body);

// Run the block's vector body over the pixels, or answer false when it has none for the
// block's output count (and touch nothing): the caller then runs the scalar kernel.
bool RunClut8In3Out3Fast(const Clut8Block<3>& b, uint16_t* slots, uint32_t count);       // 52
bool RunClut8In3Out3PackedFast(const Clut8Block<3>& b, uint8_t* bytes, uint32_t count);  // 45, 47
bool RunClut8In3PackedFast(const Clut8Block<3>& b, uint8_t* bytes, uint32_t count);      // 43
bool RunClut8In4PackedFast(const Clut8Block<4>& b, uint8_t* bytes, uint32_t count);      // 108

namespace simd {

// The record form and shift of a 3-input body.
enum class In3Form {
  kSlots,         // code 52: slot 0 zeroed, slots 1 to 3 the outputs
  kPackedShift4,  // codes 45 and 47: bytes 1 to 3, a fixed shift of 4
  kPacked,        // code 43: the outputs right-aligned, the block's shift
};

#if defined(__x86_64__)
bool Sse2In3(const Clut8Block<3>& b, void* pixels, uint32_t count, In3Form form);
bool Sse2In4Packed(const Clut8Block<4>& b, uint8_t* pixels, uint32_t count);
bool Avx2In3(const Clut8Block<3>& b, void* pixels, uint32_t count, In3Form form);
bool Avx2In4Packed(const Clut8Block<4>& b, uint8_t* pixels, uint32_t count);
#endif

}  // namespace simd

}  // namespace orx

#endif  // ORX_CLUT_CLUT_SIMD_H
