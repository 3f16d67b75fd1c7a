// How the Windows clock backend reads the user's regional time format.
#pragma once

#include <string_view>

namespace win32 {

// Whether a LOCALE_STIMEFORMAT picture ("HH:mm:ss", "h:mm:ss tt") shows the 24-hour clock: its
// first hour letter outside single quotes decides ('H' 24-hour, 'h' 12-hour); none, 24-hour.
bool TimeFormatIs24Hour(std::wstring_view format);

}  // namespace win32
