// The Linux backend's three ways of sending one ICMP echo, exposed so each can be tested on
// its own; platform::Ping tries them in this order.
#pragma once

#include <string>

namespace linux_network {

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
