// The record files' lines into the outbox, and the one delivery thread and the one lookup thread
// of the program.
#include "evaders/booth_feed.h"

#include <cstdio>

#include "evaders/delivery_worker.h"
#include "evaders/outbox.h"
#include "evaders/plate_lookup.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "support/posted_notices.h"
#include "support/site_file.h"

namespace evaders {

std::string FormatSeenAt(const platform::LocalDateTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  return text;
}

EvaderLine LineFor(const records::WrittenLine& written, std::string_view carPark) {
  platform::LocalDateTime seenAt = written.seenAt;
  // A payment's line in the record file carries its day only: the list takes it at midnight, so
  // that --upload-records of the same line finds the row already there.
  if (written.kind == "mobile_payment") seenAt.hour = seenAt.minute = seenAt.second = 0;
  return {std::string(carPark),  std::string(written.kind),   std::string(written.plate),
          FormatSeenAt(seenAt), std::string(written.amount), std::string(written.exitName)};
}

namespace {

void Log(const std::string& gbk) {
  std::fprintf(stderr, "exitwatch: evader list: %s\n", platform::GbkToUtf8(gbk).c_str());
}

}  // namespace

void TellOperator(const std::string& noticeGbk) {
  Log(noticeGbk);
  // A timed notice: the operator can mend none of these, and the booth works on without the list.
  support::PostNotice({kEvaderListNoticeTitle, noticeGbk, 20000, 48});
}

void AppendForDelivery(std::string_view directory, const EvaderLine& line) {
  static bool told = false;  // about the spell of failed appends now running
  if (AppendToOutbox(directory, line)) {
    if (told) Log("the outbox is written again; the lines held back are in it");
    told = false;
    return;
  }
  // No system reason is given: a write the disk cut short leaves none.
  Log("evader_outbox.txt could not be written: " + std::to_string(HeldLineCount(directory)) +
      " line(s) held back until there is room");
  if (told) return;
  told = true;
  TellOperator("待上传总部黑名单的记录未能写入 evader_outbox.txt，磁盘可能已满。"
               "车牌照常写入记录文件，腾出空间后会自动补传。");
}

void FeedOutbox(const records::WrittenLine& written) {
  const support::Site& site = support::CurrentSite();
  if (site.evaderList.empty()) return;
  const std::string directory = platform::RunDirectory();
  AppendForDelivery(directory, LineFor(written, site.carPark));
  // Made once and never destroyed: the program ends without joining it.
  static DeliveryWorker* worker = [&] {
    DeliveryOptions options;
    options.directory = directory;
    options.connectionString = site.evaderList;
    options.log = Log;
    options.notify = TellOperator;
    auto* made = new DeliveryWorker(options);
    made->Start();
    return made;
  }();
  worker->Wake();
}

records::EarlierFeeDueAnswer AskEarlierFeeDue(std::string_view plate, std::string_view today, int waitMs) {
  const support::Site& site = support::CurrentSite();
  if (site.evaderList.empty()) return {};
  // Made once and never destroyed, as the delivery thread.
  static PlateLookup* lookup = [&] {
    auto* made = new PlateLookup({site.evaderList, site.carPark});
    made->Start();
    return made;
  }();
  return lookup->Ask(plate, today, waitMs);
}

}  // namespace evaders
