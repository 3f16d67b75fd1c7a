// The automatic login run once at start-up: fills the login form, finds the login button and
// the channel monitoring menu on the screen by picture, opens the exit page, arms the monitor.
#pragma once

#include <string_view>

#include "page/page_driver.h"
#include "platform/desktop.h"
#include "support/template_image_locator.h"

namespace page {

void AutoLogin();

// The text by which the vendor's login page is known.
inline constexpr const char* kVendorLoginPageText = "北京蓝卡科技股份有限公司";

// The login's steps one by one, for the picture taking at the booth, which must do exactly what
// the login will do.

// Types the site's user name and password into the login form, pausing between the steps.
void FillLoginForm(PageDriver& driver);
// The centre of `picture` on the screen over the parking pane's whole client area, in screen
// coordinates; x = -1 when it is not there.
platform::Point FindOnParkingPane(support::TemplateImageLocator& locator, std::string_view picture);
// Clicks the login button at the screen point `at` twice and waits for the main page
// ("场库平台"). False only when the pane's window is gone (the program is ending).
bool PressLoginButton(platform::Point at);
// The menu head 运行状态 at `at`: hovered, and clicked twice unless the Windows 7 set is in
// use (its menu opens on hover). The cursor ends on `at`, keeping a hover menu open.
void OpenRunStatusMenu(platform::Point at, bool win7Pictures);
// The menu entry 通道监控 at `at`: hovered, then clicked.
void ChooseChannelMonitorEntry(platform::Point at);

}  // namespace page
