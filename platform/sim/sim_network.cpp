// The sim's scripted network: HTTP answers per URL, a connectivity switch and ping answers that
// take virtual time.
#include "platform/sim/sim_network.h"

#include <map>

#include "platform/sim/sim_clock.h"

namespace sim {
namespace {

// Answer time in ms for hosts without a SetPingAnswer.
constexpr int kDefaultPingMs = 1;
// Virtual ms a scripted time-out consumes when the request gives no positive timeoutMs.
constexpr int kDefaultTransferTimeoutMs = 60000;

// The logs only grow until ClearNetworkLogs or ResetNetwork.
struct NetworkState {
  bool online = true;
  std::map<std::string, HttpAnswer> answers;
  std::vector<platform::HttpTransferRequest> transfers;
  std::vector<ConnectionCheck> checks;
  std::map<std::string, int> pingAnswers;
  std::vector<PingRequest> pings;
};
NetworkState gNetwork;

}  // namespace

void SetConnectivity(bool online) { gNetwork.online = online; }
void SetHttpAnswer(const std::string& url, const HttpAnswer& answer) {
  // A later answer for the same URL replaces the earlier one.
  gNetwork.answers[url] = answer;
}
const std::vector<platform::HttpTransferRequest>& HttpTransferLog() { return gNetwork.transfers; }
const std::vector<ConnectionCheck>& ConnectionCheckLog() { return gNetwork.checks; }
void SetPingAnswer(const std::string& host, int ms) { gNetwork.pingAnswers[host] = ms; }
const std::vector<PingRequest>& PingLog() { return gNetwork.pings; }
void ClearNetworkLogs() {
  gNetwork.transfers.clear();
  gNetwork.checks.clear();
  gNetwork.pings.clear();
}
void ResetNetwork() { gNetwork = NetworkState{}; }

}  // namespace sim

namespace platform {

HttpTransferResult HttpTransfer(const HttpTransferRequest& request) {
  // Logged before anything is decided, so refused and failed transfers appear in the log too.
  sim::gNetwork.transfers.push_back(request);
  HttpTransferResult result;
  const auto answer = sim::gNetwork.answers.find(request.url);
  // Offline wins over everything, then a missing answer, then a scripted failure; only a time-out
  // moves the clock.
  if (!sim::gNetwork.online) {
    result.error = "offline";
    result.failure = TransferFailure::kOther;
  } else if (answer == sim::gNetwork.answers.end()) {
    result.error = "no answer scripted for " + request.url;
    result.failure = TransferFailure::kRefused;
  } else if (answer->second.failure != TransferFailure::kNone) {
    result.error = "scripted failure";
    result.failure = answer->second.failure;
    if (result.failure == TransferFailure::kTimedOut) {
      // With timeoutMs 0 the clock moves on 60000 ms; with 5000 it moves on 5000.
      const int waited = request.timeoutMs > 0 ? request.timeoutMs : sim::kDefaultTransferTimeoutMs;
      sim::AdvanceClockTo(sim::NowMs() + static_cast<std::uint64_t>(waited));
    }
  } else {
    result.connected = true;
    result.body = answer->second.body;
    result.rawHeaders = answer->second.rawHeaders;
  }
  return result;
}

bool CheckConnection(const std::string& host, int port) {
  // Only the log records the port; the answer depends on connectivity alone.
  sim::gNetwork.checks.push_back({host, port});
  return sim::gNetwork.online;
}

int Ping(const std::string& host, int timeoutMs) {
  const std::uint64_t sentAt = sim::NowMs();
  sim::gNetwork.pings.push_back({host, timeoutMs, sentAt});
  const auto scripted = sim::gNetwork.pingAnswers.find(host);
  const int answerMs = scripted == sim::gNetwork.pingAnswers.end() ? sim::kDefaultPingMs
                                                                   : scripted->second;
  // A non-positive time-out leaves no time to wait: any answer above 0 ms is late, a 0 ms answer
  // still counts.
  const int waitLimit = timeoutMs > 0 ? timeoutMs : 0;
  // A scripted 250 ms with a 10000 ms time-out moves the clock 250 and returns 250; 10001 ms or -1
  // move it the full 10000 from the send time and return -1.
  if (answerMs < 0 || answerMs > waitLimit) {
    sim::AdvanceClockTo(sentAt + static_cast<std::uint64_t>(waitLimit));
    return -1;
  }
  sim::AdvanceClockTo(sentAt + static_cast<std::uint64_t>(answerMs));
  return answerMs;
}

}  // namespace platform
