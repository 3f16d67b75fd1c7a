// Test control of the sim's screen and mouse: the image the screen shows (what a capture
// reads) and a log of the mouse moves and clicks the system made.
//
// Until a test draws, the screen shows one colour (white unless set) over the sim's screen size
// (sim::SetScreen). Drawing first fixes the image at the screen size of that moment;
// SetScreenImage sets an image of any size. Captured parts outside the image read as black.
// A capture of an area wholly on the screen hands over the screen image's own rows: they show
// later drawing too, so they are read before the screen changes (as the picture search does).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/screen.h"

namespace sim {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The whole screen in one colour, at the screen size of the moment of the next capture or draw.
void FillScreen(Colour colour);
// Any size, top row first (as platform::RgbImage is).
void SetScreenImage(platform::RgbImage image);
// Paints a rectangle of the screen (parts outside the image are left out).
void FillScreenRect(const platform::Rect& rect, Colour colour);
// Copies `picture` onto the screen with its top-left pixel at (left, top), screen coordinates.
void DrawOnScreen(int left, int top, const platform::RgbImage& picture);
// The screen image as it is now.
const platform::RgbImage& ScreenImage();

// Mouse actions in order, in screen coordinates: "move 120,340", "click 120,340", and
// "caught click 120,340" for a click a pane caught (sim::CatchClick), which the page never saw.
struct MouseAction {
  std::uint64_t atMs = 0;  // virtual time
  std::string text;
};
const std::vector<MouseAction>& MouseActions();
std::vector<std::string> MouseActionTexts();
// Captures taken so far (platform::CaptureScreenRgb calls that delivered pixels).
int CaptureCount();
// The virtual time of each of those captures, in order.
const std::vector<std::uint64_t>& CaptureTimes();

// Lets a test play what lies under the mouse (a button that reacts to a click, a menu that
// opens on hover): `listener` runs after every move and click the system makes, with the screen
// point, inside the system's mouse call. Schedule the page's reaction (sim::After) rather than
// waiting in it. An empty listener removes it.
using MouseListener = std::function<void(bool click, platform::Point at)>;
void SetMouseListener(MouseListener listener);

// The operator's hand puts the cursor at `at`: not one of the system's mouse actions (nothing is
// logged), but the mouse listener sees it as a move.
void OperatorMovesMouse(platform::Point at);

// Drops the mouse actions and capture times logged so far, keeping their storage for reuse
// (sim::ForgetHistory calls it).
void ClearScreenLogs();

// A white screen, the cursor at (0, 0), empty logs, no mouse listener. sim::ResetDesktop calls it.
void ResetScreen();

}  // namespace sim
