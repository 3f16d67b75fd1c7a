// The two menus on the simulated desktop: every switch with its caption pair, notice and
// setting, the page and program commands, and the network and auto-start items.
#include "app/menu_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell_scenario_test.h"
#include "design/menu_items.h"
#include "monitor/blind_watch.h"
#include "platform/files.h"
#include "platform/sim/sim_page.h"
#include "platform/text_encoding.h"
#include "settings/ini_text.h"

namespace app {
namespace {

using platform::Pane;
using platform::Timer;

// Resets the simulated machine before each test. Tests that loop over several scenarios reset it
// again for each case, so no case inherits another's files, captions or notices.
class MenuCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { scenario::ResetMachine(); }
};

// The notice a choice should raise: title, text and how long it stays open.
struct ExpectedNotice {
  const char* title;
  const char* text;
  int timeoutMs;
};

// One choice of an item: the caption it shows afterwards, the value of its setting in rez.ini
// (nullopt: the key is not there) and the notice it showed, if any (style 64 for all of them).
struct Choice {
  // caption is read 9 s after the choice. setting is nullopt when the key should be absent, which
  // differs from an empty value.
  const char* caption;
  std::optional<std::string> setting;
  std::optional<ExpectedNotice> notice;
};

// designCaption is what the item shows before any choice. first and second are the expected
// results of choosing the item at 10 s and again at 20 s.
struct Switch {
  int command;
  const char* designCaption;
  const char* settingKey;  // "" when the switch keeps nothing in rez.ini
  Choice first;
  Choice second;
};

// Reads rez.ini straight from the simulated disk, not through the program. Returns nullopt when
// the switch has no key or the file does not exist yet; otherwise returns the value under section
// 配置.
std::optional<std::string> SettingInFile(const char* key) {
  if (*key == '\0') return std::nullopt;
  auto file = sim::PeekFile(scenario::kSettingsPath);
  if (!file) return std::nullopt;
  return settings::ReadIniValue(file->bytes, "配置", key);
}

// Choosing each switch twice must bring it back to its design caption. Each choice must produce
// exactly its own setting and notice.
TEST_F(MenuCommandsTest, EverySwitchChosenTwiceReturnsToItsDesignCaption) {
  // Window-on-top expects "" on its second choice, not nullopt: the key stays in the file with an
  // empty value. The camera view, automatic handling and file download expect no setting at all.
  const Switch switches[] = {
      {design::kCommandWindowOnTop, "窗口置顶", "窗口置顶", {"取消窗口置顶", "是", std::nullopt},
       {"窗口置顶", "", std::nullopt}},
      {design::kCommandExitCameraView, "查看出口监控", "", {"返回停车系统页面", std::nullopt, std::nullopt},
       {"查看出口监控", std::nullopt, std::nullopt}},
      {design::kCommandHomeHotkey, "home键显示隐藏窗口", "窗口热键",
       {"取消home键显示隐藏窗口", "是", ExpectedNotice{"设置成功！", "home键显示隐藏窗口注册成功，重启软件后生效", 3000}},
       {"home键显示隐藏窗口", "否", ExpectedNotice{"设置成功！", "已取消home键显示隐藏窗口，重启软件后生效", 3000}}},
      {design::kCommandF2Hotkey, "F2键切换监控和停车场", "画面热键",
       {"取消F2键切换监控和停车场", "是",
        ExpectedNotice{"设置成功！", "F2键切换监控和停车场注册成功，重启软件后生效", 3000}},
       {"F2键切换监控和停车场", "否", ExpectedNotice{"设置成功！", "已取消F2键切换监控和停车场，重启软件后生效", 3000}}},
      {design::kCommandAutomaticHandling, "关闭事件自动处理功能", "", {"开启事件自动处理功能", std::nullopt, std::nullopt},
       {"关闭事件自动处理功能", std::nullopt, std::nullopt}},
      {design::kCommandGateWatch, "关闭不开闸事件监视", "",
       {"开启不开闸事件监视", std::nullopt,
        ExpectedNotice{"不开闸事件监视！", "已关闭不开闸事件监视，软件将不在弹窗提醒！", 5000}},
       {"关闭不开闸事件监视", std::nullopt,
        ExpectedNotice{"不开闸事件监视！", "已开启不开闸事件监视，软件将弹窗提醒！", 5000}}},
      // rez.ini without "自动监控": start-up set the caption to its "off" text.
      {design::kCommandAutoMonitorPage, "开启自动监控页面", "自动监控",
       {"关闭自动监控页面", "开启",
        ExpectedNotice{"开启监控！", "已开启自动监控功能！\r\n\r\n下次启动软件自动开启监控页面！", 5000}},
       {"开启自动监控页面", "关闭",
        ExpectedNotice{"关闭监控！", "已关闭自动监控功能！\r\n\r\n下次启动软件不自动开启监控页面！", 5000}}},
      {design::kCommandFileDownload, "开启文件下载功能", "", {"关闭文件下载功能", std::nullopt, std::nullopt},
       {"开启文件下载功能", std::nullopt, std::nullopt}},
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.designCaption);
    // Each switch starts from a fresh machine, so its caption at 10 s is the one start-up gave it.
    scenario::ResetMachine();
    sim::SetConnectivity(false);  // start-up waits for the internet all along
    std::string captionBefore;
    std::size_t noticesBefore[2] = {0, 0};
    // The notice count taken just before each choice marks where that choice's notices begin. The
    // first choice's range ends at the count taken at 20 s.
    sim::At(10000, [&] {
      captionBefore = sim::Caption(s.command);
      noticesBefore[0] = sim::Notices().size();
      sim::ChooseMenu(s.command);
    });
    sim::At(20000, [&] {
      noticesBefore[1] = sim::Notices().size();
      sim::ChooseMenu(s.command);
    });
    std::string captions[2];
    std::optional<std::string> settings[2];
    // Sampled at 19 s, a second before the second choice. By then a 3 s or 5 s notice from the 10
    // s choice has closed.
    sim::At(19000, [&] {
      captions[0] = sim::Caption(s.command);
      settings[0] = SettingInFile(s.settingKey);
    });
    sim::At(29000, [&] {
      captions[1] = sim::Caption(s.command);
      settings[1] = SettingInFile(s.settingKey);
    });

    // Neither choice may end the program: it must still be running at 30 s.
    EXPECT_EQ(scenario::RunProgramUntil(30000), sim::kStillRunning);

    EXPECT_EQ(captionBefore, s.designCaption);
    const Choice* expected[2] = {&s.first, &s.second};
    // A notice must open at the moment of its choice and close exactly timeoutMs later. For the
    // second choice of a 5000 ms notice, that is 20000 + 5000 = 25000.
    const std::uint64_t chosenAt[2] = {10000, 20000};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "first choice" : "second choice");
      EXPECT_EQ(captions[i], expected[i]->caption);
      if (*s.settingKey != '\0') {
        EXPECT_EQ(settings[i], expected[i]->setting);
      }
      // The first choice's notices are those counted between 10 s and 20 s. The second choice's
      // run to the end of the list.
      const std::size_t end = i == 0 ? noticesBefore[1] : sim::Notices().size();
      if (!expected[i]->notice) {
        EXPECT_EQ(end, noticesBefore[i]);
        continue;
      }
      // Asserted, not expected, so the indexing below stays within the list.
      ASSERT_EQ(end, noticesBefore[i] + 1);
      const sim::Notice& notice = sim::Notices()[noticesBefore[i]];
      EXPECT_EQ(notice.title, expected[i]->notice->title);
      EXPECT_EQ(notice.text, expected[i]->notice->text);
      EXPECT_EQ(notice.timeoutMs, expected[i]->notice->timeoutMs);
      EXPECT_EQ(notice.style, 64);
      EXPECT_EQ(notice.openedAt, chosenAt[i]);
      EXPECT_EQ(notice.closedAt, chosenAt[i] + static_cast<std::uint64_t>(expected[i]->notice->timeoutMs));
    }
  }
}

