// The screen: its size and task bar, where a window's client area lies, capture of the screen
// into a top-down 32-bit bitmap, and the real mouse.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/desktop.h"
#include "platform/screen.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/win_module.h"

namespace win32 {
namespace {

// Larger captures are refused rather than allocated (a screen has far fewer pixels).
constexpr std::int64_t kMaxCapturePixels = std::int64_t{1} << 28;

// The capture buffer: a top-down 32-bit DIB section selected into a memory device context,
// kept between captures and replaced only by a larger one. Its rows are 0x00RRGGBB words
// without padding, the layout of platform::PixelView, so a capture hands them over as they are.
struct CaptureBuffer {
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
};
CaptureBuffer gCapture;

void ReleaseCaptureBuffer() {
  if (gCapture.memory != nullptr) {
    SelectObject(gCapture.memory, gCapture.previous);
    DeleteDC(gCapture.memory);
  }
  if (gCapture.bitmap != nullptr) DeleteObject(gCapture.bitmap);
  gCapture = {};
}

// A buffer of at least width x height pixels, or false.
bool EnsureCaptureBuffer(int width, int height) {
  if (gCapture.bits != nullptr && width <= gCapture.width && height <= gCapture.height) return true;
  const int newWidth = std::max(width, gCapture.width);
  const int newHeight = std::max(height, gCapture.height);
  ReleaseCaptureBuffer();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = newWidth;
  info.bmiHeader.biHeight = -newHeight;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  gCapture.memory = CreateCompatibleDC(nullptr);
  gCapture.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (gCapture.memory == nullptr || gCapture.bitmap == nullptr || bits == nullptr) {
    LogLine("capture buffer of " + std::to_string(newWidth) + " x " + std::to_string(newHeight) +
            " pixels: " + SystemErrorText(GetLastError()));
    ReleaseCaptureBuffer();
    return false;
  }
  gCapture.previous = SelectObject(gCapture.memory, gCapture.bitmap);
  gCapture.bits = static_cast<std::uint32_t*>(bits);
  gCapture.width = newWidth;
  gCapture.height = newHeight;
  return true;
}

// The normalised absolute coordinate (0 to 65535 across the virtual screen) of the centre of
// pixel `at` of a screen of `size` pixels starting at `origin`. The centre survives the rounding
// down by which the system maps it back to a pixel.
LONG NormalisedCentre(int at, int origin, int size) {
  if (size <= 0) return 0;
  const std::int64_t offset = std::clamp<std::int64_t>(std::int64_t{at} - origin, 0, size - 1);
  return static_cast<LONG>(((offset * 2 + 1) * 65536) / (std::int64_t{size} * 2));
}

// Waits until the desktop has composed and shown what was drawn (DwmFlush), so that a capture
// right after a pane was drawn anew reads the new frame, not the one still on the screen. Without
// desktop composition (or its library) the drawing went to the screen at once.
void WaitForComposedFrame() {
  using DwmFlushCall = HRESULT(WINAPI*)();
  static const DwmFlushCall flush = [] {
    const HMODULE dwm = LoadSystemLibrary(L"dwmapi.dll");
    return dwm != nullptr ? reinterpret_cast<DwmFlushCall>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmFlush")))
                          : nullptr;
  }();
  if (flush != nullptr) flush();
}

}  // namespace
}  // namespace win32

namespace platform {

// ---- Screen size and task bar ----

// Physical pixels: the program declares itself DPI-aware in its manifest, as the size is read
// before any window exists.
int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

TaskbarPosition QueryTaskbarPosition() {
  APPBARDATA data{};
  data.cbSize = sizeof data;
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &data) == 0 || data.uEdge > ABE_BOTTOM) return {};
  const RECT& rect = data.rc;
  return {static_cast<int>(data.uEdge), {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}};
}

// ---- Windows on the screen ----

