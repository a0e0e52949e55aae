// Choosing and running the vector bodies of the table kernels.
#include "clut/clut_simd.h"

namespace orx {

// The widest body is tested first and the first match wins, so a processor that has both AVX2 and
// SSE2 gets kAvx2. Testing SSE2 first would leave the AVX2 body unchosen there.
ClutBody ChooseClutBody(const platform::ProcessorIdentification& processor) {
#if defined(__x86_64__)
  if (DetectAvx2On(processor)) return ClutBody::kAvx2;
  if (DetectSse2On(processor)) return ClutBody::kSse2;
#else
  (void)processor;
#endif
  return ClutBody::kScalar;
}

// Answers for the build alone; whether the processor can run the body is a separate test in
// HostRuns, and ForceClutBody needs both.
bool ClutBodyBuilt(ClutBody body) {
#if defined(__x86_64__)
  return body == ClutBody::kScalar || body == ClutBody::kSse2 || body == ClutBody::kAvx2;
#else
  return body == ClutBody::kScalar;
#endif
}

namespace {

// A body the processor cannot run would stop the program at its first instruction.
bool HostRuns(ClutBody body) {
  const platform::ProcessorIdentification& host = platform::HostProcessor();
  switch (body) {
    case ClutBody::kScalar:
      return true;
    case ClutBody::kSse2:
      return DetectSse2On(host);
    case ClutBody::kAvx2:
      return DetectAvx2On(host);
  }
  // Reached only by a value outside the enumerators, which counts as not runnable.
  return false;
}

}  // namespace

bool ForceClutBody(void* stageData, ClutBody body) {
  // All refusals come before the block is visited, so a refused call leaves its body as it was.
  if (stageData == nullptr || !ClutBodyBuilt(body) || !HostRuns(body)) return false;
  // Only the 8-bit blocks of 1, 3 and 4 inputs keep a body.
  return VisitClutBlock(stageData, false, [body](auto& b, const ClutFamilyRow&) {
    // Tested per block type at compile time: the assignment is compiled only for blocks that have
    // the member, and the others answer false.
    if constexpr (requires { b.body; }) {
      b.body = body;
      return true;
    } else {
      return false;
    }
  });
}

#if defined(__x86_64__)

namespace {

// False comes either from the scalar body or from a vector body that lacks the output count: with
// kPacked, 3 or 4 outputs run, while 5 would return false with the pixels untouched.
bool RunIn3(const Clut8Block<3>& b, void* pixels, uint32_t count, simd::In3Form form) {
  switch (b.body) {
    case ClutBody::kAvx2:
      return simd::Avx2In3(b, pixels, count, form);
    case ClutBody::kSse2:
      return simd::Sse2In3(b, pixels, count, form);
    case ClutBody::kScalar:
      break;
  }
  return false;
}

}  // namespace

bool RunClut8In3Out3Fast(const Clut8Block<3>& b, uint16_t* slots, uint32_t count) {
  return RunIn3(b, slots, count, simd::In3Form::kSlots);
}
// The shift is the constant 4 here, not the block's own, so the block must have a step of 16.
bool RunClut8In3Out3PackedFast(const Clut8Block<3>& b, uint8_t* bytes, uint32_t count) {
  return RunIn3(b, bytes, count, simd::In3Form::kPackedShift4);
}
bool RunClut8In3PackedFast(const Clut8Block<3>& b, uint8_t* bytes, uint32_t count) {
  return RunIn3(b, bytes, count, simd::In3Form::kPacked);
}
// With 4 outputs the whole record is overwritten; with 3, byte 0 keeps its input value.
bool RunClut8In4PackedFast(const Clut8Block<4>& b, uint8_t* bytes, uint32_t count) {
  switch (b.body) {
    case ClutBody::kAvx2:
      return simd::Avx2In4Packed(b, bytes, count);
    case ClutBody::kSse2:
      return simd::Sse2In4Packed(b, bytes, count);
    case ClutBody::kScalar:
      break;
  }
  return false;
}

#else

// Always false, so callers take their scalar path without a platform check of their own.
bool RunClut8In3Out3Fast(const Clut8Block<3>&, uint16_t*, uint32_t) { return false; }
bool RunClut8In3Out3PackedFast(const Clut8Block<3>&, uint8_t*, uint32_t) { return false; }
bool RunClut8In3PackedFast(const Clut8Block<3>&, uint8_t*, uint32_t) { return false; }
bool RunClut8In4PackedFast(const Clut8Block<4>&, uint8_t*, uint32_t) { return false; }

#endif

}  // namespace orx
