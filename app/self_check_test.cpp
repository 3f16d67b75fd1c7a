// The booth self-check on the simulated desktop, whose page plays the engine: the report's lines
// when every check passes, what it says when the engine answers wrong or never completes a
// document, and that the check leaves no settings, records or tray icon behind.
#include "app/self_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page/browser_panes.h"
#include "page/finder_cases.h"
#include "platform/browser_pane.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_page.h"
#include "platform/sim/sim_process.h"
#include "platform/sim/sim_reset.h"
#include "platform/sim/sim_screen.h"
#include "support/build_configuration.h"

namespace app {
namespace {

using platform::Pane;

const std::string kReportPath = "/sim/run/self_check.txt";

// What the page's script shows in its report DIVs.
struct EngineFacts {
  std::string mode = "11";
  std::string logicalDpi = "96";
  std::string deviceDpi = "96";
};

// The self-check page as the engine shows it once its script ran.
std::string SelfCheckPage(const EngineFacts& facts) {
  return "<div id=\"selfcheck_mode\">" + facts.mode + "</div><div id=\"selfcheck_logical_dpi\">" +
         facts.logicalDpi + "</div><div id=\"selfcheck_device_dpi\">" + facts.deviceDpi +
         "</div><input type=\"hidden\" id=\"selfcheck_stage\" value=\"\"><button id=\"selfcheck_show\">show</button>";
}

class SelfCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetAll();
    sim::SetOsVersion({{true, 6, 1, 1, 0, 9, false}, 1, std::nullopt});
    Serve(EngineFacts{});
    // The button's script: the stage's value becomes the body, and the engine paints it (only the
    // picture matters to the screen).
    sim::SetClickScript([this](Pane pane, const std::string& element) {
      if (element != "button#selfcheck_show") return;
      std::string html = sim::PageElementProperty(pane, "input", 0, "value");
      if (html == SelfCheckPictureHtml()) {
        if (drawPicture) {
          const platform::Rect pane = platform::ClientAreaOnScreen(platform::PaneWindow(Pane::kParking));
          sim::DrawOnScreen(pane.left + 40, pane.top + 40, SelfCheckPicture());
        }
      } else {
        html = bodyPrefix + html;
      }
      sim::ShowPage(pane, html);
    });
  }
  void TearDown() override { sim::SetClickScript({}); }

  static void Serve(const EngineFacts& facts) {
    sim::ServePage(platform::ProgramPageAddress(kSelfCheckPageName), SelfCheckPage(facts));
  }

  static int Run() {
    sim::EndRunAt(30 * 60 * 1000);
    return RunSelfCheck();
  }

  static std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    auto file = sim::PeekFile(kReportPath);
    if (!file) return lines;
    std::string::size_type start = 0;
    for (auto end = file->bytes.find("\r\n"); end != std::string::npos; end = file->bytes.find("\r\n", start)) {
      lines.push_back(file->bytes.substr(start, end - start));
      start = end + 2;
    }
    EXPECT_EQ(start, file->bytes.size()) << "the report ends with a line end";
    return lines;
  }

  static std::string FinderLine(const page::FinderCase& finderCase) {
    return std::string("PASS finder: ") + finderCase.what + ": chose " + finderCase.expected;
  }

  static void ExpectNothingOfTheProgramKept() {
    EXPECT_FALSE(sim::PeekFile("/sim/run/rez.ini").has_value());
    EXPECT_EQ(sim::ListFiles(), std::vector<std::string>{kReportPath});
    EXPECT_FALSE(sim::Window().trayIcon);
  }

  bool drawPicture = true;
  std::string bodyPrefix;  // what a wrong engine adds to every staged page
};

TEST_F(SelfCheckTest, EveryCheckPassesOnAnEngineThatShowsThePagesRight) {
  EXPECT_EQ(Run(), 0);

  const std::vector<std::string> lines = ReportLines();
  std::vector<std::string> expected = {
      "exitwatch " + std::string(config::kVersion) + " self-check on Windows 7, 2024-03-08 14:05:09",
      "PASS HTML engine: the page carried in the program completed in 200 ms",
      "PASS document mode: 11",
      "PASS DPI scale: 96 dpi (100%)",
      "PASS page zoom: 100% (96 / 96 dpi)",
      "PASS picture search: centre found at 56, 55 of the pane (drawn at 40, 40, 32 pixels square)",
  };
  for (const page::FinderCase& finderCase : page::FinderCases()) expected.push_back(FinderLine(finderCase));
  const std::string vendorPage = page::ParkingAddress(page::Network::kIntranet, "/webpark/");
  expected.push_back("PASS vendor page document mode: none (the engine has no modes) at " + vendorPage);
  EXPECT_EQ(lines, expected);

  // One load for the checks on the page itself, one per finder case, then the vendor's page.
  EXPECT_EQ(sim::PaneOf(Pane::kParking).navigations.size(), 2 + page::FinderCases().size());
  EXPECT_EQ(sim::PaneOf(Pane::kParking).navigations.back(), vendorPage);
  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_EQ(sim::Notices()[0].title, "exitwatch 自检");
  EXPECT_EQ(sim::Notices()[0].text, "自检通过：全部 " + std::to_string(expected.size() - 1) +
                                        " 项检查通过。\r\n报告已写入 /sim/run/self_check.txt，请将此文件发回。");
  EXPECT_EQ(sim::Notices()[0].style, 64);
  EXPECT_GT(sim::Notices()[0].timeoutMs, 0) << "an unattended run must not wait for ever";
  ExpectNothingOfTheProgramKept();
}

