// The booth's side of the evader list: every line the record files take goes to the outbox
// beside them, and a delivery thread carries it on, when site.ini names a list (evader_list);
// and the plate lookup the tick asks about a fee-due car.
#pragma once

#include "evaders/evader_list.h"
#include "records/earlier_fee_due.h"
#include "records/record_files.h"

namespace evaders {

// "YYYY-MM-DD HH:MM:SS", the form the list's seen_at takes.
std::string FormatSeenAt(const platform::LocalDateTime& time);
EvaderLine LineFor(const records::WrittenLine& written, std::string_view carPark);

// The title of the notices the evader list has for the operator.
inline constexpr const char* kEvaderListNoticeTitle = "总部黑名单数据库";

// Any thread: writes `noticeGbk` to the log (standard error) and posts it for the GUI thread to
// show at its next tick. The delivery thread's notify.
void TellOperator(const std::string& noticeGbk);

// The GUI thread: appends the sighting to the outbox in `directory`. When it cannot (a full
// disk), the outbox holds the line back until there is room, the log says so at each line, and
// the operator is told once, until an append works again.
void AppendForDelivery(std::string_view directory, const EvaderLine& line);

// The record files' listener the program sets: does nothing while site.ini's evader_list is
// empty; otherwise appends the line to the outbox and starts (on the first line) or wakes the
// delivery thread. The thread logs to the standard error and is never joined: the outbox keeps
// whatever it had not delivered when the program ends.
void FeedOutbox(const records::WrittenLine& written);

// The plate lookup the program sets for the tick: not asked while site.ini's evader_list is
// empty; otherwise the list's answer within `waitMs`, from a lookup thread started at the first
// question and never joined.
records::EarlierFeeDueAnswer AskEarlierFeeDue(std::string_view plate, std::string_view today, int waitMs);

}  // namespace evaders
