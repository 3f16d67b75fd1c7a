// Reading and changing one value in the text of an INI file, on GBK bytes.
#include "settings/ini_text.h"

#include <vector>

#include "records/text_operations.h"

namespace settings {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

struct IniLine {
  enum Kind { kBlank, kComment, kSection, kKey };
  Kind kind = kBlank;
  size_t begin = 0;       // first byte of the line
  size_t contentEnd = 0;  // first byte of its line end ("\r\n" or "\n"), or the end of the text
  size_t end = 0;         // first byte after its line end
  std::string_view name;  // section or key name, trimmed
  std::string_view value; // a key's raw value, after its '='
};

// The offset of the last ']' that is a character of its own (not the second byte of a GBK
// character), or npos.
size_t LastClosingBracket(std::string_view s) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    const unsigned char byte = s[i];
    if (byte >= 0x80) {
      i += 2;
    } else {
      if (byte == ']') found = i;
      ++i;
    }
  }
  return found;
}

// Whether the last byte of `s` starts a two-byte character: a section heading written with such
// a name would have its ']' taken for that character's second byte.
bool EndsInsideCharacter(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) i += static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1;
  return i > s.size();
}

IniLine Classify(std::string_view text, size_t begin, size_t contentEnd, size_t end) {
  IniLine line{IniLine::kBlank, begin, contentEnd, end, {}, {}};
  const std::string_view content = Trim(text.substr(begin, contentEnd - begin));
  if (content.empty()) return line;
  if (content.front() == ';') {
    line.kind = IniLine::kComment;
    return line;
  }
  if (content.front() == '[') {
    const size_t close = LastClosingBracket(content);
    if (close != std::string_view::npos) {
      line.kind = IniLine::kSection;
      line.name = Trim(content.substr(1, close - 1));
      return line;
    }
  }
  line.kind = IniLine::kKey;
  const size_t equals = content.find('=');  // '=' is never the second byte of a GBK character
  if (equals == std::string_view::npos) {
    line.name = content;
  } else {
    line.name = Trim(content.substr(0, equals));
    line.value = content.substr(equals + 1);
  }
  return line;
}

std::vector<IniLine> SplitLines(std::string_view text) {
  std::vector<IniLine> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t newline = text.find('\n', begin);
    size_t contentEnd = newline == std::string_view::npos ? text.size() : newline;
    const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    if (newline != std::string_view::npos && contentEnd > begin && text[contentEnd - 1] == '\r') --contentEnd;
    lines.push_back(Classify(text, begin, contentEnd, end));
    begin = end;
  }
  return lines;
}

// Where a section's lines are: its heading, and the range of lines up to the next heading.
struct SectionSpan {
  size_t heading = 0;
  size_t firstLine = 0;
  size_t endLine = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<IniLine>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != IniLine::kSection || !records::SameTextIgnoringAsciiCase(lines[i].name, section)) {
      continue;
    }
    size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != IniLine::kSection) ++end;
    return SectionSpan{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<IniLine>& lines, const SectionSpan& span, std::string_view key) {
  for (size_t i = span.firstLine; i < span.endLine; ++i) {
    if (lines[i].kind == IniLine::kKey && records::SameTextIgnoringAsciiCase(lines[i].name, key)) return i;
  }
  return std::nullopt;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool IsWritableName(std::string_view name) {
  return !name.empty() && !HasLineBreak(name) && !IsBlank(name.front()) && !IsBlank(name.back());
}

}  // namespace

std::optional<std::string> ReadIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  const std::vector<IniLine> lines = SplitLines(text);
  const std::optional<SectionSpan> span = FindSection(lines, section);
  if (!span) return std::nullopt;
  const std::optional<size_t> index = FindKey(lines, *span, key);
  if (!index) return std::nullopt;
  std::string_view value = Trim(lines[*index].value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::optional<std::string> WithIniValue(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view value) {
  if (!IsWritableName(section) || LastClosingBracket(section) != std::string_view::npos ||
      EndsInsideCharacter(section)) {
    return std::nullopt;
  }
  if (!IsWritableName(key) || key.find('=') != std::string_view::npos || key.front() == '[' ||
      key.front() == ';') {
    return std::nullopt;
  }
  if (HasLineBreak(value)) return std::nullopt;

  const std::vector<IniLine> lines = SplitLines(text);
  const std::optional<SectionSpan> span = FindSection(lines, section);
  std::string out;
  if (!span) {
    out.assign(text);
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out.append("[").append(section).append("]\r\n");
    out.append(key).append("=").append(value).append("\r\n");
    return out;
  }

  if (const std::optional<size_t> index = FindKey(lines, *span, key)) {
    const IniLine& line = lines[*index];
    out.assign(text.substr(0, line.begin));
    out.append(line.name).append("=").append(value);
    out.append(text.substr(line.contentEnd));
    return out;
  }

  size_t after = span->heading;
  for (size_t i = span->firstLine; i < span->endLine; ++i) {
    if (lines[i].kind == IniLine::kKey) after = i;
  }
  const IniLine& line = lines[after];
  out.assign(text.substr(0, line.end));
  if (line.contentEnd == line.end) out += "\r\n";  // the text ended without a line end
  out.append(key).append("=").append(value).append("\r\n");
  out.append(text.substr(line.end));
  return out;
}

}  // namespace settings
