// Delivers an outbox folder's pending lines to the evader list and ends: the small program the
// tests kill mid-delivery, over and over, to show that a death anywhere loses and doubles nothing.
// Usage: exitwatch_evader_deliver FOLDER CONNECTION-STRING
#include <cstdio>

#include "evaders/delivery_worker.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER CONNECTION-STRING\n", argv[0]);
    return 2;
  }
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
