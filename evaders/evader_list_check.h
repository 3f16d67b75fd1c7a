// The booth check's lines for the chain's evader list: the ODBC driver, the server and its round
// trip, the booth login's rights on the list, and what waits in the outbox.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace evaders {

struct CheckLine {
  bool passed = false;
  std::string check;  // GBK
  std::string seen;   // GBK
};

// Connects with `connectionString` (site.ini's evader_list) as the booth does and reports, in
// this order: "evader list driver", "evader list server", "evader list rights", "evader list
// outbox" (the outbox in `directory`). Nothing is written to the list.
std::vector<CheckLine> CheckEvaderList(std::string_view connectionString, std::string_view directory);

}  // namespace evaders
