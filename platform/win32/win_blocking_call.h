// Calls that may block the calling thread for seconds (the network's: a ping, a connection check,
// a name lookup, a web request) run on a worker thread, while the thread that asked waits for them
// through the waiter the desktop backend puts in. On the GUI thread that waiter keeps the windows
// answering the system (no "not responding", no ghost window) and runs no handler of the program:
// these calls dispatch nothing, so no tick, menu command or notice starts inside them, and the
// events that arrive meanwhile are handled afterwards, in their order.
#pragma once

#include <windows.h>

#include <functional>

namespace win32 {

// How the asking thread waits until `finished` (a manual-reset event) is signalled.
using BlockingCallWaiter = void (*)(HANDLE finished);
// Null (the default, and for programs without windows): the call runs on the asking thread itself.
void SetBlockingCallWaiter(BlockingCallWaiter waiter);

// Runs `call` to its end on a worker thread and waits for it with the waiter; an exception it
// throws is thrown again here. Where no waiter is set or no thread can be started, `call` runs
// on the asking thread.
void RunBlockingCall(const std::function<void()>& call);

}  // namespace win32
