// site.ini: read strictly, because a typo that left a build value (a loopback address) silently
// in force would keep the booth watching nothing. Every line is a comment, "[site]" or a known
// key; anything else refuses the start with the line and the reason.
#include "support/site_file.h"

#include <cstdint>
#include <cstdio>

#include "platform/common/utf8.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace support {

namespace {

// No address, text or password of a site comes near this; a longer value is a pasted mistake.
constexpr std::size_t kLongestValue = 255;

// The keys in the order the template lists them. `required` ones must end up non-empty;
// `coreText` values are kept as GBK (typed into a page, written into record lines, searched for in
// a page's text); a `secret` value is never written anywhere, not even in a refusal.
enum class KeyKind { kHostPort, kHost, kHttpUrl, kProbeSite, kText, kSwitch, kOdbcConnection };
struct KeyRule {
  const char* name;
  KeyKind kind;
  std::string Site::*field;
  bool required;
  bool coreText;
  bool secret;
};
const KeyRule kKeys[] = {
    {"intranet_parking", KeyKind::kHostPort, &Site::intranetParking, true, false, false},
    {"extranet_parking", KeyKind::kHostPort, &Site::extranetParking, true, false, false},
    {"camera", KeyKind::kHostPort, &Site::camera, true, false, false},
    {"intranet_gate", KeyKind::kHost, &Site::intranetGate, true, false, false},
    {"extranet_gate", KeyKind::kHost, &Site::extranetGate, true, false, false},
    {"official_site", KeyKind::kHttpUrl, &Site::officialSite, true, false, false},
    {"probe_site", KeyKind::kProbeSite, &Site::probeSite, true, false, false},
    {"probe_marker", KeyKind::kText, &Site::probeMarkerUtf8, true, false, false},
    {"user", KeyKind::kText, &Site::user, true, true, false},
    {"password", KeyKind::kText, &Site::password, false, true, true},
    {"camera_user", KeyKind::kText, &Site::cameraUser, true, true, false},
    {"camera_password", KeyKind::kText, &Site::cameraPassword, false, true, true},
    {"south_exit_name", KeyKind::kText, &Site::southExitName, true, true, false},
    {"east_exit_name", KeyKind::kText, &Site::eastExitName, true, true, false},
    {"login_page_text", KeyKind::kText, &Site::loginPageText, true, true, false},
    {"welcome_text", KeyKind::kText, &Site::welcomeText, true, true, false},
    {"relogin", KeyKind::kSwitch, nullptr, false, false, false},
    {"car_park", KeyKind::kText, &Site::carPark, false, true, false},
    {"evader_list", KeyKind::kOdbcConnection, &Site::evaderList, false, false, true},
};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

const KeyRule* FindKey(std::string_view key) {
  for (const KeyRule& rule : kKeys) {
    if (EqualsIgnoringAsciiCase(key, rule.name)) return &rule;
  }
  return nullptr;
}

bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The known key a line without "=" begins with ("password 305127", "camera：10.0.0.5"), or
// null: the rest of such a line is a value written wrongly.
const KeyRule* KeyALineBeginsWith(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && IsKeyCharacter(line[end])) ++end;
  return FindKey(line.substr(0, end));
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = platform::Utf8CharacterLength(bytes.data() + i, bytes.size() - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Notepad's "Unicode" and "Unicode big endian": a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    platform::AppendUtf8(out, code);
  }
  return out;
}

// The file's text as UTF-8, whatever Notepad saved it as.
std::string DecodeToUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(bytes.substr(2), true);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return platform::GbkToUtf8(bytes);
}

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// Empty when `host` is a plain name or dotted address, else what is wrong with it.
std::string HostProblem(std::string_view host) {
  if (host.empty()) return "缺少主机名";
  for (char c : host) {
    if (c == ' ' || c == '\t') return "主机名中有空格";
    if (!IsHostCharacter(c)) return std::string("主机名中有不允许的字符“") + c + "”";
  }
  return {};
}

std::string PortProblem(std::string_view port) {
  if (port.empty()) return "冒号后缺少端口";
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return "端口 " + std::string(port) + " 不是数字";
    value = value * 10 + (c - '0');
    if (value > 65535) break;
  }
  if (value < 1 || value > 65535) return "端口 " + std::string(port) + " 不在 1 到 65535 之间";
  return {};
}

