// The simulated desktop: a virtual-time scheduler that runs due events re-entrantly inside
// every wait, and a model of the main window, menus, tray, hot-keys, notices, panes and the
// machine around them, recorded for the tests to read back.
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <limits>
#include <map>

#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_page.h"
#include "platform/sim/sim_screen.h"
#include "platform/system.h"

namespace sim {
namespace {

// Marks a timer, pane load or run end with nothing due; NextDue and WaitUntil treat it as a time
// that is never reached.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// sequence orders actions due at the same time in the order Schedule was called; ShowTimedNotice
// also uses it to find and drop its own time-out.
struct ScheduledAction {
  std::uint64_t at = 0;
  std::uint64_t sequence = 0;
  std::function<void()> action;
  bool last = false;  // runs after everything else due at the same time (a notice's time-out)
};

// period 0 means stopped, with nextDue at kNever; ticks counts the ticks RunDue delivered, for
// TickCount.
struct TimerState {
  int period = 0;
  std::uint64_t nextDue = kNever;
  int ticks = 0;
};

// Navigate sets pendingAddress and loadDueAt; state.address changes only when RunDue completes the
// load, which puts loadDueAt back to kNever.
struct PaneModel {
  PaneState state;
  std::string pendingAddress;
  std::uint64_t loadDueAt = kNever;
  std::uint64_t loadSequence = 0;
};

// afterMs counts from the moment the dialog starts waiting, not from virtual time 0; queued
// entries are used first in, first out.
struct ScriptedAnswer {
  platform::Answer answer;
  std::uint64_t afterMs;
};
struct ScriptedPassword {
  std::optional<std::string> typed;
  std::uint64_t afterMs;
};

// The whole simulated world lives in one process-wide instance; ResetDesktop replaces it with the
// defaults between tests.
struct Desktop {
  platform::EventHandlers handlers;
  std::vector<ScheduledAction> schedule;
  std::uint64_t nextSequence = 0;
  // The virtual time at which the run ends; a wait that would go past it throws RunEnded.
  std::uint64_t endAt = kNever;
  // waitDepth counts the WaitUntil calls active on the stack right now; maxWaitDepth keeps the
  // deepest nesting seen so far.
  int waitDepth = 0;
  int maxWaitDepth = 0;
  // Index 0 is the gate-watch timer and index 1 the link-test timer (see TimerOf).
  TimerState timers[2];

  WindowState window;
  std::vector<std::string> windowLog;
  std::map<int, std::string> captions;
  std::map<int, bool> menuVisible;
  std::vector<int> registeredHotkeys;  // index + 1 is the identifier
  std::vector<int> takenHotkeys;

  std::vector<Notice> notices;
  std::vector<std::size_t> openNotices;  // indexes into notices, top last
  std::vector<MessageBoxRecord> messageBoxes;
  // OpenDialogScope raises these counters while AskYesNo or RunPasswordDialog is waiting.
  int openQuestions = 0;
  int openPasswordDialogs = 0;
  std::vector<ScriptedAnswer> scriptedAnswers;
  std::vector<PasswordDialogRecord> passwordDialogs;
  std::vector<ScriptedPassword> scriptedPasswords;

  int screenWidth = 1920;
  int screenHeight = 1080;
  // By default a 40-pixel bar along the bottom edge; SetScreen recomputes it the same way.
  platform::TaskbarPosition taskbar{3, {0, 1040, 1920, 40}};

  // Index 0 is the parking pane and index 1 the camera pane (see PaneModelOf).
  PaneModel panes[2];
  std::vector<NavigationRecord> navigations;
  // Virtual milliseconds from Navigate to that load's documentCompleted event.
  std::uint64_t pageLoadMs = 200;
  int paneZCounter = 0;

