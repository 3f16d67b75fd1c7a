// The operator's choices kept between runs: "rez.ini" in the run directory, section "配置".
//
// Reads and writes behave as the Windows private-profile functions do (see settings/ini_text.h).
// The path is formed anew from the run directory at every call; nothing is cached. A write
// replaces the file atomically, so a crash never leaves it cut short or empty; where the run
// directory takes no new file but rez.ini may be written, the file is written in place. A
// rez.ini that is a symbolic link stays one: the file it points to gets the content.
#pragma once

#include <string>
#include <string_view>

namespace settings {

inline constexpr std::string_view kSettingsFileName = "rez.ini";
inline constexpr std::string_view kSettingsSection = "配置";

// The keys and the texts that mean "on" (any other text, or none, means "off").
inline constexpr std::string_view kSettingWindowHotkey = "窗口热键";   // "是" / "否"
inline constexpr std::string_view kSettingPictureHotkey = "画面热键";  // "是" / "否"
inline constexpr std::string_view kSettingNetworkType = "网络类型";    // "外网" / "内网"
inline constexpr std::string_view kSettingAutoMonitor = "自动监控";    // "开启" / "关闭"
inline constexpr std::string_view kSettingWindowOnTop = "窗口置顶";    // "是" / ""

std::string SettingsFilePath();

// When the file is missing: writes 窗口热键=否, then 网络类型=内网, then marks the file hidden
// (and nothing else). An existing file is left as it is.
void EnsureSettingsFile();

// The key's value, surrounding blanks and one pair of quotes removed; "" when the file, the
// section or the key is missing or the file cannot be read.
std::string ReadSetting(std::string_view key);

// Sets the key, creating the file or the section when missing; an empty value stays as "key=".
// False, with the file unchanged, when the file is read-only, cannot be read or replaced, or
// the key or value would break the file's lines. Callers need not look.
bool WriteSetting(std::string_view key, std::string_view value);

}  // namespace settings
