// The two hidden record files of plates the gate did not release.
#include "records/record_files.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "records/date_forms.h"
#include "records/text_operations.h"

namespace records {
namespace {

// The open record file, if any. Only one operation runs at a time (they never dispatch events
// between opening and closing), and each empties the slot before it returns.
platform::SharedFile gRecordHandleSlot;

struct RecordLayout {
  const char* name;
  const char* header;
  const char* separatorBefore;  // the day separator is these + CnDate + separatorAfter
  const char* separatorAfter;
};

const RecordLayout& LayoutOf(RecordFile file) {
  static const RecordLayout kFeeDue{
      "应收费车牌信息.txt",
      "翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
      "以下是应收费车牌信息，系统已自动记录，请确认是否已收费！！\r\n",
      "===================",    // 19
      "=====================",  // 21
  };
  static const RecordLayout kNoEntry{
      "无入场记录车牌信息.txt",
      "翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
      "以下是停车场无入场记录车牌信息，重复出现次数过多则表示有可能存在恶意逃费，请重视！！\r\n",
      "==============",    // 14
      "================",  // 16
  };
  return file == RecordFile::kFeeDue ? kFeeDue : kNoEntry;
}

}  // namespace

const std::string_view kFoundAtWords = "发现时间：";
const std::string_view kRepeatWords = "重复出现";
const std::string_view kRepeatEndWords = "次。 ";
const std::string_view kPaymentWords = "移动支付已收费:";
const std::string_view kPaymentAmountEnd = "元 ";
const std::string_view kPaymentDateWords = " 收费时间";

namespace {

// The end of a record file that holds a busy day's lines and more.
constexpr std::size_t kRecentBytes = 64 * 1024;

// The text of the open record file. Kept between operations: a record file grows to megabytes
// over the years, and reading it into fresh memory each time costs more than searching it.
std::string gRecordText;

// One operation's use of a record file: opened into the slot and read whole on construction,
// closed on destruction.
class OpenRecord {
 public:
  explicit OpenRecord(RecordFile file) : text_(gRecordText) {
    CloseRecordHandleSlot();
    text_.clear();
    gRecordHandleSlot = platform::OpenSharedExisting(RecordFilePath(file));
    readable_ = gRecordHandleSlot && platform::ReadAllShared(gRecordHandleSlot, text_);
  }
  ~OpenRecord() { CloseRecordHandleSlot(); }
  OpenRecord(const OpenRecord&) = delete;
  OpenRecord& operator=(const OpenRecord&) = delete;

  bool readable() const { return readable_; }
  const std::string& text() const { return text_; }

  // One write of the line's bytes and its line end, so no reader ever sees half a line end.
  bool AppendLine(const std::string& line) { return platform::AppendLineShared(gRecordHandleSlot, line); }

