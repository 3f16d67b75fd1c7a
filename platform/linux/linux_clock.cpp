// platform/clock.h on Linux: local time from localtime_r, the clock preference from the user's
// LC_TIME time format, and CLOCK_MONOTONIC.
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <ctime>

#include "platform/clock.h"

namespace platform {

LocalDateTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

bool UserPrefers24HourClock() {
  // The user's locale as the environment names it, whatever the process set with setlocale, so
  // that the answer does not depend on whether the toolkit has been started yet.
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return true;
  const char* format = nl_langinfo_l(T_FMT, locale);
  const bool twelveHour = format && (std::strstr(format, "%I") || std::strstr(format, "%l") ||
                                     std::strstr(format, "%r"));
  freelocale(locale);
  return !twelveHour;
}

std::uint64_t MonotonicMilliseconds() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace platform
