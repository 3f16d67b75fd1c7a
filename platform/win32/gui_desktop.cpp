// The main window as a Win32 window: creation from its design, its window procedure, its
// presence states, the menu bar and the tray menu, the tray icon and the close questions.
//
// Win32 menus have no hidden items: a hidden item is deleted from its menu and inserted again
// at the position its design index gives among the items then visible. The tray menu is the
// menu bar's own pop-up of the menu designed for it, so both always show the same items.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/win_blocking_call.h"
#include "platform/win32/win_text.h"

namespace win32 {
namespace {

constexpr wchar_t kMainWindowClass[] = L"ExitwatchMainWindow";
constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr int kProgramIconResource = 1;

struct MenuItemState {
  int command = 0;
  std::string caption;  // GBK, as set
  bool visible = true;
};

struct MenuState {
  HMENU popup = nullptr;
  std::vector<MenuItemState> items;  // every item of the design, in design order
};

struct MainWindowState {
  std::vector<MenuState> menus;
  HMENU trayMenu = nullptr;  // one of the menus' pop-ups
  std::string title;         // GBK, as set
  platform::Placement reported = platform::Placement::kNormal;  // as placementChanged last told
  bool closeAsking = false;  // a close request is being asked
  bool trayAdded = false;    // the shell holds our icon (as far as we know)
  std::string trayTip;       // GBK, the tool tip last asked for
  ULONGLONG trayRetryUntil = 0;  // an icon the shell refused is asked for again until then
  UINT taskbarCreated = 0;
  int exitCode = 0;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
};

MainWindowState gMain;

const platform::EventHandlers& Handlers() { return Gui().handlers; }

HICON LoadProgramIcon(int size) {
  HANDLE icon = LoadImageW(Gui().instance, MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON, size, size,
                           LR_DEFAULTCOLOR | LR_SHARED);
  if (icon == nullptr) icon = LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, size, size, LR_SHARED);
  return static_cast<HICON>(icon);
}

// ---- Menus ----

struct ItemRef {
  MenuState* menu = nullptr;
  std::size_t index = 0;
};

ItemRef FindItem(int command) {
  for (MenuState& menu : gMain.menus) {
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      if (menu.items[i].command == command) return {&menu, i};
    }
  }
  return {};
}

// The position item `index` has in its menu while visible: the visible items designed before it.
UINT VisiblePosition(const MenuState& menu, std::size_t index) {
  UINT position = 0;
  for (std::size_t i = 0; i < index; ++i) position += menu.items[i].visible ? 1 : 0;
  return position;
}

void InsertItem(const MenuState& menu, std::size_t index) {
  const MenuItemState& item = menu.items[index];
  const std::wstring caption = GbkToWide(item.caption);
  if (!InsertMenuW(menu.popup, VisiblePosition(menu, index), MF_BYPOSITION | MF_STRING,
                   static_cast<UINT_PTR>(item.command), caption.c_str())) {
    LogLine("menu item " + std::to_string(item.command) + " not inserted: " + SystemErrorText(GetLastError()));
  }
}

HMENU BuildMenuBar(const std::vector<platform::MenuDesign>& designs) {
  HMENU bar = CreateMenu();
  for (const platform::MenuDesign& design : designs) {
    MenuState menu;
    menu.popup = CreatePopupMenu();
    for (const platform::MenuItemDesign& item : design.items) {
      menu.items.push_back({item.command, item.caption, item.visible});
      if (item.visible) InsertItem(menu, menu.items.size() - 1);
    }
    AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu.popup), GbkToWide(design.caption).c_str());
    if (design.alsoTrayMenu && gMain.trayMenu == nullptr) gMain.trayMenu = menu.popup;
    gMain.menus.push_back(std::move(menu));
  }
  return bar;
}

// ---- Tray icon ----

NOTIFYICONDATAW TrayIconData(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kTrayIconId;
  return data;
}

