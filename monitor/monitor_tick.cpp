// The monitor tick: both exit lanes read and their cases handled, with the nesting bounded; a
// tick that finds no exit page also tells the blind watch.
#include "monitor/monitor_tick.h"

#include "monitor/blind_watch.h"
#include "monitor/exit_event_monitor.h"
#include "monitor/exit_lane.h"
#include "monitor/lane_cases.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"

namespace monitor {

namespace {

int gActiveTicks = 0;

// Counts a running tick; undone however the tick ends (the sim unwinds waits with exceptions).
struct ActiveTickScope {
  ActiveTickScope() { ++gActiveTicks; }
  ~ActiveTickScope() { --gActiveTicks; }
  ActiveTickScope(const ActiveTickScope&) = delete;
  ActiveTickScope& operator=(const ActiveTickScope&) = delete;
};

void HandleLane(page::PageDriver& driver, const ExitLane& lane) {
  switch (ClassifyLane(driver, lane)) {
    case LaneCase::kFeeDue: HandleFeeDue(driver, lane); break;
    case LaneCase::kNoEntry: HandleNoEntry(driver, lane); break;
    case LaneCase::kNoPlate: HandleNoPlate(driver, lane); break;
    case LaneCase::kNone: break;
  }
}

}  // namespace

int ActiveTickDepth() { return gActiveTicks; }

void MonitorTick() {
  if (gActiveTicks >= kMaxNestedTicks) return;
  ActiveTickScope scope;
  page::BoundDriver driver(platform::Pane::kParking);
  // The lanes are read and handled whatever else the page shows; what the blind watch makes of
  // the page never keeps a car standing at a lane from being handled.
  const PaneView view = LookAtParkingPane(*driver);
  const std::optional<std::string> back = view.shows == PaneShows::kExitPage ? EndBlindSpell() : std::nullopt;
  HandleLane(*driver, kSouthGateExit);
  // The east lane is examined after whatever the south lane did, pauses and nested ticks
  // included; a release's confirmation sends the pane through the in-and-out choice page
  // meanwhile, so the lane is read from the document the pane shows now.
  driver->Attach(platform::PaneWindow(platform::Pane::kParking));
  HandleLane(*driver, kEastZoneExit);
  if (view.shows != PaneShows::kExitPage) WatchBlindTick(view);
  if (back) ShowMonitoringBackNotice(*back);
}

}  // namespace monitor
