// What the picture search and the automatic login need from the screen: where a window's client
// area lies, what the screen shows there, and the real mouse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/desktop.h"
#include "platform/window_id.h"

namespace platform {

// The client area of `window`: its corner in screen coordinates (ClientToScreen of (0, 0))
// and its size (GetClientRect). All zero when the window does not exist.
Rect ClientAreaOnScreen(WindowId window);

// An image in the screen's own pixel layout: top row first, one 32-bit word per pixel holding
// 0x00RRGGBB (in memory blue, green, red and an unused byte), rows packed without padding. It is
// the layout of a 32-bit true-colour X image and of a 32-bit device-independent bitmap, so a
// capture hands its rows over without converting them. Readers ignore the top byte.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

constexpr std::uint32_t RgbPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
}

// Rows of 0x00RRGGBB words held elsewhere: row y starts `stride` words after row y - 1.
struct PixelView {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  const std::uint32_t* pixels = nullptr;

  const std::uint32_t* Row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }
};

inline PixelView ViewOf(const RgbImage& image) {
  return {image.width, image.height, static_cast<std::size_t>(image.width), image.pixels.data()};
}

// Captures a screen rectangle; parts of it outside the screen read as black. The pixels live in
// the backend's capture buffer, which serves every capture without being allocated again: they
// stay valid until the next capture. False when nothing can be captured.
bool CaptureScreenRgb(const Rect& area, PixelView& pixels);

Point CursorPosition();
void SetCursorPosition(Point screenPoint);
// A left button press and release where the cursor is now.
void LeftClickAtCursor();

}  // namespace platform
