// Benchmarks of the exit monitor on the sim: one tick with no case and with a fee-due case up to
// its first notice on the realistic exit page, a sighting recorded in a ten-year record file,
// and a DIV read by position on a page of 2000 DIVs.
//
// Besides the time, each reports dom_calls: the calls into the document model per operation
// (sim::DomCallCount), which on a browser reached by script evaluation are round trips.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/sim/floor_timing.h"
#include "monitor/exit_event_monitor.h"
#include "monitor/exit_page_fixture.h"
#include "monitor/monitor_scene_test.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/files.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_page.h"
#include "records/record_files.h"

namespace {

constexpr std::uint64_t kDayMs = 24ull * 3600 * 1000;
const std::string kFeeDuePath = "/sim/run/应收费车牌信息.txt";

// A fee-due record file as ten years of an exit's traffic leave it: 200,000 lines, a day
// separator and about 55 sightings a day up to yesterday (7 March 2024), plates drawn from a
// pool of 40,000 so that many lines are repeats. Built once.
const std::string& TenYearFeeDueFile() {
  static const std::string file = [] {
    std::string text =
        "翠岭商城停车管理系统软件记录文本，技术支持：阿岚\r\n"
        "以下是应收费车牌信息，系统已自动记录，请确认是否已收费！！\r\n"
        // The plate the sighting benchmark records, first seen on the file's first day.
        "===================2014年03月09日=====================\r\n"
        "粤A00000发现时间：2014年03月09日 07时00分00秒应收:5元 南门出口\r\n";
    text.reserve(16u << 20);
    static const int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static const char* const kProvinces[] = {"粤", "粤", "粤", "湘", "桂", "闽", "赣", "川"};
    int year = 2014, month = 3, day = 10;
    unsigned seed = 2024;
    int lines = 2;
    char buffer[160];
    while (lines < 200000) {
      std::snprintf(buffer, sizeof buffer, "===================%04d年%02d月%02d日=====================\r\n", year, month,
                    day);
      text += buffer;
      ++lines;
      for (int i = 0; i < 54 && lines < 200000; ++i, ++lines) {
        seed = seed * 1103515245u + 12345u;
        const unsigned plate = (seed >> 8) % 40000;
        std::snprintf(buffer, sizeof buffer, "%s%c%05u发现时间：%04d年%02d月%02d日 %02d时%02d分%02d秒应收:%u元 %s\r\n",
                      kProvinces[plate % 8], "ABCDEFGHJK"[plate / 8 % 10], plate * 7 % 100000, year, month, day,
                      7 + i / 5, (i * 7) % 60, (seed >> 3) % 60, 5 + (seed >> 5) % 20,
                      (seed & 1) ? "南门出口" : "东区出口");
        text += buffer;
      }
      const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
      if (++day > kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0)) {
        day = 1;
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
    }
    return text;
  }();
  return file;
}

exit_page_fixture::Page NoCasePage() {
  // Both lanes show a vehicle that is no case: nothing due and no look-alike plates. That is
  // the longest path through a lane without a case (amount twice, then the heading).
  exit_page_fixture::Page page;
  page.south = exit_page_fixture::FeeDueLane("粤B12345", "应收:0元");
  page.east = exit_page_fixture::FeeDueLane("粤B54321", "应收:0元");
  return page;
}

void BM_MonitorTick_NoCase(benchmark::State& state) {
  monitor_scene::Reset();
  std::uint64_t calls = 0;
  monitor_scene::InsideWindow(exit_page_fixture::ExitPageHtml(NoCasePage()), [&] {
    const std::uint64_t before = sim::DomCallCount();
    for (auto _ : state) monitor::MonitorTick();
    calls = sim::DomCallCount() - before;
  });
  state.counters["dom_calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MonitorTick_NoCase)->Unit(benchmark::kMillisecond);

// The tick from its start to the "发现不开闸事件！" notice: prepare the file, the separator test,
// limit, payment table, plate and amount, the raise, the sighting (seen today after the first
// round), the notice's texts. The run ends as the notice opens; the sim unwinds the tick.
void BM_MonitorTick_FeeDue(benchmark::State& state) {
  monitor_scene::Reset();
  sim::PutFile(kFeeDuePath, TenYearFeeDueFile(), 34);
  exit_page_fixture::Page page;
  page.south = exit_page_fixture::FeeDueLane();
  page.south.payments = {"粤B77777移动支付:5元", "粤B88888移动支付:12元"};
  std::uint64_t calls = 0;
  std::size_t notices = 0;
  monitor_scene::InsideWindow(exit_page_fixture::ExitPageHtml(page), [&] {
    const std::uint64_t before = sim::DomCallCount();
    for (auto _ : state) {
      try {
        monitor::MonitorTick();
      } catch (const sim::RunEnded&) {
      }
    }
    calls = sim::DomCallCount() - before;
    notices = sim::Notices().size();
  });
  if (notices != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a tick did not reach its notice");
  state.counters["dom_calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  state.counters["file_MB"] = static_cast<double>(TenYearFeeDueFile().size()) / (1 << 20);
}
BENCHMARK(BM_MonitorTick_FeeDue)->Unit(benchmark::kMillisecond);

// The floor of a sighting: the file read once into memory (into a buffer kept between rounds, as
// the record files' is) and one memchr pass over it for a byte no record file holds.
void ReadAndMemchr(std::string& text) {
  platform::SharedFile file = platform::OpenSharedExisting(kFeeDuePath);
  platform::ReadAllShared(file, text);
  platform::CloseShared(file);
  benchmark::DoNotOptimize(std::memchr(text.data(), 0, text.size()));
}

// The heaviest sighting: a plate that is in the file but not of today, so the whole file is
// read, searched and its occurrences of the plate counted before the repeat line goes in. The
// clock moves on a day per round to keep it so. Each round also times the floor (x_floor).
void BM_RecordSighting_TenYears(benchmark::State& state) {
  monitor_scene::Reset();
  sim::PutFile(kFeeDuePath, TenYearFeeDueFile(), 34);
  const records::Sighting sighting{"粤A00000", "应收:5元", "南门出口"};
  int repeats = 0;
  std::string floorText;
  sim_bench::TimeAgainstFloor(
      state,
      [&] {
        sim::AdvanceClockTo(sim::NowMs() + kDayMs);
        const records::SightingOutcome outcome = records::RecordSighting(records::RecordFile::kFeeDue, sighting);
        repeats += outcome.kind == records::SightingOutcome::kRepeatSighting;
      },
      [&] { ReadAndMemchr(floorText); });
  if (repeats != state.iterations()) state.SkipWithError("not every round was a repeat");
  state.counters["file_MB"] = static_cast<double>(TenYearFeeDueFile().size()) / (1 << 20);
}
BENCHMARK(BM_RecordSighting_TenYears)->Unit(benchmark::kMillisecond);

// The floor alone.
void BM_Floor_ReadAndMemchr_TenYears(benchmark::State& state) {
  monitor_scene::Reset();
  sim::PutFile(kFeeDuePath, TenYearFeeDueFile(), 34);
  std::string text;
  for (auto _ : state) ReadAndMemchr(text);
  if (text.size() != TenYearFeeDueFile().size()) state.SkipWithError("the file did not read whole");
}
BENCHMARK(BM_Floor_ReadAndMemchr_TenYears)->Unit(benchmark::kMillisecond);

void BM_ReadDivText_Sim2000(benchmark::State& state) {
  monitor_scene::Reset();
  exit_page_fixture::Page page = NoCasePage();
  page.status = "与服务器连接成功";
  page.padToDivs = 2000;
  std::uint64_t calls = 0;
  monitor_scene::InsideWindow(exit_page_fixture::ExitPageHtml(page), [&] {
    page::PageDriver driver;
    driver.Attach(platform::PaneWindow(platform::Pane::kParking));
    if (driver.ReadDivText("400") != "与服务器连接成功") {
      state.SkipWithError("DIV 400 does not read the status text");
      return;
    }
    const std::uint64_t before = sim::DomCallCount();
    for (auto _ : state) benchmark::DoNotOptimize(driver.ReadDivText("400"));
    calls = sim::DomCallCount() - before;
  });
  state.counters["dom_calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadDivText_Sim2000)->Unit(benchmark::kMillisecond);

}  // namespace
