// One text as a JSON string, for the diagnostic lines backends write about what they showed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// `utf8` in double quotes, with quotes, backslashes and control characters escaped; other bytes
// pass unchanged, so UTF-8 stays UTF-8.
inline std::string JsonText(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace platform