// The icon keeps the shell's original behaviour (no NIM_SETVERSION): a right click reports only
// its button messages. Asking for version 4 would add WM_CONTEXTMENU after every right release,
// and the program, which pops the menu up for both, would open it twice. The low word is read
// so that either format maps the same.
void PostTrayEvent(UINT mouseMessage) {
  platform::TrayEvent event;
  switch (mouseMessage) {
    case WM_RBUTTONUP: event = platform::TrayEvent::kRightButtonUp; break;
    case WM_CONTEXTMENU: event = platform::TrayEvent::kContextKey; break;  // the menu key, newer versions
    case WM_LBUTTONDBLCLK: event = platform::TrayEvent::kLeftDoubleClick; break;
    case WM_LBUTTONUP: event = platform::TrayEvent::kLeftButtonUp; break;
    default: return;
  }
  if (Handlers().trayEvent) CallApplication("the tray event handler", [event] { Handlers().trayEvent(event); });
}

// An icon the shell refused (Explorer still starting at log-on, or busy) is asked for again
// every few seconds for a minute: the shell's TaskbarCreated, which would bring it, comes only
// when the task bar itself is made again, and may never come.
constexpr UINT_PTR kTrayRetryTimer = 3;  // beside the two timers of the program (1 and 2)
constexpr UINT kTrayRetryMs = 2000;
constexpr ULONGLONG kTrayRetryForMs = 60000;

bool AddIconNow(HWND window) {
  NOTIFYICONDATAW data = TrayIconData(window);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = gMain.smallIcon;
  const std::wstring tip = GbkToWide(gMain.trayTip).substr(0, std::size(data.szTip) - 1);
  tip.copy(data.szTip, tip.size());
  if (gMain.trayAdded) {
    ShellNotifyIcon()(NIM_MODIFY, &data);
    return true;
  }
  // An add that timed out (the shell busy at log-on) may still have put the icon there, and
  // adding it once more would then fail for good: a try after a failed add changes the icon
  // first, which succeeds only for an icon the shell holds.
  if (gMain.trayRetryUntil != 0 && ShellNotifyIcon()(NIM_MODIFY, &data)) {
    gMain.trayAdded = true;
    return true;
  }
  gMain.trayAdded = ShellNotifyIcon()(NIM_ADD, &data) != FALSE;
  return gMain.trayAdded;
}

void RetryTrayIcon(HWND window) {
  if (AddIconNow(window)) {
    KillTimer(window, kTrayRetryTimer);
    gMain.trayRetryUntil = 0;
    LogLine("tray icon added on a later try");
  } else if (GetTickCount64() >= gMain.trayRetryUntil) {
    KillTimer(window, kTrayRetryTimer);
    gMain.trayRetryUntil = 0;
    LogLine("tray icon not added within a minute; the next TaskbarCreated brings it");
  }
}

// ---- Placement ----

platform::Placement ActualPlacement(HWND window) {
  if (window == nullptr) return platform::Placement::kNormal;
  // A hidden window keeps its minimised or maximised style: it reports the state it was hidden in.
  if (IsIconic(window)) return platform::Placement::kMinimised;
  if (IsZoomed(window)) return platform::Placement::kMaximised;
  return platform::Placement::kNormal;
}

void ReportPlacement(platform::Placement placement) {
  if (placement == gMain.reported) return;
  gMain.reported = placement;
  if (Handlers().placementChanged) {
    CallApplication("the placement handler", [] { Handlers().placementChanged(); });
  }
}

// The normal-state rectangle of a minimised or maximised window, in screen coordinates (the
// window placement's are those of the work area, which a task bar at the top or left shifts).
RECT NormalRectOnScreen(HWND window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);
  RECT rect = placement.rcNormalPosition;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    OffsetRect(&rect, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
  }
  return rect;
}

// ---- Close questions ----

void HideSessionBlockReasonWhenAnswered(HWND window);  // the session's end, below

