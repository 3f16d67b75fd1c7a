// The automatic login: run at start-up, and run again by the gate watch when the vendor has
// ended the session. Fills the login form, finds the login button and the channel monitoring
// menu on the screen by picture, opens the exit page.
#pragma once

#include <string_view>

#include "page/page_driver.h"
#include "platform/desktop.h"
#include "support/template_image_locator.h"

namespace page {

// How one run of the login goes. At start-up every wait for a picture or a page text lasts as
// long as it takes (the operator sees the window and nothing else is watched yet); run again by
// the watch, each wait has a limit, so that a page that never comes cannot hold it for good.
struct LoginRun {
  int waitLimitMs = 0;        // for each wait; 0 waits without limit
  bool armGateWatch = true;   // give GateWatchTimer its period once the exit page is set up
};

enum class LoginOutcome {
  kDone,        // the exit page was set up and the window hidden
  kGaveUp,      // a wait reached its limit; the window is left as it was then
  kWindowGone,  // the parking pane's window is gone: the program is ending
};

// Shows the window and keeps it in front and not minimisable while the login works with the
// screen: the picture search reads what the screen shows over the parking pane.
void LayOutWindowForLogin();

// True when the login finds the button and the menu by picture (the pictures are captures of a
// screen this wide); on other screens it asks the operator to log in by hand.
bool LoginSearchesPictures();

// The login sequence on the window laid out for it.
LoginOutcome LogIn(const LoginRun& run);

// The login at start-up: without limits, arming the watch.
void AutoLogin();

// The login's steps one by one, for the picture taking at the booth, which must do exactly what
// the login will do.

// Types the site's user name and password into the login form, pausing between the steps.
void FillLoginForm(PageDriver& driver);
// The centre of `picture` on the screen over the parking pane's whole client area, in screen
// coordinates; x = -1 when it is not there.
platform::Point FindOnParkingPane(support::TemplateImageLocator& locator, std::string_view picture);
// Where the cursor rests while the login button's picture is searched for (and was cut): just
// above the parking pane's client area, in the menu bar, which has no hover colours.
platform::Point PointOffParkingPane();
// Clicks the login button at the screen point `at` twice and waits for the main page
// ("场库平台"). False only when the pane's window is gone (the program is ending).
bool PressLoginButton(platform::Point at);
// The menu head 运行状态 at `at`: hovered, and clicked twice unless the Windows 7 set is in
// use (its menu opens on hover). The cursor ends on `at`, keeping a hover menu open.
void OpenRunStatusMenu(platform::Point at, bool win7Pictures);
// The menu entry 通道监控 at `at`: hovered, then clicked.
void ChooseChannelMonitorEntry(platform::Point at);

}  // namespace page
