// The MMX test of the table installers, over fake and real processors.
#include <gtest/gtest.h>

#include "platform/cpu_id.h"

using namespace orx;
using orx::platform::CpuIdRegisters;
using orx::platform::ProcessorIdentification;

namespace {

int g_identifyCalls = 0;
uint32_t g_edx = 0;
bool Toggles() { return true; }
bool Fixed() { return false; }
CpuIdRegisters Identify(uint32_t leaf) {
  ++g_identifyCalls;
  EXPECT_EQ(leaf, 1u);
  return CpuIdRegisters{0, 0, 0, g_edx};
}

}  // namespace

TEST(DetectMmx, IdBitThenFeatureBit) {
  struct Case {
    bool (*toggles)();
    uint32_t edx;
    int32_t expected;
    int calls;
  };
  const Case cases[] = {
      {&Fixed, 1u << 23, 0, 0},  // no identification instruction: leaf 1 is never asked
      {&Toggles, 1u << 23, -1, 1},
      {&Toggles, ~(1u << 23), 0, 1},
      {&Toggles, 0, 0, 1},
  };
  for (const Case& c : cases) {
    g_identifyCalls = 0;
    g_edx = c.edx;
    const ProcessorIdentification cpu{c.toggles, &Identify};
    EXPECT_EQ(DetectMmxOn(cpu), c.expected);
    EXPECT_EQ(g_identifyCalls, c.calls);
  }
}

TEST(DetectMmx, HostProcessor) {
#if defined(__x86_64__) || defined(__i386__)
  // Every processor that runs this build has the instruction and MMX.
  EXPECT_TRUE(platform::HostProcessor().idFlagToggles());
  EXPECT_EQ(DetectMmx(), -1);
#else
  EXPECT_EQ(DetectMmx(), 0);
#endif
}

TEST(DetectVectorUnits, HostProcessor) {
#if defined(__x86_64__)
  // SSE2 belongs to every 64-bit x86 processor; AVX2 needs the saved register states too.
  EXPECT_TRUE(DetectSse2On(platform::HostProcessor()));
  if (DetectAvx2On(platform::HostProcessor())) {
    EXPECT_EQ(platform::HostProcessor().savedStates() & 0x6, 0x6u);
  }
#elif !defined(__i386__)
  EXPECT_FALSE(DetectSse2On(platform::HostProcessor()));
  EXPECT_FALSE(DetectAvx2On(platform::HostProcessor()));
#endif
}

TEST(DetectVectorUnits, NoSavedStatesQueryMeansNoAvx2) {
  // A stand-in without the register-state query answers no AVX2 whatever the leaves say.
  const ProcessorIdentification cpu{&Toggles, [](uint32_t) {
                                      return CpuIdRegisters{7, ~0u, ~0u, ~0u};
                                    }};
  EXPECT_FALSE(DetectAvx2On(cpu));
  EXPECT_TRUE(DetectSse2On(cpu));
}
