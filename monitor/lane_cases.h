// What the monitor does with a case found at an exit lane: a fee-due vehicle, a vehicle without
// entry record, a vehicle without a readable plate; the automatic release and its count.
#pragma once

#include <string_view>

#include "monitor/exit_lane.h"

namespace page {
class PageDriver;
}

namespace monitor {

// Records the plate (or the mobile payment), tells the operator, and ends with the event pause.
void HandleFeeDue(page::PageDriver& driver, const ExitLane& lane);
// Records the plate, then releases the vehicle when automatic handling is on.
void HandleNoEntry(page::PageDriver& driver, const ExitLane& lane);
// Releases the vehicle when automatic handling is on and counts the release in the title.
void HandleNoPlate(page::PageDriver& driver, const ExitLane& lane);

// The check box AutoRelease ticks on the free-exit form.
struct ReleaseOption {
  std::string_view identifier;
  int skip = 0;
  bool fireMouseDown = true;
};
inline constexpr ReleaseOption kNoEntryRelease{"4", 0, true};
inline constexpr ReleaseOption kNoPlateRelease{"3", 1, true};

// Operates the lane's free-exit controls: the free-exit button, 500 ms, the release option,
// 500 ms, the confirming link (opened with target "_blank"). Stops at the first control the
// parking page lacks; true only when all three were found and operated.
bool AutoRelease(page::PageDriver& driver, const ExitLane& lane, const ReleaseOption& option);
// True from the free-exit button to the confirming link of a release: the pane is the release's.
bool ReleaseInProgress();

// Automatic releases of no-plate vehicles since the program started; shown in the title.
int NoPlateAutoCount();
// Back to 0, as at program start (for runs of the program inside one test process).
void ResetNoPlateAutoCount();

}  // namespace monitor
