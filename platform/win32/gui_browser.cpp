// The two browser panes: plain child windows of the main window, each holding the system's
// WebBrowser control from its first navigation on (gui_browser_host.cpp), with the keys handed to
// the control, the right-click hook on the document's window, left clicks and Esc caught for the
// application, and OLE for the GUI thread.
//
// Backspace goes back one page in a pane without code of ours: the control does it itself once
// it gets its keys (HandKeyToPane).
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <string>

#include "platform/browser_pane.h"
#include "platform/text_encoding.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_browser_host.h"
#include "platform/win32/win_text.h"

namespace win32 {
namespace {

constexpr wchar_t kPaneClass[] = L"ExitwatchPane";
constexpr wchar_t kDocumentWindowClass[] = L"Internet Explorer_Server";
// The right-click hook's place in the document window's chain of subclasses: the system's
// chain, so that the control's own subclassing before or after ours is kept whole.
constexpr UINT_PTR kRightClickSubclass = 1;

struct PaneState {
  HWND window = nullptr;
  std::string requested;  // GBK, the address last given to Navigate
  HostedBrowser browser;
  bool catchingClicks = false;  // CatchPaneClicks
};

PaneState gPanes[2];
bool gOleInitialised = false;
// Touch and pen input from Windows 8 on comes as pointer messages (the numbers are the system's;
// the headers give them only to programs built for Windows 8). A window that passes one to
// DefWindowProc gets mouse messages made from it, marked as such in their extra information; the
// browser control takes them itself, so a tap on a page never shows up as a mouse press.
constexpr UINT kPointerUpdate = 0x0245;
constexpr UINT kPointerDown = 0x0246;
constexpr UINT kPointerUp = 0x0247;
constexpr DWORD kPointerPrimary = 0x2000;  // POINTER_MESSAGE_FLAG_PRIMARY, in wParam's high word
constexpr ULONG_PTR kFromPenOrTouchMask = 0xFFFFFF00;
constexpr ULONG_PTR kFromPenOrTouch = 0xFF515700;
// Set at the first pointer message: the system delivers them, so every tap reaches the program as
// one, and a mouse press made from a tap later (a window passing it on) is the same tap again.
bool gPointerMessagesSeen = false;
HHOOK gSystemLoopKeyHook = nullptr;

PaneState& PaneOf(platform::Pane pane) { return gPanes[pane == platform::Pane::kParking ? 0 : 1]; }

LRESULT CALLBACK PaneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) {
    // The control's in-place rectangle follows the pane window.
    for (const PaneState& pane : gPanes) {
      if (pane.window == window) PlaceBrowser(pane.browser, LOWORD(lParam), HIWORD(lParam));
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterPaneClass() {
  WNDCLASSEXW paneClass{};
  paneClass.cbSize = sizeof paneClass;
  paneClass.lpfnWndProc = PaneProcedure;
  paneClass.hInstance = Gui().instance;
  paneClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  paneClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  paneClass.lpszClassName = kPaneClass;
  if (RegisterClassExW(&paneClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
  LogLine("pane class not registered: " + SystemErrorText(GetLastError()));
  return false;
}

HWND CreatePane(HWND parent, const platform::PaneDesign& design) {
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (design.visible ? WS_VISIBLE : 0);
  const HWND window = CreateWindowExW(0, kPaneClass, L"", style, design.place.left, design.place.top,
                                      design.place.width, design.place.height, parent, nullptr, Gui().instance,
                                      nullptr);
  if (window == nullptr) LogLine("pane not created: " + SystemErrorText(GetLastError()));
  return window;
}

// Stands in for the document window's procedure: right clicks and the context-menu request never
// reach the page, so the page never sees them and its menu never opens.
LRESULT CALLBACK RightClickHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CONTEXTMENU:
      return 0;
    case WM_NCDESTROY:
      // The window's last message: the hook leaves nothing behind.
      RemoveWindowSubclass(window, RightClickHook, kRightClickSubclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

bool IsInside(HWND window, HWND ancestor) {
  return ancestor != nullptr && (window == ancestor || IsChild(ancestor, window) != FALSE);
}

}  // namespace

HWND DocumentWindow(HWND window) {
  const auto isDocumentWindow = [](HWND candidate) {
    wchar_t name[64] = L"";
    return GetClassNameW(candidate, name, 64) > 0 && lstrcmpW(name, kDocumentWindowClass) == 0;
  };
  if (window == nullptr || !IsWindow(window)) return nullptr;
  if (isDocumentWindow(window)) return window;
  struct Search {
    decltype(isDocumentWindow)& test;
    HWND found = nullptr;
  } search{isDocumentWindow};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(data);
        if (!search.test(child)) return TRUE;
        search.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool EnsureOle() {
  if (gOleInitialised) return true;
  const HRESULT result = OleInitialize(nullptr);
  if (FAILED(result)) {
    LogLine("OLE not initialised: " + SystemErrorText(static_cast<DWORD>(result)));
    return false;
  }
  gOleInitialised = true;
  return true;
}

// The loops the system runs itself (a message box's, a menu's, a dialog's) dispatch the pane's
// keys without passing them through HandleMessage; each shows its messages to this hook first, so
// the browser's own shortcuts stay refused and the control still gets its keys there too.
static LRESULT CALLBACK FilterSystemLoopKeys(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && lParam != 0 && HandKeyToPane(*reinterpret_cast<MSG*>(lParam))) return TRUE;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CreatePanes(HWND parent, const platform::PaneDesign& parking, const platform::PaneDesign& camera) {
  if (!RegisterPaneClass()) return;
  gPanes[0].window = CreatePane(parent, parking);
  gPanes[1].window = CreatePane(parent, camera);
  if (gSystemLoopKeyHook == nullptr) {
    gSystemLoopKeyHook = SetWindowsHookExW(WH_MSGFILTER, FilterSystemLoopKeys, nullptr, GetCurrentThreadId());
    if (gSystemLoopKeyHook == nullptr) LogLine("no key filter in the system's loops: " + SystemErrorText(GetLastError()));
  }
}

void ForgetPanes() {
  // The controls are closed and released while their windows are still there. OLE stays
  // initialised: a control lets go of its last objects later on this thread (posted messages,
  // its own timers), and on some machines those releases crash once OLE is gone. The process
  // ends with ExitProcess, which leaves COM's teardown to the system.
  if (gSystemLoopKeyHook != nullptr) {
    UnhookWindowsHookEx(gSystemLoopKeyHook);
    gSystemLoopKeyHook = nullptr;
  }
  for (PaneState& pane : gPanes) {
    UnhostBrowser(pane.browser);
    pane = {};
  }
}

HWND PaneHandle(platform::Pane pane) { return PaneOf(pane).window; }

const HostedBrowser& PaneBrowser(platform::Pane pane) { return PaneOf(pane).browser; }

bool HandKeyToPane(MSG& message) {
  if (message.hwnd == nullptr) return false;
  // Ctrl with the wheel zooms the document: not in a pane.
  if (message.message == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(message.wParam) & MK_CONTROL) != 0) {
    for (const PaneState& pane : gPanes) {
      if (IsInside(message.hwnd, pane.window)) return true;
    }
    return false;
  }
  if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
  for (const PaneState& pane : gPanes) {
    if (!IsInside(message.hwnd, pane.window)) continue;
    // The browser's own shortcuts go nowhere, whether the control would act on them or not.
    if (IsRefusedBrowserKey(message)) return true;
    return pane.browser.object != nullptr && TranslateBrowserKey(pane.browser, message);
  }
  return false;
}

// The pane catching clicks that `window` lies in; -1 when none does.
static int CatchingPaneOf(HWND window) {
  for (int index = 0; index < 2; ++index) {
    if (gPanes[index].catchingClicks && IsInside(window, gPanes[index].window)) return index;
  }
  return -1;
}

static void ReportCaughtClick(int index, POINT screenPoint) {
  if (!Gui().handlers.paneClickCaught) return;
  const platform::Pane pane = index == 0 ? platform::Pane::kParking : platform::Pane::kCamera;
  CallApplication("the click handler", [pane, screenPoint] {
    Gui().handlers.paneClickCaught(pane, {screenPoint.x, screenPoint.y});
  });
}

bool CatchPaneInput(MSG& message) {
  if (message.hwnd == nullptr) return false;
  switch (message.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: {
      const int index = CatchingPaneOf(message.hwnd);
      if (index < 0) return false;
      const bool madeFromATap = (GetMessageExtraInfo() & kFromPenOrTouchMask) == kFromPenOrTouch;
      if (message.message != WM_LBUTTONUP && !(madeFromATap && gPointerMessagesSeen)) {
        POINT at{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
        ClientToScreen(message.hwnd, &at);
        ReportCaughtClick(index, at);
      }
      return true;
    }
    case kPointerUpdate:
    case kPointerDown:
    case kPointerUp: {
      // A touch booth: the finger's press is the click, at the screen point the message carries;
      // a second finger presses nothing. None of them reaches the page, which would otherwise
      // act on the tap while the program takes its picture.
      gPointerMessagesSeen = true;
      const int index = CatchingPaneOf(message.hwnd);
      if (index < 0) return false;
      if (message.message == kPointerDown && (HIWORD(message.wParam) & kPointerPrimary) != 0) {
        ReportCaughtClick(index, {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)});
      }
      return true;
    }
    case WM_KEYDOWN:
      if (message.wParam != VK_ESCAPE || !Gui().handlers.cancelKey) return false;
      if (Gui().mainWindow == nullptr || GetAncestor(message.hwnd, GA_ROOT) != Gui().mainWindow) return false;
      CallApplication("the cancel handler", [] { Gui().handlers.cancelKey(); });
      return true;
    default:
      return false;
  }
}

// Puts one zoom setting of a pane's control to `wanted` ("percent": the page zoom's unit, for
// the log); true when it was another.
static bool PutZoomSetting(const PaneState& pane, OLECMDID command, const char* what, long wanted, const char* unit) {
  VARIANT current;
  VariantInit(&current);
  if (FAILED(Zoom()(pane.browser.pane, pane.browser.browser, command, nullptr, &current))) return false;
  VARIANT value;
  VariantInit(&value);
  const bool read = SUCCEEDED(VariantChangeType(&value, &current, 0, VT_I4));
  VariantClear(&current);
  if (read && value.lVal == wanted) return false;
  VARIANT target;
  VariantInit(&target);
  target.vt = VT_I4;
  target.lVal = wanted;
  const HRESULT set = Zoom()(pane.browser.pane, pane.browser.browser, command, &target, nullptr);
  LogLine(std::string(what) + " of the " + PaneName(pane.browser.pane) + " pane was " +
          (read ? std::to_string(value.lVal) + unit : std::string("unknown")) + ", set to " + std::to_string(wanted) +
          unit + (SUCCEEDED(set) ? "" : ": " + SystemErrorText(static_cast<DWORD>(set))));
  return true;
}

bool ResetPaneZoom() {
  // The text size is what the login's pictures were taken at too: medium (2 of 0 to 4).
  constexpr long kMediumTextSize = 2;
  bool changed = false;
  for (const PaneState& pane : gPanes) {
    if (pane.browser.browser == nullptr) continue;  // a control without a document refuses the command
    const bool zoomed = PutZoomSetting(pane, OLECMDID_OPTICAL_ZOOM, "zoom", 100, "%");
    const bool resized = PutZoomSetting(pane, OLECMDID_ZOOM, "text size", kMediumTextSize, "");
    if (!zoomed && !resized) continue;
    changed = true;
    if (const HWND document = DocumentWindow(pane.window)) RedrawWindow(document, nullptr, nullptr,
                                                                       RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  return changed;
}

const char* PaneName(platform::Pane pane) { return pane == platform::Pane::kParking ? "parking" : "camera"; }

}  // namespace win32

namespace platform {

// The control is created at the pane's first navigation, not with the pane: the engine reads the
// emulation mode from the registry when the control is created, and start-up writes it just
// before it navigates.
void Navigate(Pane pane, const std::string& address) {
  win32::PaneState& state = win32::PaneOf(pane);
  if (state.window == nullptr || address.empty()) return;
  state.requested = address;
  win32::LogLine(std::string("navigate ") + win32::PaneName(pane) + " " + GbkToUtf8(address));
  if (state.browser.browser == nullptr &&
      !(win32::EnsureOle() && win32::HostBrowser(state.browser, pane, state.window))) {
    return;
  }
  VARIANT target{};
  target.vt = VT_BSTR;
  target.bstrVal = SysAllocString(win32::GbkToWide(address).c_str());
  VARIANT none{};
  const HRESULT result = state.browser.browser->Navigate2(&target, &none, &none, &none, &none);
  VariantClear(&target);
  if (FAILED(result)) win32::LogLine("navigation not started: " + win32::SystemErrorText(static_cast<DWORD>(result)));
}

void SetPaneVisible(Pane pane, bool visible) {
  if (const HWND window = win32::PaneHandle(pane)) ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

// The pane's own visibility, whether or not the main window is on the screen.
bool IsPaneVisible(Pane pane) {
  const HWND window = win32::PaneHandle(pane);
  return window != nullptr && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void BringPaneToTop(Pane pane) {
  if (const HWND window = win32::PaneHandle(pane)) {
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void SetPaneSize(Pane pane, int width, int height) {
  if (const HWND window = win32::PaneHandle(pane)) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The control's location once it has shown a document (while the next page loads, that is still
// the page on the screen); before that, the address last asked for.
std::string CurrentAddress(Pane pane) {
  const win32::PaneState& state = win32::PaneOf(pane);
  if (state.browser.browser != nullptr && win32::ShowsDocument(state.browser)) {
    BSTR location = nullptr;
    std::wstring text;
    if (SUCCEEDED(state.browser.browser->get_LocationURL(&location)) && location != nullptr) {
      text.assign(location, SysStringLen(location));
    }
    SysFreeString(location);
    if (!text.empty()) return win32::WideToGbk(text);
  }
  return state.requested;
}

WindowId PaneWindow(Pane pane) { return win32::IdOfWindow(win32::PaneHandle(pane)); }

void FocusPane(Pane pane) {
  const HWND window = win32::PaneHandle(pane);
  if (window == nullptr) return;
  const HWND document = win32::DocumentWindow(window);
  SetFocus(document != nullptr ? document : window);
}

void CatchPaneClicks(Pane pane, bool catchThem) { win32::PaneOf(pane).catchingClicks = catchThem; }

// One hook per document window: a window that carries it keeps it, and the window a new document
// brings gets its own.
bool HookRightClicks(Pane pane) {
  const HWND window = win32::PaneHandle(pane);
  const HWND document = window != nullptr ? win32::DocumentWindow(window) : nullptr;
  if (document == nullptr) return false;
  // Set again on a window that carries it, the same subclass stays one.
  if (!SetWindowSubclass(document, win32::RightClickHook, win32::kRightClickSubclass, 0)) {
    win32::LogLine("right clicks not hooked: " + win32::SystemErrorText(GetLastError()));
    return false;
  }
  return true;
}

}  // namespace platform
