// What the files of the Win32 desktop backend share with each other: the one GUI state, the
// message step every loop of the backend uses and the guarded calls into the application.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/desktop.h"
#include "platform/win32/win_log.h"
#include "platform/window_id.h"

namespace win32 {

// A window id is the window's handle; 0 is no window.
inline platform::WindowId IdOfWindow(HWND window) {
  return static_cast<platform::WindowId>(reinterpret_cast<std::uintptr_t>(window));
}
inline HWND WindowOfId(platform::WindowId id) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}

// The backend's state on the one GUI thread (gui_state.cpp).
struct GuiState {
  HINSTANCE instance = nullptr;
  HWND mainWindow = nullptr;         // null before RunApplication created it, after it is gone
  platform::EventHandlers handlers;  // empty functions before RunApplication
};
GuiState& Gui();

// The window notices and questions are owned by: the main window while it is visible, else
// none (an owner that is hidden would keep the box off the task bar and out of sight).
HWND DialogOwner();

// One message taken from the queue by any loop of the backend (the main loop, waits, the
// password window): keys go to the active pane first, so Tab, Enter and Backspace work in the
// page inside every wait; a dialog's own keys go to that dialog; the rest is translated and
// dispatched. False when the message was WM_QUIT, which the caller must leave its loop for
// (and post again when it is nested, so the outer loops end too).
bool HandleMessage(MSG& message);

// Runs an application handler at a window-procedure or callback edge. 64-bit Windows swallows
// exceptions that cross a window procedure; here one is logged and the program ends with a clear
// line instead of running on in an unknown state.
[[noreturn]] void EndAfterUncaught(const char* what, const char* why);
template <typename Call>
void CallApplication(const char* what, Call&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    EndAfterUncaught(what, error.what());
  } catch (...) {
    EndAfterUncaught(what, "unknown exception");
  }
}

// ---- The main window and its loop (gui_desktop.cpp) ----

// The message the tray icon reports its mouse and key events with (lParam's low word is the
// event), and the icon's identifier under the main window.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;
// The registered "TaskbarCreated" message; 0 before RunApplication registered it.
UINT TaskbarCreatedMessage();
// How the tray icon is added, changed and removed: Shell_NotifyIconW. Tests put their own in its
// place to be refused as a busy shell refuses.
using ShellNotifyIconCall = BOOL(WINAPI*)(DWORD message, NOTIFYICONDATAW* data);
ShellNotifyIconCall& ShellNotifyIcon();
// Keeps the window inside `window` that has the keyboard focus now, if any, to give it back when
// `window` is activated again. Deactivation keeps it too, but a window disabled under a box of
// ours (HoldOwner) has lost its focus before it is deactivated: that window is kept here first,
// else an older one (in the other pane) would get it back.
void RememberFocus(HWND window);
// Ends RunApplication's loop with `exitCode`: the main window is destroyed (windowDestroying
// runs) and RunApplication returns `exitCode`. The program itself ends through EndProgram; the
// tests use this to run the loop more than once in one process.
void EndApplicationLoop(int exitCode);

// ---- Timers and hot-keys of the main window (gui_events.cpp) ----

// The new main window's timers and hot-keys: the timers whose periods were set before it
// existed start, and hot-key ids count from 1 again.
void ArmTimers(HWND window);
// A WM_TIMER of the main window: the timer's tick, unless it was stopped since.
void DeliverTimerTick(UINT_PTR timerId);
// The main window is going away: its timers and hot-keys go with it.
void ReleaseTimersAndHotkeys(HWND window);

// ---- The wait of a blocking call (gui_events.cpp) ----

