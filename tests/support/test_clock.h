// Sets the platform clock stand-in to a local date and time, for tests of what the library
// stamps into profiles.
#ifndef ORX_TESTS_SUPPORT_TEST_CLOCK_H
#define ORX_TESTS_SUPPORT_TEST_CLOCK_H

#include <ctime>

#include "platform/clock.h"

namespace orx::test {

inline void SetLocalClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  platform::SetClockForTesting(std::mktime(&local));
}

}  // namespace orx::test

#endif  // ORX_TESTS_SUPPORT_TEST_CLOCK_H
