// Menu commands: the switches whose handlers live here, and the dispatch of every item.
#include "app/menu_commands.h"

#include <string>
#include <string_view>

#include "app/menu_items.h"
#include "app/setting_values.h"
#include "app/settings_file.h"
#include "app/system_integration.h"
#include "app/window_presence.h"
#include "monitor/exit_event_monitor.h"
#include "page/browser_panes.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/system.h"
#include "records/record_files.h"
#include "records/record_viewing.h"
#include "support/build_configuration.h"

namespace app {
namespace {

constexpr int kHotkeyNoticeMs = 3000;
constexpr int kMonitorPageNoticeMs = 5000;
constexpr int kHelpNoticeMs = 20000;
constexpr int kInformation = 64;

bool CaptionIs(int command, const char* caption) { return platform::MenuCaption(command) == caption; }

void ToggleWindowOnTop() {
  if (CaptionIs(kCommandWindowOnTop, kWindowOnTopOff)) {
    platform::SetAlwaysOnTop(true);
    platform::SetMenuCaption(kCommandWindowOnTop, kWindowOnTopOn);
    WriteSetting(kSettingWindowOnTop, kSettingYes);
  } else {
    platform::SetAlwaysOnTop(false);
    platform::SetMenuCaption(kCommandWindowOnTop, kWindowOnTopOff);
    // Off is an empty value, not "否": the key stays in the file.
    WriteSetting(kSettingWindowOnTop, "");
  }
}

// The hot-key items only record the choice; the key is registered or not at the next start.
struct HotkeySwitch {
  int command;
  std::string_view setting;
  const char* captionOff;
  const char* captionOn;
  const char* noticeOn;
  const char* noticeOff;
};

constexpr HotkeySwitch kHomeHotkeySwitch{kCommandHomeHotkey, kSettingWindowHotkey, kHomeHotkeyOff, kHomeHotkeyOn,
                                         "home键显示隐藏窗口注册成功，重启软件后生效",
                                         "已取消home键显示隐藏窗口，重启软件后生效"};
constexpr HotkeySwitch kF2HotkeySwitch{kCommandF2Hotkey, kSettingPictureHotkey, kF2HotkeyOff, kF2HotkeyOn,
                                       "F2键切换监控和停车场注册成功，重启软件后生效",
                                       "已取消F2键切换监控和停车场，重启软件后生效"};

void ToggleHotkeySetting(const HotkeySwitch& item) {
  if (CaptionIs(item.command, item.captionOff)) {
    WriteSetting(item.setting, kSettingYes);
    platform::SetMenuCaption(item.command, item.captionOn);
    platform::ShowTimedNotice("设置成功！", item.noticeOn, kHotkeyNoticeMs, kInformation);
  } else {
    WriteSetting(item.setting, kSettingNo);
    platform::SetMenuCaption(item.command, item.captionOff);
    platform::ShowTimedNotice("设置成功！", item.noticeOff, kHotkeyNoticeMs, kInformation);
  }
}

// Whether the camera page opens at the next start; nothing happens to the pane now.
void ToggleAutoMonitorPage() {
  if (CaptionIs(kCommandAutoMonitorPage, kAutoMonitorPageOn)) {
    WriteSetting(kSettingAutoMonitor, kAutoMonitorOff);
    platform::SetMenuCaption(kCommandAutoMonitorPage, kAutoMonitorPageOff);
    platform::ShowTimedNotice("关闭监控！", "已关闭自动监控功能！\r\n\r\n下次启动软件不自动开启监控页面！",
                              kMonitorPageNoticeMs, kInformation);
  } else {
    WriteSetting(kSettingAutoMonitor, kAutoMonitorOn);
    platform::SetMenuCaption(kCommandAutoMonitorPage, kAutoMonitorPageOn);
    platform::ShowTimedNotice("开启监控！", "已开启自动监控功能！\r\n\r\n下次启动软件自动开启监控页面！",
                              kMonitorPageNoticeMs, kInformation);
  }
}

// The caption is all: the parking pane reads it whenever a page asks for a new window.
void ToggleFileDownload() {
  platform::SetMenuCaption(kCommandFileDownload,
                           CaptionIs(kCommandFileDownload, kFileDownloadOn) ? kFileDownloadOff : kFileDownloadOn);
}

void ShowHelp() {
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

void ToggleExitCameraView() {
  using platform::Pane;
  if (CaptionIs(kCommandExitCameraView, kCameraViewOn)) {
    platform::SetPaneVisible(Pane::kCamera, false);
    platform::SetPaneVisible(Pane::kParking, true);
    platform::BringPaneToTop(Pane::kParking);
    platform::SetMenuCaption(kCommandExitCameraView, kCameraViewOff);
    return;
  }
  platform::SetPaneVisible(Pane::kCamera, true);
  platform::SetPaneVisible(Pane::kParking, false);
  platform::BringPaneToTop(Pane::kCamera);
  platform::SetMenuCaption(kCommandExitCameraView, kCameraViewOn);
  // Shown as loaded when start-up (or a network switch) loaded it; loaded now otherwise.
  if (platform::CurrentAddress(Pane::kCamera).empty()) {
    platform::Navigate(Pane::kCamera, page::CameraAddress(""));
  }
}

void OnMenuCommand(int command) {
  switch (command) {
    case kCommandWindowOnTop: ToggleWindowOnTop(); break;
    case kCommandExitCameraView: ToggleExitCameraView(); break;
    case kCommandHomeHotkey: ToggleHotkeySetting(kHomeHotkeySwitch); break;
    case kCommandF2Hotkey: ToggleHotkeySetting(kF2HotkeySwitch); break;
    case kCommandAutomaticHandling: monitor::ToggleAutomaticHandling(); break;
    case kCommandGateWatch: monitor::ToggleGateWatch(); break;
    case kCommandAutoMonitorPage: ToggleAutoMonitorPage(); break;
    case kCommandAutoStart: ToggleAutoStart(); break;
    case kCommandBackToLogin:
      platform::Navigate(platform::Pane::kParking, page::ParkingAddress(page::Network::kIntranet, "/webpark"));
      break;
    case kCommandFileDownload: ToggleFileDownload(); break;
    case kCommandClearCache: ClearBrowserCache(); break;
    case kCommandNetworkType: SwitchNetworkType(); break;
    case kCommandBackToExtranetLogin:
      platform::Navigate(platform::Pane::kParking, page::ParkingAddress(page::Network::kExtranet, "/webpark"));
      break;
    case kCommandExit: ExitProgram();

    case kCommandViewNoEntryRecords: records::ViewRecordFile(records::RecordFile::kNoEntry); break;
    case kCommandViewFeeDueRecords: records::ViewRecordFile(records::RecordFile::kFeeDue); break;
    case kCommandClearRecords: records::ClearRecords(); break;
    case kCommandHelp: ShowHelp(); break;
    case kCommandOfficialSite: platform::OpenInDefaultBrowser(std::string(config::kOfficialSite)); break;
    default: break;
  }
}

}  // namespace app
