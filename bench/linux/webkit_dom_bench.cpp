// Benchmarks of the Linux backend on a real X display (run under Xvfb): page reads through
// WebKit and monitor ticks on the demo site's exit page (capture_bench.cpp: the screen capture
// and picture search). This file holds main: the program's own window with its panes.
//
//   Xvfb :99 -screen 0 1920x1080x24 & DISPLAY=:99 exitwatch_bench_linux
//
// The demo-site benchmarks need the site on its usual ports (python3 demo/demo_site.py); they
// skip with a message when it does not answer. A fee-due tick writes the fee-due record file
// in the benchmark's own directory and removes it afterwards when it was not there before.
//
// Each page-read benchmark also reports the median and 90th percentile of single calls
// (p50_ms, p90_ms): the goals are about single calls, and a benchmark's own figure is a mean.
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/linux/linux_bench.h"
#include "design/main_window_design.h"
#include "monitor/exit_event_monitor.h"
#include "monitor/exit_lane.h"
#include "page/login_pictures.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/linux/gui_backend.h"
#include "platform/network.h"
#include "platform/screen.h"
#include "platform/text_encoding.h"
#include "records/record_files.h"
#include "support/template_image_locator.h"

namespace linux_bench {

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

// ---- Pages ----

bool gLoaded = false;
std::string gBenchPageUri;
std::string gShownUri;

// Navigates the parking pane and waits for its document (20 s at most).
bool ShowPage(const std::string& uri) {
  gLoaded = false;
  platform::Navigate(platform::Pane::kParking, uri);
  for (int waited = 0; !gLoaded && waited < 20000; waited += 20) platform::DelayWithMessages(20);
  platform::DelayWithMessages(300);  // the first layout and paint
  gShownUri = gLoaded ? uri : "";
  return gLoaded;
}

bool ShowBenchPage() { return gShownUri == gBenchPageUri || ShowPage(gBenchPageUri); }

bool DemoControl(const std::string& path, const std::string& json) {
  platform::HttpTransferRequest request;
  request.url = kDemo + path;
  request.host = kDemoHost;
  request.port = kDemoPort;
  request.path = path;
  request.verb = "POST";
  request.headers = "Content-Type: application/json";
  request.sendBody = true;
  request.body = json;
  request.useCookieStore = false;
  const platform::HttpTransferResult result = platform::HttpTransfer(request);
  return result.connected && result.rawHeaders.find(" 200 ") != std::string::npos;
}

// The demo site's exit page, logged in through its form. False when the site does not answer.
bool ShowDemoExitPage(benchmark::State& state) {
  static bool loggedIn = false;
  const std::string exitPage = kDemo + "/webpark/view/inandoutpark/channelmonitor.jsp";
  if (!platform::CheckConnection(kDemoHost, kDemoPort)) {
    state.SkipWithError("the demo site does not answer on 127.0.0.1:8480");
    return false;
  }
  DemoControl("/control/reset", "{}");
  if (!loggedIn) {
    if (!ShowPage(kDemo + "/webpark/")) return false;
    page::PageDriver& driver = page::SharedDriver();
    driver.Attach(platform::PaneWindow(platform::Pane::kParking));
    driver.SetTextBoxValue("username", "admin");
    driver.SetTextBoxValue("password", "305127");
    gLoaded = false;
    driver.ClickButton("loginBtn");
    for (int waited = 0; !gLoaded && waited < 20000; waited += 20) platform::DelayWithMessages(20);
    loggedIn = gLoaded;
  }
  if (gShownUri != exitPage && !ShowPage(exitPage)) {
    state.SkipWithError("the exit page did not load");
    return false;
  }
  page::PageDriver& driver = page::SharedDriver();
  driver.Attach(platform::PaneWindow(platform::Pane::kParking));
  if (driver.ReadDivText("400").empty()) {
    state.SkipWithError("the exit page shows no status DIV (not logged in?)");
    return false;
  }
  return true;
}

platform::DomDocument ParkingDocument() {
  return platform::LookupDocument(platform::PaneWindow(platform::Pane::kParking)).document;
}

// The floor of a page read: one small round trip, a text of an element taken by position.
platform::DomElement FloorElement() { return ParkingDocument().ElementAt("div", 399); }

void BM_ReadDivText_WebKit(benchmark::State& state) {
  ShowBenchPage();
  page::PageDriver driver;
  if (!driver.Attach(platform::PaneWindow(platform::Pane::kParking))) {
    state.SkipWithError("no document in the parking pane");
    return;
  }
  if (driver.ReadDivText("400").empty()) {
    state.SkipWithError("DIV 400 reads empty");
    return;
  }
  const platform::DomElement floor = FloorElement();
  TimeAgainstFloor(
      state, [&] { benchmark::DoNotOptimize(driver.ReadDivText("400")); },
      [&] { benchmark::DoNotOptimize(floor.Get("innerText")); });
}
BENCHMARK(BM_ReadDivText_WebKit)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same read right after the page changed (a DIV's title written), as the first read of a
// monitor tick after the vendor's page updated its fields: nothing cached helps. The floor's
// round trip is taken before the change.
void BM_ReadDivText_WebKit_AfterChange(benchmark::State& state) {
  ShowBenchPage();
  page::PageDriver driver;
  driver.Attach(platform::PaneWindow(platform::Pane::kParking));
  platform::DomElement first = ParkingDocument().ElementAt("div", 0);
  const platform::DomElement floor = FloorElement();
  int n = 0;
  TimeAgainstFloor(
      state, [&] { benchmark::DoNotOptimize(driver.ReadDivText("400")); },
      [&] { benchmark::DoNotOptimize(floor.Get("innerText")); },
      [&] { first.Set("title", "t" + std::to_string(++n)); });
}
BENCHMARK(BM_ReadDivText_WebKit_AfterChange)->UseRealTime()->Unit(benchmark::kMillisecond);

// One small round trip alone: a text of an element taken by position (nothing known of it yet).
void BM_ElementGet_WebKit(benchmark::State& state) {
  ShowBenchPage();
  platform::DomElement element = FloorElement();
  TimeCalls(state, [&] { benchmark::DoNotOptimize(element.Get("innerText")); });
}
BENCHMARK(BM_ElementGet_WebKit)->UseRealTime()->Unit(benchmark::kMillisecond);

// What a search after a change cannot avoid, measured inside the page: the texts of the DIVs
// before DIV 400 read afresh after a DIV's title changed (in_page_*_ms: "innerText" alone, the
// four attribute texts alone), the page's own clock around each, no round trip.
struct PageReply {
  bool done = false;
  JSCValue* value = nullptr;
};

double InPageMs(const char* script) {
  PageReply reply;
  webkit_web_view_evaluate_javascript(
      platform::gui::PaneView(platform::Pane::kParking), script, -1, "exitwatch-bench", nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<PageReply*>(data);
        r->value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        r->done = true;
      },
      &reply);
  platform::gui::IterateUntil(reply.done, 5000);
  if (reply.value == nullptr) return -1;
  const double ms = jsc_value_is_number(reply.value) ? jsc_value_to_double(reply.value) : -1;
  g_object_unref(reply.value);
  return ms;
}

void BM_InPageTexts_AfterChange_WebKit(benchmark::State& state) {
  ShowBenchPage();
  std::vector<double> innerTexts, attributes;
  int n = 0;
  // The page's clock is coarse: each figure is the mean of twenty rounds, a change before each.
  const std::string rounds = "var d=document.getElementsByTagName('div'),s=performance.now(),x=0;"
                             "for(var r=0;r<20;r++){d[0].title='c'+(++n)+r;";
  for (auto _ : state) {
    const std::string count = "var n=" + std::to_string(++n) + ";";
    innerTexts.push_back(
        InPageMs((count + rounds + "for(var i=0;i<399;i++)x+=d[i].innerText.length;}(performance.now()-s)/20").c_str()));
    attributes.push_back(InPageMs((count + rounds +
                                   "for(var i=0;i<399;i++){var e=d[i];x+=e.className.length+e.id.length+"
                                   "e.title.length+(e.getAttribute('name')||'').length;}}(performance.now()-s)/20")
                                      .c_str()));
  }
  std::sort(innerTexts.begin(), innerTexts.end());
  std::sort(attributes.begin(), attributes.end());
  state.counters["in_page_innerText_ms"] = innerTexts[innerTexts.size() / 2];
  state.counters["in_page_attributes_ms"] = attributes[attributes.size() / 2];
}
BENCHMARK(BM_InPageTexts_AfterChange_WebKit)->UseRealTime()->Unit(benchmark::kMillisecond);

// Medians of a tick's parts, one sample per tick.
struct TickParts {
  std::vector<double> total, page, record, notice, rest;