// The close button, the system menu and Alt+F4. A request that arrives while the question is
// up (a second click on the close button inside the question's loop) is the same request: it is
// asked once.
void AskToClose(HWND window) {
  if (gMain.closeAsking) return;
  gMain.closeAsking = true;
  bool close = true;
  if (Handlers().closeRequested) {
    CallApplication("the close handler",
                    [&close] { close = Handlers().closeRequested(platform::CloseReason::kCloseRequest); });
  }
  gMain.closeAsking = false;
  HideSessionBlockReasonWhenAnswered(window);  // a session query that came meanwhile is answered too
  if (close && IsWindow(window)) DestroyWindow(window);
}

constexpr wchar_t kSessionBlockReason[] = L"停车管理系统正在询问是否关闭";

// Ends that nobody may refuse, and which are not the operator's to answer: a forced shut-down
// (ENDSESSION_CRITICAL) and an installer or update that needs the program closed
// (ENDSESSION_CLOSEAPP, the Restart Manager). The session ends without the question.
bool EndWithoutAsking(LPARAM flags) { return (flags & (ENDSESSION_CRITICAL | ENDSESSION_CLOSEAPP)) != 0; }

// One question per shut-down. Windows asks whether the session may end and takes the answer
// from the return value, and it asks again (a second sign-out, a shut-down after a sign-out)
// whenever it likes: a query that comes while a question is up, or while one is put off until a
// blocking call is over, gets "not yet" and no question of its own; the question up answers it,
// and its yes ends the program, after which the shut-down that waited goes on. While the session
// is held up so, the shut-down screen shows why.
struct SessionEnd {
  bool asking = false;       // the session's question is up
  bool putOff = false;       // asked during a blocking call: the question comes after the call
  bool reasonShown = false;  // ShutdownBlockReasonCreate is in force
};
SessionEnd gSession;

// The close message posted to ask the put-off question once the blocking call is over.
constexpr UINT kAskSessionEndMessage = WM_APP + 2;

void ShowSessionBlockReason(HWND window) {
  if (gSession.reasonShown) return;
  gSession.reasonShown = ShutdownBlockReasonCreate(window, kSessionBlockReason) != FALSE;
}

// The reason goes once no question is up or to come.
void HideSessionBlockReasonWhenAnswered(HWND window) {
  if (!gSession.reasonShown || gSession.asking || gSession.putOff || gMain.closeAsking) return;
  if (IsWindow(window)) ShutdownBlockReasonDestroy(window);
  gSession.reasonShown = false;
}

bool AQuestionIsUpOrComing() { return gSession.asking || gSession.putOff || gMain.closeAsking; }

bool AskSessionQuestion() {
  bool mayEnd = true;
  gSession.asking = true;
  if (Handlers().closeRequested) {
    CallApplication("the close handler",
                    [&mayEnd] { mayEnd = Handlers().closeRequested(platform::CloseReason::kSessionEnding); });
  }
  gSession.asking = false;
  return mayEnd;
}

// The query answered inside the message, as Windows expects.
LRESULT AnswerSessionQuery(HWND window, LPARAM flags) {
  if (EndWithoutAsking(flags)) return TRUE;
  ShowSessionBlockReason(window);
  if (AQuestionIsUpOrComing()) return FALSE;
  const bool mayEnd = AskSessionQuestion();
  HideSessionBlockReasonWhenAnswered(window);
  return mayEnd ? TRUE : FALSE;
}

// The question put off by a blocking call (below), asked now that the call is over. Windows was
// told "not yet", with the reason on its shut-down screen; yes ends the program, after which the
// shut-down that waited for it goes on; no keeps it. Nothing is asked when the shut-down was
// cancelled meanwhile, or when a question taken up meanwhile (the close question) answers it.
void AskPutOffSessionEnd(HWND window) {
  if (!gSession.putOff) return;
  gSession.putOff = false;
  if (gSession.asking || gMain.closeAsking) return;
  const bool mayEnd = AskSessionQuestion();
  HideSessionBlockReasonWhenAnswered(window);
  if (mayEnd && IsWindow(window)) DestroyWindow(window);
}

