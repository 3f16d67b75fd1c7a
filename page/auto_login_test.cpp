// The automatic login on the simulated desktop, from the program's entry: the form, the
// login button and the menu found by picture and clicked, the channel page, the armed watch.
//
// The screen shows the program's own pictures (whatever page/login_pictures holds), drawn over
// the parking pane where the vendor's pages would show them; a small stand-in of the vendor's
// site reacts to the mouse as its pages do.
#include "page/auto_login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "design/menu_items.h"
#include "page/browser_panes.h"
#include "page/login_pictures.h"
#include "page/vendor_site_test.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/screen.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_page.h"
#include "platform/sim/sim_process.h"
#include "platform/sim/sim_reset.h"
#include "platform/sim/sim_screen.h"
#include "support/build_configuration.h"
#include "support/template_image_locator.h"

namespace {

using platform::Pane;
using platform::Point;
using platform::Rect;

using vendor_site::kLoginPage;
using vendor_site::Text;
using vendor_site::VendorSite;

// "欢迎您", four check boxes, and DIVs up to the 16th (ids c2..c16; the first holds the text).
std::string ChannelPage() {
  std::string html = "<div id=\"w\">欢迎您</div>";
  for (int i = 1; i <= 4; ++i) html += "<input type=\"checkbox\" id=\"k" + std::to_string(i) + "\">";
  for (int i = 2; i <= 16; ++i) html += "<div id=\"c" + std::to_string(i) + "\">x</div>";
  return html;
}

const char* const kWindows7 = "Windows 7";
const char* const kWindows10 = "Windows 10";

void RunOn(const char* osName) {
  sim::OsVersion version;
  version.inputs.known = true;
  version.inputs.productType = 1;  // a workstation
  if (std::string(osName) == kWindows7) {
    version.inputs.major = 6, version.inputs.minor = 1, version.productKind = 1;
  } else {
    version.inputs.major = 10, version.inputs.minor = 0, version.productKind = 48;
  }
  sim::SetOsVersion(version);
}

// The point the locator calls the centre of a picture shown at `r`: half the width from the
// left column, half the height up from the bottom row.
Point CentreOf(const Rect& r) { return {r.left + r.width / 2, r.top + r.height - 1 - r.height / 2}; }

std::vector<std::string> Clicks() {
  std::vector<std::string> clicks;
  for (const auto& text : sim::MouseActionTexts()) {
    if (text.rfind("click ", 0) == 0) clicks.push_back(text.substr(6));
  }
  return clicks;
}

std::vector<std::string> ParkingActions() {
  std::vector<std::string> actions;
  for (const auto& text : sim::PageActionTexts()) {
    if (text.rfind("parking: ", 0) == 0) actions.push_back(text.substr(9));
  }
  return actions;
}

class AutoLoginScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetAll();
    sim::SetHttpAnswer(std::string(config::kProbeSite) + "/", {"<html>" + config::ProbeMarker() + "</html>"});
    sim::ServePage(page::ParkingAddress(page::Network::kIntranet, "/webpark/"), kLoginPage);
  }

  static int RunUntil(std::uint64_t endMs) {
    sim::EndRunAt(endMs);
    return app::RunProgram();
  }

  // The state the login leaves the window and the watch in.
  static void ExpectArmedAndHidden() {
    EXPECT_EQ(sim::TimerPeriodOf(platform::Timer::kGateWatch), 10000);
    EXPECT_TRUE(sim::Window().created);
    EXPECT_FALSE(sim::Window().visible);
    EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal) << "hidden, not minimised";
    EXPECT_TRUE(sim::Window().minimiseButton);
    EXPECT_FALSE(sim::Window().alwaysOnTop);
  }
};

