// The thread each of the evader list's workers (delivery, plate lookup) runs on: its lock, the
// signal it waits on and the stop flag it is ended by; and the backoff both wait between failed
// attempts, doubling to its longest.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace evaders {

struct WorkerThread {
  std::mutex lock;
  std::condition_variable changed;
  bool stop = false;  // under `lock`; the body ends when it sees it
  std::thread thread;

  // Runs `body` on the thread, unless it runs already.
  void Start(std::function<void()> body);
  // Sets `stop`, wakes the body and waits for it to end (after the call it has in flight).
  void Stop();
};

// The wait after one more failure: `firstMs` after the first, then twice the wait before, at
// most `longestMs`. `currentMs` is 0 while nothing has failed.
std::uint64_t NextBackoffMs(std::uint64_t currentMs, std::uint64_t firstMs, std::uint64_t longestMs);

}  // namespace evaders
