// The desktop the application lives on: its main window and menus, the tray icon, hot-keys,
// timers, the message-dispatching waits, notices and message boxes, and the screen.
//
// Events flow one way: the application hands RunApplication one table of handlers, and the
// backend calls them on the one GUI thread. Every wait below dispatches events, so handlers run
// inside other handlers that wait; that nesting is part of the system's behaviour.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window_id.h"

namespace platform {

// ---- The main window's design, realised by the backend ----

struct MenuItemDesign {
  int command = 0;      // passed to EventHandlers::menuCommand when chosen
  std::string caption;  // GBK
  bool visible = true;
};

struct MenuDesign {
  std::string caption;
  std::vector<MenuItemDesign> items;
  bool alsoTrayMenu = false;  // the tray icon pops this menu up
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A point on the screen or in a window's client area.
struct Point {
  int x = 0;
  int y = 0;
};

struct PaneDesign {
  Rect place;  // in the window's client area
  bool visible = true;
};

struct MainWindowDesign {
  std::string title;  // GBK
  int width = 0;      // outer size
  int height = 0;
  int left = 0;       // outer placement on the primary screen
  int top = 0;
  bool visible = true;
  std::vector<MenuDesign> menus;
  PaneDesign parkingPane;
  PaneDesign cameraPane;
};

// ---- Events ----

enum class TrayEvent { kRightButtonUp, kContextKey, kLeftDoubleClick, kLeftButtonUp };
enum class Timer { kGateWatch, kLinkTest };
enum class Pane { kParking, kCamera };
enum class CloseReason { kCloseRequest, kSessionEnding };

struct EventHandlers {
  std::function<void()> windowCreated;  // creation complete: the start-up sequence
  std::function<void(int command)> menuCommand;
  std::function<void(TrayEvent)> trayEvent;
  std::function<void(int hotkeyId)> hotkey;
  std::function<void(Timer)> timerTick;
  std::function<void(Pane, const std::string& address)> documentCompleted;
  // Set `cancel` to keep the browser from opening a window of its own.
  std::function<void(Pane, const std::string& address, bool& cancel)> newWindowRequested;
  // Return true to let the window close (or the session end).
  std::function<bool(CloseReason)> closeRequested;
  std::function<void()> placementChanged;  // position or size state changed
  std::function<void()> taskbarCreated;    // the shell's task bar was created again
  std::function<void()> windowDestroying;
  // A left click on a pane that catches clicks (CatchPaneClicks), at its screen point; the page
  // never saw it.
  std::function<void(Pane, Point screenPoint)> paneClickCaught;
  // Esc pressed in the main window or a pane. Where the table has a handler the page does not
  // get the key; where it has none, Esc reaches the page as any key does.
  std::function<void()> cancelKey;
  // A page in a pane ran window.close(). The backend has already refused it, so the pane keeps
  // its page; this only tells the application that it happened.
  std::function<void(Pane)> paneCloseRefused;
};

// Creates the main window from `design`, calls handlers.windowCreated, then runs the event loop
// until EndProgram. Returns the exit code.
int RunApplication(const MainWindowDesign& design, const EventHandlers& handlers);

// ---- Main window state ----

enum class Placement { kNormal, kCentred, kMinimised, kMaximised };

void ShowMainWindow();
void HideMainWindow();
bool IsMainWindowVisible();
// True while the main window is on the screen and active (it has the keyboard focus): the
// operator is using it.
bool IsMainWindowActive();
// Dropped while the window is hidden. kCentred restores a minimised or maximised window, then
// moves it (no resize, no activation) to the centre of the primary screen.
void SetPlacement(Placement placement);
// kMinimised, else kMaximised, else kNormal; a hidden window reports the state it was hidden in.
Placement GetPlacement();
void SetAlwaysOnTop(bool onTop);
bool IsAlwaysOnTop();
void SetMinimiseButton(bool present);
Rect MainWindowRect();  // outer rectangle on the screen
void MoveMainWindow(const Rect& outer);
void SetMainWindowTitle(const std::string& title);
std::string MainWindowTitle();
void BringMainWindowToForeground();
WindowId MainWindowId();

// ---- Menus ----

void SetMenuCaption(int command, const std::string& caption);
std::string MenuCaption(int command);
void SetMenuItemVisible(int command, bool visible);
// Pops up the tray menu with its right edge at the mouse position; the choice arrives as a
// menuCommand event.
void PopUpTrayMenu();

// ---- Tray icon and hot-keys ----

void AddTrayIcon(const std::string& toolTip);
void RemoveTrayIcon();  // removing an icon that is gone does nothing
// A system-wide hot-key without modifier keys; the identifier its events carry, 0 on failure.
int RegisterHotkey(int virtualKey);

// ---- Timers ----

// 0 stops the timer; a new non-zero period restarts it (first tick one period later); the
// period it already has changes nothing.
void SetTimerPeriod(Timer timer, int milliseconds);
int TimerPeriod(Timer timer);

// ---- Waits, notices and message boxes ----

// The one way the system pauses: waits `milliseconds` while dispatching events.
void DelayWithMessages(int milliseconds);

// Style is the icon of a standard message box: 16 stop sign, 48 exclamation mark,
// 64 information. A time-out of 0 waits until the operator answers. Dispatches events while up.
void ShowTimedNotice(const std::string& title, const std::string& text, int timeoutMs, int style);

// True while a notice, a question or the password window of the program is up.
bool IsDialogUp();

enum class Answer { kYes, kNo };
// A modal Yes/No box without icon and without time-out, owned by the main window.
Answer AskYesNo(const std::string& title, const std::string& text);

// The password window used to clear the records: modal, always on top, focus in a masked text
// box. `onConfirm` runs with the typed text when the button is clicked or Enter is pressed, while
// the window is still up; the window closes after it returns. Closing the window by its close
// box confirms nothing.
void RunPasswordDialog(const std::string& caption, const std::function<void(const std::string&)>& onConfirm);

// ---- Screen ----

int ScreenWidth();
int ScreenHeight();
// The task bar's edge (0 left, 1 top, 2 right, 3 bottom; any other value: none) and rectangle.
struct TaskbarPosition {
  int edge = -1;
  Rect rect;
};
TaskbarPosition QueryTaskbarPosition();

}  // namespace platform
