// Window presence: tray, hot-keys, minimise-to-tray, the close question and the task bar
// restart.
#include "app/window_presence.h"

#include "app/menu_commands.h"
#include "design/menu_items.h"
#include "platform/process.h"
#include "platform/system.h"

namespace app {

int gHomeHotkeyId = 0;
int gF2HotkeyId = 0;

namespace {

// Whether the program has put its tray icon up and not taken it down: only then does a task
// bar restart bring it back.
bool gTrayIconWanted = false;

constexpr int kWideScreen = 1920;

bool OperatorKeepsWindowOnTop() { return platform::MenuCaption(design::kCommandWindowOnTop) == design::kWindowOnTopOn; }

}  // namespace

void ResetWindowPresence() {
  gHomeHotkeyId = 0;
  gF2HotkeyId = 0;
  gTrayIconWanted = false;
}

void PutUpTrayIcon() {
  gTrayIconWanted = true;
  platform::AddTrayIcon(kTrayToolTip);
}

void TakeDownTrayIcon() {
  gTrayIconWanted = false;
  platform::RemoveTrayIcon();
}

void ExitProgram() {
  TakeDownTrayIcon();
  platform::ReleaseKeepAwake();
  platform::EndProgram(0);
}

void BringToFront() {
  platform::SetAlwaysOnTop(true);
  platform::SetAlwaysOnTop(false);
  if (OperatorKeepsWindowOnTop()) platform::SetAlwaysOnTop(true);
}

void RestoreFromTray() {
  platform::ShowMainWindow();
  platform::SetAlwaysOnTop(true);
  platform::SetAlwaysOnTop(false);
  platform::SetPlacement(platform::Placement::kCentred);
  if (platform::ScreenWidth() < kWideScreen) {
    // On a narrow screen the window is as high as the screen less the task bar: its top row
    // must stay on the screen.
    platform::Rect rect = platform::MainWindowRect();
    rect.top = 0;
    platform::MoveMainWindow(rect);
  }
  if (OperatorKeepsWindowOnTop()) platform::SetAlwaysOnTop(true);
}

void OnTrayEvent(platform::TrayEvent event) {
  switch (event) {
    case platform::TrayEvent::kRightButtonUp:
    case platform::TrayEvent::kContextKey:
      // The pop-up menu closes properly only when its owner is the foreground window.
      platform::BringMainWindowToForeground();
      platform::PopUpTrayMenu();
      break;
    case platform::TrayEvent::kLeftDoubleClick:
      RestoreFromTray();
      break;
    case platform::TrayEvent::kLeftButtonUp:
      break;
  }
}

void OnHotkey(int hotkeyId) {
  if (hotkeyId == 0) return;  // no registered key carries 0
  if (hotkeyId == gHomeHotkeyId) {
    if (platform::GetPlacement() == platform::Placement::kMinimised) {
      platform::ReleaseMonitoringClientWindow();
      platform::ShowMainWindow();
      platform::SetPlacement(platform::Placement::kNormal);
      BringToFront();
    } else {
      // A shown window is minimised and, by the minimised-window rule, hidden. A window hidden
      // without being minimised drops the request and stays hidden.
      platform::SetPlacement(platform::Placement::kMinimised);
    }
    return;
  }
  if (hotkeyId == gF2HotkeyId) ToggleExitCameraView();
}

void OnPlacementChanged() {
  if (platform::GetPlacement() != platform::Placement::kMinimised) return;
  // A minimised window never stays in the task bar: it lives in the tray.
  platform::HideMainWindow();
  platform::ReleaseMonitoringClientWindow();
}

bool OnCloseRequested(platform::CloseReason) {
  // A log-off asks the same question as the close button: No keeps the session from ending.
  platform::Answer answer =
      platform::AskYesNo("是否关闭停车管理系统？", "点击（是）关闭程序，点击（否）最小化程序");
  if (answer == platform::Answer::kYes) ExitProgram();
  platform::SetPlacement(platform::Placement::kMinimised);
  platform::HideMainWindow();
  return false;
}

void OnTaskbarCreated() {
  if (!gTrayIconWanted) return;
  platform::RemoveTrayIcon();
  platform::AddTrayIcon(kTrayToolTip);
}

void OnWindowDestroying() { TakeDownTrayIcon(); }

}  // namespace app