// Window-on-top and the gate watch act at once, not at the next start. Stopping the watch sets its
// timer period to 0; starting it again restores 10000.
TEST_F(MenuCommandsTest, SwitchesActOnTheWindowAndTheTimerAsTheyGo) {
  sim::SetConnectivity(false);
  bool onTopAfterFirst = false;
  int gateWatchAfterFirst = -1;
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandWindowOnTop); });
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandGateWatch); });  // stops the watch
  sim::At(11000, [&] {
    onTopAfterFirst = sim::Window().alwaysOnTop;
    gateWatchAfterFirst = sim::TimerPeriodOf(Timer::kGateWatch);
  });
  sim::At(12000, [] { sim::ChooseMenu(design::kCommandWindowOnTop); });
  sim::At(12000, [] { sim::ChooseMenu(design::kCommandGateWatch); });  // starts it again

  scenario::RunProgramUntil(20000);

  EXPECT_TRUE(onTopAfterFirst);
  EXPECT_EQ(gateWatchAfterFirst, 0);
  EXPECT_FALSE(sim::Window().alwaysOnTop);
  EXPECT_EQ(sim::TimerPeriodOf(Timer::kGateWatch), 10000);
}

// A choice that cannot be written still switches now: the caption and the running program
// follow it, and one notice per switch says that it will not hold after a restart, naming the
// file and the system's reason; the watch log and exitwatch.log keep it. Once the file can be
// written again the same choice goes through as before.
TEST_F(MenuCommandsTest, ASwitchWhoseSettingCannotBeWrittenSwitchesAndSaysItWillNotHold) {
  // The two ways of blocking rez.ini. set(true) blocks the file and set(false) releases it; reason
  // is the system text the notice and logs must quote.
  struct Block {
    const char* name;
    std::function<void(bool)> set;
    std::string reason;
  } blocks[] = {
      {"held by another program", [](bool on) { sim::HoldExclusively(scenario::kSettingsPath, on); },
       "另一个程序正在使用此文件，进程无法访问。"},
      {"read-only",
       [](bool on) {
         // The same bytes are rewritten with only the attribute changed, so the file's content is
         // untouched. This assumes start-up has created the file by 4 s.
         const auto file = sim::PeekFile(scenario::kSettingsPath);
         sim::PutFile(scenario::kSettingsPath, file->bytes, on ? platform::kAttributeReadOnly : 0);
       },
       "拒绝访问。"},
  };
  // Each item is chosen once from its start-up state. Item records the caption it must show
  // afterwards and the key=value text its failure notice must name.
  struct Item {
    int command;
    const char* switchedCaption;
    const char* choice;
  } items[] = {{design::kCommandWindowOnTop, design::kWindowOnTopOn, "窗口置顶=是"},
               {design::kCommandHomeHotkey, design::kHomeHotkeyOn, "窗口热键=是"},
               {design::kCommandF2Hotkey, design::kF2HotkeyOn, "画面热键=是"},
               {design::kCommandAutoMonitorPage, design::kAutoMonitorPageOn, "自动监控=开启"},
               {design::kCommandNetworkType, design::kNetworkExtranet, "网络类型=外网"}};
  // TearDown and SetUp reset the machine, so each kind of block starts from a fresh program and
  // settings file.
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.name);
    TearDown();
    SetUp();
    sim::SetConnectivity(false);
    std::string fileBefore;
    sim::At(4000, [&] {
      fileBefore = scenario::SettingsBytes();
      block.set(true);
    });
    // Choices come 12 s apart, which outlasts the 10 s unsaved notice: 5 s, 17 s, 29 s, 41 s and
    // 53 s, so at ends at 65 s.
    std::uint64_t at = 5000;
    for (const Item& item : items) {
      sim::At(at, [command = item.command] { sim::ChooseMenu(command); });
      at += 12000;
    }
    std::vector<std::string> captions;
    bool onTop = false;
    std::string fileWhileBlocked;
    // At 65 s the captions and the file are captured while still blocked, and the block is then
    // lifted.
    sim::At(at, [&] {
      for (const Item& item : items) captions.push_back(sim::Caption(item.command));
      onTop = sim::Window().alwaysOnTop;
      fileWhileBlocked = scenario::SettingsBytes();
      block.set(false);
    });
    // Let go, the same kind of choice goes through.
    sim::At(at + 1000, [] { sim::ChooseMenu(design::kCommandF2Hotkey); });

    scenario::RunProgramUntil(at + 5000);

    for (std::size_t i = 0; i < std::size(items); ++i) EXPECT_EQ(captions[i], items[i].switchedCaption) << i;
    EXPECT_TRUE(onTop);
    // While the file is blocked, no choice may change even a byte of it.
    EXPECT_EQ(fileWhileBlocked, fileBefore);
    // The unsaved network choice still took effect: the parking pane moved to the extranet login
    // page.
    EXPECT_EQ(sim::PaneOf(platform::Pane::kParking).navigations.back(),
              page::ParkingAddress(page::Network::kExtranet, "/webpark"));
    // Five failure notices in choice order, then one success, and nothing else. No success notice
    // appears for a choice whose write failed.
    std::vector<std::string> expected;
    for (const Item& item : items) {
      expected.push_back("设置未能保存 | 设置“" + std::string(item.choice) +
                         "”已在本次运行中生效，但未能写入配置文件，重启软件后不会保持。\r\n\r\n文件：" +
                         scenario::kSettingsPath + "\r\n原因：" + block.reason);
    }
    expected.push_back("设置成功！ | 已取消F2键切换监控和停车场，重启软件后生效");
    std::vector<std::string> shown;
    for (const sim::Notice& notice : sim::Notices()) shown.push_back(notice.title + " | " + notice.text);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(sim::Caption(design::kCommandF2Hotkey), design::kF2HotkeyOff);
    EXPECT_NE(scenario::SettingsBytes().find("画面热键=否"), std::string::npos);
    // The watch log and exitwatch.log each have one line per switch that did not hold.
    const auto watchLog = sim::PeekFile(monitor::WatchLogPath());
    ASSERT_TRUE(watchLog.has_value());
    const auto boothLog = sim::PeekFile("/sim/run/exitwatch.log");
    ASSERT_TRUE(boothLog.has_value());
    for (const Item& item : items) {
      const std::string line = "设置“" + std::string(item.choice) + "”未能写入" + scenario::kSettingsPath + "（" +
                               block.reason + "），重启后不会保持";
      EXPECT_NE(watchLog->bytes.find(line), std::string::npos) << line;
      EXPECT_NE(boothLog->bytes.find(platform::GbkToUtf8("watch " + line)), std::string::npos) << line;
    }
  }
}

