// Vehicles without entry record or plate on the simulated desktop: the automatic release on the
// page, the record, the notices, the no-plate count in the title, and releases that cannot be
// carried out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/shell_scenario_test.h"
#include "design/main_window_design.h"
#include "design/menu_items.h"
#include "monitor/exit_page_fixture.h"
#include "monitor/lane_cases.h"
#include "monitor/monitor_scene_test.h"
#include "monitor/monitor_tick.h"
#include "platform/browser_pane.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_page.h"
#include "support/build_configuration.h"

namespace {

using exit_page_fixture::Lane;
using exit_page_fixture::NoEntryLane;
using exit_page_fixture::NoPlateLane;
using exit_page_fixture::Page;
using namespace monitor_test;

// Input elements of the fixture page, counted from 0: the release options the automatic
// release ticks.
constexpr std::size_t kNoEntryReasonInput = 12;  // the 4th check box of the page
constexpr std::size_t kNoPlateReasonInput = 14;  // the 2nd check box carrying id "3"

const std::string kNoEntryReleased = "发现无入场记录车辆！\r\n\r\n系统已自动处理并记录车牌信息！";
const std::string kNoEntryByHand = "发现无入场记录车辆！\r\n\r\n系统已自动记录车牌信息，请确认并尽快处理！";
const std::string kNoPlateReleased = "发现车牌无法识别车辆！\r\n\r\n系统已自动处理！";
const std::string kNoPlateByHand = "发现车牌无法识别车辆！\r\n\r\n请确认并处理！";

std::string PageWith(const Lane& south, const Lane& east = {}) {
  Page page;
  page.south = south;
  page.east = east;
  return exit_page_fixture::ExitPageHtml(page);
}

void ShowAt(std::uint64_t ms, std::string html) {
  sim::At(ms, [html = std::move(html)] { sim::ShowPage(platform::Pane::kParking, html); });
}

// Page actions as "time text".
std::vector<std::string> ActionsAt() {
  std::vector<std::string> actions;
  for (const auto& action : sim::PageActions()) actions.push_back(std::to_string(action.atMs) + " " + action.text);
  return actions;
}

std::vector<std::string> ReleaseActions(std::uint64_t at, const std::string& button, const std::string& option) {
  const std::string t0 = std::to_string(at), t1 = std::to_string(at + 500), t2 = std::to_string(at + 1000);
  return {t0 + " parking: click input#" + button,          t1 + " parking: tick input#" + option,
          t1 + " parking: fire input#" + option + " onmousedown", t2 + " parking: target a#free_inputOK = _blank",
          t2 + " parking: click a#free_inputOK"};
}

std::string TitleAfter(int releases) {
  return "软件启动后已自动处理无牌车事件" + std::to_string(releases) + "次，其他事件请通过菜单查看。" +
         design::kMainWindowTitle;
}

class ReleaseCases : public ::testing::Test {
 protected:
  void SetUp() override {
    monitor_scene::Reset();
    // The in-and-out choice page returns to the exit page, which by then shows both lanes empty.
    sim::ServePage(monitor_scene::ChoicePageAddress(), exit_page_fixture::ExitPageHtml({}));
  }
  void TearDown() override { EXPECT_EQ(sim::OpenSharedFileCount(), 0u); }
};

TEST_F(ReleaseCases, TheRoadOfOneEvent) {
  // A car without entry record at the south exit, seen there two days ago; the operator had
  // minimised the window to the tray; automatic handling is on.
  const std::string before = kNoEntryHeader +
                             "==============2024年03月06日================\r\n"
                             "粤B67890发现时间：2024年03月06日 08时30分00秒 南门出口\r\n";
  sim::PutFile(kNoEntryPath, before, 34);
  sim::At(1000, [] { sim::MinimiseByButton(); });
  sim::At(2000, [] { sim::ClearWindowLog(); });
  std::vector<std::string> windowAtRelease;
  std::string reasonTicked, otherReasonTicked;
  sim::At(13999, [&] {
    windowAtRelease = sim::WindowLog();
    reasonTicked = sim::PageElementProperty(platform::Pane::kParking, "input", kNoEntryReasonInput, "checked");
    otherReasonTicked = sim::PageElementProperty(platform::Pane::kParking, "input", kNoPlateReasonInput, "checked");
  });
  std::vector<std::string> windowAfterPause;
  sim::At(26999, [&] { windowAfterPause = sim::WindowLog(); });  // still in the pause
  // Back on the exit page a car without a plate has come to the east exit meanwhile.
  ShowAt(26000, PageWith({}, NoPlateLane()));
  EXPECT_EQ(monitor_scene::Run({.exitPage = PageWith(NoEntryLane("粤B67890")), .windowShown = true}, 42000),
            sim::kStillRunning);

  // Restored and raised, then the separator and the repeat line.
  EXPECT_EQ(windowAtRelease, (std::vector<std::string>{"show", "placement normal", "topmost 1", "topmost 0"}));
  EXPECT_EQ(FileBytes(kNoEntryPath),
            before + kNoEntrySeparatorToday + "粤B67890发现时间：2024年03月08日 14时05分19秒重复出现1次。 南门出口\r\n");
  EXPECT_EQ(reasonTicked, "true");
  EXPECT_EQ(otherReasonTicked, "false");
  // The south release, then the east lane in the same tick after the pause.
  std::vector<std::string> expected = ReleaseActions(13000, "outfreeid_3", "1");
  for (auto& action : ReleaseActions(27000, "outfreeid_2", "3")) expected.push_back(action);
  EXPECT_EQ(ActionsAt(), expected);
  // Each confirmation opened a new window, which the parking pane turned into the choice page.
  EXPECT_EQ(sim::PaneOf(platform::Pane::kParking).navigations,
            (std::vector<std::string>{monitor_scene::ExitPageAddress(), monitor_scene::ChoicePageAddress(),
                                      monitor_scene::ChoicePageAddress()}));
  EXPECT_EQ(NoticesShown(),
            (std::vector<std::string>{
                Notice("发现重复无入场记录车辆", "发现重复无入场记录车辆，车牌号：粤B67890，请注意是否恶意逃费！！", 3000, 64, 10000),
                Notice(kEventTitle, kNoEntryReleased, 3000, 64, 14000),
                Notice(kEventTitle, kNoPlateReleased, 3000, 64, 28000)}));
  // The 10-second pause from 17000, then hidden (the minimise request dropped) before the east
  // lane's raise at 27000.
  EXPECT_EQ(windowAfterPause, windowAtRelease);
  EXPECT_EQ(sim::WindowLog(),
            (std::vector<std::string>{"show", "placement normal", "topmost 1", "topmost 0", "hide",
                                      "placement minimised dropped", "topmost 1", "topmost 0", "hide",
                                      "placement minimised dropped"}));
  EXPECT_EQ(sim::Window().title, TitleAfter(1));
  EXPECT_FALSE(sim::Window().visible);
  EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal);
  EXPECT_FALSE(sim::PeekFile(kFeeDuePath).has_value());
}

