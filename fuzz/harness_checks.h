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

// A value as an INI read gives it back: blanks around it removed, then one pair of quotes.
inline std::string IniValueAsRead(std::string_view value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace fuzz
