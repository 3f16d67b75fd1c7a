// A stand-in for exitwatch.exe that carries the same resources and reads them back through the
// system's own calls: the icon loads and the version texts read back. Exit code 0 when all hold.
// What the manifest asks for cannot be seen from here under Wine: Wine reports every process
// per-monitor DPI-aware and comctl32 as version 5 whatever the manifest says, and it starts a
// program whose manifest Windows would refuse. check_resources.py reads the manifest itself;
// only a real Windows shows it taking effect (IsProcessDPIAware without a manifest is false there,
// and comctl32's DllGetVersion says 6 with it).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int gFailures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++gFailures;
}

std::wstring VersionString(const wchar_t* block, const wchar_t* name) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return L"";
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return L"";
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
  if (!VerQueryValueW(data.data(), query.c_str(), &value, &length) || length == 0) return L"";
  return static_cast<const wchar_t*>(value);
}

}  // namespace

int main() {
  Check(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)) != nullptr, "icon 1 loads");
  Check(VersionString(L"040904b0", L"OriginalFilename") == L"exitwatch.exe", "English version text");
  Check(VersionString(L"080404b0", L"ProductName") == L"翠岭商城停车管理系统", "Chinese version text");
  return gFailures == 0 ? 0 : 1;
}
