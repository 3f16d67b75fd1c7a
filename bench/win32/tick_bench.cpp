// Whole monitor ticks through the Win32 document binding, against the tests' scripted exit page
// reached through the real WM_HTML_GETOBJECT lookup: a tick with both lanes empty, and a
// fee-due tick from its start to its notice. Google Benchmark has no mingw build, so this program
// prints its own figures (mean, median, 90th percentile, worst). Run it under Wine on a screen:
//
//   scripts/wine/run.sh --display build/windows/platform/win32/exitwatch_bench_win32.exe [ticks]
//
// Before the figures it checks that the stale-document rule still holds (an element of a page
// that was replaced acts on nothing), and it exits non-zero when it does not.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "design/main_window_design.h"
#include "monitor/exit_event_monitor.h"
#include "monitor/exit_lane.h"
#include "monitor/exit_page_fixture.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/files.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_dom_scripted_document.h"
#include "platform/win32/win_text.h"
#include "records/date_forms.h"

namespace {

using win32::test::DocumentMode;
using win32::test::ScriptedBrowserWindow;

constexpr wchar_t kExitPage[] = L"http://127.0.0.1:8480/webpark/view/inandoutpark/channelmonitor.jsp";

double NowMs() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void Report(const char* name, std::vector<double> samples) {
  if (samples.empty()) {
    std::printf("%-34s no samples\n", name);
    return;
  }
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double ms : samples) sum += ms;
  const auto at = [&](double share) { return samples[static_cast<std::size_t>(share * (samples.size() - 1) + 0.5)]; };
  std::printf("%-34s n=%-4zu mean %8.2f ms  p50 %8.2f ms  p90 %8.2f ms  max %8.2f ms\n", name, samples.size(),
              sum / static_cast<double>(samples.size()), at(0.5), at(0.9), samples.back());
  std::fflush(stdout);
}

// The notice of a fee-due tick: the moment its box is made, and an answer at once.
double gNoticeAt = 0;
LRESULT CALLBACK CatchNotice(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    if (GetClassNameW(window, className, 16) > 0 && std::wstring_view(className) == L"#32770") {
      if (gNoticeAt == 0) gNoticeAt = NowMs();
      PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

exit_page_fixture::Page ExitPage(exit_page_fixture::Lane south) {
  exit_page_fixture::Page page;
  page.south = std::move(south);
  page.padToDivs = 500;
  return page;
}

// An element found on one page acts on nothing once the pane shows another (taken from the
// queue as the browser's own navigation would be).
bool StaleDocumentRuleHolds(ScriptedBrowserWindow& browser) {
  browser.Show(exit_page_fixture::ExitPageHtml(ExitPage(exit_page_fixture::EmptyLane())), DocumentMode::kStandards,
               kExitPage);
  page::PageDriver driver;
  driver.Attach(platform::PaneWindow(platform::Pane::kParking));
  const platform::DomElement status = driver.Find(page::ElementKind::kDiv, "400");
  const std::string before = status.Get("innerText");
  browser.Show("<div>another page</div>", DocumentMode::kStandards, kExitPage);
  PostMessageW(browser.window(), WM_NULL, 0, 0);
  platform::DelayWithMessages(0);
  const std::string after = status.Get("innerText");
  const bool acted = status.Call("click");
  std::printf("stale-document rule: before \"%s\", after the page changed \"%s\", click %s\n",
              before.empty() ? "" : "(status text)", after.c_str(), acted ? "acted" : "refused");
  return !before.empty() && after.empty() && !acted;
}

int gExitCode = 0;

void RunBenchmarks(int ticks) {
  const HWND pane = win32::PaneHandle(platform::Pane::kParking);
  ScriptedBrowserWindow browser(pane);
  RECT client{};
  GetClientRect(pane, &client);
  MoveWindow(browser.window(), 0, 0, client.right, client.bottom, FALSE);
  ShowWindow(browser.window(), SW_SHOWNA);

  if (!StaleDocumentRuleHolds(browser)) {
    std::printf("the stale-document rule does not hold\n");
    gExitCode = 1;
    return;
  }

  // The document lookup each element call made before its answer was kept between messages.
  std::vector<double> lookups;
  for (int i = 0; i < 50; ++i) {
    const double start = NowMs();
    platform::LookupDocument(platform::PaneWindow(platform::Pane::kParking));
    lookups.push_back(NowMs() - start);
  }
  Report("document lookup", lookups);

  // Both lanes empty: every field of both lanes read, nothing found.
  browser.Show(exit_page_fixture::ExitPageHtml(ExitPage(exit_page_fixture::EmptyLane())), DocumentMode::kStandards,
               kExitPage);
  platform::DelayWithMessages(50);
  std::vector<double> empty;
  for (int i = 0; i < ticks + 3; ++i) {
    const double start = NowMs();
    monitor::MonitorTick();
    if (i >= 3) empty.push_back(NowMs() - start);  // three to warm up
  }
  Report("tick, no case", empty);

  // A fee-due car at the south exit, each time another, up to the notice (answered at once; the
  // case's ten-second pause follows and is not part of the figure).
  const std::string recordFile = platform::JoinPath(platform::RunDirectory(), "应收费车牌信息.txt");
  const bool recordFileWasThere = platform::FileExists(recordFile);
  const HHOOK hook = SetWindowsHookExW(WH_CBT, CatchNotice, nullptr, GetCurrentThreadId());
  std::vector<double> feeDue;
  for (int car = 0; car < 3; ++car) {
    const std::string plate = "粤B" + std::to_string(20000 + car);
    browser.Show(exit_page_fixture::ExitPageHtml(ExitPage(exit_page_fixture::FeeDueLane(
                     plate, "应收:5元", "15", records::DashedDate() + " 14:04:58"))),
                 DocumentMode::kStandards, kExitPage);
    platform::DelayWithMessages(50);
    gNoticeAt = 0;
    const double start = NowMs();
    monitor::MonitorTick();
    if (gNoticeAt == 0) {
      std::printf("the fee-due car gave no notice\n");
      gExitCode = 1;
      break;
    }
    feeDue.push_back(gNoticeAt - start);
  }
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  if (!recordFileWasThere) {
    SetFileAttributesW(win32::GbkToWide(recordFile).c_str(), FILE_ATTRIBUTE_NORMAL);
    platform::DeleteFileAt(recordFile);
  }
  Report("tick, fee-due car up to its notice", feeDue);
}

}  // namespace

int main(int argc, char** argv) {
  const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  platform::EventHandlers handlers;
  handlers.windowCreated = [ticks] {
    RunBenchmarks(ticks);
    win32::EndApplicationLoop(gExitCode);
  };
  handlers.closeRequested = [](platform::CloseReason) { return true; };
  platform::MainWindowDesign design = design::MakeMainWindowDesign(1920, 1080);
  return platform::RunApplication(design, handlers);
}
