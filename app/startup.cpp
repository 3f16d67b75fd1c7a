// Start-up: single instance, tray icon, settings, hot-keys, captions, refusals, narrow-screen
// layout, the internet wait, navigation, the login-page wait and the hand-over to the login.
#include "app/startup.h"

#include "app/system_integration.h"
#include "app/window_presence.h"
#include "design/main_window_design.h"
#include "design/menu_items.h"
#include "monitor/blind_watch.h"
#include "page/auto_login.h"
#include "page/browser_panes.h"
#include "page/login_pictures.h"
#include "page/page_driver.h"
#include "platform/booth_log.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/process.h"
#include "platform/system.h"
#include "settings/setting_values.h"
#include "settings/settings_file.h"
#include "support/connectivity_probe.h"
#include "support/os_name.h"
#include "support/single_instance_guard.h"
#include "support/site_file.h"

namespace app {
namespace {

constexpr int kStopSign = 16;
constexpr int kMinimumScreenWidth = 1280;
constexpr int kWideScreen = 1920;
constexpr int kProbeIntervalMs = 1000;
constexpr int kLoginPagePollMs = 500;

bool SettingIs(std::string_view key, const char* onText) { return settings::ReadSetting(key) == onText; }

[[noreturn]] void Refuse(const char* title, const char* text, int timeoutMs) {
  platform::ShowTimedNotice(title, text, timeoutMs, kStopSign);
  ExitProgram();
}

// The hot-keys chosen in the settings are registered now; choices made later in the menu take
// effect at the next start. A key taken by another program leaves its identifier at 0.
void RegisterChosenHotkeys() {
  if (SettingIs(settings::kSettingWindowHotkey, settings::kSettingYes)) {
    gHomeHotkeyId = platform::RegisterHotkey(kHomeKey);
    platform::SetMenuCaption(design::kCommandHomeHotkey, design::kHomeHotkeyOn);
  }
  if (SettingIs(settings::kSettingPictureHotkey, settings::kSettingYes)) {
    gF2HotkeyId = platform::RegisterHotkey(kF2Key);
    platform::SetMenuCaption(design::kCommandF2Hotkey, design::kF2HotkeyOn);
  }
}

// Below 1920 pixels the designed window does not fit: it takes the screen's width less 20 and
// its height less the task bar, centred, at the top.
void FitNarrowScreen() {
  platform::ShowMainWindow();
  platform::Rect rect = platform::MainWindowRect();
  rect.width = platform::ScreenWidth() - 20;
  rect.height = platform::ScreenHeight() - GetTaskbarThickness();
  platform::MoveMainWindow(rect);
  platform::SetPaneSize(platform::Pane::kParking, rect.width, rect.height);
  platform::SetPlacement(platform::Placement::kCentred);
  rect = platform::MainWindowRect();
  rect.top = 0;
  platform::MoveMainWindow(rect);
}

// Which pages load is decided by the network item's caption, not the settings file, so a
// switch made in the menu during the internet wait counts.
void NavigatePanes() {
  if (platform::MenuCaption(design::kCommandNetworkType) == design::kNetworkExtranet) {
    platform::Navigate(platform::Pane::kParking, page::ParkingAddress(page::Network::kExtranet, "/webpark/"));
    return;
  }
  if (SettingIs(settings::kSettingAutoMonitor, settings::kAutoMonitorOn)) {
    platform::Navigate(platform::Pane::kCamera, page::CameraAddress(""));
  }
  platform::Navigate(platform::Pane::kParking, page::ParkingAddress(page::Network::kIntranet, "/webpark/"));
}

}  // namespace

void UseSiteFilesOrRefuse() {
  std::string refusal = support::LoadSiteFile().refusal;
  if (refusal.empty()) refusal = page::LoadLoginPictureFiles();
  if (refusal.empty()) return;
  // Stays until answered: a booth that starts unattended shows it to whoever comes.
  platform::ShowTimedNotice("停车管理系统未启动：站点设置有误", refusal + "\r\n改正后请重新启动停车管理系统。", 0,
                            kStopSign);
  platform::EndProgram(1);
}

void OnMainWindowCreated() {
  // Before anything else: a site file that cannot be trusted must leave no trace (no rez.ini,
  // no tray icon, no registry value).
  UseSiteFilesOrRefuse();
  // The window skin and its drop shadow are cosmetic; the backends draw their own frame.
  support::SingleInstanceGuard("RORO");
  // For as long as the program runs it watches: the machine must not sleep, nor the screen lock
  // or blank (the login searches its pictures on the screen). ExitProgram gives it back.
  platform::KeepAwake();
  PutUpTrayIcon();
  settings::EnsureSettingsFile();
  RegisterChosenHotkeys();
  platform::SetMenuCaption(design::kCommandAutoMonitorPage,
                           SettingIs(settings::kSettingAutoMonitor, settings::kAutoMonitorOn) ? design::kAutoMonitorPageOn
                                                                                              : design::kAutoMonitorPageOff);
  platform::SetMenuCaption(design::kCommandAutoStart,
                           IsAutoStartRegistered() ? design::kAutoStartOn : design::kAutoStartOff);

  if (support::GetOsName() == "Windows XP") {
    Refuse("系统版本太低，告辞！", "系统版本太低，告辞！！", 5000);
  }
  // The test is on the width alone, though the text names 1920*1080.
  if (platform::ScreenWidth() < kMinimumScreenWidth) {
    Refuse("屏幕分辨率太低，告辞！", "屏幕分辨率太低，分辨率应大于或等于1920*1080，告辞！！", 10000);
  }

  if (SettingIs(settings::kSettingNetworkType, settings::kNetworkTypeExtranet)) SwitchNetworkType();
  if (platform::ScreenWidth() < kWideScreen) FitNarrowScreen();

  // No limit: the operator can still use the menu, or end the program, while it waits.
  do {
    platform::DelayWithMessages(kProbeIntervalMs);
  } while (!support::ConnectivityProbe());

  SetBrowserEmulation();
  NavigatePanes();

  page::LayOutWindowForLogin();

  // No limit here either. The wait answers false at once, without pausing, when the pane's
  // window is gone; then nothing can come any more, and looping on would only spin.
  page::PageDriver& driver = page::SharedDriver();
  const platform::WindowId parking = platform::PaneWindow(platform::Pane::kParking);
  while (!driver.WaitForPageText(parking, support::CurrentSite().loginPageText, kLoginPagePollMs)) {
    if (!platform::WindowExists(parking)) return;
  }
  platform::WriteBoothLog("login: the start-up login begins");
  page::AutoLogin();
  monitor::StartupLoginFinished();
  platform::WriteBoothLog("login: the start-up login has ended");

  if (SettingIs(settings::kSettingWindowOnTop, settings::kSettingYes)) {
    platform::SetAlwaysOnTop(true);
    platform::SetMenuCaption(design::kCommandWindowOnTop, design::kWindowOnTopOn);
  }
}

}  // namespace app
