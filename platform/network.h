// The network: one synchronous HTTP(S) transfer, a forced reachability check and ICMP ping.
// None of these dispatch events while they wait.
#pragma once

#include <string>

namespace platform {

struct HttpTransferRequest {
  std::string url;        // http:// or https://
  std::string host;       // connect here...
  int port = 80;          // ...on this port
  std::string path = "/"; // request target, query included
  bool secure = false;
  std::string verb = "GET";
  std::string userAgent;
  std::string headers;    // extra request header lines joined by "\r\n", no final "\r\n"
  bool sendBody = false;  // every verb but GET sends the body, even when empty
  std::string body;
  bool followRedirects = true;
  bool useCookieStore = true;  // false when the caller passes its own cookies
  std::string proxy;           // "" for a direct connection, else "http=host:port",
                               // "SOCKS=host:port" or "host:port"
};

struct HttpTransferResult {
  bool connected = false;      // a connection was made and a request sent
  std::string body;            // whatever was read, possibly partial
  std::string rawHeaders;      // status line and header lines joined by "\r\n", as received
};

// Certificate problems never fail a transfer (unknown authority, name mismatch, expiry,
// revocation, usage, weak signature).
HttpTransferResult HttpTransfer(const HttpTransferRequest& request);

// True when a real connection to the host and port of `url` can be made now.
bool CheckConnection(const std::string& url);

// Sends one ICMP echo request to `host` (dotted IPv4 or a name) and waits up to `timeoutMs`.
// The round-trip time in ms, or -1 when the name does not resolve, ICMP cannot be used, or no
// reply came in time.
int Ping(const std::string& host, int timeoutMs);

}  // namespace platform
