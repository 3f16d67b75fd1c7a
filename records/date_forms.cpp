// The date and time texts written into record files and compared with them.
#include "records/date_forms.h"

#include <cstdio>

namespace records {
namespace {

// On a twelve-hour clock midnight and noon both show as 12 and later hours wrap: hour 0 gives 12,
// 12 stays 12, 13 gives 1. No AM/PM mark is added, so 1 and 13 read alike.
int ClockHour(int hour, bool twentyFourHourClock) {
  if (twentyFourHourClock) return hour;
  const int onTwelve = hour % 12;
  return onTwelve == 0 ? 12 : onTwelve;
}

}  // namespace

std::string FormatDashedDate(const platform::LocalDateTime& moment) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", moment.year, moment.month, moment.day);
  return buffer;
}

std::string FormatCnDate(const platform::LocalDateTime& moment) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d年%02d月%02d日", moment.year, moment.month, moment.day);
  return buffer;
}

// The time text begins with a blank and is appended to FormatCnDate's text, so one space separates
// the date from the time.
std::string FormatCnDateTime(const platform::LocalDateTime& moment, bool twentyFourHourClock) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, " %02d时%02d分%02d秒", ClockHour(moment.hour, twentyFourHourClock),
                moment.minute, moment.second);
  return FormatCnDate(moment) + buffer;
}

std::string DashedDate() { return FormatDashedDate(platform::LocalNow()); }
std::string CnDate() { return FormatCnDate(platform::LocalNow()); }
// Both the moment and the user's 24-hour preference are read anew on every call.
std::string CnDateTime() {
  return FormatCnDateTime(platform::LocalNow(), platform::UserPrefers24HourClock());
}

}  // namespace records
