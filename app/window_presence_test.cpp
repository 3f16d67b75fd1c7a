// Window presence on the simulated desktop: the tray icon and its double click, the Home and
// F2 hot-keys, minimising to the tray, the close question and the task bar restart.
#include "app/window_presence.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell_scenario_test.h"
#include "design/menu_items.h"

namespace app {
namespace {

using platform::Pane;
using platform::Placement;
using platform::TrayEvent;

// Each test starts from a freshly reset machine; the tests that loop over cases call
// scenario::ResetMachine again at the top of each case, because SetUp runs only once per test.
class WindowPresenceTest : public ::testing::Test {
 protected:
  void SetUp() override { scenario::ResetMachine(); }
};

// The window log from the first entry logged at or after a marker the test put there.
std::vector<std::string> LogSince(std::size_t from) {
  // The marker is the log's size when it was taken. std::min keeps the start iterator inside the
  // log: a marker of 7 on a log of 5 entries starts at the end and returns an empty list instead
  // of running past it.
  const auto& log = sim::WindowLog();
  return {log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end()};
}

// Every case drags the window aside, minimises it, and then double-clicks the tray.
// RestoreFromTray shows the window, raises it briefly and centres it. On the 1366 screen it also
// sets the top to 0 and moves the window, so the "move" entry appears only there. A final "topmost
// 1" appears only when the operator's menu choice keeps the window on top.
TEST_F(WindowPresenceTest, TrayDoubleClickBringsTheWindowBackCentred) {
  struct Case {
    const char* name;
    int width, height;
    bool keptOnTop;  // the operator chose "窗口置顶" before
    std::vector<std::string> log;
    platform::Rect rect;
  } cases[] = {
      {"1366", 1366, 768, false,
       {"show", "topmost 1", "topmost 0", "placement centred", "move 10,0 1346x728"}, {10, 0, 1346, 728}},
      {"1366, kept on top", 1366, 768, true,
       {"show", "topmost 1", "topmost 0", "placement centred", "move 10,0 1346x728", "topmost 1"},
       {10, 0, 1346, 728}},
      {"1920", 1920, 1080, false, {"show", "topmost 1", "topmost 0", "placement centred"}, {5, 50, 1910, 980}},
      {"1920, kept on top", 1920, 1080, true, {"show", "topmost 1", "topmost 0", "placement centred", "topmost 1"},
       {5, 50, 1910, 980}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::SetScreen(c.width, c.height);
    sim::SetConnectivity(false);  // start-up waits; the window is shown and can be minimised
    // Choosing this item before the minimise changes its caption, so OperatorKeepsWindowOnTop is
    // true when the restore ends.
    if (c.keptOnTop) sim::At(3000, [] { sim::ChooseMenu(design::kCommandWindowOnTop); });
    // The drag to 200,300 gives the window a place that centring must overwrite, so the expected
    // rect shows the centred place and not the dragged one.
    sim::At(4000, [] {
      platform::Rect dragged = sim::Window().rect;  // the operator drags it aside
      dragged.left = 200;
      dragged.top = 300;
      platform::MoveMainWindow(dragged);
      sim::MinimiseByButton();
    });
    bool hiddenAfterMinimise = true;
    Placement placementAfterMinimise = Placement::kNormal;
    std::size_t mark = 0;
    // By 5000 ms, OnPlacementChanged has already hidden the minimised window. The marker is taken
    // just before the double click, so LogSince holds only what RestoreFromTray logged.
    sim::At(5000, [&] {
      hiddenAfterMinimise = !sim::Window().visible;
      placementAfterMinimise = sim::Window().placement;
      mark = sim::WindowLog().size();
      sim::SendTrayEvent(TrayEvent::kLeftDoubleClick);
    });

    scenario::RunProgramUntil(6000);

    EXPECT_TRUE(hiddenAfterMinimise);
    EXPECT_EQ(placementAfterMinimise, Placement::kMinimised);
    EXPECT_EQ(LogSince(mark), c.log);
    EXPECT_TRUE(sim::Window().visible);
    EXPECT_EQ(sim::Window().placement, Placement::kNormal);
    EXPECT_EQ(sim::Window().alwaysOnTop, c.keptOnTop);
    EXPECT_EQ(sim::Window().rect.left, c.rect.left);
    EXPECT_EQ(sim::Window().rect.top, c.rect.top);
    EXPECT_EQ(sim::Window().rect.width, c.rect.width);
    EXPECT_EQ(sim::Window().rect.height, c.rect.height);
  }
}

// A left button-up logs nothing. The right button-up and the context key each log "foreground"
// before "tray menu", matching the order OnTrayEvent needs for the pop-up menu to close properly.
TEST_F(WindowPresenceTest, TrayRightClickPopsTheMenuUpAndLeftClickDoesNothing) {
  sim::SetConnectivity(false);
  std::size_t mark = 0;
  sim::At(3000, [&] {
    mark = sim::WindowLog().size();
    sim::SendTrayEvent(TrayEvent::kLeftButtonUp);
    sim::SendTrayEvent(TrayEvent::kRightButtonUp);
    sim::SendTrayEvent(TrayEvent::kContextKey);
  });
  scenario::RunProgramUntil(4000);
  EXPECT_EQ(LogSince(mark), (std::vector<std::string>{"foreground", "tray menu", "foreground", "tray menu"}));
}

// The settings file turns on the window hot-key so that key 36 (kHomeKey) is registered. The
// monitoring client runs so its release shows in the log. The first Home minimises the shown
// window, and OnPlacementChanged then hides it and releases the client. The second Home releases
// the client first, then shows the window in its normal placement, and BringToFront raises it.
TEST_F(WindowPresenceTest, HomeMinimisesAShownWindowAndRestoresAHiddenMinimisedOne) {
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n窗口热键=是\r\n", 2);
  sim::SetConnectivity(false);
  sim::SetMonitoringClientRunning(true);
  std::size_t markShown = 0, markHidden = 0;
  std::vector<std::string> logWhileShown;
  bool clientOnTopAfterFirst = true;
  platform::Rect before;
  sim::At(3000, [&] {
    // This place differs from the centred one, so matching left and top afterwards proves the Home
    // restore keeps the last place and does not centre.
    platform::MoveMainWindow({100, 40, 1910, 980});  // not where centring would put it
    before = sim::Window().rect;
    markShown = sim::WindowLog().size();
    sim::PressKey(36);
  });
  sim::At(4000, [&] {
    logWhileShown = LogSince(markShown);
    clientOnTopAfterFirst = sim::MonitoringClientOnTop();
    sim::SetMonitoringClientRunning(true);  // it put itself on top again meanwhile
    markHidden = sim::WindowLog().size();
    sim::PressKey(36);
  });

  scenario::RunProgramUntil(5000);

  EXPECT_EQ(logWhileShown, (std::vector<std::string>{"placement minimised", "hide", "monitoring client released"}));
  EXPECT_FALSE(clientOnTopAfterFirst);
  // The monitoring client first, then the window at its last place, not centred.
  EXPECT_EQ(LogSince(markHidden), (std::vector<std::string>{"monitoring client released", "show", "placement normal",
                                                             "topmost 1", "topmost 0"}));
  EXPECT_TRUE(sim::Window().visible);
  EXPECT_EQ(sim::Window().placement, Placement::kNormal);
  EXPECT_EQ(sim::Window().rect.left, before.left);
  EXPECT_EQ(sim::Window().rect.top, before.top);
  EXPECT_FALSE(sim::MonitoringClientOnTop());
}

// The window is kept on top by the menu choice and hidden by the first Home. The second Home
// brings it back, and BringToFront ends with "topmost 1" because OperatorKeepsWindowOnTop is true.
TEST_F(WindowPresenceTest, HomeBringsAWindowKeptOnTopBackOnTop) {
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n窗口热键=是\r\n", 2);
  sim::SetConnectivity(false);
  sim::At(2000, [] { sim::ChooseMenu(design::kCommandWindowOnTop); });
  sim::At(3000, [] { sim::PressKey(36); });
  std::size_t mark = 0;
  sim::At(4000, [&] {
    mark = sim::WindowLog().size();
    sim::PressKey(36);
  });
  scenario::RunProgramUntil(5000);
  EXPECT_EQ(LogSince(mark),
            (std::vector<std::string>{"show", "placement normal", "topmost 1", "topmost 0", "topmost 1"}));
  EXPECT_TRUE(sim::Window().alwaysOnTop);
}

// The login leaves the window hidden while its placement is still normal. OnHotkey then asks to
// minimise, the request is logged as dropped, and the window stays hidden. Only the tray double
// click brings it back, and it comes back at top 0 because 1366 is narrower than 1920.
TEST_F(WindowPresenceTest, HomeRightAfterTheLoginChangesNothingVisible) {
  // 1366 x 768: the operator clicks the login button at 10 s; the login ends hidden, not
  // minimised. Home asks to minimise a hidden window, which is dropped; the tray brings it back.
  sim::SetScreen(1366, 768);
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n窗口热键=是\r\n", 2);
  scenario::OperatorLogsInAt(10000);
  bool hiddenAfterLogin = false;
  std::vector<std::string> logOfHome;
  bool visibleAfterHome = true;
  sim::At(40000, [&] {
    hiddenAfterLogin = !sim::Window().visible && sim::Window().placement == Placement::kNormal;
    const std::size_t mark = sim::WindowLog().size();
    sim::PressKey(36);
    logOfHome = LogSince(mark);
    visibleAfterHome = sim::Window().visible;
  });
  sim::At(45000, [] { sim::SendTrayEvent(TrayEvent::kLeftDoubleClick); });

  scenario::RunProgramUntil(46000);

  EXPECT_TRUE(hiddenAfterLogin);
  EXPECT_EQ(logOfHome, std::vector<std::string>{"placement minimised dropped"});
  EXPECT_FALSE(visibleAfterHome);
  EXPECT_TRUE(sim::Window().visible);
  EXPECT_EQ(sim::Window().rect.top, 0);
}

// Both the key (113, kF2Key) and the menu item are run twice on a window the operator minimised at
// 3000 ms. The first run shows the camera pane and switches the caption to the way back. The
// second returns to the parking pane. The camera's load list keeps one entry after both runs, so
// the camera page is not loaded again.
TEST_F(WindowPresenceTest, F2DoesWhatTheCameraViewItemDoes) {
  // Once by the key, once by the menu: the same panes, captions and loads; the window stays as
  // it is (here hidden by the operator's minimise).
  struct Seen {
    std::string caption;
    bool cameraVisible = false, parkingVisible = false, windowVisible = false;
    std::vector<std::string> cameraLoads;
  };
  struct Case {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"F2", [] { sim::PressKey(113); }},
      {"menu item", [] { sim::ChooseMenu(design::kCommandExitCameraView); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::PutFile(scenario::kSettingsPath, "[配置]\r\n画面热键=是\r\n", 2);
    sim::SetConnectivity(false);
    std::vector<Seen> seen;
    auto look = [&seen] {
      seen.push_back({sim::Caption(design::kCommandExitCameraView), sim::PaneOf(Pane::kCamera).visible,
                      sim::PaneOf(Pane::kParking).visible, sim::Window().visible, sim::PaneOf(Pane::kCamera).navigations});
    };
    sim::At(3000, [] { sim::MinimiseByButton(); });
    sim::At(5000, c.act);
    sim::At(6000, look);
    sim::At(7000, c.act);
    sim::At(8000, look);
    scenario::RunProgramUntil(9000);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "返回停车系统页面");
    EXPECT_TRUE(seen[0].cameraVisible);
    EXPECT_FALSE(seen[0].parkingVisible);
    EXPECT_FALSE(seen[0].windowVisible);
    EXPECT_EQ(seen[0].cameraLoads, std::vector<std::string>{scenario::CameraPage()});
    EXPECT_EQ(seen[1].caption, "查看出口监控");
    EXPECT_FALSE(seen[1].cameraVisible);
    EXPECT_TRUE(seen[1].parkingVisible);
    EXPECT_EQ(seen[1].cameraLoads, std::vector<std::string>{scenario::CameraPage()});
  }
}

// The scripted answer comes after 70 s, and the link-test timer must tick exactly once while the
// question is open. Yes goes through ExitProgram: exit code 0 and no tray icon. No makes
// OnCloseRequested return false, which keeps both the window and the session, and leaves the
// program running minimised and hidden with its tray icon still up.
TEST_F(WindowPresenceTest, CloseQuestionYesEndsTheProgramNoSendsItToTheTray) {
  struct Case {
    const char* name;
    platform::CloseReason reason;
    platform::Answer answer;
  } cases[] = {
      {"close button, Yes", platform::CloseReason::kCloseRequest, platform::Answer::kYes},
      {"close button, No", platform::CloseReason::kCloseRequest, platform::Answer::kNo},
      {"log-off, No", platform::CloseReason::kSessionEnding, platform::Answer::kNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::SetConnectivity(false);
    // The operator takes 70 s to answer; the link test ticks meanwhile.
    sim::ScriptMessageBoxAnswer(c.answer, 70000);
    bool allowed = true;
    sim::At(5000, [&] { allowed = sim::RequestClose(c.reason); });

    const int result = scenario::RunProgramUntil(80000);

    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].title, "是否关闭停车管理系统？");
    EXPECT_EQ(sim::MessageBoxes()[0].text, "点击（是）关闭程序，点击（否）最小化程序");
    EXPECT_EQ(sim::TickCount(platform::Timer::kLinkTest), 1);
    if (c.answer == platform::Answer::kYes) {
      EXPECT_EQ(result, 0);
      EXPECT_FALSE(sim::Window().trayIcon);
      continue;
    }
    EXPECT_EQ(result, sim::kStillRunning);
    EXPECT_FALSE(allowed);  // the window stays, the session does not end
    EXPECT_FALSE(sim::Window().visible);
    EXPECT_EQ(sim::Window().placement, Placement::kMinimised);
    EXPECT_TRUE(sim::Window().trayIcon);
  }
}

// The tray icon was put up at start-up, so gTrayIconWanted is true and OnTaskbarCreated adds the
// icon again with the same tooltip, trailing blank included. The exit at 6000 ms takes the icon
// down, so the final check sees none.
TEST_F(WindowPresenceTest, TrayIconComesBackWhenTheTaskBarIsCreatedAgain) {
  sim::SetConnectivity(false);
  bool iconAfterRestart = false;
  std::string toolTip;
  sim::At(5000, [&] {
    sim::RestartTaskbar();
    iconAfterRestart = sim::Window().trayIcon;
    toolTip = sim::Window().trayToolTip;
  });
  sim::At(6000, [] { sim::ChooseMenu(design::kCommandExit); });
  scenario::RunProgramUntil(10000);
  EXPECT_TRUE(iconAfterRestart);
  EXPECT_EQ(toolTip, "翠岭商城停车管理系统1.0（阿岚） ");
  EXPECT_FALSE(sim::Window().trayIcon);
}

}  // namespace
}  // namespace app