// The session's end was cancelled (WM_ENDSESSION with FALSE: another program or the user
// refused): a put-off question is no longer wanted. One already up stays, and its answer counts.
void ForgetCancelledSessionEnd(HWND window) {
  gSession.putOff = false;
  HideSessionBlockReasonWhenAnswered(window);
}

// A message sent to the main window while a blocking call waits (InBlockingCall): the handler of
// the program it would run must not run inside the call, so the message goes back into the queue,
// behind those already waiting there, and is handled after the call. True when it was put off,
// with the answer for its sender in `result`.
bool PutOffDuringBlockingCall(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  const bool menuCommand = message == WM_COMMAND && HIWORD(wParam) == 0 && lParam == 0;
  if ((message == gMain.taskbarCreated && message != 0) || menuCommand || message == kTrayCallbackMessage ||
      message == WM_HOTKEY || message == WM_TIMER || message == WM_SIZE || message == WM_CLOSE) {
    PostMessageW(window, message, wParam, lParam);
    return true;
  }
  if (message == WM_QUERYENDSESSION) {
    if (EndWithoutAsking(lParam)) {
      result = TRUE;
      return true;
    }
    ShowSessionBlockReason(window);
    if (!AQuestionIsUpOrComing()) {
      gSession.putOff = true;
      PostMessageW(window, kAskSessionEndMessage, 0, 0);
    }
    result = FALSE;
    return true;
  }
  if (message == WM_ENDSESSION) {
    // Ending, the process ends with the session anyway; cancelled, the put-off question goes.
    if (wParam == FALSE) ForgetCancelledSessionEnd(window);
    return true;
  }
  return false;
}

// ---- Keyboard focus ----

// A plain window forgets its focus when it is deactivated and takes it itself when it is
// activated again (after a notice closes, after Alt+Tab): typing, Tab, Enter and Backspace would
// then go to the frame until the operator clicked into the page. The window keeps the focus it
// had inside (a pane's document) and gives it back, as the password window does.
HWND gLastFocus = nullptr;

}  // namespace

void RememberFocus(HWND window) {
  const HWND focus = GetFocus();
  if (focus != nullptr && IsChild(window, focus)) gLastFocus = focus;
}

