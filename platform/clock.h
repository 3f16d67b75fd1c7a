// The local clock and the user's clock preference, as the record files and dates need them.
#pragma once

#include <cstdint>

namespace platform {

struct LocalDateTime {
  int year = 0;
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
};

LocalDateTime LocalNow();

// True when the user's regional settings show times on a 24-hour clock. The Linux backend
// decides it from the locale's time format (LC_TIME's T_FMT: %I, %l or %r mean a 12-hour
// clock, anything else a 24-hour one); the sim lets a test choose.
bool UserPrefers24HourClock();

// Milliseconds on a monotonic clock (virtual time on the sim).
std::uint64_t MonotonicMilliseconds();

}  // namespace platform
