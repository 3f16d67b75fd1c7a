// Long runs of the monitor on the simulated desktop: a vehicle that stays at the exit for eight
// hours (a fee due, a release the page does not carry out, a page without the release controls),
// an hour of the vendor's error page in place of the exit page, eight hours of a vendor that
// ends the session every hour, and days of traffic with a booth's faults at random times. The
// program's heap is
// counted by a replacement of the global allocator, so this is a binary of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "monitor/blind_watch.h"
#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"
#include "monitor/monitor_tick.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_page.h"
#include "page/vendor_site_test.h"
#include "settings/settings_file.h"
#include "support/os_name.h"

// ---- Live heap blocks and bytes: every allocation carries its size in front of it ----

namespace {

std::atomic<std::int64_t> gLiveBlocks{0};
std::atomic<std::int64_t> gLiveBytes{0};
constexpr std::size_t kSizeHeader = alignof(std::max_align_t);

void* CountedAllocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kSizeHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  gLiveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  return block + kSizeHeader;
}

void CountedFree(void* pointer) noexcept {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kSizeHeader;
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  gLiveBytes.fetch_sub(static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* pointer) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { CountedFree(pointer); }

namespace {

using namespace monitor_test;
using exit_page_fixture::Lane;
using exit_page_fixture::Page;

constexpr std::uint64_t kHour = 3'600'000;
constexpr int kHours = 8;

std::string PageWithSouth(const Lane& south, bool freeExitControls = true) {
  Page page;
  page.south = south;
  page.freeExitControls = freeExitControls;
  return exit_page_fixture::ExitPageHtml(page);
}

// What one hour of the run looked like, read at the first moment after the hour's mark (and a
// fixed offset into the 10-second tick cycle) when no notice is up.
struct HourFigures {
  std::uint64_t at = 0;
  std::size_t notices = 0;
  int mostNoticesUp = 0;  // notices up at the same moment
  std::int64_t liveBlocks = 0;
  std::int64_t liveBytes = 0;
};

int MostOverlapping(const std::vector<sim::Notice>& notices) {
  int most = 0;
  for (const auto& notice : notices) {
    int up = 0;
    for (const auto& other : notices) {
      if (other.openedAt <= notice.openedAt && notice.openedAt < other.closedAt) ++up;
    }
    most = std::max(most, up);
  }
  return most;
}

// Samples every hour from `firstHour` on: the hour's notices, then the logs are dropped and the
// heap counted without them.
void SampleEveryHour(std::vector<HourFigures>& hours, std::uint64_t from) {
  sim::At(from, [&hours] {
    const std::vector<sim::Notice> notices = sim::Notices();
    if (!sim::ForgetHistory()) {
      // A notice is up; the same offset of the next tick cycle.
      SampleEveryHour(hours, sim::NowMs() + 10'000);
      return;
    }
    HourFigures figures;
    figures.at = sim::NowMs();
    figures.notices = notices.size();
    figures.mostNoticesUp = MostOverlapping(notices);
    figures.liveBlocks = gLiveBlocks.load();
    figures.liveBytes = gLiveBytes.load();
    hours.push_back(figures);
    const std::uint64_t nextHour = (figures.at / kHour + 1) * kHour + 5'000;
    SampleEveryHour(hours, nextHour);
  });
}

// Keeps the deepest monitor tick nesting seen in `deepest`, sampled every 500 ms from `from` on.
void SampleTickDepth(int& deepest, std::uint64_t from) {
  sim::At(from, [&deepest] {
    deepest = std::max(deepest, monitor::ActiveTickDepth());
    SampleTickDepth(deepest, sim::NowMs() + 500);
  });
}

struct StayingVehicle {
  const char* name;
  std::string exitPage;
  bool releaseReturnsToTheSamePage;  // the choice page shows the exit page with the vehicle again
  std::size_t noticesPerHour;        // from the cycle the nesting bound gives
  int deepestTicks;
};

class LongRun : public ::testing::Test {
 protected:
  void SetUp() override { monitor_scene::Reset(); }
};

TEST_F(LongRun, AVehicleStayingEightHoursKeepsNestingNoticesAndMemoryBounded) {
  static_assert(monitor::kMaxNestedTicks == 3);
  const StayingVehicle cases[] = {
      // Ticks at 0, 10 and 20 s of every 40 s tell the operator; the fourth finds the bound.
      {"fee due", PageWithSouth(exit_page_fixture::FeeDueLane()), false, 270, monitor::kMaxNestedTicks},
      // The release is clicked and confirmed every cycle, the page keeps the vehicle.
      {"no entry, release not carried out", PageWithSouth(exit_page_fixture::NoEntryLane()), true, 270,
       monitor::kMaxNestedTicks},
      // No release controls: the operator is asked at every tick, with no pause between.
      {"no entry, page without release controls", PageWithSouth(exit_page_fixture::NoEntryLane(), false), true, 360, 1},
  };
  for (const StayingVehicle& c : cases) {
    SCOPED_TRACE(c.name);
    monitor_scene::Reset();
    if (c.releaseReturnsToTheSamePage) sim::ServePage(monitor_scene::ChoicePageAddress(), c.exitPage);
    int deepestTicks = 0;
    SampleTickDepth(deepestTicks, 0);
    std::vector<HourFigures> hours;
    SampleEveryHour(hours, kHour + 5'000);

    EXPECT_EQ(monitor_scene::Run({.exitPage = c.exitPage}, kHours * kHour + 60'000), sim::kStillRunning);

    ASSERT_EQ(hours.size(), static_cast<std::size_t>(kHours));
    EXPECT_EQ(deepestTicks, c.deepestTicks);
    EXPECT_LE(sim::MaxWaitDepth(), 2 * monitor::kMaxNestedTicks + 2);
    // Every hour after the first is like the second: the same notices, never more than one
    // per nested tick up at once, and the same heap.
    for (std::size_t h = 1; h < hours.size(); ++h) {
      SCOPED_TRACE("hour " + std::to_string(h + 1));
      EXPECT_EQ(hours[h].at % kHour, hours[1].at % kHour);
      EXPECT_EQ(hours[h].notices, c.noticesPerHour);
      EXPECT_LE(hours[h].mostNoticesUp, monitor::kMaxNestedTicks);
      EXPECT_LE(hours[h].liveBlocks - hours[1].liveBlocks, 16);
      EXPECT_LE(hours[h].liveBytes - hours[1].liveBytes, 4096);
    }
    // One line for the whole stay: the plate is known from today after the first sighting.
    const std::string file = FileBytes(c.releaseReturnsToTheSamePage ? kNoEntryPath : kFeeDuePath);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 4) << file;
    std::printf("[ figures  ] %s: %d h, deepest ticks %d, deepest waits %d, notices per hour %zu, heap at hour 2 "
                "%lld blocks / %lld bytes, at hour %d %lld blocks / %lld bytes\n",
                c.name, kHours, deepestTicks, sim::MaxWaitDepth(), hours[1].notices,
                static_cast<long long>(hours[1].liveBlocks), static_cast<long long>(hours[1].liveBytes), kHours,
                static_cast<long long>(hours.back().liveBlocks), static_cast<long long>(hours.back().liveBytes));
  }
}

using exit_page_fixture::ServerErrorPage;

TEST_F(LongRun, AnHourOfTheVendorsErrorPageRecordsNothingAndMonitoringResumes) {
  const std::string exitAddress = monitor_scene::ExitPageAddress();
  std::vector<std::string> actionsDuringOutage;
  std::vector<std::uint64_t> noticesDuringOutage;
  bool recordFileDuringOutage = true;
  sim::At(kHour, [&] {
    sim::ServePage(exitAddress, ServerErrorPage());
    platform::Navigate(platform::Pane::kParking, exitAddress);
  });
  sim::At(2 * kHour, [&] {
    actionsDuringOutage = sim::PageActionTexts();
    for (const auto& notice : sim::Notices()) {
      EXPECT_EQ(notice.title, "不开闸事件监视已暂停！");
      noticesDuringOutage.push_back(notice.openedAt);
    }
    recordFileDuringOutage = sim::PeekFile(kFeeDuePath).has_value() || sim::PeekFile(kNoEntryPath).has_value();
    // The server is back, and a car owing a fee has come to the south exit meanwhile.
    sim::ServePage(exitAddress, PageWithSouth(exit_page_fixture::FeeDueLane()));
    platform::Navigate(platform::Pane::kParking, exitAddress);
  });
  sim::At(2 * kHour + 15'000, [] { sim::ShowPage(platform::Pane::kParking, exit_page_fixture::ExitPageHtml({})); });
  // Before the outage the lanes are empty.
  EXPECT_EQ(monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml({}), .linkTimer = true},
                               2 * kHour + 30'000),
            sim::kStillRunning);

  EXPECT_EQ(sim::PaneOf(platform::Pane::kParking).completedLoads, 3);
  EXPECT_EQ(actionsDuringOutage, std::vector<std::string>{});
  // The first tick on the error page (the one at the hour still read the exit page), a minute
  // later the paused notice, then again every ten minutes.
  EXPECT_EQ(noticesDuringOutage, (std::vector<std::uint64_t>{kHour + 70'000, kHour + 670'000, kHour + 1'270'000,
                                                             kHour + 1'870'000, kHour + 2'470'000, kHour + 3'070'000}));
  EXPECT_FALSE(recordFileDuringOutage);
  // The first tick after the page is back records the car and tells the operator, then says that
  // monitoring is back.
  const std::vector<std::string> shown = NoticesShown();
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown[6], FeeDueNotice("粤B12345", "应收:5元", 2 * kHour + 10'000));
  EXPECT_EQ(shown[7], Notice("不开闸事件监视已恢复",
                             "出口页面已恢复，不开闸事件监视自2024年03月08日 15时05分19秒起暂停，现已恢复正常。", 10'000,
                             64, 2 * kHour + 23'000));
  EXPECT_EQ(FileBytes(kFeeDuePath), kFeeDueHeader + kFeeDueSeparatorToday +
                                        "粤B12345发现时间：2024年03月08日 16时05分19秒应收:5元 南门出口\r\n");
  EXPECT_EQ(sim::TickCount(platform::Timer::kGateWatch), 2 * 360 + 3);
}

// The vendor ends the session five minutes into every hour, for eight hours. Each time the watch
// logs in again by picture; a car owing a fee that reached the exit meanwhile stands there for
// half a minute (its ticks nest inside the login's last pause), and a car without a plate comes
// twenty minutes into the hour. Every car is handled; memory and nesting stay flat.
TEST_F(LongRun, EightHoursOfAVendorEndingTheSessionEveryHour) {
  const std::string emptyExitPage = exit_page_fixture::ExitPageHtml({});
  // The automatic release's confirmation goes through the in-and-out choice page back to the exit page.
  sim::ServePage(monitor_scene::ChoicePageAddress(), emptyExitPage);
  vendor_site::VendorSite site(support::GetOsName(), emptyExitPage);
  std::vector<std::string> plates;
  for (int h = 0; h < kHours; ++h) {
    const std::uint64_t hour = static_cast<std::uint64_t>(h) * kHour;
    plates.push_back("粤B1000" + std::to_string(h));
    const std::string feeDuePage = PageWithSouth(exit_page_fixture::FeeDueLane(plates.back()));
    sim::At(hour + 300'000, [&site, feeDuePage] {
      site.SetChannelPage(feeDuePage);
      site.EndSession();
    });
    sim::At(hour + 340'000, [&site, &emptyExitPage] {
      site.SetChannelPage(emptyExitPage);
      sim::ShowPage(platform::Pane::kParking, emptyExitPage);
    });
    sim::At(hour + 1'200'000, [] {
      Page page;
      page.east = exit_page_fixture::NoPlateLane();
      sim::ShowPage(platform::Pane::kParking, exit_page_fixture::ExitPageHtml(page));
    });
    sim::At(hour + 1'205'000, [&emptyExitPage] { sim::ShowPage(platform::Pane::kParking, emptyExitPage); });
  }
  int deepestTicks = 0;
  SampleTickDepth(deepestTicks, 0);
  std::vector<HourFigures> hours;
  SampleEveryHour(hours, kHour + 5'000);
  // The notices of each hour, counted before the hour's sample drops them (and the stand-in's
  // own log of what it saw, which is the test's memory, not the program's).
  std::vector<std::size_t> reloginNoticesPerHour;
  std::size_t otherWatchNotices = 0;
  std::function<void()> countNotices = [&] {
    site.events.clear();
    std::size_t relogins = 0;
    for (const auto& notice : sim::Notices()) {
      if (notice.title == "停车管理系统已重新登录") ++relogins;
      if (notice.title == "不开闸事件监视已暂停！" || notice.title == "不开闸事件监视已恢复") ++otherWatchNotices;
    }
    reloginNoticesPerHour.push_back(relogins);
  };
  for (int h = 1; h <= kHours; ++h) sim::At(static_cast<std::uint64_t>(h) * kHour + 4'000, countNotices);

  EXPECT_EQ(monitor_scene::Run({.exitPage = emptyExitPage, .linkTimer = true}, kHours * kHour + 60'000),
            sim::kStillRunning);

  EXPECT_EQ(site.logins, kHours);
  EXPECT_EQ(reloginNoticesPerHour, std::vector<std::size_t>(kHours, 1));
  EXPECT_EQ(otherWatchNotices, 0u) << "each login brought the exit page back within the minute";
  EXPECT_EQ(monitor::NoPlateAutoCount(), kHours);
  const std::string feeDue = FileBytes(kFeeDuePath);
  for (const std::string& plate : plates) EXPECT_NE(feeDue.find(plate + "发现时间："), std::string::npos) << plate;
  EXPECT_EQ(std::count(feeDue.begin(), feeDue.end(), '\n'), 3 + kHours);
  EXPECT_EQ(deepestTicks, monitor::kMaxNestedTicks);
  EXPECT_LE(sim::MaxWaitDepth(), 2 * monitor::kMaxNestedTicks + 2);
  ASSERT_EQ(hours.size(), static_cast<std::size_t>(kHours));
  // The record file and the watch's log grow by a line or two an hour; nothing else does.
  for (std::size_t h = 1; h < hours.size(); ++h) {
    SCOPED_TRACE("hour " + std::to_string(h + 1));
    EXPECT_LE(hours[h].liveBlocks - hours[1].liveBlocks, 16);
    EXPECT_LE(hours[h].liveBytes - hours[1].liveBytes, 4096);
  }
  std::printf("[ figures  ] vendor ending the session hourly: %d h, %d logins, deepest ticks %d, deepest waits %d, "
              "heap at hour 2 %lld blocks / %lld bytes, at hour %d %lld blocks / %lld bytes\n",
              kHours, site.logins, deepestTicks, sim::MaxWaitDepth(), static_cast<long long>(hours[1].liveBlocks),
              static_cast<long long>(hours[1].liveBytes), kHours, static_cast<long long>(hours.back().liveBlocks),
              static_cast<long long>(hours.back().liveBytes));
}

// ---- Days of traffic with a booth's faults at random times ----

constexpr std::uint64_t kDay = 24 * kHour;
constexpr std::uint64_t kSlot = 4 * kHour;  // each fault starts in a slot of its own, within its first 2 h
constexpr std::uint64_t kCarGivesUpMs = 15 * 60'000;  // a car nobody lets out calls the booth
constexpr std::uint64_t kOperatorAnswersMs = 10 * 60'000;
const std::string kStopTitle = "自动登录已停止";
const std::string kPausedTitle = "不开闸事件监视已暂停！";

enum class Fault { kSessionEnded, kWrongPassword, kSecondBooth, kRezUnwritable, kGreetingChanged, kSuspended };

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kSessionEnded: return "vendor ends the session";
    case Fault::kWrongPassword: return "password wrong for an hour";
    case Fault::kSecondBooth: return "second booth on the account for an hour";
    case Fault::kRezUnwritable: return "rez.ini unwritable for an hour";
    case Fault::kGreetingChanged: return "greeting changed for two hours";
    case Fault::kSuspended: return "system suspended for an hour";
  }
  return "";
}

// One car at a lane: it stays until the record of its plate is written, then drives off five
// seconds later; one that nobody lets out leaves after a quarter of an hour.
struct Car {
  std::string plate;
  bool south = true;
  bool feeDue = true;
  std::uint64_t arrivedAt = 0;
  std::uint64_t leftAt = 0;
  bool handled = false;
  bool told = false;  // left unhandled while the operator had been told that monitoring paused
};

// The booth's week: traffic on both lanes, the faults, and an operator who answers the notice
// that logging in again stopped ten minutes after it came and then logs in by hand.
class BoothDays {
 public:
  BoothDays(int days, std::uint32_t seed)
      : days_(days), random_(seed), site_(support::GetOsName(), Render()) {
    cars_.reserve(static_cast<std::size_t>(days) * 400);
    PlanFaults();
    ScheduleNextCar(60'000);
    WatchForTheStopNotice(60'000);
  }

  // The scene starts on the exit page, as the login leaves it.
  void Start() {
    Publish();
    site_.LogInByHand();
  }

  const std::vector<Car>& cars() const { return cars_; }
  const std::vector<std::pair<std::uint64_t, Fault>>& faults() const { return faults_; }
  int loginAttempts() const { return site_.logins + site_.refusedLogins; }
  int logins() const { return site_.logins; }
  int refusedLogins() const { return site_.refusedLogins; }
  int handLogins() const { return handLogins_; }
  bool laneOccupied() const { return southCar_ >= 0 || eastCar_ >= 0; }
  void ForgetSiteEvents() { site_.events.clear(); }

  // The most logins the faults may cost without a storm: one per session ended (and one after
  // each suspension, whose session may have lapsed), two for a wrong password, three for a second
  // booth, and one more after each login by hand that a fault's hour could end again.
  int LoginBudget() const {
    int budget = 0;
    for (const auto& [at, fault] : faults_) {
      switch (fault) {
        case Fault::kWrongPassword: budget += 2; break;
        case Fault::kSecondBooth: budget += 3; break;
        case Fault::kRezUnwritable:
        case Fault::kGreetingChanged: break;
        default: budget += 1;
      }
    }
    return budget + handLogins_;
  }

 private:
  std::uint64_t Uniform(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
  }

  // Every fault at least once (twice in a week), the remaining slots a session ended; the
  // first slot stays quiet.
  void PlanFaults() {
    std::vector<Fault> plan;
    const int each = days_ >= 7 ? 2 : 1;
    for (Fault fault : {Fault::kWrongPassword, Fault::kSecondBooth, Fault::kRezUnwritable, Fault::kGreetingChanged,
                        Fault::kSuspended}) {
      for (int i = 0; i < each; ++i) plan.push_back(fault);
    }
    const std::size_t slots = static_cast<std::size_t>(days_) * (kDay / kSlot) - 1;
    while (plan.size() < slots) plan.push_back(Fault::kSessionEnded);
    std::shuffle(plan.begin(), plan.end(), random_);
    for (std::size_t i = 0; i < slots; ++i) {
      const std::uint64_t at = (i + 1) * kSlot + Uniform(0, 2 * kHour);
      faults_.emplace_back(at, plan[i]);
      sim::At(at, [this, fault = plan[i]] { Inject(fault); });
    }
  }

  void Inject(Fault fault) {
    switch (fault) {
      case Fault::kSessionEnded: site_.EndSession(); break;
      case Fault::kWrongPassword:
        site_.RefuseLogins(true);
        site_.EndSession();
        sim::After(kHour, [this] { site_.RefuseLogins(false); });
        break;
      case Fault::kSecondBooth:
        site_.EndSessionsAfterLogin(1'000);
        site_.EndSession();
        sim::After(kHour, [this] { site_.EndSessionsAfterLogin(0); });
        break;
      case Fault::kRezUnwritable:
        sim::FailWrites(settings::SettingsFilePath(), true);
        sim::After(kHour, [] { sim::FailWrites(settings::SettingsFilePath(), false); });
        break;
      case Fault::kGreetingChanged:
        greeting_ = "您好，admin　[注销]";
        Publish();
        sim::After(2 * kHour, [this] {
          greeting_.clear();
          Publish();
        });
        break;
      case Fault::kSuspended:
        // Timers and waits stand still; the clock jumps, and what fell due meanwhile comes once.
        sim::AdvanceClockTo(sim::NowMs() + kHour);
        break;
    }
  }

  std::string Render() const {
    Page page;
    if (southCar_ >= 0) page.south = LaneOf(cars_[static_cast<std::size_t>(southCar_)]);
    if (eastCar_ >= 0) page.east = LaneOf(cars_[static_cast<std::size_t>(eastCar_)]);
    std::string html = exit_page_fixture::ExitPageHtml(page);
    if (!greeting_.empty()) {
      const std::string vendorGreeting = "欢迎您，<b>admin</b>！";
      html.replace(html.find(vendorGreeting), vendorGreeting.size(), greeting_);
    }
    return html;
  }

  static Lane LaneOf(const Car& car) {
    return car.feeDue ? exit_page_fixture::FeeDueLane(car.plate) : exit_page_fixture::NoEntryLane(car.plate);
  }

  // The vendor's page shows the lanes as they stand now, wherever the pane may load them from.
  void Publish() {
    const std::string html = Render();
    site_.SetChannelPage(html);
    sim::ServePage(monitor_scene::ExitPageAddress(), html);
    sim::ServePage(monitor_scene::ChoicePageAddress(), html);
    if (site_.OnChannelPage()) sim::ShowPage(platform::Pane::kParking, html);
  }

  void ScheduleNextCar(std::uint64_t at) {
    if (at >= static_cast<std::uint64_t>(days_) * kDay) return;
    sim::At(at, [this] {
      Arrive();
      ScheduleNextCar(sim::NowMs() + Uniform(3 * 60'000, 15 * 60'000));
    });
  }

  void Arrive() {
    const bool south = Uniform(0, 1) == 0;
    int& lane = south ? southCar_ : eastCar_;
    if (lane >= 0) return;  // the lane is taken: this car waits behind, out of the cameras' sight
    Car car;
    car.plate = "粤A" + std::to_string(10'000 + cars_.size());
    car.south = south;
    car.feeDue = Uniform(0, 1) == 0;
    car.arrivedAt = sim::NowMs();
    lane = static_cast<int>(cars_.size());
    cars_.push_back(car);
    Publish();
    WatchCar(lane);
  }

  void WatchCar(int index) {
    sim::After(2'000, [this, index] {
      Car& car = cars_[static_cast<std::size_t>(index)];
      const std::string file = FileBytes(car.feeDue ? kFeeDuePath : kNoEntryPath);
      car.handled = file.find(car.plate) != std::string::npos;
      if (car.handled) {
        sim::After(5'000, [this, index] { Leave(index); });
      } else if (sim::NowMs() - car.arrivedAt >= kCarGivesUpMs) {
        car.told = WatchNoticeDuring(car.arrivedAt, sim::NowMs());
        Leave(index);
      } else {
        WatchCar(index);
      }
    });
  }

  // A notice that monitoring had paused, or that logging in again stopped, up or opened while
  // the car stood there (the paused notice comes again every ten minutes while the spell lasts).
  static bool WatchNoticeDuring(std::uint64_t from, std::uint64_t to) {
    for (const auto& notice : sim::Notices()) {
      if (notice.title != kPausedTitle && notice.title != kStopTitle) continue;
      const std::uint64_t closed = notice.closedAt == 0 ? to : notice.closedAt;
      if (notice.openedAt <= to && closed + 10 * 60'000 >= from) return true;
    }
    return false;
  }

  void Leave(int index) {
    Car& car = cars_[static_cast<std::size_t>(index)];
    car.leftAt = sim::NowMs();
    (car.south ? southCar_ : eastCar_) = -1;
    Publish();
  }

  // The operator answers the notice that logging in again stopped, ten minutes after it came,
  // and logs in by hand.
  void WatchForTheStopNotice(std::uint64_t at) {
    sim::At(at, [this] {
      std::size_t open = 0;
      for (const auto& notice : sim::Notices()) {
        if (notice.title == kStopTitle && notice.closedAt == 0) ++open;
      }
      if (open > 0 && !answering_) {
        answering_ = true;
        sim::After(kOperatorAnswersMs, [this] { AnswerAndLogIn(); });
      }
      WatchForTheStopNotice(sim::NowMs() + 60'000);
    });
  }

  void AnswerAndLogIn() {
    // The stop notice may lie under a notice that came later: answer down to it.
    for (;;) {
      bool stopUp = false;
      for (const auto& notice : sim::Notices()) stopUp = stopUp || (notice.title == kStopTitle && notice.closedAt == 0);
      if (!stopUp) break;
      sim::AnswerNotice();
    }
    answering_ = false;
    ++handLogins_;
    site_.LogInByHand();
  }

  int days_;
  std::mt19937 random_;
  std::vector<Car> cars_;
  int southCar_ = -1;
  int eastCar_ = -1;
  std::string greeting_;
  std::vector<std::pair<std::uint64_t, Fault>> faults_;
  bool answering_ = false;
  int handLogins_ = 0;
  vendor_site::VendorSite site_;
};

// Day samples of the heap, taken once a day at a moment when no notice is up and no car stands
// at a lane (the logs are dropped first, as the hourly samples do).
struct DayFigures {
  std::uint64_t at = 0;
  std::int64_t liveBlocks = 0;
  std::int64_t liveBytes = 0;
  std::size_t recordBytes = 0;  // both record files and the watch log, which grow by design
};

void SampleEveryDay(std::vector<DayFigures>& days, BoothDays& booth, std::uint64_t from) {
  sim::At(from, [&days, &booth] {
    if (booth.laneOccupied() || !sim::ForgetHistory()) {
      SampleEveryDay(days, booth, sim::NowMs() + 10'000);
      return;
    }
    booth.ForgetSiteEvents();
    DayFigures figures;
    figures.at = sim::NowMs();
    figures.liveBlocks = gLiveBlocks.load();
    figures.liveBytes = gLiveBytes.load();
    for (const std::string& path : {kFeeDuePath, kNoEntryPath, monitor::WatchLogPath()}) {
      if (auto file = sim::PeekFile(path)) figures.recordBytes += file->bytes.size();
    }
    days.push_back(figures);
    SampleEveryDay(days, booth, (figures.at / kDay + 1) * kDay + 5'000);
  });
}

std::uint32_t SeedFromEnvironment() {
  const char* seed = std::getenv("EXITWATCH_SIM_SEED");
  return seed != nullptr ? static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)) : 20240308u;
}

void RunBoothDays(int days) {
  const std::uint32_t seed = SeedFromEnvironment();
  BoothDays booth(days, seed);
  std::vector<DayFigures> samples;
  samples.reserve(static_cast<std::size_t>(days) + 1);
  // From the end of the first day on: the sim's logs keep their storage for reuse, so the first
  // day sets the high-water mark of what a day holds.
  SampleEveryDay(samples, booth, kDay + 5'000);
  int deepestTicks = 0;
  SampleTickDepth(deepestTicks, 0);

  EXPECT_EQ(monitor_scene::Run({.exitPage = exit_page_fixture::ExitPageHtml({}), .linkTimer = true,
                                .then = [&booth] { booth.Start(); }},
                               static_cast<std::uint64_t>(days) * kDay + 20 * 60'000),
            sim::kStillRunning);

  // Every car that stood at a lane was recorded, or left while the operator had been told that
  // monitoring had paused; no record line is missing or written twice.
  int handled = 0, told = 0, feeDueHandled = 0, noEntryHandled = 0;
  const std::string feeDue = FileBytes(kFeeDuePath);
  const std::string noEntry = FileBytes(kNoEntryPath);
  for (const Car& car : booth.cars()) {
    SCOPED_TRACE(car.plate);
    EXPECT_NE(car.leftAt, 0u) << "still at the lane when the run ended";
    EXPECT_TRUE(car.handled || car.told) << "arrived at " << car.arrivedAt;
    handled += car.handled;
    told += car.told;
    const std::string& file = car.feeDue ? feeDue : noEntry;
    const std::size_t first = file.find(car.plate);
    EXPECT_EQ(first != std::string::npos, car.handled);
    if (first != std::string::npos) {
      EXPECT_EQ(file.find(car.plate, first + 1), std::string::npos) << "written twice";
    }
    (car.feeDue ? feeDueHandled : noEntryHandled) += car.handled;
  }
  const auto linesWith = [](const std::string& file, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) ++count;
    return static_cast<int>(count);
  };
  EXPECT_EQ(linesWith(feeDue, "发现时间："), feeDueHandled);
  EXPECT_EQ(linesWith(noEntry, "粤A"), noEntryHandled);
  // No storm of logins: each fault costs at most what its rule allows.
  EXPECT_LE(booth.loginAttempts(), booth.LoginBudget());
  EXPECT_LE(deepestTicks, monitor::kMaxNestedTicks);
  EXPECT_EQ(monitor::ActiveTickDepth(), 0);
  // Flat heap: over the days after the first, no more live blocks than a margin, and no more
  // bytes than the record files and the watch log grew, which the sim keeps in memory in strings
  // that double their capacity as they grow (hence three times their growth, and a margin). A
  // leak of a block a tick or a car shows in the blocks at once.
  ASSERT_GE(samples.size(), static_cast<std::size_t>(days - 1));
  for (std::size_t d = 1; d < samples.size(); ++d) {
    SCOPED_TRACE("day sample " + std::to_string(d));
    const std::int64_t fileGrowth = static_cast<std::int64_t>(samples[d].recordBytes - samples[0].recordBytes);
    EXPECT_LE(samples[d].liveBytes - samples[0].liveBytes, 3 * fileGrowth + 16'384);
    EXPECT_LE(samples[d].liveBlocks - samples[0].liveBlocks, 64);
  }
  std::printf("[ figures  ] %d simulated days, seed %u: %zu cars, %d recorded (%d fee due, %d no entry), %d left "
              "unrecorded while the operator had been told of the pause; %d login attempts (%d through, %d refused, "
              "budget %d), %d logins by hand; deepest ticks %d; heap at first sample %lld blocks / %lld bytes, at "
              "last %lld blocks / %lld bytes (record files and watch log grew %zu bytes)\n",
              days, seed, booth.cars().size(), handled, feeDueHandled, noEntryHandled, told, booth.loginAttempts(),
              booth.logins(), booth.refusedLogins(), booth.LoginBudget(), booth.handLogins(), deepestTicks,
              static_cast<long long>(samples.front().liveBlocks), static_cast<long long>(samples.front().liveBytes),
              static_cast<long long>(samples.back().liveBlocks), static_cast<long long>(samples.back().liveBytes),
              samples.back().recordBytes - samples.front().recordBytes);
  for (const auto& [at, fault] : booth.faults()) {
    std::printf("[ faults   ] day %llu %02llu:%02llu %s\n", static_cast<unsigned long long>(at / kDay + 1),
                static_cast<unsigned long long>(at % kDay / kHour), static_cast<unsigned long long>(at % kHour / 60'000),
                FaultName(fault));
  }
}

// Two simulated days with every fault once, in the unit label.
TEST_F(LongRun, TwoDaysOfTrafficWithEveryFault) { RunBoothDays(2); }

// The week, each fault twice: a documented long run (see the README), not part of the label.
TEST_F(LongRun, DISABLED_AWeekOfTrafficWithTheFaults) { RunBoothDays(7); }

}  // namespace
