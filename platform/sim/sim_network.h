// Test control of the sim's scripted network: connectivity, answers per URL, ping answers, and
// logs of what the system asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/network.h"

namespace sim {

// What a scripted URL answers. rawHeaders is returned as it stands (status line and header
// lines, each ending in "\r\n", then an empty line).
// A failure other than kNone makes the transfer fail that way instead (nothing connected; a
// time-out takes the request's time-out, or a minute, of virtual time).
struct HttpAnswer {
  std::string body;
  std::string rawHeaders = "HTTP/1.1 200 OK\r\n\r\n";
  platform::TransferFailure failure = platform::TransferFailure::kNone;
};

// Online by default. Offline, CheckConnection answers false and no transfer connects.
void SetConnectivity(bool online);
// The answer for transfers whose url is exactly `url`. A URL without an answer does not
// connect: the transfer comes back empty with connected == false, refused.
void SetHttpAnswer(const std::string& url, const HttpAnswer& answer);
// Every transfer requested, in order, whether it connected or not.
const std::vector<platform::HttpTransferRequest>& HttpTransferLog();

struct ConnectionCheck {
  std::string host;
  int port = 0;
};
const std::vector<ConnectionCheck>& ConnectionCheckLog();

// How long `host` takes to answer a ping, in ms; -1 for never. Hosts not set answer in 1 ms.
// A ping blocks without dispatching: it moves the virtual clock on by the answer time, or by
// the time-out when the answer would come later or never.
void SetPingAnswer(const std::string& host, int ms);
struct PingRequest {
  std::string host;
  int timeoutMs = 0;
  std::uint64_t atMs = 0;  // virtual time when the ping was sent
};
const std::vector<PingRequest>& PingLog();

// Drops the logs above, keeping their storage for reuse (sim::ForgetHistory calls it).
void ClearNetworkLogs();

// Online, no answers, ping answers in 1 ms everywhere, empty logs.
void ResetNetwork();

}  // namespace sim