TEST_F(SelfCheckTest, AnEngineThatAnswersWrongFailsWithWhatItSaw) {
  // An engine that counts an element the page does not have moves every DIV position by one,
  // and a screen that never shows the picture.
  bodyPrefix = "<div id=\"extra\">x</div>";
  drawPicture = false;
  Serve({"9", "144", "180"});

  EXPECT_EQ(Run(), 1);

  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], "FAIL document mode: 9 (the program asks for 11)");
  EXPECT_EQ(lines[3], "FAIL DPI scale: 144 dpi (150%): the login's pictures are drawn at 100%");
  EXPECT_EQ(lines[4], "FAIL page zoom: 125% (180 / 144 dpi): the login's pictures are drawn at 100%");
  EXPECT_EQ(lines[5], "FAIL picture search: not found in the pane's 800x600 capture (drawn at 40, 40, 32 pixels square)");
  auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("FAIL finder: \"59\" by position on a page without a DIV carrying \"59\": chose d58, expected d59"));
  EXPECT_TRUE(has("FAIL finder: nested DIVs count in document order: chose i1, expected i2"));
  // Finders the extra DIV does not touch still pass.
  EXPECT_TRUE(has(FinderLine(page::FinderCases()[0])));

  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_EQ(sim::Notices()[0].style, 16);
  EXPECT_TRUE(sim::Notices()[0].text.starts_with("自检未通过：")) << sim::Notices()[0].text;
  EXPECT_NE(sim::Notices()[0].text.find("FAIL document mode: 9 (the program asks for 11)\r\n"), std::string::npos);
  ExpectNothingOfTheProgramKept();
}

TEST_F(SelfCheckTest, APageWhoseScriptDidNotRunIsReported) {
  Serve({"none", "none", "none"});

  EXPECT_EQ(Run(), 1);

  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "FAIL document mode: not reported (\"none\"): the page's script did not run");
  EXPECT_EQ(lines[3], "FAIL DPI scale: not reported (\"none\")");
  EXPECT_EQ(lines[4], "FAIL page zoom: not reported (\"none\" / \"none\")");
}

TEST_F(SelfCheckTest, NoDocumentCompletingEndsWithTheRefusalAndNoHang) {
  sim::SetPageLoadTime(24 * 60 * 60 * 1000);

  EXPECT_EQ(Run(), 1);

  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "FAIL HTML engine: no HTML engine available (no document completed within 15 s)");
  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_EQ(sim::Notices()[0].text,
            "自检未通过：1 项检查中 1 项失败。\r\nFAIL HTML engine: no HTML engine available (no document completed "
            "within 15 s)\r\n报告已写入 /sim/run/self_check.txt，请将此文件发回。");
  EXPECT_EQ(sim::Notices()[0].style, 16);
  // The wait gave up after its time-out, and the notice closed itself.
  EXPECT_GE(sim::Notices()[0].openedAt, 15000u);
  EXPECT_LT(sim::Notices()[0].openedAt, 16000u);
  EXPECT_GT(sim::Notices()[0].closedAt, 0u);
  ExpectNothingOfTheProgramKept();
}

TEST_F(SelfCheckTest, AnEngineThatStopsCompletingDocumentsEndsTheFindersAtOnce) {
  // The first load completes at 200 ms; the loads of the finder cases never do.
  sim::At(250, [] { sim::SetPageLoadTime(24 * 60 * 60 * 1000); });

  EXPECT_EQ(Run(), 1);

  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5].substr(0, 20), "PASS picture search:");
  EXPECT_EQ(lines[6], std::string("FAIL finder: ") + page::FinderCases()[0].what +
                          ": the page did not load again within 15 s; the rest were not run");
  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_LT(sim::Notices()[0].openedAt, 17000u);
}

TEST_F(SelfCheckTest, AReportThatCannotBeWrittenFailsTheCheck) {
  sim::FailWrites(kReportPath);

  EXPECT_EQ(Run(), 1);

  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_TRUE(sim::Notices()[0].text.ends_with("报告无法写入 /sim/run/self_check.txt！")) << sim::Notices()[0].text;
  EXPECT_EQ(sim::Notices()[0].style, 16);
}

}  // namespace
}  // namespace app
