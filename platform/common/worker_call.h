// One call run on a worker thread of its own while the asking thread waits its own way: the
// backends run the network's blocking calls so, each waiting as its desktop needs.
#pragma once

#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace platform {

// Runs `call` on a new thread, then `finished` on that thread; meanwhile the asking thread runs
// `wait`, which must return only once `finished` has run. An exception of `call` is thrown again
// here. False, with nothing run, when no thread can be started.
inline bool RunOnWorker(const std::function<void()>& call, const std::function<void()>& finished,
                        const std::function<void()>& wait) {
  std::exception_ptr failure;
  std::thread worker;
  try {
    // The worker only ever runs while this frame waits for it, so it may use what lives here.
    worker = std::thread([&] {
      try {
        call();
      } catch (...) {
        failure = std::current_exception();
      }
      finished();
    });
  } catch (const std::system_error&) {
    return false;
  }
  wait();
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace platform
