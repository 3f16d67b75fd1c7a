// exitwatch --self-check: runs the booth check's table of checks in a window of its own, then
// writes the report beside the executable and sums it up in a notice that closes itself.
#include "app/self_check.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/self_check_groups.h"
#include "app/system_integration.h"
#include "platform/browser_pane.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/os_name.h"
#include "support/program_version.h"

namespace app {
namespace {

using booth_check::SelfCheckRun;

constexpr int kPaneWidth = 800;
constexpr int kPaneHeight = 600;
constexpr int kPollMs = 100;
// The notice closes itself, so an unattended run (or a test) never waits on it.
constexpr int kNoticeTimeoutMs = 20000;
constexpr int kStopSign = 16;
constexpr int kInformation = 64;

// The checks in the report's order: the engine first (the site's pages need it to show them),
// then the site in the order a technician fixes it, then the booth's own. Adding a check is
// adding its function to its group's file and its row here.
constexpr booth_check::SelfCheckStep kChecks[] = {
    // The engine: the page carried in the program, then what the engine makes of it.
    booth_check::CheckHtmlEngine,
    booth_check::CheckDocumentModel,
    booth_check::CheckDocumentMode,
    booth_check::CheckScaling,
    booth_check::CheckPicture,
    booth_check::CheckFinders,
    // The site: its file, its servers, the login's pictures, then its texts for reference.
    booth_check::CheckSiteFile,
    booth_check::CheckProbe,
    booth_check::CheckParkingServer,
    booth_check::CheckCamera,
    booth_check::CheckGate,
    booth_check::CheckLoginPictures,
    booth_check::CheckLoginButton,
    booth_check::ShowSiteTexts,
    // The booth: the chain's evader list, the machine held awake.
    booth_check::CheckEvaderList,
    booth_check::CheckKeepAwake,
};

// Documents completed so far in each pane (indexed by platform::Pane).
int g_completedLoads[2] = {0, 0};

// "PASS <check>: <seen>" or "FAIL <check>: <seen>".
std::string FormatLine(const SelfCheckLine& line) {
  return std::string(line.passed ? "PASS " : "FAIL ") + line.check + ": " + line.seen;
}

// The whole report: `heading`, then one line per check, each ended by "\r\n".
std::string FormatReport(const std::string& heading, const std::vector<SelfCheckLine>& lines) {
  std::string report = heading + "\r\n";
  for (const SelfCheckLine& line : lines) report += FormatLine(line) + "\r\n";
  return report;
}

std::vector<SelfCheckLine> RunChecks() {
  SelfCheckRun run;
  for (const booth_check::SelfCheckStep check : kChecks) check(run);
  return std::move(run.lines);
}

std::string Heading() {
  const platform::LocalDateTime now = platform::LocalNow();
  char time[32];
  std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  std::string os = support::GetOsName();
  if (os.empty()) os = "an unnamed system";
  return "exitwatch " + std::string(config::kVersion) + " self-check on " + os + ", " + time;
}

std::string NoticeText(const std::vector<SelfCheckLine>& lines, const std::string& reportPath, bool written) {
  int failed = 0;
  std::string failures;
  for (const SelfCheckLine& line : lines) {
    if (line.passed) continue;
    ++failed;
    if (failed <= 8) failures += FormatLine(line) + "\r\n";
  }
  std::string text = failed == 0 ? "自检通过：全部 " + std::to_string(lines.size()) + " 项检查通过。\r\n"
                                 : "自检未通过：" + std::to_string(lines.size()) + " 项检查中 " +
                                       std::to_string(failed) + " 项失败。\r\n" + failures;
  text += written ? "报告已写入 " + reportPath + "，请将此文件发回。"
                  : "报告无法写入 " + reportPath + "！";
  return text;
}

void OnSelfCheckWindowCreated() {
  // The document mode is only worth reporting under the emulation value every start writes.
  SetBrowserEmulation();
  const std::string heading = Heading();
  const std::vector<SelfCheckLine> lines = RunChecks();
  const std::string path = platform::JoinPath(platform::RunDirectory(), kSelfCheckReportName);
  const bool written = platform::WriteWholeFile(path, FormatReport(heading, lines));
  bool allPassed = written;
  for (const SelfCheckLine& line : lines) allPassed = allPassed && line.passed;
  platform::ShowTimedNotice("exitwatch 自检", NoticeText(lines, path, written), kNoticeTimeoutMs,
                            allPassed ? kInformation : kStopSign);
  platform::EndProgram(allPassed ? 0 : 1);
}

}  // namespace

namespace booth_check {

int CompletedLoads(platform::Pane pane) { return g_completedLoads[static_cast<int>(pane)]; }

bool AwaitDocument(platform::Pane pane, int before, int timeoutMs) {
  const std::uint64_t start = platform::MonotonicMilliseconds();
  while (g_completedLoads[static_cast<int>(pane)] == before) {
    if (platform::MonotonicMilliseconds() - start >= static_cast<std::uint64_t>(timeoutMs)) return false;
    platform::DelayWithMessages(kPollMs);
  }
  return true;
}

}  // namespace booth_check

int RunSelfCheck() {
  g_completedLoads[0] = g_completedLoads[1] = 0;
  platform::MainWindowDesign design;
  design.title = "exitwatch 自检";
  design.width = kPaneWidth + 40;
  design.height = kPaneHeight + 80;
  design.parkingPane = {{0, 0, kPaneWidth, kPaneHeight}, true};
  design.cameraPane = {{0, 0, kPaneWidth, kPaneHeight}, false};
  platform::EventHandlers handlers;
  handlers.windowCreated = OnSelfCheckWindowCreated;
  handlers.documentCompleted = [](platform::Pane pane, const std::string&) {
    ++g_completedLoads[static_cast<int>(pane)];
  };
  handlers.newWindowRequested = [](platform::Pane, const std::string&, bool& cancel) { cancel = true; };
  handlers.closeRequested = [](platform::CloseReason) { return false; };
  return platform::RunApplication(design, handlers);
}

}  // namespace app
