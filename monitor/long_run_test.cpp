// Long runs of the monitor on the simulated desktop: a vehicle that stays at the exit for eight
// hours (a fee due, a release the page does not carry out, a page without the release controls),
// an hour of the vendor's error page in place of the exit page, and eight hours of a vendor that
// ends the session every hour. The program's heap is
// counted by a replacement of the global allocator, so this is a binary of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "monitor/blind_watch.h"
#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"
#include "monitor/monitor_tick.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_page.h"
#include "page/vendor_site_test.h"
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

}  // namespace
