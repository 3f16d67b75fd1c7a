// exitwatch.log beside the program: what happened at the booth, one UTF-8 line per event, for a
// technician (on Windows a GUI program's stderr goes nowhere). Two files of about 1 MiB at most
// are kept: exitwatch.log, and the one before it, exitwatch.log.1.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::string_view kBoothLogName = "exitwatch.log";
inline constexpr std::string_view kOlderBoothLogName = "exitwatch.log.1";
// A line that would take the file past this starts a new file; the old one becomes
// exitwatch.log.1, replacing the one before.
inline constexpr std::uint64_t kBoothLogLimit = 1024 * 1024;

// Appends "yyyy-mm-dd hh:mm:ss <line>" and a line end "\r\n" to exitwatch.log in the run
// directory. `utf8Line` is UTF-8; line breaks inside it become " / ", so an event is one line.
// False when the line could not be written (the program runs on without its log). Never give it
// a password.
bool WriteBoothLog(std::string_view utf8Line);
// The same for the core's GBK text.
bool WriteBoothLogGbk(std::string_view gbkLine);

}  // namespace platform
