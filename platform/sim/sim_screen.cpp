// The sim's screen image, screen capture and mouse.
#include "platform/sim/sim_screen.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"

namespace sim {
namespace {

// Captures and drawings larger than this many pixels are refused rather than allocated.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

// State behind the screen functions: the image is built lazily from `fill` by Materialise, so
// FillScreen costs nothing until something reads, draws or captures.
struct Screen {
  Colour fill{255, 255, 255};
  bool drawn = false;  // image holds the screen; otherwise it is `fill` at the screen size
  platform::RgbImage image;
  // Reused by every capture that is partly off the screen, so the view handed out for one such
  // capture is overwritten by the next.
  platform::RgbImage capture;  // captures of areas partly off the screen
  platform::Point cursor;
  // The system's mouse actions in order with their virtual times; OperatorMovesMouse adds nothing
  // here.
  std::vector<MouseAction> mouse;
  // The virtual time of each accepted capture; refused captures add nothing.
  std::vector<std::uint64_t> captureTimes;
  // Called with true for a logged click and false for moves, both the program's own and the
  // operator's.
  MouseListener mouseListener;
};

Screen gScreen;

std::uint32_t PixelOf(Colour colour) { return platform::RgbPixel(colour.red, colour.green, colour.blue); }

// Builds the image at the current screen size, filled with `fill`, the first time it is needed
// after FillScreen or a reset; a negative screen size gives an empty image. The size is taken only
// then, so later reads return the same image.
platform::RgbImage& Materialise() {
  if (!gScreen.drawn) {
    auto& image = gScreen.image;
    image.width = std::max(platform::ScreenWidth(), 0);
    image.height = std::max(platform::ScreenHeight(), 0);
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
                        PixelOf(gScreen.fill));
    gScreen.drawn = true;
  }
  return gScreen.image;
}

void LogMouse(const char* action, platform::Point at) {
  // Entries read "move x,y" or "click x,y", for example "click 100,200".
  gScreen.mouse.push_back({NowMs(), std::string(action) + " " + std::to_string(at.x) + "," + std::to_string(at.y)});
  if (gScreen.mouseListener) {
    MouseListener listener = gScreen.mouseListener;  // the listener may replace itself
    listener(std::string_view(action) == "click", at);
  }
}

}  // namespace

void FillScreen(Colour colour) {
  gScreen.fill = colour;
  gScreen.drawn = false;
}

// Negative sizes become 0 and the pixel vector is cut or padded with zero pixels to width x
// height, so later indexing stays inside it.
void SetScreenImage(platform::RgbImage image) {
  image.width = std::max(image.width, 0);
  image.height = std::max(image.height, 0);
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  gScreen.image = std::move(image);
  gScreen.drawn = true;
}

// Clips the rectangle to the screen; for example left -10 and width 30 fills columns 0 to 19.
void FillScreenRect(const platform::Rect& rect, Colour colour) {
  auto& image = Materialise();
  std::int64_t left = std::max<std::int64_t>(rect.left, 0);
  std::int64_t top = std::max<std::int64_t>(rect.top, 0);
  std::int64_t right = std::min<std::int64_t>(std::int64_t{rect.left} + rect.width, image.width);
  std::int64_t bottom = std::min<std::int64_t>(std::int64_t{rect.top} + rect.height, image.height);
  // A negative width or an area wholly to one side leaves nothing to fill; an empty vertical range
  // just skips the loop.
  if (left >= right) return;
  for (std::int64_t y = top; y < bottom; ++y) {
    auto* row = &image.pixels[static_cast<std::size_t>(y * image.width)];
    std::fill(row + left, row + right, PixelOf(colour));
  }
}

// Copies the picture with its top-left at (left, top), clipping rows and columns that fall off the
// screen; the screen's size does not change.
void DrawOnScreen(int left, int top, const platform::RgbImage& picture) {
  auto& image = Materialise();
  for (std::int64_t row = 0; row < picture.height; ++row) {
    std::int64_t y = std::int64_t{top} + row;
    if (y < 0 || y >= image.height) continue;
    // Columns of the picture that land on the screen: with left -5, a 100-wide picture and a
    // 1920-wide screen, from is 5 and to is 100.
    std::int64_t from = std::max<std::int64_t>(0, -std::int64_t{left});
    std::int64_t to = std::min<std::int64_t>(picture.width, std::int64_t{image.width} - left);
    if (from >= to) continue;
    std::copy_n(&picture.pixels[static_cast<std::size_t>(row * picture.width + from)], to - from,
                &image.pixels[static_cast<std::size_t>(y * image.width + left + from)]);
  }
}

