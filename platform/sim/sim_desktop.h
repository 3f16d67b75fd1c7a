// Test control of the simulated desktop: the virtual-time scheduler, the main window, menus,
// tray, hot-keys, notices and message boxes, the panes, the screen and the machine around.
//
// A scenario test sets the scene (clock, screen, files, pages), schedules the operator's actions
// at virtual times, sets when the run ends, calls the program entry, and reads back what the
// operator saw and what was written:
//
//   sim::ResetDesktop();
//   sim::SetScreen(1366, 768);
//   sim::At(65'000, [] { sim::ChooseMenu(kCommandExit); });
//   sim::EndRunAt(120'000);
//   app::RunProgram();
//   EXPECT_EQ(sim::Notices()[0].title, "...");
//
// Time moves only inside waits (DelayWithMessages, notices, message boxes, dialogs), which run
// whatever falls due, re-entrantly, in time order. EndProgram unwinds to RunApplication (it
// throws sim::ProgramEnded, which the sim catches there; core code is exception-safe through
// RAII). Reaching the end time unwinds the same way (sim::RunEnded).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/window_id.h"

namespace sim {

// Window ids of the sim.
inline constexpr platform::WindowId kMainWindow = 1;
inline constexpr platform::WindowId kParkingPaneWindow = 2;
inline constexpr platform::WindowId kCameraPaneWindow = 3;
// The main window's frame: the client area starts this far inside the outer rectangle.
inline constexpr int kFrameLeft = 3;
inline constexpr int kFrameTop = 50;  // title bar and menu bar

// RunApplication's result when the run reached its end time with the program still running.
inline constexpr int kStillRunning = -1000;

struct ProgramEnded {
  int exitCode;
};
struct RunEnded {};

// Everything back to a new desktop: 1920 x 1080 screen, task bar at the bottom 40 px high, no
// schedule, no end time, window not created. Also resets the clock (sim_clock.h), the pages
// (sim_page.h) and the screen and mouse (sim_screen.h).
void ResetDesktop();

// ---- Scheduling ----
// Runs `action` at virtual time `ms` (from the clock start), inside whatever wait is running
// then. Actions at the same time run in the order they were scheduled.
void At(std::uint64_t ms, std::function<void()> action);
// Runs `action` `ms` after now.
void After(std::uint64_t ms, std::function<void()> action);
// The run ends (RunEnded unwinds to RunApplication) when time would pass `ms`.
void EndRunAt(std::uint64_t ms);
// Runs whatever falls due until `ms`, outside any program wait (for tests of single handlers).
void RunEventsUntil(std::uint64_t ms);
// How deep the waits are nested right now (0 outside any wait).
int WaitDepth();
int MaxWaitDepth();

// ---- Operator actions (call them from scheduled actions) ----
void ChooseMenu(int command);
void SendTrayEvent(platform::TrayEvent event);
inline constexpr int kEscapeKey = 27;
// Presses a key; a registered hot-key delivers its event, Esc the cancelKey event where the
// handlers have one.
void PressKey(int virtualKey);
// The window's close button (or the session ending); returns what the program answered.
bool RequestClose(platform::CloseReason reason);
// The operator minimises the window with its title-bar button.
void MinimiseByButton();
// The operator clicks into the shown window (true) or into another program (false).
void SetMainWindowActive(bool active);
// The shell restarts: the tray icon is lost and "TaskbarCreated" is broadcast.
void RestartTaskbar();

// ---- Notices, message boxes, the password dialog ----
struct Notice {
  std::string title;
  std::string text;
  int timeoutMs = 0;
  int style = 0;
  std::uint64_t openedAt = 0;
  std::uint64_t closedAt = 0;  // when it closed (time-out or answer); 0 while still up
  bool answered = false;       // closed by the operator rather than by its time-out
};
const std::vector<Notice>& Notices();
// Closes the notice on top (the operator presses OK or Enter).
void AnswerNotice();

struct MessageBoxRecord {
  std::string title;
  std::string text;
  std::uint64_t openedAt = 0;
  platform::Answer answer = platform::Answer::kNo;
};
const std::vector<MessageBoxRecord>& MessageBoxes();
// The next Yes/No box is answered `afterMs` after it opens.
void ScriptMessageBoxAnswer(platform::Answer answer, std::uint64_t afterMs = 1000);

// The next password dialog gets `typed` and Enter `afterMs` after it opens; nullopt closes it
// with its close box instead.
void ScriptPasswordEntry(std::optional<std::string> typed, std::uint64_t afterMs = 1000);
struct PasswordDialogRecord {
  std::string caption;
  std::uint64_t openedAt = 0;
  std::uint64_t closedAt = 0;
};
const std::vector<PasswordDialogRecord>& PasswordDialogs();

// ---- The main window as the operator sees it ----
struct WindowState {
  bool created = false;
  bool visible = false;
  bool active = false;  // has the keyboard focus: showing activates, hiding deactivates
  platform::Placement placement = platform::Placement::kNormal;  // never kCentred
  platform::Rect rect;
  bool alwaysOnTop = false;
  bool minimiseButton = true;
  std::string title;
  bool trayIcon = false;
  std::string trayToolTip;
};
const WindowState& Window();
// Every state operation in order, e.g. "show", "hide", "topmost 1", "topmost 0",
// "placement normal", "move 5,0 1346x728", "foreground", "minimise button 0", "tray menu".
const std::vector<std::string>& WindowLog();
void ClearWindowLog();
// Drops what the logs hold so far (window log, closed notices, message boxes, navigations, page
// actions, mouse actions and captures, network requests), so that a long run's memory can be
// measured without them; their storage is kept for reuse. False, changing nothing, while a notice is up: its wait refers to its place in the log.
bool ForgetHistory();

std::string Caption(int command);
bool MenuItemVisible(int command);

// Hot-keys registered so far, as virtual keys; a key listed here fails to register.
std::vector<int> RegisteredHotkeys();
void SetHotkeyTaken(int virtualKey);

int TimerPeriodOf(platform::Timer timer);
// Ticks delivered so far.
int TickCount(platform::Timer timer);

// ---- Screen ----
void SetScreen(int width, int height);
void SetTaskbar(platform::TaskbarPosition position);

// ---- Panes ----
struct PaneState {
  bool visible = false;
  int width = 0;
  int height = 0;
  std::string address;                  // what it shows; "" before the first completed load
                                        // (platform::CurrentAddress gives the address being
                                        // loaded from the Navigate on, as a browser does)
  std::vector<std::string> navigations; // every Navigate, in order
  int rightClickHooks = 0;              // hooks installed on it (one at most)
  int hookInstallations = 0;            // how often HookRightClicks ran
  bool focused = false;
  int zOrderTop = 0;                    // raised by BringPaneToTop
  int completedLoads = 0;               // documents completed so far; a page's DOM state
                                        // (values, ticks) lives for one load
  bool catchingClicks = false;          // platform::CatchPaneClicks
};
const PaneState& PaneOf(platform::Pane pane);
// Every Navigate of either pane, in the order the system gave them, with the virtual time: the
// order between the two panes (which PaneState cannot tell) and when a page was asked for.
struct NavigationRecord {
  platform::Pane pane = platform::Pane::kParking;
  std::string address;
  std::uint64_t atMs = 0;
};
const std::vector<NavigationRecord>& NavigationLog();
// Virtual time from Navigate to the completed document (default 200 ms).
void SetPageLoadTime(std::uint64_t ms);
// A page the pane shows opens a new window (a link with target _blank, a pop-up). Returns
// whether the handler cancelled it.
bool RequestNewWindow(platform::Pane pane, const std::string& address);
// A page the pane shows runs window.close(): the pane keeps its page, as both backends keep it,
// and paneCloseRefused is raised.
void PageClosesPane(platform::Pane pane);
// A left click at a screen point on a visible pane that catches clicks arrives as
// paneClickCaught, and the page never sees it: true then. The system's own clicks
// (platform::LeftClickAtCursor) go through it as well as the operator's.
bool CatchClick(platform::Point at);
// The operator's left click at a screen point, the cursor moved there first
// (sim::OperatorMovesMouse); true when it reached the page (no pane caught it).
bool OperatorClick(platform::Point at);
// A right click on the pane; true when it reached the page.
bool RightClick(platform::Pane pane);
platform::Pane PaneOfWindow(platform::WindowId window);

// ---- The machine around ----
void SetMonitoringClientRunning(bool running, bool alwaysOnTop = true);
bool MonitoringClientOnTop();
void SetAdminRights(bool admin);
std::optional<std::string> AutoStartValue();
void SetAutoStartValue(std::optional<std::string> value);
std::optional<unsigned> BrowserEmulationValue(const std::string& executableName);
// The entries of the browser cache, by address; `inUse` ones cannot be deleted.
void SetBrowserCacheEntries(std::vector<std::string> entries, std::vector<std::string> inUse = {});
std::vector<std::string> BrowserCacheEntries();
// How the system's cache answers a clearing: with its counts (WinINet, the default), only whether
// anything went (WebKit), or not at all (the cache library could not be loaded).
enum class BrowserCacheKind { kCounted, kUncounted, kUnreachable };
void SetBrowserCacheKind(BrowserCacheKind kind);
const std::vector<std::string>& OpenedUrls();
// Whether the program holds the machine awake (platform::KeepAwake, until ReleaseKeepAwake).
bool KeepAwakeHeld();
// How often it was taken while not held.
int KeepAwakeTakenCount();
const std::vector<std::string>& OpenedRecordViewers();

}  // namespace sim
