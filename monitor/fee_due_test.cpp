// Fee-due vehicles on the simulated desktop: what is written, what the operator is shown and
// what becomes of the window, tick by tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "design/menu_items.h"
#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"
#include "platform/browser_pane.h"
#include "support/site_file.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_page.h"

namespace {

using exit_page_fixture::FeeDueLane;
using exit_page_fixture::Lane;
using exit_page_fixture::Page;
using namespace monitor_test;

std::string SouthPage(const Lane& south) {
  Page page;
  page.south = south;
  return exit_page_fixture::ExitPageHtml(page);
}

// The vehicle drives off: the page shows both lanes empty from `ms` on.
void LeavesAt(std::uint64_t ms) {
  sim::At(ms, [] { sim::ShowPage(platform::Pane::kParking, exit_page_fixture::ExitPageHtml({})); });
}

int Count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

class FeeDue : public ::testing::Test {
 protected:
  void SetUp() override { monitor_scene::Reset(); }
  void TearDown() override { EXPECT_EQ(sim::OpenSharedFileCount(), 0u); }
};

TEST_F(FeeDue, WorkedExampleRepeatOnALaterDayWithTheWindowHidden) {
  const std::string before = kFeeDueHeader +
                             "===================2024年03月06日=====================\r\n"
                             "粤B12345发现时间：2024年03月06日 10时00分00秒应收:5元 南门出口\r\n";
  sim::PutFile(kFeeDuePath, before, 2);
  std::vector<std::string> logAtPauseEnd;
  LeavesAt(15000);
  sim::At(25999, [&] { logAtPauseEnd = sim::WindowLog(); });
  EXPECT_EQ(monitor_scene::Run({.exitPage = SouthPage(FeeDueLane("粤B12345", "应收:5元", "15"))}, 29000),
            sim::kStillRunning);

  EXPECT_EQ(FileBytes(kFeeDuePath),
            before + kFeeDueSeparatorToday + "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元重复出现1次。 南门出口\r\n");
  EXPECT_EQ(sim::PeekFile(kFeeDuePath)->attributes, 34u);
  EXPECT_EQ(NoticesShown(),
            (std::vector<std::string>{
                Notice("发现重复应收费车辆", "发现重复应收费车辆，车牌号：粤B12345应收:5元，请注意是否恶意逃费！", 3000, 64, 10000),
                FeeDueNotice("粤B12345", "应收:5元", 13000)}));
  // Nothing shows the hidden window; the pause ends with the hide, and the minimise request of
  // a hidden window is dropped.
  EXPECT_EQ(logAtPauseEnd, (std::vector<std::string>{"topmost 1", "topmost 0"}));
  EXPECT_EQ(sim::WindowLog(),
            (std::vector<std::string>{"topmost 1", "topmost 0", "hide", "placement minimised dropped"}));
  EXPECT_FALSE(sim::Window().visible);
  EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal);
  EXPECT_FALSE(sim::Window().alwaysOnTop);
}

TEST_F(FeeDue, MobilePaymentIsWrittenOncePerDayOnlyForAnExitOfToday) {
  struct Case {
    const char* what;
    std::string exitTime;
    std::string payment;
    std::string fileAfterHeader;
    int notices;
  };
  const Case cases[] = {
      {"paid, exit today", "2024-03-08 14:04:58", "粤B12345移动支付:5元",
       kFeeDueSeparatorToday + "B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月08日\r\n", 0},
      {"paid, exit yesterday", "2024-03-07 23:59:58", "粤B12345移动支付:5元", "", 0},
      {"paid among other rows", "2024-03-08 14:04:58", "2024-03-08 14:04:00\t粤B12345移动支付:5元 微信",
       kFeeDueSeparatorToday + "B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月08日\r\n", 0},
      {"table shows another amount", "2024-03-08 14:04:58", "粤B12345移动支付:6元",
       kFeeDueSeparatorToday + "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 南门出口\r\n", 2},
      {"table shows another plate", "2024-03-08 14:04:58", "粤B12346移动支付:5元",
       kFeeDueSeparatorToday + "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 南门出口\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    monitor_scene::Reset();
    Lane lane = FeeDueLane("粤B12345", "应收:5元", "15", c.exitTime);
    lane.payments = {c.payment};
    LeavesAt(25000);  // the vehicle meets two ticks
    monitor_scene::Run({.exitPage = SouthPage(lane)}, 40000);
    EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + c.fileAfterHeader);
    EXPECT_EQ(sim::Notices().size(), static_cast<std::size_t>(c.notices));
    // A paid vehicle leaves the window alone until the pause hides it; both ticks pause.
    const auto& log = sim::WindowLog();
    EXPECT_EQ(Count(log, "topmost 1"), c.notices);
    EXPECT_EQ(Count(log, "hide"), 2);
    EXPECT_EQ(sim::OpenSharedFileCount(), 0u);
  }
}