const platform::RgbImage& ScreenImage() { return Materialise(); }

const std::vector<MouseAction>& MouseActions() { return gScreen.mouse; }
std::vector<std::string> MouseActionTexts() {
  std::vector<std::string> texts;
  for (const auto& action : gScreen.mouse) texts.push_back(action.text);
  return texts;
}
// Counts only captures that passed the size checks.
int CaptureCount() { return static_cast<int>(gScreen.captureTimes.size()); }
const std::vector<std::uint64_t>& CaptureTimes() { return gScreen.captureTimes; }
// An operator's move changes the cursor and tells the listener but is not logged as a system mouse
// action.
void OperatorMovesMouse(platform::Point at) {
  gScreen.cursor = at;
  if (gScreen.mouseListener) {
    MouseListener listener = gScreen.mouseListener;
    listener(false, at);
  }
}

void SetMouseListener(MouseListener listener) { gScreen.mouseListener = std::move(listener); }

// Empties the mouse and capture logs but keeps the image, cursor and listener.
void ClearScreenLogs() {
  gScreen.mouse.clear();
  gScreen.captureTimes.clear();
}
void ResetScreen() { gScreen = Screen{}; }

}  // namespace sim

namespace platform {

// An area wholly on the screen is handed over as the screen image's own rows, as the shared
// image's rows are on X; any other is put together in the capture buffer, black beyond the edges.
bool CaptureScreenRgb(const Rect& area, PixelView& pixels) {
  // Empty areas and areas over kMaxPixels are refused before the screen is built or the capture is
  // logged.
  if (area.width <= 0 || area.height <= 0 || std::int64_t{area.width} * area.height > sim::kMaxPixels) return false;
  const RgbImage& screen = sim::Materialise();
  sim::gScreen.captureTimes.push_back(sim::NowMs());
  const bool whollyOnScreen = area.left >= 0 && area.top >= 0 && std::int64_t{area.left} + area.width <= screen.width &&
                              std::int64_t{area.top} + area.height <= screen.height;
  if (whollyOnScreen) {
    // The view points into the screen image itself with the screen's width as its stride, not into
    // a copy.
    pixels = {area.width, area.height, static_cast<std::size_t>(screen.width),
              screen.pixels.data() + static_cast<std::size_t>(area.top) * static_cast<std::size_t>(screen.width) +
                  static_cast<std::size_t>(area.left)};
    return true;
  }
  RgbImage& image = sim::gScreen.capture;
  image.width = area.width;
  image.height = area.height;
  // Every pixel is reset to 0 first so nothing of an earlier capture shows through the off-screen
  // parts.
  image.pixels.assign(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height), 0);
  // One column range serves every row: an area at left -10 and width 50 on a wide screen gives
  // from 10 and to 50.
  std::int64_t from = std::max<std::int64_t>(0, -std::int64_t{area.left});
  std::int64_t to = std::min<std::int64_t>(area.width, std::int64_t{screen.width} - area.left);
  // The `from < to` test skips every row when the area lies wholly left or right of the screen.
  for (std::int64_t row = 0; row < area.height && from < to; ++row) {
    std::int64_t y = std::int64_t{area.top} + row;
    if (y < 0 || y >= screen.height) continue;
    std::copy_n(&screen.pixels[static_cast<std::size_t>(y * screen.width + area.left + from)], to - from,
                &image.pixels[static_cast<std::size_t>(row * area.width + from)]);
  }
  pixels = ViewOf(image);
  return true;
}

Point CursorPosition() { return sim::gScreen.cursor; }

void SetCursorPosition(Point screenPoint) {
  // The cursor stays on the screen, as the real one does.
  screenPoint.x = std::clamp(screenPoint.x, 0, std::max(ScreenWidth() - 1, 0));
  screenPoint.y = std::clamp(screenPoint.y, 0, std::max(ScreenHeight() - 1, 0));
  sim::gScreen.cursor = screenPoint;
  // The clamped point is logged; (-5, 2000) on a 1920 x 1080 screen logs "move 0,1079".
  sim::LogMouse("move", screenPoint);
}

// A click that a pane catches is still the system's click, but the page under it never sees it.
void LeftClickAtCursor() {
  const Point at = sim::gScreen.cursor;
  // A caught click is logged as "caught click x,y" directly rather than through LogMouse, so the
  // listener never hears of it.
  if (sim::CatchClick(at)) {
    sim::gScreen.mouse.push_back({sim::NowMs(), "caught click " + std::to_string(at.x) + "," + std::to_string(at.y)});
    return;
  }
  sim::LogMouse("click", at);
}

}  // namespace platform