std::string HostPortProblem(std::string_view value) {
  if (value.find("://") != std::string_view::npos) return "只写主机[:端口]，不带 http://";
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return HostProblem(value);
  if (std::string problem = HostProblem(value.substr(0, colon)); !problem.empty()) return problem;
  return PortProblem(value.substr(colon + 1));
}

// Empty when `value` reads as an ODBC connection string: "key=value" parts separated by ';'
// (a value in braces may hold ';'), one of them naming the driver or a data source.
std::string OdbcConnectionProblem(std::string_view value) {
  bool namesDriver = false;
  for (std::size_t start = 0; start < value.size();) {
    std::size_t end = start;
    const std::size_t equals = value.find('=', start);
    const std::size_t semicolon = value.find(';', start);
    if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
      return "连接串应为“键=值;键=值”";
    }
    std::string_view key = TrimBlanks(value.substr(start, equals - start));
    if (key.empty()) return "连接串中有缺少键名的“=值”";
    end = equals + 1;
    while (end < value.size() && value[end] == ' ') ++end;
    if (end < value.size() && value[end] == '{') {
      const std::size_t close = value.find('}', end);
      if (close == std::string_view::npos) return "连接串中的“{”没有对应的“}”";
      end = close + 1;
    }
    end = value.find(';', end);
    if (end == std::string_view::npos) end = value.size();
    if (EqualsIgnoringAsciiCase(key, "driver") || EqualsIgnoringAsciiCase(key, "dsn")) namesDriver = true;
    start = end + 1;
  }
  if (!namesDriver) return "连接串中应有 Driver= 或 DSN=";
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20) return "值中有控制字符";
  }
  return {};
}

// Empty when `value` is what its key takes, else the reason (GBK).
std::string ValueProblem(KeyKind kind, std::string& value) {
  switch (kind) {
    case KeyKind::kHostPort:
      return HostPortProblem(value);
    case KeyKind::kHost:
      return HostProblem(value);
    case KeyKind::kHttpUrl: {
      std::string_view rest = value;
      if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
      } else if (rest.starts_with("https://")) {
        rest.remove_prefix(8);
      } else {
        return "应以 http:// 或 https:// 开头";
      }
      const std::string_view hostPort = rest.substr(0, rest.find('/'));
      if (std::string problem = HostPortProblem(hostPort); !problem.empty()) return problem;
      for (char c : rest) {
        if (c == ' ' || static_cast<unsigned char>(c) < 0x20) return "网址中有空格或控制字符";
      }
      return {};
    }
    case KeyKind::kProbeSite: {
      std::string_view rest = value;
      if (!rest.starts_with("https://")) return "应为 https://主机[:端口]";
      rest.remove_prefix(8);
      if (rest.ends_with('/')) rest.remove_suffix(1);  // "https://host/" is the same site
      if (rest.find('/') != std::string_view::npos) return "应为 https://主机[:端口]，不带路径";
      if (std::string problem = HostPortProblem(rest); !problem.empty()) return problem;
      value = "https://" + std::string(rest);
      return {};
    }
    case KeyKind::kOdbcConnection:
      return OdbcConnectionProblem(value);
    case KeyKind::kText:
    case KeyKind::kSwitch:
      for (char c : value) {
        if (static_cast<unsigned char>(c) < 0x20) return "值中有控制字符";
      }
      return {};
  }
  return {};
}

// "on"/"off" or the settings file's own "是"/"否". The file is read as UTF-8, so the two
// characters are compared as their UTF-8 bytes, whatever the execution character set.
std::optional<bool> SwitchValue(std::string_view value) {
  constexpr std::string_view kYesUtf8 = "\xE6\x98\xAF";  // 是
  constexpr std::string_view kNoUtf8 = "\xE5\x90\xA6";   // 否
  if (EqualsIgnoringAsciiCase(value, "on") || value == kYesUtf8) return true;
  if (EqualsIgnoringAsciiCase(value, "off") || value == kNoUtf8) return false;
  return std::nullopt;
}

std::string StripMatchingQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::string LineRefusal(std::string_view fileName, int line, std::string_view key, const std::string& reason) {
  std::string text = std::string(fileName) + " 第 " + std::to_string(line) + " 行";
  if (!key.empty()) text += "（" + std::string(key) + "）";
  return text + "：" + reason + "。";
}

}  // namespace

