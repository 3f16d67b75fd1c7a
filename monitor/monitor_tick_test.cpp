// Monitor ticks over time: the nesting of ticks inside each other's pauses and its bound, and
// the gate watch switch.
#include "monitor/monitor_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "design/menu_items.h"
#include "monitor/exit_page_fixture.h"
#include "monitor/lane_cases.h"
#include "monitor/monitor_scene_test.h"
#include "platform/browser_pane.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_page.h"
#include "support/build_configuration.h"

namespace {

using namespace monitor_test;

class MonitorTickTest : public ::testing::Test {
 protected:
  void SetUp() override { monitor_scene::Reset(); }
};

TEST_F(MonitorTickTest, AFeeDueVehicleThatStaysFiveMinutesKeepsTheNestingBounded) {
  static_assert(monitor::kMaxNestedTicks == 3);
  sim::SetPingAnswer(std::string(config::kIntranetGate), 0);  // the link check ticks as well
  exit_page_fixture::Page staying;
  staying.south = exit_page_fixture::FeeDueLane();
  sim::At(305000, [] { sim::ShowPage(platform::Pane::kParking, exit_page_fixture::ExitPageHtml({})); });
  // Afterwards the program still answers: a car without a plate at the east exit.
  exit_page_fixture::Page next;
  next.east = exit_page_fixture::NoPlateLane();
  sim::At(321000, [&] { sim::ShowPage(platform::Pane::kParking, exit_page_fixture::ExitPageHtml(next)); });

  int deepestTicks = 0;
  int deepestWaits = 0;
  for (std::uint64_t at = 0; at <= 345000; at += 250) {
    sim::At(at, [&] {
      deepestTicks = std::max(deepestTicks, monitor::ActiveTickDepth());
      deepestWaits = std::max(deepestWaits, sim::WaitDepth());
    });
  }
  EXPECT_EQ(monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml(staying), .linkTimer = true}, 345000),
            sim::kStillRunning);

  EXPECT_EQ(deepestTicks, monitor::kMaxNestedTicks);
  // Each tick level holds a pause (or a notice) and the wait the next tick runs in; the link
  // check adds one notice-free level.
  EXPECT_LE(sim::MaxWaitDepth(), 2 * monitor::kMaxNestedTicks + 2);
  EXPECT_EQ(monitor::ActiveTickDepth(), 0);

  // Ticks at 10 s, 20 s, 30 s tell the operator; the one at 40 s finds three ticks waiting and
  // returns; at 43 s the stack unwinds and the window is hidden; at 50 s it starts over.
  std::vector<std::string> expected;
  for (std::uint64_t t = 10000; t <= 300000; t += 10000) {
    if ((t - 10000) % 40000 != 30000) expected.push_back(FeeDueNotice("粤B12345", "应收:5元", t));
  }
  expected.push_back(Notice(kEventTitle, "发现车牌无法识别车辆！\r\n\r\n系统已自动处理！", 3000, 64, 331000));
  EXPECT_EQ(NoticesShown(), expected);
  // One line for the whole stay: later ticks find the plate seen today.
  EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday +
                                        "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 南门出口\r\n");
  // Hidden, never minimised, at the end of every cycle.
  const auto& log = sim::WindowLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "placement minimised"), 0);
  EXPECT_FALSE(sim::Window().visible);
  EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal);
  EXPECT_EQ(sim::TickCount(platform::Timer::kGateWatch), 34);
  EXPECT_EQ(sim::TickCount(platform::Timer::kLinkTest), 5);
  EXPECT_EQ(sim::PingLog().size(), 5u);
  EXPECT_EQ(monitor::NoPlateAutoCount(), 1);
}

TEST_F(MonitorTickTest, ATickThatFindsTheBoundReachedDoesNothing) {
  // Three ticks wait in their pauses when the fourth comes: it neither reads the page nor acts.
  exit_page_fixture::Page staying;
  staying.south = exit_page_fixture::FeeDueLane();
  std::uint64_t domCallsBefore = 0, domCallsAfter = 0;
  std::size_t noticesBefore = 0, noticesAfter = 0;
  sim::At(39999, [&] {
    domCallsBefore = sim::DomCallCount();
    noticesBefore = sim::Notices().size();
  });
  sim::At(40001, [&] {
    domCallsAfter = sim::DomCallCount();
    noticesAfter = sim::Notices().size();
  });
  monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml(staying)}, 41000);
  EXPECT_EQ(sim::TickCount(platform::Timer::kGateWatch), 4);
  EXPECT_EQ(domCallsAfter, domCallsBefore);
  EXPECT_EQ(noticesAfter, noticesBefore);
  EXPECT_EQ(noticesAfter, 3u);
}

// Page actions on the parking page as "time text".
std::vector<std::string> ParkingActionsAt() {
  std::vector<std::string> actions;
  for (const auto& action : sim::PageActions()) {
    if (action.text.starts_with("parking: ")) actions.push_back(std::to_string(action.atMs) + " " + action.text);
  }
  return actions;
}

std::vector<std::string> ReleaseAt(std::uint64_t at, const std::string& button, const std::string& option) {
  const std::string t0 = std::to_string(at), t1 = std::to_string(at + 500), t2 = std::to_string(at + 1000);
  return {t0 + " parking: click input#" + button,          t1 + " parking: tick input#" + option,
          t1 + " parking: fire input#" + option + " onmousedown", t2 + " parking: target a#free_inputOK = _blank",
          t2 + " parking: click a#free_inputOK"};
}

