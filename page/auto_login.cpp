// The automatic login: fills the login form, finds the login button and the channel monitoring
// menu on the screen by picture and clicks them with the mouse, opens the exit page's lanes,
// arms the gate watch and hides the window.
#include "page/auto_login.h"

#include <optional>
#include <string_view>

#include "page/login_pictures.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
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

// Searches every 500 ms, without limit, until the picture shows; the waits keep the menu, the
// tray and the timers working meanwhile. Nothing only when the pane's window is gone (the
// program is ending), where searching could never succeed.
std::optional<platform::Point> SeekPicture(support::TemplateImageLocator& locator, std::string_view picture) {
  const platform::WindowId parking = platform::PaneWindow(platform::Pane::kParking);
  for (;;) {
    platform::DelayWithMessages(kStepMs);
    platform::Point found = FindOnParkingPane(locator, picture);
    if (found.x != -1) return found;
    if (!platform::WindowExists(parking)) return std::nullopt;
  }
}

// Polls the parking page until it shows `text`. Returns false only when the pane's window is
// gone (the program is ending), where polling could never succeed.
bool AwaitPageText(std::string_view text) {
  const platform::WindowId parking = platform::PaneWindow(platform::Pane::kParking);
  while (!SharedDriver().WaitForPageText(parking, text, kTextWaitMs)) {
    if (!platform::WindowExists(parking)) return false;
  }
  return true;
}

// Login button, menu head, menu entry. The locator reports the picture's centre in screen
// coordinates, so the mouse goes exactly there, wherever the window stands.
bool OpenChannelMonitoringByMouse(const LoginPictureSet& pictures, bool win7Pictures) {
  // One locator for the run: its buffers serve every search.
  support::TemplateImageLocator locator;
  const std::optional<platform::Point> login = SeekPicture(locator, pictures.loginButton);
  if (!login || !PressLoginButton(*login)) return false;
  const std::optional<platform::Point> runStatus = SeekPicture(locator, pictures.runStatus);
  if (!runStatus) return false;
  OpenRunStatusMenu(*runStatus, win7Pictures);
  const std::optional<platform::Point> channelMonitor = SeekPicture(locator, pictures.channelMonitor);
  if (!channelMonitor) return false;
  ChooseChannelMonitorEntry(*channelMonitor);
  return true;
}

}  // namespace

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
  MoveMouseTo(platform::kNoWindow, at);
  platform::DelayWithMessages(kStepMs);
  ClickAt(platform::kNoWindow, at);
  platform::DelayWithMessages(kStepMs);
  ClickAt(platform::kNoWindow, at);
  return AwaitPageText("场库平台");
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

void AutoLogin() {
  platform::FocusPane(platform::Pane::kParking);
  BoundDriver driver(platform::Pane::kParking);
  FillLoginForm(*driver);

  const bool win7Pictures = UsesWin7Pictures(support::GetOsName());
  const LoginPictureSet& pictures = win7Pictures ? Win7LoginPictures() : OtherLoginPictures();

  if (platform::ScreenWidth() != kPictureSearchWidth) {
    platform::ShowTimedNotice("填表完成", "当前分辨率不是1920*1080，不支持自动登录\r\n请点击登录按钮登陆系统！", 0, 64);
  } else if (!OpenChannelMonitoringByMouse(pictures, win7Pictures)) {
    return;
  }

  // Start-up turned the minimise button off and kept the window on top for the login.
  platform::SetMinimiseButton(true);
  platform::SetAlwaysOnTop(false);
  if (!AwaitPageText("欢迎您")) return;

  // The channel page's first three check boxes (with the mouse-down its script listens to) and
  // its DIV "14" open both exit lanes.
  for (std::string_view box : {"1", "2", "3"}) {
    driver->CheckOption(box, 0, true);
    platform::DelayWithMessages(kStepMs);
  }
  driver->ClickDiv("14", 0);
  platform::DelayWithMessages(kStepMs);

  platform::SetTimerPeriod(platform::Timer::kGateWatch, kGateWatchPeriodMs);
  platform::DelayWithMessages(kGateWatchPeriodMs);
  // Hidden first, so the minimise request is dropped: the window ends hidden and not minimised
  // (minimised only if it already was).
  platform::HideMainWindow();
  platform::SetPlacement(platform::Placement::kMinimised);
}

}  // namespace page
