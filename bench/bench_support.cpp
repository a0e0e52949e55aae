#include "bench_support.h"

namespace orx::bench {

Context* BenchContext() {
  static Context* context = [] {
    const uint32_t version = ORX_INTERFACE_VERSION;
    Context* c = nullptr;
    ORX_Initialize(&version, nullptr, &c);
    return c;
  }();
  return context;
}

}  // namespace orx::bench
