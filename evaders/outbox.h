// The outbox beside the record files: every sighting bound for the evader list is first appended
// here, as the record files are written (one whole line or nothing), and a position file says how
// far delivery has come. A booth killed between a delivery and the position's update sends the
// line again, which the list takes as the row it already has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evaders/evader_list.h"

namespace evaders {

inline constexpr const char* kOutboxFileName = "evader_outbox.txt";
inline constexpr const char* kOutboxPositionFileName = "evader_outbox.pos";

// One outbox line: the sighting's fields separated by tabs, GBK. Tabs and line ends inside a
// field become blanks.
std::string FormatOutboxLine(const EvaderLine& line);
// nullopt for a line that is not six fields (the torn start of a line whose writer died).
std::optional<EvaderLine> ParseOutboxLine(std::string_view text);

// Appends the sighting to the outbox in `directory` (made when missing), after any lines held
// back before it. False when it cannot be written whole (a full disk): the line is then held back
// in memory, in order, until an append works again (the record file has it meanwhile, and
// `--upload-records` sends it should the program end first).
bool AppendToOutbox(std::string_view directory, const EvaderLine& line);
// Appends the lines held back for `directory`; true when none is held any more. The delivery
// thread calls it at each look at the outbox, so that held lines follow once space is back
// without waiting for the next sighting.
bool AppendHeldLines(std::string_view directory);
std::size_t HeldLineCount(std::string_view directory);

// A line not yet delivered and the outbox position after it.
struct PendingLine {
  std::string text;
  std::uint64_t endPosition = 0;
};
// The whole lines after the delivered position, in order.
std::vector<PendingLine> PendingOutboxLines(std::string_view directory);
// Records that everything before `position` is delivered; once the whole outbox is, it is
// emptied so that it does not grow without end.
bool MarkDelivered(std::string_view directory, std::uint64_t position);

}  // namespace evaders
