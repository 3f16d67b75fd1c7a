// Notices that close themselves, the Yes/No question and the password window. Each runs a modal
// loop that dispatches messages, so timers, hot-keys and the tray keep working while one is up.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/json_text.h"
#include "platform/desktop.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/win_text.h"

namespace win32 {
namespace {

// ---- Owners kept disabled ----

// A modal window keeps its owner disabled while it is up. EndDialog enables a box's owner
// whatever its state was, on Windows as under Wine: a notice whose time-out falls while a later
// box over the same owner is still up would give the owner its input back under that box, and a
// box over an owner that something else had disabled would enable it. So the boxes and the
// password window hold their owners here: an owner is disabled while anything holds it, enabled
// again when the last holder goes, and only if it was enabled before the first.
struct OwnerHold {
  HWND owner = nullptr;
  int holders = 0;           // 0: released, to be kept disabled once more after EndDialog
  bool enableAfter = false;  // it was enabled before the first holder
};
std::vector<OwnerHold> gHolds;  // the GUI thread's only

void HoldOwner(HWND owner) {
  if (owner == nullptr) return;
  for (OwnerHold& hold : gHolds) {
    if (hold.owner == owner) {
      ++hold.holders;
      return;
    }
  }
  const bool enabled = IsWindowEnabled(owner) != FALSE;
  // Disabling takes the focus away before the box deactivates the owner: keep it first.
  if (enabled && owner == Gui().mainWindow) RememberFocus(owner);
  if (enabled) EnableWindow(owner, FALSE);
  gHolds.push_back({owner, 1, enabled});
}

// The owner's input comes back before the holder goes, so that activation can pass to it.
void ReleaseOwner(HWND owner) {
  auto hold = std::find_if(gHolds.begin(), gHolds.end(), [owner](const OwnerHold& h) { return h.owner == owner; });
  if (owner == nullptr || hold == gHolds.end() || hold->holders == 0 || --hold->holders > 0) return;
  if (!hold->enableAfter) return;  // kept until the next KeepOwnersHeld
  gHolds.erase(hold);
  if (IsWindow(owner)) EnableWindow(owner, TRUE);
}

// Undoes what EndDialog did to the owners still held, or disabled before their first holder.
void KeepOwnersHeld() {
  for (auto hold = gHolds.begin(); hold != gHolds.end();) {
    if (IsWindow(hold->owner) && IsWindowEnabled(hold->owner)) EnableWindow(hold->owner, FALSE);
    hold = hold->holders == 0 ? gHolds.erase(hold) : hold + 1;
  }
}

// ---- Diagnostic lines ----

// The title and text of a box as JSON fields, in UTF-8.
std::string LoggedFields(const std::wstring& title, const std::wstring& text) {
  return "\"title\":" + platform::JsonText(WideToUtf8(title)) + ",\"text\":" + platform::JsonText(WideToUtf8(text));
}

// ---- Message boxes ----

// The value a box ended by its time-out returns, as MessageBoxTimeout's.
constexpr int kTimedOut = 32000;
constexpr UINT_PTR kTimeoutTimer = 0x6577;  // on the box, beside none of its own

// One message box of ours from the call that shows it until it has gone.
struct OpenBox {
  HWND window = nullptr;
  WNDPROC boxProc = nullptr;  // the dialog manager's procedure, which ours passes on to
  HWND owner = nullptr;
  UINT buttons = MB_OK;
  int timeoutMs = 0;
  bool onTop = false;
  const char* closedLine = "";  // "notice-closed" or "question-closed"
  std::string logged;           // the title and text fields
  bool gone = false;
};

// The box the next message box window created on this thread belongs to, and the boxes up.
OpenBox* gPendingBox = nullptr;
std::vector<OpenBox*> gOpenBoxes;
int gPasswordWindowsUp = 0;  // for IsDialogUp

const char* Answered(const OpenBox& box, int result) {
  if (box.buttons == MB_YESNO) return result == IDYES ? "\"answer\":\"yes\"" : "\"answer\":\"no\"";
  return result == kTimedOut ? "\"by\":\"timeout\"" : result == 0 ? "\"by\":\"error\"" : "\"by\":\"answer\"";
}

// The box is going away: its owner gets its input back before the box is hidden, so that
// activation passes to the owner rather than to another program's window, and the line that
// tells it is written now, even when the box's own loop returns only after a later box's.
void BoxGoing(OpenBox& box, int result) {
  if (box.gone) return;
  box.gone = true;
  ReleaseOwner(box.owner);
  LogEvent(box.closedLine, box.logged + "," + Answered(box, result));
}

// Whether `command` ends a box with `buttons`: an OK box ends on OK and on Escape or its close
// box (both IDCANCEL); a Yes/No box has no way to cancel on Windows and ends only on Yes or No.
bool EndsBox(UINT buttons, WORD command) {
  if (buttons == MB_YESNO) return command == IDYES || command == IDNO;
  return command == IDOK || command == IDCANCEL;
}

OpenBox* BoxOf(HWND window) {
  const auto box = std::find_if(gOpenBoxes.begin(), gOpenBoxes.end(), [window](OpenBox* b) { return b->window == window; });
  return box != gOpenBoxes.end() ? *box : nullptr;
}

// The box's window procedure in front of the dialog manager's.
LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenBox* const box = BoxOf(window);
  if (box == nullptr) return DefDlgProcW(window, message, wParam, lParam);
  const WNDPROC boxProc = box->boxProc;
  if (message == WM_COMMAND) {
    if (EndsBox(box->buttons, LOWORD(wParam))) BoxGoing(*box, LOWORD(wParam));
    const LRESULT result = CallWindowProcW(boxProc, window, message, wParam, lParam);  // EndDialog
    KeepOwnersHeld();
    return result;
  }
  if (message == WM_INITDIALOG && box->onTop) {
    // MB_TOPMOST does this on Windows; Wine's message boxes ignore it.
    const LRESULT result = CallWindowProcW(boxProc, window, message, wParam, lParam);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return result;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(boxProc));
    box->window = nullptr;
  }
  return CallWindowProcW(boxProc, window, message, wParam, lParam);
}

