// The Linux backend's three ways of sending one ICMP echo, exposed so each can be tested on
// its own; platform::Ping tries them in this order.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace linux_network {

// Calls that may block for seconds (a transfer, a connection check, a ping, a name lookup) run on
// a worker thread while the asking thread waits through the waiter the desktop backend puts in:
// the GTK backend's keeps its main loop answering the window manager (its ping, drawing) while it
// holds every event of the program back, so no handler runs inside the call (a ping dispatches
// no event, as on Windows). Without a waiter (programs without windows) the
// call runs on the asking thread.
struct BlockingCallWaiter {
  // Returns once `finished` is true.
  void (*wait)(const std::atomic<bool>& finished);
  // Called by the worker, on its own thread, right after it set `finished`.
  void (*wake)();
};
void SetBlockingCallWaiter(const BlockingCallWaiter* waiter);
// Runs `call` to its end (on a worker thread when a waiter is set); an exception it throws is
// thrown again here.
void RunBlockingCall(const std::function<void()>& call);

struct PingAttempt {
  bool usable = false;  // the way is available here; false means try the next one
  int ms = -1;          // round-trip time, -1 when no reply came in time
};

// `address` is a dotted IPv4 address. An echo request without payload, one reply awaited.
// An ICMP datagram socket: needs the group in net.ipv4.ping_group_range.
PingAttempt PingWithDatagramSocket(const std::string& address, int timeoutMs);
// A raw ICMP socket: needs root (CAP_NET_RAW).
PingAttempt PingWithRawSocket(const std::string& address, int timeoutMs);
// The ping command of iputils-ping, which carries its own privilege.
PingAttempt PingWithCommand(const std::string& address, int timeoutMs);

}  // namespace linux_network