namespace {

// The window the focus goes back to: the one that had it, while it is still there and shown,
// else the visible pane's document (or the pane itself while it holds none).
void RestoreFocus(HWND window) {
  if (gLastFocus != nullptr && IsWindow(gLastFocus) && IsChild(window, gLastFocus) && IsWindowVisible(gLastFocus)) {
    SetFocus(gLastFocus);
    return;
  }
  for (const platform::Pane pane : {platform::Pane::kParking, platform::Pane::kCamera}) {
    const HWND paneWindow = PaneHandle(pane);
    if (paneWindow == nullptr || !IsWindowVisible(paneWindow)) continue;
    const HWND document = DocumentWindow(paneWindow);
    SetFocus(document != nullptr ? document : paneWindow);
    return;
  }
}

void OnDestroy(HWND window) {
  if (Handlers().windowDestroying) CallApplication("the destroy handler", [] { Handlers().windowDestroying(); });
  platform::RemoveTrayIcon();  // a dead window's icon would linger in the tray
  ReleaseTimersAndHotkeys(window);
  ForgetPanes();
  Gui().mainWindow = nullptr;
  gMain.menus.clear();  // the menu bar and its pop-ups go with the window
  gMain.trayMenu = nullptr;
  gMain.closeAsking = false;
  gSession = {};  // the block reason goes with the window
  gLastFocus = nullptr;
  PostQuitMessage(gMain.exitCode);
}

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT result = 0; InBlockingCall() && PutOffDuringBlockingCall(window, message, wParam, lParam, result)) {
    return result;
  }
  if (message == gMain.taskbarCreated && message != 0) {
    // The shell's task bar was created again (the shell restarted): our icon is gone with the
    // old one.
    gMain.trayAdded = false;
    if (Handlers().taskbarCreated) CallApplication("the task bar handler", [] { Handlers().taskbarCreated(); });
    return 0;
  }
  switch (message) {
    case WM_NCCREATE:
      Gui().mainWindow = window;
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == 0 && lParam == 0) {  // a menu item, of the menu bar or the tray menu
        const int command = LOWORD(wParam);
        if (Handlers().menuCommand) {
          CallApplication("the menu handler", [command] { Handlers().menuCommand(command); });
        }
        return 0;
      }
      break;
    case kTrayCallbackMessage:
      if (wParam == kTrayIconId) PostTrayEvent(LOWORD(lParam));
      return 0;
    case WM_HOTKEY: {
      const int id = static_cast<int>(wParam);
      if (Handlers().hotkey) CallApplication("the hot-key handler", [id] { Handlers().hotkey(id); });
      return 0;
    }
    case WM_TIMER:
      if (wParam == kTrayRetryTimer) {
        RetryTrayIcon(window);
      } else {
        DeliverTimerTick(wParam);
      }
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) ReportPlacement(platform::Placement::kMinimised);
      else if (wParam == SIZE_MAXIMIZED) ReportPlacement(platform::Placement::kMaximised);
      else if (wParam == SIZE_RESTORED) ReportPlacement(platform::Placement::kNormal);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) RememberFocus(window);
      break;  // activated: the system's own handling gives the window the focus (WM_SETFOCUS)
    case WM_SETFOCUS:
      RestoreFocus(window);
      return 0;
    case WM_CLOSE:
      AskToClose(window);
      return 0;
    case WM_QUERYENDSESSION:
      return AnswerSessionQuery(window, lParam);
    case kAskSessionEndMessage:
      AskPutOffSessionEnd(window);
      return 0;
    case WM_ENDSESSION:
      // The session ends now (the question was answered yes): leave through the window's end.
      if (wParam != FALSE && IsWindow(window)) DestroyWindow(window);
      if (wParam == FALSE) ForgetCancelledSessionEnd(window);
      return 0;
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterMainWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProcedure;
  windowClass.hInstance = Gui().instance;
  windowClass.hIcon = gMain.icon;
  windowClass.hIconSm = gMain.smallIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kMainWindowClass;
  if (RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
  LogLine("main window class not registered: " + SystemErrorText(GetLastError()));
  return false;
}

}  // namespace

UINT TaskbarCreatedMessage() { return gMain.taskbarCreated; }

ShellNotifyIconCall& ShellNotifyIcon() {
  static ShellNotifyIconCall call = Shell_NotifyIconW;
  return call;
}

void EndApplicationLoop(int exitCode) {
  gMain.exitCode = exitCode;
  if (Gui().mainWindow != nullptr) {
    DestroyWindow(Gui().mainWindow);  // its end posts the quit message
  } else {
    PostQuitMessage(exitCode);
  }
}

}  // namespace win32

namespace platform {

using win32::Gui;
using win32::gMain;

// ---- Creation and the event loop ----

int RunApplication(const MainWindowDesign& design, const EventHandlers& handlers) {
  Gui().instance = GetModuleHandleW(nullptr);
  Gui().handlers = handlers;
  gMain.exitCode = 0;
  gMain.reported = Placement::kNormal;
  gMain.title = design.title;
  gMain.icon = win32::LoadProgramIcon(GetSystemMetrics(SM_CXICON));
  gMain.smallIcon = win32::LoadProgramIcon(GetSystemMetrics(SM_CXSMICON));
  if (!win32::RegisterMainWindowClass()) return 1;
  gMain.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

  HMENU menuBar = win32::BuildMenuBar(design.menus);
  const HWND window =
      CreateWindowExW(0, win32::kMainWindowClass, win32::GbkToWide(design.title).c_str(), win32::kMainWindowStyle,
                      design.left, design.top, design.width, design.height, nullptr, menuBar, Gui().instance, nullptr);
  if (window == nullptr) {
    win32::LogLine("main window not created: " + win32::SystemErrorText(GetLastError()));
    DestroyMenu(menuBar);
    gMain.menus.clear();
    gMain.trayMenu = nullptr;
    return 1;
  }
  // An elevated program (started by the machine-wide Run key under an administrator) would not
  // receive the shell's broadcast from the lower integrity level otherwise.
  ChangeWindowMessageFilterEx(window, gMain.taskbarCreated, MSGFLT_ALLOW, nullptr);
  win32::CreatePanes(window, design.parkingPane, design.cameraPane);
  win32::ArmTimers(window);
  // The network's blocking calls keep the windows answering while they wait.
  win32::SetBlockingCallWaiter(win32::WaitAnsweringTheSystem);
  if (design.visible) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }

