// The record files' lines into the outbox, and the one delivery thread and the one lookup thread
// of the program.
#include "evaders/booth_feed.h"

#include <cstdio>

#include "evaders/delivery_worker.h"
#include "evaders/outbox.h"
#include "evaders/plate_lookup.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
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

void FeedOutbox(const records::WrittenLine& written) {
  const support::Site& site = support::CurrentSite();
  if (site.evaderList.empty()) return;
  const std::string directory = platform::RunDirectory();
  if (!AppendToOutbox(directory, LineFor(written, site.carPark))) {
    std::fprintf(stderr, "exitwatch: evader list: the outbox could not be written; --upload-records sends the line\n");
  }
  // Made once and never destroyed: the program ends without joining it.
  static DeliveryWorker* worker = [&] {
    DeliveryOptions options;
    options.directory = directory;
    options.connectionString = site.evaderList;
    auto toLog = [](const std::string& gbk) {
      std::fprintf(stderr, "exitwatch: evader list: %s\n", platform::GbkToUtf8(gbk).c_str());
    };
    options.log = toLog;
    options.notify = toLog;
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
