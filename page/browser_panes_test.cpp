// The browser panes' events on the simulated desktop: new-window requests redirected into the
// parking pane, the camera page login on every completed camera document, right clicks kept
// from both panes' pages.
#include "page/browser_panes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell_scenario_test.h"
#include "design/menu_items.h"
#include "platform/browser_pane.h"
#include "support/site_file.h"

namespace page {
namespace {

using platform::Pane;

class BrowserPanesTest : public ::testing::Test {
 protected:
  void SetUp() override { scenario::ResetMachine(); }
};

std::vector<std::string> CameraActionsAt(std::uint64_t from, std::uint64_t to) {
  std::vector<std::string> texts;
  for (const auto& action : sim::PageActions()) {
    if (action.atMs >= from && action.atMs < to && action.text.rfind("camera: ", 0) == 0) {
      texts.push_back(std::to_string(action.atMs - from) + " " + action.text);
    }
  }
  return texts;
}

TEST_F(BrowserPanesTest, NewWindowsOfTheParkingPaneStayInIt) {
  const std::string requested = "http://127.0.0.1:8480/webpark/report/export.xls";
  const std::string intranetChoice = ParkingAddress(Network::kIntranet, "/webpark/view/inandoutpark/choiceinandout2.jsp");
  const std::string extranetChoice = ParkingAddress(Network::kExtranet, "/webpark/view/inandoutpark/choiceinandout2.jsp");
  struct Case {
    const char* name;
    const char* networkType;  // written to rez.ini just before the request
    bool downloadsOn;
    std::string expected;
  } cases[] = {
      {"intranet, downloads off", "内网", false, intranetChoice},
      {"extranet, downloads off", "外网", false, extranetChoice},
      {"intranet, downloads on", "内网", true, requested},
      {"extranet, downloads on", "外网", true, requested},
      {"network type missing, downloads off", nullptr, false, intranetChoice},
      {"network type 外网1, downloads off", "外网1", false, intranetChoice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::SetConnectivity(false);  // start-up waits; nothing else navigates the panes
    bool cancelled = false;
    if (c.downloadsOn) sim::At(2000, [] { sim::ChooseMenu(design::kCommandFileDownload); });
    sim::At(3000, [&] {
      // The file is read at every request, not only at start.
      sim::PutFile(scenario::kSettingsPath,
                   c.networkType ? std::string("[配置]\r\n网络类型=") + c.networkType + "\r\n" : "[配置]\r\n", 2);
      cancelled = sim::RequestNewWindow(Pane::kParking, requested);
    });

    scenario::RunProgramUntil(4000);

    EXPECT_TRUE(cancelled);  // no browser window of its own ever opens
    EXPECT_EQ(sim::PaneOf(Pane::kParking).navigations, std::vector<std::string>{c.expected});
    EXPECT_TRUE(sim::PaneOf(Pane::kCamera).navigations.empty());
  }
}

TEST_F(BrowserPanesTest, NewWindowsOfTheCameraPaneAreLeftToTheBrowser) {
  sim::SetConnectivity(false);
  bool cancelled = true;
  sim::At(3000, [&] { cancelled = sim::RequestNewWindow(Pane::kCamera, "http://127.0.0.1:8481/help.htm"); });
  scenario::RunProgramUntil(4000);
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(sim::NavigationLog().empty());
}

// The camera's page: the user name box, three unnamed text boxes, a login button (the first
// button of the page), thirteen more buttons and 161 DIVs.
std::string CameraPageHtml() {
  std::string html = "<form><input name=\"username\"><input><input type=\"text\"><input>"
                     "<input type=\"button\" id=\"login\" value=\"登录\">";
  for (int i = 1; i <= 13; ++i) html += "<button>b" + std::to_string(i) + "</button>";
  html += "</form>";
  for (int i = 1; i <= 161; ++i) html += "<div>d</div>";
  return html;
}

TEST_F(BrowserPanesTest, CameraLoginRunsOnEveryCompletedCameraDocument) {
  // Intranet with the camera page chosen: start-up loads it (complete at 1.2 s); the camera
  // page reloads itself at 10 s (complete at 10.2 s).
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n自动监控=开启\r\n", 2);
  sim::ServePage(scenario::CameraPage(), CameraPageHtml());
  int hooksDuringLogin = -1;
  sim::At(1500, [&] { hooksDuringLogin = sim::PaneOf(Pane::kCamera).hookInstallations; });
  sim::At(10000, [] { platform::Navigate(Pane::kCamera, scenario::CameraPage()); });

  scenario::RunProgramUntil(15000);

  const std::vector<std::string> login = {
      "0 camera: focus input[name=username]",
      "0 camera: write input[name=username] = admin",
      // The third text box with an empty name, id or title: the user name box has no id.
      "0 camera: focus input(3)",
      "0 camera: write input(3) = k9063842",
      "1000 camera: click input#login",
      "2000 camera: click button(13)",
      "2000 camera: click div(161)",
  };
  EXPECT_EQ(CameraActionsAt(1200, 10200), login);
  EXPECT_EQ(CameraActionsAt(10200, 15000), login);
  EXPECT_EQ(hooksDuringLogin, 0);  // the hook comes after the login
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).hookInstallations, 2);
  EXPECT_TRUE(sim::PaneOf(Pane::kCamera).focused);
  EXPECT_FALSE(sim::PaneOf(Pane::kCamera).visible);  // logged in while hidden
}

TEST_F(BrowserPanesTest, TheCameraLoginTypesTheSitesOwnUserAndPassword) {
  // Start-up reads site.ini (GBK, as Notepad may save it).
  sim::PutFile("/sim/run/site.ini", "[site]\r\ncamera_user=值班员\r\ncamera_password=cam-Pass 7\r\n");
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n自动监控=开启\r\n", 2);
  sim::ServePage(scenario::CameraPage(), CameraPageHtml());
  scenario::RunProgramUntil(5000);
  const std::vector<std::string> typed = {
      "0 camera: focus input[name=username]",
      "0 camera: write input[name=username] = 值班员",
      "0 camera: focus input(3)",
      "0 camera: write input(3) = cam-Pass 7",
  };
  std::vector<std::string> seen = CameraActionsAt(1200, 5000);
  seen.resize(std::min(seen.size(), typed.size()));
  EXPECT_EQ(seen, typed);
}

TEST_F(BrowserPanesTest, ACameraPageThatKeepsReloadingRunsOneLoginAtATime) {
  // The camera page reloads every second from 1.5 s to 9.5 s (completing at 1.7 s, 2.7 s, ...
  // 9.7 s), each time inside a running login's waits. Never more than one login runs: the
  // completions during a login run it once more after it, so logins follow each other (from
  // 1.2 s, 3.2 s, 5.2 s, 7.2 s, 9.2 s) and one more starts after the last completion. A login
  // whose page was replaced during its wait clicks nothing: the clicks were meant for a form
  // that is gone, and the next login fills the new one.
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n自动监控=开启\r\n", 2);
  sim::ServePage(scenario::CameraPage(), CameraPageHtml());
  for (std::uint64_t at = 1500; at <= 9500; at += 1000) {
    sim::At(at, [] { platform::Navigate(Pane::kCamera, scenario::CameraPage()); });
  }
  scenario::RunProgramUntil(20000);

  std::vector<std::string> expected;
  for (int start : {1200, 3200, 5200, 7200, 9200, 11200}) {
    const std::string at = std::to_string(start - 1200);
    for (const char* write : {"focus input[name=username]", "write input[name=username] = admin", "focus input(3)",
                              "write input(3) = k9063842"}) {
      expected.push_back(at + " camera: " + write);
    }
  }
  expected.push_back("11000 camera: click input#login");
  expected.push_back("12000 camera: click button(13)");
  expected.push_back("12000 camera: click div(161)");
  EXPECT_EQ(CameraActionsAt(1200, 20000), expected);
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).completedLoads, 10);
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).rightClickHooks, 1);
}

