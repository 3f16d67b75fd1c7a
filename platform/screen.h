// What the picture search and the automatic login need from the screen: where a window's client
// area lies, what the screen shows there, and the real mouse.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/desktop.h"
#include "platform/window_id.h"

namespace platform {

// The client area of `window`: its corner in screen coordinates (ClientToScreen of (0, 0))
// and its size (GetClientRect). All zero when the window does not exist.
Rect ClientAreaOnScreen(WindowId window);

// 24-bit pixels of a screen rectangle, top row first, 3 bytes (red, green, blue) per pixel and
// no row padding. `pixels` is reused between calls to spare allocations.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};
// Parts of the rectangle outside the screen read as black. False when nothing can be captured.
bool CaptureScreenRgb(const Rect& area, RgbImage& image);

struct Point {
  int x = 0;
  int y = 0;
};
Point CursorPosition();
void SetCursorPosition(Point screenPoint);
// A left button press and release where the cursor is now.
void LeftClickAtCursor();

}  // namespace platform
