// DetectMmx of the table installers and the vector tests of the table kernels, over the
// processor identification stand-in.
#include "platform/cpu_id.h"

namespace orx {

int32_t DetectMmxOn(const platform::ProcessorIdentification& processor) {
  if (!processor.idFlagToggles()) return 0;
  constexpr uint32_t kMmxBit = uint32_t{1} << 23;
  return (processor.identify(1).edx & kMmxBit) != 0 ? -1 : 0;
}

bool DetectSse2On(const platform::ProcessorIdentification& processor) {
  if (!processor.idFlagToggles()) return false;
  constexpr uint32_t kSse2Bit = uint32_t{1} << 26;
  return (processor.identify(1).edx & kSse2Bit) != 0;
}

bool DetectAvx2On(const platform::ProcessorIdentification& processor) {
  if (!processor.idFlagToggles()) return false;
  const uint32_t top = processor.identify(0).eax;
  // Leaf 0 gives the highest basic leaf. Asking beyond it can return another leaf's data, whose
  // bit 5 would be misread as AVX2.
  if (top < 7) return false;
  constexpr uint32_t kSavesStates = uint32_t{1} << 27;  // the OS enables XGETBV
  constexpr uint32_t kAvx = uint32_t{1} << 28;
  // Both bits must be present: with AVX alone the masked value differs from the mask and the
  // answer is false.
  if ((processor.identify(1).ecx & (kSavesStates | kAvx)) != (kSavesStates | kAvx)) return false;
  // Bits 1 and 2 of XCR0, SSE and AVX state. A value of 0x3 masks to 0x2 and fails.
  constexpr uint64_t kSseAndAvxStates = 0x6;
  if (processor.savedStates == nullptr ||
      (processor.savedStates() & kSseAndAvxStates) != kSseAndAvxStates)
    return false;
  constexpr uint32_t kAvx2 = uint32_t{1} << 5;
  return (processor.identify(7).ebx & kAvx2) != 0;
}

int32_t DetectMmx() { return DetectMmxOn(platform::HostProcessor()); }

}  // namespace orx
