// The values the menu handlers and start-up write to and compare with in the settings file.
// Only the exact "on" text counts as on; anything else, a missing key included, is off.
#pragma once

namespace settings {

inline constexpr const char* kSettingYes = "是";   // 窗口热键, 画面热键, 窗口置顶 on
inline constexpr const char* kSettingNo = "否";    // 窗口热键, 画面热键 off (窗口置顶 off is "")
inline constexpr const char* kNetworkTypeIntranet = "内网";
inline constexpr const char* kNetworkTypeExtranet = "外网";
inline constexpr const char* kAutoMonitorOn = "开启";
inline constexpr const char* kAutoMonitorOff = "关闭";

}  // namespace settings
