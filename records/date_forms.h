// The date and time texts written into record files and compared with them.
//
// All three read the local clock (platform::LocalNow) when called; every number is zero-padded to
// its width. The hour follows the user's clock preference (platform::UserPrefers24HourClock):
// on a 24-hour clock it is 00-23; on a 12-hour clock it is 01-12 with no AM/PM marker, so
// 14:05:09 is written with the hour 02, and both midnight and noon are written as 12.
#pragma once

#include <string>

#include "platform/clock.h"

namespace records {

// "2024-03-08"
std::string DashedDate();
// "2024年03月08日"
std::string CnDate();
// "2024年03月08日 14时05分09秒" (hour per the rule above)
std::string CnDateTime();

// The same forms for a given moment, for callers that build several texts from one reading of
// the clock (so that a line and the date it is tested against never straddle midnight).
std::string FormatDashedDate(const platform::LocalDateTime& moment);
std::string FormatCnDate(const platform::LocalDateTime& moment);
std::string FormatCnDateTime(const platform::LocalDateTime& moment, bool twentyFourHourClock);

}  // namespace records
