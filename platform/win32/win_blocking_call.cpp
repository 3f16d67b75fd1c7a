// Blocking calls on a worker thread, waited for through the desktop's waiter.
#include "platform/win32/win_blocking_call.h"

#include "platform/common/worker_call.h"
#include "platform/win32/win_log.h"

namespace win32 {
namespace {

// The waiter the desktop backend puts in; while it is null, every blocking call runs on the asking
// thread.
BlockingCallWaiter gWaiter = nullptr;

}  // namespace

void SetBlockingCallWaiter(BlockingCallWaiter waiter) { gWaiter = waiter; }

void RunBlockingCall(const std::function<void()>& call) {
  // Copied once, so that the wait below uses this waiter even if another is set meanwhile.
  const BlockingCallWaiter waiter = gWaiter;
  if (waiter == nullptr) {
    call();
    return;
  }
  // Manual-reset and unsignalled, so the waiter still sees it set when the worker finishes before
  // the wait begins.
  const HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (finished == nullptr) {
    LogLine("no event for a blocking call: " + SystemErrorText(GetLastError()));
    call();
    return;
  }
  // Closes the event on every way out, a thrown exception included.
  struct Closer {
    HANDLE event;
    ~Closer() { CloseHandle(event); }
  } closer{finished};
  // The worker signals `finished` when `call` ends, while the waiter holds this thread; false
  // means no thread started.
  if (!platform::RunOnWorker(call, [finished] { SetEvent(finished); }, [waiter, finished] { waiter(finished); })) {
    LogLine("no thread for a blocking call: it runs here");
    call();
  }
}

}  // namespace win32
