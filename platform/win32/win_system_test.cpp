// The Win32 system integration under Wine: the Run key value, the browser emulation value and
// the cache folder.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/win32/win_text.h"

namespace platform {
namespace {

std::optional<std::wstring> RegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t text[1024] = {};
  DWORD size = sizeof text;
  DWORD type = 0;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
  const LONG status = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::wstring(text);
}

TEST(Win32System, AutoStartValueIsWrittenReadAndDeleted) {
  // Under Wine the test process may write HKEY_LOCAL_MACHINE. On Windows that needs an
  // administrator; without one the write is refused (the manifest asks for no rights, so the
  // refusal is not redirected to a per-user copy) and IsAutoStartRegistered stays false, which
  // only a run on Windows can show.
  const wchar_t* runKey = L"software\\microsoft\\windows\\CurrentVersion\\Run";
  DeleteAutoStart();
  ASSERT_FALSE(IsAutoStartRegistered());
  WriteAutoStart("C:\\Program Files\\停车\\exitwatch.exe");
  EXPECT_TRUE(IsAutoStartRegistered());
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, runKey, L"停车管理"), L"\"C:\\Program Files\\停车\\exitwatch.exe\"")
      << "quoted, so that the blank does not split the command";
  DeleteAutoStart();
  EXPECT_FALSE(IsAutoStartRegistered());
  DeleteAutoStart();  // deleting a missing value does nothing
  EXPECT_FALSE(IsAutoStartRegistered());
}

TEST(Win32System, BrowserEmulationIsADwordNamedAfterTheProgram) {
  WriteBrowserEmulation("exitwatch_win32_tests.exe", 11000);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                          L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION", 0,
                          KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key, L"exitwatch_win32_tests.exe", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD{REG_DWORD});
  EXPECT_EQ(value, 11000u);
  RegDeleteValueW(key, L"exitwatch_win32_tests.exe");
  RegCloseKey(key);
}

TEST(Win32System, CacheFolderIsTheShellFoldersValue) {
  const std::string folder = BrowserCacheFolder();
  ASSERT_FALSE(folder.empty());
  const std::optional<std::wstring> value = RegistryText(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", L"Cache");
  if (value && !value->empty()) {
    EXPECT_EQ(folder, win32::WideToGbk(*value));
  }
}

}  // namespace
}  // namespace platform
