// WinINet and IP Helper loaded at run time from the system folder instead of imported, and the
// process's library search confined to the system folder from its start.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <wininet.h>

namespace win32 {

// The WinINet calls the program makes. An imported wininet.dll would be looked for in the
// program's own folder first, which the operator may write to.
struct WinInetCalls {
  decltype(&::InternetOpenW) InternetOpenW;
  decltype(&::InternetConnectW) InternetConnectW;
  decltype(&::HttpOpenRequestW) HttpOpenRequestW;
  decltype(&::HttpSendRequestW) HttpSendRequestW;
  decltype(&::HttpQueryInfoW) HttpQueryInfoW;
  decltype(&::InternetReadFile) InternetReadFile;
  decltype(&::InternetQueryOptionW) InternetQueryOptionW;
  decltype(&::InternetSetOptionW) InternetSetOptionW;
  decltype(&::InternetCloseHandle) InternetCloseHandle;
  decltype(&::FindFirstUrlCacheEntryW) FindFirstUrlCacheEntryW;
  decltype(&::FindNextUrlCacheEntryW) FindNextUrlCacheEntryW;
  decltype(&::DeleteUrlCacheEntryW) DeleteUrlCacheEntryW;
  decltype(&::FindCloseUrlCache) FindCloseUrlCache;
};

// The ICMP echo calls of IP Helper.
struct IcmpCalls {
  decltype(&::IcmpCreateFile) IcmpCreateFile;
  decltype(&::IcmpSendEcho) IcmpSendEcho;
  decltype(&::IcmpCloseHandle) IcmpCloseHandle;
};

// Loaded from the system folder on first use (any thread); null, with the reason logged once,
// when the library or one of its calls is missing there.
const WinInetCalls* WinInet();
const IcmpCalls* Icmp();

// Confines the search of every later plain LoadLibrary, and of the libraries those load, to the
// system folder. Called before main; false (and logged) on a Windows 7 without the update that
// brings SetDefaultDllDirectories, where the program still loads its own libraries by full path.
bool RestrictLibrarySearchToSystemFolder();

}  // namespace win32