 private:
  bool readable_ = false;
  std::string& text_;
};

// Whether the bytes of `part` occur anywhere in `text`, as ContainsText tells, but looked for
// from the end. A record file only grows and today's lines are its last ones, so the texts
// these operations look for (a plate that stands at the exit now, today's date, a line of
// today) are found within the last few lines when they are there at all; only an absent text
// costs the pass over the whole file that a search from the start would make every time.
LineWrittenListener gLineWrittenListener = nullptr;

void TellListener(const WrittenLine& line) {
  if (gLineWrittenListener != nullptr) gLineWrittenListener(line);
}

const char* KindOf(RecordFile file) { return file == RecordFile::kFeeDue ? "fee_due" : "no_entry"; }

bool ContainsFromEnd(std::string_view text, std::string_view part) {
  if (text.empty() || part.empty()) return false;
  const std::boyer_moore_horspool_searcher searcher(part.rbegin(), part.rend());
  return std::search(text.rbegin(), text.rend(), searcher) != text.rend();
}

AppendResult AppendIfAbsent(OpenRecord& record, bool needed, std::string line) {
  if (!needed) return AppendResult::kNothingToDo;
  return record.AppendLine(line) ? AppendResult::kAppended : AppendResult::kFailed;
}

}  // namespace

std::string RecordFileName(RecordFile file) { return LayoutOf(file).name; }

std::string RecordFileHeader(RecordFile file) { return LayoutOf(file).header; }

std::string RecordFilePath(RecordFile file) {
  return platform::JoinPath(platform::RunDirectory(), LayoutOf(file).name);
}

void PrepareRecordFile(RecordFile file) {
  const std::string path = RecordFilePath(file);
  // The file appears with its whole header or not at all: a header cut short by a full disk or
  // a crash would sit at the top of the file for good. A file that could not be made stays
  // missing, and the next preparation tries again.
  if (!platform::FileExists(path) && platform::CreateFileWithContent(path, LayoutOf(file).header)) {
    platform::SetFileAttributeBits(path, kRecordAttributesCreated);
  }
  platform::SetFileAttributeBits(path, kRecordAttributesInUse);
}

AppendResult EnsureDaySeparator(RecordFile file) {
  OpenRecord record(file);
  if (!record.readable()) return AppendResult::kFailed;
  const std::string date = FormatCnDate(platform::LocalNow());
  const RecordLayout& layout = LayoutOf(file);
  return AppendIfAbsent(record, !ContainsFromEnd(record.text(), date),
                        layout.separatorBefore + date + layout.separatorAfter);
}

SightingOutcome RecordSighting(RecordFile file, const Sighting& sighting) {
  OpenRecord record(file);
  if (!record.readable()) return {SightingOutcome::kNotWritten, 0};

  const platform::LocalDateTime now = platform::LocalNow();
  const std::string plate(sighting.plate);
  std::string line = plate;
  line += kFoundAtWords;
  line += FormatCnDateTime(now, platform::UserPrefers24HourClock());
  if (file == RecordFile::kFeeDue) line += sighting.amountText;

  // Today's lines are the file's last ones: a plate seen today is found among them without a
  // pass over the years before. Any other answer takes one pass over the whole text. (An empty
  // plate is never found, so it is always a first sighting.)
  const std::string& text = record.text();
  const std::string seenToday = plate + std::string(kFoundAtWords) + FormatCnDate(now);
  const std::string_view recent = std::string_view(text).substr(text.size() - std::min(text.size(), kRecentBytes));
  if (!plate.empty() && ContainsFromEnd(recent, seenToday)) return {SightingOutcome::kSeenToday, 0};
  const PartSurvey survey = SurveyPart(text, plate, seenToday.substr(plate.size()));
  if (!survey.found) {
    line += ' ';
    line += sighting.exitName;
    if (!record.AppendLine(line)) return {SightingOutcome::kNotWritten, 0};
    TellListener({KindOf(file), sighting.plate, now, file == RecordFile::kFeeDue ? sighting.amountText : "",
                  sighting.exitName});
    return {SightingOutcome::kFirstSighting, 0};
  }
  if (survey.foundContinued) return {SightingOutcome::kSeenToday, 0};
  // The plate's bytes are in the file, so it occurs at least once even when every occurrence
  // straddles two characters and the character-aligned count misses it.
  const int count = std::max(1, survey.count);
  line += kRepeatWords;
  line += std::to_string(count);
  line += kRepeatEndWords;
  line += sighting.exitName;
  if (!record.AppendLine(line)) return {SightingOutcome::kNotWritten, 0};
  TellListener({KindOf(file), sighting.plate, now, file == RecordFile::kFeeDue ? sighting.amountText : "",
                sighting.exitName});
  return {SightingOutcome::kRepeatSighting, count};
}

AppendResult RecordMobilePayment(const MobilePayment& payment) {
  if (!payment.eventIsToday) return AppendResult::kNothingToDo;
  OpenRecord record(RecordFile::kFeeDue);
  if (!record.readable()) return AppendResult::kFailed;
  std::string line = RotatedPlate(payment.plate);
  line += kPaymentWords;
  line += payment.amount;
  line += kPaymentAmountEnd;
  line += payment.exitName;
  line += kPaymentDateWords;
  const platform::LocalDateTime now = platform::LocalNow();
  line += FormatCnDate(now);
  const bool absent = !ContainsFromEnd(record.text(), line);
  const AppendResult result = AppendIfAbsent(record, absent, std::move(line));
  if (result == AppendResult::kAppended) {
    TellListener({"mobile_payment", payment.plate, now, payment.amount, payment.exitName});
  }
  return result;
}

std::string RotatedPlate(std::string_view plate) {
  const std::string_view tail = plate.size() > 6 ? plate.substr(plate.size() - 6) : plate;
  return std::string(tail) + std::string(plate.substr(0, 2));
}

void SetLineWrittenListener(LineWrittenListener listener) { gLineWrittenListener = listener; }

void CloseRecordHandleSlot() { platform::CloseShared(gRecordHandleSlot); }

bool RecordHandleSlotHolds() { return static_cast<bool>(gRecordHandleSlot); }

}  // namespace records
