// `exitwatch --upload-records`: every line of the existing record files sent to the evader list,
// for a booth whose list was turned on after it had recorded for a while. Lines the list has
// already (delivered by the outbox, or an earlier upload) count as already there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evaders/evader_list.h"

namespace evaders {

// The sighting a record-file line holds, or nothing for a header, a day separator or a line
// cut short. `feeDueFile` tells which file the line comes from. A 12-hour booth's hours are
// taken as written (the files do not say morning or afternoon). A mobile payment carries its day
// only, so it goes to the list at 00:00:00 of that day, as the outbox sends it.
std::optional<EvaderLine> ParseRecordLine(std::string_view line, bool feeDueFile, std::string_view carPark);

struct UploadCounts {
  std::uint64_t lines = 0;         // sightings found in the files
  std::uint64_t sent = 0;          // new rows
  std::uint64_t alreadyThere = 0;
  std::uint64_t refused = 0;       // rows the server refused
};

// Sends the sightings of `files` (each: its text and whether it is the fee-due file), 200 per
// transaction, calling `progress` after each. Stops at a failure of the server or the connection.
ServerResult UploadRecords(std::string_view connectionString, std::string_view carPark,
                           const std::vector<std::pair<std::string, bool>>& files, UploadCounts& counts,
                           const std::function<void(const UploadCounts&)>& progress);

// The command: reads site.ini and both record files beside the program, sends them, and writes a
// progress line per transaction and the counts at the end to the command line (the counts also
// to exitwatch.log). Exit code 0 when every line was sent or already there, 1 otherwise (site.ini
// refused or naming no list, the server's failure written).
int RunUploadRecords();

}  // namespace evaders
