// The Win32 system integration under Wine: the Run key value, the browser emulation value and
// the cache folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <wininet.h>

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

// An entry of the browser's cache, as the control's loads make them: a file of the cache,
// committed under its address.
bool AddCacheEntry(const std::wstring& address) {
  wchar_t file[MAX_PATH + 1] = L"";
  if (!CreateUrlCacheEntryW(address.c_str(), 0, L"htm", file, 0)) return false;
  const HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(handle, "<p>cached</p>", 13, &written, nullptr);
  CloseHandle(handle);
  FILETIME never{};
  return CommitUrlCacheEntryW(address.c_str(), file, never, never, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr, nullptr) != 0;
}

bool InCache(const std::wstring& address) {
  DWORD size = 0;
  return GetUrlCacheEntryInfoW(address.c_str(), nullptr, &size) || GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// The cache's entries go, in whatever subfolder the cache keeps their files, and only they: a
// file of the program's beside the cache's folders stays.
TEST(Win32System, ClearingTheBrowserCacheDeletesItsEntriesThroughTheCache) {
  const std::wstring pages[] = {L"http://127.0.0.1:8480/webpark/a.htm", L"http://127.0.0.1:8480/webpark/b.htm"};
  for (const std::wstring& page : pages) ASSERT_TRUE(AddCacheEntry(page)) << GetLastError();
  for (const std::wstring& page : pages) ASSERT_TRUE(InCache(page));
  wchar_t cacheFile[MAX_PATH + 1] = L"";
  ASSERT_TRUE(CreateUrlCacheEntryW(L"http://127.0.0.1:8480/webpark/c.htm", 0, L"htm", cacheFile, 0));
  // A file of someone else's in the cache's folder, not an entry of the cache.
  std::wstring stranger(cacheFile);
  stranger = stranger.substr(0, stranger.find_last_of(L'\\') + 1) + L"not-the-cache.txt";
  const HANDLE handle = CreateFileW(stranger.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);

  const CacheClearing cleared = ClearBrowserCacheEntries();
  EXPECT_TRUE(cleared.reached);
  EXPECT_TRUE(cleared.counted);
  EXPECT_GE(cleared.deleted, 2) << "the pages' entries are counted";
  for (const std::wstring& page : pages) EXPECT_FALSE(InCache(page));
  EXPECT_NE(GetFileAttributesW(stranger.c_str()), INVALID_FILE_ATTRIBUTES) << "only the cache's entries go";
  DeleteFileW(stranger.c_str());
  DeleteFileW(cacheFile);
  EXPECT_EQ(ClearBrowserCacheEntries().deleted, 0) << "nothing left to delete";
}

}  // namespace
}  // namespace platform
