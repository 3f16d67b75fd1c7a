// Starting and stopping a worker's thread, and the doubling backoff.
#include "evaders/worker_thread.h"

#include <algorithm>

namespace evaders {

// While a body is running, Start does nothing; stop is cleared only before a new thread starts.
void WorkerThread::Start(std::function<void()> body) {
  std::lock_guard<std::mutex> hold(lock);
  if (thread.joinable()) return;
  stop = false;
  thread = std::thread(std::move(body));
}

void WorkerThread::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  if (thread.joinable()) thread.join();
}

std::uint64_t NextBackoffMs(std::uint64_t currentMs, std::uint64_t firstMs, std::uint64_t longestMs) {
  // With firstMs 100 and longestMs 1000 the waits run 100, 200, 400, 800, then stay at 1000.
  return currentMs == 0 ? firstMs : std::min(currentMs * 2, longestMs);
}

}  // namespace evaders
