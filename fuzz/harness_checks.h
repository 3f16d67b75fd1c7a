// What the fuzz harnesses share: how a broken property is reported, and the rule by which an
// INI read gives a written value back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Reports a property the code under test broke and ends the run, so that libFuzzer keeps the
// input as a finding.
[[noreturn]] inline void Fail(const char* subject, const char* what) {
  std::fprintf(stderr, "%s: %s\n", subject, what);
  std::abort();
}

// The blanks an INI reader trims around names, values and lines (written here again rather than
// taken from the code under test, which the harnesses check against it).
inline bool IsIniBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline std::string_view TrimIniBlanks(std::string_view s) {
  while (!s.empty() && IsIniBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsIniBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A value as an INI read gives it back: blanks around it removed, then one pair of quotes.
inline std::string IniValueAsRead(std::string_view value) {
  value = TrimIniBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace fuzz
