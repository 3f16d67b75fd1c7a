// What the files of the GTK 3 + WebKitGTK + X11 desktop backend share with each other.
//
// Every call into the application's handlers goes through PostAppEvent: events wait in one
// queue and run one at a time from the main loop, and they are held back while a DOM call waits
// for the page's answer, because the DOM calls of the Windows program never dispatch messages.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "platform/desktop.h"
#include "platform/window_id.h"

namespace platform::gui {

// Window ids of this backend's own windows (the same small numbers the sim uses). No X11
// client window has an id this small.
inline constexpr WindowId kMainWindowId = 1;
inline constexpr WindowId kParkingPaneId = 2;
inline constexpr WindowId kCameraPaneId = 3;

// ---- Event delivery (gui_events.cpp) ----

// The handlers given to RunApplication; empty functions before it.
const EventHandlers& Handlers();
void SetHandlers(const EventHandlers& handlers);
// Queues `event` (a call into the handlers) to run from the main loop. Events run in order, one
// per main-loop dispatch, so a handler that waits lets the next ones run inside its wait.
void PostAppEvent(std::function<void()> event);
// Marks a DOM call waiting for its reply: queued events stay queued until the last scope ends.
class DomWaitScope {
 public:
  DomWaitScope();
  ~DomWaitScope();
  DomWaitScope(const DomWaitScope&) = delete;
  DomWaitScope& operator=(const DomWaitScope&) = delete;
};
// Iterates the main loop until `done` or `timeoutMs` passed; false on time-out. Used by DOM
// calls, which hold app events back while they wait.
bool IterateUntil(const bool& done, int timeoutMs);
// The milliseconds DOM calls have taken since the program started, their waits for the pages'
// answers included. Benchmarks take a tick's page reads from it.
double DomCallMilliseconds();
// Counts the main-loop iterations made outside DOM calls: while it stays the same, the program
// has dispatched nothing, and on Windows a page cannot have changed (its scripts run on the
// program's own thread, from dispatched messages).
unsigned DispatchEpoch();
// The wait of the network's blocking calls (linux_network.h), which RunApplication puts in: the
// main loop runs on, so the window manager's ping is answered and the windows draw, while every
// event of the program stays queued (as in a DOM call's wait) until the call has returned.
void InstallBlockingCallWaiter(bool installed);
// Ends RunApplication's loop with `exitCode`.
void QuitApplication(int exitCode);
int ApplicationExitCode();

// ---- The main window (gui_desktop.cpp) ----

// Null before RunApplication created it and after it was destroyed.
GtkWindow* MainGtkWindow();
// The window notices are owned by: the main window while it is on the screen, else none.
// The main window has a window group of its own, and a dialog it owns joins that group, so
// that the dialog's modal grab keeps input from the main window while it is up.
GtkWindow* DialogOwner();
// The frame a window manager will put around `window` (realized, not yet mapped): left + right
// in `width`, top + bottom in `height`; 0, 0 when no window manager tells within `timeoutMs`.
// Dispatches nothing while it waits.
void FrameExtentsBeforeMap(GtkWidget* window, int timeoutMs, int& width, int& height);
// The program's icon, drawn once (not owned by the caller).
GdkPixbuf* ProgramIcon(int size);

// ---- Browser panes (gui_browser.cpp) ----

// Creates both panes' web views (hidden or shown per design) inside `container`, a GtkLayout.
void CreatePanes(GtkWidget* container, const PaneDesign& parking, const PaneDesign& camera);
// Null before CreatePanes and after the view was destroyed.
WebKitWebView* PaneView(Pane pane);
std::optional<Pane> PaneOfWindow(WindowId window);
// The website data (caches among them) of the panes' web context.
WebKitWebsiteDataManager* PaneDataManager();

// ---- X11 global hot-keys (gui_hotkeys.cpp) ----

// Releases every grab (the main window is going away).
void ReleaseHotkeys();

// ---- Notices (gui_dialogs.cpp) ----

// Called with each notice's dialog just before it goes up, and the milliseconds since the notice
// was asked for (building it); empty by default. Benchmarks use it to time a monitor case up to
// its notice and to answer the notice at once.
void SetNoticeObserver(std::function<void(GtkDialog*, double msSinceAsked)> observer);

// ---- The X session manager (gui_session.cpp) ----

// Joins the desktop's session when there is a session manager, so that the end of the session
// asks the close question (CloseReason::kSessionEnding); does nothing otherwise.
void ConnectSessionManager();

// ---- Text at the edge ----

// GBK to UTF-8 and back, with a fast path for plain ASCII (most page texts).
std::string ToUtf8(std::string_view gbk);
std::string ToGbk(std::string_view utf8);

}  // namespace platform::gui
