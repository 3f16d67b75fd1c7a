// platform/clock.h on Windows: the local time, the user's time format and the tick count.
#include <windows.h>

#include "platform/clock.h"

namespace platform {

LocalDateTime LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool UserPrefers24HourClock() {
  // The user's time format as the regional settings show it ("HH:mm:ss", "h:mm:ss tt"): an 'H'
  // is an hour on the 24-hour clock, an 'h' one on the 12-hour clock. Text in single quotes is
  // shown as it is and says nothing.
  wchar_t format[128] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 128) <= 0) return true;
  bool quoted = false;
  for (const wchar_t* c = format; *c != L'\0'; ++c) {
    if (*c == L'\'') {
      quoted = !quoted;
    } else if (!quoted && (*c == L'H' || *c == L'h')) {
      return *c == L'H';
    }
  }
  return true;
}

std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }

}  // namespace platform
