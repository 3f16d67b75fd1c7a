// The two menus' items: command numbers and both captions of every switch. While the program
// runs, a switch's caption is the only record of its state, and other modules read it.
#pragma once

namespace design {

// Command numbers passed with menu events. MainMenu (also the tray menu) is 1-14,
// RecordsMenu 21-25, in menu order.
enum MenuCommand : int {
  kCommandWindowOnTop = 1,
  kCommandExitCameraView = 2,
  kCommandHomeHotkey = 3,
  kCommandF2Hotkey = 4,
  kCommandAutomaticHandling = 5,
  kCommandGateWatch = 6,
  kCommandAutoMonitorPage = 7,
  kCommandAutoStart = 8,
  kCommandBackToLogin = 9,
  kCommandFileDownload = 10,
  kCommandClearCache = 11,
  kCommandNetworkType = 12,
  kCommandBackToExtranetLogin = 13,
  kCommandExit = 14,

  kCommandViewNoEntryRecords = 21,
  kCommandViewFeeDueRecords = 22,
  kCommandClearRecords = 23,
  kCommandHelp = 24,
  kCommandOfficialSite = 25,
};

inline constexpr const char* kMainMenuCaption = "菜单";
inline constexpr const char* kRecordsMenuCaption = "记录查看及功能说明";

// Captions. For a switch, the design caption (at creation) first, then the other one.
inline constexpr const char* kWindowOnTopOff = "窗口置顶";             // not kept on top
inline constexpr const char* kWindowOnTopOn = "取消窗口置顶";          // kept on top
inline constexpr const char* kCameraViewOff = "查看出口监控";          // parking pane shown
inline constexpr const char* kCameraViewOn = "返回停车系统页面";       // camera pane shown
inline constexpr const char* kHomeHotkeyOff = "home键显示隐藏窗口";
inline constexpr const char* kHomeHotkeyOn = "取消home键显示隐藏窗口";
inline constexpr const char* kF2HotkeyOff = "F2键切换监控和停车场";
inline constexpr const char* kF2HotkeyOn = "取消F2键切换监控和停车场";
inline constexpr const char* kAutomaticHandlingOn = "关闭事件自动处理功能";   // release is on
inline constexpr const char* kAutomaticHandlingOff = "开启事件自动处理功能";  // release is off
inline constexpr const char* kGateWatchOn = "关闭不开闸事件监视";      // the watch runs
inline constexpr const char* kGateWatchOff = "开启不开闸事件监视";     // the watch is stopped
inline constexpr const char* kAutoMonitorPageOn = "关闭自动监控页面";  // camera page opens at start
inline constexpr const char* kAutoMonitorPageOff = "开启自动监控页面";
inline constexpr const char* kAutoStartOff = "开机启动停车管理系统";
inline constexpr const char* kAutoStartOn = "关闭开机启动停车管理系统";
inline constexpr const char* kBackToLogin = "返回登录页";
inline constexpr const char* kFileDownloadOff = "开启文件下载功能";    // downloads off
inline constexpr const char* kFileDownloadOn = "关闭文件下载功能";     // downloads on
inline constexpr const char* kClearCache = "清空缓存(登录出错点击)";
inline constexpr const char* kNetworkIntranet = "开启外网版本";        // the intranet is used
inline constexpr const char* kNetworkExtranet = "返回内网版本";        // the extranet is used
inline constexpr const char* kBackToExtranetLogin = "返回外网登录页";
inline constexpr const char* kExit = "退出";

inline constexpr const char* kViewNoEntryRecords = "查看无入场记录车牌信息";
inline constexpr const char* kViewFeeDueRecords = "查看应收费记录车牌信息";
inline constexpr const char* kClearRecords = "清除记录";
inline constexpr const char* kHelp = "软件功能说明";
inline constexpr const char* kOfficialSite = "官方网址";

}  // namespace design
