// The evader list's speed against a real PostgreSQL 15 this program starts: the plate lookup
// against one bare "SELECT 1" round trip on the same connection, and the outbox's delivery rate
// against bare single-row inserts, with the list holding 1 million and 10 million rows (or the
// counts given). Prints the figures and their ratios, the lookup's for plates asked the first
// time and asked again. Run as root (the server runs as postgres):
//   build/default/exitwatch_evader_bench [ROWS...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "evaders/delivery_worker.h"
#include "evaders/evader_list.h"
#include "evaders/outbox.h"
#include "evaders/postgres_server_test.h"

namespace {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The list filled as a chain fills it: 500 car parks, plates repeating about ten times each.
void Fill(evaders::testing::PostgresServer& server, long rows) {
  server.Sql("TRUNCATE evader_sighting");
  server.Sql("INSERT INTO evader_sighting (car_park, booth, kind, plate, seen_at, amount, exit_name) "
             "SELECT 'P' || (i % 500), 'booth_' || (i % 4), CASE WHEN i % 5 = 0 THEN 'no_entry' ELSE 'fee_due' END, "
             "'B' || (i % " + std::to_string(std::max(1L, rows / 10)) + "), "
             "timestamp '2025-01-01' + (i || ' seconds')::interval * 3, 'fee 5', 'south' "
             "FROM generate_series(1, " + std::to_string(rows) + ") AS i");
  // As a server leaves a table that has settled: statistics and the visibility map (autovacuum),
  // and no buffer left dirty by the load (the checkpointer, within minutes). Right after the load
  // every page a question reads into the cache would first write out a dirty one.
  server.Sql("VACUUM ANALYZE evader_sighting");
  server.Sql("CHECKPOINT");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {1000000, 10000000};
  evaders::testing::PostgresServer server;
  server.Create(EXITWATCH_EVADER_LIST_SQL);
  char name[] = "/tmp/exitwatch-bench-outbox-XXXXXX";
  const std::string directory = mkdtemp(name);
  std::printf("%-10s %-7s %-12s %-12s %-8s %-14s %-14s %-8s\n", "rows", "asked", "lookup ms", "SELECT 1 ms", "ratio",
              "outbox l/s", "bare ins l/s", "ratio");
  for (long rows : sizes) {
    Fill(server, rows);
    // The lookup's connection, as the booth's lookup uses it (each statement its own transaction),
    // and the delivery's (batched).
    evaders::Connection connection, delivery;
    if (!evaders::Connect(connection, server.ConnectionString(), false).ok() ||
        !evaders::Connect(delivery, server.ConnectionString()).ok()) {
      return 1;
    }
    // Alternate the lookup and its floor so that a busy machine slows both alike. Each plate is
    // asked twice: the first time its index page is read into the server's buffer cache unless a
    // question before it brought it there (right after the load, which filled the cache with the
    // table's pages); the second time it is there, as on a server that holds the lookup's index
    // in memory.
    std::vector<double> lookups[2], floors[2];
    std::vector<evaders::EarlierSighting> found;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 400; ++i) {
        const std::string plate = "B" + std::to_string(i * 7919 % std::max(1L, rows / 10));
        double start = NowMs();
        evaders::RunStatement(connection, "SELECT 1");
        floors[pass].push_back(NowMs() - start);
        start = NowMs();
        evaders::FindEarlierFeeDue(connection, "P0", plate, "2030-01-01", found);
        lookups[pass].push_back(NowMs() - start);
      }
    }
    // Delivery: 2000 outbox lines against 2000 bare single-row inserts, one transaction each.
    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i) {
      char seenAt[32];
      std::snprintf(seenAt, sizeof seenAt, "2031-01-%02d %02d:%02d:%02d", 1 + i / 3600, i / 60 % 24, i % 60, i % 60);
      evaders::AppendToOutbox(directory, {"Q", "fee_due", "O" + std::to_string(i), seenAt, "fee 5", "south"});
    }
    evaders::DeliveryCounts counts;
    double start = NowMs();
    evaders::DeliverPending(delivery, directory, counts);
    const double outboxRate = kLines / ((NowMs() - start) / 1e3);
    start = NowMs();
    for (int i = 0; i < kLines; ++i) {
      evaders::RunStatement(connection, "INSERT INTO evader_sighting (car_park, kind, plate, seen_at) VALUES ('R', "
                                        "'fee_due', 'R" + std::to_string(i) + "', '2031-02-01 00:00:00')");
    }
    const double bareRate = kLines / ((NowMs() - start) / 1e3);
    evaders::Disconnect(connection);
    evaders::Disconnect(delivery);
    for (int pass = 0; pass < 2; ++pass) {
      const double lookup = Median(lookups[pass]), floor = Median(floors[pass]);
      std::printf("%-10ld %-7s %-12.3f %-12.3f %-8.2f", rows, pass == 0 ? "first" : "again", lookup, floor,
                  lookup / floor);
      if (pass == 0) std::printf(" %-14.0f %-14.0f %-8.2f", outboxRate, bareRate, outboxRate / bareRate);
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  server.Destroy();
  std::system(("rm -rf " + directory).c_str());
  return 0;
}