SiteReading ParseSiteText(std::string_view bytes, const Site& defaults, std::string_view fileName) {
  SiteReading reading;
  reading.site = defaults;
  reading.fileFound = true;
  const std::string text = DecodeToUtf8(bytes);
  bool inSite = false;
  bool seen[std::size(kKeys)] = {};
  int lineNumber = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (!line.ends_with(']') || !EqualsIgnoringAsciiCase(TrimBlanks(line.substr(1, line.size() - 2)), "site")) {
        reading.refusal = LineRefusal(fileName, lineNumber, "", "只能有 [site] 一节，这里是 " +
                                                                    platform::Utf8ToGbk(line));
        return reading;
      }
      inSite = true;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // Only a line that begins with a key whose value may be shown is quoted: anything else
      // may be a password written wrongly (or on a line of its own).
      const KeyRule* begun = KeyALineBeginsWith(line);
      if (begun != nullptr && !begun->secret) {
        reading.refusal = LineRefusal(fileName, lineNumber, "", "应为“键=值”，这里是 " + platform::Utf8ToGbk(line));
      } else {
        reading.refusal = LineRefusal(fileName, lineNumber, begun != nullptr ? begun->name : "",
                                      std::string("应为“键=值” ") + kValueNotShown);
      }
      return reading;
    }
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    std::string value = StripMatchingQuotes(TrimBlanks(line.substr(equals + 1)));
    const std::string keyGbk = platform::Utf8ToGbk(key);
    // "password 305127=" or "password:305127 = x": the password stands in what would be quoted
    // as the key.
    if (const KeyRule* begun = KeyALineBeginsWith(key);
        begun != nullptr && begun->secret && !EqualsIgnoringAsciiCase(key, begun->name)) {
      reading.refusal = LineRefusal(fileName, lineNumber, begun->name, std::string("应为“键=值” ") + kValueNotShown);
      return reading;
    }
    if (!inSite) {
      reading.refusal = LineRefusal(fileName, lineNumber, keyGbk, "键应写在 [site] 之下");
      return reading;
    }
    const KeyRule* found = FindKey(key);
    if (found == nullptr) {
      reading.refusal = LineRefusal(fileName, lineNumber, keyGbk, "未知的键，是否拼错了");
      return reading;
    }
    const KeyRule& rule = *found;
    const std::size_t index = static_cast<std::size_t>(found - kKeys);
    if (seen[index]) {
      reading.refusal = LineRefusal(fileName, lineNumber, rule.name, "这个键写了两次");
      return reading;
    }
    seen[index] = true;
    // An empty value is a key of the template not filled in: the build's value stands.
    if (value.empty()) continue;
    // The value as a refusal may quote it.
    const std::string quoted = rule.secret ? std::string(" ") + kValueNotShown : "：" + platform::Utf8ToGbk(value);
    if (value.size() > kLongestValue) {
      reading.refusal = LineRefusal(fileName, lineNumber, rule.name,
                                    "值太长（" + std::to_string(value.size()) + " 字节，最多 " +
                                        std::to_string(kLongestValue) + "）" +
                                        (rule.secret ? quoted : ""));
      return reading;
    }
    if (std::string problem = ValueProblem(rule.kind, value); !problem.empty()) {
      reading.refusal = LineRefusal(fileName, lineNumber, rule.name, problem + quoted);
      return reading;
    }
    if (rule.kind == KeyKind::kSwitch) {
      const std::optional<bool> on = SwitchValue(value);
      if (!on) {
        reading.refusal = LineRefusal(fileName, lineNumber, rule.name, "应为 on 或 off" + quoted);
        return reading;
      }
      reading.site.relogin = *on;
    } else if (rule.coreText) {
      reading.site.*rule.field = platform::Utf8ToGbk(value);
    } else {
      reading.site.*rule.field = value;
    }
  }

  // Every sighting goes to the list under the car park's name: a list without one is refused
  // rather than filled with nameless rows.
  if (!reading.site.evaderList.empty() && reading.site.carPark.empty()) {
    reading.refusal = std::string(fileName) + "：已填写 evader_list，还须填写 car_park（总部所知的本停车场名称）。";
    return reading;
  }

  std::string missing;
  for (const KeyRule& rule : kKeys) {
    if (rule.field != nullptr && rule.required && (reading.site.*rule.field).empty()) {
      missing += missing.empty() ? "" : "、";
      missing += rule.name;
    }
  }
  if (!missing.empty()) {
    reading.refusal = std::string(fileName) + " 尚未填写：" + missing + "。请按文件中的说明填写。";
  }
  return reading;
}

