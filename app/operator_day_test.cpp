// One morning at the exit booth, on the simulated desktop: the program starts with the
// machine, the operator logs in on a 1366 x 768 screen, then works the window through the
// hot-keys, the tray and the menus, and finally ends the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell_scenario_test.h"
#include "design/menu_items.h"

namespace app {
namespace {

using platform::Pane;
using platform::Placement;

struct Snapshot {
  bool visible = false;
  Placement placement = Placement::kNormal;
  platform::Rect rect;
  bool onTop = false;
  bool cameraShown = false;
  bool monitoringClientOnTop = false;
  int gateWatchPeriod = -1;
};

Snapshot Look() {
  const sim::WindowState& w = sim::Window();
  return {w.visible,
          w.placement,
          w.rect,
          w.alwaysOnTop,
          sim::PaneOf(Pane::kCamera).visible,
          sim::MonitoringClientOnTop(),
          sim::TimerPeriodOf(platform::Timer::kGateWatch)};
}

TEST(OperatorDay, StartLogInWorkTheWindowAndEnd) {
  scenario::ResetMachine();
  sim::SetScreen(1366, 768);
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n窗口热键=是\r\n画面热键=是\r\n网络类型=内网\r\n自动监控=开启\r\n", 2);
  sim::SetMonitoringClientRunning(true);
  sim::SetConnectivity(false);
  sim::At(2500, [] { sim::SetConnectivity(true); });

  std::vector<std::pair<std::string, Snapshot>> seen;
  auto look = [&seen](const char* moment) { return [&seen, moment] { seen.push_back({moment, Look()}); }; };

  sim::At(10000, look("waiting for the operator to log in"));
  scenario::OperatorLogsInAt(20000);
  sim::At(40000, [] { sim::PressKey(36); });  // Home right after the login
  sim::At(41000, look("Home after the login"));
  sim::At(45000, [] { sim::SendTrayEvent(platform::TrayEvent::kLeftDoubleClick); });
  sim::At(46000, look("tray double click"));
  sim::At(50000, [] { sim::PressKey(113); });
  sim::At(51000, look("F2"));
  sim::At(55000, [] { sim::PressKey(113); });
  sim::At(60000, [] { sim::PressKey(36); });
  sim::At(61000, look("Home while shown"));
  sim::At(62000, [] { sim::SetMonitoringClientRunning(true); });  // it climbs back on top
  sim::At(65000, [] { sim::PressKey(36); });
  sim::At(66000, look("Home while hidden and minimised"));
  sim::At(70000, [] { sim::ChooseMenu(design::kCommandViewNoEntryRecords); });
  sim::ScriptMessageBoxAnswer(platform::Answer::kNo, 2000);
  sim::At(80000, [] { sim::RequestClose(platform::CloseReason::kCloseRequest); });
  sim::At(83000, look("close answered No"));
  sim::At(90000, [] { sim::SendTrayEvent(platform::TrayEvent::kRightButtonUp); });
  sim::At(91000, [] { sim::ChooseMenu(design::kCommandExit); });

  EXPECT_EQ(scenario::RunProgramUntil(120000), 0);

  ASSERT_EQ(seen.size(), 7u);
  // Laid out for the narrow screen, kept in front while the login works.
  EXPECT_TRUE(seen[0].second.visible);
  EXPECT_TRUE(seen[0].second.onTop);
  EXPECT_EQ(seen[0].second.rect.left, 10);
  EXPECT_EQ(seen[0].second.rect.top, 0);
  EXPECT_EQ(seen[0].second.rect.width, 1346);
  EXPECT_EQ(seen[0].second.rect.height, 728);
  EXPECT_EQ(seen[0].second.gateWatchPeriod, 0);
  // The login ended hidden, not minimised: Home changes nothing.
  EXPECT_FALSE(seen[1].second.visible);
  EXPECT_EQ(seen[1].second.placement, Placement::kNormal);
  EXPECT_EQ(seen[1].second.gateWatchPeriod, 10000);
  // The tray brings it back centred at the top of the screen.
  EXPECT_TRUE(seen[2].second.visible);
  EXPECT_EQ(seen[2].second.rect.left, 10);
  EXPECT_EQ(seen[2].second.rect.top, 0);
  EXPECT_FALSE(seen[2].second.onTop);
  // F2 shows the camera page start-up loaded.
  EXPECT_TRUE(seen[3].second.cameraShown);
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).navigations, std::vector<std::string>{scenario::CameraPage()});
  // Home hides the window to the tray and lets the window underneath it be seen.
  EXPECT_FALSE(seen[4].second.visible);
  EXPECT_EQ(seen[4].second.placement, Placement::kMinimised);
  EXPECT_FALSE(seen[4].second.monitoringClientOnTop);
  EXPECT_FALSE(seen[4].second.cameraShown);
  // And brings it back where it was.
  EXPECT_TRUE(seen[5].second.visible);
  EXPECT_EQ(seen[5].second.placement, Placement::kNormal);
  EXPECT_EQ(seen[5].second.rect.top, 0);
  EXPECT_FALSE(seen[5].second.monitoringClientOnTop);
  // No goes to the tray instead of closing.
  EXPECT_FALSE(seen[6].second.visible);
  EXPECT_EQ(seen[6].second.placement, Placement::kMinimised);

  // What the operator read: the login's request to click the button, the missing records.
  const std::vector<std::string> titles = scenario::NoticeTitles();
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), "文件不存在");
  for (const auto& notice : sim::Notices()) EXPECT_NE(notice.style, 16) << notice.title;
  EXPECT_EQ(sim::MessageBoxes().size(), 1u);
  EXPECT_FALSE(sim::Window().trayIcon);
}

}  // namespace
}  // namespace app