// With 是 at start the item shows its "on" caption. The first choice writes 否 and the second writes
// 是, so the file ends byte for byte as it began. The key registered at start-up stays registered
// throughout.
TEST_F(MenuCommandsTest, HomeItemTwiceChangesTheFileNotTheKey) {
  // Registered at the start from "是"; choosing the item twice writes the file twice but
  // neither releases nor registers the key: it works as it did since the start.
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n窗口热键=是\r\n", 2);
  sim::SetConnectivity(false);
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandHomeHotkey); });
  sim::At(10000, [] { sim::ChooseMenu(design::kCommandHomeHotkey); });
  sim::At(15000, [] { sim::PressKey(36); });

  scenario::RunProgramUntil(20000);

  // Two successful writes show two success notices.
  EXPECT_EQ(scenario::NoticeTitles(), (std::vector<std::string>{"设置成功！", "设置成功！"}));
  EXPECT_EQ(sim::Caption(design::kCommandHomeHotkey), "取消home键显示隐藏窗口");
  EXPECT_EQ(scenario::SettingsBytes(), "[配置]\r\n窗口热键=是\r\n");
  EXPECT_EQ(sim::RegisteredHotkeys(), std::vector<int>{36});
  EXPECT_FALSE(sim::Window().visible);  // Home still minimised (and so hid) the window
}

