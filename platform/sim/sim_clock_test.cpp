// The sim's clock carries virtual time across days, month ends, leap days and years.
#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

namespace {

// One row: the local start the clock is set to, the virtual milliseconds that pass, and the local
// time LocalNow must then give.
struct ClockCase {
  platform::LocalDateTime start;
  std::uint64_t elapsedMs;
  platform::LocalDateTime expected;
};

// The rows cross midnight, month ends, both century leap rules (a year divisible by 400 keeps its
// leap day, one divisible only by 100 loses it), a year end, day number zero from below, and a
// 400-day span. Sub-second remainders are dropped: 1500 ms adds one second.
TEST(SimClock, VirtualTimeCrossesCalendarBoundaries) {
  const ClockCase cases[] = {
      {{2024, 3, 8, 14, 5, 9}, 0, {2024, 3, 8, 14, 5, 9}},
      {{2024, 3, 8, 23, 59, 59}, 1000, {2024, 3, 9, 0, 0, 0}},
      {{2024, 2, 28, 12, 0, 0}, 86400000, {2024, 2, 29, 12, 0, 0}},  // leap day
      {{2023, 2, 28, 12, 0, 0}, 86400000, {2023, 3, 1, 12, 0, 0}},
      {{2100, 2, 28, 0, 0, 0}, 86400000, {2100, 3, 1, 0, 0, 0}},     // no leap day in 2100
      {{2000, 2, 28, 0, 0, 0}, 86400000, {2000, 2, 29, 0, 0, 0}},
      {{2024, 12, 31, 23, 0, 0}, 3600000, {2025, 1, 1, 0, 0, 0}},
      {{1969, 12, 31, 23, 59, 59}, 1500, {1970, 1, 1, 0, 0, 0}},
      {{2024, 1, 1, 0, 0, 0}, 400ull * 86400000, {2025, 2, 4, 0, 0, 0}},
  };
  for (const ClockCase& c : cases) {
    // SetClockStart also puts virtual time back to 0, so each row's advance counts from that row's
    // own start.
    sim::SetClockStart(c.start);
    sim::AdvanceClockTo(c.elapsedMs);
    const platform::LocalDateTime now = platform::LocalNow();
    EXPECT_EQ(now.year, c.expected.year) << c.start.year << "-" << c.start.month << "-" << c.start.day;
    EXPECT_EQ(now.month, c.expected.month) << c.start.year << "-" << c.start.month << "-" << c.start.day;
    EXPECT_EQ(now.day, c.expected.day) << c.start.year << "-" << c.start.month << "-" << c.start.day;
    EXPECT_EQ(now.hour, c.expected.hour);
    EXPECT_EQ(now.minute, c.expected.minute);
    EXPECT_EQ(now.second, c.expected.second);
  }
  // The clock state is process-wide, so the defaults are restored for the tests that follow.
  sim::ResetClock();
}

}  // namespace