// How the GUI thread waits for a blocking call (win_blocking_call.h; RunApplication puts it in):
// it takes only paint messages from the queue and answers messages sent to its windows (the
// system's questions, the window manager's), so the windows keep painting and answering and
// Windows never takes the program for hung; input, timer, hot-key, tray and menu messages and
// the pane events stay in the queue, in their order, for the loop that runs after the call.
void WaitAnsweringTheSystem(HANDLE finished);
// True while such a wait is on. A message sent to the main window meanwhile that would run a
// handler of the program is put back into the queue for after the wait (MainWindowProcedure).
bool InBlockingCall();
// Ends the notices whose time-out has fallen (gui_dialogs.cpp): the wait of a blocking call
// leaves timer messages in the queue, but a notice that closes itself must not stay up for
// the length of a call. Runs no handler of the program.
void EndTimedOutBoxes();

// ---- The browser panes' windows (gui_browser.cpp) ----

// Creates both panes' windows (shown or hidden per design) in `parent`'s client area.
void CreatePanes(HWND parent, const platform::PaneDesign& parking, const platform::PaneDesign& camera);
// The main window is going away: the panes' windows and addresses go with it.
void ForgetPanes();
// Null before CreatePanes and after ForgetPanes.
HWND PaneHandle(platform::Pane pane);
// "parking" or "camera", for diagnostic lines.
const char* PaneName(platform::Pane pane);
// Initialises OLE (COM with drag and drop and the clipboard) for the GUI thread, once for the
// program's life (never uninitialised: see ForgetPanes); the browser controls and the document
// lookups need it. False (logged) when it cannot be.
bool EnsureOle();
// The browser's document window ("Internet Explorer_Server") at or below `window` (the control
// puts it a few levels below its pane), first in depth-first order; null when there is none.
HWND DocumentWindow(HWND window);
// Offers a key message whose window lies in a pane to that pane's browser control first; true
// when the control took it (the message is then neither translated nor dispatched). The
// browser's own shortcuts (IsRefusedBrowserKey) and Ctrl with the mouse wheel (zoom) inside a
// pane are taken here and go nowhere.
bool HandKeyToPane(MSG& message);
// Takes a message before anything else sees it: a left button message, or a touch screen's
// pointer message, in a pane that catches clicks (a press handed to paneClickCaught at its screen
// point, once per tap, however the system sends it), and Esc in the main window
// or its panes when the application has a cancelKey handler. The control's document window
// gets the click through the queue, so no hook on it is needed and the page never sees it.
// True when the message was taken.
bool CatchPaneInput(MSG& message);
// Puts the optical zoom of every pane's control back to 100% and its text size back to medium
// where they are not, drawing the pane again at once; before every picture search (a zoomed pane
// would never match the login's pictures). True when a setting changed: the new frame is then
// still to reach the screen.
bool ResetPaneZoom();

// ---- Pane events and DOM calls (gui_pane_events.cpp) ----

// Hands a pane event (a document completed, a new-window request) to the application. A page's
// scripts run inside DOM calls (a click runs the page's handlers at once, and they may navigate or
// ask for a window), so a pane event can be raised while the application is in the middle of a
// DOM call. Every pane event therefore waits in one queue and is delivered from the message loop,
// one per dispatched message, in the order raised, and never while a DOM call is in progress.
void PostPaneEvent(std::function<void()> event);
// Marks a DOM call in progress for its lifetime; scopes nest. Queued pane events wait until the
// last scope has ended.
class DomCallScope {
 public:
  DomCallScope();
  ~DomCallScope();
  DomCallScope(const DomCallScope&) = delete;
  DomCallScope& operator=(const DomCallScope&) = delete;
};
bool InDomCall();

// ---- A page's script dialogs (gui_script_dialogs.cpp) ----

enum class ScriptDialog { kAlert, kConfirm };
// What a page's alert() or confirm() gets. No box goes up while the script waits: its modal loop
// would run timers, hot-keys and the monitor inside the page's script (and inside the DOM call
// that started it), and a box nobody answers would stop the page, and the monitor with it, for
// good. Both are answered OK (true), so that a confirmation the program's own clicks raise goes
// through as the operator's would. Every dialog is logged. One raised by the operator's own use of the page (outside a DOM call) is then
// shown to the operator as a notice, after the script has run.
bool AnswerScriptDialog(platform::Pane pane, ScriptDialog kind, const std::wstring& text);

}  // namespace win32