TEST_F(BrowserPanesTest, CameraLoginOnAPageWithoutItsElementsClicksOnlyByPosition) {
  // A camera error page: no text boxes; two buttons; the clicks by position hit the first
  // button, and nothing else matches.
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n自动监控=开启\r\n", 2);
  sim::ServePage(scenario::CameraPage(), "<div>404</div><button>重试</button><button>返回</button>");
  scenario::RunProgramUntil(5000);
  EXPECT_EQ(CameraActionsAt(1200, 5000), std::vector<std::string>{"1000 camera: click button(1)"});
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).hookInstallations, 1);
}

TEST_F(BrowserPanesTest, RightClicksNeverReachThePagesAndReloadsLeaveOneHook) {
  // The parking page completes five documents (the first at start-up, four reloads); the
  // camera page one.
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n自动监控=开启\r\n", 2);
  for (int i = 1; i <= 4; ++i) {
    sim::At(5000 * i, [] { platform::Navigate(Pane::kParking, scenario::IntranetLogin()); });
  }
  scenario::RunProgramUntil(25000);
  const sim::PaneState& parking = sim::PaneOf(Pane::kParking);
  EXPECT_EQ(parking.completedLoads, 5);
  EXPECT_EQ(parking.hookInstallations, 5);
  EXPECT_EQ(parking.rightClickHooks, 1);
  EXPECT_FALSE(sim::RightClick(Pane::kParking));
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).rightClickHooks, 1);
  EXPECT_FALSE(sim::RightClick(Pane::kCamera));
}

}  // namespace
}  // namespace page
