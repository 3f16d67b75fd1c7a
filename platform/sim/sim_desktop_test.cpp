// The simulated desktop's own rules: waits run due events re-entrantly in time order, timers
// tick like WM_TIMER, notices close on their time-out or answer, placement requests are
// dropped while the window is hidden.
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/sim/sim_clock.h"

namespace {

using platform::Timer;

class SimDesktop : public ::testing::Test {
 protected:
  void SetUp() override { sim::ResetDesktop(); }
};

platform::MainWindowDesign SmallDesign() {
  platform::MainWindowDesign design;
  design.title = "t";
  design.width = 1910;
  design.height = 980;
  return design;
}

TEST_F(SimDesktop, TimerTicksNestInsideTheirOwnPause) {
  // A handler that pauses for one period is joined by the next tick inside that pause, as a
  // Windows timer is inside a message-dispatching wait.
  std::vector<std::pair<std::uint64_t, int>> ticks;  // (time, depth)
  platform::EventHandlers handlers;
  handlers.windowCreated = [] { platform::SetTimerPeriod(Timer::kGateWatch, 10000); };
  handlers.timerTick = [&](Timer) {
    ticks.push_back({sim::NowMs(), sim::WaitDepth()});
    if (ticks.size() <= 3) platform::DelayWithMessages(10000);
  };
  sim::EndRunAt(45000);
  EXPECT_EQ(platform::RunApplication(SmallDesign(), handlers), sim::kStillRunning);
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_EQ(ticks[0], (std::pair<std::uint64_t, int>{10000, 1}));  // inside the message loop
  EXPECT_EQ(ticks[1], (std::pair<std::uint64_t, int>{20000, 2}));  // inside the first pause
  EXPECT_EQ(ticks[2], (std::pair<std::uint64_t, int>{30000, 3}));
  EXPECT_EQ(ticks[3], (std::pair<std::uint64_t, int>{40000, 4}));
}

TEST_F(SimDesktop, SettingTheSamePeriodChangesNothingAndZeroStops) {
  platform::SetTimerPeriod(Timer::kLinkTest, 60000);
  sim::RunEventsUntil(50000);
  platform::SetTimerPeriod(Timer::kLinkTest, 60000);  // must not restart the count-down
  sim::RunEventsUntil(61000);
  EXPECT_EQ(sim::TickCount(Timer::kLinkTest), 1);
  platform::SetTimerPeriod(Timer::kLinkTest, 0);
  sim::RunEventsUntil(200000);
  EXPECT_EQ(sim::TickCount(Timer::kLinkTest), 1);
}

TEST_F(SimDesktop, NoticesCloseOnTimeOutOrAnswerAndDispatchMeanwhile) {
  int ran = 0;
  sim::At(1000, [&] { ++ran; });
  platform::ShowTimedNotice("a", "b", 3000, 64);
  EXPECT_EQ(sim::NowMs(), 3000u);
  EXPECT_EQ(ran, 1);

  sim::At(4000, [] { sim::AnswerNotice(); });
  platform::ShowTimedNotice("c", "d", 0, 16);  // stays until answered
  ASSERT_EQ(sim::Notices().size(), 2u);
  EXPECT_EQ(sim::Notices()[0].closedAt, 3000u);
  EXPECT_FALSE(sim::Notices()[0].answered);
  EXPECT_EQ(sim::Notices()[1].closedAt, 4000u);
  EXPECT_TRUE(sim::Notices()[1].answered);
}

TEST_F(SimDesktop, PlacementIsDroppedWhileHiddenAndMinimisingNotifies) {
  int changes = 0;
  platform::EventHandlers handlers;
  handlers.placementChanged = [&] { ++changes; };
  handlers.windowCreated = [&] {
    platform::SetPlacement(platform::Placement::kMinimised);
    platform::HideMainWindow();
    platform::SetPlacement(platform::Placement::kNormal);  // dropped: hidden
    EXPECT_EQ(platform::GetPlacement(), platform::Placement::kMinimised);
    platform::ShowMainWindow();
    platform::SetPlacement(platform::Placement::kCentred);
    platform::EndProgram(7);
  };
  EXPECT_EQ(platform::RunApplication(SmallDesign(), handlers), 7);
  EXPECT_EQ(changes, 2);  // minimised, then restored by the centring
  EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal);
  EXPECT_EQ(sim::Window().rect.left, 5);
  EXPECT_EQ(sim::Window().rect.top, 50);
}

TEST_F(SimDesktop, ANavigationCompletesAfterTheLoadTime) {
  std::vector<std::string> completed;
  platform::EventHandlers handlers;
  handlers.documentCompleted = [&](platform::Pane, const std::string& address) { completed.push_back(address); };
  handlers.windowCreated = [] {
    platform::Navigate(platform::Pane::kCamera, "http://camera");
    // The browser reports the address it loads at once; the document comes with the load.
    EXPECT_EQ(platform::CurrentAddress(platform::Pane::kCamera), "http://camera");
    EXPECT_EQ(sim::PaneOf(platform::Pane::kCamera).address, "");
    platform::DelayWithMessages(1000);
  };
  sim::EndRunAt(5000);
  platform::RunApplication(SmallDesign(), handlers);
  EXPECT_EQ(completed, std::vector<std::string>{"http://camera"});
  EXPECT_EQ(sim::PaneOf(platform::Pane::kCamera).completedLoads, 1);
}

}  // namespace
