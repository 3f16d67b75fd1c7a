// Start-up on the simulated desktop: from a bare machine to the automatic login, the refusals,
// the narrow-screen layout, the two waits without limit and what the operator can do meanwhile.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/shell_scenario_test.h"
#include "app/window_presence.h"
#include "design/main_window_design.h"
#include "design/menu_items.h"
#include "platform/sim/sim_process.h"

namespace app {
namespace {

using platform::Pane;
using platform::Timer;
using scenario::ExtranetLogin;
using scenario::IntranetLogin;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { scenario::ResetMachine(); }
};

std::vector<std::string> AddressesOf(Pane pane) { return sim::PaneOf(pane).navigations; }

TEST_F(StartupTest, FromNothingToTheLoginOnTheIntranet) {
  // 14:05:09 on 8 March 2024, a 1920 x 1080 screen, no rez.ini; the internet is down until
  // 3.5 s after the start.
  sim::SetConnectivity(false);
  std::size_t probesWhileDown = 0;
  std::size_t navigationsAtFourSeconds = 99;
  sim::At(3500, [&] {
    probesWhileDown = sim::ConnectionCheckLog().size();
    sim::SetConnectivity(true);
  });
  sim::At(4000, [&] { navigationsAtFourSeconds = sim::NavigationLog().size(); });

  EXPECT_EQ(scenario::RunProgramUntil(30000), sim::kStillRunning);

  // rez.ini holds exactly the two defaults and is hidden.
  EXPECT_EQ(scenario::SettingsBytes(), "[配置]\r\n窗口热键=否\r\n网络类型=内网\r\n");
  EXPECT_EQ(sim::PeekFile(scenario::kSettingsPath)->attributes, 2u);

  // The window as designed, the tray icon with its tool tip.
  const sim::WindowState& window = sim::Window();
  EXPECT_EQ(window.title,
            "翠岭商城停车管理系统1.0（阿岚），按键盘退格键（backspace）执行后退操作！登陆后自动监视并处理不开闸事件"
            "（处理后自动记录信息）。 支持开机启动并自动登录，支持F2切换画面，home键显示隐藏窗口");
  EXPECT_EQ(window.rect.left, 5);
  EXPECT_EQ(window.rect.top, 50);
  EXPECT_EQ(window.rect.width, 1910);
  EXPECT_EQ(window.rect.height, 980);
  EXPECT_TRUE(window.trayIcon);
  EXPECT_EQ(window.trayToolTip, "翠岭商城停车管理系统1.0（阿岚） ");

  // Every caption as designed: nothing in the settings turned anything on.
  const struct {
    int command;
    const char* caption;
  } captions[] = {
      {design::kCommandWindowOnTop, "窗口置顶"},
      {design::kCommandExitCameraView, "查看出口监控"},
      {design::kCommandHomeHotkey, "home键显示隐藏窗口"},
      {design::kCommandF2Hotkey, "F2键切换监控和停车场"},
      {design::kCommandAutomaticHandling, "关闭事件自动处理功能"},
      {design::kCommandGateWatch, "关闭不开闸事件监视"},
      {design::kCommandAutoMonitorPage, "开启自动监控页面"},
      {design::kCommandAutoStart, "开机启动停车管理系统"},
      {design::kCommandBackToLogin, "返回登录页"},
      {design::kCommandFileDownload, "开启文件下载功能"},
      {design::kCommandClearCache, "清空缓存(登录出错点击)"},
      {design::kCommandNetworkType, "开启外网版本"},
      {design::kCommandBackToExtranetLogin, "返回外网登录页"},
      {design::kCommandExit, "退出"},
      {design::kCommandViewNoEntryRecords, "查看无入场记录车牌信息"},
      {design::kCommandViewFeeDueRecords, "查看应收费记录车牌信息"},
      {design::kCommandClearRecords, "清除记录"},
      {design::kCommandHelp, "软件功能说明"},
      {design::kCommandOfficialSite, "官方网址"},
  };
  for (const auto& c : captions) EXPECT_EQ(sim::Caption(c.command), c.caption) << c.command;
  EXPECT_TRUE(sim::MenuItemVisible(design::kCommandBackToLogin));
  EXPECT_FALSE(sim::MenuItemVisible(design::kCommandBackToExtranetLogin));
  EXPECT_TRUE(sim::RegisteredHotkeys().empty());

  // The probe once a second from 1 s until it answered at 4 s; only then the pages.
  EXPECT_EQ(probesWhileDown, 3u);
  EXPECT_EQ(sim::ConnectionCheckLog().size(), 4u);
  EXPECT_EQ(navigationsAtFourSeconds, 0u);
  ASSERT_EQ(sim::NavigationLog().size(), 1u);
  EXPECT_EQ(sim::NavigationLog()[0].address, IntranetLogin());
  EXPECT_EQ(sim::NavigationLog()[0].atMs, 4000u);
  EXPECT_EQ(sim::BrowserEmulationValue("exitwatch.exe"), 11000u);

  // Shown, on top and without minimise button for the login; the camera pane untouched.
  ASSERT_GE(sim::WindowLog().size(), 3u);
  EXPECT_EQ(sim::WindowLog()[0], "show");
  EXPECT_EQ(sim::WindowLog()[1], "topmost 1");
  EXPECT_EQ(sim::WindowLog()[2], "minimise button 0");
  EXPECT_TRUE(sim::PaneOf(Pane::kParking).visible);
  EXPECT_FALSE(sim::PaneOf(Pane::kCamera).visible);
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).address, "");
  EXPECT_EQ(sim::TimerPeriodOf(Timer::kGateWatch), 0);
  EXPECT_EQ(sim::TimerPeriodOf(Timer::kLinkTest), 60000);

  // The login page came at 4.2 s; the login took over and works on that page.
  ASSERT_FALSE(sim::PageActions().empty());
  EXPECT_GE(sim::PageActions()[0].atMs, 4200u);
  EXPECT_EQ(sim::PageActions()[0].text.rfind("parking: ", 0), 0u) << sim::PageActions()[0].text;
}