TEST_F(FeeDue, TheLimitFieldHoldsTheAlertBackAbove600) {
  struct Case {
    const char* limit;
    bool alert;
  };
  const Case cases[] = {{"600", true},  {"601", false}, {"12分钟", true}, {"６００", true}, {"６０１", false},
                        {"　６０１", false}, {"", true},  {"分钟", true},   {"-5", true},   {"100000", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    monitor_scene::Reset();
    LeavesAt(15000);
    monitor_scene::Run({.exitPage = SouthPage(FeeDueLane("粤B12345", "应收:5元", c.limit))}, 29000);
    const std::string sighting = "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 南门出口\r\n";
    EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday + (c.alert ? sighting : ""));
    EXPECT_EQ(NoticesShown(),
              c.alert ? std::vector<std::string>{FeeDueNotice("粤B12345", "应收:5元", 10000)} : std::vector<std::string>{});
    // The pause runs either way.
    EXPECT_EQ(Count(sim::WindowLog(), "hide"), 1);
  }
}

TEST_F(FeeDue, AMinimisedWindowIsOnlyBroughtBackAndTheNextTickRecords) {
  // The operator looks at the camera page, then minimises the window (which hides it in the
  // tray). The first tick only restores it; the tick inside that tick's pause records.
  sim::At(1000, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  sim::At(4000, [] { sim::MinimiseByButton(); });
  sim::At(5000, [] { sim::ClearWindowLog(); });
  std::vector<std::string> logAfterFirstTick;
  std::string fileAfterFirstTick;
  std::string captionAfterFirstTick;
  sim::At(19000, [&] {
    logAfterFirstTick = sim::WindowLog();
    fileAfterFirstTick = FileBytes(kFeeDuePath);
    captionAfterFirstTick = sim::Caption(design::kCommandExitCameraView);
  });
  LeavesAt(21000);
  monitor_scene::Run({.exitPage = SouthPage(FeeDueLane()), .windowShown = true}, 40000);

  EXPECT_EQ(logAfterFirstTick, (std::vector<std::string>{"show", "placement normal", "topmost 1", "topmost 0"}));
  EXPECT_EQ(fileAfterFirstTick, kFeeDueHeader + kFeeDueSeparatorToday);  // no sighting line
  EXPECT_EQ(captionAfterFirstTick, design::kCameraViewOn);                  // the camera stays

  // The nested tick at 20000 finds the window shown: it switches back to the parking page,
  // records and tells.
  EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday +
                                        "粤B12345发现时间：2024年03月08日 14时05分29秒应收:5元 南门出口\r\n");
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{FeeDueNotice("粤B12345", "应收:5元", 20000)}));
  EXPECT_EQ(sim::Caption(design::kCommandExitCameraView), design::kCameraViewOff);
  EXPECT_TRUE(sim::PaneOf(platform::Pane::kParking).visible);
  EXPECT_FALSE(sim::PaneOf(platform::Pane::kCamera).visible);
  // Inner pause ends at 33000 (hide), then the outer one (its time has long passed): hidden,
  // not minimised.
  EXPECT_EQ(sim::WindowLog(),
            (std::vector<std::string>{"show", "placement normal", "topmost 1", "topmost 0", "topmost 1", "topmost 0",
                                      "hide", "placement minimised dropped", "hide", "placement minimised dropped"}));
  EXPECT_FALSE(sim::Window().visible);
  EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal);
}

TEST_F(FeeDue, TheCameraPaneShowingIsSwitchedBackBeforeTheRecord) {
  // The camera page's own login attaches the shared driver to the camera pane; the tick reads
  // the parking page all the same.
  sim::At(1000, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  bool cameraShownBeforeTick = false;
  sim::At(9999, [&] { cameraShownBeforeTick = sim::PaneOf(platform::Pane::kCamera).visible; });
  LeavesAt(15000);
  monitor_scene::Run({.exitPage = SouthPage(FeeDueLane()), .windowShown = true}, 29000);
  EXPECT_TRUE(cameraShownBeforeTick);
  EXPECT_EQ(sim::Caption(design::kCommandExitCameraView), design::kCameraViewOff);
  EXPECT_TRUE(sim::PaneOf(platform::Pane::kParking).visible);
  EXPECT_FALSE(sim::PaneOf(platform::Pane::kCamera).visible);
  EXPECT_GT(sim::PaneOf(platform::Pane::kParking).zOrderTop, sim::PaneOf(platform::Pane::kCamera).zOrderTop);
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{FeeDueNotice("粤B12345", "应收:5元", 10000)}));
  EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday +
                                        "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 南门出口\r\n");
}

