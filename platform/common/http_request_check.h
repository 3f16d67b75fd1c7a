// What both network backends refuse before anything goes out: a request without a place to go,
// or with a text that would break out of its line of the request (a CR, LF or NUL of its own
// would end the line early and smuggle another header or request in behind it).
#pragma once

#include <string>
#include <string_view>

#include "platform/network.h"

namespace platform {

inline bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Why `request` cannot be sent, or "" when it can. Header lines are split at "\r\n" first: only
// a lone CR, LF or NUL inside a line counts.
inline std::string HttpRequestRefusal(const HttpTransferRequest& request) {
  if (request.host.empty() || request.port < 1 || request.port > 65535 || !request.path.starts_with("/")) {
    return "no host, port or path to request";
  }
  std::string_view headers = request.headers;
  bool headerBreaks = false;
  while (!headers.empty() && !headerBreaks) {
    const auto end = headers.find("\r\n");
    headerBreaks = HasLineBreakOrNul(headers.substr(0, end));
    headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
  }
  if (headerBreaks || HasLineBreakOrNul(request.userAgent) || HasLineBreakOrNul(request.verb) ||
      HasLineBreakOrNul(request.path) || HasLineBreakOrNul(request.host)) {
    return "a header line, the agent, the verb, the host or the path holds a line break or NUL";
  }
  return "";
}

}  // namespace platform
