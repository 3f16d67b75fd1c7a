// Delivers an outbox folder's pending lines to the evader list and ends: the small program the
// tests kill mid-delivery, over and over, to show that a death anywhere loses and doubles nothing.
// With --lookup it asks the list instead, through the program's own lookup thread, about the
// plate of each fee-due line in the outbox, as that line's booth would when the car stands at
// its lane (the line's car park, before the line's day), and prints the notice it would show.
// Usage: exitwatch_evader_deliver [--lookup] FOLDER CONNECTION-STRING
#include <cstdio>
#include <string>
#include <string_view>

#include "evaders/delivery_worker.h"
#include "evaders/outbox.h"
#include "evaders/plate_lookup.h"
#include "platform/text_encoding.h"

namespace {

// One line per fee-due line of the outbox (UTF-8): "<plate>: <notice, its lines joined by ' / '>",
// "<plate>: nothing earlier" or "<plate>: no answer: <why>". Exit code 0 when every question was
// answered.
int LookUp(const std::string& folder, const std::string& connectionString) {
  int unanswered = 0;
  for (const evaders::PendingLine& pending : evaders::PendingOutboxLines(folder)) {
    const std::optional<evaders::EvaderLine> line = evaders::ParseOutboxLine(pending.text);
    if (!line || line->kind != "fee_due") continue;
    evaders::PlateLookup lookup({connectionString, line->carPark});
    lookup.Start();
    const records::EarlierFeeDueAnswer answer =
        lookup.Ask(line->plate, line->seenAt.substr(0, 10), records::kEarlierFeeDueWaitMs);
    lookup.Stop();
    std::string said;
    if (answer.kind != records::EarlierFeeDueAnswer::kAnswered) {
      ++unanswered;
      said = "no answer: " + answer.whyNot;
    } else if (answer.sightings.empty()) {
      said = "nothing earlier";
    } else {
      said = records::EarlierFeeDueNoticeText(answer.sightings);
      for (std::size_t at; (at = said.find("\r\n")) != std::string::npos;) said.replace(at, 2, " / ");
    }
    std::printf("%s\n", platform::GbkToUtf8(line->plate + ": " + said).c_str());
  }
  return unanswered == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool lookUp = argc == 4 && std::string_view(argv[1]) == "--lookup";
  if (argc != 3 && !lookUp) {
    std::fprintf(stderr, "usage: %s [--lookup] FOLDER CONNECTION-STRING\n", argv[0]);
    return 2;
  }
  if (lookUp) return LookUp(argv[2], argv[3]);
  evaders::Connection connection;
  evaders::ServerResult result = evaders::Connect(connection, argv[2]);
  evaders::DeliveryCounts counts;
  if (result.ok()) result = evaders::DeliverPending(connection, argv[1], counts);
  evaders::Disconnect(connection);
  std::printf("added %llu, already there %llu, refused %llu\n", static_cast<unsigned long long>(counts.added),
              static_cast<unsigned long long>(counts.alreadyThere), static_cast<unsigned long long>(counts.refused));
  if (!result.ok()) std::fprintf(stderr, "%s\n", result.message.c_str());
  return result.ok() ? 0 : 1;
}
