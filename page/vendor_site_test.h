// A small stand-in of the vendor's site on the simulated desktop, for the tests of the login:
// the screen shows the program's own pictures (whatever page/login_pictures holds) over the
// parking pane where the vendor's pages would show them, and the site reacts to the mouse as its
// pages do: login button (lit in its hover colour while the cursor is over it), menu head (hovered on Windows 7, clicked elsewhere), menu entry, and
// the channel page the entry leads to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page/login_pictures.h"
#include "platform/browser_pane.h"
#include "platform/screen.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_page.h"
#include "platform/sim/sim_screen.h"
#include "support/template_image_locator.h"

namespace vendor_site {

// The login page: the vendor's name and the form whose second and fifth inputs the login fills.
inline constexpr const char* kLoginPage =
    "<div>北京蓝卡科技股份有限公司</div>"
    "<form><input><input><input><input><input><button>登录</button></form>";
inline constexpr const char* kMainPage = "<div>场库平台</div><div>运行状态</div>";

inline std::string Text(platform::Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

inline bool Inside(const platform::Rect& r, platform::Point p) {
  return p.x >= r.left && p.x < r.left + r.width && p.y >= r.top && p.y < r.top + r.height;
}

class VendorSite {
 public:
  // `channelPage` is what the menu entry opens; `osName` chooses the pictures and whether the
  // menu head opens on hover.
  VendorSite(std::string_view osName, std::string channelPage)
      : pictures_(page::LoginPicturesFor(osName)),
        hoverOpens_(osName == "Windows 7"),
        channelPage_(std::move(channelPage)) {
    sim::SetMouseListener([this](bool click, platform::Point at) { OnMouse(click, at); });
  }
  ~VendorSite() { sim::SetMouseListener(nullptr); }
  VendorSite(const VendorSite&) = delete;
  VendorSite& operator=(const VendorSite&) = delete;

  // Puts the login button on the screen; called once the window stands where it will stay.
  void ShowLoginPage() {
    stage_ = Stage::kLogin;
    ClearPane();
    login = Draw(pictures_.loginButton, 700, 420);
    loginLit_ = false;
    LightLoginButton(Inside(login, platform::CursorPosition()));
  }
  // The vendor ends the session: the parking pane goes back to the login page.
  void EndSession() {
    Log("session ended");
    sim::ShowPage(platform::Pane::kParking, kLoginPage);
    ShowLoginPage();
  }
  // From now on the session ends this long after every login has reached the channel page.
  void EndSessionsAfterLogin(std::uint64_t ms) { endSessionAfterMs_ = ms; }
  void SetChannelPage(std::string html) { channelPage_ = std::move(html); }
  // The operator logs in by hand and opens the channel page.
  void LogInByHand() {
    Log("login by hand");
    stage_ = Stage::kChannel;
    sim::ShowPage(platform::Pane::kParking, channelPage_);
    ClearPane();
  }
  bool OnChannelPage() const { return stage_ == Stage::kChannel; }
  // While on, a click on the login button fails as with a wrong password: the login page again.
  void RefuseLogins(bool refuse) { refuseLogins_ = refuse; }

  platform::Rect login, runStatus, channelMonitor;
  std::vector<std::string> events;  // what the site saw happen, in order
  int logins = 0;         // logins that went through
  int refusedLogins = 0;  // clicks on the login button while logins were refused

 private:
  platform::Rect Draw(std::string_view bmp, int clientLeft, int clientTop) {
    platform::RgbImage picture;
    EXPECT_TRUE(support::DecodeBmp(bmp, picture));
    const platform::Rect client = platform::ClientAreaOnScreen(platform::PaneWindow(platform::Pane::kParking));
    sim::DrawOnScreen(client.left + clientLeft, client.top + clientTop, picture);
    return {client.left + clientLeft, client.top + clientTop, picture.width, picture.height};
  }
  void ClearPane() {
    sim::FillScreenRect(platform::ClientAreaOnScreen(platform::PaneWindow(platform::Pane::kParking)), {255, 255, 255});
  }
  void Log(const std::string& what) { events.push_back(what); }

  // The button drawn as the page shows it: in its own colours, or inverted under the cursor.
  void LightLoginButton(bool lit) {
    if (lit == loginLit_) return;
    loginLit_ = lit;
    platform::RgbImage picture;
    EXPECT_TRUE(support::DecodeBmp(pictures_.loginButton, picture));
    if (lit) {
      for (auto& pixel : picture.pixels) pixel ^= 0xFFFFFFu;
    }
    sim::DrawOnScreen(login.left, login.top, picture);
  }

  void OnMouse(bool click, platform::Point at) {
    if (stage_ == Stage::kLogin) LightLoginButton(Inside(login, at));
    if (stage_ == Stage::kLogin && click && Inside(login, at) && refuseLogins_) {
      Log("login refused");
      ++refusedLogins;
      // The page answers after a second: the login's second click lands on the form already sent.
      stage_ = Stage::kRefused;
      sim::After(1'000, [this] {
        sim::ShowPage(platform::Pane::kParking, kLoginPage);
        ShowLoginPage();
      });
    } else if (stage_ == Stage::kLogin && click && Inside(login, at)) {
      Log("login clicked");
      ++logins;
      stage_ = Stage::kMain;
      sim::After(300, [this] {
        sim::ShowPage(platform::Pane::kParking, kMainPage);
        ClearPane();
        runStatus = Draw(pictures_.runStatus, 300, 8);
      });
    } else if (stage_ == Stage::kMain && Inside(runStatus, at) && (click || hoverOpens_)) {
      Log(click ? "menu head clicked" : "menu head hovered");
      stage_ = Stage::kMenuOpen;
      channelMonitor = Draw(pictures_.channelMonitor, 305, 8 + runStatus.height + 2);
    } else if (stage_ == Stage::kMenuOpen && click && Inside(channelMonitor, at)) {
      Log("menu entry clicked");
      stage_ = Stage::kChannel;
      sim::After(300, [this] {
        sim::ShowPage(platform::Pane::kParking, channelPage_);
        ClearPane();
        if (endSessionAfterMs_ > 0) sim::After(endSessionAfterMs_, [this] { EndSession(); });
      });
    } else if (click) {
      Log("click on nothing at " + Text(at));
    }
  }

  enum class Stage { kLogin, kRefused, kMain, kMenuOpen, kChannel };
  Stage stage_ = Stage::kLogin;
  const page::LoginPictureSet& pictures_;
  bool hoverOpens_;
  std::string channelPage_;
  std::uint64_t endSessionAfterMs_ = 0;
  bool refuseLogins_ = false;
  bool loginLit_ = false;
};

}  // namespace vendor_site
