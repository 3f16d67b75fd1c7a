// platform/system.h on Windows: the Run key value, the browser emulation value, the browser
// cache, the monitoring client's window and programs started through the shell.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32/win_blocking_call.h"
#include "platform/win32/win_log.h"
#include "platform/win32/win_registry.h"
#include "platform/win32/win_system_libraries.h"
#include "platform/win32/win_text.h"

namespace platform {
namespace {

// The machine-wide Run key: a 64-bit program writes the 64-bit view, which starts programs of
// either kind. Writing it needs administrator rights; the manifest asks for none (asInvoker), so
// a refused write is refused, not redirected into a per-user copy that reads back as success.
constexpr const wchar_t* kRunKey = L"software\\microsoft\\windows\\CurrentVersion\\Run";
constexpr const wchar_t* kAutoStartValue = L"停车管理";
constexpr const wchar_t* kBrowserEmulationKey =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr const wchar_t* kMonitoringClientClass = L"TSSJK_Frm";
constexpr const wchar_t* kMonitoringClientTitle = L"实时监控";

void ShellOpen(const wchar_t* file, const wchar_t* parameters) {
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", file, parameters, nullptr, SW_SHOWNORMAL));
  if (result <= 32) win32::LogLine("the shell could not open a program: " + win32::SystemErrorText(GetLastError()));
}

}  // namespace

bool IsAutoStartRegistered() { return win32::RegistryValueExists(HKEY_LOCAL_MACHINE, kRunKey, kAutoStartValue); }

void WriteAutoStart(const std::string& commandPath) {
  // Quoted: the system reads the value as a command line, and an unquoted path with blanks in it
  // ("C:\Program Files\...") would first be tried as the program "C:\Program.exe".
  win32::WriteRegistryText(HKEY_LOCAL_MACHINE, kRunKey, kAutoStartValue, L"\"" + win32::GbkToWide(commandPath) + L"\"");
}

void DeleteAutoStart() { win32::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kAutoStartValue); }

void WriteBrowserEmulation(const std::string& executableName, unsigned value) {
  win32::WriteRegistryNumber(HKEY_CURRENT_USER, kBrowserEmulationKey, win32::GbkToWide(executableName), value);
}

// The browser control loads through WinINet, whose cache keeps its files in subfolders of the
// "Cache" folder: its entries are listed and deleted by WinINet itself (the content cache only:
// cookies and history live in containers of their own and stay). A large cache takes a while,
// so the walk runs as a blocking call.
CacheClearing ClearBrowserCacheEntries() {
  CacheClearing result;
  const win32::WinInetCalls* const inet = win32::WinInet();
  if (inet == nullptr) return result;  // logged when loading failed
  result.reached = true;
  result.counted = true;
  int& deleted = result.deleted;
  int& failed = result.kept;
  win32::RunBlockingCall([&] {
    std::vector<unsigned char> buffer(4096);
    const auto entry = [&] { return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data()); };
    DWORD size = static_cast<DWORD>(buffer.size());
    HANDLE search = inet->FindFirstUrlCacheEntryW(nullptr, entry(), &size);
    if (search == nullptr && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size);
      search = inet->FindFirstUrlCacheEntryW(nullptr, entry(), &size);
    }
    if (search == nullptr) return;  // ERROR_NO_MORE_ITEMS: an empty cache
    for (;;) {
      // An entry in use (a page showing it) stays; the others still go.
      if (entry()->lpszSourceUrlName != nullptr && inet->DeleteUrlCacheEntryW(entry()->lpszSourceUrlName)) {
        ++deleted;
      } else {
        ++failed;
      }
      size = static_cast<DWORD>(buffer.size());
      if (inet->FindNextUrlCacheEntryW(search, entry(), &size)) continue;
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      buffer.resize(size);
      if (!inet->FindNextUrlCacheEntryW(search, entry(), &size)) break;
    }
    inet->FindCloseUrlCache(search);
  });
  win32::LogLine("browser cache: " + std::to_string(deleted) + " entries deleted, " + std::to_string(failed) + " kept");
  return result;
}

void ReleaseMonitoringClientWindow() {
  const HWND window = FindWindowExW(nullptr, nullptr, kMonitoringClientClass, kMonitoringClientTitle);
  if (window == nullptr) return;
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void OpenInDefaultBrowser(const std::string& url) { ShellOpen(win32::GbkToWide(url).c_str(), nullptr); }

void OpenRecordViewer(const std::string& path) {
  // Notepad reads a file without a byte-order mark in the system code page: GBK on a Chinese
  // Windows, which is where the booths run. On a Windows of another language the Chinese text
  // shows garbled; the file itself is untouched. A path holds no quote, so quoting is enough.
  ShellOpen(L"notepad.exe", (L"\"" + win32::GbkToWide(path) + L"\"").c_str());
}

}  // namespace platform
