// platform/system.h on Windows: the Run key value, the browser emulation value, the cache folder,
// the monitoring client's window and programs started through the shell.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "platform/system.h"
#include "platform/win32/win_log.h"
#include "platform/win32/win_registry.h"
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
constexpr const wchar_t* kShellFoldersKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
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

std::string BrowserCacheFolder() {
  // The shell keeps the value for old programs; where it is missing, the shell is asked itself.
  std::optional<std::wstring> folder = win32::ReadRegistryText(HKEY_CURRENT_USER, kShellFoldersKey, L"Cache");
  if (!folder || folder->empty()) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    folder = path;
  }
  return win32::WideToGbk(*folder);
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