TEST_F(ReleaseCases, NoEntryWithAutomaticHandlingOff) {
  // Only the line and the notice; no page action and no pause, so the window stays as the
  // restore and the raise left it.
  struct Case {
    const char* what;
    bool minimise;
    bool visibleAfter;
  };
  for (const Case& c : {Case{"minimised", true, true}, Case{"hidden, not minimised", false, false}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    sim::At(1000, [] { sim::ChooseMenu(design::kCommandAutomaticHandling); });
    if (c.minimise) sim::At(1000, [] { sim::MinimiseByButton(); });
    ShowAt(15000, exit_page_fixture::ExitPageHtml({}));
    monitor_scene::Run({.exitPage = PageWith(NoEntryLane("粤B67890")), .windowShown = c.minimise}, 30000);
    EXPECT_EQ(sim::Caption(design::kCommandAutomaticHandling), design::kAutomaticHandlingOff);
    EXPECT_EQ(FileBytes(kNoEntryPath),
              kNoEntryHeader + kNoEntrySeparatorToday + "粤B67890发现时间：2024年03月08日 14时05分19秒 南门出口\r\n");
    EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice(kEventTitle, kNoEntryByHand, 3000, 64, 10000)}));
    EXPECT_TRUE(sim::PageActions().empty());
    EXPECT_EQ(sim::Window().visible, c.visibleAfter);
    EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal);
    EXPECT_EQ(std::count(sim::WindowLog().begin(), sim::WindowLog().end(), "hide"), c.minimise ? 1 : 0);  // the tray
  }
}

