/*
 * Reads the system clock until a test fixes the time in two shared globals. LocalTime ignores that
 * setting and converts just the value passed in.
 */
#include "platform/clock.h"

namespace orx::platform {
namespace {

bool gClockSet = false;
std::time_t gClockTime = 0;

}  // namespace

std::time_t CurrentTime() { return gClockSet ? gClockTime : std::time(nullptr); }

bool LocalTime(std::time_t time, std::tm* out) {
  return out != nullptr && localtime_r(&time, out) != nullptr;
}

void SetClockForTesting(std::time_t time) {
  gClockSet = true;
  gClockTime = time;
}

void ResetClockForTesting() { gClockSet = false; }

}  // namespace orx::platform
