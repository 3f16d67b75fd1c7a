// The fee-due, no-entry and no-plate cases, the automatic release and the no-plate count.
#include "monitor/lane_cases.h"

#include <string>

#include "design/main_window_design.h"
#include "design/menu_items.h"
#include "monitor/window_sequences.h"
#include "page/page_driver.h"
#include "platform/booth_log.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "records/date_forms.h"
#include "records/earlier_fee_due.h"
#include "records/record_files.h"
#include "records/text_operations.h"

namespace monitor {

namespace {

constexpr int kNoticeMs = 3000;
constexpr int kInformation = 64;
constexpr int kReleaseStepMs = 500;
// Above this the limit field holds the alert back (its meaning is the vendor's).
constexpr long kLimitForAlert = 600;

constexpr const char* kEventTitle = "发现不开闸事件！";
constexpr const char* kNotRecordedNote = "车牌信息未能记录";
constexpr const char* kReleaseByHand = "请手动放行车辆！";
constexpr const char* kEarlierFeeDueTitle = "发现曾欠费车辆";

int gNoPlateAutoCount = 0;

// Releases begun at each lane, and whether one is under way there. A case that waited (a
// notice, a release step) may find that a tick nested in its wait has released the vehicle and
// told the operator; releasing again would act on whatever the lane shows by then.
struct LaneReleases {
  unsigned begun = 0;
  bool underWay = false;
};
LaneReleases gReleases[2];

LaneReleases& ReleasesAt(const ExitLane& lane) {
  return gReleases[lane.freeExitButton == kEastZoneExit.freeExitButton ? 1 : 0];
}

// Whether another case has taken up the lane's release since `begunBefore` was read, or is in
// the middle of one now.
bool ReleasedByAnother(const ExitLane& lane, unsigned begunBefore) {
  const LaneReleases& releases = ReleasesAt(lane);
  return releases.begun != begunBefore || releases.underWay;
}

struct ReleaseUnderWay {
  explicit ReleaseUnderWay(LaneReleases& releases) : releases_(releases) {
    ++releases_.begun;
    releases_.underWay = true;
  }
  ~ReleaseUnderWay() { releases_.underWay = false; }  // however it ends (the sim unwinds waits)
  ReleaseUnderWay(const ReleaseUnderWay&) = delete;
  ReleaseUnderWay& operator=(const ReleaseUnderWay&) = delete;
  LaneReleases& releases_;
};

bool AutomaticHandlingOn() {
  return platform::MenuCaption(design::kCommandAutomaticHandling) == design::kAutomaticHandlingOn;
}

std::string ReadField(page::PageDriver& driver, std::string_view field) { return driver.ReadDivText(field, 0); }

// The exit time field dates the event: its first 10 bytes against today's "2024-03-08".
bool EventIsToday(page::PageDriver& driver, const ExitLane& lane) {
  return std::string_view(ReadField(driver, lane.exitTimeField)).substr(0, 10) == records::DashedDate();
}

void Notify(const std::string& text) { platform::ShowTimedNotice(kEventTitle, text, kNoticeMs, kInformation); }

// Writes a sighting unless there is no plate to write: an empty plate field is a page that did
// not show one, and recording it would add a line naming nobody at every tick while the vehicle
// stands. True when a line was written or the plate already has one of today.
bool RecordPlate(records::RecordFile file, const std::string& plate, const std::string& amountText,
                 const ExitLane& lane, int& repeatCount) {
  repeatCount = 0;
  if (plate.empty()) return false;
  records::SightingOutcome outcome = records::RecordSighting(file, {plate, amountText, ExitName(lane)});
  if (outcome.kind == records::SightingOutcome::kRepeatSighting) repeatCount = outcome.count;
  return outcome.kind != records::SightingOutcome::kNotWritten;
}

void RestoreFromMinimisedOnly() {
  // A minimised window is first brought back; the vehicle is recorded by the next tick, which
  // finds the window shown (usually the one nested in this case's pause).
  platform::ShowMainWindow();
  platform::SetPlacement(platform::Placement::kNormal);
  LiftAboveOthers();
}

// Asks the chain's evader list whether `plate` was recorded fee-due elsewhere on an earlier day,
// and tells the operator when it was. The tick waits for the answer no longer than the bound: an
// answer that comes later (or none) is only logged.
void TellEarlierFeeDue(const std::string& plate) {
  const records::EarlierFeeDueLookup lookup = records::CurrentEarlierFeeDueLookup();
  if (lookup == nullptr || plate.empty()) return;
  const std::uint64_t askedAt = platform::MonotonicMilliseconds();
  records::EarlierFeeDueAnswer answer = lookup(plate, records::DashedDate(), records::kEarlierFeeDueWaitMs);
  const std::uint64_t waited = platform::MonotonicMilliseconds() - askedAt;
  if (answer.kind == records::EarlierFeeDueAnswer::kAnswered && waited > records::kEarlierFeeDueWaitMs) {
    answer = {records::EarlierFeeDueAnswer::kNoAnswer, {}, "the answer came after " + std::to_string(waited) + " ms"};
  }
  if (answer.kind == records::EarlierFeeDueAnswer::kNoAnswer) {
    platform::WriteBoothLogGbk("evader list: no answer within " + std::to_string(records::kEarlierFeeDueWaitMs) +
                               " ms about " + plate + ": " + answer.whyNot);
  }
  if (answer.kind != records::EarlierFeeDueAnswer::kAnswered || answer.sightings.empty()) return;
  platform::ShowTimedNotice(kEarlierFeeDueTitle, records::EarlierFeeDueNoticeText(answer.sightings), kNoticeMs,
                            kInformation);
}

void AlertFeeDue(page::PageDriver& driver, const ExitLane& lane) {
  RaiseForEvent();
  int repeatCount = 0;
  const std::string plate = ReadField(driver, lane.plateField);
  bool recorded = RecordPlate(records::RecordFile::kFeeDue, plate, ReadField(driver, lane.amountField), lane,
                              repeatCount);
  // The notices read the plate and amount afresh: they show what the page shows as they open.
  if (repeatCount > 0) {
    platform::ShowTimedNotice("发现重复应收费车辆",
                              "发现重复应收费车辆，车牌号：" + ReadField(driver, lane.plateField) +
                                  ReadField(driver, lane.amountField) + "，请注意是否恶意逃费！",
                              kNoticeMs, kInformation);
  }
  std::string text = "发现疑似应收费车辆！车牌号：" + ReadField(driver, lane.plateField) + "\r\n\r\n" +
                     ReadField(driver, lane.amountField) + "\r\n\r\n";
  text += recorded ? "系统已自动记录，请确认并处理！" : std::string(kNotRecordedNote) + "，请确认并处理！";
  Notify(text);
  TellEarlierFeeDue(plate);
}

}  // namespace

void HandleFeeDue(page::PageDriver& driver, const ExitLane& lane) {
  records::PrepareRecordFile(records::RecordFile::kFeeDue);
  if (EventIsToday(driver, lane)) records::EnsureDaySeparator(records::RecordFile::kFeeDue);
  std::string limitText = ReadField(driver, lane.limitField);
  std::string tableText = driver.ReadTableText(lane.paymentTable);
  std::string plate = ReadField(driver, lane.plateField);
  std::string amount = records::TextBetween(ReadField(driver, lane.amountField), "应收:", "元");
  std::string paymentKey = plate + "移动支付:" + amount + "元";

  // Without a plate the key would match any vehicle's payment of the same amount, so a vehicle
  // whose plate the page does not show is never taken as paid.
  if (!plate.empty() && records::ContainsText(tableText, paymentKey)) {
    std::string paidPlate = ReadField(driver, lane.plateField);
    std::string paidAmount = records::TextBetween(ReadField(driver, lane.amountField), "应收:", "元");
    records::RecordMobilePayment({paidPlate, paidAmount, ExitName(lane), EventIsToday(driver, lane)});
  } else if (LimitValue(limitText) > kLimitForAlert) {
    // Held back by the limit: no alert, only the pause.
  } else if (platform::GetPlacement() == platform::Placement::kMinimised) {
    RestoreFromMinimisedOnly();
  } else {
    AlertFeeDue(driver, lane);
  }
  EventPause();
}

bool AutoRelease(page::PageDriver& driver, const ExitLane& lane, const ReleaseOption& option) {
  const ReleaseUnderWay underWay(ReleasesAt(lane));
  if (!driver.ClickButton(lane.freeExitButton, 0)) return false;
  platform::DelayWithMessages(kReleaseStepMs);
  if (!driver.CheckOption(option.identifier, option.skip, option.fireMouseDown)) return false;
  platform::DelayWithMessages(kReleaseStepMs);
  return driver.ClickLink("free_inputOK", 0, false);
}

void HandleNoEntry(page::PageDriver& driver, const ExitLane& lane) {
  const unsigned releasesBefore = ReleasesAt(lane).begun;
  RestoreIfMinimised();
  RaiseForEvent();
  records::PrepareRecordFile(records::RecordFile::kNoEntry);
  records::EnsureDaySeparator(records::RecordFile::kNoEntry);
  int repeatCount = 0;
  bool recorded = RecordPlate(records::RecordFile::kNoEntry, ReadField(driver, lane.plateField), "", lane,
                              repeatCount);
  if (repeatCount > 0) {
    platform::ShowTimedNotice("发现重复无入场记录车辆",
                              "发现重复无入场记录车辆，车牌号：" + ReadField(driver, lane.plateField) +
                                  "，请注意是否恶意逃费！！",
                              kNoticeMs, kInformation);
  }

  const std::string heading = "发现无入场记录车辆！\r\n\r\n";
  if (!AutomaticHandlingOn()) {
    Notify(heading + (recorded ? "系统已自动记录车牌信息，请确认并尽快处理！"
                               : std::string(kNotRecordedNote) + "，请确认并尽快处理！"));
    return;
  }
  // A tick nested in the repeat notice released this vehicle and told the operator.
  if (ReleasedByAnother(lane, releasesBefore)) return;
  if (AutoRelease(driver, lane, kNoEntryRelease)) {
    Notify(heading + (recorded ? "系统已自动处理并记录车牌信息！" : "系统已自动处理，" + std::string(kNotRecordedNote) + "！"));
    EventPause();
    return;
  }
  // The page lacked the free-exit controls: the vehicle still stands at a closed gate. Like a
  // case without automatic handling, no pause hides the window from the operator.
  Notify(heading + (recorded ? "系统已自动记录车牌信息，但自动放行失败，" : "自动放行失败，" + std::string(kNotRecordedNote) + "，") +
         kReleaseByHand);
}

void HandleNoPlate(page::PageDriver& driver, const ExitLane& lane) {
  const unsigned releasesBefore = ReleasesAt(lane).begun;
  RestoreIfMinimised();
  RaiseForEvent();
  const std::string heading = "发现车牌无法识别车辆！\r\n\r\n";
  if (!AutomaticHandlingOn()) {
    Notify(heading + "请确认并处理！");
    return;
  }
  if (ReleasedByAnother(lane, releasesBefore)) return;
  if (AutoRelease(driver, lane, kNoPlateRelease)) {
    ++gNoPlateAutoCount;
    platform::SetMainWindowTitle("软件启动后已自动处理无牌车事件" + std::to_string(gNoPlateAutoCount) +
                                 "次，其他事件请通过菜单查看。" + design::kMainWindowTitle);
    Notify(heading + "系统已自动处理！");
    EventPause();
    return;
  }
  Notify(heading + "自动放行失败，" + kReleaseByHand);
}

bool ReleaseInProgress() { return gReleases[0].underWay || gReleases[1].underWay; }

int NoPlateAutoCount() { return gNoPlateAutoCount; }
void ResetNoPlateAutoCount() { gNoPlateAutoCount = 0; }

}  // namespace monitor