TEST_F(ReleaseCases, NoPlateWithAutomaticHandlingOnAndOff) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    SetUp();
    if (!on) sim::At(1000, [] { sim::ChooseMenu(design::kCommandAutomaticHandling); });
    std::vector<std::string> windowAt23999;
    sim::At(23999, [&] { windowAt23999 = sim::WindowLog(); });
    ShowAt(15000, exit_page_fixture::ExitPageHtml({}));
    monitor_scene::Run({.exitPage = PageWith(NoPlateLane())}, 30000);
    // No record file is touched for a vehicle without a plate.
    EXPECT_FALSE(sim::PeekFile(kNoEntryPath).has_value());
    EXPECT_FALSE(sim::PeekFile(kFeeDuePath).has_value());
    if (on) {
      EXPECT_EQ(ActionsAt(), ReleaseActions(10000, "outfreeid_3", "3"));
      EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice(kEventTitle, kNoPlateReleased, 3000, 64, 11000)}));
      EXPECT_EQ(monitor::NoPlateAutoCount(), 1);
      EXPECT_EQ(sim::Window().title, TitleAfter(1));
      EXPECT_EQ(windowAt23999, (std::vector<std::string>{"topmost 1", "topmost 0"}));
      EXPECT_EQ(sim::WindowLog(), (std::vector<std::string>{"topmost 1", "topmost 0", "hide", "placement minimised dropped"}));
    } else {
      EXPECT_TRUE(sim::PageActions().empty());
      EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice(kEventTitle, kNoPlateByHand, 3000, 64, 10000)}));
      EXPECT_EQ(monitor::NoPlateAutoCount(), 0);
      EXPECT_EQ(sim::Window().title, design::kMainWindowTitle);
      EXPECT_EQ(sim::WindowLog(), (std::vector<std::string>{"topmost 1", "topmost 0"}));
    }
  }
}

TEST_F(ReleaseCases, ThreeReleasesShowTheCountInTheTitle) {
  // After each release the pane goes to the choice page and back to an empty exit page; the next
  // car without a plate arrives a little before the next tick, which runs inside the pause of
  // the one before.
  ShowAt(19000, PageWith(NoPlateLane()));
  ShowAt(29000, PageWith({}, NoPlateLane()));  // the third at the east exit
  std::vector<std::string> titles;
  for (std::uint64_t at : {9999, 12000, 22000, 32000}) sim::At(at, [&] { titles.push_back(sim::Window().title); });
  monitor_scene::Run({.exitPage = PageWith(NoPlateLane())}, 45000);
  EXPECT_EQ(titles, (std::vector<std::string>{design::kMainWindowTitle, TitleAfter(1), TitleAfter(2), TitleAfter(3)}));
  EXPECT_EQ(sim::Window().title,
            "软件启动后已自动处理无牌车事件3次，其他事件请通过菜单查看。翠岭商城停车管理系统1.0（阿岚），按键盘退格键（backspace）"
            "执行后退操作！登陆后自动监视并处理不开闸事件（处理后自动记录信息）。 支持开机启动并自动登录，支持F2切换画面，"
            "home键显示隐藏窗口");
  EXPECT_EQ(monitor::NoPlateAutoCount(), 3);
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice(kEventTitle, kNoPlateReleased, 3000, 64, 11000),
                                                      Notice(kEventTitle, kNoPlateReleased, 3000, 64, 21000),
                                                      Notice(kEventTitle, kNoPlateReleased, 3000, 64, 31000)}));
  std::vector<std::string> expected = ReleaseActions(10000, "outfreeid_3", "3");
  for (auto& action : ReleaseActions(20000, "outfreeid_3", "3")) expected.push_back(action);
  for (auto& action : ReleaseActions(30000, "outfreeid_2", "3")) expected.push_back(action);
  EXPECT_EQ(ActionsAt(), expected);
}

