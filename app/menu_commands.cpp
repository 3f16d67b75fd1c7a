// Menu commands: the switches whose handlers live here, and the dispatch of every item.
#include "app/menu_commands.h"

#include <string>
#include <string_view>

#include "app/system_integration.h"
#include "app/window_presence.h"
#include "design/menu_items.h"
#include "monitor/blind_watch.h"
#include "monitor/exit_event_monitor.h"
#include "page/browser_panes.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/system.h"
#include "records/record_files.h"
#include "records/record_viewing.h"
#include "settings/setting_values.h"
#include "settings/settings_file.h"
#include "support/site_file.h"

namespace app {
namespace {

// Notice durations in milliseconds, passed to ShowTimedNotice. The tests check that a notice
// closes exactly this long after it opens: a hot-key notice opened at 10000 closes at 13000.
constexpr int kHotkeyNoticeMs = 3000;
constexpr int kSwitchNotSavedNoticeMs = 10000;
constexpr int kMonitorPageNoticeMs = 5000;
constexpr int kHelpNoticeMs = 20000;
// Notice styles. Success, switch and help notices use kInformation (the tests expect 64). Only the
// unsaved-setting notice in KeepSwitchChoice uses kExclamation.
constexpr int kInformation = 64;
constexpr int kExclamation = 48;

// No switch keeps any state apart from its caption, so this comparison is how every toggle learns
// which way it is set. Any caption other than the tested text counts as the other state.
bool CaptionIs(int command, const char* caption) { return platform::MenuCaption(command) == caption; }

// The window and the caption change before the write. If the write fails, the window stays on top
// for this run and KeepSwitchChoice only reports the failure.
void ToggleWindowOnTop() {
  if (CaptionIs(design::kCommandWindowOnTop, design::kWindowOnTopOff)) {
    platform::SetAlwaysOnTop(true);
    platform::SetMenuCaption(design::kCommandWindowOnTop, design::kWindowOnTopOn);
    KeepSwitchChoice(settings::kSettingWindowOnTop, settings::kSettingYes);
  } else {
    platform::SetAlwaysOnTop(false);
    platform::SetMenuCaption(design::kCommandWindowOnTop, design::kWindowOnTopOff);
    // Off is an empty value, not "否": the key stays in the file.
    KeepSwitchChoice(settings::kSettingWindowOnTop, "");
  }
}

// The hot-key items only record the choice; the key is registered or not at the next start.
struct HotkeySwitch {
  // The menu item this switch belongs to; ToggleHotkeySetting reads and sets its caption.
  int command;
  // The rez.ini key that gets "是" or "否".
  std::string_view setting;
  const char* captionOff;
  const char* captionOn;
  // noticeOn and noticeOff are shown only after KeepSwitchChoice reports a successful write.
  const char* noticeOn;
  const char* noticeOff;
};

// Both hot-key items share ToggleHotkeySetting. They differ only in this data: the item, its
// setting key, its two captions and its two notices.
constexpr HotkeySwitch kHomeHotkeySwitch{design::kCommandHomeHotkey, settings::kSettingWindowHotkey,
                                         design::kHomeHotkeyOff, design::kHomeHotkeyOn,
                                         "home键显示隐藏窗口注册成功，重启软件后生效",
                                         "已取消home键显示隐藏窗口，重启软件后生效"};
constexpr HotkeySwitch kF2HotkeySwitch{design::kCommandF2Hotkey, settings::kSettingPictureHotkey,
                                       design::kF2HotkeyOff, design::kF2HotkeyOn,
                                       "F2键切换监控和停车场注册成功，重启软件后生效",
                                       "已取消F2键切换监控和停车场，重启软件后生效"};

// A choice that could not be written gets the one notice that says so, not the success's too.
void ToggleHotkeySetting(const HotkeySwitch& item) {
  // The caption flips first and stays flipped even when the write fails. Only the success notice
  // depends on the write, so each choice shows exactly one notice either way. Unlike
  // window-on-top, "off" here writes "否" rather than an empty value.
  if (CaptionIs(item.command, item.captionOff)) {
    platform::SetMenuCaption(item.command, item.captionOn);
    if (KeepSwitchChoice(item.setting, settings::kSettingYes)) {
      platform::ShowTimedNotice("设置成功！", item.noticeOn, kHotkeyNoticeMs, kInformation);
    }
  } else {
    platform::SetMenuCaption(item.command, item.captionOff);
    if (KeepSwitchChoice(item.setting, settings::kSettingNo)) {
      platform::ShowTimedNotice("设置成功！", item.noticeOff, kHotkeyNoticeMs, kInformation);
    }
  }
}

// Whether the camera page opens at the next start; nothing happens to the pane now.
void ToggleAutoMonitorPage() {
  // Unlike the other switches, this one tests the "on" caption. Any other caption takes the else
  // branch and turns the feature on. That includes the caption start-up shows when rez.ini has no
  // 自动监控 key.
  if (CaptionIs(design::kCommandAutoMonitorPage, design::kAutoMonitorPageOn)) {
    platform::SetMenuCaption(design::kCommandAutoMonitorPage, design::kAutoMonitorPageOff);
    // On a failed write, KeepSwitchChoice has already shown its own notice, so the success notice
    // is skipped.
    if (!KeepSwitchChoice(settings::kSettingAutoMonitor, settings::kAutoMonitorOff)) return;
    platform::ShowTimedNotice("关闭监控！", "已关闭自动监控功能！\r\n\r\n下次启动软件不自动开启监控页面！",
                              kMonitorPageNoticeMs, kInformation);
  } else {
    platform::SetMenuCaption(design::kCommandAutoMonitorPage, design::kAutoMonitorPageOn);
    if (!KeepSwitchChoice(settings::kSettingAutoMonitor, settings::kAutoMonitorOn)) return;
    platform::ShowTimedNotice("开启监控！", "已开启自动监控功能！\r\n\r\n下次启动软件自动开启监控页面！",
                              kMonitorPageNoticeMs, kInformation);
  }
}

// The caption is all: the parking pane reads it whenever a page asks for a new window.
void ToggleFileDownload() {
  // No setting is written for this switch, so the choice lasts only for the current run.
  platform::SetMenuCaption(design::kCommandFileDownload,
                           CaptionIs(design::kCommandFileDownload, design::kFileDownloadOn) ? design::kFileDownloadOff
                                                                                            : design::kFileDownloadOn);
}

void ShowHelp() {
  // The notice asks nothing of the operator and closes by itself after kHelpNoticeMs; the test
  // expects it to close 20000 ms after it opens.
  platform::ShowTimedNotice("停车系统软件功能说明，制作：阿岚",
                            "1.按键盘退格键（backspace）执行后退操作\r\n"
                            "2.注册热键后支持F2切换画面，home键显示隐藏窗口\r\n"
                            "3.登陆后自动监视不开闸事件支持自动处理或弹窗提醒（自动记录相关信息）\r\n"
                            "4.系统掉线检测\r\n"
                            "5.可选是否自动开启监控功能（关闭可减少资源占用）\r\n"
                            "6.支持开机自启动软件\r\n"
                            "7.支持软件自动登录并监视（分辨率必须是1920*1080）",
                            kHelpNoticeMs, kInformation);
}

}  // namespace

// A successful write returns at once with nothing shown. On failure the text is built from three
// parts: the system's last file error, read right after the failed write; the settings file path;
// and "key=value". For example, key 窗口置顶 with value 是 gives 窗口置顶=是. An empty error shows as 未知 in
// the notice and 原因未知 in the log.
bool KeepSwitchChoice(std::string_view key, std::string_view value) {
  if (settings::WriteSetting(key, value)) return true;
  const std::string why = platform::LastFileError();
  const std::string path = settings::SettingsFilePath();
  const std::string choice = std::string(key) + "=" + std::string(value);
  platform::ShowTimedNotice("设置未能保存", "设置“" + choice + "”已在本次运行中生效，但未能写入配置文件，重启软件后不会保持。\r\n\r\n文件：" +
                                                path + "\r\n原因：" + (why.empty() ? "未知" : why),
                            kSwitchNotSavedNoticeMs, kExclamation);
  // The same choice, path and reason go to the watch log as one line. The test finds that line
  // both there and in exitwatch.log.
  monitor::WriteWatchLog("设置“" + choice + "”未能写入" + path + "（" + (why.empty() ? "原因未知" : why) + "），重启后不会保持");
  return false;
}

void ToggleExitCameraView() {
  using platform::Pane;
  // While the camera caption is showing, this hides the camera pane and raises the parking pane;
  // otherwise it does the reverse. Both panes' visibility is set before the raise, so exactly one
  // of them is shown.
  if (CaptionIs(design::kCommandExitCameraView, design::kCameraViewOn)) {
    platform::SetPaneVisible(Pane::kCamera, false);
    platform::SetPaneVisible(Pane::kParking, true);
    platform::BringPaneToTop(Pane::kParking);
    platform::SetMenuCaption(design::kCommandExitCameraView, design::kCameraViewOff);
    return;
  }
  platform::SetPaneVisible(Pane::kCamera, true);
  platform::SetPaneVisible(Pane::kParking, false);
  platform::BringPaneToTop(Pane::kCamera);
  platform::SetMenuCaption(design::kCommandExitCameraView, design::kCameraViewOn);
  // Shown as loaded when start-up (or a network switch) loaded it; loaded now otherwise.
  if (platform::CurrentAddress(Pane::kCamera).empty()) {
    platform::Navigate(Pane::kCamera, page::CameraAddress(""));
  }
}

// Commands not listed here fall to default and do nothing. The switches go to their toggles; the
// two login items navigate the parking pane to /webpark on their own network.
void OnMenuCommand(int command) {
  switch (command) {
    case design::kCommandWindowOnTop: ToggleWindowOnTop(); break;
    case design::kCommandExitCameraView: ToggleExitCameraView(); break;
    case design::kCommandHomeHotkey: ToggleHotkeySetting(kHomeHotkeySwitch); break;
    case design::kCommandF2Hotkey: ToggleHotkeySetting(kF2HotkeySwitch); break;
    case design::kCommandAutomaticHandling: monitor::ToggleAutomaticHandling(); break;
    case design::kCommandGateWatch: monitor::ToggleGateWatch(); break;
    case design::kCommandAutoMonitorPage: ToggleAutoMonitorPage(); break;
    case design::kCommandAutoStart: ToggleAutoStart(); break;
    case design::kCommandBackToLogin:
      platform::Navigate(platform::Pane::kParking, page::ParkingAddress(page::Network::kIntranet, "/webpark"));
      break;
    case design::kCommandFileDownload: ToggleFileDownload(); break;
    case design::kCommandClearCache: ClearBrowserCache(); break;
    case design::kCommandNetworkType: SwitchNetworkType(); break;
    case design::kCommandBackToExtranetLogin:
      platform::Navigate(platform::Pane::kParking, page::ParkingAddress(page::Network::kExtranet, "/webpark"));
      break;
    case design::kCommandExit: ExitProgram();

    // Both record items share one viewer and differ only in which record file they open.
    case design::kCommandViewNoEntryRecords: records::ViewRecordFile(records::RecordFile::kNoEntry); break;
    case design::kCommandViewFeeDueRecords: records::ViewRecordFile(records::RecordFile::kFeeDue); break;
    case design::kCommandClearRecords: records::ClearRecords(); break;
    case design::kCommandHelp: ShowHelp(); break;
    // The official site's address comes from support::CurrentSite and opens outside the program's
    // panes.
    case design::kCommandOfficialSite: platform::OpenInDefaultBrowser(support::CurrentSite().officialSite); break;
    default: break;
  }
}

}  // namespace app
