// The Windows network backend: HTTP(S) through WinINet, a TCP reachability check over winsock,
// ICMP echo through IcmpSendEcho.
#include "platform/network.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/http_request_check.h"
#include "platform/text_encoding.h"
#include "platform/win32/win_blocking_call.h"
#include "platform/win32/win_log.h"
#include "platform/win32/win_system_libraries.h"
#include "platform/win32/win_text.h"

namespace {

constexpr DWORD kConnectionCheckTimeoutMs = 5000;
// A transfer gives up when connecting takes longer than this, or when a send or a read waits
// longer than kStallMs, so the waiting GUI thread comes back even from a server that never answers.
constexpr DWORD kTransferConnectTimeoutMs = 60000;
constexpr DWORD kStallMs = 30000;
constexpr DWORD kReadBlockBytes = 16384;
// Not named by every SDK's wininet.h.
constexpr DWORD kIgnoreWeakSignature = 0x00010000;

// Every call below may block for seconds (a name lookup with no DNS server for as long as the
// system tries): each runs through RunBlockingCall, on a worker thread, so the GUI thread keeps
// answering the system meanwhile (win_blocking_call.h). One runs at a time, as before.

// WinINet's calls, once TransferHere has found them loaded.
const win32::WinInetCalls& Inet() { return *win32::WinInet(); }

// A WinINet handle closed when it goes out of scope; request, connection and root are declared
// in that order, so they close in reverse.
struct InternetHandle {
  HINTERNET handle = nullptr;
  explicit InternetHandle(HINTERNET h) : handle(h) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle) Inet().InternetCloseHandle(handle);
  }
};

struct Socket {
  SOCKET s = INVALID_SOCKET;
  explicit Socket(SOCKET created) : s(created) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

// The text of a WinINet or system error code, in the core's GBK. WinINet's codes (12000 and up)
// live in wininet.dll's message table, not in the system's.
std::string ErrorText(std::string_view step, DWORD error) {
  const bool wininetCode = error >= INTERNET_ERROR_BASE && error <= INTERNET_ERROR_LAST;
  const HMODULE table = wininetCode ? GetModuleHandleW(L"wininet.dll") : nullptr;
  const std::string number = "error " + std::to_string(error);
  const std::string text = win32::SystemErrorText(error, table);
  return std::string(step) + ": " + (text == number ? "" : platform::Utf8ToGbk(text) + " ") + "(" + number + ")";
}

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    const int failed = WSAStartup(MAKEWORD(2, 2), &data);
    if (failed) win32::LogLine("WSAStartup failed: " + win32::SystemErrorText(static_cast<DWORD>(failed)));
    return failed == 0;
  }();
  return started;
}

// ---- HTTP(S) through WinINet ----

// The proxy text of InternetOpenW. A plain "host:port" serves every scheme, so a redirect
// between http and https goes through the same proxy; "socks=" names a SOCKS proxy.
std::wstring ProxyText(const platform::HttpTransferRequest& request) {
  const std::wstring address = win32::GbkToWide(request.proxy);
  return request.socksProxy ? L"socks=" + address : address;
}

DWORD RequestFlags(const platform::HttpTransferRequest& request) {
  // Always from the server, never into the cache: the body is read into memory and a cached
  // copy would only fill the browser cache the panes share. Certificate date and name problems
  // are ignored from the start; the other certificate problems through the security flags.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID |
                INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  if (request.secure) flags |= INTERNET_FLAG_SECURE;
  if (!request.useCookieStore) flags |= INTERNET_FLAG_NO_COOKIES;
  if (!request.followRedirects) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
  return flags;
}

// Adds the certificate problems the request ignores to its security flags: first those every
// WinINet accepts, then, in a call of their own that an older WinINet may refuse without harm,
// weak signatures and the switches between http and https.
void IgnoreCertificateProblems(HINTERNET request) {
  constexpr DWORD kCertificate = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_REVOCATION |
                                 SECURITY_FLAG_IGNORE_WRONG_USAGE | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                                 SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  constexpr DWORD kNewer = kIgnoreWeakSignature | SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTPS |
                           SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTP;
  for (const DWORD add : {kCertificate, kNewer}) {
    DWORD flags = 0;
    DWORD size = sizeof flags;
    Inet().InternetQueryOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size);
    flags |= add;
    Inet().InternetSetOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
}

// The send errors a certificate problem gives: some WinINet versions take the security flags
// only after the first handshake has shown the problem, so the request is sent once more.
bool IsCertificateError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return true;
    default:
      return false;
  }
}