Rect ClientAreaOnScreen(WindowId window) {
  const HWND handle = win32::WindowOfId(window);
  if (handle == nullptr || !IsWindow(handle)) return {};
  POINT corner{0, 0};
  RECT client{};
  if (!ClientToScreen(handle, &corner) || !GetClientRect(handle, &client)) return {};
  return {corner.x, corner.y, client.right - client.left, client.bottom - client.top};
}

bool CaptureScreenRgb(const Rect& area, PixelView& pixels) {
  if (area.width <= 0 || area.height <= 0 || std::int64_t{area.width} * area.height > win32::kMaxCapturePixels) {
    return false;
  }
  // The login's pictures are drawn at 100%: a pane the operator zoomed is put back first, and the
  // capture waits for the desktop to compose the frame drawn at 100%.
  if (win32::ResetPaneZoom()) win32::WaitForComposedFrame();
  // The screen is the whole desktop the screen device context shows (every monitor).
  const int screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const std::int64_t screenRight = std::int64_t{screenLeft} + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const std::int64_t screenBottom = std::int64_t{screenTop} + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const std::int64_t areaRight = std::int64_t{area.left} + area.width;
  const std::int64_t areaBottom = std::int64_t{area.top} + area.height;
  const int left = std::max(area.left, screenLeft);
  const int top = std::max(area.top, screenTop);
  const int right = static_cast<int>(std::min(areaRight, screenRight));
  const int bottom = static_cast<int>(std::min(areaBottom, screenBottom));
  const bool whollyOnScreen = left == area.left && top == area.top && right == areaRight && bottom == areaBottom;

  if (!win32::EnsureCaptureBuffer(area.width, area.height)) return false;
  const std::size_t stride = static_cast<std::size_t>(win32::gCapture.width);
  if (!whollyOnScreen) {
    // What lies beyond the screen reads as black; the buffer still holds the last capture.
    for (int y = 0; y < area.height; ++y) {
      std::memset(win32::gCapture.bits + static_cast<std::size_t>(y) * stride, 0,
                  static_cast<std::size_t>(area.width) * sizeof(std::uint32_t));
    }
  }
  if (right > left && bottom > top) {
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    // A plain copy of what the screen shows. Without CAPTUREBLT: the panes and the login's
    // buttons are no layered windows, and CAPTUREBLT makes Windows hide and show the mouse
    // cursor around every copy, which flickers at every picture search (only a real Windows
    // shows that; Wine draws no cursor of its own).
    const BOOL copied = BitBlt(win32::gCapture.memory, left - area.left, top - area.top, right - left, bottom - top,
                               screen, left, top, SRCCOPY);
    const DWORD error = GetLastError();
    ReleaseDC(nullptr, screen);
    GdiFlush();
    if (!copied) {
      win32::LogLine("screen capture: " + win32::SystemErrorText(error));
      return false;
    }
  }
  pixels = {area.width, area.height, stride, win32::gCapture.bits};
  return true;
}

// ---- The mouse ----

Point CursorPosition() {
  POINT at{};
  if (!GetCursorPos(&at)) return {};
  return {at.x, at.y};
}

void SetCursorPosition(Point screenPoint) { SetCursorPos(screenPoint.x, screenPoint.y); }

void LeftClickAtCursor() {
  POINT at{};
  if (!GetCursorPos(&at)) return;
  // The program never turns on EnableMouseInPointer, so this input arrives as the mouse messages
  // a page reads, on a touch booth as anywhere.
  // The system handles injected input after this call returns, and a caller may move the cursor
  // away at once: both events carry the position where the cursor is now, so the press lands
  // there whatever happens to the cursor meanwhile.
  const int originX = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const LONG x = win32::NormalisedCentre(at.x, originX, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  const LONG y = win32::NormalisedCentre(at.y, originY, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  INPUT inputs[2] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = x;
    input.mi.dy = y;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  }
  inputs[0].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  if (SendInput(2, inputs, sizeof(INPUT)) != 2) win32::LogLine("mouse click: " + win32::SystemErrorText(GetLastError()));
}

}  // namespace platform
