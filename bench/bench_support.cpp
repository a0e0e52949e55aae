/*
 * Gives the benchmarks one library context for the whole process, file locations and a wall-clock
 * timer.
 */
#include "bench_support.h"

#include <chrono>
#include <cstdio>

namespace orx::bench {

Context* BenchContext() {
  // A function-local static, so the library is initialised on the first call only.
  static Context* context = [] {
    const uint32_t version = ORX_INTERFACE_VERSION;
    Context* c = nullptr;
    ORX_Initialize(&version, nullptr, &c);
    return c;
  }();
  return context;
}

ProfileLocation FileLocation(const char* path) {
  ProfileLocation location{};
  location.recordVersion = 0x02000000;
  location.callerInterfaceVersion = ORX_INTERFACE_VERSION;
  location.kind = ORX_LOCATION_FILE;
  // snprintf cuts a path that is too long and still terminates it.
  std::snprintf(location.u.name, sizeof location.u.name, "%s", path);
  return location;
}

// runs must be above zero, since the total is divided by it.
double SecondsPerRun(const std::function<void()>& run, int runs) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace orx::bench