// At 1920 the pictures are searched and clicked: the login button twice, the menu head hovered
// on Windows 7 and clicked twice elsewhere, the entry once; the clicks land on the centres the
// locator reports, wherever the window stands.
TEST_F(AutoLoginScenario, LogsInThroughThePicturesAndArmsTheWatch) {
  struct Case {
    const char* os;
    bool windowMoved;  // the operator drags the window before the login page shows
  };
  const Case cases[] = {{kWindows7, false}, {kWindows10, false}, {kWindows10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.os) + (c.windowMoved ? ", window moved" : ", window as designed"));
    SetUp();
    RunOn(c.os);
    VendorSite site(c.os, ChannelPage());
    Rect client;
    sim::At(100, [&] {
      if (c.windowMoved) platform::MoveMainWindow({0, 0, sim::Window().rect.width, sim::Window().rect.height});
      client = platform::ClientAreaOnScreen(platform::PaneWindow(Pane::kParking));
      site.ShowLoginPage();
    });
    // Polled every 100 ms: when the watch was armed and when the window went.
    std::uint64_t armedAt = 0, hiddenAt = 0;
    std::function<void()> poll = [&] {
      if (armedAt == 0 && sim::TimerPeriodOf(platform::Timer::kGateWatch) != 0) armedAt = sim::NowMs();
      if (armedAt != 0 && hiddenAt == 0 && !sim::Window().visible) hiddenAt = sim::NowMs();
      sim::After(100, poll);
    };
    sim::At(100, poll);
    EXPECT_EQ(RunUntil(60'000), sim::kStillRunning);

    // The window's client area is not at the one place where adding it and subtracting 110
    // would have hit the picture.
    EXPECT_FALSE(client.left == 0 && client.top == 110);

    const std::string login = Text(CentreOf(site.login));
    const std::string runStatus = Text(CentreOf(site.runStatus));
    const std::string entry = Text(CentreOf(site.channelMonitor));
    // The second click of a pair lands where the picture was, on the page that replaced it.
    if (std::string(c.os) == kWindows7) {
      EXPECT_EQ(Clicks(), (std::vector<std::string>{login, login, entry}));
      EXPECT_EQ(site.events, (std::vector<std::string>{"login clicked", "click on nothing at " + login,
                                                       "menu head hovered", "menu entry clicked"}));
    } else {
      EXPECT_EQ(Clicks(), (std::vector<std::string>{login, login, runStatus, runStatus, entry}));
      EXPECT_EQ(site.events, (std::vector<std::string>{"login clicked", "click on nothing at " + login,
                                                       "menu head clicked", "click on nothing at " + runStatus,
                                                       "menu entry clicked"}));
    }
    // Each click puts the cursor back where it was: after the mouse was moved onto the point.
    const std::vector<std::string> moves = sim::MouseActionTexts();
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(moves[0], "move " + login);
    EXPECT_EQ(moves[1], "move " + login);
    EXPECT_EQ(moves[2], "click " + login);

    // The form, the channel page's boxes with their mouse-down, DIV 14.
    EXPECT_EQ(ParkingActions(), (std::vector<std::string>{
                                    "focus input(2)", "write input(2) = admin", "focus input(5)",
                                    "write input(5) = 305127", "tick input#k1", "fire input#k1 onmousedown",
                                    "tick input#k2", "fire input#k2 onmousedown", "tick input#k3",
                                    "fire input#k3 onmousedown", "click div#c14"}));
    ExpectArmedAndHidden();
    // The watch is armed 500 ms after DIV 14, and the window hidden 10 s after that.
    std::uint64_t div14At = 0;
    for (const auto& action : sim::PageActions()) {
      if (action.text == "parking: click div#c14") div14At = action.atMs;
    }
    EXPECT_GT(div14At, 0u);
    EXPECT_GT(armedAt, div14At + 500 - 1);
    EXPECT_LE(armedAt, div14At + 500 + 100);
    EXPECT_EQ(hiddenAt - armedAt, 10'000u);
    const auto& log = sim::WindowLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "hide"), log.end());
  }
}

