// Stand-in for the processor identification the table kernels ask about: whether the
// EFLAGS ID bit can be toggled (the identification instruction exists) and the registers
// that instruction reports for a leaf.
#ifndef ORX_PLATFORM_CPU_ID_H
#define ORX_PLATFORM_CPU_ID_H

#include <cstdint>

namespace orx::platform {

struct CpuIdRegisters {
  uint32_t eax, ebx, ecx, edx;
};

struct ProcessorIdentification {
  bool (*idFlagToggles)();
  CpuIdRegisters (*identify)(uint32_t leaf);
};

// The processor the library runs on; on a processor without the instruction (or not of the
// x86 family) the ID bit does not toggle.
const ProcessorIdentification& HostProcessor();

}  // namespace orx::platform

namespace orx {

// Whether the table stages may use their MMX kernels: DetectMmxOn on the host processor.
int32_t DetectMmx();
// -1 when the ID bit toggles and leaf 1 reports MMX (bit 23 of EDX), else 0.
int32_t DetectMmxOn(const platform::ProcessorIdentification& processor);

}  // namespace orx

#endif  // ORX_PLATFORM_CPU_ID_H
