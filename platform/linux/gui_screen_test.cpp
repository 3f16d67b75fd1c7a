// Capture of the real X screen (needs an X display; CTest runs it under Xvfb): a window of known
// tiles over the whole screen, captured through every path the capture takes.
// Google Test first: the X headers define names (None, Bool) that its own headers use.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/desktop.h"
#include "platform/screen.h"

namespace {

constexpr int kTile = 64;

// The colour of the tile at (x, y): every tile differs from its neighbours in all three channels.
std::uint32_t TileColour(int x, int y) {
  const int tx = x / kTile, ty = y / kTile;
  return platform::RgbPixel(static_cast<std::uint8_t>(tx * 8 + 7), static_cast<std::uint8_t>(ty * 15 + 3),
                            static_cast<std::uint8_t>((tx * 31 + ty * 17) % 256));
}

// An override-redirect window over the whole screen, painted in tiles, for the test's length.
class TiledScreen {
 public:
  TiledScreen() {
    gtk_init_check(nullptr, nullptr);
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    if (gdkDisplay == nullptr || !GDK_IS_X11_DISPLAY(gdkDisplay)) return;
    display_ = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    const int screen = DefaultScreen(display_);
    width_ = DisplayWidth(display_, screen);
    height_ = DisplayHeight(display_, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display_, screen);
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    for (int y = 0; y < height_; y += kTile) {
      for (int x = 0; x < width_; x += kTile) {
        const std::uint32_t colour = TileColour(x, y);
        XColor c{};
        c.red = static_cast<unsigned short>((colour >> 16) * 257);
        c.green = static_cast<unsigned short>(((colour >> 8) & 0xFF) * 257);
        c.blue = static_cast<unsigned short>((colour & 0xFF) * 257);
        XAllocColor(display_, DefaultColormap(display_, screen), &c);
        XSetForeground(display_, gc, c.pixel);
        XFillRectangle(display_, window_, gc, x, y, kTile, kTile);
      }
    }
    XFreeGC(display_, gc);
    XSync(display_, False);
  }
  ~TiledScreen() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }
  bool Shown() const { return display_ != nullptr && DefaultDepth(display_, DefaultScreen(display_)) == 24; }
  // What a capture must show at screen point (x, y).
  std::uint32_t Expected(int x, int y) const {
    return x < 0 || y < 0 || x >= width_ || y >= height_ ? 0 : TileColour(x, y);
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// The first pixels that differ from what the screen shows, as "(x, y) got / want" in hex.
std::string Differences(const TiledScreen& screen, const platform::Rect& area, const platform::PixelView& pixels) {
  if (pixels.width != area.width || pixels.height != area.height) {
    return "size " + std::to_string(pixels.width) + "x" + std::to_string(pixels.height);
  }
  std::string differences;
  int count = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const std::uint32_t got = pixels.Row(y)[x] & 0xFFFFFF;  // the top byte carries nothing
      const std::uint32_t want = screen.Expected(area.left + x, area.top + y);
      if (got != want && count++ < 3) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d, %d) %06X / %06X; ", x, y, static_cast<unsigned>(got),
                      static_cast<unsigned>(want));
        differences += text;
      }
    }
  }
  return differences;
}

// Areas wholly on the screen come straight from the shared image, the others are put together
// with black beyond the edges; sizes change from one capture to the next.
TEST(ScreenCapture, ShowsTheScreenAndBlackBeyondItsEdges) {
  const TiledScreen screen;
  if (!screen.Shown()) GTEST_SKIP() << "needs a 24-bit X display";
  const int w = screen.width(), h = screen.height();
  struct Case {
    const char* what;
    platform::Rect area;
  };
  const Case cases[] = {
      {"the whole screen", {0, 0, w, h}},
      {"inside, not on tile edges", {100, 37, 641, 479}},
      {"past the left and top edges", {-50, -30, 300, 200}},
      {"past the right and bottom edges", {w - 120, h - 100, 300, 200}},
      {"wider than the screen", {-10, 500, w + 20, 3}},
      {"wholly off the screen", {w + 1000, 0, 10, 10}},
      {"one pixel", {w - 1, h - 1, 1, 1}},
      {"the whole screen again", {0, 0, w, h}},
  };
  for (const Case& c : cases) {
    platform::PixelView pixels;
    ASSERT_TRUE(platform::CaptureScreenRgb(c.area, pixels)) << c.what;
    EXPECT_EQ(Differences(screen, c.area, pixels), "") << c.what;
  }
  platform::PixelView pixels;
  EXPECT_FALSE(platform::CaptureScreenRgb({0, 0, 0, 10}, pixels));
  EXPECT_FALSE(platform::CaptureScreenRgb({0, 0, 10, -1}, pixels));
}

}  // namespace
