// The two hidden record files of plates the gate did not release: headers, day separators,
// sighting lines with repeat counts, and mobile-payment lines.
//
// Both files live in the run directory and only grow. Each line is appended with one write of
// its GBK bytes followed by "\r\n", whole or not at all (a disk that fills in the middle of it
// gets it taken back); after the part-line of a writer that died, it starts on a line of its
// own. Every operation opens the existing file for shared reading and writing (never creating
// or truncating it), keeps the handle in the process-wide record handle slot, and closes it
// before it returns.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace records {

enum class RecordFile {
  kFeeDue,   // 应收费车牌信息.txt: vehicles that owe a fee, and mobile payments
  kNoEntry,  // 无入场记录车牌信息.txt: vehicles without an entry record
};

// The file's name and its full path in the run directory (formed anew at every call).
std::string RecordFileName(RecordFile file);
std::string RecordFilePath(RecordFile file);
// The whole content of a new record file: two lines naming the system and what the file holds.
std::string RecordFileHeader(RecordFile file);

// The attribute values the record files carry: hidden right after creation, hidden + archive
// (which clears read-only) before the monitor uses a file, read-only + hidden while the operator
// views one.
inline constexpr unsigned kRecordAttributesCreated = 2;
inline constexpr unsigned kRecordAttributesInUse = 34;
inline constexpr unsigned kRecordAttributesViewing = 3;

// Makes sure the file exists with its header (created hidden), then marks it hidden + archive.
// A new file appears with its whole header or not at all; one that cannot be made whole (no
// room, no rights) stays missing, and the next preparation tries again.
void PrepareRecordFile(RecordFile file);

enum class AppendResult {
  kAppended,     // the line was written
  kNothingToDo,  // the file already had what the line would record (or it was not wanted)
  kFailed,       // the file could not be opened, read or written; it is unchanged
};

// Appends the file's day separator when today's date (CnDate) occurs nowhere in the file; a
// sighting or payment line of today counts as well as a separator.
AppendResult EnsureDaySeparator(RecordFile file);

struct Sighting {
  std::string_view plate;       // as read off the page, may be empty
  std::string_view amountText;  // "应收:5元"; used for the fee-due file only
  std::string_view exitName;    // "南门出口" or "东区出口"
};

struct SightingOutcome {
  enum Kind {
    kFirstSighting,   // the plate was not in the file: a first-sighting line was written
    kRepeatSighting,  // seen on an earlier day: a repeat line carrying `count` was written
    kSeenToday,       // already has a line of today (at either lane): nothing written
    kNotWritten,      // the file could not be opened, read or written: nothing written
  };
  Kind kind = kNotWritten;
  int count = 0;  // for kRepeatSighting: how often the plate occurred in the file before
};

// Records one sighting of a plate; at most one line per plate, file and day.
SightingOutcome RecordSighting(RecordFile file, const Sighting& sighting);

struct MobilePayment {
  std::string_view plate;
  std::string_view amount;  // the number between "应收:" and "元", e.g. "5"
  std::string_view exitName;
  bool eventIsToday = false;  // only today's payments are written
};

// Appends the mobile-payment line to the fee-due file, once per plate, amount, lane and day.
// The plate is written rotated, so such lines never count as sightings of the plate.
AppendResult RecordMobilePayment(const MobilePayment& payment);

// The plate as mobile-payment lines carry it: its last 6 bytes, then its first 2 bytes
// (粤B12345 -> B12345粤); a plate shorter than 6 bytes is taken whole.
std::string RotatedPlate(std::string_view plate);

// The fixed words that part a record line (GBK), for the writer here and for readers of the
// lines (--upload-records):
//   "<plate>发现时间：<date and time><amount>[重复出现<n>次。 ]<exit>"
//   "<plate rotated>移动支付已收费:<amount>元 <exit> 收费时间<date>"
extern const std::string_view kFoundAtWords;       // 发现时间：
extern const std::string_view kRepeatWords;        // 重复出现
extern const std::string_view kRepeatEndWords;     // 次。 (with the blank after it)
extern const std::string_view kPaymentWords;       // 移动支付已收费:
extern const std::string_view kPaymentAmountEnd;   // 元 (with the blank after it)
extern const std::string_view kPaymentDateWords;   // 收费时间 (with the blank before it)

// A line a record file took, as the chain's evader list receives it: `kind` is "fee_due",
// "no_entry" or "mobile_payment"; `amount` is the fee-due line's amount text or the payment's
// amount. Only lines actually written are passed on.
struct WrittenLine {
  std::string_view kind;
  std::string_view plate;
  platform::LocalDateTime seenAt;
  std::string_view amount;
  std::string_view exitName;
};
// Called on the thread that wrote the line, right after the write. None by default; the program
// sets one when the evader list is in use. It must not write the record files.
using LineWrittenListener = void (*)(const WrittenLine& line);
void SetLineWrittenListener(LineWrittenListener listener);

// Closes whatever record file the process-wide slot holds, so that the files can be deleted.
// Does nothing when it holds none (the usual case: every operation closes before returning).
void CloseRecordHandleSlot();
// Whether the slot holds an open record file.
bool RecordHandleSlotHolds();

}  // namespace records