  void Report(benchmark::State& state) {
    const auto median = [](std::vector<double>& samples) {
      if (samples.empty()) return 0.0;
      std::sort(samples.begin(), samples.end());
      return samples[samples.size() / 2];
    };
    RecordPercentiles(state, total);
    state.counters["page_ms"] = median(page);
    if (!record.empty()) state.counters["record_ms"] = median(record);
    if (!notice.empty()) state.counters["notice_ms"] = median(notice);
    state.counters["rest_ms"] = median(rest);
  }
};

// One monitor tick on the demo exit page with both lanes empty: every field read through WebKit.
// page_ms: the tick's DOM calls; rest_ms: everything else in it.
void BM_MonitorTick_WebKit_NoCase(benchmark::State& state) {
  if (!ShowDemoExitPage(state)) return;
  TickParts parts;
  for (auto _ : state) {
    const double pageBefore = platform::gui::DomCallMilliseconds();
    const auto start = Clock::now();
    monitor::MonitorTick();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double page = platform::gui::DomCallMilliseconds() - pageBefore;
    parts.total.push_back(ms);
    parts.page.push_back(page);
    parts.rest.push_back(ms - page);
  }
  parts.Report(state);
}
BENCHMARK(BM_MonitorTick_WebKit_NoCase)->UseRealTime()->Unit(benchmark::kMillisecond);

// One monitor tick with a fee-due car at the south gate, timed from the tick's start to its
// notice going up (the notice is answered at once; the case's ten-second pause that follows is
// not part of the figure, but makes each iteration last ten seconds). Its parts: page_ms, the
// tick's DOM calls; notice_ms, building the notice; record_ms, the record file's operations of a
// fee-due case (prepare, day separator, sighting of a new plate) on the same file right after
// the tick; rest_ms, the tick less those three.
void BM_MonitorTick_WebKit_FeeDue(benchmark::State& state) {
  if (!ShowDemoExitPage(state)) return;
  // The record file goes next to the executable (its run directory); the name is UTF-8 on disk.
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  gchar* dir = g_path_get_dirname(exe != nullptr ? exe : ".");
  gchar* path = g_build_filename(dir, "应收费车牌信息.txt", nullptr);
  const std::string feeDueFile = path;
  g_free(path);
  g_free(dir);
  g_free(exe);
  const bool fileWasThere = g_file_test(feeDueFile.c_str(), G_FILE_TEST_EXISTS);
  Clock::time_point noticeAt;
  double noticeMs = 0;
  double pageAtNotice = 0;
  bool noticed = false;
  platform::gui::SetNoticeObserver([&](GtkDialog* dialog, double msSinceAsked) {
    noticeAt = Clock::now();
    noticeMs = msSinceAsked;
    pageAtNotice = platform::gui::DomCallMilliseconds();
    noticed = true;
    g_idle_add(+[](gpointer d) -> gboolean {
      gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
      return G_SOURCE_REMOVE;
    }, dialog);
  });
  TickParts parts;
  int car = 0;
  for (auto _ : state) {
    const std::string plate = "粤B" + std::to_string(10000 + car++);
    DemoControl("/control/lane", "{\"lane\":\"south\",\"state\":\"feedue\",\"plate\":\"" + plate + "\",\"amount\":5}");
    // The page shows the car on one of its next polls (once a second; later on a busy machine).
    const std::string plateOnPage = platform::Utf8ToGbk(plate);
    page::PageDriver& driver = page::SharedDriver();
    for (int waited = 0; waited < 10000; waited += 100) {
      driver.Attach(platform::PaneWindow(platform::Pane::kParking));
      if (driver.ReadDivText(monitor::kSouthGateExit.plateField) == plateOnPage) break;
      platform::DelayWithMessages(100);
    }
    noticed = false;
    const double pageBefore = platform::gui::DomCallMilliseconds();
    const auto start = Clock::now();
    monitor::MonitorTick();
    if (!noticed) {
      state.SkipWithError("the fee-due car gave no notice");
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>(noticeAt - start).count();
    state.SetIterationTime(ms / 1000.0);
    const auto recordStart = Clock::now();
    records::PrepareRecordFile(records::RecordFile::kFeeDue);
    records::EnsureDaySeparator(records::RecordFile::kFeeDue);
    records::RecordSighting(records::RecordFile::kFeeDue,
                            {platform::Utf8ToGbk("粤R" + std::to_string(10000 + car)), platform::Utf8ToGbk("应收:5元"),
                             platform::Utf8ToGbk("南门出口")});
    const double record = std::chrono::duration<double, std::milli>(Clock::now() - recordStart).count();
    const double page = pageAtNotice - pageBefore;
    parts.total.push_back(ms);
    parts.page.push_back(page);
    parts.notice.push_back(noticeMs);
    parts.record.push_back(record);
    parts.rest.push_back(ms - page - noticeMs - record);
    DemoControl("/control/lane", "{\"lane\":\"south\",\"state\":\"empty\"}");
  }
  platform::gui::SetNoticeObserver(nullptr);
  if (!fileWasThere) g_unlink(feeDueFile.c_str());
  parts.Report(state);
}
BENCHMARK(BM_MonitorTick_WebKit_FeeDue)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace linux_bench

int main(int argc, char** argv) {
  using namespace linux_bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The page is loaded from a file in the temporary directory, as a page from a server would be.
  gchar* path = g_build_filename(g_get_tmp_dir(), "exitwatch-bench-page.html", nullptr);
  const std::string html = BenchPage();
  g_file_set_contents(path, html.data(), static_cast<gssize>(html.size()), nullptr);
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);

  static int status = 0;
  gBenchPageUri = uri;
  // The program's own window design: its menus hold the switches the monitor reads.
  platform::MainWindowDesign design = design::MakeMainWindowDesign(platform::ScreenWidth(), platform::ScreenHeight());
  platform::EventHandlers handlers;
  handlers.documentCompleted = [](platform::Pane pane, const std::string&) {
    if (pane == platform::Pane::kParking) gLoaded = true;
  };
  handlers.windowCreated = [] {
    if (!ShowBenchPage()) {
      std::fprintf(stderr, "the bench page did not load\n");
      status = 1;
    } else {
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
