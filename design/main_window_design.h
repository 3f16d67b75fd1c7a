// MainWindow as it is created: size, title, menus with their design captions, the two panes.
// The backend realises this data; start-up and the menu handlers change it at run time.
#pragma once

#include "platform/desktop.h"

namespace design {

inline constexpr const char* kMainWindowTitle =
    "翠岭商城停车管理系统1.0（阿岚），按键盘退格键（backspace）执行后退操作！登陆后自动监视并处理不开闸事件"
    "（处理后自动记录信息）。 支持开机启动并自动登录，支持F2切换画面，home键显示隐藏窗口";
inline constexpr int kMainWindowWidth = 1910;
inline constexpr int kMainWindowHeight = 980;
// Both panes lie on the same rectangle of the client area; only one is visible.
inline constexpr int kPaneWidth = 1910;
inline constexpr int kPaneHeight = 930;

inline constexpr int kLinkTestPeriodMs = 60000;

// The window centred on a screen of the given size (integer division, as the placement rule
// of the window presence code does it), with both menus in their design state.
platform::MainWindowDesign MakeMainWindowDesign(int screenWidth, int screenHeight);

}  // namespace design
