// Loopback servers for the network tests of every backend: an HTTP/1.1 server that answers as the
// test says and records the exact bytes of every request, a port where nothing listens, one where
// a listener never answers, and a plain request to any of them. Winsock and BSD sockets differ
// only in the few calls at the top.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>  // and the clocks: not <chrono>, whose micro-second unit text has no GBK form
#include <utility>
#include <vector>

#include "platform/network.h"

namespace loopback_test {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
inline void CloseSocket(Socket s) { closesocket(s); }
inline void StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) ADD_FAILURE() << "WSAStartup failed";
}
inline Socket NewSocket() { return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }
inline Socket AcceptFrom(Socket listener) { return accept(listener, nullptr, nullptr); }
// Whether a connection waits on `listener`, after at most `ms` milliseconds.
inline bool ConnectionWaits(Socket listener, int ms) {
  fd_set waiting;
  FD_ZERO(&waiting);
  FD_SET(listener, &waiting);
  timeval tick{0, ms * 1000};
  return select(0, &waiting, nullptr, nullptr, &tick) > 0;
}
inline void LimitReceiveWait(Socket s, int ms) {
  const DWORD limit = static_cast<DWORD>(ms);
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}
inline int SendSome(Socket s, const char* data, std::size_t size) {
  return send(s, data, static_cast<int>(size), 0);
}
inline void EndSending(Socket s) { shutdown(s, SD_SEND); }
inline int SocketError() { return WSAGetLastError(); }
using AddressSize = int;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
inline void CloseSocket(Socket s) { close(s); }
inline void StartSockets() {}
// Sockets are not inherited by the children some tests start.
inline Socket NewSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline Socket AcceptFrom(Socket listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
inline bool ConnectionWaits(Socket listener, int ms) {
  pollfd waiting{listener, POLLIN, 0};
  return poll(&waiting, 1, ms) > 0;
}
inline void LimitReceiveWait(Socket s, int ms) {
  const timeval limit{ms / 1000, ms % 1000 * 1000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}
// A client that has gone must not end the test program with SIGPIPE.
inline int SendSome(Socket s, const char* data, std::size_t size) {
  return static_cast<int>(send(s, data, size, MSG_NOSIGNAL));
}
inline void EndSending(Socket s) { shutdown(s, SHUT_WR); }
inline int SocketError() { return errno; }
using AddressSize = socklen_t;
#endif

// A TCP socket bound to a free port of 127.0.0.1, and that port; the test fails when there is none.
inline Socket BoundLoopbackSocket(int& port) {
  StartSockets();
  const Socket s = NewSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  AddressSize size = sizeof address;
  if (s == kNoSocket || bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ADD_FAILURE() << "no loopback socket: " << SocketError();
  }
  port = ntohs(address.sin_port);
  return s;
}

// A loopback port where nothing listens: bound, so no one else takes it, but not listening, so
// a connection is refused at once. Once it has gone, the port is free for a server started later.
class ClosedPort {
 public:
  ClosedPort() : socket_(BoundLoopbackSocket(port_)) {}
  ~ClosedPort() { CloseSocket(socket_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  int port_ = 0;
  Socket socket_;
};

// A loopback port that listens and never accepts: a connection is made (the system answers the
// handshake) and nothing is ever read from it or sent on it.
class SilentListener {
 public:
  SilentListener() : socket_(BoundLoopbackSocket(port_)) {
    if (listen(socket_, 4) != 0) ADD_FAILURE() << "the silent listener could not listen";
  }
  ~SilentListener() { CloseSocket(socket_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int port_ = 0;
  Socket socket_;
};

// An HTTP answer with a body of its own length, after which the connection closes. `headers`:
// lines each ending in "\r\n".
inline std::string Response(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The request target of a request's first line ("GET /x HTTP/1.1" gives "/x").
inline std::string TargetOf(const std::string& request) {
  const auto start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

// What a connection's bytes pass through: the socket itself, or a session (TLS) a test sets up
// on it. `read` and `write` answer the bytes moved, 0 or less at the end or on an error.
struct Connection {
  std::function<int(char* buffer, int size)> read;
  std::function<int(const char* data, int size)> write;
  std::function<void()> end;  // before the socket closes
};
// Sets up a session on an accepted socket; nullopt drops the connection.
using Handshake = std::function<std::optional<Connection>(Socket)>;

struct ServerOptions {
  Handshake handshake;    // none: plain HTTP over the socket
  int answerAfterMs = 0;  // how long the answer waits once the request is read
};

// A one-connection-at-a-time HTTP/1.1 server on a loopback port. Each connection carries one
// request; the answer comes from `answer` (sent as it stands, so an answer may announce more body
// than it holds) and the connection closes. It serves until it goes.
class LoopbackServer {
 public:
  using Answer = std::function<std::string(const std::string& request)>;

  explicit LoopbackServer(Answer answer, ServerOptions options = {})
      : answer_(std::move(answer)), options_(std::move(options)) {
    listener_ = BoundLoopbackSocket(port_);
    if (listen(listener_, 8) != 0) {
      ADD_FAILURE() << "the loopback server could not listen";
      return;
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    CloseSocket(listener_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string Base() const {
    return std::string(options_.handshake ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }
  // The bytes of every request received so far, in order.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      if (!ConnectionWaits(listener_, 50)) continue;
      const Socket client = AcceptFrom(listener_);
      if (client == kNoSocket) continue;
      LimitReceiveWait(client, 5000);
      std::optional<Connection> connection = options_.handshake ? options_.handshake(client) : Plain(client);
      if (connection) {
        const std::string request = ReadRequest(*connection);
        if (!request.empty()) {
          {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
          }
          const std::string reply = answer_(request);
          if (options_.answerAfterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.answerAfterMs));
          Write(*connection, reply);
        }
        if (connection->end) connection->end();
        EndSending(client);
      }
      CloseSocket(client);
    }
  }

  static Connection Plain(Socket client) {
    return {[client](char* buffer, int size) { return static_cast<int>(recv(client, buffer, size, 0)); },
            [client](const char* data, int size) { return SendSome(client, data, static_cast<std::size_t>(size)); },
            nullptr};
  }

  // The request's head and as much body as its Content-Length gives.
  static std::string ReadRequest(Connection& connection) {
    std::string data;
    char buffer[4096];
    std::size_t needed = std::string::npos;
    while (data.size() < needed) {
      const int got = connection.read(buffer, sizeof buffer);
      if (got <= 0) break;
      data.append(buffer, static_cast<std::size_t>(got));
      const auto headersEnd = data.find("\r\n\r\n");
      if (needed == std::string::npos && headersEnd != std::string::npos) {
        std::size_t bodySize = 0;
        std::string lower = data.substr(0, headersEnd);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
          bodySize = std::stoul(lower.substr(at + 17));
        }
        needed = headersEnd + 4 + bodySize;
      }
    }
    return data;
  }

  static void Write(Connection& connection, const std::string& reply) {
    std::size_t done = 0;
    while (done < reply.size()) {
      const int wrote = connection.write(reply.data() + done, static_cast<int>(reply.size() - done));
      if (wrote <= 0) return;
      done += static_cast<std::size_t>(wrote);
    }
  }

  Answer answer_;
  ServerOptions options_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// A plain GET of `path` from the loopback port `port`, as the backend's transfer takes it.
inline platform::HttpTransferRequest TransferTo(int port, const std::string& path = "/") {
  platform::HttpTransferRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + path;
  request.host = "127.0.0.1";
  request.port = port;
  request.path = path;
  request.userAgent = "exitwatch-test";
  return request;
}

// An answer that is the same reply to every request.
inline LoopbackServer::Answer SameReply(std::string reply) {
  return [reply = std::move(reply)](const std::string&) { return reply; };
}

}  // namespace loopback_test