TEST_F(ReleaseCases, TheToggleTakesEffectAtTheNextCase) {
  // Switched off while the first release is under way: that release completes and counts. The
  // next car is left to the operator; switched on again, the one after is released.
  sim::At(10200, [] { sim::ChooseMenu(design::kCommandAutomaticHandling); });
  ShowAt(19000, PageWith(NoPlateLane()));
  sim::At(25000, [] { sim::ChooseMenu(design::kCommandAutomaticHandling); });
  monitor_scene::Run({.exitPage = PageWith(NoPlateLane())}, 35000);
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice(kEventTitle, kNoPlateReleased, 3000, 64, 11000),
                                                      Notice(kEventTitle, kNoPlateByHand, 3000, 64, 20000),
                                                      Notice(kEventTitle, kNoPlateReleased, 3000, 64, 31000)}));
  std::vector<std::string> expected = ReleaseActions(10000, "outfreeid_3", "3");
  for (auto& action : ReleaseActions(30000, "outfreeid_3", "3")) expected.push_back(action);
  EXPECT_EQ(ActionsAt(), expected);
  EXPECT_EQ(monitor::NoPlateAutoCount(), 2);
  EXPECT_EQ(sim::Caption(design::kCommandAutomaticHandling), design::kAutomaticHandlingOn);
}

TEST_F(ReleaseCases, AReleaseThatCannotBeCarriedOutAsksForTheOperator) {
  // The notice must not claim the vehicle was handled, the count must not rise, and no pause
  // hides the window while the car still waits at a closed gate.
  const std::string withoutLink = [] {
    std::string html = PageWith(NoPlateLane());
    html.replace(html.find("id=\"free_inputOK\""), 17, "id=\"free_inputNo\"");
    return html;
  }();
  Page bare;
  bare.south = NoPlateLane();
  bare.freeExitControls = false;
  Page bareNoEntry;
  bareNoEntry.south = NoEntryLane("粤B67890");
  bareNoEntry.freeExitControls = false;
  struct Case {
    const char* what;
    std::string html;
    std::string notice;
    std::vector<std::string> actions;
    bool noEntryLine;
  };
  const Case cases[] = {
      {"no free-exit controls, no plate", exit_page_fixture::ExitPageHtml(bare),
       "发现车牌无法识别车辆！\r\n\r\n自动放行失败，请手动放行车辆！", {}, false},
      {"no confirming link, no plate", withoutLink, "发现车牌无法识别车辆！\r\n\r\n自动放行失败，请手动放行车辆！",
       {"10000 parking: click input#outfreeid_3", "10500 parking: tick input#3", "10500 parking: fire input#3 onmousedown"},
       false},
      {"no free-exit controls, no entry", exit_page_fixture::ExitPageHtml(bareNoEntry),
       "发现无入场记录车辆！\r\n\r\n系统已自动记录车牌信息，但自动放行失败，请手动放行车辆！", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ShowAt(15000, exit_page_fixture::ExitPageHtml({}));
    monitor_scene::Run({.exitPage = c.html}, 30000);
    const std::uint64_t noticeAt = c.actions.empty() ? 10000 : 11000;
    EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice(kEventTitle, c.notice, 3000, 64, noticeAt)}));
    EXPECT_EQ(ActionsAt(), c.actions);
    EXPECT_EQ(monitor::NoPlateAutoCount(), 0);
    EXPECT_EQ(sim::Window().title, design::kMainWindowTitle);
    EXPECT_EQ(sim::WindowLog(), (std::vector<std::string>{"topmost 1", "topmost 0"}));
    EXPECT_EQ(FileBytes(kNoEntryPath),
              c.noEntryLine ? kNoEntryHeader + kNoEntrySeparatorToday +
                                  "粤B67890发现时间：2024年03月08日 14时05分19秒 南门出口\r\n"
                            : "<missing>");
  }
}