void SetTimeouts(HINTERNET root, int timeoutMs) {
  DWORD connect = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : kTransferConnectTimeoutMs;
  DWORD stall = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : kStallMs;
  Inet().InternetSetOptionW(root, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  Inet().InternetSetOptionW(root, INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
  Inet().InternetSetOptionW(root, INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
}

// The final response's raw header text, "" when there is none. WinINet keeps only the last
// response of a redirect chain.
std::string RawHeaders(HINTERNET request) {
  DWORD size = 0;
  Inet().HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!Inet().HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &size, nullptr)) return {};
  text.resize(size / sizeof(wchar_t));
  return win32::WideToGbk(text);
}

// The body length the response announced, or -1 when it announced none.
long long AnnouncedLength(HINTERNET request) {
  wchar_t text[32] = L"";
  DWORD size = sizeof text;
  if (!Inet().HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return -1;
  wchar_t* end = nullptr;
  const long long length = wcstoll(text, &end, 10);
  return end != text && length >= 0 ? length : -1;
}

// Reads the body to its end. False with `error` set when a read fails or the connection closed
// before the announced length arrived (WinINet reports that as an ordinary end).
bool ReadBody(HINTERNET request, bool head, std::string& body, std::string& error) {
  std::vector<char> block(kReadBlockBytes);
  while (true) {
    DWORD got = 0;
    if (!Inet().InternetReadFile(request, block.data(), kReadBlockBytes, &got)) {
      error = ErrorText("InternetReadFile", GetLastError());
      return false;
    }
    if (got == 0) break;
    body.append(block.data(), got);
  }
  const long long announced = head ? -1 : AnnouncedLength(request);
  if (announced >= 0 && static_cast<unsigned long long>(announced) > body.size()) {
    error = "the connection closed after " + std::to_string(body.size()) + " of " +
            std::to_string(announced) + " body bytes";
    return false;
  }
  return true;
}

// The kind of failure a technician can act on. WinINet gives one code for a refused connection
// and an unreachable network; on a booth's own network a refusal is what it usually means.
platform::TransferFailure FailureOf(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT:
      return platform::TransferFailure::kRefused;
    case ERROR_INTERNET_TIMEOUT:
      return platform::TransferFailure::kTimedOut;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return platform::TransferFailure::kNameNotResolved;
    default:
      return platform::TransferFailure::kOther;
  }
}

// Connection failures that mean the request never reached a server.
bool NeverSent(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
    case ERROR_INTERNET_SERVER_UNREACHABLE:
    case ERROR_INTERNET_PROXY_SERVER_UNREACHABLE:
    case ERROR_INTERNET_DISCONNECTED:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return true;
    default:
      return IsCertificateError(error);
  }
}

// ---- ICMP echo ----

// The IPv4 address of `host` (dotted or a name), false when it does not resolve.
bool ResolveIpv4(const std::string& host, IN_ADDR& out) {
  if (!StartWinsock()) return false;
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  ADDRINFOW* found = nullptr;
  if (GetAddrInfoW(win32::GbkToWide(host).c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  FreeAddrInfoW(found);
  return true;
}

platform::HttpTransferResult TransferHere(const platform::HttpTransferRequest& request) {
  using platform::HttpTransferResult;
  HttpTransferResult result;
  result.error = platform::HttpRequestRefusal(request);
  if (!result.error.empty()) {
    result.failure = platform::TransferFailure::kOther;
    return result;
  }

  if (win32::WinInet() == nullptr) {
    result.error = "wininet.dll could not be loaded from the system folder";
    result.failure = platform::TransferFailure::kOther;
    return result;
  }
  // An empty proxy means a direct connection, whatever the system's proxy settings say.
  const std::wstring agent = win32::GbkToWide(request.userAgent);
  const std::wstring proxy = ProxyText(request);
  InternetHandle root(request.proxy.empty()
                          ? Inet().InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)
                          : Inet().InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), L"", 0));
  if (!root.handle) {
    const DWORD error = GetLastError();
    result.error = ErrorText("InternetOpen", error);
    result.failure = platform::TransferFailure::kOther;
    win32::LogLine("WinINet could not be opened: " + win32::SystemErrorText(error));
    return result;
  }
  SetTimeouts(root.handle, request.timeoutMs);
  InternetHandle connection(Inet().InternetConnectW(root.handle, win32::GbkToWide(request.host).c_str(),
                                             static_cast<INTERNET_PORT>(request.port), nullptr,
                                             nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection.handle) {
    const DWORD error = GetLastError();
    result.error = ErrorText("InternetConnect", error);
    result.failure = FailureOf(error);
    return result;
  }
  // No accept types and no referrer: the caller's headers carry whichever it wants.
  InternetHandle http(Inet().HttpOpenRequestW(connection.handle, win32::GbkToWide(request.verb).c_str(),
                                       win32::GbkToWide(request.path).c_str(), L"HTTP/1.1",
                                       nullptr, nullptr, RequestFlags(request), 0));
  if (!http.handle) {
    const DWORD error = GetLastError();
    result.error = ErrorText("HttpOpenRequest", error);
    result.failure = FailureOf(error);
    return result;
  }
  IgnoreCertificateProblems(http.handle);

  // HEAD goes without a body: a HEAD answer has none, and a server need not read one.
  const bool head = request.verb == "HEAD";
  const bool withBody = request.sendBody && !head;
  const std::wstring headers = win32::GbkToWide(request.headers);
  const auto send = [&] {
    return Inet().HttpSendRequestW(http.handle, headers.empty() ? nullptr : headers.c_str(),
                            static_cast<DWORD>(headers.size()),
                            withBody ? const_cast<char*>(request.body.data()) : nullptr,
                            withBody ? static_cast<DWORD>(request.body.size()) : 0);
  };
  BOOL sent = send();
  if (!sent && IsCertificateError(GetLastError())) {
    IgnoreCertificateProblems(http.handle);
    sent = send();
  }
  if (!sent) {
    const DWORD error = GetLastError();
    result.connected = !NeverSent(error);
    result.error = ErrorText("HttpSendRequest", error);
    result.failure = FailureOf(error);
    result.rawHeaders = RawHeaders(http.handle);
    return result;
  }
  result.connected = true;
  if (!ReadBody(http.handle, head, result.body, result.error)) result.failure = platform::TransferFailure::kOther;
  result.rawHeaders = RawHeaders(http.handle);
  return result;
}

