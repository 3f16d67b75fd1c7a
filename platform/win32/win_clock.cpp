// platform/clock.h on Windows: the local time, the user's time format and the tick count.
#include <windows.h>

#include "platform/clock.h"
#include "platform/win32/win_clock.h"

namespace win32 {

bool TimeFormatIs24Hour(std::wstring_view format) {
  bool quoted = false;
  for (const wchar_t c : format) {
    if (c == L'\'') {
      quoted = !quoted;
    } else if (!quoted && (c == L'H' || c == L'h')) {
      return c == L'H';
    }
  }
  return true;
}

}  // namespace win32

namespace platform {

LocalDateTime LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool UserPrefers24HourClock() {
  // The user's time format as the regional settings show it.
  wchar_t format[128] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 128) <= 0) return true;
  return win32::TimeFormatIs24Hour(format);
}

std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }

}  // namespace platform
