// Reading sightings back out of the record files' lines, and sending them in transactions.
#include "evaders/upload_records.h"

#include <cstdio>

#include "platform/booth_log.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "records/record_files.h"
#include "support/site_file.h"

namespace evaders {

namespace {

// This is the most lines one transaction carries; a refused row makes a pass shorter.
constexpr std::size_t kBatchLines = 200;

// "YYYY年MM月DD日" (and " HH时MM分SS秒" when `withTime`) at the start of `text`, as seen_at.
std::optional<std::string> ParseCnTime(std::string_view text, bool withTime) {
  // sscanf needs a terminated string. The first 64 bytes hold the whole time, so a long line is
  // not copied whole.
  const std::string copy(text.substr(0, 64));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  if (withTime) {
    if (std::sscanf(copy.c_str(), "%4d年%2d月%2d日 %2d时%2d分%2d秒%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) {
      return std::nullopt;
    }
  } else if (std::sscanf(copy.c_str(), "%4d年%2d月%2d日%n", &y, &mo, &d, &used) != 3) {
    return std::nullopt;
  }
  char out[32];
  // Without a time, h, mi and s stay 0: 2024年03月08日 becomes 2024-03-08 00:00:00.
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return std::string(out);
}

// The time's length in the line: "YYYY年MM月DD日 HH时MM分SS秒" in GBK.
constexpr std::size_t kCnDateTimeBytes = std::string_view("2024年03月08日 14时05分09秒").size();

// What the technician mends, after the driver's words.
std::string FailureText(ServerFailure failure) {
  switch (failure) {
    case ServerFailure::kLoginRefused: return "（用户名或密码不对，请检查 site.ini 的 evader_list）";
    case ServerFailure::kTableMissing: return "（服务器上还没有运行 evader_list.sql）";
    case ServerFailure::kDriverMissing: return "（未安装 psqlODBC 驱动）";
    case ServerFailure::kUnreachable: return "（连不上数据库服务器）";
    // Other failures add nothing, so the message stands alone.
    default: return "";
  }
}

}  // namespace

std::optional<EvaderLine> ParseRecordLine(std::string_view line, bool feeDueFile, std::string_view carPark) {
  EvaderLine parsed;
  parsed.carPark = carPark;
  // The payment form is only tried in the fee-due file. Elsewhere the line goes on to the sighting
  // form below.
  if (const std::size_t paid = line.find(records::kPaymentWords); feeDueFile && paid != std::string_view::npos) {
    // "B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月08日": the plate written rotated.
    std::string rotated(line.substr(0, paid));
    // An 8-byte prefix has its last two bytes moved to the front: B12345粤 becomes 粤B12345. Any
    // other length is kept as written.
    parsed.plate = rotated.size() == 8 ? rotated.substr(6) + rotated.substr(0, 6) : rotated;
    const std::string_view rest = line.substr(paid + records::kPaymentWords.size());
    const std::size_t yuan = rest.find(records::kPaymentAmountEnd);
    const std::size_t on = rest.rfind(records::kPaymentDateWords);
    // The amount runs to the first kPaymentAmountEnd, and the exit runs from there to the last
    // kPaymentDateWords. A date marker before the amount end gives no line.
    if (yuan == std::string_view::npos || on == std::string_view::npos || on < yuan) return std::nullopt;
    parsed.kind = "mobile_payment";
    parsed.amount = rest.substr(0, yuan);
    const std::size_t exitStart = yuan + records::kPaymentAmountEnd.size();
    parsed.exitName = rest.substr(exitStart, on - exitStart);
    // Payment lines carry only a day, so their seenAt ends in 00:00:00.
    std::optional<std::string> day = ParseCnTime(rest.substr(on + records::kPaymentDateWords.size()), false);
    if (!day) return std::nullopt;
    parsed.seenAt = *day;
    return parsed;
  }
  const std::size_t found = line.find(records::kFoundAtWords);
  if (found == std::string_view::npos) return std::nullopt;
  // The file the line came from decides the kind, not the line itself.
  parsed.kind = feeDueFile ? "fee_due" : "no_entry";
  parsed.plate = line.substr(0, found);
  const std::string_view timeAndRest = line.substr(found + records::kFoundAtWords.size());
  std::optional<std::string> seenAt = ParseCnTime(timeAndRest, true);
  // The size check keeps the substr below from starting past the end, where it would throw.
  if (!seenAt || timeAndRest.size() < kCnDateTimeBytes) return std::nullopt;
  parsed.seenAt = *seenAt;
  const std::string_view rest = timeAndRest.substr(kCnDateTimeBytes);
  std::size_t amountEnd = 0, exitStart = 0;
  // With the repeat words, the amount ends where they begin and the exit follows their end words.
  // Otherwise the last blank splits the amount from the exit.
  if (const std::size_t repeat = rest.find(records::kRepeatWords); repeat != std::string_view::npos) {
    const std::size_t end = rest.find(records::kRepeatEndWords, repeat);
    if (end == std::string_view::npos) return std::nullopt;
    amountEnd = repeat;
    exitStart = end + records::kRepeatEndWords.size();
  } else {
    const std::size_t blank = rest.rfind(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    amountEnd = blank;
    exitStart = blank + 1;
  }
  // No-entry lines keep an empty amount.
  if (feeDueFile) parsed.amount = rest.substr(0, amountEnd);
  parsed.exitName = rest.substr(exitStart);
  return parsed;
}

ServerResult UploadRecords(std::string_view connectionString, std::string_view carPark,
                           const std::vector<std::pair<std::string, bool>>& files, UploadCounts& counts,
                           const std::function<void(const UploadCounts&)>& progress) {
  std::vector<EvaderLine> lines;
  for (const auto& [text, feeDue] : files) {
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      // A last line without '\n' still counts: end becomes text.size(), and start then moves past
      // the end.
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (std::optional<EvaderLine> parsed = ParseRecordLine(line, feeDue, carPark)) lines.push_back(*parsed);
      start = end + 1;
    }
  }
  // This is set before connecting, so the caller can report it even when the connection fails. An
  // empty set of lines still connects.
  counts.lines = lines.size();
  Connection connection;
  if (ServerResult connected = Connect(connection, connectionString); !connected.ok()) return connected;
  // Each pass sends lines [start, end) in one transaction. A row the server refuses ends the
  // transaction: the lines before it are sent again and committed, and the next pass starts
  // right after it.
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = std::min(lines.size(), start + kBatchLines);
    UploadCounts batch;
    ServerResult result;
    for (std::size_t i = start; i < end && result.ok(); ++i) {
      bool added = false;
      result = AddSighting(connection, lines[i], added);
      if (result.failure == ServerFailure::kRowRefused) {
        Rollback(connection);
        ++counts.refused;
        batch = {};
        result = {};
        for (std::size_t k = start; k < i && result.ok(); ++k) {
          result = AddSighting(connection, lines[k], added);
          if (result.ok()) ++(added ? batch.sent : batch.alreadyThere);
        }
        end = i + 1;
        break;
      }
      if (result.ok()) ++(added ? batch.sent : batch.alreadyThere);
    }
    // A failed resend, any failure other than a refusal, or a failed commit ends the whole upload,
    // with this pass rolled back.
    if (result.ok()) result = Commit(connection);
    if (!result.ok()) {
      Rollback(connection);
      Disconnect(connection);
      return result;
    }
    // Sent and already-there counts grow only after a commit, so a rolled-back pass adds only its
    // refusal.
    counts.sent += batch.sent;
    counts.alreadyThere += batch.alreadyThere;
    if (progress) progress(counts);
    start = end;
  }
  Disconnect(connection);
  return {};
}

int RunUploadRecords() {
  // Progress and counts go to the command line; the counts and a stop also go to exitwatch.log,
  // for a run that had no command line to show them (started by a double click).
  auto say = [](const std::string& gbk) { platform::WriteCommandLineOutput(gbk); };
  auto sayAndLog = [&](const std::string& gbk) {
    say(gbk);
    platform::WriteBoothLogGbk("--upload-records: " + gbk);
  };
  const support::SiteReading site = support::LoadSiteFile();
  // A refusal from reading site.ini ends the run with its own words.
  if (!site.refusal.empty()) {
    sayAndLog(site.refusal);
    return 1;
  }
  if (site.site.evaderList.empty()) {
    sayAndLog("site.ini 未填写 evader_list：没有要上传到的黑名单数据库。");
    return 1;
  }
  std::vector<std::pair<std::string, bool>> files;
  // The fee-due file is read first, then the no-entry file. A file that cannot be read is skipped,
  // and the bool tells ParseRecordLine which file the text came from.
  for (records::RecordFile file : {records::RecordFile::kFeeDue, records::RecordFile::kNoEntry}) {
    if (std::optional<std::string> text = platform::ReadWholeFile(records::RecordFilePath(file))) {
      files.emplace_back(std::move(*text), file == records::RecordFile::kFeeDue);
    }
  }
  UploadCounts counts;
  const ServerResult result =
      UploadRecords(site.site.evaderList, site.site.carPark, files, counts, [&](const UploadCounts& now) {
        // counts.lines is already set by the first progress call, because UploadRecords fills it
        // before connecting. The figure shown includes refused lines.
        say(std::to_string(now.sent + now.alreadyThere + now.refused) + " / " + std::to_string(counts.lines));
      });
  // The counts are shown and logged even after an interrupted upload, followed by the reason.
  sayAndLog("记录文件中的车牌记录 " + std::to_string(counts.lines) + " 条：新上传 " + std::to_string(counts.sent) +
            " 条，已在名单中 " + std::to_string(counts.alreadyThere) + " 条，被拒绝 " + std::to_string(counts.refused) +
            " 条。");
  if (!result.ok()) {
    sayAndLog("上传中断：" + result.message + FailureText(result.failure));
    return 1;
  }
  return 0;
}

}  // namespace evaders