// A picture that never shows keeps the login at its search, every 500 ms without end; the menu
// works meanwhile and the watch stays unarmed.
TEST_F(AutoLoginScenario, KeepsSearchingEvery500msWhileThePictureNeverShows) {
  RunOn(kWindows10);
  std::string captionBefore, captionAfter;
  sim::At(20'000, [&] {
    captionBefore = sim::Caption(design::kCommandAutomaticHandling);
    sim::ChooseMenu(design::kCommandAutomaticHandling);
    captionAfter = sim::Caption(design::kCommandAutomaticHandling);
  });
  EXPECT_EQ(RunUntil(45'000), sim::kStillRunning);

  const auto& times = sim::CaptureTimes();
  ASSERT_GT(times.size(), 80u);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 500u) << "capture " << i;
  EXPECT_GE(times.back(), 44'500u);
  EXPECT_NE(captionAfter, captionBefore) << "the menu command ran during the search";
  EXPECT_TRUE(Clicks().empty());
  EXPECT_EQ(sim::TimerPeriodOf(platform::Timer::kGateWatch), 0);
  EXPECT_TRUE(sim::Window().visible);
}

// Below 1920 the form is filled and the operator is asked to log in; nothing is searched, and
// the login carries on once the channel page shows.
TEST_F(AutoLoginScenario, OnANarrowScreenAsksTheOperatorAndWaitsForTheWelcome) {
  RunOn(kWindows10);
  sim::SetScreen(1366, 768);
  bool buttonDuringNotice = true, onTopDuringNotice = false;
  sim::At(9'999, [&] {
    buttonDuringNotice = sim::Window().minimiseButton;
    onTopDuringNotice = sim::Window().alwaysOnTop;
  });
  sim::At(10'000, [] { sim::AnswerNotice(); });
  bool buttonAfterNotice = false;
  int periodBeforeWelcome = -1;
  sim::At(14'999, [&] {
    buttonAfterNotice = sim::Window().minimiseButton;
    periodBeforeWelcome = sim::TimerPeriodOf(platform::Timer::kGateWatch);
  });
  sim::At(15'000, [] { sim::ShowPage(Pane::kParking, ChannelPage()); });
  EXPECT_EQ(RunUntil(40'000), sim::kStillRunning);

  ASSERT_EQ(sim::Notices().size(), 1u);
  const sim::Notice& notice = sim::Notices()[0];
  EXPECT_EQ(notice.title, "填表完成");
  EXPECT_EQ(notice.text, "当前分辨率不是1920*1080，不支持自动登录\r\n请点击登录按钮登陆系统！");
  EXPECT_EQ(notice.timeoutMs, 0);
  EXPECT_EQ(notice.style, 64);
  EXPECT_TRUE(notice.answered);
  EXPECT_EQ(notice.closedAt, 10'000u);

  EXPECT_EQ(sim::CaptureCount(), 0);
  EXPECT_TRUE(sim::MouseActions().empty());
  EXPECT_FALSE(buttonDuringNotice);
  EXPECT_TRUE(onTopDuringNotice);
  EXPECT_TRUE(buttonAfterNotice);
  EXPECT_EQ(periodBeforeWelcome, 0);

  const auto actions = ParkingActions();
  ASSERT_EQ(actions.size(), 11u);
  EXPECT_EQ(actions[1], "write input(2) = admin");
  EXPECT_EQ(actions[3], "write input(5) = 305127");
  EXPECT_EQ(actions[10], "click div#c14");
  for (const auto& action : sim::PageActions()) {
    if (action.text.find("tick") != std::string::npos || action.text.find("div") != std::string::npos) {
      EXPECT_GE(action.atMs, 15'000u) << action.text;
    }
  }
  ExpectArmedAndHidden();
}

// The camera page completes while the login waits between its form steps (as when the camera
// pane finishes loading after the parking pane); its own login runs inside that wait. The
// login form is still filled on the parking page, and nothing of it reaches the camera page.
TEST_F(AutoLoginScenario, FillsTheParkingFormWhileTheCameraPageLogsInDuringItsWaits) {
  RunOn(kWindows10);
  sim::SetScreen(1366, 768);
  sim::ServePage(page::CameraAddress(""),
                 "<form><input name=\"username\"><input><input><input><input type=\"button\" id=\"login\"></form>");
  std::function<void()> poll = [&poll] {
    const auto actions = ParkingActions();
    if (!actions.empty() && actions[0] == "focus input(2)") {
      platform::Navigate(Pane::kCamera, page::CameraAddress(""));
    } else {
      sim::After(100, poll);
    }
  };
  sim::At(100, poll);
  sim::At(10'000, [] { sim::AnswerNotice(); });
  sim::At(15'000, [] { sim::ShowPage(Pane::kParking, ChannelPage()); });
  EXPECT_EQ(RunUntil(40'000), sim::kStillRunning);

  const auto parking = ParkingActions();
  ASSERT_EQ(parking.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(parking.begin(), parking.begin() + 4),
            (std::vector<std::string>{"focus input(2)", "write input(2) = admin", "focus input(5)",
                                      "write input(5) = 305127"}));
  std::vector<std::string> camera;
  for (const auto& text : sim::PageActionTexts()) {
    if (text.rfind("camera: ", 0) == 0) camera.push_back(text.substr(8));
  }
  EXPECT_EQ(camera, (std::vector<std::string>{"focus input[name=username]", "write input[name=username] = admin",
                                              "focus input(3)", "write input(3) = k9063842", "click input#login"}));
  ExpectArmedAndHidden();
}

}  // namespace