TEST_F(StartupTest, WaitsWithoutLimitWhileTheLinkTestTicks) {
  // The internet is down for 65 s, and the parking server then shows a maintenance page until
  // its login page comes at 130 s.
  sim::SetConnectivity(false);
  sim::ServePage(IntranetLogin(), "<div>系统维护中</div>");
  int ticksDuringInternetWait = -1;
  int ticksDuringLoginPageWait = -1;
  std::size_t pageActionsBeforeLoginPage = 99;
  sim::At(64000, [&] { ticksDuringInternetWait = sim::TickCount(Timer::kLinkTest); });
  sim::At(65500, [] { sim::SetConnectivity(true); });
  sim::At(129000, [&] {
    ticksDuringLoginPageWait = sim::TickCount(Timer::kLinkTest);
    pageActionsBeforeLoginPage = sim::PageActions().size();
  });
  sim::At(130000, [] { sim::ShowPage(Pane::kParking, scenario::kLoginPage); });

  EXPECT_EQ(scenario::RunProgramUntil(135000), sim::kStillRunning);

  EXPECT_EQ(ticksDuringInternetWait, 1);
  EXPECT_EQ(ticksDuringLoginPageWait, 2);
  EXPECT_EQ(sim::ConnectionCheckLog().size(), 66u);  // 1 s, 2 s, ... 66 s
  ASSERT_EQ(sim::NavigationLog().size(), 1u);
  // The first probe after 65.5 s; the link test's ping at 60 s took 1 ms of the wait.
  EXPECT_GE(sim::NavigationLog()[0].atMs, 66000u);
  EXPECT_LE(sim::NavigationLog()[0].atMs, 66001u);
  EXPECT_EQ(pageActionsBeforeLoginPage, 0u);
  ASSERT_FALSE(sim::PageActions().empty());
  EXPECT_GE(sim::PageActions()[0].atMs, 130000u);
}

