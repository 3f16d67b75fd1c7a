// The two browser panes as plain child windows of the main window, until the browser control is
// hosted in them: they lie on their designed rectangle and are shown, hidden, raised, sized and
// focused for real, and a navigation records its address (and logs it), but no page ever loads,
// so no document ever completes, and there is no document window to hook right clicks in.
#include <windows.h>

#include <string>

#include "platform/browser_pane.h"
#include "platform/text_encoding.h"
#include "platform/win32/gui_backend.h"

namespace win32 {
namespace {

constexpr wchar_t kPaneClass[] = L"ExitwatchPane";

struct PaneState {
  HWND window = nullptr;
  std::string address;  // GBK, as navigated to
};

PaneState gPanes[2];

PaneState& PaneOf(platform::Pane pane) { return gPanes[pane == platform::Pane::kParking ? 0 : 1]; }
const char* PaneName(platform::Pane pane) { return pane == platform::Pane::kParking ? "parking" : "camera"; }

bool RegisterPaneClass() {
  WNDCLASSEXW paneClass{};
  paneClass.cbSize = sizeof paneClass;
  paneClass.lpfnWndProc = DefWindowProcW;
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

}  // namespace

void CreatePanes(HWND parent, const platform::PaneDesign& parking, const platform::PaneDesign& camera) {
  if (!RegisterPaneClass()) return;
  gPanes[0] = {CreatePane(parent, parking), ""};
  gPanes[1] = {CreatePane(parent, camera), ""};
}

void ForgetPanes() {
  gPanes[0] = {};
  gPanes[1] = {};
}

HWND PaneHandle(platform::Pane pane) { return PaneOf(pane).window; }

}  // namespace win32

namespace platform {

void Navigate(Pane pane, const std::string& address) {
  win32::PaneOf(pane).address = address;
  win32::LogLine(std::string("navigate ") + win32::PaneName(pane) + " " + GbkToUtf8(address));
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

std::string CurrentAddress(Pane pane) { return win32::PaneOf(pane).address; }

WindowId PaneWindow(Pane pane) { return win32::IdOfWindow(win32::PaneHandle(pane)); }

void FocusPane(Pane pane) {
  if (const HWND window = win32::PaneHandle(pane)) SetFocus(window);
}

// No document window exists in a pane without the browser control.
bool HookRightClicks(Pane) { return false; }

}  // namespace platform
