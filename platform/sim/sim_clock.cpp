// The sim's virtual clock: a fixed local start plus virtual milliseconds.
#include "platform/sim/sim_clock.h"

#include <cstdint>

namespace sim {
namespace {

struct ClockState {
  platform::LocalDateTime start{2024, 3, 8, 14, 5, 9};
  std::uint64_t nowMs = 0;
  bool twentyFourHour = true;
};
ClockState gClock;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
std::int64_t DaysFromCivil(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

platform::LocalDateTime CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day, 0, 0, 0};
}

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
  // Calendar arithmetic on day numbers, so no time zone or daylight saving shifts the sim's day
  // (and no timegm, which Windows' C runtime lacks).
  const LocalDateTime& s = sim::gClock.start;
  const std::int64_t startSeconds = s.hour * 3600 + s.minute * 60 + s.second;
  const std::int64_t seconds = startSeconds + static_cast<std::int64_t>(sim::gClock.nowMs / 1000);
  const std::int64_t days = sim::DaysFromCivil(s.year, s.month, s.day) + seconds / 86400;
  const int secondOfDay = static_cast<int>(seconds % 86400);
  LocalDateTime now = sim::CivilFromDays(days);
  now.hour = secondOfDay / 3600;
  now.minute = secondOfDay / 60 % 60;
  now.second = secondOfDay % 60;
  return now;
}

bool UserPrefers24HourClock() { return sim::gClock.twentyFourHour; }

std::uint64_t MonotonicMilliseconds() { return sim::gClock.nowMs; }

}  // namespace platform
