// exitwatch --self-check run whole by the real Win32 backend, with a scripted document standing in
// for the engine Wine lacks: the pane's navigations show the self-check page in a document window
// below the pane and complete it as the browser's event sink does, the page's button writes the
// stage into the body, and the window paints the staged picture's blocks. The engine's lines and
// the exit code are what the engine's answers make of them; the site's lines that follow fail
// here, where no car park answers.
#include <gtest/gtest.h>

#include "platform/win32/gui_dom_scripted_document.h"

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/self_check.h"
#include "page/browser_panes.h"
#include "page/finder_cases.h"
#include "platform/browser_pane.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/gui_test_windows.h"
#include "platform/win32/win_text.h"
#include "support/os_name.h"

namespace {

using platform::Pane;
using win32::test::DocumentMode;
using win32::test::ScriptedBrowserWindow;

// What the engine answers the self-check page's script with.
struct Engine {
  std::string documentMode;  // document.documentMode as the page writes it
  DocumentMode mode;         // what the document offers the binding in that mode
};

// The page carried in the program (resources/self_check.html) as the engine shows it once its
// script has run: the DIVs hold what the engine reported.
std::string ShownSelfCheckPage(const Engine& engine) {
  return "<div id=\"selfcheck_engine\">MSHTML</div>"
         "<div id=\"selfcheck_mode\">" +
         engine.documentMode +
         "</div>"
         "<div id=\"selfcheck_logical_dpi\">96</div>"
         "<div id=\"selfcheck_device_dpi\">96</div>"
         "<div id=\"selfcheck_pixel_ratio\">1</div>"
         "<div id=\"selfcheck_view_zoom\">none</div>"
         "<input type=\"hidden\" id=\"selfcheck_stage\" value=\"\">"
         "<button id=\"selfcheck_show\" onclick=\"document.body.innerHTML = "
         "document.getElementById('selfcheck_stage').value;\">show</button>";
}

// The child process's part: runs the self-check, which ends the process with its exit code. Each
// navigation of the parking pane (the backend's own "navigate parking" line tells it) shows the
// page afresh in the document window and completes it through the pane event queue; the notice
// at the end is answered at once.
void RunSelfCheckOnScriptedEngine(const Engine& engine) {
  // Never freed: the process ends inside RunSelfCheck, with the windows still up.
  auto* backendLines = new win32::test::LogCapture;
  auto* browser = new std::optional<ScriptedBrowserWindow>;
  auto* answered = new std::size_t(0);
  win32::test::Every(20, [=] {
    const HWND pane = win32::PaneHandle(Pane::kParking);
    if (pane != nullptr && !browser->has_value()) {
      ScriptedBrowserWindow& window = browser->emplace(pane);
      window.WriteValueAsBodyOnClick(L"selfcheck_show", L"selfcheck_stage");
      RECT client{};
      GetClientRect(pane, &client);
      MoveWindow(window.window(), 0, 0, client.right, client.bottom, FALSE);
      ShowWindow(window.window(), SW_SHOWNA);
    }
    std::size_t navigations = 0;
    for (const std::string& line : backendLines->Lines()) {
      if (line.starts_with("exitwatch: navigate parking ")) ++navigations;
    }
    for (; *answered < navigations && browser->has_value(); ++*answered) {
      const std::string address = platform::CurrentAddress(Pane::kParking);
      (*browser)->Show(ShownSelfCheckPage(engine), engine.mode, win32::GbkToWide(address));
      // Above whatever windows the control itself made in the pane.
      SetWindowPos((*browser)->window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      win32::PostPaneEvent([address] {
        if (win32::Gui().handlers.documentCompleted) win32::Gui().handlers.documentCompleted(Pane::kParking, address);
      });
    }
    if (const HWND notice = win32::test::VisibleBox(L"exitwatch 自检")) PostMessageW(notice, WM_KEYDOWN, VK_RETURN, 1);
    return true;
  });
  app::RunSelfCheck();
}

std::string ReportPath() { return platform::JoinPath(platform::RunDirectory(), app::kSelfCheckReportName); }

// Runs the self-check in a process of its own (it ends its process), expecting `exitCode`; the
// report's lines.
std::vector<std::string> RunAndReadReport(const Engine& engine, int exitCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::DeleteFileAt(ReportPath());
  EXPECT_EXIT(RunSelfCheckOnScriptedEngine(engine), testing::ExitedWithCode(exitCode), "");
  const std::optional<std::string> report = platform::ReadWholeFile(ReportPath());
  platform::DeleteFileAt(ReportPath());
  std::vector<std::string> lines;
  if (!report) {
    ADD_FAILURE() << "no report was written";
    return lines;
  }
  EXPECT_TRUE(report->ends_with("\r\n")) << "the report ends with a line end";
  for (std::size_t start = 0; start < report->size();) {
    std::size_t end = report->find("\r\n", start);
    if (end == std::string::npos) end = report->size();
    lines.push_back(report->substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The lines whose figures change from run to run are checked for their form and given back
// without the figures.
void CheckAndBlankVaryingFigures(std::vector<std::string>& lines) {
  ASSERT_GE(lines.size(), 2u);
  // The version comes from the build's configuration, which these tests are not given.
  std::smatch heading;
  ASSERT_TRUE(std::regex_match(lines[0], heading,
                               std::regex("exitwatch ([0-9][^ ]*) self-check on (.+), "
                                          "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << lines[0];
  const std::string os = support::GetOsName();
  EXPECT_EQ(heading[2].str(), os.empty() ? "an unnamed system" : os);
  lines[0] = "(heading)";
  const std::regex engineLine("PASS HTML engine: the page carried in the program completed in [0-9]+ ms");
  EXPECT_TRUE(std::regex_match(lines[1], engineLine)) << lines[1];
  lines[1] = "PASS HTML engine: (time)";
}

std::vector<std::string> ExpectedLines(const std::string& documentModeLine) {
  std::vector<std::string> lines = {
      "(heading)",
      "PASS HTML engine: (time)",
      documentModeLine,
      "PASS DPI scale: 96 dpi (100%)",
      "PASS page zoom: 100% (96 / 96 dpi)",
      // The search's centre of an even-sided picture, as on the other backends.
      "PASS picture search: centre found at 56, 55 of the pane (drawn at 40, 40, 32 pixels square)",
  };
  for (const page::FinderCase& finderCase : page::FinderCases()) {
    lines.push_back(std::string("PASS finder: ") + finderCase.what + ": chose " + finderCase.expected);
  }
  // The vendor page's own mode comes with the parking server's line, which needs the car park's
  // server: the sim's test shows the line, a booth the mode its engine gives.
  return lines;
}

// The engine's lines line by line, so that a failure names the lines that differ; the site's
// lines follow them, from site.ini's on.
void ExpectReport(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  EXPECT_GT(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size() && i < expected.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "report line " << i + 1;
  }
  if (lines.size() > expected.size()) {
    EXPECT_EQ(lines[expected.size()].find(" site file: "), 4u);
  }
}

// No car park answers here, so the run fails on the site's lines whatever the engine does.
TEST(Win32SelfCheckDeathTest, AnEngineThatShowsThePagesAsNeededPassesEveryEngineCheck) {
  std::vector<std::string> lines = RunAndReadReport({"11", DocumentMode::kStandards}, 1);
  CheckAndBlankVaryingFigures(lines);
  ExpectReport(lines, ExpectedLines("PASS document mode: 11"));
}

TEST(Win32SelfCheckDeathTest, AnOlderDocumentModeFailsItsLineAndTheRun) {
  std::vector<std::string> lines = RunAndReadReport({"9", DocumentMode::kLegacy}, 1);
  CheckAndBlankVaryingFigures(lines);
  ExpectReport(lines, ExpectedLines("FAIL document mode: 9 (the program asks for 11)"));
}

}  // namespace
