// WinINet and IP Helper loaded at run time from the system folder, and the library search
// confined to the system folder before main runs.
#include "platform/win32/win_system_libraries.h"

#include "platform/win32/win_log.h"
#include "platform/win32/win_module.h"
#include "platform/win32/win_text.h"

namespace win32 {
namespace {

// Sets `call` to the export `name` of `library`; false when it is missing.
template <typename Call>
bool Resolve(HMODULE library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (call == nullptr) LogLine(std::string("no ") + name + " in the system's library: " + SystemErrorText(GetLastError()));
  return call != nullptr;
}

HMODULE LoadOrLog(const wchar_t* name) {
  const HMODULE library = LoadSystemLibrary(name);
  if (library == nullptr) {
    const DWORD error = GetLastError();
    LogLine("no " + WideToUtf8(name) + " in the system folder: " + SystemErrorText(error));
  }
  return library;
}

// The core's main knows nothing of Windows, so the backend confines the search before it runs:
// every library loaded later by name (by the browser control, COM or the shell) then comes from
// the system folder, not from the program's folder.
[[maybe_unused]] const bool gLibrarySearchRestricted = RestrictLibrarySearchToSystemFolder();

}  // namespace

const WinInetCalls* WinInet() {
  static const WinInetCalls* const calls = []() -> const WinInetCalls* {
    static WinInetCalls loaded{};
    const HMODULE library = LoadOrLog(L"wininet.dll");
    if (library == nullptr) return nullptr;
    const bool all = Resolve(library, "InternetOpenW", loaded.InternetOpenW) &
                     Resolve(library, "InternetConnectW", loaded.InternetConnectW) &
                     Resolve(library, "HttpOpenRequestW", loaded.HttpOpenRequestW) &
                     Resolve(library, "HttpSendRequestW", loaded.HttpSendRequestW) &
                     Resolve(library, "HttpQueryInfoW", loaded.HttpQueryInfoW) &
                     Resolve(library, "InternetReadFile", loaded.InternetReadFile) &
                     Resolve(library, "InternetQueryOptionW", loaded.InternetQueryOptionW) &
                     Resolve(library, "InternetSetOptionW", loaded.InternetSetOptionW) &
                     Resolve(library, "InternetCloseHandle", loaded.InternetCloseHandle) &
                     Resolve(library, "FindFirstUrlCacheEntryW", loaded.FindFirstUrlCacheEntryW) &
                     Resolve(library, "FindNextUrlCacheEntryW", loaded.FindNextUrlCacheEntryW) &
                     Resolve(library, "DeleteUrlCacheEntryW", loaded.DeleteUrlCacheEntryW) &
                     Resolve(library, "FindCloseUrlCache", loaded.FindCloseUrlCache);
    return all ? &loaded : nullptr;
  }();
  return calls;
}

const IcmpCalls* Icmp() {
  static const IcmpCalls* const calls = []() -> const IcmpCalls* {
    static IcmpCalls loaded{};
    const HMODULE library = LoadOrLog(L"iphlpapi.dll");
    if (library == nullptr) return nullptr;
    const bool all = Resolve(library, "IcmpCreateFile", loaded.IcmpCreateFile) &
                     Resolve(library, "IcmpSendEcho", loaded.IcmpSendEcho) &
                     Resolve(library, "IcmpCloseHandle", loaded.IcmpCloseHandle);
    return all ? &loaded : nullptr;
  }();
  return calls;
}

bool RestrictLibrarySearchToSystemFolder() {
  // Looked up rather than imported: a Windows 7 without KB2533623 lacks it, and an import would
  // stop the program from starting there at all.
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  SetDefaultDllDirectoriesCall restrict = nullptr;
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel != nullptr) {
    restrict = reinterpret_cast<SetDefaultDllDirectoriesCall>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  }
  if (restrict == nullptr) {
    LogLine("SetDefaultDllDirectories is missing (Windows 7 without KB2533623): libraries loaded by name may come from the program's folder");
    return false;
  }
  if (!restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    LogLine("SetDefaultDllDirectories failed: " + SystemErrorText(GetLastError()));
    return false;
  }
  return true;
}

}  // namespace win32