TEST_F(MonitorTickTest, ACarAtTheEastExitIsHandledOnceTheNestedSouthTicksUnwind) {
  // A fee-due car stays at the south exit while a car without entry record waits at the east
  // exit. Each tick reads the east lane only after its south case has paused, so the east car
  // is handled when the nesting reaches its bound and the third tick's pause ends: 43 s.
  sim::ServePage(monitor_scene::ChoicePageAddress(), exit_page_fixture::ExitPageHtml({}));
  exit_page_fixture::Page both;
  both.south = exit_page_fixture::FeeDueLane();
  both.east = exit_page_fixture::NoEntryLane("粤B67890");
  monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml(both)}, 61000);
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{
                                FeeDueNotice("粤B12345", "应收:5元", 10000), FeeDueNotice("粤B12345", "应收:5元", 20000),
                                FeeDueNotice("粤B12345", "应收:5元", 30000),
                                Notice(kEventTitle, "发现无入场记录车辆！\r\n\r\n系统已自动处理并记录车牌信息！", 3000, 64, 44000)}));
  EXPECT_EQ(ParkingActionsAt(), ReleaseAt(43000, "outfreeid_2", "1"));
  EXPECT_EQ(FileBytes(kNoEntryPath),
            kNoEntryHeader + kNoEntrySeparatorToday + "粤B67890发现时间：2024年03月08日 14时05分52秒 东区出口\r\n");
}

TEST_F(MonitorTickTest, TheEastLaneIsReadOnTheParkingPageAfterTheCameraLoggedInDuringThePause) {
  // While the south case waits, the operator stops the watch (no tick nests in the pause) and
  // opens the camera page, whose login binds the shared driver to the camera pane. The east
  // lane is still read, and its car released, on the parking page.
  exit_page_fixture::Page both;
  both.south = exit_page_fixture::FeeDueLane();
  both.east = exit_page_fixture::NoPlateLane();
  sim::At(12000, [] { sim::ChooseMenu(design::kCommandGateWatch); });
  sim::At(14000, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml(both), .windowShown = true}, 45000);
  EXPECT_EQ(sim::TickCount(platform::Timer::kGateWatch), 1);
  EXPECT_EQ(ParkingActionsAt(), ReleaseAt(27000, "outfreeid_2", "3"));
  EXPECT_EQ(monitor::NoPlateAutoCount(), 1);
  EXPECT_EQ(sim::Caption(design::kCommandExitCameraView), design::kCameraViewOff);
  EXPECT_FALSE(sim::PaneOf(platform::Pane::kCamera).visible);
}

TEST_F(MonitorTickTest, TheCameraLoginClicksTheCameraPageWhenATickRunsInsideItsWait) {
  // The camera page completes at 9700; the tick at 10000 runs inside the login's first wait
  // and reads the exit page, whose first button is the south lane's free-exit button. The
  // login's click by position at 10700 still lands on the camera page's login button.
  sim::ServePage(page::CameraAddress(""),
                 "<form><input name=\"username\"><input><input><input><input type=\"button\" id=\"login\"></form>");
  sim::At(9500, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml({}), .windowShown = true}, 13000);
  EXPECT_EQ(sim::TickCount(platform::Timer::kGateWatch), 1);
  EXPECT_EQ(ParkingActionsAt(), std::vector<std::string>{});
  std::vector<std::string> clicks;
  for (const auto& action : sim::PageActions()) {
    if (action.text.find(" click ") != std::string::npos) clicks.push_back(std::to_string(action.atMs) + " " + action.text);
  }
  EXPECT_EQ(clicks, std::vector<std::string>{"10700 camera: click input#login"});
}

TEST_F(MonitorTickTest, TheGateWatchSwitchStopsAndRestartsTheTicks) {
  sim::SetPingAnswer(std::string(config::kIntranetGate), 0);
  sim::At(15000, [] { sim::ChooseMenu(design::kCommandGateWatch); });
  int periodWhileStopped = -1;
  std::string captionWhileStopped;
  sim::At(50000, [&] {
    periodWhileStopped = sim::TimerPeriodOf(platform::Timer::kGateWatch);
    captionWhileStopped = sim::Caption(design::kCommandGateWatch);
  });
  sim::At(70000, [] { sim::ChooseMenu(design::kCommandGateWatch); });
  monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml({}), .linkTimer = true}, 95000);
  EXPECT_EQ(periodWhileStopped, 0);
  EXPECT_EQ(captionWhileStopped, design::kGateWatchOff);
  EXPECT_EQ(NoticesShown(),
            (std::vector<std::string>{
                Notice("不开闸事件监视！", "已关闭不开闸事件监视，软件将不在弹窗提醒！", 5000, 64, 15000),
                Notice("不开闸事件监视！", "已开启不开闸事件监视，软件将弹窗提醒！", 5000, 64, 70000)}));
  EXPECT_EQ(sim::Caption(design::kCommandGateWatch), design::kGateWatchOn);
  EXPECT_EQ(sim::TimerPeriodOf(platform::Timer::kGateWatch), 10000);
  // Ticks at 10 s, then none while stopped, then 10 s after the restart: 80 s and 90 s. The
  // link check kept running.
  EXPECT_EQ(sim::TickCount(platform::Timer::kGateWatch), 3);
  EXPECT_EQ(sim::TickCount(platform::Timer::kLinkTest), 1);
}

}  // namespace
