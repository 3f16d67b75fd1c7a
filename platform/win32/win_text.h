// Text at the Win32 edge: the core's GBK bytes to and from the UTF-16 of the wide APIs, always
// through code page 936, never the system code page, so exitwatch reads and writes the same
// bytes on an English Windows as on a Chinese one.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

inline constexpr unsigned kGbkCodePage = 936;

// Bytes that form no code page 936 character each become one '?' (U+003F).
std::wstring GbkToWide(std::string_view gbk);
// Characters code page 936 cannot hold each become one '?'; an unpaired surrogate too.
std::string WideToGbk(std::wstring_view wide);
// UTF-16 to UTF-8, for diagnostic lines.
std::string WideToUtf8(std::wstring_view wide);

}  // namespace win32