void CALLBACK OnBoxTimeout(HWND window, UINT, UINT_PTR timer, DWORD) {
  KillTimer(window, timer);
  OpenBox* const box = BoxOf(window);
  if (box == nullptr) return;
  BoxGoing(*box, kTimedOut);
  EndDialog(window, kTimedOut);
  KeepOwnersHeld();
}

}  // namespace

void EndTimedOutBoxes() {
  const std::vector<OpenBox*> open = gOpenBoxes;  // a box's loop may end meanwhile
  for (OpenBox* box : open) {
    MSG message;
    if (box->window == nullptr || box->timeoutMs == 0) continue;
    if (PeekMessageW(&message, box->window, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageW(&message);
  }
}

namespace {

// Claims the first dialog window created while a box of ours is pending. MessageBoxTimeout
// would do the time-out itself on Windows, but Wine ignores its time-out; a timer on the box
// that ends it works on both. The box is claimed when it is created rather than when it is
// activated, because a box of a program in the background may never be activated.
LRESULT CALLBACK ClaimBoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && gPendingBox != nullptr) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    if (GetClassNameW(window, className, 16) > 0 && std::wstring_view(className) == L"#32770") {
      OpenBox* box = gPendingBox;
      gPendingBox = nullptr;
      box->window = window;
      box->boxProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BoxProc)));
      if (box->timeoutMs > 0) SetTimer(window, kTimeoutTimer, static_cast<UINT>(box->timeoutMs), OnBoxTimeout);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shows a standard message box over `box.owner` and waits, inside the box's own loop, until it