TEST_F(ReleaseCases, ANoEntryRecordThatCannotBeWrittenIsNotCalledRecorded) {
  struct Case {
    const char* what;
    bool automatic;
    std::string notice;
  };
  const Case cases[] = {
      {"released", true, "发现无入场记录车辆！\r\n\r\n系统已自动处理，车牌信息未能记录！"},
      {"left to the operator", false, "发现无入场记录车辆！\r\n\r\n车牌信息未能记录，请确认并尽快处理！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Recorded two days ago, but now held open by another program: no repeat can be told either.
    const std::string before = kNoEntryHeader + "粤B67890发现时间：2024年03月06日 08时30分00秒 南门出口\r\n";
    sim::PutFile(kNoEntryPath, before, 34);
    sim::HoldExclusively(kNoEntryPath);
    if (!c.automatic) sim::At(1000, [] { sim::ChooseMenu(design::kCommandAutomaticHandling); });
    ShowAt(15000, exit_page_fixture::ExitPageHtml({}));
    monitor_scene::Run({.exitPage = PageWith(NoEntryLane("粤B67890"))}, 30000);
    EXPECT_EQ(FileBytes(kNoEntryPath), before);
    EXPECT_EQ(NoticesShown(),
              (std::vector<std::string>{Notice(kEventTitle, c.notice, 3000, 64, c.automatic ? 11000 : 10000)}));
    EXPECT_EQ(sim::PageActions().size(), c.automatic ? 5u : 0u);
  }
}

TEST_F(ReleaseCases, ANoEntryLaneWithoutPlateTextIsReleasedButNotWritten) {
  // A line naming nobody would be written again at every tick the vehicle stands there.
  ShowAt(15000, exit_page_fixture::ExitPageHtml({}));
  monitor_scene::Run({.exitPage = PageWith(NoEntryLane(""))}, 30000);
  EXPECT_EQ(FileBytes(kNoEntryPath), kNoEntryHeader + kNoEntrySeparatorToday);
  EXPECT_EQ(ActionsAt(), ReleaseActions(10000, "outfreeid_3", "1"));
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice(
                                kEventTitle, "发现无入场记录车辆！\r\n\r\n系统已自动处理，车牌信息未能记录！", 3000, 64, 11000)}));
}

TEST_F(ReleaseCases, TheReleaseStaysOnTheParkingPageWhenTheCameraLogsInDuringIt) {
  // The operator opens the camera page just as the release starts; its login runs inside the
  // release's first wait and binds the shared driver to the camera pane. The release carries
  // on with the parking page's controls.
  sim::At(10100, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  ShowAt(15000, exit_page_fixture::ExitPageHtml({}));
  monitor_scene::Run({.exitPage = PageWith(NoPlateLane()), .windowShown = true}, 30000);
  std::vector<std::string> parking;
  for (const auto& action : ActionsAt()) {
    if (action.find(" parking: ") != std::string::npos) parking.push_back(action);
  }
  // The camera login's two 1-second waits hold the release's first wait until 12300.
  EXPECT_EQ(parking, (std::vector<std::string>{"10000 parking: click input#outfreeid_3", "12300 parking: tick input#3",
                                               "12300 parking: fire input#3 onmousedown",
                                               "12800 parking: target a#free_inputOK = _blank",
                                               "12800 parking: click a#free_inputOK"}));
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{Notice(kEventTitle, kNoPlateReleased, 3000, 64, 12800)}));
  EXPECT_EQ(monitor::NoPlateAutoCount(), 1);
}