  bool monitoringClientRunning = false;
  bool monitoringClientOnTop = false;
  bool admin = true;
  std::optional<std::string> autoStart;
  std::map<std::string, unsigned> browserEmulation;
  std::vector<std::string> cacheEntries;
  std::vector<std::string> cacheEntriesInUse;
  BrowserCacheKind cacheKind = BrowserCacheKind::kCounted;
  std::vector<std::string> openedUrls;
  std::vector<std::string> openedViewers;
  bool keepAwakeHeld = false;
  int keepAwakeTaken = 0;
};

Desktop gDesktop;

// Any pane other than the parking pane maps to index 1, and any timer other than the gate watch
// maps to index 1.
PaneModel& PaneModelOf(platform::Pane pane) { return gDesktop.panes[pane == platform::Pane::kParking ? 0 : 1]; }
TimerState& TimerOf(platform::Timer timer) { return gDesktop.timers[timer == platform::Timer::kGateWatch ? 0 : 1]; }

void Log(std::string entry) { gDesktop.windowLog.push_back(std::move(entry)); }

// The words the window log uses for placements; "?" appears only for a value outside the enum.
const char* PlacementName(platform::Placement placement) {
  switch (placement) {
    case platform::Placement::kNormal: return "normal";
    case platform::Placement::kCentred: return "centred";
    case platform::Placement::kMinimised: return "minimised";
    case platform::Placement::kMaximised: return "maximised";
  }
  return "?";
}

// The earliest thing that falls due: a scheduled action, a timer tick or a page load.
enum class DueKind { kNone, kAction, kTimer, kPageLoad };
// index points into schedule for kAction, into panes for kPageLoad and into timers for kTimer.
struct Due {
  DueKind kind = DueKind::kNone;
  std::uint64_t at = kNever;
  int index = 0;
};

// First picks the action due earliest: by time, then ordinary actions before last ones, then by
// sequence. A pane load, and then a timer tick, replaces that choice only when it is strictly
// earlier, or ties with a last action. So at equal times the order is: ordinary action, parking
// load, camera load, timer, and last action at the end. For example, an ordinary action and a load
// both due at 500 run action first.
Due NextDue() {
  Due due;
  auto before = [](const ScheduledAction& a, const ScheduledAction& b) {
    if (a.at != b.at) return a.at < b.at;
    if (a.last != b.last) return b.last;
    return a.sequence < b.sequence;
  };
  for (std::size_t i = 0; i < gDesktop.schedule.size(); ++i) {
    const auto& a = gDesktop.schedule[i];
    // The first action seen is taken only when its time is below kNever, so an empty schedule
    // leaves the kind at kNone.
    if (due.kind == DueKind::kNone ? a.at < due.at : before(a, gDesktop.schedule[due.index])) {
      due = {DueKind::kAction, a.at, static_cast<int>(i)};
    }
  }
  // Loads and timer ticks due at the time of a last action come first.
  auto comesFirst = [&due](std::uint64_t at) {
    return at < due.at || (at == due.at && due.kind == DueKind::kAction && gDesktop.schedule[due.index].last);
  };
  for (int p = 0; p < 2; ++p) {
    if (comesFirst(gDesktop.panes[p].loadDueAt)) due = {DueKind::kPageLoad, gDesktop.panes[p].loadDueAt, p};
  }
  for (int t = 0; t < 2; ++t) {
    if (comesFirst(gDesktop.timers[t].nextDue)) due = {DueKind::kTimer, gDesktop.timers[t].nextDue, t};
  }
  return due;
}

// The clock moves to the event's time before the event runs, so handlers read NowMs() as the
// moment it fell due.
void RunDue(const Due& due) {
  AdvanceClockTo(due.at);
  switch (due.kind) {
    case DueKind::kAction: {
      // The action is moved out and erased before it runs. It may schedule or wait itself, which
      // would change schedule and invalidate the index.
      auto action = std::move(gDesktop.schedule[due.index].action);
      gDesktop.schedule.erase(gDesktop.schedule.begin() + due.index);
      action();
      break;
    }
    case DueKind::kTimer: {
      TimerState& timer = gDesktop.timers[due.index];
      // Like WM_TIMER: at most one tick pending, the next one a period after this one.
      timer.nextDue = NowMs() + static_cast<std::uint64_t>(timer.period);
      ++timer.ticks;
      if (gDesktop.handlers.timerTick) {
        gDesktop.handlers.timerTick(due.index == 0 ? platform::Timer::kGateWatch : platform::Timer::kLinkTest);
      }
      break;
    }
    case DueKind::kPageLoad: {
      PaneModel& pane = gDesktop.panes[due.index];
      // Cleared before the handler runs, so a Navigate made from inside documentCompleted starts a
      // fresh load instead of being wiped out.
      pane.loadDueAt = kNever;
      pane.state.address = pane.pendingAddress;
      ++pane.state.completedLoads;
      if (gDesktop.handlers.documentCompleted) {
        gDesktop.handlers.documentCompleted(due.index == 0 ? platform::Pane::kParking : platform::Pane::kCamera,
                                            pane.state.address);
      }
      break;
    }
    case DueKind::kNone:
      break;
  }
}

// Runs due events until `until` has come or `done` says the wait is over. Time never passes the
// end of the run: reaching it unwinds the whole program.
template <typename Done>
void WaitUntil(std::uint64_t until, Done done) {
  // The depth drops again however the wait ends, including by exception.
  struct DepthGuard {
    DepthGuard() { gDesktop.maxWaitDepth = std::max(gDesktop.maxWaitDepth, ++gDesktop.waitDepth); }
    ~DepthGuard() { --gDesktop.waitDepth; }
  } depth;
  // done is checked before every event, so a wait whose condition already holds returns without
  // running anything or moving time.
  while (!done()) {
    Due due = NextDue();
    // An event exactly at the limit still runs. With until 1000 and a tick due at 1000, the tick
    // runs; the next tick falls after the limit, so the loop then returns at 1000.
    std::uint64_t limit = std::min(until, gDesktop.endAt);
    if (due.kind != DueKind::kNone && due.at <= limit) {
      RunDue(due);
      continue;
    }
    // Nothing more is due before until. When until is finite and not past endAt, the clock moves
    // to it and the wait returns. Otherwise (an open-ended wait, or one reaching beyond endAt) the
    // clock moves to endAt, or stays put when no end is set, and RunEnded unwinds every nested
    // wait.
    if (until <= gDesktop.endAt && until != kNever) {
      AdvanceClockTo(until);
      return;
    }
    AdvanceClockTo(gDesktop.endAt == kNever ? NowMs() : gDesktop.endAt);
    throw RunEnded{};
  }
}

// A last action runs after everything else due at the same instant, timer ticks and page loads
// included.
void Schedule(std::uint64_t at, std::function<void()> action, bool last = false) {
  gDesktop.schedule.push_back({at, gDesktop.nextSequence++, std::move(action), last});
}

void NotifyPlacementChanged() {
  if (gDesktop.handlers.placementChanged) gDesktop.handlers.placementChanged();
}

// placementChanged fires only on a real change.
void ChangePlacement(platform::Placement placement) {
  if (gDesktop.window.placement == placement) return;
  gDesktop.window.placement = placement;
  NotifyPlacementChanged();
}

}  // namespace

// ---- Test controls ----

void ResetDesktop() {
  // Also resets the clock, pages and screen, so each test starts at virtual time 0 with nothing
  // scheduled and no timers running.
  gDesktop = Desktop{};
  ResetClock();
  ResetPages();
  ResetScreen();
}

// At takes an absolute virtual time, After one relative to now. An At time already past still runs
// at the next wait, and the clock does not move back.
void At(std::uint64_t ms, std::function<void()> action) { Schedule(ms, std::move(action)); }
void After(std::uint64_t ms, std::function<void()> action) { Schedule(NowMs() + ms, std::move(action)); }
void EndRunAt(std::uint64_t ms) { gDesktop.endAt = ms; }
// Runs events up to ms and returns there; if the run's end comes first, RunEnded is thrown
// instead.
void RunEventsUntil(std::uint64_t ms) {
  WaitUntil(ms, [] { return false; });
}
int WaitDepth() { return gDesktop.waitDepth; }
int MaxWaitDepth() { return gDesktop.maxWaitDepth; }

// This and the test inputs below call the app's handler directly, at the current virtual time, and
// do nothing when that handler is unset.
void ChooseMenu(int command) {
  if (gDesktop.handlers.menuCommand) gDesktop.handlers.menuCommand(command);
}
// Tray events are dropped while the app has no tray icon.
void SendTrayEvent(platform::TrayEvent event) {
  if (gDesktop.window.trayIcon && gDesktop.handlers.trayEvent) gDesktop.handlers.trayEvent(event);
}
// Escape goes to cancelKey whenever that handler is set, even if Escape is also registered. Other
// keys are delivered with the identifier RegisterHotkey returned for them; a key registered twice
// uses its first entry.
void PressKey(int virtualKey) {
  if (virtualKey == kEscapeKey && gDesktop.handlers.cancelKey) {
    gDesktop.handlers.cancelKey();
    return;
  }
  auto& keys = gDesktop.registeredHotkeys;
  auto it = std::find(keys.begin(), keys.end(), virtualKey);
  if (it != keys.end() && gDesktop.handlers.hotkey) {
    gDesktop.handlers.hotkey(static_cast<int>(it - keys.begin()) + 1);
  }
}
// With no handler the close is allowed.
bool RequestClose(platform::CloseReason reason) {
  return gDesktop.handlers.closeRequested ? gDesktop.handlers.closeRequested(reason) : true;
}
// Ignored while the window is hidden or the app has removed the minimise button.
void MinimiseByButton() {
  if (!gDesktop.window.visible || !gDesktop.window.minimiseButton) return;
  Log("placement minimised (button)");
  ChangePlacement(platform::Placement::kMinimised);
}
// A hidden window cannot become active.
void SetMainWindowActive(bool active) { gDesktop.window.active = active && gDesktop.window.visible; }
// The tray icon is lost, so taskbarCreated must add it again.
void RestartTaskbar() {
  gDesktop.window.trayIcon = false;
  if (gDesktop.handlers.taskbarCreated) gDesktop.handlers.taskbarCreated();
}

const std::vector<Notice>& Notices() { return gDesktop.notices; }
// Answers only the topmost open notice. Its wait in ShowTimedNotice finds it gone at the next
// check and returns.
void AnswerNotice() {
  if (gDesktop.openNotices.empty()) return;
  Notice& notice = gDesktop.notices[gDesktop.openNotices.back()];
  notice.answered = true;
  notice.closedAt = NowMs();
  gDesktop.openNotices.pop_back();
}

const std::vector<MessageBoxRecord>& MessageBoxes() { return gDesktop.messageBoxes; }
// Answers are used first in, first out, one per AskYesNo call.
void ScriptMessageBoxAnswer(platform::Answer answer, std::uint64_t afterMs) {
  gDesktop.scriptedAnswers.push_back({answer, afterMs});
}
void ScriptPasswordEntry(std::optional<std::string> typed, std::uint64_t afterMs) {
  gDesktop.scriptedPasswords.push_back({std::move(typed), afterMs});
}
const std::vector<PasswordDialogRecord>& PasswordDialogs() { return gDesktop.passwordDialogs; }

const WindowState& Window() { return gDesktop.window; }
const std::vector<std::string>& WindowLog() { return gDesktop.windowLog; }
void ClearWindowLog() { gDesktop.windowLog.clear(); }
// Refused while a notice is open, because openNotices holds indexes into notices that clearing
// would invalidate.
bool ForgetHistory() {
  if (!gDesktop.openNotices.empty()) return false;
  gDesktop.windowLog.clear();
  gDesktop.notices.clear();
  gDesktop.messageBoxes.clear();
  gDesktop.navigations.clear();
  for (PaneModel& pane : gDesktop.panes) pane.state.navigations.clear();
  ClearPageActions();
  ClearScreenLogs();
  ClearNetworkLogs();
  return true;
}
// An unknown command reads as an empty caption here and as hidden in MenuItemVisible, and the
// lookup adds it to the map.
std::string Caption(int command) { return gDesktop.captions[command]; }
bool MenuItemVisible(int command) { return gDesktop.menuVisible[command]; }
std::vector<int> RegisteredHotkeys() { return gDesktop.registeredHotkeys; }
// Marks a key as held elsewhere, so RegisterHotkey returns 0 for it.
void SetHotkeyTaken(int virtualKey) { gDesktop.takenHotkeys.push_back(virtualKey); }
int TimerPeriodOf(platform::Timer timer) { return TimerOf(timer).period; }
int TickCount(platform::Timer timer) { return TimerOf(timer).ticks; }

void SetScreen(int width, int height) {
  gDesktop.screenWidth = width;
  gDesktop.screenHeight = height;
  // The taskbar follows the new size: a 40-pixel strip along the bottom edge, with edge code 3 as
  // in the default.
  gDesktop.taskbar = {3, {0, height - 40, width, 40}};
}
void SetTaskbar(platform::TaskbarPosition position) { gDesktop.taskbar = position; }

const PaneState& PaneOf(platform::Pane pane) { return PaneModelOf(pane).state; }
const std::vector<NavigationRecord>& NavigationLog() { return gDesktop.navigations; }
void SetPageLoadTime(std::uint64_t ms) { gDesktop.pageLoadMs = ms; }
// Returns whether the app's handler cancelled the new window; with no handler, nothing is
// cancelled.
bool RequestNewWindow(platform::Pane pane, const std::string& address) {
  bool cancel = false;
  if (gDesktop.handlers.newWindowRequested) gDesktop.handlers.newWindowRequested(pane, address, cancel);
  return cancel;
}
void PageClosesPane(platform::Pane pane) {
  if (gDesktop.handlers.paneCloseRefused) gDesktop.handlers.paneCloseRefused(pane);
}
// Finds the first pane, parking before camera, that is visible, is catching clicks and has the
// point inside its client area. The right and bottom edges are outside: a 400-wide area at left 10
// catches x from 10 to 409.
bool CatchClick(platform::Point at) {
  if (!gDesktop.window.created || !gDesktop.window.visible) return false;
  for (platform::Pane pane : {platform::Pane::kParking, platform::Pane::kCamera}) {
    const PaneState& state = PaneModelOf(pane).state;
    if (!state.catchingClicks || !state.visible) continue;
    const platform::Rect client = platform::ClientAreaOnScreen(platform::PaneWindow(pane));
    if (at.x < client.left || at.x >= client.left + client.width || at.y < client.top ||
        at.y >= client.top + client.height) {
      continue;
    }
    if (gDesktop.handlers.paneClickCaught) gDesktop.handlers.paneClickCaught(pane, at);
    return true;
  }
  return false;
}
// The mouse is moved first, so the screen model sees it there. True when the click reached the
// page, meaning no pane caught it.
bool OperatorClick(platform::Point at) {
  OperatorMovesMouse(at);
  return !CatchClick(at);
}
// A right click gets through only while no right-click hook is installed on the pane.
bool RightClick(platform::Pane pane) { return PaneModelOf(pane).state.rightClickHooks == 0; }
// Any window but the camera pane's maps to the parking pane.
platform::Pane PaneOfWindow(platform::WindowId window) {
  return window == kCameraPaneWindow ? platform::Pane::kCamera : platform::Pane::kParking;
}

// A client that is not running cannot be on top.
void SetMonitoringClientRunning(bool running, bool alwaysOnTop) {
  gDesktop.monitoringClientRunning = running;
  gDesktop.monitoringClientOnTop = running && alwaysOnTop;
}
bool MonitoringClientOnTop() { return gDesktop.monitoringClientOnTop; }
void SetAdminRights(bool admin) { gDesktop.admin = admin; }
std::optional<std::string> AutoStartValue() { return gDesktop.autoStart; }
void SetAutoStartValue(std::optional<std::string> value) { gDesktop.autoStart = std::move(value); }
std::optional<unsigned> BrowserEmulationValue(const std::string& executableName) {
  auto it = gDesktop.browserEmulation.find(executableName);
  if (it == gDesktop.browserEmulation.end()) return std::nullopt;
  return it->second;
}
// ClearBrowserCacheEntries keeps the entries named in inUse.
void SetBrowserCacheEntries(std::vector<std::string> entries, std::vector<std::string> inUse) {
  gDesktop.cacheEntries = std::move(entries);
  gDesktop.cacheEntriesInUse = std::move(inUse);
}

std::vector<std::string> BrowserCacheEntries() { return gDesktop.cacheEntries; }
void SetBrowserCacheKind(BrowserCacheKind kind) { gDesktop.cacheKind = kind; }
const std::vector<std::string>& OpenedUrls() { return gDesktop.openedUrls; }
bool KeepAwakeHeld() { return gDesktop.keepAwakeHeld; }
int KeepAwakeTakenCount() { return gDesktop.keepAwakeTaken; }
const std::vector<std::string>& OpenedRecordViewers() { return gDesktop.openedViewers; }

}  // namespace sim

