// The worker thread that carries the outbox to the evader list: it delivers whatever the outbox
// holds, waits for more, and while the server is unreachable or refuses the booth it waits a
// backoff that doubles to five minutes, with at most one attempt per step. Nothing else waits
// on it: the tick only appends to the outbox and wakes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "evaders/evader_list.h"
#include "evaders/worker_thread.h"

namespace evaders {

struct DeliveryCounts {
  std::uint64_t added = 0;         // new rows
  std::uint64_t alreadyThere = 0;  // lines the list had (sent again after a crash, or backfilled)
  std::uint64_t refused = 0;       // lines that are not a sighting, or rows the server refused
  std::uint64_t connectAttempts = 0;
};

// Delivers the outbox's pending lines over `connection` in transactions of a few hundred lines,
// marking each batch delivered after the server committed it. Stops at the first failure of the
// connection or the server and returns it.
ServerResult DeliverPending(Connection& connection, std::string_view directory, DeliveryCounts& counts);

// What the booth is told once when delivery fails for a reason a person must mend (GBK); empty
// for a reason that mends itself (the server unreachable).
std::string FailureNotice(ServerFailure failure);

struct DeliveryOptions {
  std::string directory;         // where the outbox is: beside the record files
  std::string connectionString;  // site.ini's evader_list
  // Called on the worker thread, once per failure that needs a person until delivery works again.
  std::function<void(const std::string& noticeGbk)> notify;
  // Called on the worker thread with a line for the log (GBK).
  std::function<void(const std::string& lineGbk)> log;
  std::uint64_t firstBackoffMs = 1000;
  std::uint64_t longestBackoffMs = 5 * 60 * 1000;
};

class DeliveryWorker {
 public:
  explicit DeliveryWorker(DeliveryOptions options);
  ~DeliveryWorker();  // stops the thread
  DeliveryWorker(const DeliveryWorker&) = delete;
  DeliveryWorker& operator=(const DeliveryWorker&) = delete;

  void Start();
  // Ends the thread after the statement in flight (at most the statement timeout).
  void Stop();
  // A line was appended: deliver it now, unless a backoff is running.
  void Wake();
  DeliveryCounts Counts();
  // The backoff in force now, 0 while delivery works.
  std::uint64_t CurrentBackoffMs();

 private:
  void Run();
  // Waits `ms` or until stopped; a wake does not cut a backoff short.
  void Pause(std::uint64_t ms);

  DeliveryOptions options_;
  WorkerThread worker_;
  bool woken_ = false;  // under worker_.lock, as the counts and the backoff
  DeliveryCounts counts_;
  std::uint64_t backoffMs_ = 0;
};

}  // namespace evaders