  if (Gui().handlers.windowCreated) {
    win32::CallApplication("the start-up handler", [] { Gui().handlers.windowCreated(); });
  }
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) {
      win32::LogLine("the message loop failed: " + win32::SystemErrorText(GetLastError()));
      win32::SetBlockingCallWaiter(nullptr);
      return 1;
    }
    win32::HandleMessage(message);
  }
  Gui().handlers = {};  // the application's handlers may refer to what ends with it
  win32::SetBlockingCallWaiter(nullptr);
  return static_cast<int>(message.wParam);
}

// ---- Main window state ----

void ShowMainWindow() {
  if (Gui().mainWindow != nullptr) ShowWindow(Gui().mainWindow, SW_SHOW);
}

void HideMainWindow() {
  if (Gui().mainWindow != nullptr) ShowWindow(Gui().mainWindow, SW_HIDE);
}

bool IsMainWindowVisible() { return Gui().mainWindow != nullptr && IsWindowVisible(Gui().mainWindow); }

bool IsMainWindowActive() { return IsMainWindowVisible() && GetForegroundWindow() == Gui().mainWindow; }

void SetPlacement(Placement placement) {
  const HWND window = Gui().mainWindow;
  if (window == nullptr || !IsWindowVisible(window)) return;  // dropped while hidden
  switch (placement) {
    case Placement::kNormal:
      ShowWindow(window, SW_SHOWNORMAL);
      break;
    case Placement::kCentred: {
      if (IsIconic(window) || IsZoomed(window)) ShowWindow(window, SW_RESTORE);
      RECT outer{};
      GetWindowRect(window, &outer);
      const int left = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
      const int top = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
      SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case Placement::kMinimised:
      ShowWindow(window, SW_MINIMIZE);  // WM_SIZE reports the change from inside
      break;
    case Placement::kMaximised:
      ShowWindow(window, SW_MAXIMIZE);
      break;
  }
}

Placement GetPlacement() { return win32::ActualPlacement(Gui().mainWindow); }

void SetAlwaysOnTop(bool onTop) {
  if (Gui().mainWindow == nullptr) return;
  SetWindowPos(Gui().mainWindow, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool IsAlwaysOnTop() {
  return Gui().mainWindow != nullptr && (GetWindowLongPtrW(Gui().mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void SetMinimiseButton(bool present) {
  const HWND window = Gui().mainWindow;
  if (window == nullptr) return;
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  style = present ? (style | WS_MINIMIZEBOX) : (style & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX));
  SetWindowLongPtrW(window, GWL_STYLE, style);
  // The title bar is drawn again with the new set of buttons.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

Rect MainWindowRect() {
  const HWND window = Gui().mainWindow;
  if (window == nullptr) return {};
  RECT outer{};
  // A minimised window lies far off the screen: its rectangle is the one it is restored to.
  if (IsIconic(window)) {
    outer = win32::NormalRectOnScreen(window);
  } else {
    GetWindowRect(window, &outer);
  }
  return {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
}

void MoveMainWindow(const Rect& outer) {
  const HWND window = Gui().mainWindow;
  if (window == nullptr) return;
  if (IsIconic(window)) {
    // Moves the rectangle it is restored to, in the work-area coordinates of the placement.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window, &placement);
    const RECT current = win32::NormalRectOnScreen(window);
    const int shiftX = placement.rcNormalPosition.left - current.left;
    const int shiftY = placement.rcNormalPosition.top - current.top;
    placement.rcNormalPosition = {outer.left + shiftX, outer.top + shiftY, outer.left + shiftX + outer.width,
                                  outer.top + shiftY + outer.height};
    placement.showCmd = IsWindowVisible(window) ? SW_SHOWMINNOACTIVE : SW_HIDE;
    SetWindowPlacement(window, &placement);
    return;
  }
  SetWindowPos(window, nullptr, outer.left, outer.top, outer.width, outer.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetMainWindowTitle(const std::string& title) {
  gMain.title = title;
  if (Gui().mainWindow != nullptr) SetWindowTextW(Gui().mainWindow, win32::GbkToWide(title).c_str());
}

std::string MainWindowTitle() { return gMain.title; }

void BringMainWindowToForeground() {
  if (IsMainWindowVisible()) SetForegroundWindow(Gui().mainWindow);
}

WindowId MainWindowId() { return win32::IdOfWindow(Gui().mainWindow); }

// ---- Menus ----

void SetMenuCaption(int command, const std::string& caption) {
  const win32::ItemRef item = win32::FindItem(command);
  if (item.menu == nullptr) return;
  item.menu->items[item.index].caption = caption;
  if (!item.menu->items[item.index].visible) return;  // inserted with it when shown again
  ModifyMenuW(item.menu->popup, static_cast<UINT>(command), MF_BYCOMMAND | MF_STRING, static_cast<UINT_PTR>(command),
              win32::GbkToWide(caption).c_str());
}

std::string MenuCaption(int command) {
  const win32::ItemRef item = win32::FindItem(command);
  return item.menu != nullptr ? item.menu->items[item.index].caption : std::string();
}

void SetMenuItemVisible(int command, bool visible) {
  const win32::ItemRef item = win32::FindItem(command);
  if (item.menu == nullptr || item.menu->items[item.index].visible == visible) return;
  item.menu->items[item.index].visible = visible;
  if (visible) {
    win32::InsertItem(*item.menu, item.index);
  } else {
    DeleteMenu(item.menu->popup, static_cast<UINT>(command), MF_BYCOMMAND);
  }
}

void PopUpTrayMenu() {
  const HWND window = Gui().mainWindow;
  if (window == nullptr || gMain.trayMenu == nullptr) return;
  POINT at{};
  GetCursorPos(&at);
  // The menu closes when the operator clicks elsewhere only while its owner is the foreground
  // window; the empty message afterwards lets the next click on the icon work at once.
  SetForegroundWindow(window);
  // The choice arrives as a WM_COMMAND posted to the window, so as a menuCommand event.
  TrackPopupMenu(gMain.trayMenu, TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
  PostMessageW(window, WM_NULL, 0, 0);
}

// ---- Tray icon ----

void AddTrayIcon(const std::string& toolTip) {
  const HWND window = Gui().mainWindow;
  if (window == nullptr) return;
  gMain.trayTip = toolTip;
  if (win32::AddIconNow(window) || gMain.trayRetryUntil != 0) return;
  win32::LogLine("tray icon not added, asked for again for a minute: " + win32::SystemErrorText(GetLastError()));
  gMain.trayRetryUntil = GetTickCount64() + win32::kTrayRetryForMs;
  SetTimer(window, win32::kTrayRetryTimer, win32::kTrayRetryMs, nullptr);
}

void RemoveTrayIcon() {
  if (gMain.trayRetryUntil != 0) {
    gMain.trayRetryUntil = 0;
    if (Gui().mainWindow != nullptr) KillTimer(Gui().mainWindow, win32::kTrayRetryTimer);
  }
  if (!gMain.trayAdded) return;
  gMain.trayAdded = false;
  if (Gui().mainWindow == nullptr) return;
  NOTIFYICONDATAW data = win32::TrayIconData(Gui().mainWindow);
  win32::ShellNotifyIcon()(NIM_DELETE, &data);
}

}  // namespace platform