// is answered or times out. The result of MessageBoxW, kTimedOut for a time-out.
int RunMessageBox(OpenBox& box, const std::wstring& title, const std::wstring& text, UINT style) {
  HoldOwner(box.owner);
  const HHOOK hook = SetWindowsHookExW(WH_CBT, ClaimBoxHook, nullptr, GetCurrentThreadId());
  if (hook == nullptr) LogLine("message box hook failed: " + SystemErrorText(GetLastError()));
  gPendingBox = &box;
  gOpenBoxes.push_back(&box);
  const int result = MessageBoxW(box.owner, text.c_str(), title.c_str(), style);
  const DWORD error = GetLastError();
  gPendingBox = nullptr;
  gOpenBoxes.erase(std::find(gOpenBoxes.begin(), gOpenBoxes.end(), &box));
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  if (result == 0) LogLine("message box failed: " + SystemErrorText(error));
  BoxGoing(box, result);  // when it was not seen going (it failed, or a WM_QUIT ended it)
  KeepOwnersHeld();
  return result;
}

// ---- The password window ----

// Its outer size, and its controls' places in its client area.
constexpr int kPasswordWindowWidth = 262;
constexpr int kPasswordWindowHeight = 80;
constexpr RECT kPasswordBox{7, 17, 7 + 113, 17 + 20};
constexpr RECT kPasswordButton{127, 13, 127 + 80, 13 + 30};
constexpr int kPasswordBoxId = 100;
constexpr wchar_t kPasswordWindowClass[] = L"exitwatch_password";

struct PasswordWindow {
  HWND window = nullptr;
  HWND box = nullptr;
  HWND lastFocus = nullptr;
  bool confirmRequested = false;
  std::string typed;  // GBK, read when the operator confirmed
  bool done = false;
};

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

LRESULT CALLBACK PasswordWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<PasswordWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      state = static_cast<PasswordWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      break;
    }
    // Enter in the text box: the dialog manager (HandleMessage) asks for the default button.
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
      // The button, or Enter. The confirmation runs from the window's loop, outside this
      // procedure; one per window. Escape (IDCANCEL) does nothing, as other keys.
      if (LOWORD(wParam) == IDOK && state != nullptr && !state->confirmRequested && !state->done) {
        state->confirmRequested = true;
        state->typed = WideToGbk(WindowText(state->box));
      }
      return 0;
    case WM_ACTIVATE:
      // A plain window forgets its focus when it is deactivated; the text box gets it back.
      if (state != nullptr) {
        if (LOWORD(wParam) == WA_INACTIVE) {
          const HWND focus = GetFocus();
          if (focus != nullptr && IsChild(window, focus)) state->lastFocus = focus;
        } else {
          SetFocus(state->lastFocus != nullptr ? state->lastFocus : state->box);
        }
      }
      return 0;
    case WM_CLOSE:
      // The close box confirms nothing; the window's loop ends and destroys it.
      if (state != nullptr) state->done = true;
      return 0;
    case WM_DESTROY:
      if (state != nullptr) state->done = true;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterPasswordWindowClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PasswordWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kPasswordWindowClass;
  registered = RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  if (!registered) LogLine("password window class: " + SystemErrorText(GetLastError()));
  return registered;
}

