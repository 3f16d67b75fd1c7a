// platform/process.h on Windows: the instance lock as a named event of the log-on session,
// ending the process, the command line's output, the executable's name and the inputs the
// Windows version is named from.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/process.h"
#include "platform/win32/win_log.h"
#include "platform/win32/win_module.h"
#include "platform/win32/win_registry.h"
#include "platform/win32/win_text.h"

namespace platform {
namespace {

// Locks this process holds, by name. Their handles are never closed: the system drops the events
// with the process however it ends. A function-local set, so that it is ready even for a call
// made while the program's globals are still being constructed.
std::set<std::string, std::less<>>& HeldLocks() {
  static std::set<std::string, std::less<>> held;
  return held;
}

}  // namespace

bool AcquireInstanceLock(std::string_view name) {
  if (HeldLocks().find(name) != HeldLocks().end()) return true;
  // "Local\": the namespace of this log-on session, so that each user logged on at the same time
  // may run a copy. A backslash in the name would name a namespace of its own.
  std::wstring eventName = win32::GbkToWide(name);
  for (wchar_t& c : eventName) {
    if (c == L'\\') c = L'_';
  }
  eventName = L"Local\\" + eventName;
  const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
  const DWORD error = GetLastError();
  if (event == nullptr) {
    // The event exists but is not ours to open: a copy running with other rights (elevated) in
    // this session holds it.
    if (error == ERROR_ACCESS_DENIED) return false;
    win32::LogLine("no instance lock (" + win32::SystemErrorText(error) + "): running unguarded");
    return true;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(event);
    return false;
  }
  HeldLocks().emplace(name);
  return true;
}

void EndProgram(int exitCode) {
  std::fflush(nullptr);
  // ExitProcess, not exit: the destructors of static objects must not run, for some of them hold
  // COM pointers and COM may be gone by then.
  ExitProcess(static_cast<UINT>(exitCode));
}

void WriteCommandLineOutput(std::string_view gbkLine) {
  // Found once. A file or pipe the output was sent to (cmd's "> upload.txt") is the standard
  // output even of a windowed program. Started from a command prompt without one, the program
  // borrows the prompt's console: the prompt does not wait for a windowed program, so the lines
  // come after its next prompt unless it was started with "start /wait". AttachConsole fails with
  // ERROR_ACCESS_DENIED when the process has a console already (Wine hands its console to a
  // windowed child), and CONOUT$ then opens that one.
  static const HANDLE output = [] {
    const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
    if (standard != nullptr && standard != INVALID_HANDLE_VALUE) return standard;
    AttachConsole(ATTACH_PARENT_PROCESS);
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  }();
  if (output == INVALID_HANDLE_VALUE) return;
  const std::wstring wide = win32::GbkToWide(gbkLine) + L"\r\n";
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(output, &mode)) {
    // A console shows the characters whatever its code page.
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    const std::string utf8 = win32::WideToUtf8(wide);
    WriteFile(output, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  }
}

std::string ExecutableFileName() {
  const std::wstring path = win32::ModulePath();
  const size_t slash = path.find_last_of(L"\\/");
  return win32::WideToGbk(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

OsVersionInputs ReadOsVersionInputs() {
  OsVersionInputs inputs;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // For the product type and suite mask only: the version numbers it gives are shimmed (6.2 on
  // every Windows from 8 on for a program without a manifest that names them).
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return inputs;
#pragma GCC diagnostic pop
  inputs.known = true;
  inputs.major = info.dwMajorVersion;
  inputs.minor = info.dwMinorVersion;
  inputs.productType = info.wProductType;
  inputs.suiteMask = info.wSuiteMask;

  // The true numbers come from ntdll, which no compatibility shim rewrites.
  using VersionNumbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    const auto numbers =
        reinterpret_cast<VersionNumbers>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
    if (numbers != nullptr) {
      DWORD major = 0;
      DWORD minor = 0;
      DWORD build = 0;
      numbers(&major, &minor, &build);
      inputs.major = major;
      inputs.minor = minor;
    }
  }

  // The machine's processor, not the one a 32-bit build would be shown under WOW64.
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  inputs.processorArchitecture = system.wProcessorArchitecture;
  inputs.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return inputs;
}

unsigned ReadProductKind(unsigned major, unsigned minor) {
  DWORD kind = 0;
  if (!GetProductInfo(major, minor, 0, 0, &kind)) return 0;
  return kind;
}

std::optional<std::string> ReadProductName() {
  const std::optional<std::wstring> name =
      win32::ReadRegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"ProductName");
  if (!name) return std::nullopt;
  return win32::WideToGbk(*name);
}

}  // namespace platform

namespace win32 {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring AsciiFormOfPath(const std::wstring& path) {
  const auto ascii = [](const std::wstring& text) {
    for (wchar_t c : text) {
      if (c > 0x7E) return false;
    }
    return true;
  };
  if (ascii(path)) return path;
  const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return path;
  std::wstring shortForm(size, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), shortForm.data(), size);
  if (length == 0 || length >= size) return path;
  shortForm.resize(length);
  return ascii(shortForm) ? shortForm : path;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH + 1] = L"";
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace win32
