// Test control of the sim's virtual clock. Time moves only when the system waits
// (DelayWithMessages and everything built on it; see sim_desktop.h) or when a test moves it.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace sim {

// Sets the local date and time that virtual time 0 stands for, and restarts virtual time at 0.
void SetClockStart(const platform::LocalDateTime& start);
// Virtual milliseconds since the clock start.
std::uint64_t NowMs();
// Moves virtual time forward (never back) to `ms`. The scheduler in sim_desktop.cpp calls this;
// tests that do not run the desktop may call it to pass time.
void AdvanceClockTo(std::uint64_t ms);
void Set24HourClock(bool twentyFourHour);

// Back to the defaults: 8 March 2024 14:05:09, 24-hour clock, virtual time 0.
void ResetClock();

}  // namespace sim
