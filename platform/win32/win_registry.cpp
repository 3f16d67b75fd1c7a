// Registry values through the wide calls; failures are logged with the system's reason.
#include "platform/win32/win_registry.h"

#include <cwchar>

#include "platform/win32/win_log.h"
#include "platform/win32/win_text.h"

namespace win32 {
namespace {

// Names the key and gives the system's text for the status code, so a log line says both where and
// why.
void LogRegistryFailure(const char* what, const wchar_t* key, LONG status) {
  LogLine(std::string(what) + " " + WideToUtf8(key) + ": " + SystemErrorText(static_cast<DWORD>(status)));
}

// Creates the key if it is missing, or opens it if it is there. `status` holds whichever of the
// two steps failed, so one log line covers both.
bool WriteValue(HKEY root, const wchar_t* key, const std::wstring& name, DWORD type, const void* data, DWORD size) {
  HKEY opened = nullptr;
  LONG status = RegCreateKeyExW(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &opened,
                                nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(opened, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(opened);
  }
  if (status != ERROR_SUCCESS) LogRegistryFailure("cannot write a value under", key, status);
  return status == ERROR_SUCCESS;
}

}  // namespace

std::optional<std::wstring> ReadRegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
  // The value may grow between the two calls: asked again until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    // `size` is in bytes. One wchar_t is added so the buffer has room even for a terminator the
    // stored value lacks. For example, 12 bytes gives 6+1=7 characters, and 14 bytes are offered.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LONG status = RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &size);
    // After four growths in a row the loop gives up and the value reads as absent.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Cuts at the first null, dropping the terminator and any unused room.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
  }
  return std::nullopt;
}

bool RegistryValueExists(HKEY root, const wchar_t* key, const wchar_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
  // Any failure, not only a missing value, reads as "does not exist".
  const bool exists = RegQueryValueExW(opened, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return exists;
}

bool WriteRegistryText(HKEY root, const wchar_t* key, const std::wstring& name, const std::wstring& text) {
  // The size counts the terminating null: "ab" is 3 wide characters, 6 bytes.
  return WriteValue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool WriteRegistryNumber(HKEY root, const wchar_t* key, const std::wstring& name, DWORD number) {
  return WriteValue(root, key, name, REG_DWORD, &number, sizeof number);
}

bool DeleteRegistryValue(HKEY root, const wchar_t* key, const wchar_t* name) {
  HKEY opened = nullptr;
  LONG status = RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &opened);
  // A missing key or value means there is nothing to delete, so both count as success and only
  // other failures are logged.
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status == ERROR_SUCCESS) {
    status = RegDeleteValueW(opened, name);
    RegCloseKey(opened);
  }
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status != ERROR_SUCCESS) LogRegistryFailure("cannot delete a value under", key, status);
  return status == ERROR_SUCCESS;
}

}  // namespace win32