TEST_F(StartupTest, NetworkSwitchedDuringTheInternetWaitDecidesThePages) {
  // rez.ini says intranet with the camera page; the operator switches to the extranet while
  // start-up still waits for the internet. The pages follow the menu, not the file.
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n网络类型=内网\r\n自动监控=开启\r\n", 2);
  sim::SetConnectivity(false);
  sim::At(2500, [] { sim::ChooseMenu(design::kCommandNetworkType); });
  sim::At(4500, [] { sim::SetConnectivity(true); });

  EXPECT_EQ(scenario::RunProgramUntil(20000), sim::kStillRunning);

  const auto& log = sim::NavigationLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].pane, Pane::kParking);
  EXPECT_EQ(log[0].address, page::ParkingAddress(page::Network::kExtranet, "/webpark"));
  EXPECT_EQ(log[0].atMs, 2500u);
  EXPECT_EQ(log[1].pane, Pane::kParking);
  EXPECT_EQ(log[1].address, ExtranetLogin());
  EXPECT_EQ(log[1].atMs, 5000u);
  EXPECT_EQ(sim::Caption(design::kCommandNetworkType), "返回内网版本");
  EXPECT_EQ(scenario::SettingsBytes(), "[配置]\r\n网络类型=外网\r\n自动监控=开启\r\n");
  EXPECT_TRUE(sim::Notices().empty());
}

struct ExpectedNotice {
  const char* title;
  const char* text;
  int timeoutMs;
  int style;
};

struct Variant {
  const char* name;
  int screenWidth;
  int screenHeight;
  std::optional<platform::TaskbarPosition> taskbar;  // default: bottom, 40 px
  std::optional<std::string> settings;               // rez.ini before the start
  platform::OsVersionInputs os;
  bool operatorLogsIn;  // clicks the login button at 10 s (narrow screens only)
  // What the operator sees.
  std::optional<ExpectedNotice> refusal;
  platform::Rect window;
  int parkingWidth;
  int parkingHeight;
  std::vector<std::string> parking;  // navigations
  std::vector<std::string> camera;
  bool visibleAtEnd;
  bool onTopAtEnd;
  const char* onTopCaption;
  std::optional<std::string> settingsAfter;  // nullopt: as before the start
};

const platform::OsVersionInputs kWindows7{true, 6, 1, 1, 0, 9, false};
const platform::OsVersionInputs kWindowsXp{true, 5, 1, 1, 0, 0, false};
const std::string kExtranetLogin = page::ParkingAddress(page::Network::kExtranet, "/webpark");