// On the extranet, start-up does not load the camera page. The first view loads it, and the second
// returns to parking without a reload, so the camera pane has exactly one navigation.
TEST_F(MenuCommandsTest, CameraViewOnTheExtranetLoadsTheCameraPageOnce) {
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n网络类型=外网\r\n", 2);
  struct Seen {
    bool cameraVisible, parkingVisible, cameraOnTop;
  } first{}, second{};
  sim::At(10000, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  sim::At(15000, [&] {
    const auto& camera = sim::PaneOf(Pane::kCamera);
    const auto& parking = sim::PaneOf(Pane::kParking);
    // A larger zOrderTop means that pane is above the other.
    first = {camera.visible, parking.visible, camera.zOrderTop > parking.zOrderTop};
  });
  sim::At(20000, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  sim::At(25000, [&] {
    const auto& camera = sim::PaneOf(Pane::kCamera);
    const auto& parking = sim::PaneOf(Pane::kParking);
    second = {camera.visible, parking.visible, camera.zOrderTop > parking.zOrderTop};
  });

  scenario::RunProgramUntil(30000);

  EXPECT_TRUE(first.cameraVisible);
  EXPECT_FALSE(first.parkingVisible);
  EXPECT_TRUE(first.cameraOnTop);
  EXPECT_FALSE(second.cameraVisible);
  EXPECT_TRUE(second.parkingVisible);
  EXPECT_FALSE(second.cameraOnTop);
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).navigations, std::vector<std::string>{scenario::CameraPage()});
  EXPECT_EQ(sim::Caption(design::kCommandExitCameraView), "查看出口监控");
  EXPECT_TRUE(sim::Window().visible);  // the item never shows or hides the window
}

