// The automatic login, at start-up and again when the vendor ended the session: fills the login
// form, finds the login button and the channel monitoring menu on the screen by picture and
// clicks them with the mouse, opens the exit page's lanes, arms the gate watch, hides the window.
#include "page/auto_login.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "page/login_pictures.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/screen.h"
#include "support/os_name.h"
#include "support/site_file.h"
#include "support/template_image_locator.h"

namespace page {

namespace {

constexpr int kStepMs = 500;
constexpr int kTextWaitMs = 500;
constexpr int kGateWatchPeriodMs = 10000;
constexpr int kPictureSearchWidth = 1920;  // the pictures are captures of this screen

// The cursor goes to `point` relative to the client area of `window`, or to the screen point
// itself when no window is given.
void MoveMouseTo(platform::WindowId window, platform::Point point) {
  platform::Rect client = window == platform::kNoWindow ? platform::Rect{} : platform::ClientAreaOnScreen(window);
  platform::SetCursorPosition({client.left + point.x, client.top + point.y});
}

// A left click at the point, the cursor put back where the operator had it.
void ClickAt(platform::WindowId window, platform::Point point) {
  platform::Point operatorCursor = platform::CursorPosition();
  MoveMouseTo(window, point);
  platform::LeftClickAtCursor();
  platform::SetCursorPosition(operatorCursor);
}

bool Inside(const platform::Rect& r, platform::Point p) {
  return p.x >= r.left && p.x < r.left + r.width && p.y >= r.top && p.y < r.top + r.height;
}

// When a wait that began now gives up; never for a run without limits.
std::uint64_t WaitDeadline(const LoginRun& run) {
  if (run.waitLimitMs <= 0) return std::numeric_limits<std::uint64_t>::max();
  return platform::MonotonicMilliseconds() + static_cast<std::uint64_t>(run.waitLimitMs);
}

// Searches every 500 ms until the picture shows or the run's limit is reached; the waits keep
// the menu, the tray and the timers working meanwhile. Nothing also when the pane's window is
// gone (the program is ending), where searching could never succeed.
std::optional<platform::Point> SeekPicture(support::TemplateImageLocator& locator, std::string_view picture,
                                           const LoginRun& run, LoginOutcome& failure) {
  const platform::WindowId parking = platform::PaneWindow(platform::Pane::kParking);
  const std::uint64_t deadline = WaitDeadline(run);
  for (;;) {
    platform::DelayWithMessages(kStepMs);
    platform::Point found = FindOnParkingPane(locator, picture);
    if (found.x != -1) return found;
    if (!platform::WindowExists(parking)) {
      failure = LoginOutcome::kWindowGone;
      return std::nullopt;
    }
    if (platform::MonotonicMilliseconds() >= deadline) {
      failure = LoginOutcome::kGaveUp;
      return std::nullopt;
    }
  }
}

// Polls the parking page until it shows `text`: kDone, or why it stopped.
LoginOutcome AwaitPageText(std::string_view text, const LoginRun& run) {
  const platform::WindowId parking = platform::PaneWindow(platform::Pane::kParking);
  const std::uint64_t deadline = WaitDeadline(run);
  while (!SharedDriver().WaitForPageText(parking, text, kTextWaitMs)) {
    if (!platform::WindowExists(parking)) return LoginOutcome::kWindowGone;
    if (platform::MonotonicMilliseconds() >= deadline) return LoginOutcome::kGaveUp;
  }
  return LoginOutcome::kDone;
}

// The login button at the screen point `at`: hovered, then clicked twice.
void ClickLoginButton(platform::Point at) {
  MoveMouseTo(platform::kNoWindow, at);
  platform::DelayWithMessages(kStepMs);
  ClickAt(platform::kNoWindow, at);
  platform::DelayWithMessages(kStepMs);
  ClickAt(platform::kNoWindow, at);
}

// Login button, menu head, menu entry. The locator reports the picture's centre in screen
// coordinates, so the mouse goes exactly there, wherever the window stands.
LoginOutcome OpenChannelMonitoringByMouse(const LoginPictureSet& pictures, bool win7Pictures, const LoginRun& run) {
  // One locator for the run: its buffers serve every search.
  support::TemplateImageLocator locator;
  LoginOutcome failure = LoginOutcome::kGaveUp;
  // The pictures were cut with the cursor off the pane. A cursor over the login button (where a
  // failed login leaves it, the page coming back under it) lights the button up in its hover
  // colour, and no search would find it until the cursor moved.
  if (Inside(platform::ClientAreaOnScreen(platform::PaneWindow(platform::Pane::kParking)), platform::CursorPosition())) {
    platform::SetCursorPosition(PointOffParkingPane());
  }
  const std::optional<platform::Point> login = SeekPicture(locator, pictures.loginButton, run, failure);
  if (!login) return failure;
  ClickLoginButton(*login);
  if (LoginOutcome logged = AwaitPageText("场库平台", run); logged != LoginOutcome::kDone) return logged;
  const std::optional<platform::Point> runStatus = SeekPicture(locator, pictures.runStatus, run, failure);
  if (!runStatus) return failure;
  OpenRunStatusMenu(*runStatus, win7Pictures);
  const std::optional<platform::Point> channelMonitor = SeekPicture(locator, pictures.channelMonitor, run, failure);
  if (!channelMonitor) return failure;
  ChooseChannelMonitorEntry(*channelMonitor);
  return LoginOutcome::kDone;
}

}  // namespace

platform::Point PointOffParkingPane() {
  const platform::Rect pane = platform::ClientAreaOnScreen(platform::PaneWindow(platform::Pane::kParking));
  return {pane.left + pane.width / 2, pane.top > 0 ? pane.top - 1 : 0};
}

platform::Point FindOnParkingPane(support::TemplateImageLocator& locator, std::string_view picture) {
  support::SearchArea wholeClientArea;
  return locator.FindPicture(platform::PaneWindow(platform::Pane::kParking), picture, wholeClientArea);
}

void FillLoginForm(PageDriver& driver) {
  // The login page's second and fifth text inputs without name, id or title: user and password.
  driver.FocusTextBox("", 1);
  platform::DelayWithMessages(kStepMs);
  driver.SetTextBoxValue("", support::CurrentSite().user, 1);
  platform::DelayWithMessages(kStepMs);
  driver.FocusTextBox("", 4);
  platform::DelayWithMessages(kStepMs);
  driver.SetTextBoxValue("", support::CurrentSite().password, 4);
  platform::DelayWithMessages(kStepMs);
}

bool PressLoginButton(platform::Point at) {
  ClickLoginButton(at);
  return AwaitPageText("场库平台", LoginRun{}) == LoginOutcome::kDone;
}

void OpenRunStatusMenu(platform::Point at, bool win7Pictures) {
  // On Windows 7 the menu head opens on hover; elsewhere it takes two clicks.
  MoveMouseTo(platform::kNoWindow, at);
  platform::DelayWithMessages(kStepMs);
  if (win7Pictures) return;
  ClickAt(platform::kNoWindow, at);
  platform::DelayWithMessages(kStepMs);
  ClickAt(platform::kNoWindow, at);
}

void ChooseChannelMonitorEntry(platform::Point at) {
  MoveMouseTo(platform::kNoWindow, at);
  platform::DelayWithMessages(kStepMs);
  ClickAt(platform::kNoWindow, at);
  platform::DelayWithMessages(kStepMs);
}

void LayOutWindowForLogin() {
  platform::ShowMainWindow();
  platform::SetAlwaysOnTop(true);
  platform::SetMinimiseButton(false);
}

bool LoginSearchesPictures() { return platform::ScreenWidth() == kPictureSearchWidth; }

LoginOutcome LogIn(const LoginRun& run) {
  platform::FocusPane(platform::Pane::kParking);
  BoundDriver driver(platform::Pane::kParking);
  FillLoginForm(*driver);

  const bool win7Pictures = UsesWin7Pictures(support::GetOsName());
  const LoginPictureSet& pictures = win7Pictures ? Win7LoginPictures() : OtherLoginPictures();

  if (!LoginSearchesPictures()) {
    platform::ShowTimedNotice("填表完成", "当前分辨率不是1920*1080，不支持自动登录\r\n请点击登录按钮登陆系统！", 0, 64);
  } else if (LoginOutcome opened = OpenChannelMonitoringByMouse(pictures, win7Pictures, run);
             opened != LoginOutcome::kDone) {
    return opened;
  }

  // The window was laid out for the login with its minimise button off and on top.
  platform::SetMinimiseButton(true);
  platform::SetAlwaysOnTop(false);
  if (LoginOutcome welcomed = AwaitPageText(support::CurrentSite().welcomeText, run); welcomed != LoginOutcome::kDone) return welcomed;

  // The channel page's first three check boxes (with the mouse-down its script listens to) and
  // its DIV "14" open both exit lanes.
  for (std::string_view box : {"1", "2", "3"}) {
    driver->CheckOption(box, 0, true);
    platform::DelayWithMessages(kStepMs);
  }
  driver->ClickDiv("14", 0);
  platform::DelayWithMessages(kStepMs);

  if (run.armGateWatch) platform::SetTimerPeriod(platform::Timer::kGateWatch, kGateWatchPeriodMs);
  platform::DelayWithMessages(kGateWatchPeriodMs);
  // Hidden first, so the minimise request is dropped: the window ends hidden and not minimised
  // (minimised only if it already was).
  platform::HideMainWindow();
  platform::SetPlacement(platform::Placement::kMinimised);
  return LoginOutcome::kDone;
}

void AutoLogin() { LogIn({.waitLimitMs = 0, .armGateWatch = true}); }

}  // namespace page
