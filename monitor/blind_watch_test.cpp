// The blind watch on the simulated desktop: what the pane shows instead of the exit page, the
// paused and back notices, and the login run again after the vendor ended the session.
#include "monitor/blind_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "design/menu_items.h"
#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"
#include "monitor/monitor_tick.h"
#include "page/page_driver.h"
#include "page/vendor_site_test.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_page.h"
#include "support/os_name.h"
#include "support/site_file.h"

namespace {

using namespace monitor_test;
using exit_page_fixture::Page;
using monitor::PaneShows;

constexpr const char* kPausedTitle = "不开闸事件监视已暂停！";
constexpr const char* kBackTitle = "不开闸事件监视已恢复";
constexpr const char* kReloginTitle = "停车管理系统已重新登录";
constexpr const char* kFormFilledTitle = "填表完成";
const std::string kWatchLogPath = "/sim/run/监视日志.txt";

// The sim's clock text `ms` after its start, 8 March 2024 14:05:09, as the notices write it.
std::string ClockAt(std::uint64_t ms) {
  const int seconds = 14 * 3600 + 5 * 60 + 9 + static_cast<int>(ms / 1000);
  char text[64];
  std::snprintf(text, sizeof text, "2024年03月08日 %02d时%02d分%02d秒", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string EmptyExitPage() { return exit_page_fixture::ExitPageHtml({}); }
std::string FeeDueExitPage() {
  Page page;
  page.south = exit_page_fixture::FeeDueLane();
  return exit_page_fixture::ExitPageHtml(page);
}

using exit_page_fixture::ServerErrorPage;

std::vector<sim::Notice> NoticesTitled(const std::string& title) {
  std::vector<sim::Notice> found;
  for (const auto& notice : sim::Notices()) {
    if (notice.title == title) found.push_back(notice);
  }
  return found;
}

std::vector<std::string> NoticeTitles() {
  std::vector<std::string> titles;
  for (const auto& notice : sim::Notices()) titles.push_back(notice.title);
  return titles;
}

// When the login typed the password, each time it ran.
std::vector<std::uint64_t> PasswordTypedAt() {
  std::vector<std::uint64_t> times;
  for (const auto& action : sim::PageActions()) {
    if (action.text == "parking: write input(5) = 305127") times.push_back(action.atMs);
  }
  return times;
}

std::string WatchLog() {
  auto file = sim::PeekFile(kWatchLogPath);
  return file ? file->bytes : "<missing>";
}

// The deepest monitor tick nesting seen, sampled every 250 ms.
struct DepthProbe {
  int deepestTicks = 0;
  std::function<void()> sample = [this] {
    deepestTicks = std::max(deepestTicks, monitor::ActiveTickDepth());
    sim::After(250, sample);
  };
  DepthProbe() { sim::At(0, sample); }
};

class BlindWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { monitor_scene::Reset(); }
  void TearDown() override { support::UseSite(support::BuiltInSite()); }

  // The technician's site.ini turns logging in again on or off.
  static void SetRelogin(bool on) {
    support::Site site = support::BuiltInSite();
    site.relogin = on;
    support::UseSite(site);
  }
};

TEST_F(BlindWatchTest, TellsTheExitPageFromWhatElseThePaneShows) {
  Page withoutWelcome;
  std::string noWelcome = exit_page_fixture::ExitPageHtml(withoutWelcome);
  noWelcome.replace(noWelcome.find("欢迎您"), std::string("欢迎您").size(), "当前用户");
  std::string welcomeFewDivs = "<div>欢迎您，admin！</div>";
  for (int i = 0; i < 40; ++i) welcomeFewDivs += "<div>x</div>";
  // A heading longer than the notice takes: cut between two characters, never inside one.
  const std::string longHeading = "<div>" + std::string(59, 'a') + "错误页面</div>";
  struct Case {
    const char* name;
    std::string html;
    PaneShows shows;
    std::string heading;
  };
  const Case cases[] = {
      {"the exit page, lanes empty", EmptyExitPage(), PaneShows::kExitPage, ""},
      {"the exit page with a vehicle", FeeDueExitPage(), PaneShows::kExitPage, ""},
      {"the exit page's DIVs without the welcome", noWelcome, PaneShows::kExitPage, ""},
      {"the welcome without the lanes' DIVs", welcomeFewDivs, PaneShows::kOtherPage, "欢迎您，admin！"},
      {"the login page", vendor_site::kLoginPage, PaneShows::kLoginPage, ""},
      {"the platform's page after the login", vendor_site::kMainPage, PaneShows::kOtherPage, "场库平台"},
      {"the vendor's name without the login form", "<div>北京蓝卡科技股份有限公司</div><input><input>",
       PaneShows::kOtherPage, "北京蓝卡科技股份有限公司"},
      {"an error page", ServerErrorPage(), PaneShows::kOtherPage, "HTTP Status 500 - Internal Server Error"},
      {"a long heading", longHeading, PaneShows::kOtherPage, std::string(59, 'a')},
      {"a blank page", "<div> </div><div></div>", PaneShows::kNoPage, ""},
      {"no page at all", "", PaneShows::kNoPage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    monitor::PaneView view;
    monitor_scene::InsideWindow(c.html, [&] {
      page::BoundDriver driver(platform::Pane::kParking);
      view = monitor::LookAtParkingPane(*driver);
    });
    EXPECT_EQ(view.shows, c.shows);
    EXPECT_EQ(view.heading, c.heading);
  }
}

// A page that is not the exit page from 100 s on, for a while, then the exit page again. A
// minute blind tells the operator once; the exit page back tells once more. Nothing is recorded
// or released meanwhile, and the login is not run for a page it cannot log into.
TEST_F(BlindWatchTest, AMinuteBlindIsToldOnceAndTheReturnOnce) {
  struct Case {
    const char* name;
    std::string page;
    std::uint64_t blindForMs;
    bool relogin;
    std::vector<std::string> notices;  // titles
    std::string shows;                 // what the paused notice says the pane shows
  };
  const Case cases[] = {
      {"error page for 40 s", ServerErrorPage(), 40'000, true, {}, ""},
      {"error page for 3 minutes", ServerErrorPage(), 180'000, true, {kPausedTitle, kBackTitle},
       "页面“HTTP Status 500 - Internal Server Error”。\r\n请检查网络和停车管理系统。\r\n"},
      {"blank page for 3 minutes", "", 180'000, true, {kPausedTitle, kBackTitle},
       "空白（没有页面）。\r\n请检查网络和停车管理系统。\r\n"},
      // Logging in again turned off: the blind notices only; the operator logs in by hand.
      {"login page, logging in again off", vendor_site::kLoginPage, 180'000, false, {kPausedTitle, kBackTitle},
       "停车管理系统的登录页面（登录已被结束）。\r\n自动重新登录已关闭，请打开窗口登录并打开通道监控页面。\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SetRelogin(c.relogin);
    sim::At(100'000, [&] { sim::ShowPage(platform::Pane::kParking, c.page); });
    std::size_t actionsWhileBlind = 99;
    sim::At(100'000 + c.blindForMs, [&] {
      actionsWhileBlind = sim::PageActions().size();
      sim::ShowPage(platform::Pane::kParking, FeeDueExitPage());
    });
    // The car leaves once it has been handled.
    sim::At(100'000 + c.blindForMs + 5'000, [] { sim::ShowPage(platform::Pane::kParking, EmptyExitPage()); });
    EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 100'000 + c.blindForMs + 30'000), sim::kStillRunning);

    EXPECT_EQ(actionsWhileBlind, 0u);
    const std::uint64_t back = 100'000 + c.blindForMs;
    // The first tick on the exit page handles the vehicle standing there, then says monitoring
    // is back.
    std::vector<std::string> expected = c.notices;
    expected.insert(expected.begin() + (expected.empty() ? 0 : 1), kEventTitle);
    EXPECT_EQ(NoticeTitles(), expected);
    EXPECT_NE(FileBytes(kFeeDuePath).find("粤B12345发现时间：" + ClockAt(back)), std::string::npos);
    if (c.notices.empty()) {
      EXPECT_EQ(WatchLog(), "翠岭商城停车管理系统不开闸事件监视日志：监视暂停、恢复和自动重新登录\r\n" + ClockAt(100'000) +
                                " 读不到出口页面，停车管理页面显示：页面“HTTP Status 500 - Internal Server "
                                "Error”\r\n" +
                                ClockAt(back) + " 出口页面恢复，监视恢复\r\n");
      continue;
    }
    const sim::Notice paused = NoticesTitled(kPausedTitle).at(0);
    EXPECT_EQ(paused.openedAt, 160'000u) << "the first blind tick at 100 s, a minute later";
    EXPECT_EQ(paused.text, "自" + ClockAt(100'000) + "起读不到出口页面，不开闸事件监视已暂停！\r\n停车管理页面现在显示：" + c.shows +
                               "暂停期间不记录、不放行、不提醒任何车辆，请及时处理！");
    EXPECT_EQ(paused.timeoutMs, 30'000);
    EXPECT_EQ(paused.style, 48);
    const sim::Notice returned = NoticesTitled(kBackTitle).at(0);
    EXPECT_EQ(returned.text, "出口页面已恢复，不开闸事件监视自" + ClockAt(100'000) + "起暂停，现已恢复正常。");
    EXPECT_EQ(returned.style, 64);
    EXPECT_GT(returned.openedAt, back);
    EXPECT_EQ(PasswordTypedAt(), std::vector<std::uint64_t>{});
  }
}

// The paused notice comes again every ten minutes while the spell lasts, never more often.
TEST_F(BlindWatchTest, ThePausedNoticeRepeatsEveryTenMinutesAtMost) {
  sim::At(100'000, [] { sim::ShowPage(platform::Pane::kParking, ServerErrorPage()); });
  EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 100'000 + 25 * 60'000), sim::kStillRunning);
  std::vector<std::uint64_t> opened;
  for (const auto& notice : NoticesTitled(kPausedTitle)) opened.push_back(notice.openedAt);
  EXPECT_EQ(opened, (std::vector<std::uint64_t>{160'000, 760'000, 1'360'000}));
  EXPECT_EQ(NoticeTitles().size(), 3u);
}

// A gate watch the operator stops is no blind spell: started again on the same page, the minute
// counts from its first tick.
TEST_F(BlindWatchTest, StoppingTheGateWatchForgetsTheSpell) {
  sim::At(100'000, [] { sim::ShowPage(platform::Pane::kParking, ServerErrorPage()); });
  sim::At(130'000, [] { sim::ChooseMenu(design::kCommandGateWatch); });
  sim::At(400'000, [] { sim::ChooseMenu(design::kCommandGateWatch); });
  EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 500'000), sim::kStillRunning);
  std::vector<std::uint64_t> opened;
  for (const auto& notice : NoticesTitled(kPausedTitle)) opened.push_back(notice.openedAt);
  // Restarted at 400 s (after its 5 s notice), the watch ticks from 410 s on.
  EXPECT_EQ(opened, std::vector<std::uint64_t>{470'000});
}

// A vendor page that runs window.close() (a logout page, say) never takes a pane away: each
// refusal is a line in the watch log, the pane keeps its page and the next car is handled on it.
TEST_F(BlindWatchTest, APageClosingItsPaneIsNotedAndTheWatchGoesOn) {
  std::string parkingAfterClose;
  sim::At(15'000, [] { sim::PageClosesPane(platform::Pane::kParking); });
  sim::At(16'000, [&] {
    sim::PageClosesPane(platform::Pane::kCamera);
    parkingAfterClose = platform::CurrentAddress(platform::Pane::kParking);
  });
  sim::At(25'000, [] { sim::ShowPage(platform::Pane::kParking, FeeDueExitPage()); });
  EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 35'000), sim::kStillRunning);

  EXPECT_EQ(parkingAfterClose, monitor_scene::ExitPageAddress());
  EXPECT_EQ(WatchLog(), "翠岭商城停车管理系统不开闸事件监视日志：监视暂停、恢复和自动重新登录\r\n" + ClockAt(15'000) +
                            " 停车管理页面的网页要求关闭窗口（window.close），已拒绝，窗格仍显示原页面\r\n" +
                            ClockAt(16'000) +
                            " 摄像头页面的网页要求关闭窗口（window.close），已拒绝，窗格仍显示原页面\r\n");
  EXPECT_NE(FileBytes(kFeeDuePath).find("粤B12345发现时间：" + ClockAt(30'000)), std::string::npos);
}

// A login whose picture never shows gives up after its waits: the window goes back to the tray,
// the paused notice says that the login did not open the exit page, and five minutes after the
// first the next login starts.
TEST_F(BlindWatchTest, ALoginThatDoesNotReachTheExitPageGivesUpAndSaysSo) {
  sim::At(60'000, [] { sim::ShowPage(platform::Pane::kParking, vendor_site::kLoginPage); });
  std::vector<bool> shownDuringLogin;
  sim::At(90'000, [&] { shownDuringLogin.push_back(sim::Window().visible); });
  sim::WindowState afterGivingUp;
  sim::At(300'000, [&] { afterGivingUp = sim::Window(); });
  EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 400'000), sim::kStillRunning);

  EXPECT_EQ(PasswordTypedAt(), (std::vector<std::uint64_t>{61'500, 361'500}));
  EXPECT_EQ(shownDuringLogin, std::vector<bool>{true});
  const std::vector<sim::Notice> paused = NoticesTitled(kPausedTitle);
  ASSERT_EQ(paused.size(), 1u);
  // Not while the login was still searching, but once it had given up two minutes on.
  EXPECT_GE(paused[0].openedAt, 62'000u + 120'000u);
  EXPECT_NE(paused[0].text.find(ClockAt(60'000) + "的自动重新登录未能打开出口页面，每5分钟再试一次。"), std::string::npos)
      << paused[0].text;
  EXPECT_TRUE(NoticesTitled(kReloginTitle).empty());
  EXPECT_FALSE(afterGivingUp.visible);
  EXPECT_TRUE(afterGivingUp.minimiseButton);
  EXPECT_FALSE(afterGivingUp.alwaysOnTop);
}

// The vendor ends the session at 03:00; a car owing a fee reaches the south exit at 03:02, while
// the login runs again. The login by picture brings the exit page back, the car is handled on
// it, and each notice shows once.
TEST_F(BlindWatchTest, TheVendorEndingTheSessionIsLoggedInAgainAndTheNextCarHandled) {
  vendor_site::VendorSite site(support::GetOsName(), FeeDueExitPage());
  sim::At(180'000, [&] { site.EndSession(); });
  // The car leaves once it has been handled.
  sim::At(195'000, [] { sim::ShowPage(platform::Pane::kParking, EmptyExitPage()); });
  DepthProbe depth;
  EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 400'000), sim::kStillRunning);

  EXPECT_EQ(site.logins, 1);
  EXPECT_EQ(PasswordTypedAt(), std::vector<std::uint64_t>{181'500});
  EXPECT_EQ(NoticeTitles(), (std::vector<std::string>{kEventTitle, kReloginTitle}));
  const sim::Notice relogin = NoticesTitled(kReloginTitle).at(0);
  EXPECT_EQ(relogin.text, "停车管理系统于" + ClockAt(180'000) + "结束了登录，已于" + ClockAt(relogin.openedAt) +
                              "自动重新登录，不开闸事件监视照常进行。");
  EXPECT_EQ(relogin.timeoutMs, 10'000);
  EXPECT_EQ(relogin.style, 64);
  EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday + "粤B12345发现时间：" + ClockAt(190'000) +
                                        "应收:5元 南门出口\r\n");
  // Laid out as at start-up for the login, hidden again at its end.
  EXPECT_FALSE(sim::Window().visible);
  EXPECT_TRUE(sim::Window().minimiseButton);
  EXPECT_FALSE(sim::Window().alwaysOnTop);
  const auto& log = sim::WindowLog();
  const auto shown = std::find(log.begin(), log.end(), "show");
  ASSERT_NE(shown, log.end());
  EXPECT_EQ(std::vector<std::string>(shown, shown + 3),
            (std::vector<std::string>{"show", "topmost 1", "minimise button 0"}));
  EXPECT_LE(depth.deepestTicks, monitor::kMaxNestedTicks);
  EXPECT_EQ(monitor::ActiveTickDepth(), 0);
}

// A vendor that ends the session right after each login: one login every five minutes until the
// third session ended within the hour, and the paused notice says why the pause lasts.
TEST_F(BlindWatchTest, AVendorThatLogsOutAfterEveryLoginIsTriedEveryFiveMinutes) {
  vendor_site::VendorSite site(support::GetOsName(), EmptyExitPage());
  site.EndSessionsAfterLogin(1'000);
  sim::At(60'000, [&] { site.EndSession(); });
  EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 60'000 + 16 * 60'000), sim::kStillRunning);

  const std::vector<std::uint64_t> typed = PasswordTypedAt();
  ASSERT_EQ(typed.size(), 3u);
  for (std::size_t i = 1; i < typed.size(); ++i) {
    EXPECT_GE(typed[i] - typed[i - 1], 300'000u);
    EXPECT_LE(typed[i] - typed[i - 1], 310'000u);
  }
  EXPECT_EQ(site.logins, 3);
  EXPECT_TRUE(NoticesTitled(kReloginTitle).empty());
  EXPECT_TRUE(NoticesTitled(kBackTitle).empty());
  const std::vector<sim::Notice> paused = NoticesTitled(kPausedTitle);
  ASSERT_EQ(paused.size(), 2u);
  EXPECT_EQ(paused[0].openedAt, 120'000u);
  EXPECT_GE(paused[1].openedAt, 720'000u);
  EXPECT_NE(paused[0].text.find(ClockAt(60'000) + "自动重新登录后，停车管理系统随即又结束了登录，每5分钟再试一次。"),
            std::string::npos)
      << paused[0].text;
}

// While the operator works in the shown window, or answers a notice, the login waits; it runs at
// the first tick after the window is hidden or the notice answered.
TEST_F(BlindWatchTest, TheLoginWaitsWhileTheOperatorUsesTheWindowOrANotice) {
  struct Case {
    const char* name;
    std::function<void()> busy;
    std::function<void()> done;
  };
  const Case cases[] = {
      {"window shown and focused", [] { platform::ShowMainWindow(); }, [] { platform::HideMainWindow(); }},
      {"window shown, the operator in another program",
       [] {
         platform::ShowMainWindow();
         sim::SetMainWindowActive(false);
       },
       nullptr},
      {"a notice without time-out", [] { platform::ShowTimedNotice("提示", "请确认", 0, 64); }, [] { sim::AnswerNotice(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    vendor_site::VendorSite site(support::GetOsName(), EmptyExitPage());
    sim::At(50'000, [&] { c.busy(); });
    sim::At(60'000, [&] { site.EndSession(); });
    if (c.done) sim::At(200'000, [&] { c.done(); });
    EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 300'000), sim::kStillRunning);

    const std::uint64_t firstTick = c.done ? 200'000 : 60'000;
    EXPECT_EQ(PasswordTypedAt(), std::vector<std::uint64_t>{firstTick + 1'500});
    EXPECT_EQ(NoticesTitled(kReloginTitle).size(), 1u);
    if (c.done) {
      const sim::Notice paused = NoticesTitled(kPausedTitle).at(0);
      EXPECT_NE(paused.text.find("窗口或提示框正在使用，用完后将自动重新登录。"), std::string::npos) << paused.text;
      EXPECT_NE(NoticesTitled(kReloginTitle)[0].text.find("（监视自" + ClockAt(60'000) + "起暂停，现已恢复。）"),
                std::string::npos);
    }
  }
}

// A blind spell that begins while a fee-due notice is up, and ticks nested in the event pause of
// a car that stays: the nesting stays bounded, each blind notice shows once, and nothing is
// recorded for the page that is not the exit page.
TEST_F(BlindWatchTest, ABlindSpellInsideANoticeAndNestedTicksKeepTheDepthBounded) {
  struct Case {
    const char* name;
    std::string blindPage;
    std::vector<std::string> watchNotices;
  };
  const Case cases[] = {
      {"error page", ServerErrorPage(), {kPausedTitle, kBackTitle}},
      {"login page", vendor_site::kLoginPage, {kReloginTitle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    vendor_site::VendorSite site(support::GetOsName(), EmptyExitPage());
    // The fee-due notice of the tick at 10 s is up from 10 to 13 s.
    sim::At(11'000, [&] {
      if (c.blindPage == vendor_site::kLoginPage) {
        site.EndSession();
      } else {
        sim::ShowPage(platform::Pane::kParking, c.blindPage);
      }
    });
    sim::At(200'000, [] { sim::ShowPage(platform::Pane::kParking, EmptyExitPage()); });
    DepthProbe depth;
    EXPECT_EQ(monitor_scene::Run({.exitPage = FeeDueExitPage()}, 300'000), sim::kStillRunning);

    EXPECT_LE(depth.deepestTicks, monitor::kMaxNestedTicks);
    EXPECT_LE(sim::MaxWaitDepth(), 2 * monitor::kMaxNestedTicks + 2);
    EXPECT_EQ(monitor::ActiveTickDepth(), 0);
    std::vector<std::string> watchNotices;
    for (const auto& title : NoticeTitles()) {
      if (title != kEventTitle) watchNotices.push_back(title);
    }
    EXPECT_EQ(watchNotices, c.watchNotices);
    EXPECT_EQ(NoticesTitled(kEventTitle).size(), 1u);
    // The login, when it ran, waited for the fee-due notice to close.
    for (std::uint64_t at : PasswordTypedAt()) EXPECT_GE(at, 13'000u);
  }
}

// On a screen of another width the login fills the form and asks the operator to log in, as at
// start-up. When the operator takes longer than the minute, the paused notice says what to do.
TEST_F(BlindWatchTest, OnA1366WideScreenTheNoticeAsksTheOperator) {
  struct Case {
    std::uint64_t answeredAt;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {90'000, {kFormFilledTitle, kReloginTitle}},
      {155'000, {kFormFilledTitle, kPausedTitle, kReloginTitle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answeredAt);
    SetUp();
    sim::SetScreen(1366, 768);
    sim::At(60'000, [] { sim::ShowPage(platform::Pane::kParking, vendor_site::kLoginPage); });
    // The operator answers, logs in by hand and opens the channel monitoring page.
    sim::At(c.answeredAt, [] { sim::AnswerNotice(); });
    sim::At(c.answeredAt + 15'000, [] { sim::ShowPage(platform::Pane::kParking, FeeDueExitPage()); });
    sim::At(c.answeredAt + 25'000, [] { sim::ShowPage(platform::Pane::kParking, EmptyExitPage()); });
    EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, c.answeredAt + 60'000), sim::kStillRunning);

    std::vector<std::string> titles = NoticeTitles();
    titles.erase(std::remove(titles.begin(), titles.end(), kEventTitle), titles.end());
    EXPECT_EQ(titles, c.notices);
    const sim::Notice asked = NoticesTitled(kFormFilledTitle).at(0);
    EXPECT_EQ(asked.openedAt, 62'000u);
    EXPECT_EQ(asked.timeoutMs, 0);
    EXPECT_EQ(sim::CaptureCount(), 0);
    if (c.notices.size() == 3) {
      EXPECT_NE(NoticesTitled(kPausedTitle)[0].text.find("登录表单已填好，请在窗口中点击登录按钮登录，并打开通道监控页面。"),
                std::string::npos);
    }
    // The car that came meanwhile is handled on the exit page.
    EXPECT_NE(FileBytes(kFeeDuePath).find("粤B12345"), std::string::npos);
    EXPECT_FALSE(sim::Window().visible);
  }
}

// The exit page of a vendor that greets the operator its own way, or not at all: the tick reads
// the lanes' DIVs and handles the car all the same, and the watch never calls it blind.
TEST_F(BlindWatchTest, TheCarIsHandledWhateverTheGreetingSays) {
  for (const char* greeting : {"欢迎您 admin", "您好，admin　[注销]", ""}) {
    SCOPED_TRACE(greeting);
    SetUp();
    std::string page = FeeDueExitPage();
    const std::string vendorGreeting = "欢迎您，<b>admin</b>！";
    page.replace(page.find(vendorGreeting), vendorGreeting.size(), greeting);
    ASSERT_EQ(page.find("欢迎您，"), std::string::npos);
    sim::At(15'000, [] { sim::ShowPage(platform::Pane::kParking, EmptyExitPage()); });
    EXPECT_EQ(monitor_scene::Run({.exitPage = page}, 300'000), sim::kStillRunning);

    EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday + "粤B12345发现时间：" + ClockAt(10'000) +
                                          "应收:5元 南门出口\r\n");
    EXPECT_EQ(NoticeTitles(), std::vector<std::string>{kEventTitle});
    EXPECT_EQ(WatchLog(), "<missing>");
  }
}

// Logging in again is bounded: a password the vendor refuses is tried twice, a second booth on
// the same account (the session ends a second after each login) three times, then the watch
// stops with a notice that stays until answered and a line in the watch log. Nothing more is
// tried for the hour after; a login by hand lets it log in again the next time.
TEST_F(BlindWatchTest, LoggingInAgainStopsAfterTwoRefusalsOrThreeSessionsTakenWithinTheHour) {
  const std::string kPasswordStop = "自动登录两次未成功，已停止自动登录：请检查 site.ini 的 password，或手动登录";
  const std::string kSecondBoothStop =
      "停车管理系统一小时内3次在自动重新登录后结束了登录，很可能另有一处用同一账号登录了停车管理系统，已停止自动登录：请确认"
      "别处没有使用这个账号，或手动登录";
  struct Case {
    const char* name;
    bool refuse;                 // the password is wrong
    std::uint64_t endAfterLogin;  // a second booth takes the session back this long after each login
    int refused;
    int logins;
    std::string stop;
  };
  const Case cases[] = {
      {"wrong password", true, 0, 2, 0, kPasswordStop},
      {"a second booth on the same account", false, 1'000, 0, 3, kSecondBoothStop},
  };
  constexpr std::uint64_t kHandLoginAt = 80 * 60'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    vendor_site::VendorSite site(support::GetOsName(), EmptyExitPage());
    site.RefuseLogins(c.refuse);
    if (c.endAfterLogin > 0) site.EndSessionsAfterLogin(c.endAfterLogin);
    sim::At(60'000, [&] { site.EndSession(); });
    int typedBeforeHandLogin = 0;
    std::string logBeforeHandLogin;
    // The operator answers the stop notice, logs in by hand (the other booth gone), and later
    // the vendor ends that session too: the watch logs in by itself again.
    sim::At(kHandLoginAt, [&] {
      typedBeforeHandLogin = static_cast<int>(PasswordTypedAt().size());
      logBeforeHandLogin = WatchLog();
      sim::AnswerNotice();
      site.RefuseLogins(false);
      site.EndSessionsAfterLogin(0);
      sim::ShowPage(platform::Pane::kParking, EmptyExitPage());
    });
    sim::At(kHandLoginAt + 60'000, [&] { site.EndSession(); });
    EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, kHandLoginAt + 5 * 60'000), sim::kStillRunning);

    EXPECT_EQ(site.refusedLogins, c.refused);
    EXPECT_EQ(typedBeforeHandLogin, c.refused + c.logins);
    const std::vector<sim::Notice> stops = NoticesTitled("自动登录已停止");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].text, c.stop);
    EXPECT_EQ(stops[0].timeoutMs, 0);
    EXPECT_NE(logBeforeHandLogin.find(" " + c.stop + "\r\n"), std::string::npos) << logBeforeHandLogin;
    // The paused notice no longer promises another try.
    const std::vector<sim::Notice> paused = NoticesTitled(kPausedTitle);
    ASSERT_FALSE(paused.empty());
    EXPECT_NE(paused.back().text.find("自动登录已停止，请打开窗口登录并打开通道监控页面。"), std::string::npos)
        << paused.back().text;
    // After the login by hand, one login by itself brings the exit page back.
    EXPECT_EQ(static_cast<int>(PasswordTypedAt().size()), typedBeforeHandLogin + 1);
    EXPECT_EQ(site.logins, c.logins + 1);
    EXPECT_NE(WatchLog().find("已手动登录，自动重新登录恢复"), std::string::npos);
    EXPECT_EQ(NoticesTitled(kReloginTitle).back().openedAt > kHandLoginAt, true);
  }
}

// The watch never logs in while a release runs (a login inside its 500 ms waits would confirm on
// a fresh page) nor before the start-up login has finished; it does at the first tick after.
TEST_F(BlindWatchTest, NoLoginInsideAReleaseOrBeforeTheStartupLoginHasFinished) {
  struct Case {
    const char* name;
    std::string exitPage;
    std::function<void(vendor_site::VendorSite&)> then;  // at 0, once the scene stands
    std::uint64_t sessionEndsAt;
    std::uint64_t firstLoginTypedAt;
  };
  Page noEntry;
  noEntry.south = exit_page_fixture::NoEntryLane();
  const Case cases[] = {
      // The release at 10 s: free-exit button at 10 s, option at 10.5 s, confirming link at 11 s.
      // The vendor ends the session at 10.2 s and a tick comes inside the release's wait.
      {"a tick inside a release's wait", exit_page_fixture::ExitPageHtml(noEntry),
       [](vendor_site::VendorSite& site) {
         sim::At(10'200, [&site] {
           site.EndSession();
           monitor::MonitorTick();
         });
       },
       0, 20'000 + 1'500},
      // As a program whose start-up login is still waiting: the ticks see the login page and
      // leave it to start-up.
      {"the start-up login not finished", EmptyExitPage(), [](vendor_site::VendorSite&) { monitor::ResetBlindWatch(); },
       30'000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    vendor_site::VendorSite site(support::GetOsName(), EmptyExitPage());
    if (c.sessionEndsAt > 0) sim::At(c.sessionEndsAt, [&] { site.EndSession(); });
    EXPECT_EQ(monitor_scene::Run({.exitPage = c.exitPage, .then = [&] { c.then(site); }}, 200'000), sim::kStillRunning);
    const std::vector<std::uint64_t> typed = PasswordTypedAt();
    if (c.firstLoginTypedAt == 0) {
      EXPECT_TRUE(typed.empty());
    } else {
      ASSERT_FALSE(typed.empty());
      EXPECT_EQ(typed[0], c.firstLoginTypedAt);
    }
  }
}

// The vendor ends the session while the password is wrong for one login, then right again. The
// failed login leaves the cursor on the login button, which the page lights up under it; the
// next login still finds the button, brings the exit page back, and the next car is handled.
TEST_F(BlindWatchTest, ALoginAfterAFailedOneBringsTheExitPageBack) {
  vendor_site::VendorSite site(support::GetOsName(), EmptyExitPage());
  site.RefuseLogins(true);
  sim::At(60'000, [&] { site.EndSession(); });
  sim::At(250'000, [&] { site.RefuseLogins(false); });
  sim::At(420'000, [] { sim::ShowPage(platform::Pane::kParking, FeeDueExitPage()); });
  sim::At(425'000, [] { sim::ShowPage(platform::Pane::kParking, EmptyExitPage()); });
  EXPECT_EQ(monitor_scene::Run({.exitPage = EmptyExitPage()}, 450'000), sim::kStillRunning);

  EXPECT_EQ(site.refusedLogins, 1);
  EXPECT_EQ(site.logins, 1);
  EXPECT_EQ(PasswordTypedAt(), (std::vector<std::uint64_t>{61'500, 361'500}));
  EXPECT_EQ(NoticesTitled(kReloginTitle).size(), 1u);
  EXPECT_TRUE(NoticesTitled("自动登录已停止").empty());
  EXPECT_NE(FileBytes(kFeeDuePath).find("粤B12345发现时间：" + ClockAt(420'000)), std::string::npos);
}

}  // namespace
