// The booth's side of the evader list: every line the record files take goes to the outbox
// beside them, and a delivery thread carries it on, when site.ini names a list (evader_list).
#pragma once

#include "evaders/evader_list.h"
#include "records/record_files.h"

namespace evaders {

// "YYYY-MM-DD HH:MM:SS", the form the list's seen_at takes.
std::string FormatSeenAt(const platform::LocalDateTime& time);
EvaderLine LineFor(const records::WrittenLine& written, std::string_view carPark);

// The record files' listener the program sets: does nothing while site.ini's evader_list is
// empty; otherwise appends the line to the outbox and starts (on the first line) or wakes the
// delivery thread. The thread logs to the standard error and is never joined: the outbox keeps
// whatever it had not delivered when the program ends.
void FeedOutbox(const records::WrittenLine& written);

}  // namespace evaders
