// The screen on a real (Wine) display of 1920 x 1080: its size, client areas, captures of windows
// the tests paint (exact colours, black beyond the screen, the buffer reused) and the real mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/screen.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_test_windows.h"

namespace platform {
bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}
bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << "}";
}
std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << ", " << p.y << ")"; }
}  // namespace platform

namespace {

using namespace win32::test;
using platform::Point;
using platform::Rect;

constexpr DWORD kPlainWindow = WS_POPUP;  // no frame: the client area is the window
constexpr DWORD kOnTop = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;

std::uint32_t PixelOf(COLORREF colour) {
  return platform::RgbPixel(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Pixels of `view` that differ from what `expected`(screen x, screen y) gives for the capture of
// an area whose corner is (`left`, `top`); the top byte is not looked at.
template <typename Expected>
int Mismatches(const platform::PixelView& view, int left, int top, Expected expected) {
  int mismatches = 0;
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) {
      if ((view.Row(y)[x] & 0xFFFFFF) != expected(left + x, top + y)) ++mismatches;
    }
  }
  return mismatches;
}

TEST(ScreenTest, SizeIsTheDisplays) {
  EXPECT_EQ(platform::ScreenWidth(), 1920);
  EXPECT_EQ(platform::ScreenHeight(), 1080);
}

// Wine's task bar is a one-pixel band along the bottom; a real one may stand on any edge.
TEST(ScreenTest, TaskbarLiesAlongTheEdgeItNames) {
  const platform::TaskbarPosition taskbar = platform::QueryTaskbarPosition();
  if (taskbar.edge < 0) GTEST_SKIP() << "no task bar on this screen";
  const Rect& band = taskbar.rect;
  EXPECT_GT(band.width, 0);
  EXPECT_GT(band.height, 0);
  switch (taskbar.edge) {
    case 0: EXPECT_EQ(band.left, 0); break;
    case 1: EXPECT_EQ(band.top, 0); break;
    case 2: EXPECT_EQ(band.left + band.width, platform::ScreenWidth()); break;
    case 3: EXPECT_EQ(band.top + band.height, platform::ScreenHeight()); break;
    default: ADD_FAILURE() << "edge " << taskbar.edge;
  }
}

TEST(ScreenTest, ClientAreaOfAWindowAndOfNone) {
  TestWindow window;
  ASSERT_NE(ShowTestWindow(window, kPlainWindow, kOnTop, 150, 250, 320, 200), nullptr);
  EXPECT_EQ(platform::ClientAreaOnScreen(win32::IdOfWindow(window.window)), (Rect{150, 250, 320, 200}));
  DestroyWindow(window.window);
  EXPECT_EQ(platform::ClientAreaOnScreen(win32::IdOfWindow(window.window)), Rect{});
  EXPECT_EQ(platform::ClientAreaOnScreen(platform::kNoWindow), Rect{});
}

TEST(ScreenTest, CaptureGivesWhatWindowsShowAndBlackBeyondTheScreen) {
  const COLORREF quadrants[4] = {RGB(255, 0, 0), RGB(0, 128, 255), RGB(1, 2, 3), RGB(250, 251, 252)};
  TestWindow painted;
  std::copy(quadrants, quadrants + 4, painted.quadrants);
  ASSERT_NE(ShowTestWindow(painted, kPlainWindow, kOnTop, 200, 300, 64, 48), nullptr);
  const auto paintedAt = [&](int x, int y) { return PixelOf(quadrants[(y >= 300 + 24) * 2 + (x >= 200 + 32)]); };
  // A window over the top right corner, partly beyond the screen's right edge.
  TestWindow corner;
  std::fill(corner.quadrants, corner.quadrants + 4, RGB(10, 200, 30));
  ASSERT_NE(ShowTestWindow(corner, kPlainWindow, kOnTop, 1880, 0, 60, 30), nullptr);

  platform::PixelView view;
  // The whole screen first: the buffer grows to it and serves the smaller captures after it.
  ASSERT_TRUE(platform::CaptureScreenRgb({0, 0, 1920, 1080}, view));
  EXPECT_EQ(view.width, 1920);
  EXPECT_EQ(view.height, 1080);
  const std::uint32_t* const buffer = view.pixels;

  // The painted window exactly (it may take the display a moment to show it).
  const Rect window{200, 300, 64, 48};
  PumpUntil([&] { return platform::CaptureScreenRgb(window, view) && Mismatches(view, 200, 300, paintedAt) == 0; }, 3000);
  ASSERT_TRUE(platform::CaptureScreenRgb(window, view));
  EXPECT_EQ(view.width, 64);
  EXPECT_EQ(view.height, 48);
  EXPECT_EQ(view.pixels, buffer);
  EXPECT_GE(view.stride, 1920u);
  EXPECT_EQ(Mismatches(view, 200, 300, paintedAt), 0);

  // Partly above and right of the screen: black there, though the buffer's rows held the
  // painted window's colours from the capture before.
  const auto cornerAt = [](int x, int y) {
    if (x >= 1920 || y < 0) return std::uint32_t{0};
    return x >= 1880 && y < 30 ? platform::RgbPixel(10, 200, 30) : std::uint32_t{0xFFFFFFFF};  // any
  };
  ASSERT_TRUE(platform::CaptureScreenRgb({1870, -10, 80, 40}, view));
  EXPECT_EQ(view.width, 80);
  EXPECT_EQ(view.height, 40);
  int wrong = 0;
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) {
      const std::uint32_t expected = cornerAt(1870 + x, -10 + y);
      if (expected != 0xFFFFFFFF && (view.Row(y)[x] & 0xFFFFFF) != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);

  // Wholly beyond the screen: all black, and still a capture.
  ASSERT_TRUE(platform::CaptureScreenRgb({-100, -60, 50, 40}, view));
  EXPECT_EQ(Mismatches(view, -100, -60, [](int, int) { return std::uint32_t{0}; }), 0);

  // Nothing to capture.
  EXPECT_FALSE(platform::CaptureScreenRgb({10, 10, 0, 5}, view));
  EXPECT_FALSE(platform::CaptureScreenRgb({10, 10, 5, -1}, view));
  EXPECT_FALSE(platform::CaptureScreenRgb({0, 0, 1 << 16, 1 << 16}, view));  // refused, not allocated

  DestroyWindow(painted.window);
  DestroyWindow(corner.window);
}

TEST(ScreenTest, CursorGoesWhereItIsPut) {
  for (const Point point : {Point{123, 456}, Point{0, 0}, Point{1919, 1079}}) {
    platform::SetCursorPosition(point);
    EXPECT_EQ(platform::CursorPosition(), point);
  }
}

TEST(ScreenTest, ClickAtTheCursorPressesAButton) {
  TestWindow window;
  ASSERT_NE(ShowTestWindow(window, kPlainWindow, kOnTop, 400, 400, 200, 100), nullptr);
  const HWND button = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 50, 30, 100, 40,
                                      window.window, reinterpret_cast<HMENU>(1), GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(button, nullptr);
  PumpFor(50);
  platform::SetCursorPosition({400 + 100, 400 + 50});
  platform::LeftClickAtCursor();
  EXPECT_TRUE(PumpUntil([&] { return window.buttonClicks == 1; }, 3000)) << "no BN_CLICKED from SendInput";
  EXPECT_EQ(platform::CursorPosition(), (Point{500, 450}));
  DestroyWindow(window.window);
}

// The press lands on the very pixel under the cursor, at the screen's edges too, even when the
// cursor is moved away right after the call (the login puts it back at once).
TEST(ScreenTest, ClickLandsOnThePixelUnderTheCursor) {
  TestWindow window;
  ASSERT_NE(ShowTestWindow(window, kPlainWindow, kOnTop, 0, 0, 1920, 1080), nullptr);
  const std::vector<Point> points = {{0, 0}, {1919, 1079}, {960, 540}, {1, 1078}, {1918, 1}, {777, 333}};
  for (const Point point : points) {
    platform::SetCursorPosition(point);
    platform::LeftClickAtCursor();
    platform::SetCursorPosition({5, 5});
  }
  PumpUntil([&] { return window.presses.size() >= points.size(); }, 3000);
  std::vector<Point> pressed;
  for (const POINT& p : window.presses) pressed.push_back({p.x, p.y});
  EXPECT_EQ(pressed, points);
  DestroyWindow(window.window);
}

}  // namespace
