// How MainWindow is shown and hidden: the tray icon and its events, the Home and F2 hot-keys,
// the rule that a minimised window goes to the tray, the close question, the tray icon put back
// after the shell restarts, and the vendor's monitoring client kept from covering the window.
#pragma once

#include "platform/desktop.h"

namespace app {

inline constexpr const char* kTrayToolTip = "翠岭商城停车管理系统1.0（阿岚） ";  // ends with a blank
inline constexpr int kHomeKey = 36;
inline constexpr int kF2Key = 113;

// Identifiers of the registered hot-keys; 0 when not registered (start-up fills them in).
extern int gHomeHotkeyId;
extern int gF2HotkeyId;

// Back to the state of a process that has just started: no hot-keys, no tray icon.
void ResetWindowPresence();

void PutUpTrayIcon();
void TakeDownTrayIcon();
// Removes the tray icon and ends the program.
[[noreturn]] void ExitProgram();

// Lifts a visible window above the others, and keeps it there only when the operator chose
// "取消窗口置顶". Does not show a hidden window.
void BringToFront();
// The tray double click: shows the window restored and centred (top at 0 on narrow screens).
void RestoreFromTray();

// Event handlers of MainWindow.
void OnTrayEvent(platform::TrayEvent event);
void OnHotkey(int hotkeyId);
void OnPlacementChanged();
// True lets the window close (or the session end).
bool OnCloseRequested(platform::CloseReason reason);
void OnTaskbarCreated();
void OnWindowDestroying();

}  // namespace app