TEST_F(ReleaseCases, TheReleaseAfterTheRepeatNoticeActsOnTheParkingPageWhileTheCameraLogsIn) {
  // A car without entry record seen two days ago: the repeat notice is up from 10000 to 13000
  // when the operator opens the camera page; its login runs inside the notice. The release
  // that follows the notice clicks the parking page's controls, which were there all along.
  const std::string before = kNoEntryHeader +
                             "==============2024年03月06日================\r\n"
                             "粤B67890发现时间：2024年03月06日 08时30分00秒 南门出口\r\n";
  sim::PutFile(kNoEntryPath, before, 34);
  sim::At(10100, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  ShowAt(15000, exit_page_fixture::ExitPageHtml({}));
  monitor_scene::Run({.exitPage = PageWith(NoEntryLane("粤B67890")), .windowShown = true}, 30000);
  EXPECT_EQ(ActionsAt(), ReleaseActions(13000, "outfreeid_3", "1"));
  EXPECT_EQ(NoticesShown(),
            (std::vector<std::string>{
                Notice("发现重复无入场记录车辆", "发现重复无入场记录车辆，车牌号：粤B67890，请注意是否恶意逃费！！", 3000, 64, 10000),
                Notice(kEventTitle, kNoEntryReleased, 3000, 64, 14000)}));
}

TEST_F(ReleaseCases, ATickNestedInTheRepeatNoticeReleasesTheCarAndTheOuterCaseLeavesThePageAlone) {
  // A car without entry record seen two days ago: the repeat notice is up from 10000. A tick at
  // 11500 runs inside it, finds the same car (already written today: no repeat notice of its
  // own), releases it from 11500 and tells so from 12500 to 15500. The outer notice closes at its
  // time-out, inside that one. Once its wait returns, after the nested case's pause, the outer
  // case finds the lane released by the nested one and does nothing more on the page, which by
  // then shows empty lanes (a second release would click their controls).
  const std::string before = kNoEntryHeader +
                             "==============2024年03月06日================\r\n"
                             "粤B67890发现时间：2024年03月06日 08时30分00秒 南门出口\r\n";
  sim::PutFile(kNoEntryPath, before, 34);
  sim::At(10500, [] { platform::SetTimerPeriod(platform::Timer::kGateWatch, 1000); });
  sim::At(11600, [] { platform::SetTimerPeriod(platform::Timer::kGateWatch, 60000); });
  std::uint64_t outerClosedAt = 0;
  bool outerWaitStillRunning = false;
  sim::At(13100, [&] {
    outerClosedAt = sim::Notices().at(0).closedAt;
    outerWaitStillRunning = monitor::ActiveTickDepth() == 2;
  });
  monitor_scene::Run({.exitPage = PageWith(NoEntryLane("粤B67890")), .windowShown = true}, 40000);
  EXPECT_TRUE(outerWaitStillRunning);
  EXPECT_EQ(outerClosedAt, 13000u);
  EXPECT_EQ(ActionsAt(), ReleaseActions(11500, "outfreeid_3", "1"));
  EXPECT_EQ(NoticesShown(),
            (std::vector<std::string>{
                Notice("发现重复无入场记录车辆", "发现重复无入场记录车辆，车牌号：粤B67890，请注意是否恶意逃费！！", 3000, 64, 10000),
                Notice(kEventTitle, kNoEntryReleased, 3000, 64, 12500)}));
  for (const auto& notice : sim::Notices()) EXPECT_EQ(notice.closedAt, notice.openedAt + 3000) << notice.openedAt;
}

}  // namespace

