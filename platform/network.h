// The network: one synchronous HTTP(S) transfer, a forced reachability check and ICMP ping.
// None of these dispatch events while they wait.
#pragma once

#include <string>

namespace platform {

// One request, fully composed by the caller. The backend adds only what HTTP/1.1 framing needs:
// the request line, Host, User-Agent (unless `headers` carries one) and, when a body is sent,
// Content-Length. It adds no Accept, Expect or Content-Type of its own.
struct HttpTransferRequest {
  std::string url;        // the address as the caller gave it (for logs and scripted answers)
  std::string host;       // connect here...
  int port = 80;          // ...on this port
  std::string path = "/"; // request target, query included, starts with "/"
  bool secure = false;    // TLS; certificate problems are ignored
  std::string verb = "GET";
  std::string userAgent;
  std::string headers;    // header lines joined by "\r\n": no final "\r\n", no empty line
  bool sendBody = false;  // every verb but GET sends the body, even when empty (a backend
                          // whose HEAD mode sends no body drops it for HEAD)
  std::string body;
  bool followRedirects = true;
  bool useCookieStore = true;  // false when the caller sends its own cookies: the process-wide
                               // store then neither adds cookies nor keeps those set
  std::string proxy;           // host:port, "" for a direct connection
  bool socksProxy = false;     // the proxy speaks SOCKS rather than HTTP
  // Gives up when connecting, or waiting for the next bytes, takes longer than this; 0 leaves
  // the backend's own limits (a minute to connect, half a minute without a byte).
  int timeoutMs = 0;
};

// Why a transfer did not reach an answer, as far as the backend can tell.
enum class TransferFailure {
  kNone,             // the request was sent and the answer read
  kRefused,          // nothing takes connections on the host's port
  kTimedOut,         // no connection, or no more bytes, within the time-out
  kNameNotResolved,  // the host name does not resolve
  kOther,            // anything else: see `error`
};

struct HttpTransferResult {
  bool connected = false;  // a connection was made and the request sent
  std::string body;        // whatever was read, possibly partial
  // The final response's status line and header lines, each ending in "\r\n", followed by the
  // empty line that ends them, as received. Responses that were redirected from are not here.
  std::string rawHeaders;
  std::string error;       // why the transfer failed or stopped short, for diagnostics
  TransferFailure failure = TransferFailure::kNone;
};

// Certificate problems never fail a transfer (unknown authority, name mismatch, expiry,
// revocation, usage, weak signature). Redirects between http and https are followed alike.
HttpTransferResult HttpTransfer(const HttpTransferRequest& request);

// True when a real TCP connection to `host` on `port` can be made now (a few seconds at most).
bool CheckConnection(const std::string& host, int port);

// Sends one ICMP echo request to `host` (dotted IPv4 or a name) and waits up to `timeoutMs`.
// The round-trip time in ms, or -1 when the name does not resolve, ICMP cannot be used, or no
// reply came in time.
int Ping(const std::string& host, int timeoutMs);

}  // namespace platform