// With 自动监控=开启, start-up has already loaded the camera page. Showing it must not navigate again.
TEST_F(MenuCommandsTest, CameraViewShowsAPageStartUpLoadedWithoutReloadingIt) {
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n自动监控=开启\r\n", 2);
  sim::At(10000, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  scenario::RunProgramUntil(15000);
  EXPECT_TRUE(sim::PaneOf(Pane::kCamera).visible);
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).navigations, std::vector<std::string>{scenario::CameraPage()});
}

// The camera pane already counts as having an address while its 3 s load is still running, so the
// view chosen at 1.5 s adds no second request.
TEST_F(MenuCommandsTest, CameraViewWhileTheCameraPageIsStillLoadingDoesNotAskForItAgain) {
  // The camera answers slowly: start-up asked for its page at 1 s, the operator looks at 1.5 s.
  sim::PutFile(scenario::kSettingsPath, "[配置]\r\n自动监控=开启\r\n", 2);
  sim::SetPageLoadTime(3000);
  sim::At(1500, [] { sim::ChooseMenu(design::kCommandExitCameraView); });
  scenario::RunProgramUntil(8000);
  EXPECT_TRUE(sim::PaneOf(Pane::kCamera).visible);
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).navigations, std::vector<std::string>{scenario::CameraPage()});
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).address, scenario::CameraPage());
}