TEST_F(FeeDue, TheEventNoticeReadsTheParkingPageWhileTheCameraLogsInDuringTheRepeatNotice) {
  // The plate is known from an earlier day; the operator opens the camera page while the
  // repeat notice is up, and its login runs inside that notice. The event notice that follows
  // reads the plate and amount again, from the parking page.
  const std::string before = kFeeDueHeader + "粤B12345发现时间：2024年03月06日 08时30分00秒应收:5元 南门出口\r\n";
  sim::PutFile(kFeeDuePath, before, 34);
  sim::At(10100, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  LeavesAt(15000);
  monitor_scene::Run({.exitPage = SouthPage(FeeDueLane()), .windowShown = true}, 29000);
  EXPECT_EQ(NoticesShown(),
            (std::vector<std::string>{
                Notice("发现重复应收费车辆", "发现重复应收费车辆，车牌号：粤B12345应收:5元，请注意是否恶意逃费！", 3000, 64, 10000),
                FeeDueNotice("粤B12345", "应收:5元", 13000)}));
}

TEST_F(FeeDue, AnExitOfAnotherDayWritesNoSeparatorButStillTheSighting) {
  LeavesAt(15000);
  monitor_scene::Run({.exitPage = SouthPage(FeeDueLane("粤B12345", "应收:5元", "15", "2024-03-07 23:59:50"))}, 29000);
  EXPECT_EQ(FileBytes(kFeeDuePath),
            kFeeDueHeader + "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 南门出口\r\n");
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{FeeDueNotice("粤B12345", "应收:5元", 10000)}));
}

TEST_F(FeeDue, ThePlateAtBothLanesOnOneDayHasOneLineAndTwoNotices) {
  Page east;
  east.east = FeeDueLane("粤B12345", "应收:7元");
  sim::At(15000, [&] { sim::ShowPage(platform::Pane::kParking, exit_page_fixture::ExitPageHtml(east)); });
  LeavesAt(22000);
  monitor_scene::Run({.exitPage = SouthPage(FeeDueLane("粤B12345", "应收:5元"))}, 40000);
  EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday +
                                        "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 南门出口\r\n");
  EXPECT_EQ(NoticesShown(), (std::vector<std::string>{FeeDueNotice("粤B12345", "应收:5元", 10000),
                                                      FeeDueNotice("粤B12345", "应收:7元", 20000)}));
}

TEST_F(FeeDue, RecordLinesEndWithTheSitesOwnExitNames) {
  // Another car park names its exits otherwise in site.ini; the page's lanes are the same.
  const struct {
    const char* lane;
    void (*put)(Page&, const Lane&);
    const char* line;
  } cases[] = {
      {"south", [](Page& page, const Lane& lane) { page.south = lane; },
       "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 西门出口\r\n"},
      {"east", [](Page& page, const Lane& lane) { page.east = lane; },
       "粤B12345发现时间：2024年03月08日 14时05分19秒应收:5元 北区出口2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lane);
    monitor_scene::Reset();
    support::Site site = support::BuiltInSite();
    site.southExitName = "西门出口";
    site.eastExitName = "北区出口2";
    support::UseSite(site);
    Page page;
    c.put(page, FeeDueLane("粤B12345", "应收:5元"));
    LeavesAt(15000);
    monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml(page)}, 29000);
    EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday + c.line);
  }
}

TEST_F(FeeDue, ARecordThatCannotBeWrittenIsNotCalledRecorded) {
  struct Case {
    const char* what;
    void (*arrange)();
  };
  const Case cases[] = {
      {"held by another program",
       [] {
         sim::PutFile(kFeeDuePath, kFeeDueHeader, 34);
         sim::HoldExclusively(kFeeDuePath);
       }},
      {"writes fail", [] {
         sim::PutFile(kFeeDuePath, kFeeDueHeader, 34);
         sim::FailWrites(kFeeDuePath);
       }},
      {"run directory refuses new files", [] { sim::RefuseNewFiles(sim::kRunDirectory); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    monitor_scene::Reset();
    c.arrange();
    const std::string before = FileBytes(kFeeDuePath);
    LeavesAt(15000);
    monitor_scene::Run({.exitPage = SouthPage(FeeDueLane())}, 29000);
    EXPECT_EQ(FileBytes(kFeeDuePath), before);
    EXPECT_EQ(NoticesShown(),
              (std::vector<std::string>{Notice(kEventTitle,
                                               "发现疑似应收费车辆！车牌号：粤B12345\r\n\r\n应收:5元\r\n\r\n"
                                               "车牌信息未能记录，请确认并处理！",
                                               3000, 64, 10000)}));
    EXPECT_EQ(Count(sim::WindowLog(), "hide"), 1);
  }
}

TEST_F(FeeDue, AnEmptyPlateIsAlertedButNeverWrittenNorTakenAsPaid) {
  // The page shows an amount but no plate. A line naming nobody, added at every tick while the
  // vehicle stands, would tell the operator nothing later; and a payment key without a plate
  // would match any vehicle's payment of the same amount.
  Lane lane = FeeDueLane("", "应收:5元");
  lane.payments = {"粤A99999移动支付:5元"};
  LeavesAt(25000);  // two ticks
  monitor_scene::Run({.exitPage = SouthPage(lane)}, 40000);
  EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday);
  const std::string text = "发现疑似应收费车辆！车牌号：\r\n\r\n应收:5元\r\n\r\n车牌信息未能记录，请确认并处理！";
  EXPECT_EQ(NoticesShown(),
            (std::vector<std::string>{Notice(kEventTitle, text, 3000, 64, 10000), Notice(kEventTitle, text, 3000, 64, 20000)}));
}

}  // namespace