// A non-blocking winsock connect bounded by a select, so an address that drops the connection
// request answers within seconds. (InternetCheckConnection with FLAG_ICC_FORCE_CONNECTION
// makes the same kind of attempt, but with no time-out of its own: a silent host keeps it for
// the system's connect time-out, about 21 s, with the GUI thread blocked.)
bool CheckConnectionHere(const std::string& host, int port) {
  if (host.empty() || port < 1 || port > 65535 || !StartWinsock()) return false;
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  ADDRINFOW* found = nullptr;
  if (GetAddrInfoW(win32::GbkToWide(host).c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0) {
    return false;
  }
  const ULONGLONG deadline = GetTickCount64() + kConnectionCheckTimeoutMs;
  bool connected = false;
  for (ADDRINFOW* a = found; a && !connected && GetTickCount64() < deadline; a = a->ai_next) {
    Socket socket(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
    if (socket.s == INVALID_SOCKET) continue;
    u_long nonBlocking = 1;
    if (ioctlsocket(socket.s, FIONBIO, &nonBlocking) != 0) continue;
    if (connect(socket.s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      connected = true;
      break;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) continue;
    // Windows reports a refused connect in the exception set, not the write set.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.s, &writable);
    FD_SET(socket.s, &failed);
    const ULONGLONG left = deadline - std::min(deadline, GetTickCount64());
    timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000 * 1000)};
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    int socketError = 0;
    int size = sizeof socketError;
    connected = ready > 0 && FD_ISSET(socket.s, &writable) && !FD_ISSET(socket.s, &failed) &&
                getsockopt(socket.s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError), &size) == 0 &&
                socketError == 0;
  }
  FreeAddrInfoW(found);
  return connected;
}

int PingHere(const std::string& host, int timeoutMs) {
  if (host.empty() || timeoutMs <= 0) return -1;
  IN_ADDR target{};
  if (!ResolveIpv4(host, target)) return -1;
  const win32::IcmpCalls* const calls = win32::Icmp();
  if (calls == nullptr) return -1;  // logged when loading failed
  const HANDLE icmp = calls->IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) {
    win32::LogLine("IcmpCreateFile failed: " + win32::SystemErrorText(GetLastError()));
    return -1;
  }
  // A short payload as the system's ping sends; some Windows versions refuse an empty one.
  char payload[8] = {'e', 'x', 'i', 't', 'w', 'a', 't', 'c'};
  std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8 + 64);
  const DWORD replies = calls->IcmpSendEcho(icmp, target.S_un.S_addr, payload, sizeof payload, nullptr,
                                     reply.data(), static_cast<DWORD>(reply.size()),
                                     static_cast<DWORD>(timeoutMs));
  calls->IcmpCloseHandle(icmp);
  if (replies == 0) return -1;
  const auto* echo = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
  // Only an echo reply from the target counts; "unreachable" answers come from routers.
  if (echo->Status != IP_SUCCESS || echo->Address != target.S_un.S_addr) return -1;
  return static_cast<int>(std::min<ULONG>(echo->RoundTripTime, static_cast<ULONG>(timeoutMs)));
}

}  // namespace

namespace platform {

HttpTransferResult HttpTransfer(const HttpTransferRequest& request) {
  HttpTransferResult result;
  win32::RunBlockingCall([&] { result = TransferHere(request); });
  return result;
}

bool CheckConnection(const std::string& host, int port) {
  bool connected = false;
  win32::RunBlockingCall([&] { connected = CheckConnectionHere(host, port); });
  return connected;
}

int Ping(const std::string& host, int timeoutMs) {
  int ms = -1;
  win32::RunBlockingCall([&] { ms = PingHere(host, timeoutMs); });
  return ms;
}

}  // namespace platform