// Going out saves 外网, swaps which login item is visible and loads the extranet login, without
// loading the camera or showing a notice. Coming back saves 内网, loads the camera page "/" and
// shows one notice from 20 s to 25 s.
TEST_F(MenuCommandsTest, NetworkItemTwiceGoesOutAndComesBackWithANotice) {
  struct Seen {
    std::string setting, caption;
    bool backToLogin = false, backToExtranetLogin = false;
    std::vector<std::string> parking, camera;
    std::size_t notices = 0;
  } out, back;
  auto look = [](Seen& seen) {
    seen.setting = settings::ReadIniValue(scenario::SettingsBytes(), "配置", "网络类型").value_or("<none>");
    seen.caption = sim::Caption(design::kCommandNetworkType);
    seen.backToLogin = sim::MenuItemVisible(design::kCommandBackToLogin);
    seen.backToExtranetLogin = sim::MenuItemVisible(design::kCommandBackToExtranetLogin);
    seen.parking = sim::PaneOf(Pane::kParking).navigations;
    seen.camera = sim::PaneOf(Pane::kCamera).navigations;
    seen.notices = sim::Notices().size();
  };
  sim::At(10000, [] { sim::ChooseMenu(design::kCommandNetworkType); });
  sim::At(15000, [&] { look(out); });
  sim::At(20000, [] { sim::ChooseMenu(design::kCommandNetworkType); });
  sim::At(26000, [&] { look(back); });

  scenario::RunProgramUntil(30000);

  const std::string intranetLogin = scenario::IntranetLogin();
  EXPECT_EQ(out.setting, "外网");
  EXPECT_EQ(out.caption, "返回内网版本");
  EXPECT_FALSE(out.backToLogin);
  EXPECT_TRUE(out.backToExtranetLogin);
  EXPECT_EQ(out.parking,
            (std::vector<std::string>{intranetLogin, page::ParkingAddress(page::Network::kExtranet, "/webpark")}));
  EXPECT_TRUE(out.camera.empty());
  EXPECT_EQ(out.notices, 0u);

  EXPECT_EQ(back.setting, "内网");
  EXPECT_EQ(back.caption, "开启外网版本");
  EXPECT_TRUE(back.backToLogin);
  EXPECT_FALSE(back.backToExtranetLogin);
  EXPECT_EQ(back.parking.back(), page::ParkingAddress(page::Network::kIntranet, "/webpark"));
  EXPECT_EQ(back.camera, std::vector<std::string>{page::CameraAddress("/")});
  ASSERT_EQ(sim::Notices().size(), 1u);
  const sim::Notice& notice = sim::Notices()[0];
  EXPECT_EQ(notice.title, "已返回内网版本！");
  EXPECT_EQ(notice.text, "已返回内网版本！");
  EXPECT_EQ(notice.timeoutMs, 5000);
  EXPECT_EQ(notice.style, 64);
  EXPECT_EQ(notice.openedAt, 20000u);
  EXPECT_EQ(notice.closedAt, 25000u);
}

// The two login items need no connectivity and show no notice. Their navigations appear in the
// order chosen.
TEST_F(MenuCommandsTest, LoginPageItemsLoadTheirNetworksLoginPage) {
  sim::SetConnectivity(false);
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandBackToLogin); });
  sim::At(6000, [] { sim::ChooseMenu(design::kCommandBackToExtranetLogin); });
  scenario::RunProgramUntil(10000);
  EXPECT_EQ(sim::PaneOf(Pane::kParking).navigations,
            (std::vector<std::string>{page::ParkingAddress(page::Network::kIntranet, "/webpark"),
                                      page::ParkingAddress(page::Network::kExtranet, "/webpark")}));
  EXPECT_TRUE(sim::Notices().empty());
}

