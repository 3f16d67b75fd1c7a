// Fuzzes the settings file on the sim's file system with any existing content, marks and holds:
// a write that succeeds leaves the INI writer's text, reads back, and keeps every other setting
// and the file's marks; a write that fails leaves the file exactly as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/harness_checks.h"
#include "platform/sim/sim_files.h"
#include "settings/ini_text.h"
#include "settings/settings_file.h"

// The build compiles the core's text as GBK: "配置" must be these four bytes here as in the core.
static_assert(settings::kSettingsSection == std::string_view("\xC5\xE4\xD6\xC3"),
              "string literals are not GBK in this build");

namespace {

const std::string kPath = "/sim/run/rez.ini";

const std::array<std::string_view, 5> kKeys = {settings::kSettingWindowHotkey, settings::kSettingPictureHotkey,
                                               settings::kSettingNetworkType, settings::kSettingAutoMonitor,
                                               settings::kSettingWindowOnTop};

[[noreturn]] void Fail(const char* what) { fuzz::Fail("settings file", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  sim::ResetFiles();
  const bool exists = input.ConsumeBool();
  const unsigned attributes = input.ConsumeIntegralInRange<unsigned>(0, 3);  // read-only, hidden
  const bool held = input.ConsumeBool();
  const std::uint8_t keyChoice = input.ConsumeIntegral<std::uint8_t>();
  const std::string ownKey = input.ConsumeRandomLengthString(12);
  const std::string value = input.ConsumeRandomLengthString(24);
  const std::string content = input.ConsumeRemainingBytesAsString();
  const std::string key = keyChoice < kKeys.size() ? std::string(kKeys[keyChoice]) : ownKey;

  if (exists) sim::PutFile(kPath, content, attributes);
  if (held) sim::HoldExclusively(kPath);
  if (keyChoice == 0xFF) settings::EnsureSettingsFile();
  const std::optional<sim::SimFile> before = sim::PeekFile(kPath);
  std::array<std::string, kKeys.size()> otherValues;
  for (std::size_t i = 0; i < kKeys.size(); ++i) otherValues[i] = settings::ReadSetting(kKeys[i]);

  const bool written = settings::WriteSetting(key, value);
  const std::optional<sim::SimFile> after = sim::PeekFile(kPath);
  if (!written) {
    if (before.has_value() != after.has_value() ||
        (before && (before->bytes != after->bytes || before->attributes != after->attributes))) {
      Fail("a write that failed changed the file");
    }
    return 0;
  }
  if (!after) Fail("a write that succeeded left no file");
  if (after->bytes != settings::WithIniValue(before ? before->bytes : "", settings::kSettingsSection, key, value)) {
    Fail("the file is not the INI writer's text");
  }
  if (before && before->attributes != after->attributes) Fail("a write changed the file's marks");
  if (held) sim::HoldExclusively(kPath, false);
  if (settings::ReadSetting(key) != fuzz::IniValueAsRead(value)) Fail("the value written does not read back");
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] != key && settings::ReadSetting(kKeys[i]) != otherValues[i]) Fail("another setting changed");
  }
  return 0;
}