TEST_F(StartupTest, VariantsOfTheMachineAndTheSettings) {
  const std::string kTwoDefaults = "[配置]\r\n窗口热键=否\r\n网络类型=内网\r\n";
  const Variant variants[] = {
      {"empty rez.ini", 1920, 1080, std::nullopt, "", {}, false,
       std::nullopt, {5, 50, 1910, 980}, 1910, 930, {IntranetLogin()}, {}, true, true, "窗口置顶", std::nullopt},
      {"extranet, camera page chosen", 1920, 1080, std::nullopt, "[配置]\r\n网络类型=外网\r\n自动监控=开启\r\n",
       kWindows7, false,
       std::nullopt, {5, 50, 1910, 980}, 1910, 930, {kExtranetLogin, ExtranetLogin()}, {}, true, true, "窗口置顶",
       std::nullopt},
      {"intranet, camera page chosen", 1920, 1080, std::nullopt, "[配置]\r\n自动监控=开启\r\n", {}, false,
       std::nullopt, {5, 50, 1910, 980}, 1910, 930, {IntranetLogin()}, {scenario::CameraPage()}, true, true,
       "窗口置顶", std::nullopt},
      {"window kept on top", 1366, 768, std::nullopt, "[配置]\r\n窗口置顶=是\r\n", {}, true,
       std::nullopt, {10, 0, 1346, 728}, 1346, 728, {IntranetLogin()}, {}, false, true, "取消窗口置顶", std::nullopt},
      {"window on top, other text", 1366, 768, std::nullopt, "[配置]\r\n窗口置顶=否\r\n", {}, true,
       std::nullopt, {10, 0, 1346, 728}, 1346, 728, {IntranetLogin()}, {}, false, false, "窗口置顶", std::nullopt},
      {"Windows XP", 1920, 1080, std::nullopt, std::nullopt, kWindowsXp, false,
       ExpectedNotice{"系统版本太低，告辞！", "系统版本太低，告辞！！", 5000, 16}, {5, 50, 1910, 980}, 1910, 930, {}, {},
       true, false, "窗口置顶", kTwoDefaults},
      {"screen 1279", 1279, 1024, std::nullopt, std::nullopt, kWindows7, false,
       ExpectedNotice{"屏幕分辨率太低，告辞！", "屏幕分辨率太低，分辨率应大于或等于1920*1080，告辞！！", 10000, 16},
       {-315, 22, 1910, 980}, 1910, 930, {}, {}, true, false, "窗口置顶", kTwoDefaults},
      {"screen 1280", 1280, 1024, std::nullopt, std::nullopt, {}, false,
       std::nullopt, {10, 0, 1260, 984}, 1260, 984, {IntranetLogin()}, {}, true, true, "窗口置顶", kTwoDefaults},
      {"screen 1366", 1366, 768, std::nullopt, std::nullopt, {}, false,
       std::nullopt, {10, 0, 1346, 728}, 1346, 728, {IntranetLogin()}, {}, true, true, "窗口置顶", kTwoDefaults},
      {"screen 1919, task bar at the left", 1919, 1080, platform::TaskbarPosition{0, {0, 0, 60, 1080}}, std::nullopt,
       {}, false,
       std::nullopt, {10, 0, 1899, 1020}, 1899, 1020, {IntranetLogin()}, {}, true, true, "窗口置顶", kTwoDefaults},
      {"screen 1600, task bar at the top", 1600, 900, platform::TaskbarPosition{1, {0, 0, 1600, 30}}, std::nullopt,
       {}, false,
       std::nullopt, {10, 0, 1580, 870}, 1580, 870, {IntranetLogin()}, {}, true, true, "窗口置顶", kTwoDefaults},
      {"screen 1600, no task bar", 1600, 900, platform::TaskbarPosition{-1, {}}, std::nullopt, {}, false,
       std::nullopt, {10, 0, 1580, 900}, 1580, 900, {IntranetLogin()}, {}, true, true, "窗口置顶", kTwoDefaults},
      {"screen 1920", 1920, 1080, std::nullopt, std::nullopt, {}, false,
       std::nullopt, {5, 50, 1910, 980}, 1910, 930, {IntranetLogin()}, {}, true, true, "窗口置顶", kTwoDefaults},
      {"screen 2560", 2560, 1440, platform::TaskbarPosition{0, {0, 0, 80, 1440}}, std::nullopt, {}, false,
       std::nullopt, {325, 230, 1910, 980}, 1910, 930, {IntranetLogin()}, {}, true, true, "窗口置顶", kTwoDefaults},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    scenario::ResetMachine();
    sim::SetScreen(v.screenWidth, v.screenHeight);
    if (v.taskbar) sim::SetTaskbar(*v.taskbar);
    if (v.settings) sim::PutFile(scenario::kSettingsPath, *v.settings, 2);
    sim::SetOsVersion({v.os, 48, std::nullopt});
    if (v.operatorLogsIn) scenario::OperatorLogsInAt(10000);

    const int result = scenario::RunProgramUntil(40000);

    if (v.refusal) {
      EXPECT_EQ(result, 0);  // the program ended
      ASSERT_EQ(sim::Notices().size(), 1u);
      const sim::Notice& notice = sim::Notices()[0];
      EXPECT_EQ(notice.title, v.refusal->title);
      EXPECT_EQ(notice.text, v.refusal->text);
      EXPECT_EQ(notice.timeoutMs, v.refusal->timeoutMs);
      EXPECT_EQ(notice.style, v.refusal->style);
      EXPECT_EQ(notice.closedAt, static_cast<std::uint64_t>(v.refusal->timeoutMs));
      EXPECT_FALSE(sim::Window().trayIcon);
      EXPECT_TRUE(sim::ConnectionCheckLog().empty());
    } else {
      EXPECT_EQ(result, sim::kStillRunning);
      for (const auto& notice : sim::Notices()) EXPECT_NE(notice.style, 16) << notice.title;
    }
    const platform::Rect& rect = sim::Window().rect;
    EXPECT_EQ(rect.left, v.window.left);
    EXPECT_EQ(rect.top, v.window.top);
    EXPECT_EQ(rect.width, v.window.width);
    EXPECT_EQ(rect.height, v.window.height);
    EXPECT_EQ(sim::PaneOf(Pane::kParking).width, v.parkingWidth);
    EXPECT_EQ(sim::PaneOf(Pane::kParking).height, v.parkingHeight);
    EXPECT_EQ(sim::PaneOf(Pane::kCamera).width, 1910);  // the camera pane keeps its size
    EXPECT_EQ(sim::PaneOf(Pane::kCamera).height, 930);
    EXPECT_EQ(AddressesOf(Pane::kParking), v.parking);
    EXPECT_EQ(AddressesOf(Pane::kCamera), v.camera);
    if (v.parking.size() == 2) {
      // The switch to the extranet ran before the internet wait, the login page after it.
      EXPECT_EQ(sim::NavigationLog()[0].atMs, 0u);
      EXPECT_EQ(sim::NavigationLog()[1].atMs, 1000u);
      EXPECT_EQ(sim::Caption(design::kCommandNetworkType), "返回内网版本");
    }
    if (!v.camera.empty()) {
      // Asked for before the parking page, and left hidden.
      EXPECT_EQ(sim::NavigationLog()[0].pane, Pane::kCamera);
      EXPECT_FALSE(sim::PaneOf(Pane::kCamera).visible);
    }
    if (!v.refusal) {
      EXPECT_EQ(sim::Window().visible, v.visibleAtEnd);
      EXPECT_EQ(sim::Window().alwaysOnTop, v.onTopAtEnd);
    }
    EXPECT_EQ(sim::Caption(design::kCommandWindowOnTop), v.onTopCaption);
    EXPECT_EQ(scenario::SettingsBytes(), v.settingsAfter.value_or(v.settings.value_or("<missing>")));
    if (v.operatorLogsIn) {
      // The login ran to its end: the gate watch armed, the window hidden but not minimised.
      EXPECT_EQ(sim::TimerPeriodOf(Timer::kGateWatch), 10000);
      EXPECT_EQ(sim::Window().placement, platform::Placement::kNormal);
      EXPECT_TRUE(sim::Window().minimiseButton);
    }
  }
}