namespace {

// The same road from the program's entry: start-up, the login on a narrow screen (the operator
// clicks the login button), the exit page, and the first tick ten seconds after the login armed
// the watch.
TEST(ProgramRun, TheRoadOfOneEventFromStartUp) {
  scenario::ResetMachine();
  monitor::ResetNoPlateAutoCount();
  sim::SetScreen(1366, 768);
  sim::SetPingAnswer(std::string(config::kIntranetGate), 0);
  sim::ServePage(monitor_scene::ChoicePageAddress(), exit_page_fixture::ExitPageHtml({}));
  const std::string before = kNoEntryHeader + "粤B67890发现时间：2024年03月06日 08时30分00秒 南门出口\r\n";
  sim::PutFile(kNoEntryPath, before, 34);
  sim::At(20000, [] {
    sim::ShowPage(platform::Pane::kParking, PageWith(NoEntryLane("粤B67890")));
    sim::AnswerNotice();  // "填表完成": the operator has clicked the login button
  });
  // When the login has armed the watch, the operator looks at the window and minimises it.
  std::uint64_t armedAt = 0;
  std::size_t noticesBefore = 0;
  for (std::uint64_t at = 20000; at < 60000; at += 100) {
    sim::At(at, [&] {
      if (armedAt != 0 || sim::TimerPeriodOf(platform::Timer::kGateWatch) != 10000) return;
      armedAt = sim::NowMs();
      noticesBefore = sim::Notices().size();
      sim::After(2000, [] { sim::SendTrayEvent(platform::TrayEvent::kLeftDoubleClick); });
      sim::After(4000, [] { sim::MinimiseByButton(); });
      sim::After(5000, [] {
        sim::ClearWindowLog();
        sim::ClearPageActions();
      });
    });
  }
  EXPECT_EQ(scenario::RunProgramUntil(90000), sim::kStillRunning);

  // The watch was armed at most 100 ms before `armedAt`; the first tick comes 10 s after that.
  ASSERT_NE(armedAt, 0u);
  ASSERT_GT(sim::Notices().size(), noticesBefore);
  const std::uint64_t tick = sim::Notices()[noticesBefore].openedAt;
  EXPECT_GE(tick, armedAt + 9900);
  EXPECT_LE(tick, armedAt + 10000);
  EXPECT_EQ(sim::TickCount(platform::Timer::kGateWatch), 6);
  EXPECT_EQ(ActionsAt(), ReleaseActions(tick + 3000, "outfreeid_3", "1"));
  EXPECT_EQ(sim::PaneOf(platform::Pane::kParking).navigations.back(), monitor_scene::ChoicePageAddress());
  const std::vector<std::string> shown = NoticesShown();
  EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<long>(noticesBefore), shown.end()),
            (std::vector<std::string>{
                Notice("发现重复无入场记录车辆", "发现重复无入场记录车辆，车牌号：粤B67890，请注意是否恶意逃费！！", 3000, 64, tick),
                Notice(kEventTitle, kNoEntryReleased, 3000, 64, tick + 4000)}));
  // The login's own last wait (10 s after arming) holds the first tick; its hide follows the
  // tick's.
  EXPECT_EQ(sim::WindowLog(),
            (std::vector<std::string>{"show", "placement normal", "topmost 1", "topmost 0", "hide",
                                      "placement minimised dropped", "hide", "placement minimised dropped"}));
  EXPECT_FALSE(sim::Window().visible);
  EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal);
  // The clock started at 14:05:09.
  const std::uint64_t second = 14 * 3600 + 5 * 60 + 9 + tick / 1000;
  char time[16];
  std::snprintf(time, sizeof time, "%02d时%02d分%02d秒", static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60));
  EXPECT_EQ(FileBytes(kNoEntryPath), before + kNoEntrySeparatorToday + "粤B67890发现时间：2024年03月08日 " + time +
                                         "重复出现1次。 南门出口\r\n");
}

}  // namespace
