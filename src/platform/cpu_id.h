// Stand-in for the processor identification the table kernels ask about: whether the
// EFLAGS ID bit can be toggled (the identification instruction exists), the registers that
// instruction reports for a leaf, and the register states the operating system saves.
#ifndef ORX_PLATFORM_CPU_ID_H
#define ORX_PLATFORM_CPU_ID_H

#include <cstdint>

namespace orx::platform {

struct CpuIdRegisters {
  uint32_t eax, ebx, ecx, edx;
};

struct ProcessorIdentification {
  bool (*idFlagToggles)();
  CpuIdRegisters (*identify)(uint32_t leaf);  // sub-leaf 0
  // XCR0; asked only when leaf 1 reports that the operating system enables it (null: never).
  uint64_t (*savedStates)() = nullptr;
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
// Whether the vector bodies of the table kernels may run: SSE2 (leaf 1, bit 26 of EDX); AVX2
// (leaf 7, bit 5 of EBX, with the operating system saving the SSE and AVX register states).
bool DetectSse2On(const platform::ProcessorIdentification& processor);
bool DetectAvx2On(const platform::ProcessorIdentification& processor);

}  // namespace orx

#endif  // ORX_PLATFORM_CPU_ID_H
