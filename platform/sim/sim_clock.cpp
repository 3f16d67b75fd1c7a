// The sim's virtual clock: a fixed local start plus virtual milliseconds.
#include "platform/sim/sim_clock.h"

#include <ctime>

namespace sim {
namespace {

struct ClockState {
  platform::LocalDateTime start{2024, 3, 8, 14, 5, 9};
  std::uint64_t nowMs = 0;
  bool twentyFourHour = true;
};
ClockState gClock;

}  // namespace

void SetClockStart(const platform::LocalDateTime& start) {
  gClock.start = start;
  gClock.nowMs = 0;
}
std::uint64_t NowMs() { return gClock.nowMs; }
void AdvanceClockTo(std::uint64_t ms) {
  if (ms > gClock.nowMs) gClock.nowMs = ms;
}
void Set24HourClock(bool twentyFourHour) { gClock.twentyFourHour = twentyFourHour; }
void ResetClock() { gClock = ClockState{}; }

}  // namespace sim

namespace platform {

LocalDateTime LocalNow() {
  // Calendar arithmetic in UTC terms, so no time zone or daylight saving shifts the sim's day.
  const LocalDateTime& s = sim::gClock.start;
  std::tm tm{};
  tm.tm_year = s.year - 1900;
  tm.tm_mon = s.month - 1;
  tm.tm_mday = s.day;
  tm.tm_hour = s.hour;
  tm.tm_min = s.minute;
  tm.tm_sec = s.second;
  std::time_t t = timegm(&tm) + static_cast<std::time_t>(sim::gClock.nowMs / 1000);
  std::tm out{};
  gmtime_r(&t, &out);
  return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}

bool UserPrefers24HourClock() { return sim::gClock.twentyFourHour; }

std::uint64_t MonotonicMilliseconds() { return sim::gClock.nowMs; }

}  // namespace platform
