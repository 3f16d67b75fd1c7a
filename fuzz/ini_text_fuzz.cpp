// Fuzzes the INI reader and writer on any text, section, key and value: what is written reads
// back, writing it again changes nothing, every other setting reads as before, the bytes
// outside one stretch of the text are kept, and a refusal has one of the documented reasons.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness_checks.h"
#include "records/text_operations.h"
#include "settings/ini_text.h"

namespace {

using fuzz::IsIniBlank;
using fuzz::TrimIniBlanks;

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }
bool BadName(std::string_view name) {
  return name.empty() || HasLineBreak(name) || IsIniBlank(name.front()) || IsIniBlank(name.back());
}

// Whether the last byte of the name starts a two-byte character.
bool EndsInsideCharacter(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) i += static_cast<unsigned char>(name[i]) >= 0x80 ? 2 : 1;
  return i > name.size();
}

// Whether the writer may refuse these names and this value (']' looked for byte by byte, which
// also covers the second byte of a GBK character).
bool MayRefuse(std::string_view section, std::string_view key, std::string_view value) {
  return BadName(section) || section.find(']') != std::string_view::npos || EndsInsideCharacter(section) ||
         BadName(key) ||
         key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';' || HasLineBreak(value);
}

// Section and key names the text may hold: every trimmed stretch between a line's '[' and each
// ']' after it, and the trimmed text before each line's '='.
void CandidateNames(std::string_view text, std::vector<std::string>& sections, std::vector<std::string>& keys) {
  std::size_t begin = 0;
  while (begin < text.size() && sections.size() < 16 && keys.size() < 32) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimIniBlanks(text.substr(begin, end - begin));
    if (!line.empty() && line.front() == '[') {
      for (std::size_t close = line.find(']'); close != std::string_view::npos; close = line.find(']', close + 1)) {
        sections.emplace_back(TrimIniBlanks(line.substr(1, close - 1)));
      }
    }
    keys.emplace_back(TrimIniBlanks(line.substr(0, line.find('='))));
    begin = end + 1;
  }
}

[[noreturn]] void Fail(const char* what) { fuzz::Fail("INI writer", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(12);
  const std::string key = input.ConsumeRandomLengthString(12);
  const std::string value = input.ConsumeRandomLengthString(24);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const std::optional<std::string> written = settings::WithIniValue(text, section, key, value);
  if (!written) {
    if (!MayRefuse(section, key, value)) Fail("refused names and a value it can write");
    return 0;
  }
  if (settings::ReadIniValue(*written, section, key) != fuzz::IniValueAsRead(value)) Fail("the value written does not read back");
  if (settings::WithIniValue(*written, section, key, value) != *written) Fail("writing the same value again changed the text");

  // Every other setting reads as before.
  std::vector<std::string> sections{section};
  std::vector<std::string> keys{key};
  CandidateNames(text, sections, keys);
  for (const std::string& s : sections) {
    for (const std::string& k : keys) {
      if (records::SameTextIgnoringAsciiCase(s, section) && records::SameTextIgnoringAsciiCase(k, key)) continue;
      if (settings::ReadIniValue(text, s, k) != settings::ReadIniValue(*written, s, k)) Fail("another setting changed");
    }
  }

  // The change is one stretch of the text: an existing key's line changes within itself; a new
  // key takes nothing out and brings at most a line end, a section heading and its own line.
  std::size_t prefix = 0;
  while (prefix < text.size() && prefix < written->size() && text[prefix] == (*written)[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < text.size() - prefix && suffix < written->size() - prefix &&
         text[text.size() - 1 - suffix] == (*written)[written->size() - 1 - suffix]) {
    ++suffix;
  }
  const std::string_view removed = std::string_view(text).substr(prefix, text.size() - prefix - suffix);
  const std::string_view added = std::string_view(*written).substr(prefix, written->size() - prefix - suffix);
  std::size_t newLines = 0;
  for (char c : added) newLines += c == '\n';
  if (settings::ReadIniValue(text, section, key).has_value()) {
    if (removed.find('\n') != std::string_view::npos || newLines != 0) Fail("more than the key's line changed");
  } else {
    if (!removed.empty()) Fail("adding a key took bytes out");
    if (newLines > 3) Fail("more lines came in than a heading and a key need");
  }
  return 0;
}