// The caption switches at once, while the 5 s first notice is still open at 12 s. Without rights
// the write fails: the caption reverts, no value is stored, and the failure notice opens at 15 s,
// when the first notice closes (10 s + 5 s).
TEST_F(MenuCommandsTest, AutoStartWithoutAndWithAdministratorRights) {
  const std::string kFirst =
      "加入开机启动项可能会导致360等安全软件的误报\r\n请知悉并勾选（不再提醒）选择（允许本程序所有操作）！\r\n"
      "按确定后开始写入启动信息，如有弹窗请按提示操作！";
  const std::string kFailure = "写入启动信息失败！\r\n如有安全提示请信任或者暂时退出安全软件";
  struct Case {
    const char* name;
    bool admin;
    std::optional<std::string> valueAfter;
    const char* captionAfter;
    std::vector<std::string> texts;
  } cases[] = {
      {"without rights", false, std::nullopt, "开机启动停车管理系统", {kFirst, kFailure}},
      {"with rights", true, "/sim/run/exitwatch.exe", "关闭开机启动停车管理系统", {kFirst}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::ResetMachine();
    sim::SetConnectivity(false);
    sim::SetAdminRights(c.admin);
    std::string captionDuringFirstNotice;
    sim::At(10000, [] { sim::ChooseMenu(design::kCommandAutoStart); });
    sim::At(12000, [&] { captionDuringFirstNotice = sim::Caption(design::kCommandAutoStart); });

    scenario::RunProgramUntil(30000);

    EXPECT_EQ(captionDuringFirstNotice, "关闭开机启动停车管理系统");
    EXPECT_EQ(sim::Caption(design::kCommandAutoStart), c.captionAfter);
    EXPECT_EQ(sim::AutoStartValue(), c.valueAfter);
    ASSERT_EQ(sim::Notices().size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(sim::Notices()[i].title, "提示信息");
      EXPECT_EQ(sim::Notices()[i].text, c.texts[i]);
      EXPECT_EQ(sim::Notices()[i].timeoutMs, 5000);
      EXPECT_EQ(sim::Notices()[i].style, 64);
    }
    // The failure notice follows the first one when it has closed.
    if (c.texts.size() == 2) {
      EXPECT_EQ(sim::Notices()[1].openedAt, 15000u);
    }
  }
}

// When a value is already registered at start, the caption starts in its "on" text. Choosing the
// item removes the value and shows no notice.
TEST_F(MenuCommandsTest, AutoStartWhileRegisteredIsRemovedWithoutANotice) {
  sim::SetAutoStartValue("/sim/run/exitwatch.exe");
  sim::SetConnectivity(false);
  std::string captionAtStart;
  sim::At(5000, [&] {
    captionAtStart = sim::Caption(design::kCommandAutoStart);
    sim::ChooseMenu(design::kCommandAutoStart);
  });
  scenario::RunProgramUntil(10000);
  EXPECT_EQ(captionAtStart, "关闭开机启动停车管理系统");
  EXPECT_EQ(sim::Caption(design::kCommandAutoStart), "开机启动停车管理系统");
  EXPECT_FALSE(sim::AutoStartValue().has_value());
  EXPECT_TRUE(sim::Notices().empty());
}

// Nothing answers the help notice. It closes by itself 20 s after it opened at 5 s, at 25 s.
TEST_F(MenuCommandsTest, HelpClosesByItselfAfterTwentySeconds) {
  sim::SetConnectivity(false);
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandHelp); });
  scenario::RunProgramUntil(40000);
  ASSERT_EQ(sim::Notices().size(), 1u);
  const sim::Notice& help = sim::Notices()[0];
  EXPECT_EQ(help.title, "停车系统软件功能说明，制作：阿岚");
  EXPECT_EQ(help.text,
            "1.按键盘退格键（backspace）执行后退操作\r\n"
            "2.注册热键后支持F2切换画面，home键显示隐藏窗口\r\n"
            "3.登陆后自动监视不开闸事件支持自动处理或弹窗提醒（自动记录相关信息）\r\n"
            "4.系统掉线检测\r\n"
            "5.可选是否自动开启监控功能（关闭可减少资源占用）\r\n"
            "6.支持开机自启动软件\r\n"
            "7.支持软件自动登录并监视（分辨率必须是1920*1080）");
  EXPECT_EQ(help.timeoutMs, 20000);
  EXPECT_EQ(help.style, 64);
  EXPECT_FALSE(help.answered);
  EXPECT_EQ(help.closedAt, 25000u);
}

// The site opens in the default browser rather than in a pane, and no notice is shown.
TEST_F(MenuCommandsTest, OfficialSiteOpensInTheDefaultBrowser) {
  sim::SetConnectivity(false);
  sim::At(5000, [] { sim::ChooseMenu(design::kCommandOfficialSite); });
  scenario::RunProgramUntil(10000);
  EXPECT_EQ(sim::OpenedUrls(), std::vector<std::string>{std::string(config::kOfficialSite)});
  EXPECT_TRUE(sim::Notices().empty());
}

// Exit ends the program with 0 before the 60 s limit, takes down the tray icon and asks nothing.
TEST_F(MenuCommandsTest, ExitTakesTheTrayIconDownWithoutAQuestion) {
  sim::At(8000, [] { sim::ChooseMenu(design::kCommandExit); });
  EXPECT_EQ(scenario::RunProgramUntil(60000), 0);
  EXPECT_FALSE(sim::Window().trayIcon);
  EXPECT_TRUE(sim::MessageBoxes().empty());
}

}  // namespace
}  // namespace app
