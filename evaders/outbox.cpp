// The outbox file and its delivered position. Appends and the emptying of a delivered outbox
// share one lock, so that a line appended while the worker empties the file is never lost.
#include "evaders/outbox.h"

#include <charconv>
#include <map>
#include <mutex>

#include "platform/files.h"

namespace evaders {

namespace {

std::mutex& OutboxLock() {
  static std::mutex lock;
  return lock;
}

// Lines that could not be appended, per outbox folder, oldest first (under OutboxLock).
std::map<std::string, std::vector<std::string>, std::less<>>& HeldLines() {
  static std::map<std::string, std::vector<std::string>, std::less<>> held;
  return held;
}

// Appends the held lines of `directory`, then `next` when given; stops at the first that cannot
// be written, holding it and everything after it. Called under OutboxLock.
bool AppendInOrder(std::string_view directory, const std::string* next) {
  std::vector<std::string> lines;
  if (auto found = HeldLines().find(directory); found != HeldLines().end()) {
    lines = std::move(found->second);
    HeldLines().erase(found);
  }
  if (next != nullptr) lines.push_back(*next);
  if (lines.empty()) return true;
  const std::string path = platform::JoinPath(directory, kOutboxFileName);
  std::size_t written = 0;
  if (platform::FileExists(path) || platform::CreateFileWithContent(path, "") || platform::FileExists(path)) {
    if (platform::SharedFile file = platform::OpenSharedExisting(path)) {
      while (written < lines.size() && platform::AppendLineShared(file, lines[written])) ++written;
      platform::CloseShared(file);
    }
  }
  if (written == lines.size()) return true;
  HeldLines().emplace(std::string(directory), std::vector<std::string>(lines.begin() + written, lines.end()));
  return false;
}

// An emptied outbox costs a rewrite; below this size it just keeps its delivered lines.
constexpr std::uint64_t kEmptyOutboxFrom = 64 * 1024;

std::string Field(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::uint64_t ReadPosition(const std::string& path) {
  const std::optional<std::string> text = platform::ReadWholeFile(path);
  std::uint64_t position = 0;
  if (!text || std::from_chars(text->data(), text->data() + text->size(), position).ec != std::errc{}) return 0;
  return position;
}

}  // namespace

std::string FormatOutboxLine(const EvaderLine& line) {
  return Field(line.carPark) + '\t' + Field(line.kind) + '\t' + Field(line.plate) + '\t' + Field(line.seenAt) + '\t' +
         Field(line.amount) + '\t' + Field(line.exitName);
}

std::optional<EvaderLine> ParseOutboxLine(std::string_view text) {
  std::string fields[6];
  std::size_t count = 0;
  for (std::size_t start = 0;; ++count) {
    const std::size_t tab = text.find('\t', start);
    if (count == std::size(fields)) return std::nullopt;
    fields[count] = std::string(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (count != std::size(fields) - 1) return std::nullopt;
  EvaderLine line{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
  // A torn line's fragments never form a car park, a known kind and a whole time.
  if (line.carPark.empty() || line.seenAt.size() != 19 ||
      (line.kind != "fee_due" && line.kind != "no_entry" && line.kind != "mobile_payment")) {
    return std::nullopt;
  }
  return line;
}

bool AppendToOutbox(std::string_view directory, const EvaderLine& line) {
  const std::string text = FormatOutboxLine(line);
  std::lock_guard<std::mutex> hold(OutboxLock());
  return AppendInOrder(directory, &text);
}

bool AppendHeldLines(std::string_view directory) {
  std::lock_guard<std::mutex> hold(OutboxLock());
  return AppendInOrder(directory, nullptr);
}

std::size_t HeldLineCount(std::string_view directory) {
  std::lock_guard<std::mutex> hold(OutboxLock());
  const auto found = HeldLines().find(directory);
  return found == HeldLines().end() ? 0 : found->second.size();
}

std::vector<PendingLine> PendingOutboxLines(std::string_view directory) {
  const std::string path = platform::JoinPath(directory, kOutboxFileName);
  std::optional<std::string> bytes;
  std::uint64_t position = 0;
  {
    std::lock_guard<std::mutex> hold(OutboxLock());
    bytes = platform::ReadWholeFile(path);
    position = ReadPosition(platform::JoinPath(directory, kOutboxPositionFileName));
  }
  std::vector<PendingLine> pending;
  if (!bytes) return pending;
  // A position past the end belongs to an outbox made anew (deleted by hand): send it all.
  if (position > bytes->size()) position = 0;
  for (std::size_t start = position; start < bytes->size();) {
    const std::size_t end = bytes->find('\n', start);
    if (end == std::string::npos) break;  // a line still being written
    std::string_view text(bytes->data() + start, end - start);
    if (text.ends_with('\r')) text.remove_suffix(1);
    pending.push_back({std::string(text), end + 1});
    start = end + 1;
  }
  return pending;
}

bool MarkDelivered(std::string_view directory, std::uint64_t position) {
  const std::string path = platform::JoinPath(directory, kOutboxFileName);
  const std::string positionPath = platform::JoinPath(directory, kOutboxPositionFileName);
  std::lock_guard<std::mutex> hold(OutboxLock());
  if (position >= kEmptyOutboxFrom) {
    const std::optional<std::string> bytes = platform::ReadWholeFile(path);
    // Emptied only when nothing was appended since it was read for delivery. The position goes
    // back to 0 first: a death before the emptying sends the delivered lines once more, which
    // the list takes as rows it has, rather than skipping lines appended after a restart.
    if (bytes && bytes->size() == position && platform::ReplaceFileAtomically(positionPath, "0")) {
      return platform::WriteWholeFile(path, "");
    }
  }
  return platform::ReplaceFileAtomically(positionPath, std::to_string(position));
}

}  // namespace evaders
