// The operator's choices kept between runs: "rez.ini" in the run directory, section "配置".
#include "settings/settings_file.h"

#include <optional>

#include "platform/files.h"
#include "settings/ini_text.h"

namespace settings {

std::string SettingsFilePath() {
  return platform::JoinPath(platform::RunDirectory(), kSettingsFileName);
}

void EnsureSettingsFile() {
  if (platform::FileExists(SettingsFilePath())) return;
  WriteSetting(kSettingWindowHotkey, "否");
  WriteSetting(kSettingNetworkType, "内网");
  platform::SetFileAttributeBits(SettingsFilePath(), platform::kAttributeHidden);
}

std::string ReadSetting(std::string_view key) {
  const std::optional<std::string> text = platform::ReadWholeFile(SettingsFilePath());
  if (!text) return {};
  return ReadIniValue(*text, kSettingsSection, key).value_or("");
}

bool WriteSetting(std::string_view key, std::string_view value) {
  const std::string path = SettingsFilePath();
  std::string text;
  if (platform::FileExists(path)) {
    // A file that exists but cannot be read (held by another program) must not be replaced by
    // one holding only this key.
    std::optional<std::string> current = platform::ReadWholeFile(path);
    if (!current) return false;
    text = std::move(*current);
  }
  const std::optional<std::string> changed = WithIniValue(text, kSettingsSection, key, value);
  if (!changed) return false;
  if (*changed == text) return true;
  return platform::ReplaceFileAtomically(path, *changed);
}

}  // namespace settings
