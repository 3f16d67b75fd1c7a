// The Linux network backend: HTTP(S) through libcurl, a TCP reachability check, ICMP echo.
#include "platform/network.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/common/http_request_check.h"
#include "platform/common/worker_call.h"
#include "platform/linux/linux_network.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectionCheckTimeoutMs = 5000;
// A transfer gives up when connecting takes longer than this, or when nothing arrives for
// kStallSeconds, so the waiting GUI thread comes back even from a server that never answers.
constexpr long kTransferConnectTimeoutMs = 60000;
constexpr long kStallSeconds = 30;
constexpr long kMaxRedirects = 10;
// The ping command gets this long beyond the time-out to start and report before it is ended.
constexpr int kPingCommandGraceMs = 2000;

int MillisecondsSince(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A file descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// ---- HTTP(S) through libcurl ----

// The process-wide cookie store: a curl share every transfer that uses the store attaches to.
// Transfers run one at a time (each on a worker thread the GUI thread waits for), so the share
// needs no locks.
CURLSH* CookieShare() {
  static CURLSH* share = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* created = curl_share_init();
    if (created) curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return created;
  }();
  return share;
}

struct Received {
  std::string body;
  std::string rawHeaders;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Received*>(user)->body.append(data, size * count);
  return size * count;
}

// Keeps the headers of the last response only: every status line (a redirect's target, a
// final answer after "100 Continue") starts them afresh.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) received->rawHeaders.clear();
  received->rawHeaders.append(line);
  return size * count;
}

std::string_view HeaderName(std::string_view line) {
  std::string_view name = line.substr(0, line.find(':'));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
  bool Add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) return false;
    list = grown;
    return true;
  }
};

// The caller's lines as curl sends them, then blank entries that stop curl from adding an
// Accept, Expect or Content-Type of its own. False when curl could not hold them.
bool BuildHeaderList(const std::string& headers, HeaderList& out) {
  std::vector<std::string_view> names;
  std::string_view rest = headers;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    if (line.empty()) continue;
    std::string entry(line);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      names.push_back(HeaderName(line));
      // curl reads "Name:" with nothing after it as "drop this header"; "Name;" sends it empty.
      if (line.find_first_not_of(" \t", colon + 1) == std::string_view::npos) {
        entry = std::string(HeaderName(line)) + ";";
      }
    }
    if (!out.Add(entry)) return false;
  }
  for (const char* own : {"Accept", "Expect", "Content-Type"}) {
    const bool given = std::any_of(names.begin(), names.end(),
                                   [&](std::string_view n) { return SameNameNoCase(n, own); });
    if (!given && !out.Add(std::string(own) + ":")) return false;
  }
  return true;
}

struct Easy {
  CURL* curl = curl_easy_init();
  Easy() = default;
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  ~Easy() {
    if (curl) curl_easy_cleanup(curl);
  }
};

// ---- ICMP echo ----

bool ParseIpv4(const std::string& address, in_addr& out) {
  return inet_pton(AF_INET, address.c_str(), &out) == 1;
}

