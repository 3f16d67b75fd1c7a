// The program entry and the one table of event handlers that connects the backend's events to
// the handlers of start-up, the menus, window presence, the panes and the monitor.
#include "app/program.h"

#include "app/menu_commands.h"
#include "app/startup.h"
#include "app/window_presence.h"
#include "design/main_window_design.h"
#include "monitor/blind_watch.h"
#include "monitor/exit_event_monitor.h"
#include "page/browser_panes.h"
#include "platform/booth_log.h"
#include "platform/desktop.h"
#include "support/posted_notices.h"

namespace app {
namespace {

void OnWindowCreated() {
  // LinkTestTimer belongs to the window: it ticks from its creation, during start-up too.
  platform::SetTimerPeriod(platform::Timer::kLinkTest, design::kLinkTestPeriodMs);
  OnMainWindowCreated();
}

platform::EventHandlers MakeEventHandlers() {
  platform::EventHandlers handlers;
  handlers.windowCreated = OnWindowCreated;
  handlers.menuCommand = OnMenuCommand;
  handlers.trayEvent = OnTrayEvent;
  handlers.hotkey = OnHotkey;
  handlers.timerTick = OnTimerTick;
  handlers.documentCompleted = page::OnDocumentCompleted;
  handlers.newWindowRequested = page::OnNewWindowRequested;
  handlers.closeRequested = OnCloseRequested;
  handlers.placementChanged = OnPlacementChanged;
  handlers.taskbarCreated = OnTaskbarCreated;
  handlers.windowDestroying = OnWindowDestroying;
  handlers.paneCloseRefused = monitor::OnPaneCloseRefused;
  return handlers;
}

}  // namespace

void OnTimerTick(platform::Timer timer) {
  if (timer == platform::Timer::kGateWatch) {
    monitor::MonitorTick();
  } else {
    monitor::LinkCheck();
  }
  // After the tick's own work, so that a lane is read and its notices come first.
  for (const support::PostedNotice& notice : support::TakePostedNotices()) {
    platform::ShowTimedNotice(notice.title, notice.text, notice.timeoutMs, notice.style);
  }
}

int RunProgram() {
  // The process-wide values start empty in every run; GateWatchTimer stays stopped until the
  // automatic login arms it.
  ResetWindowPresence();
  monitor::ResetBlindWatch();
  platform::WriteBoothLog("start");
  return platform::RunApplication(design::MakeMainWindowDesign(platform::ScreenWidth(), platform::ScreenHeight()),
                                  MakeEventHandlers());
}

}  // namespace app
