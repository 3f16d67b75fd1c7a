// The plate lookup the tick asks when a fee-due car stands at a lane: a thread of its own with
// its own connection asks the list, so the tick waits for the answer no longer than its bound,
// whatever the network does. While the server cannot be reached, questions are answered at once
// with no answer, and a connection is tried again only after a backoff that doubles to five
// minutes (a wrong password is not tried at every car).
#pragma once

#include <cstdint>
#include <string>

#include "evaders/worker_thread.h"
#include "records/earlier_fee_due.h"

namespace evaders {

struct PlateLookupOptions {
  std::string connectionString;  // site.ini's evader_list
  std::string carPark;           // site.ini's car_park (GBK)
  std::uint64_t firstBackoffMs = 1000;
  std::uint64_t longestBackoffMs = 5 * 60 * 1000;
};

class PlateLookup {
 public:
  explicit PlateLookup(PlateLookupOptions options);
  ~PlateLookup();  // stops the thread
  PlateLookup(const PlateLookup&) = delete;
  PlateLookup& operator=(const PlateLookup&) = delete;

  void Start();
  // Ends the thread after the call in flight (at most the connect or statement timeout).
  void Stop();
  // The list's answer about `plate` before the day `today`, or no answer after `waitMs`. A
  // question left unanswered is dropped when a newer one comes.
  records::EarlierFeeDueAnswer Ask(std::string_view plate, std::string_view today, int waitMs);

 private:
  void Run();

  PlateLookupOptions options_;
  WorkerThread worker_;
  // The question and the answer, under worker_.lock.
  std::uint64_t asked_ = 0;     // number of the latest question
  std::uint64_t answered_ = 0;  // number of the question `answer_` belongs to
  std::string plate_;
  std::string today_;
  records::EarlierFeeDueAnswer answer_;
};

}  // namespace evaders
