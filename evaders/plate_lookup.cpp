// The plate lookup's thread: one connection of its own (each statement commits itself), the
// question of the moment, and the backoff while the server cannot be reached.
#include "evaders/plate_lookup.h"


#include "evaders/evader_list.h"

namespace evaders {

namespace {

using Clock = std::chrono::steady_clock;

records::EarlierFeeDueAnswer NoAnswer(std::string whyNot) {
  return {records::EarlierFeeDueAnswer::kNoAnswer, {}, std::move(whyNot)};
}

}  // namespace

PlateLookup::PlateLookup(PlateLookupOptions options) : options_(std::move(options)) {}

PlateLookup::~PlateLookup() { Stop(); }

// Run executes on the worker thread. No connection is opened before Start, because the constructor
// only stores the options.
void PlateLookup::Start() { worker_.Start([this] { Run(); }); }

void PlateLookup::Stop() { worker_.Stop(); }

records::EarlierFeeDueAnswer PlateLookup::Ask(std::string_view plate, std::string_view today, int waitMs) {
  std::unique_lock<std::mutex> hold(worker_.lock);
  // Each question takes the next number and overwrites plate_ and today_. A question the thread
  // has not yet picked up is replaced, so the thread only answers the latest one.
  const std::uint64_t question = ++asked_;
  plate_ = plate;
  today_ = today;
  worker_.changed.notify_all();
  const auto answeredOrStopped = [&] { return worker_.stop || answered_ == question; };
  // wait_for returns false only when waitMs runs out while neither stop nor this question's answer
  // has come.
  if (!worker_.changed.wait_for(hold, std::chrono::milliseconds(waitMs), answeredOrStopped)) {
    return NoAnswer("the list is still connecting or answering");
  }
  // This is reached when woken by stop before this question was answered. If the answer and stop
  // both arrived, the answer is still returned.
  if (answered_ != question) return NoAnswer("the lookup is stopped");
  return answer_;
}

void PlateLookup::Run() {
  Connection connection;
  std::uint64_t backoffMs = 0;
  Clock::time_point nextConnect = Clock::now();
  std::string lastFailure;
  for (;;) {
    std::uint64_t question = 0;
    std::string plate;
    std::string today;
    {
      std::unique_lock<std::mutex> hold(worker_.lock);
      // The lock is held only while copying the question. The server work below runs unlocked, so
      // Ask can time out in the meantime.
      worker_.changed.wait(hold, [&] { return worker_.stop || asked_ != answered_; });
      if (worker_.stop) break;
      question = asked_;
      plate = plate_;
      today = today_;
    }
    records::EarlierFeeDueAnswer answer;
    ServerResult result;
    // Inside a backoff no connect is tried, and the last failure is repeated with the wait rounded
    // up: 2.4 s left truncates to 2, and 2 + 1 = 3 s is shown.
    if (!connection.open() && Clock::now() < nextConnect) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(nextConnect - Clock::now()).count();
      answer = NoAnswer(lastFailure + " (next attempt in " + std::to_string(seconds + 1) + " s)");
    } else {
      if (!connection.open()) {
        result = Connect(connection, options_.connectionString, false);
        if (!result.ok()) {
          // A failed connect pushes the next attempt further out. A failed query leaves
          // nextConnect in the past, so the next question reconnects at once.
          backoffMs = NextBackoffMs(backoffMs, options_.firstBackoffMs, options_.longestBackoffMs);
          nextConnect = Clock::now() + std::chrono::milliseconds(backoffMs);
          lastFailure = result.message;
        }
      }
      std::vector<EarlierSighting> found;
      // With the connection already open, result is still default-constructed and the lookup goes
      // ahead.
      if (result.ok()) result = FindEarlierFeeDue(connection, options_.carPark, plate, today, found);
      if (result.ok()) {
        // Success resets the backoff, so the next failure waits firstBackoffMs again.
        backoffMs = 0;
        answer = {records::EarlierFeeDueAnswer::kAnswered, std::move(found), {}};
      } else {
        // A broken connection is made afresh at the next question.
        if (connection.open()) Disconnect(connection);
        answer = NoAnswer(result.message);
      }
    }
    {
      std::lock_guard<std::mutex> hold(worker_.lock);
      // If a newer question arrived meanwhile, asked_ now exceeds answered_, so the loop runs
      // again at once.
      answered_ = question;
      answer_ = std::move(answer);
    }
    worker_.changed.notify_all();
  }
  Disconnect(connection);
}

}  // namespace evaders
