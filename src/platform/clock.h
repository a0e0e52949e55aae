// The local date and time, behind a clock that tests can set.
#ifndef ORX_PLATFORM_CLOCK_H
#define ORX_PLATFORM_CLOCK_H

#include <ctime>

namespace orx::platform {

// time(), or the time a test has set.
std::time_t CurrentTime();
// localtime_r; false when the time cannot be expressed as a local date.
bool LocalTime(std::time_t time, std::tm* out);

// Test hooks: a fixed time for CurrentTime, and back to the system clock.
void SetClockForTesting(std::time_t time);
void ResetClockForTesting();

}  // namespace orx::platform

#endif  // ORX_PLATFORM_CLOCK_H
