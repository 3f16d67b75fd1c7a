// The HTTP(S) client helper: composes one request (verb, agent, headers, cookies, body, proxy),
// sends it through the platform, and returns the body with the response's headers and cookies.
#pragma once

#include <optional>
#include <string>

#include "platform/network.h"

namespace support {

// The agent sent when the caller's headers name none.
inline constexpr char kDefaultUserAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// The raw response headers are taken into a buffer of 5000 bytes that also holds their closing
// zero byte: headers of up to 4999 bytes are returned; longer ones are not, and no cookies are
// taken from them.
inline constexpr std::size_t kResponseHeaderBufferBytes = 5000;
inline constexpr std::size_t kMaxResponseHeaderBytes = kResponseHeaderBufferBytes - 1;

// The verb by number. Any other number sent through a cast counts as Get.
enum class WebMethod : int {
  Get = 0, Post = 1, Head = 2, Put = 3, Options = 4, Delete = 5, Trace = 6, Connect = 7
};

struct WebRequestOptions {
  WebMethod method = WebMethod::Get;
  std::string postText;  // body for every method but GET, used when postBytes is empty
  // Cookie pairs "name=value; name=value". Passing them at all, even "", switches off the
  // platform's cookie store for this request and lets mergeCookies apply.
  std::optional<std::string> cookies;
  std::string headers;    // additional header lines separated by "\r\n"
  bool noRedirect = false;
  std::string postBytes;  // body for every method but GET; wins over postText
  std::string proxy;      // host:port, "" for a direct connection
  bool mergeCookies = true;
  bool completeHeaders = true;       // add Accept, Referer, Accept-Language (and Content-Type)
  bool normaliseHeaderNames = true;  // "user-agent" becomes "User-Agent"
  bool socksProxy = false;
  int timeoutMs = 0;  // to connect, and between bytes; 0: the platform's own limits
};

struct WebResponse {
  std::string body;     // empty when no request was made
  std::string cookies;  // cookies the response set, merged with those sent when asked
  std::string headers;  // raw response headers, "" when they exceed kMaxResponseHeaderBytes
  // Why no whole answer came (kOther, with the platform's text, for an address that cannot
  // form a request).
  platform::TransferFailure failure = platform::TransferFailure::kNone;
  std::string error;
};

WebResponse WebRequest(const std::string& address, const WebRequestOptions& options = {});

// Merges the cookies a response set into those sent: new values win, old cookies the response
// did not mention follow the new ones, "=deleted" pairs go, exact duplicates go.
std::string MergeCookies(const std::string& oldCookies, const std::string& newCookies);

// Rewrites each header name with its dash-separated parts capitalised ("accept-language: x"
// becomes "Accept-Language: x"); lines without ':' are dropped.
std::string NormaliseHeaderNames(const std::string& headers);

// The parts of an address. The host is lower-cased and without port; the port is 443 for
// https:// and 80 otherwise unless given, and 0 when the given port is not a number from 1 to
// 65535; the path is everything after the host (query and fragment included), "/" if none.
std::string UrlHost(const std::string& address);
int UrlPort(const std::string& address);
std::string UrlPath(const std::string& address);

}  // namespace support
