// Registry reads and writes of the Win32 backend: text and number values by key path and name.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace win32 {

// A text value (REG_SZ, or REG_EXPAND_SZ expanded); nullopt when the key or value is missing or
// holds something else.
std::optional<std::wstring> ReadRegistryText(HKEY root, const wchar_t* key, const wchar_t* name);
// True when the key opens for reading and the value can be queried.
bool RegistryValueExists(HKEY root, const wchar_t* key, const wchar_t* name);
// Writes the value, creating missing keys; false (the reason logged) when it cannot.
bool WriteRegistryText(HKEY root, const wchar_t* key, const std::wstring& name, const std::wstring& text);
bool WriteRegistryNumber(HKEY root, const wchar_t* key, const std::wstring& name, DWORD number);
// Deletes the value; true when it is gone afterwards.
bool DeleteRegistryValue(HKEY root, const wchar_t* key, const wchar_t* name);

}  // namespace win32