HWND CreateControl(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, const RECT& place,
                   HWND parent, int id, HFONT font) {
  const HWND control =
      CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, place.left, place.top,
                      place.right - place.left, place.bottom - place.top, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (control != nullptr && font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// The font of message boxes, so the controls look as the system's dialogs do.
HFONT NewDialogFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace
}  // namespace win32

namespace platform {

bool IsDialogUp() { return !win32::gOpenBoxes.empty() || win32::gPasswordWindowsUp > 0; }

void ShowTimedNotice(const std::string& title, const std::string& text, int timeoutMs, int style) {
  using namespace win32;
  const std::wstring wideTitle = GbkToWide(title);
  const std::wstring wideText = GbkToWide(text);
  OpenBox box;
  box.owner = DialogOwner();
  box.timeoutMs = std::max(timeoutMs, 0);
  box.onTop = true;
  box.closedLine = "notice-closed";
  box.logged = LoggedFields(wideTitle, wideText);
  LogEvent("notice", box.logged + ",\"timeout_ms\":" + std::to_string(timeoutMs) + ",\"style\":" + std::to_string(style));
  // Above other windows: a notice must be seen over the vendor's monitoring client, which keeps
  // its own window in the always-on-top band.
  const UINT flags = (static_cast<UINT>(style) & MB_ICONMASK) | MB_OK | MB_TOPMOST | MB_SETFOREGROUND;
  RunMessageBox(box, wideTitle, wideText, flags);
}

Answer AskYesNo(const std::string& title, const std::string& text) {
  using namespace win32;
  const std::wstring wideTitle = GbkToWide(title);
  const std::wstring wideText = GbkToWide(text);
  OpenBox box;
  // Owned by the main window, shown or not: while the question is up the main window takes no
  // input, so a second close question cannot come from its close box.
  const HWND main = Gui().mainWindow;
  box.owner = main != nullptr && IsWindow(main) ? main : nullptr;
  box.buttons = MB_YESNO;
  // In front, as the notices are: the main window may be hidden in the tray while the vendor's
  // monitoring client keeps its window in the always-on-top band, and a question behind it
  // would wait unseen.
  box.onTop = true;
  box.closedLine = "question-closed";
  box.logged = LoggedFields(wideTitle, wideText);
  LogEvent("question", box.logged);
  return RunMessageBox(box, wideTitle, wideText, MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) == IDYES ? Answer::kYes
                                                                                                  : Answer::kNo;
}

void RunPasswordDialog(const std::string& caption, const std::function<void(const std::string&)>& onConfirm) {
  using namespace win32;
  if (!RegisterPasswordWindowClass()) return;
  PasswordWindow state;
  // No owner: it stands centred on the screen, not over the main window, and it is always on
  // top. A fixed border with a close box and no minimise or maximise button.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  state.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW, kPasswordWindowClass,
                                 GbkToWide(caption).c_str(), style, (platform::ScreenWidth() - kPasswordWindowWidth) / 2,
                                 (platform::ScreenHeight() - kPasswordWindowHeight) / 2, kPasswordWindowWidth,
                                 kPasswordWindowHeight, nullptr, nullptr, GetModuleHandleW(nullptr), &state);
  if (state.window == nullptr) {
    LogLine("password window: " + SystemErrorText(GetLastError()));
    return;
  }
  const HFONT font = NewDialogFont();
  state.box = CreateControl(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_PASSWORD | ES_AUTOHSCROLL, kPasswordBox, state.window,
                            kPasswordBoxId, font);
  CreateControl(0, L"BUTTON", L"确定", BS_DEFPUSHBUTTON, kPasswordButton, state.window, IDOK, font);
  // Every character an asterisk: version 6 controls would show dots.
  if (state.box != nullptr) SendMessageW(state.box, EM_SETPASSWORDCHAR, L'*', 0);

  ++gPasswordWindowsUp;
  // Modal: the main window takes no input while this window is up.
  const HWND main = Gui().mainWindow != nullptr && IsWindow(Gui().mainWindow) ? Gui().mainWindow : nullptr;
  HoldOwner(main);
  ShowWindow(state.window, SW_SHOWNORMAL);
  SetForegroundWindow(state.window);
  SetFocus(state.box);

  MSG message{};
  while (!state.done) {
    if (state.confirmRequested) {
      // The confirmation runs while the window is still up; its notices appear over it.
      CallApplication("password confirmation", [&] { onConfirm(state.typed); });
      break;
    }
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0 || !HandleMessage(message)) {
      PostQuitMessage(static_cast<int>(message.wParam));  // the outer loops end too
      break;
    }
  }
  // The main window gets its input back before this window goes, so activation returns to it.
  ReleaseOwner(main);
  if (IsWindow(state.window)) DestroyWindow(state.window);
  KeepOwnersHeld();
  --gPasswordWindowsUp;
  if (font != nullptr) DeleteObject(font);
}

}  // namespace platform
