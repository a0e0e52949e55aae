/*
 * Supplies one constant table of three probes for the processor the code runs on. On x86 they
 * execute the instructions directly; elsewhere the stubs report a bit that does not toggle, which
 * stops the detectors at their first test.
 */
#include "platform/cpu_id.h"

namespace orx::platform {

namespace {

#if defined(__x86_64__) || defined(__i386__)

constexpr uintptr_t kIdFlag = uintptr_t{1} << 21;

// The compiler's flag builtins keep the stack adjustments visible to it (no red-zone
// clobber on x86-64).
uintptr_t ReadFlags() {
#if defined(__x86_64__)
  return __builtin_ia32_readeflags_u64();
#else
  return __builtin_ia32_readeflags_u32();
#endif
}
void WriteFlags(uintptr_t flags) {
#if defined(__x86_64__)
  __builtin_ia32_writeeflags_u64(flags);
#else
  __builtin_ia32_writeeflags_u32(flags);
#endif
}

bool HostIdFlagToggles() {
  const uintptr_t original = ReadFlags();
  // Flipping the bit, not setting it, makes the test work whichever value it had.
  WriteFlags(original ^ kIdFlag);
  const uintptr_t toggled = ReadFlags();
  WriteFlags(original);
  return ((original ^ toggled) & kIdFlag) != 0;
}

CpuIdRegisters HostIdentify(uint32_t leaf) {
  CpuIdRegisters r{};
  __asm__ volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(0));
  return r;
}

// XGETBV faults unless the operating system has enabled it, so the leaf 1 bit must be checked
// first.
uint64_t HostSavedStates() {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

#else

bool HostIdFlagToggles() { return false; }
CpuIdRegisters HostIdentify(uint32_t) { return CpuIdRegisters{}; }
uint64_t HostSavedStates() { return 0; }

#endif

constexpr ProcessorIdentification kHost{&HostIdFlagToggles, &HostIdentify, &HostSavedStates};

}  // namespace

const ProcessorIdentification& HostProcessor() { return kHost; }

}  // namespace orx::platform