std::uint16_t IcmpChecksum(const unsigned char* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::uint16_t NextEchoSequence() {
  static std::uint16_t sequence = 0;
  return ++sequence;
}

// Sends an echo request without payload on `socketFd` and waits for its reply. A raw socket
// receives the IP header in front of the ICMP message and every ICMP packet of the host, so
// replies are matched by identifier, sequence and sender; on a datagram socket the kernel sets
// the identifier and passes only this socket's replies.
linux_network::PingAttempt EchoOn(int socketFd, const in_addr& target, int timeoutMs, bool raw) {
  linux_network::PingAttempt attempt{.usable = true};
  const std::uint16_t identifier = static_cast<std::uint16_t>(getpid());
  const std::uint16_t sequence = NextEchoSequence();

  unsigned char request[8] = {ICMP_ECHO, 0, 0, 0,
                              static_cast<unsigned char>(identifier >> 8),
                              static_cast<unsigned char>(identifier & 0xff),
                              static_cast<unsigned char>(sequence >> 8),
                              static_cast<unsigned char>(sequence & 0xff)};
  const std::uint16_t checksum = IcmpChecksum(request, sizeof request);
  request[2] = static_cast<unsigned char>(checksum >> 8);
  request[3] = static_cast<unsigned char>(checksum & 0xff);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = target;
  const Clock::time_point sent = Clock::now();
  const Clock::time_point deadline = sent + std::chrono::milliseconds(timeoutMs);
  if (sendto(socketFd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
    return attempt;
  }
  unsigned char reply[1500];
  while (true) {
    pollfd waiting{socketFd, POLLIN, 0};
    const int ready = poll(&waiting, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return attempt;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t got = recvfrom(socketFd, reply, sizeof reply, 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return attempt;
    }
    std::size_t offset = 0;
    if (raw) {
      if (got < 1) continue;
      offset = static_cast<std::size_t>(reply[0] & 0x0f) * 4;
    }
    if (static_cast<std::size_t>(got) < offset + 8) continue;
    const unsigned char* icmp = reply + offset;
    const bool isReply = icmp[0] == ICMP_ECHOREPLY && icmp[1] == 0;
    const bool ours = (icmp[6] << 8 | icmp[7]) == sequence &&
                      (!raw || (icmp[4] << 8 | icmp[5]) == identifier) &&
                      from.sin_addr.s_addr == target.s_addr;
    if (isReply && ours) {
      attempt.ms = MillisecondsSince(sent);
      return attempt;
    }
  }
}

// Reads the ping command's output until it ends or the deadline passes.
std::string ReadUntil(int fd, Clock::time_point deadline, bool& inTime) {
  std::string output;
  char buffer[512];
  inTime = false;
  while (true) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return output;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      inTime = true;
      return output;
    }
    output.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

namespace linux_network {

namespace {
const BlockingCallWaiter* gWaiter = nullptr;
}  // namespace

void SetBlockingCallWaiter(const BlockingCallWaiter* waiter) { gWaiter = waiter; }

void RunBlockingCall(const std::function<void()>& call) {
  const BlockingCallWaiter* waiter = gWaiter;
  if (waiter == nullptr) {
    call();
    return;
  }
  std::atomic<bool> finished{false};
  const auto finish = [&] {
    finished = true;
    waiter->wake();
  };
  if (!platform::RunOnWorker(call, finish, [&] { waiter->wait(finished); })) call();
}

PingAttempt PingWithDatagramSocket(const std::string& address, int timeoutMs) {
  in_addr target{};
  if (!ParseIpv4(address, target)) return {};
  Fd socketFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (socketFd.fd < 0) return {};  // not in net.ipv4.ping_group_range, or no ICMP at all
  return EchoOn(socketFd.fd, target, timeoutMs, false);
}

PingAttempt PingWithRawSocket(const std::string& address, int timeoutMs) {
  in_addr target{};
  if (!ParseIpv4(address, target)) return {};
  Fd socketFd(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (socketFd.fd < 0) return {};  // needs CAP_NET_RAW
  return EchoOn(socketFd.fd, target, timeoutMs, true);
}

PingAttempt PingWithCommand(const std::string& address, int timeoutMs) {
  in_addr target{};
  if (!ParseIpv4(address, target)) return {};  // only a checked address reaches the command line
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  Fd readEnd(pipeFds[0]);
  Fd writeEnd(pipeFds[1]);

  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", timeoutMs / 1000.0);
  // -s 0: no payload; -n: no name lookups; -W: how long to wait for the reply.
  std::vector<std::string> args = {"ping", "-n", "-c", "1", "-s", "0", "-W", seconds, address};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const Clock::time_point started = Clock::now();
  const int spawned = posix_spawnp(&child, "ping", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  close(writeEnd.fd);
  writeEnd.fd = -1;

  bool inTime = false;
  const std::string output =
      ReadUntil(readEnd.fd, started + std::chrono::milliseconds(timeoutMs + kPingCommandGraceMs), inTime);
  if (!inTime) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int elapsed = MillisecondsSince(started);
  if (!inTime || !WIFEXITED(status)) return {.usable = true};
  // 0: a reply came; 1: none came; anything else: the command could not ping.
  const int exitCode = WEXITSTATUS(status);
  if (exitCode == 1) return {.usable = true};
  if (exitCode != 0) return {};
  // Without payload the command cannot time the echo; the time it took is then the answer.
  int ms = elapsed;
  if (const auto at = output.find("time="); at != std::string::npos) {
    ms = static_cast<int>(std::strtod(output.c_str() + at + 5, nullptr));
  }
  return {.usable = true, .ms = std::min(ms, timeoutMs)};
}

namespace {

// The kind of failure a technician can act on: nothing listening, nothing answering, no such name.
platform::TransferFailure FailureOf(CURLcode code, CURL* curl) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return platform::TransferFailure::kNameNotResolved;
    case CURLE_OPERATION_TIMEDOUT:
      return platform::TransferFailure::kTimedOut;
    case CURLE_COULDNT_CONNECT: {
      long osError = 0;
      curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
      if (osError == ECONNREFUSED) return platform::TransferFailure::kRefused;
      if (osError == ETIMEDOUT) return platform::TransferFailure::kTimedOut;
      return platform::TransferFailure::kOther;
    }
    default:
      return platform::TransferFailure::kOther;
  }
}

}  // namespace

}  // namespace linux_network

namespace platform {

namespace {

HttpTransferResult TransferHere(const HttpTransferRequest& request) {
  HttpTransferResult result;
  result.error = HttpRequestRefusal(request);
  if (!result.error.empty()) {
    result.failure = TransferFailure::kOther;
    return result;
  }
  CURLSH* cookieShare = CookieShare();
  Easy easy;
  HeaderList headers;
  if (!easy.curl || !cookieShare) {
    result.error = "libcurl could not be set up";
    result.failure = TransferFailure::kOther;
    return result;
  }
  if (!BuildHeaderList(request.headers, headers)) {
    result.error = "libcurl could not hold the header lines";
    result.failure = TransferFailure::kOther;
    return result;
  }

  const std::string url = std::string(request.secure ? "https://" : "http://") + request.host +
                          ":" + std::to_string(request.port) + request.path;
  Received received;
  char curlError[CURL_ERROR_SIZE] = "";
  CURL* curl = easy.curl;
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // the path goes out as the caller wrote it
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const long timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : 0;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs > 0 ? timeoutMs : kTransferConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeoutMs > 0 ? (timeoutMs + 999) / 1000 : kStallSeconds);
  // Certificate problems never fail a request.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  // An empty proxy means a direct connection, whatever http_proxy says in the environment.
  curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXYTYPE,
                   static_cast<long>(request.socksProxy ? CURLPROXY_SOCKS4 : CURLPROXY_HTTP));
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (request.useCookieStore) {
    curl_easy_setopt(curl, CURLOPT_SHARE, cookieShare);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // "" switches the cookie engine on
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);

  // GET and POST through curl's own methods, so a redirect after a POST continues with GET;
  // the other verbs as custom requests carrying the body. HEAD goes in curl's HEAD mode, the
  // only one that reads no response body, and that mode sends no body either.
  if (!request.sendBody) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (request.verb != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
  } else {
    if (request.verb == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    if (request.verb != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
  }

  const CURLcode code = curl_easy_perform(curl);
  long requestBytes = 0;
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
  result.connected = requestBytes > 0;
  result.body = std::move(received.body);
  result.rawHeaders = std::move(received.rawHeaders);
  if (code != CURLE_OK) {
    result.error = std::string(curl_easy_strerror(code)) + (curlError[0] ? ": " : "") + curlError;
    result.failure = linux_network::FailureOf(code, curl);
  }
  return result;
}

bool CheckConnectionHere(const std::string& host, int port) {
  if (host.empty() || port < 1 || port > 65535) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(kConnectionCheckTimeoutMs);
  bool connected = false;
  for (addrinfo* a = found; a && !connected && RemainingMs(deadline) > 0; a = a->ai_next) {
    Fd socketFd(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (socketFd.fd < 0) continue;
    if (connect(socketFd.fd, a->ai_addr, a->ai_addrlen) == 0) {
      connected = true;
      break;
    }
    if (errno != EINPROGRESS) continue;
    pollfd waiting{socketFd.fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&waiting, 1, RemainingMs(deadline));
    } while (ready < 0 && errno == EINTR);
    int socketError = 0;
    socklen_t size = sizeof socketError;
    connected = ready > 0 &&
                getsockopt(socketFd.fd, SOL_SOCKET, SO_ERROR, &socketError, &size) == 0 &&
                socketError == 0;
  }
  freeaddrinfo(found);
  return connected;
}

int PingHere(const std::string& host, int timeoutMs) {
  if (host.empty() || timeoutMs <= 0) return -1;
  std::string address = host;
  in_addr target{};
  if (!ParseIpv4(host, target)) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return -1;
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, dotted,
              sizeof dotted);
    freeaddrinfo(found);
    address = dotted;
  }
  for (auto way : {linux_network::PingWithDatagramSocket, linux_network::PingWithRawSocket,
                   linux_network::PingWithCommand}) {
    const linux_network::PingAttempt attempt = way(address, timeoutMs);
    if (attempt.usable) return attempt.ms;
  }
  return -1;
}

}  // namespace

HttpTransferResult HttpTransfer(const HttpTransferRequest& request) {
  HttpTransferResult result;
  linux_network::RunBlockingCall([&] { result = TransferHere(request); });
  return result;
}

bool CheckConnection(const std::string& host, int port) {
  bool connected = false;
  linux_network::RunBlockingCall([&] { connected = CheckConnectionHere(host, port); });
  return connected;
}

int Ping(const std::string& host, int timeoutMs) {
  int ms = -1;
  linux_network::RunBlockingCall([&] { ms = PingHere(host, timeoutMs); });
  return ms;
}

}  // namespace platform