TEST_F(StartupTest, CaptionsAndHotkeysFromTheSettingsAndTheRegistry) {
  struct Case {
    const char* name;
    const char* settings;
    bool autoStartRegistered;
    std::vector<int> takenKeys;
    std::vector<int> registeredKeys;
    const char* home;
    const char* f2;
    const char* autoMonitor;
    const char* autoStart;
  } cases[] = {
      {"nothing chosen", "[配置]\r\n窗口热键=否\r\n画面热键=否\r\n自动监控=关闭\r\n", false, {}, {},
       "home键显示隐藏窗口", "F2键切换监控和停车场", "开启自动监控页面", "开机启动停车管理系统"},
      {"everything chosen, blanks around a value",
       "[配置]\r\n窗口热键= 是 \r\n画面热键=是\r\n自动监控=开启\r\n", true, {}, {36, 113},
       "取消home键显示隐藏窗口", "取消F2键切换监控和停车场", "关闭自动监控页面", "关闭开机启动停车管理系统"},
      {"only F2", "[配置]\r\n画面热键=是\r\n", false, {}, {113},
       "home键显示隐藏窗口", "取消F2键切换监控和停车场", "开启自动监控页面", "开机启动停车管理系统"},
      {"Home taken by another program", "[配置]\r\n窗口热键=是\r\n", false, {36}, {},
       "取消home键显示隐藏窗口", "F2键切换监控和停车场", "开启自动监控页面", "开机启动停车管理系统"},
      {"other texts count as off", "[配置]\r\n窗口热键=yes\r\n画面热键=是1\r\n自动监控=开\r\n", false, {}, {},
       "home键显示隐藏窗口", "F2键切换监控和停车场", "开启自动监控页面", "开机启动停车管理系统"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::PutFile(scenario::kSettingsPath, c.settings, 2);
    if (c.autoStartRegistered) sim::SetAutoStartValue("/sim/run/exitwatch.exe");
    for (int key : c.takenKeys) sim::SetHotkeyTaken(key);

    scenario::RunProgramUntil(3000);

    EXPECT_EQ(sim::RegisteredHotkeys(), c.registeredKeys);
    EXPECT_EQ(sim::Caption(design::kCommandHomeHotkey), c.home);
    EXPECT_EQ(sim::Caption(design::kCommandF2Hotkey), c.f2);
    EXPECT_EQ(sim::Caption(design::kCommandAutoMonitorPage), c.autoMonitor);
    EXPECT_EQ(sim::Caption(design::kCommandAutoStart), c.autoStart);
    EXPECT_EQ(scenario::SettingsBytes(), c.settings);  // start-up writes nothing to an existing file
  }
}

TEST_F(StartupTest, ChoicesMadeInTheMenuHoldAtTheNextStart) {
  // First run, from nothing: while start-up waits for the internet the operator chooses the
  // window on top, both hot-keys and the camera page, then ends the program.
  sim::SetScreen(1366, 768);
  sim::SetConnectivity(false);
  for (int command : {design::kCommandWindowOnTop, design::kCommandHomeHotkey, design::kCommandF2Hotkey,
                      design::kCommandAutoMonitorPage}) {
    sim::At(5000, [command] { sim::ChooseMenu(command); });
  }
  sim::At(30000, [] { sim::ChooseMenu(design::kCommandExit); });
  ASSERT_EQ(scenario::RunProgramUntil(60000), 0);
  EXPECT_TRUE(sim::RegisteredHotkeys().empty());  // the keys wait for the next start
  EXPECT_EQ(scenario::SettingsBytes(),
            "[配置]\r\n窗口热键=是\r\n网络类型=内网\r\n窗口置顶=是\r\n画面热键=是\r\n自动监控=开启\r\n");

  // Next morning: the same files, a new desktop; the operator logs in at 10 s.
  sim::ResetDesktop();
  sim::SetScreen(1366, 768);
  sim::SetConnectivity(true);
  sim::ServePage(IntranetLogin(), scenario::kLoginPage);
  scenario::OperatorLogsInAt(10000);
  EXPECT_EQ(scenario::RunProgramUntil(40000), sim::kStillRunning);

  EXPECT_EQ(sim::RegisteredHotkeys(), (std::vector<int>{36, 113}));
  EXPECT_EQ(sim::Caption(design::kCommandHomeHotkey), "取消home键显示隐藏窗口");
  EXPECT_EQ(sim::Caption(design::kCommandF2Hotkey), "取消F2键切换监控和停车场");
  EXPECT_EQ(sim::Caption(design::kCommandAutoMonitorPage), "关闭自动监控页面");
  EXPECT_EQ(sim::Caption(design::kCommandWindowOnTop), "取消窗口置顶");
  EXPECT_EQ(AddressesOf(Pane::kCamera), std::vector<std::string>{scenario::CameraPage()});
  EXPECT_FALSE(sim::Window().visible);
  EXPECT_TRUE(sim::Window().alwaysOnTop);
}

TEST_F(StartupTest, TheSiteFileDecidesWhichServersArePagedProbedAndFilledIn) {
  sim::PutFile("/sim/run/site.ini",
               "[site]\r\nintranet_parking=10.1.2.3:8080\r\nprobe_site=https://probe.example.com\r\n"
               "probe_marker=hello\r\nuser=booth\r\npassword=secret\r\n");
  sim::SetHttpAnswer("https://probe.example.com/", {"<html>hello</html>"});
  sim::ServePage("http://10.1.2.3:8080/webpark/", scenario::kLoginPage);
  sim::SetScreen(1366, 768);
  scenario::OperatorLogsInAt(10000);

  EXPECT_EQ(scenario::RunProgramUntil(40000), sim::kStillRunning);

  EXPECT_EQ(sim::ConnectionCheckLog().at(0).host, "probe.example.com");
  EXPECT_EQ(sim::HttpTransferLog().at(0).url, "https://probe.example.com/");
  EXPECT_EQ(AddressesOf(Pane::kParking), std::vector<std::string>{"http://10.1.2.3:8080/webpark/"});
  // The user and password of the file are what the login typed.
  const std::vector<std::string> actions = sim::PageActionTexts();
  EXPECT_NE(std::find(actions.begin(), actions.end(), "parking: write input(2) = booth"), actions.end());
  EXPECT_NE(std::find(actions.begin(), actions.end(), "parking: write input(5) = secret"), actions.end());
  EXPECT_EQ(sim::TimerPeriodOf(Timer::kGateWatch), 10000);
}

TEST_F(StartupTest, TheLoginAndExitPagesAreRecognisedByTheSitesTexts) {
  // A vendor whose login page names it otherwise and whose exit page greets with 您好: only
  // with the site's texts does start-up get past the login page and the login to the exit page.
  const struct {
    const char* name;
    const char* siteFile;
    bool loggedIn;
  } cases[] = {
      {"the site's texts", "[site]\r\nlogin_page_text=某某停车科技\r\nwelcome_text=您好\r\n", true},
      {"the built-in texts", "[site]\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::PutFile("/sim/run/site.ini", c.siteFile);
    sim::ServePage(IntranetLogin(), "<div>某某停车科技</div><form><input><input><input><input><input></form>");
    sim::SetScreen(1366, 768);
    sim::At(10000, [] {
      sim::ShowPage(Pane::kParking, "<div>场库平台</div><div>您好，admin</div>");
      sim::AnswerNotice();
    });

    EXPECT_EQ(scenario::RunProgramUntil(40000), sim::kStillRunning);

    const std::vector<std::string> actions = sim::PageActionTexts();
    // The form is filled only once the login page is recognised.
    EXPECT_EQ(std::find(actions.begin(), actions.end(), "parking: write input(2) = admin") != actions.end(),
              c.loggedIn);
    EXPECT_EQ(sim::TimerPeriodOf(Timer::kGateWatch), c.loggedIn ? 10000 : 0);
  }
}

TEST_F(StartupTest, ASiteFileOrPictureThatCannotBeTrustedRefusesTheStartLeavingNoTrace) {
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"a key misspelt", "/sim/run/site.ini", "[site]\ncamra=10.0.0.5\n",
       "/sim/run/site.ini 第 2 行（camra）：未知的键，是否拼错了。\r\n改正后请重新启动停车管理系统。"},
      {"a picture that is no BMP", "/sim/run/pictures/run_status.bmp", "BM not a picture",
       "登录图片 /sim/run/pictures/run_status.bmp 不是可用的 BMP 图片（文件损坏或格式不支持），请重新截取。\r\n"
       "改正后请重新启动停车管理系统。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::PutFile(c.file, c.bytes);
    sim::At(5000, [] { sim::AnswerNotice(); });

    EXPECT_EQ(scenario::RunProgramUntil(60000), 1);

    ASSERT_EQ(sim::Notices().size(), 1u);
    EXPECT_EQ(sim::Notices()[0].title, "停车管理系统未启动：站点设置有误");
    EXPECT_EQ(sim::Notices()[0].text, c.text);
    EXPECT_EQ(sim::Notices()[0].timeoutMs, 0);
    EXPECT_EQ(sim::Notices()[0].style, 16);
    EXPECT_FALSE(sim::PeekFile(scenario::kSettingsPath).has_value());
    EXPECT_FALSE(sim::Window().trayIcon);
    EXPECT_FALSE(sim::AutoStartValue().has_value());
    EXPECT_TRUE(sim::ConnectionCheckLog().empty());
    EXPECT_TRUE(sim::NavigationLog().empty());
    EXPECT_TRUE(sim::RegisteredHotkeys().empty());
  }
}

TEST_F(StartupTest, SecondCopyEndsSilentlyBeforeTheTrayIcon) {
  sim::SetInstanceLockHeldElsewhere("RORO");
  EXPECT_EQ(scenario::RunProgramUntil(10000), 0);
  EXPECT_FALSE(sim::Window().trayIcon);
  EXPECT_TRUE(sim::Notices().empty());
  EXPECT_FALSE(sim::PeekFile(scenario::kSettingsPath).has_value());
  EXPECT_TRUE(sim::NavigationLog().empty());
}

// The machine is held awake from the start on (the internet wait and the login need the screen
// too) and given back at the exit; a start that is refused, or a second copy, never takes it.
TEST_F(StartupTest, TheMachineIsKeptAwakeFromTheStartUntilTheExit) {
  sim::SetConnectivity(false);
  bool heldWhileWaiting = false;
  sim::At(3000, [&] { heldWhileWaiting = sim::KeepAwakeHeld(); });
  sim::At(7000, [] { sim::ChooseMenu(design::kCommandExit); });
  EXPECT_EQ(scenario::RunProgramUntil(60000), 0);
  EXPECT_TRUE(heldWhileWaiting);
  EXPECT_FALSE(sim::KeepAwakeHeld());
  EXPECT_EQ(sim::KeepAwakeTakenCount(), 1);

  for (const bool secondCopy : {true, false}) {
    SCOPED_TRACE(secondCopy ? "a second copy" : "site.ini refused");
    scenario::ResetMachine();
    if (secondCopy) {
      sim::SetInstanceLockHeldElsewhere("RORO");
    } else {
      sim::PutFile("/sim/run/site.ini", "[site]\ncamra=10.0.0.5\n");
      sim::At(5000, [] { sim::AnswerNotice(); });
    }
    EXPECT_EQ(scenario::RunProgramUntil(60000), secondCopy ? 0 : 1);
    EXPECT_EQ(sim::KeepAwakeTakenCount(), 0);
  }
}

TEST_F(StartupTest, ExitDuringTheInternetWaitTakesTheTrayIconDown) {
  sim::SetConnectivity(false);
  sim::At(7000, [] { sim::ChooseMenu(design::kCommandExit); });
  EXPECT_EQ(scenario::RunProgramUntil(60000), 0);
  EXPECT_FALSE(sim::Window().trayIcon);
  EXPECT_TRUE(sim::NavigationLog().empty());
  EXPECT_TRUE(sim::MessageBoxes().empty());  // no question asked
}

}  // namespace
}  // namespace app
