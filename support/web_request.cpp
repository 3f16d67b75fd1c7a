// The HTTP(S) client helper: request composition, cookie extraction and merging, URL parts.
#include "support/web_request.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/network.h"

namespace support {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kCookiePairSeparator = "; ";

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
  return out;
}

// Position of `needle` in `text` at or after `from`, ignoring the case of ASCII letters.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (from > text.size()) return std::string_view::npos;
  auto it = std::search(text.begin() + from, text.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
  return it == text.end() && !needle.empty() ? std::string_view::npos
                                             : static_cast<std::size_t>(it - text.begin());
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  return FindNoCase(text, needle) != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && FindNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Splits at every `separator`; empty pieces are left out.
std::vector<std::string_view> SplitNonEmpty(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  return pieces;
}

std::string Join(const std::vector<std::string_view>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

// Bytes that would break a request line or a header line, or cut a C string short.
bool HasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

const char* VerbOf(WebMethod method) {
  switch (method) {
    case WebMethod::Get: return "GET";
    case WebMethod::Post: return "POST";
    case WebMethod::Head: return "HEAD";
    case WebMethod::Put: return "PUT";
    case WebMethod::Options: return "OPTIONS";
    case WebMethod::Delete: return "DELETE";
    case WebMethod::Trace: return "TRACE";
    case WebMethod::Connect: return "CONNECT";
  }
  return "GET";  // numbers outside the table
}

// The agent named by the headers, or the default when they name none. The agent is one line:
// a line break inside it would smuggle header lines into the request.
std::string ChooseUserAgent(std::string_view headers) {
  if (!ContainsNoCase(headers, "User-Agent:")) return kDefaultUserAgent;
  const std::string terminated = std::string(headers) + std::string(kLineEnd);
  std::string_view view = terminated;
  std::string_view agent;
  if (const auto mark = view.find("User-Agent:"); mark != std::string_view::npos) {
    const auto start = mark + std::string_view("User-Agent:").size();
    agent = Trim(view.substr(start, view.find(kLineEnd, start) - start));
  }
  // The name in another case (names left as written), or an empty value: fall back on the
  // text after the first colon of the headers, up to the end of its line.
  if (agent.empty()) {
    const auto colon = view.find(':');
    agent = Trim(view.substr(colon + 1, view.find(kLineEnd, colon + 1) - colon - 1));
  }
  return std::string(agent);
}

// Appends one header line to a "\r\n"-joined header text.
void AppendHeaderLine(std::string& headers, std::string_view line) {
  if (!headers.empty()) headers += kLineEnd;
  headers += line;
}

void CompleteHeaders(std::string& headers, const std::string& address, bool isPost) {
  if (headers.empty()) headers = "Accept: */*";
  if (!ContainsNoCase(headers, "Accept:")) AppendHeaderLine(headers, "Accept: */*");
  if (!ContainsNoCase(headers, "Referer:")) AppendHeaderLine(headers, "Referer: " + address);
  if (!ContainsNoCase(headers, "Accept-Language:")) AppendHeaderLine(headers, "Accept-Language: zh-cn");
  if (isPost && !ContainsNoCase(headers, "Content-Type:")) {
    AppendHeaderLine(headers, "Content-Type: application/x-www-form-urlencoded");
  }
}

// The host as it stands between the scheme and the next '/', lower-cased, port included.
std::string HostWithPort(const std::string& address) {
  std::string text = LowerAscii(address);
  if (text.empty() || text.back() != '/') text += '/';
  std::string_view marker = "https://";
  if (!text.starts_with(marker)) {
    marker = "http://";
    if (text.find(marker) == std::string::npos) text.insert(0, marker);
  }
  const auto start = text.find(marker) + marker.size();
  const auto end = text.find('/', start);
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// Where the host begins to be looked for: just after the scheme, so that a host whose name
// also occurs inside "http://" (such as "t") is not found there.
std::size_t AfterScheme(const std::string& address) {
  if (StartsWithNoCase(address, "https://")) return 8;
  const auto http = FindNoCase(address, "http://");
  return http == std::string_view::npos ? 0 : http + 7;
}

std::string ExtractCookies(std::string_view rawHeaders) {
  constexpr std::string_view kName = "Set-Cookie";
  std::vector<std::string_view> cookies;
  for (std::string_view line : SplitNonEmpty(rawHeaders, kLineEnd)) {
    const auto nameEnd = line.find(": ");
    if (nameEnd == std::string_view::npos || line.substr(0, nameEnd) != kName) continue;
    std::string_view value = line.substr(kName.size() + 1);
    value = Trim(value.substr(0, value.find(';')));
    // An empty Set-Cookie would leave an empty pair in the cookie text.
    if (!value.empty()) cookies.push_back(value);
  }
  return Join(cookies, kCookiePairSeparator);
}

// Drops empty lines: one inside the header text would end the request's headers early.
std::string WithoutEmptyLines(std::string_view headers) {
  return Join(SplitNonEmpty(headers, kLineEnd), kLineEnd);
}

// Composes the one transfer a call makes; nullopt when the inputs cannot form a sound request.
std::optional<platform::HttpTransferRequest> ComposeTransfer(const std::string& address,
                                                             const WebRequestOptions& options) {
  platform::HttpTransferRequest request;
  request.url = address;
  std::string headers =
      options.normaliseHeaderNames ? NormaliseHeaderNames(options.headers) : options.headers;
  request.verb = VerbOf(options.method);
  request.secure = StartsWithNoCase(address, "https://");
  request.userAgent = ChooseUserAgent(headers);
  request.proxy = options.proxy;
  request.socksProxy = options.socksProxy;
  request.host = UrlHost(address);
  request.port = UrlPort(address);
  request.path = UrlPath(address);
  request.useCookieStore = !options.cookies.has_value();
  request.followRedirects = !options.noRedirect;
  request.timeoutMs = options.timeoutMs;

  const bool isGet = request.verb == std::string_view("GET");
  if (options.completeHeaders) {
    CompleteHeaders(headers, address, request.verb == std::string_view("POST"));
  }
  if (options.cookies && !options.cookies->empty()) {
    const std::string& cookies = *options.cookies;
    AppendHeaderLine(headers, cookies.find("Cookie:") != std::string::npos ? cookies
                                                                          : "Cookie: " + cookies);
  }
  request.headers = WithoutEmptyLines(headers);
  if (!isGet) {
    request.sendBody = true;
    request.body = options.postBytes.empty() ? options.postText : options.postBytes;
  }

  if (request.host.empty() || request.port == 0) return std::nullopt;
  if (HasControlBytes(address) || HasControlBytes(request.proxy)) return std::nullopt;
  if (HasLineBreakOrNul(request.userAgent)) return std::nullopt;
  for (std::string_view line : SplitNonEmpty(request.headers, kLineEnd)) {
    if (HasLineBreakOrNul(line)) return std::nullopt;
  }
  return request;
}

}  // namespace

WebResponse WebRequest(const std::string& address, const WebRequestOptions& options) {
  WebResponse response;
  const auto request = ComposeTransfer(address, options);
  if (!request) {
    response.failure = platform::TransferFailure::kOther;
    response.error = "the address cannot form a request";
    return response;
  }

  platform::HttpTransferResult result = platform::HttpTransfer(*request);
  response.body = std::move(result.body);
  response.failure = result.failure;
  response.error = std::move(result.error);
  if (result.rawHeaders.size() <= kMaxResponseHeaderBytes) {
    response.headers = std::move(result.rawHeaders);
    response.cookies = ExtractCookies(response.headers);
  }
  if (options.mergeCookies && options.cookies) {
    response.cookies = MergeCookies(*options.cookies, response.cookies);
  }
  return response;
}

std::string MergeCookies(const std::string& oldCookies, const std::string& newCookies) {
  // A text ending in ";" gets its space so the split below sees a separator, not a pair.
  auto prepare = [](const std::string& cookies) {
    std::string text(Trim(cookies));
    if (!text.empty() && text.back() == ';') text += ' ';
    return text;
  };
  auto nameOf = [](std::string_view pair) { return Trim(pair.substr(0, pair.find('='))); };

  const std::string oldText = prepare(oldCookies);
  const std::string newText = prepare(newCookies);
  const std::vector<std::string_view> oldPairs = SplitNonEmpty(oldText, kCookiePairSeparator);
  const std::vector<std::string_view> newPairs = SplitNonEmpty(newText, kCookiePairSeparator);

  std::vector<std::string_view> merged = newPairs;
  for (std::string_view oldPair : oldPairs) {
    const bool replaced = std::any_of(newPairs.begin(), newPairs.end(), [&](std::string_view n) {
      return nameOf(n) == nameOf(oldPair);
    });
    if (!replaced) merged.push_back(oldPair);
  }

  std::vector<std::string_view> kept;
  for (std::string_view pair : merged) {
    if (pair.ends_with("=deleted")) continue;
    if (std::find(kept.begin(), kept.end(), pair) != kept.end()) continue;
    kept.push_back(pair);
  }
  return Join(kept, kCookiePairSeparator);
}

std::string NormaliseHeaderNames(const std::string& headers) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitNonEmpty(headers, kLineEnd)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    // The first letter of the name and each letter after a dash; other letters keep their case.
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (i == 0 || name[i - 1] == '-') name[i] = AsciiUpper(name[i]);
    }
    lines.push_back(name + std::string(line.substr(colon)));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += kLineEnd;
    out += lines[i];
  }
  return out;
}

std::string UrlHost(const std::string& address) {
  std::string host = HostWithPort(address);
  if (const auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  return host;
}

int UrlPort(const std::string& address) {
  const std::string host = HostWithPort(address);
  const auto colon = host.rfind(':');
  if (colon == std::string::npos) return StartsWithNoCase(address, "https://") ? 443 : 80;
  std::string_view digits = std::string_view(host).substr(colon + 1);
  if (digits.empty()) return 0;
  // Leading zeros do not count towards the five digits a port has at most ("000080" is 80).
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
  if (digits.size() > 5) return 0;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

std::string UrlPath(const std::string& address) {
  const std::size_t hostAt = FindNoCase(address, UrlHost(address), AfterScheme(address));
  if (hostAt == std::string_view::npos) return "/";
  const auto slash = address.find('/', hostAt);
  return slash == std::string::npos ? std::string("/") : address.substr(slash);
}

}  // namespace support
