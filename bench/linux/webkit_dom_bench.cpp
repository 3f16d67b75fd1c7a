// Benchmarks of the Linux backend on a real X display (run under Xvfb): page reads through
// WebKit and the screen capture.
//
//   Xvfb :99 -screen 0 1920x1080x24 & DISPLAY=:99 exitwatch_bench_linux
//
// Each page-read benchmark also reports the median and 90th percentile of single calls
// (p50_ms, p90_ms): the goals are about single calls, and a benchmark's own figure is a mean.
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// 500 DIVs like the vendor's exit page: short field texts, class names, a few nested DIVs; DIV
// 400 is the status field.
std::string BenchPage() {
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>bench</title></head><body>";
  for (int i = 1; i <= 500; ++i) {
    const std::string text = i == 400 ? "与服务器连接成功" : "字段" + std::to_string(i) + " 应收:0元";
    html += "<div class=\"f" + std::to_string(i % 7) + "\">" + text + "</div>";
  }
  html += "</body></html>";
  return html;
}

void RecordPercentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["p50_ms"] = samples[samples.size() / 2];
  state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
}

// Times `call` alone; `prepare` runs before each call, outside the figures (the benchmark's own
// time includes it, the percentiles do not).
template <typename Call, typename Prepare>
void TimeCalls(benchmark::State& state, Call call, Prepare prepare) {
  std::vector<double> samples;
  samples.reserve(100000);
  for (auto _ : state) {
    prepare();
    const auto start = Clock::now();
    call();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  RecordPercentiles(state, samples);
}

template <typename Call>
void TimeCalls(benchmark::State& state, Call call) {
  TimeCalls(state, call, [] {});
}

platform::DomDocument ParkingDocument() {
  return platform::LookupDocument(platform::PaneWindow(platform::Pane::kParking)).document;
}

void BM_ReadDivText_WebKit(benchmark::State& state) {
  page::PageDriver driver;
  if (!driver.Attach(platform::PaneWindow(platform::Pane::kParking))) {
    state.SkipWithError("no document in the parking pane");
    return;
  }
  if (driver.ReadDivText("400").empty()) {
    state.SkipWithError("DIV 400 reads empty");
    return;
  }
  TimeCalls(state, [&] { benchmark::DoNotOptimize(driver.ReadDivText("400")); });
}
BENCHMARK(BM_ReadDivText_WebKit)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same read right after the page changed (a DIV's title written), as the first read of a
// monitor tick after the vendor's page updated its fields: nothing cached helps.
void BM_ReadDivText_WebKit_AfterChange(benchmark::State& state) {
  page::PageDriver driver;
  driver.Attach(platform::PaneWindow(platform::Pane::kParking));
  platform::DomElement first = ParkingDocument().ElementAt("div", 0);
  int n = 0;
  TimeCalls(
      state, [&] { benchmark::DoNotOptimize(driver.ReadDivText("400")); },
      [&] { first.Set("title", "t" + std::to_string(++n)); });
}
BENCHMARK(BM_ReadDivText_WebKit_AfterChange)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bulk read alone: one evaluation.
void BM_ReadElements400_WebKit(benchmark::State& state) {
  platform::DomDocument document = ParkingDocument();
  TimeCalls(state, [&] {
    benchmark::DoNotOptimize(document.ReadElements("div", {"className", "innerText", "name", "id", "title"}, 400));
  });
}
BENCHMARK(BM_ReadElements400_WebKit)->UseRealTime()->Unit(benchmark::kMillisecond);

// One small round trip: an element's text.
void BM_ElementGet_WebKit(benchmark::State& state) {
  platform::DomElement element = ParkingDocument().ElementAt("div", 399);
  TimeCalls(state, [&] { benchmark::DoNotOptimize(element.Get("innerText")); });
}
BENCHMARK(BM_ElementGet_WebKit)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CaptureScreenRgb_FullHD(benchmark::State& state) {
  platform::RgbImage image;
  const platform::Rect screen{0, 0, platform::ScreenWidth(), platform::ScreenHeight()};
  TimeCalls(state, [&] { benchmark::DoNotOptimize(platform::CaptureScreenRgb(screen, image)); });
}
BENCHMARK(BM_CaptureScreenRgb_FullHD)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The page is loaded from a file in the temporary directory, as a page from a server would be.
  gchar* path = g_build_filename(g_get_tmp_dir(), "exitwatch-bench-page.html", nullptr);
  const std::string html = BenchPage();
  g_file_set_contents(path, html.data(), static_cast<gssize>(html.size()), nullptr);
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);

  static bool loaded = false;
  static int status = 0;
  static std::string pageUri = uri;
  platform::MainWindowDesign design;
  design.title = "exitwatch bench";
  design.width = 1910;
  design.height = 980;
  design.parkingPane = {{0, 0, 1910, 930}, true};
  design.cameraPane = {{0, 0, 1910, 930}, false};
  platform::EventHandlers handlers;
  handlers.documentCompleted = [](platform::Pane pane, const std::string&) {
    if (pane == platform::Pane::kParking) loaded = true;
  };
  handlers.windowCreated = [] {
    platform::Navigate(platform::Pane::kParking, pageUri);
    for (int waited = 0; !loaded && waited < 20000; waited += 50) platform::DelayWithMessages(50);
    if (!loaded) {
      std::fprintf(stderr, "the bench page did not load\n");
      status = 1;
    } else {
      platform::DelayWithMessages(500);  // let the first layout settle
      benchmark::RunSpecifiedBenchmarks();
    }
    gtk_main_quit();
  };
  platform::RunApplication(design, handlers);
  benchmark::Shutdown();
  g_unlink(path);
  g_free(uri);
  g_free(path);
  return status;
}
