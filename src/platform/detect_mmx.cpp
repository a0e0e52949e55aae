// DetectMmx of the table stages, over the processor identification stand-in.
#include "platform/cpu_id.h"

namespace orx {

int32_t DetectMmxOn(const platform::ProcessorIdentification& processor) {
  if (!processor.idFlagToggles()) return 0;
  constexpr uint32_t kMmxBit = uint32_t{1} << 23;
  return (processor.identify(1).edx & kMmxBit) != 0 ? -1 : 0;
}

int32_t DetectMmx() { return DetectMmxOn(platform::HostProcessor()); }

}  // namespace orx