// ---- The platform operations ----

namespace platform {

using sim::gDesktop;

// Copies the design into the model, calls windowCreated, then runs events with no deadline.
// EndProgram's ProgramEnded returns its exit code and marks the window gone. Reaching the run's
// end returns kStillRunning and leaves the window state for the test to read.
int RunApplication(const MainWindowDesign& design, const EventHandlers& handlers) {
  gDesktop.handlers = handlers;
  auto& window = gDesktop.window;
  window.created = true;
  window.visible = design.visible;
  window.rect = {design.left, design.top, design.width, design.height};
  window.title = design.title;
  for (const auto& menu : design.menus) {
    for (const auto& item : menu.items) {
      gDesktop.captions[item.command] = item.caption;
      gDesktop.menuVisible[item.command] = item.visible;
    }
  }
  const PaneDesign* paneDesigns[2] = {&design.parkingPane, &design.cameraPane};
  for (int p = 0; p < 2; ++p) {
    auto& pane = gDesktop.panes[p].state;
    pane.visible = paneDesigns[p]->visible;
    pane.width = paneDesigns[p]->place.width;
    pane.height = paneDesigns[p]->place.height;
  }
  // The link test timer and the creation-complete event are the app's business; the message
  // loop runs until the program ends or the run reaches its end.
  try {
    if (gDesktop.handlers.windowCreated) gDesktop.handlers.windowCreated();
    sim::RunEventsUntil(sim::kNever);
  } catch (const sim::ProgramEnded& ended) {
    window.created = false;
    return ended.exitCode;
  } catch (const sim::RunEnded&) {
    return sim::kStillRunning;
  }
  return sim::kStillRunning;
}

// The exception unwinds every nested wait up to RunApplication.
void EndProgram(int exitCode) { throw sim::ProgramEnded{exitCode}; }

void ShowMainWindow() {
  gDesktop.window.visible = true;
  gDesktop.window.active = true;
  sim::Log("show");
}
void HideMainWindow() {
  gDesktop.window.visible = false;
  gDesktop.window.active = false;
  sim::Log("hide");
}
bool IsMainWindowVisible() { return gDesktop.window.visible; }
bool IsMainWindowActive() { return gDesktop.window.visible && gDesktop.window.active; }

// A hidden window ignores placement requests and logs them as dropped. Centring works out left and
// top from the screen size and reports normal: an 800x600 window on 1920x1080 goes to 560,240.
void SetPlacement(Placement placement) {
  auto& window = gDesktop.window;
  if (!window.visible) {
    sim::Log(std::string("placement ") + sim::PlacementName(placement) + " dropped");
    return;
  }
  sim::Log(std::string("placement ") + sim::PlacementName(placement));
  if (placement == Placement::kCentred) {
    window.rect.left = (gDesktop.screenWidth - window.rect.width) / 2;
    window.rect.top = (gDesktop.screenHeight - window.rect.height) / 2;
    sim::ChangePlacement(Placement::kNormal);
    return;
  }
  sim::ChangePlacement(placement);
}
Placement GetPlacement() { return gDesktop.window.placement; }

void SetAlwaysOnTop(bool onTop) {
  gDesktop.window.alwaysOnTop = onTop;
  sim::Log(onTop ? "topmost 1" : "topmost 0");
}
bool IsAlwaysOnTop() { return gDesktop.window.alwaysOnTop; }
void SetMinimiseButton(bool present) {
  gDesktop.window.minimiseButton = present;
  sim::Log(present ? "minimise button 1" : "minimise button 0");
}
Rect MainWindowRect() { return gDesktop.window.rect; }
void MoveMainWindow(const Rect& outer) {
  gDesktop.window.rect = outer;
  sim::Log("move " + std::to_string(outer.left) + "," + std::to_string(outer.top) + " " +
           std::to_string(outer.width) + "x" + std::to_string(outer.height));
}
void SetMainWindowTitle(const std::string& title) { gDesktop.window.title = title; }
std::string MainWindowTitle() { return gDesktop.window.title; }
void BringMainWindowToForeground() { sim::Log("foreground"); }
WindowId MainWindowId() { return sim::kMainWindow; }

void SetMenuCaption(int command, const std::string& caption) { gDesktop.captions[command] = caption; }
std::string MenuCaption(int command) { return gDesktop.captions[command]; }
void SetMenuItemVisible(int command, bool visible) { gDesktop.menuVisible[command] = visible; }
void PopUpTrayMenu() { sim::Log("tray menu"); }

void AddTrayIcon(const std::string& toolTip) {
  gDesktop.window.trayIcon = true;
  gDesktop.window.trayToolTip = toolTip;
}
void RemoveTrayIcon() { gDesktop.window.trayIcon = false; }
// Identifiers follow registration order starting at 1, and 0 means the key is held elsewhere.
// Registering the same key again adds a second entry.
int RegisterHotkey(int virtualKey) {
  auto& taken = gDesktop.takenHotkeys;
  if (std::find(taken.begin(), taken.end(), virtualKey) != taken.end()) return 0;
  gDesktop.registeredHotkeys.push_back(virtualKey);
  return static_cast<int>(gDesktop.registeredHotkeys.size());
}

// Setting the same period again leaves the next tick where it is. A new period counts from now
// (1000 set at 300 ticks first at 1300), and 0 or less stops the timer.
void SetTimerPeriod(Timer timer, int milliseconds) {
  auto& state = sim::TimerOf(timer);
  if (state.period == milliseconds) return;
  state.period = milliseconds;
  state.nextDue = milliseconds > 0 ? sim::NowMs() + static_cast<std::uint64_t>(milliseconds) : sim::kNever;
}
int TimerPeriod(Timer timer) { return sim::TimerOf(timer).period; }

// A negative delay waits 0 ms, which still runs everything already due now.
void DelayWithMessages(int milliseconds) {
  sim::WaitUntil(sim::NowMs() + static_cast<std::uint64_t>(std::max(milliseconds, 0)), [] { return false; });
}

// Records the notice and pushes it on the open stack. It then waits with no deadline until the
// notice leaves that stack, either through AnswerNotice or through its time-out.
void ShowTimedNotice(const std::string& title, const std::string& text, int timeoutMs, int style) {
  std::size_t index = gDesktop.notices.size();
  gDesktop.notices.push_back({title, text, timeoutMs, style, sim::NowMs(), 0, false});
  gDesktop.openNotices.push_back(index);
  auto isOpen = [index] {
    auto& open = gDesktop.openNotices;
    return std::find(open.begin(), open.end(), index) != open.end();
  };
  auto close = [index] {
    auto& open = gDesktop.openNotices;
    open.erase(std::remove(open.begin(), open.end(), index), open.end());
  };
  // The time-out is an event of its own, as a timer on the box is: it closes the notice in
  // whatever wait runs when it falls due, even one nested deeper than this notice's own, whose
  // return may come much later.
  const std::uint64_t closeSequence = gDesktop.nextSequence;
  // closeSequence was read before Schedule used it, so it is the sequence this time-out action
  // gets.
  if (timeoutMs > 0) {
    sim::Schedule(sim::NowMs() + static_cast<std::uint64_t>(timeoutMs), [index, isOpen, close] {
      // An answered notice keeps the closedAt that AnswerNotice gave it.
      if (!isOpen()) return;
      gDesktop.notices[index].closedAt = sim::NowMs();
      close();
    }, /*last=*/true);
  }
  auto dropCloseEvent = [closeSequence] {
    auto& schedule = gDesktop.schedule;
    schedule.erase(std::remove_if(schedule.begin(), schedule.end(),
                                  [closeSequence](const sim::ScheduledAction& a) { return a.sequence == closeSequence; }),
                   schedule.end());
  };
  // If the wait unwinds because the run or the program ends, the notice is closed and its time-out
  // removed, so nothing stale stays open or scheduled.
  try {
    sim::WaitUntil(sim::kNever, [&] { return !isOpen(); });
  } catch (...) {
    close();
    if (timeoutMs > 0) dropCloseEvent();
    throw;
  }
  if (timeoutMs > 0) dropCloseEvent();  // answered before its time-out
}

namespace {
// Counts an open question or password window for IsDialogUp, however its wait ends.
struct OpenDialogScope {
  explicit OpenDialogScope(int& count) : count_(count) { ++count_; }
  ~OpenDialogScope() { --count_; }
  OpenDialogScope(const OpenDialogScope&) = delete;
  OpenDialogScope& operator=(const OpenDialogScope&) = delete;
  int& count_;
};
}  // namespace

// A notice counts while it is open; questions and password windows count while their functions
// wait.
bool IsDialogUp() {
  return !gDesktop.openNotices.empty() || gDesktop.openQuestions > 0 || gDesktop.openPasswordDialogs > 0;
}

// With no scripted answer the box waits forever, so the run ends with it open and its record left
// at kNo. Otherwise the next scripted answer is taken, afterMs of virtual time passes with other
// events running, and only then is the answer recorded.
Answer AskYesNo(const std::string& title, const std::string& text) {
  OpenDialogScope open(gDesktop.openQuestions);
  gDesktop.messageBoxes.push_back({title, text, sim::NowMs(), Answer::kNo});
  std::size_t index = gDesktop.messageBoxes.size() - 1;
  if (gDesktop.scriptedAnswers.empty()) {
    sim::WaitUntil(sim::kNever, [] { return false; });  // nobody ever answers: the run ends
  }
  sim::ScriptedAnswer scripted = gDesktop.scriptedAnswers.front();
  gDesktop.scriptedAnswers.erase(gDesktop.scriptedAnswers.begin());
  sim::WaitUntil(sim::NowMs() + scripted.afterMs, [] { return false; });
  gDesktop.messageBoxes[index].answer = scripted.answer;
  return scripted.answer;
}

// Works like AskYesNo. A scripted entry with no text stands for cancelling, so onConfirm is
// skipped, but closedAt is still set.
void RunPasswordDialog(const std::string& caption, const std::function<void(const std::string&)>& onConfirm) {
  OpenDialogScope open(gDesktop.openPasswordDialogs);
  gDesktop.passwordDialogs.push_back({caption, sim::NowMs(), 0});
  std::size_t index = gDesktop.passwordDialogs.size() - 1;
  if (gDesktop.scriptedPasswords.empty()) {
    sim::WaitUntil(sim::kNever, [] { return false; });
  }
  sim::ScriptedPassword scripted = gDesktop.scriptedPasswords.front();
  gDesktop.scriptedPasswords.erase(gDesktop.scriptedPasswords.begin());
  sim::WaitUntil(sim::NowMs() + scripted.afterMs, [] { return false; });
  if (scripted.typed) onConfirm(*scripted.typed);
  gDesktop.passwordDialogs[index].closedAt = sim::NowMs();
}

int ScreenWidth() { return gDesktop.screenWidth; }
int ScreenHeight() { return gDesktop.screenHeight; }
TaskbarPosition QueryTaskbarPosition() { return gDesktop.taskbar; }

// ---- Panes ----

void Navigate(Pane pane, const std::string& address) {
  auto& model = sim::PaneModelOf(pane);
  model.state.navigations.push_back(address);
  gDesktop.navigations.push_back({pane, address, sim::NowMs()});
  model.pendingAddress = address;
  model.loadDueAt = sim::NowMs() + gDesktop.pageLoadMs;
}
void SetPaneVisible(Pane pane, bool visible) { sim::PaneModelOf(pane).state.visible = visible; }
bool IsPaneVisible(Pane pane) { return sim::PaneModelOf(pane).state.visible; }
// A higher zOrderTop means the pane was brought forward more recently.
void BringPaneToTop(Pane pane) { sim::PaneModelOf(pane).state.zOrderTop = ++gDesktop.paneZCounter; }
void SetPaneSize(Pane pane, int width, int height) {
  auto& state = sim::PaneModelOf(pane).state;
  state.width = width;
  state.height = height;
}
int PaneDocumentMode(Pane) { return 0; }  // the sim's pages have no modes

std::string CurrentAddress(Pane pane) {
  // A browser reports the address it is loading from the moment the navigation starts, so the
  // address is "" only before the first Navigate (PaneState::address waits for the load).
  const auto& model = sim::PaneModelOf(pane);
  return model.loadDueAt != sim::kNever ? model.pendingAddress : model.state.address;
}
WindowId PaneWindow(Pane pane) { return pane == Pane::kParking ? sim::kParkingPaneWindow : sim::kCameraPaneWindow; }
// Focusing one pane takes focus from the other.
void FocusPane(Pane pane) {
  gDesktop.panes[0].state.focused = pane == Pane::kParking;
  gDesktop.panes[1].state.focused = pane == Pane::kCamera;
}
// Every attempt is counted, including those that fail before the first completed load.
bool HookRightClicks(Pane pane) {
  auto& state = sim::PaneModelOf(pane).state;
  ++state.hookInstallations;
  if (state.completedLoads == 0) return false;  // no document window yet
  state.rightClickHooks = 1;                    // a new hook replaces the earlier one
  return true;
}

void CatchPaneClicks(Pane pane, bool catchThem) { sim::PaneModelOf(pane).state.catchingClicks = catchThem; }

// Identifiers from kMainWindow to kCameraPaneWindow exist while RunApplication's window is
// created.
bool WindowExists(WindowId window) {
  return gDesktop.window.created && window >= sim::kMainWindow && window <= sim::kCameraPaneWindow;
}

// The main client area is the window rect inset by kFrameLeft on the left, right and bottom and by
// kFrameTop at the top. A pane takes the client area's corner and its own size.
Rect ClientAreaOnScreen(WindowId window) {
  if (!WindowExists(window)) return {};
  const Rect& outer = gDesktop.window.rect;
  Rect client{outer.left + sim::kFrameLeft, outer.top + sim::kFrameTop, outer.width - 2 * sim::kFrameLeft,
              outer.height - sim::kFrameTop - sim::kFrameLeft};
  if (window == sim::kMainWindow) return client;
  const auto& pane = sim::PaneModelOf(sim::PaneOfWindow(window)).state;
  return {client.left, client.top, pane.width, pane.height};
}

// ---- The machine around ----

bool IsAutoStartRegistered() { return gDesktop.autoStart.has_value(); }
// Without admin rights, writes and deletes are dropped without notice.
void WriteAutoStart(const std::string& commandPath) {
  if (gDesktop.admin) gDesktop.autoStart = commandPath;
}
void DeleteAutoStart() {
  if (gDesktop.admin) gDesktop.autoStart.reset();
}
void WriteBrowserEmulation(const std::string& executableName, unsigned value) {
  gDesktop.browserEmulation[executableName] = value;
}
// Entries in use are kept and the rest deleted. kCounted reports exact numbers; the other
// reachable kind reports deleted 1 when anything went and kept 0; an unreachable cache reports
// nothing done. For example, 5 entries with 2 in use give deleted 3 and kept 2 when counted,
// otherwise deleted 1 and kept 0.
CacheClearing ClearBrowserCacheEntries() {
  CacheClearing result;
  result.reached = gDesktop.cacheKind != sim::BrowserCacheKind::kUnreachable;
  if (!result.reached) return result;
  std::vector<std::string> kept;
  for (std::string& entry : gDesktop.cacheEntries) {
    const auto& inUse = gDesktop.cacheEntriesInUse;
    if (std::find(inUse.begin(), inUse.end(), entry) != inUse.end()) kept.push_back(std::move(entry));
  }
  result.counted = gDesktop.cacheKind == sim::BrowserCacheKind::kCounted;
  const int deleted = static_cast<int>(gDesktop.cacheEntries.size() - kept.size());
  result.deleted = result.counted ? deleted : (deleted > 0 ? 1 : 0);
  result.kept = result.counted ? static_cast<int>(kept.size()) : 0;
  gDesktop.cacheEntries = std::move(kept);
  return result;
}
// Does nothing while no monitoring client is running.
void ReleaseMonitoringClientWindow() {
  if (!gDesktop.monitoringClientRunning) return;
  gDesktop.monitoringClientOnTop = false;
  sim::Log("monitoring client released");
}
// keepAwakeTaken counts only the changes from released to held, so repeated calls while held count
// once.
KeepAwakeState KeepAwake() {
  if (!gDesktop.keepAwakeHeld) ++gDesktop.keepAwakeTaken;
  gDesktop.keepAwakeHeld = true;
  return {true, "the simulated machine kept awake"};
}

void ReleaseKeepAwake() {
  gDesktop.keepAwakeHeld = false;
}

// These are only recorded; nothing is opened.
void OpenInDefaultBrowser(const std::string& url) { gDesktop.openedUrls.push_back(url); }
void OpenRecordViewer(const std::string& path) { gDesktop.openedViewers.push_back(path); }

}  // namespace platform