std::string CappedReadProblem(const platform::CappedRead& read, std::string_view path, std::uint64_t maxBytes) {
  switch (read.outcome) {
    case platform::CappedReadOutcome::kRead:
    case platform::CappedReadOutcome::kMissing:
      return {};
    case platform::CappedReadOutcome::kNotRegular:
      return std::string(path) + " 不是普通文件（是文件夹、管道或设备），没有读取。";
    case platform::CappedReadOutcome::kTooLarge:
      return std::string(path) + " 太大（" + std::to_string(read.size) + " 字节，最多 " + std::to_string(maxBytes) +
             " 字节）。";
    case platform::CappedReadOutcome::kUnreadable:
      break;
  }
  return std::string(path) + " 无法读取（可能被其他程序占用或没有读取权限）。";
}

bool IsValueShown(std::string_view key) {
  const KeyRule* rule = FindKey(key);
  return rule == nullptr || !rule->secret;
}

std::string SiteTextsAsShown(const Site& site) {
  std::string shown;
  for (const KeyRule& rule : kKeys) {
    if (rule.kind != KeyKind::kText) continue;
    const std::string& value = site.*rule.field;
    shown += shown.empty() ? "" : ", ";
    shown += std::string(rule.name) + "=";
    if (rule.secret) {
      shown += value.empty() ? "\"\"" : kValueNotShown;
    } else {
      shown += "\"" + (rule.coreText ? value : platform::Utf8ToGbk(value)) + "\"";
    }
  }
  return shown;
}

std::string FolderNotInGbk(std::string_view utf8Folder) {
  std::string shown;
  bool foreign = false;
  for (std::size_t i = 0; i < utf8Folder.size();) {
    if (static_cast<unsigned char>(utf8Folder[i]) < 0x80) {
      shown += utf8Folder[i++];
      continue;
    }
    const std::size_t length = platform::Utf8CharacterLength(utf8Folder.data() + i, utf8Folder.size() - i);
    char code[16];
    if (length == 0) {
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(utf8Folder[i])));
      shown += code;
      foreign = true;
      ++i;
      continue;
    }
    const std::string_view character = utf8Folder.substr(i, length);
    const std::string gbk = platform::Utf8ToGbk(character);
    if (platform::GbkToUtf8(gbk) == character) {
      shown += gbk;
    } else {
      // The code point, from the lead byte's bits and six from each following byte.
      std::uint32_t point = static_cast<unsigned char>(character[0]) & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(character[k]) & 0x3F);
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(point));
      shown += code;
      foreign = true;
    }
    i += length;
  }
  return foreign ? shown : std::string();
}

SiteReading LoadSiteFile() {
  const std::string path = platform::JoinPath(platform::RunDirectory(), kSiteFileName);
  SiteReading reading;
  if (const std::string folder = FolderNotInGbk(platform::RunDirectoryUtf8()); !folder.empty()) {
    reading.site = BuiltInSite();
    reading.refusal = "停车管理系统所在文件夹的名称含有中文系统（代码页936）无法表示的字符，" + std::string(kSiteFileName) +
                      "、rez.ini 和记录文件在这里都无法使用：" + folder +
                      "\r\n请把停车管理系统放到名称只含中文、英文或数字的文件夹中。";
    return reading;
  }
  const platform::CappedRead read = platform::ReadRegularFile(path, kLargestSiteFile);
  if (read.outcome == platform::CappedReadOutcome::kRead) {
    reading = ParseSiteText(read.bytes, BuiltInSite(), path);
  } else if (read.outcome != platform::CappedReadOutcome::kMissing) {
    reading.site = BuiltInSite();
    reading.fileFound = true;
    reading.refusal = CappedReadProblem(read, path, kLargestSiteFile);
  } else {
    // No file: the build's values, which must be complete on their own.
    reading = ParseSiteText("", BuiltInSite(), path);
    reading.fileFound = false;
  }
  if (reading.refusal.empty()) UseSite(reading.site);
  return reading;
}

namespace {
Site& SiteInForce() {
  static Site site = BuiltInSite();
  return site;
}
}  // namespace

const Site& CurrentSite() { return SiteInForce(); }

void UseSite(const Site& site) { SiteInForce() = site; }

}  // namespace support
