// exitwatch.log: the event lines with their time, the file rotated at its limit.
#include "platform/booth_log.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

// A backend's diagnostic line about a failed file operation of the log itself must not come
// back here.
bool gWriting = false;

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += " / ";
    } else {
      line += text[i];
    }
  }
  return line;
}

std::string Stamp() {
  const LocalDateTime now = LocalNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  return stamp;
}

// exitwatch.log becomes exitwatch.log.1 (whole, or not at all) and starts again empty.
bool Rotate(const std::string& path, const std::string& olderPath) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  return bytes && ReplaceFileAtomically(olderPath, *bytes) && WriteWholeFile(path, "");
}

}  // namespace

bool WriteBoothLog(std::string_view utf8Line) {
  if (gWriting) return false;
  gWriting = true;
  const std::string directory = RunDirectory();
  const std::string path = JoinPath(directory, kBoothLogName);
  const std::string line = Stamp() + OneLine(utf8Line);
  const std::optional<std::uint64_t> size = FileSize(path);
  const bool ready = size.has_value() || CreateFileWithContent(path, "") || FileExists(path);
  // A rotation that fails keeps the line in the longer file rather than losing it.
  if (ready && size && *size > 0 && *size + line.size() + 2 > kBoothLogLimit) {
    Rotate(path, JoinPath(directory, kOlderBoothLogName));
  }
  bool written = false;
  if (ready) {
    SharedFile file = OpenSharedExisting(path);
    written = file && AppendLineShared(file, line);
    CloseShared(file);
  }
  gWriting = false;
  return written;
}

bool WriteBoothLogGbk(std::string_view gbkLine) { return WriteBoothLog(GbkToUtf8(gbkLine)); }

}  // namespace platform
