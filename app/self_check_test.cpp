// The booth self-check on the simulated desktop, whose page plays the engine and whose scripted
// network plays the car park: the report's lines when every check passes, what each says when
// the engine answers wrong or a server does not, that it ends in bounded time with everything
// silent, and that it leaves no settings, records or tray icon behind.
#include "app/self_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "page/browser_panes.h"
#include "page/finder_cases.h"
#include "page/login_pictures.h"
#include "platform/browser_pane.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_page.h"
#include "platform/sim/sim_process.h"
#include "platform/sim/sim_reset.h"
#include "platform/sim/sim_screen.h"
#include "platform/text_encoding.h"
#include "support/build_configuration.h"
#include "support/site_file.h"
#include "support/template_image_locator.h"

namespace app {
namespace {

using platform::Pane;

const std::string kReportPath = "/sim/run/self_check.txt";
const std::string kKeepAwakeLine = "PASS keep awake: the simulated machine kept awake";

// What the page's script (and a backend that serves it) shows in its report DIVs.
struct EngineFacts {
  std::string engine = "MSHTML";
  std::string mode = "11";
  std::string logicalDpi = "96";
  std::string deviceDpi = "96";
  std::string pixelRatio = "1";
  std::string viewZoom = "none";
};
const EngineFacts kWebKit{"WebKit", "none", "none", "none", "1", "1"};

std::string Div(const std::string& id, const std::string& text) {
  return "<div id=\"selfcheck_" + id + "\">" + text + "</div>";
}

// The self-check page as the engine shows it once its script ran.
std::string SelfCheckPage(const EngineFacts& facts) {
  return Div("engine", facts.engine) + Div("mode", facts.mode) + Div("logical_dpi", facts.logicalDpi) +
         Div("device_dpi", facts.deviceDpi) + Div("pixel_ratio", facts.pixelRatio) +
         Div("view_zoom", facts.viewZoom) +
         "<input type=\"hidden\" id=\"selfcheck_stage\" value=\"\"><button id=\"selfcheck_show\">show</button>";
}

// The car park as the build's values name it (the sim has no site.ini unless a test writes one).
std::string ProbeAddress() { return support::CurrentSite().probeSite + "/"; }
std::string ParkingLoginAddress(page::Network network = page::Network::kIntranet) {
  return page::ParkingAddress(network, "/webpark/");
}
std::string CameraPageAddress() { return page::CameraAddress(""); }
constexpr const char* kVendorLoginPage = "<div>北京蓝卡科技股份有限公司</div><input><input><button>登 录</button>";
// Where the login button shows on the screen: inside the pane in the self-check's own layout
// and in the login's.
constexpr int kLoginButtonLeft = 700;
constexpr int kLoginButtonTop = 400;

// A server that does not answer, in the way given.
sim::HttpAnswer Failing(platform::TransferFailure failure) {
  sim::HttpAnswer answer;
  answer.failure = failure;
  return answer;
}

platform::RgbImage Decoded(std::string_view bmp) {
  platform::RgbImage image;
  EXPECT_TRUE(support::DecodeBmp(bmp, image));
  return image;
}

class SelfCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetAll();
    sim::SetOsVersion({{true, 6, 1, 1, 0, 9, false}, 1, std::nullopt});
    Serve(EngineFacts{});
    ServeTheSite();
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
  // The check puts site.ini's values and the picture files in force; later tests start without.
  void TearDown() override {
    sim::SetClickScript({});
    support::UseSite(support::BuiltInSite());
    page::UseBuiltInLoginPictures();
  }

  static void Serve(const EngineFacts& facts) {
    sim::ServePage(platform::ProgramPageAddress(kSelfCheckPageName), SelfCheckPage(facts));
  }

  // Every server of the car park answering: the probe's page with its marker, the vendor's
  // login page, the camera's page; the gate answers pings by default. The login button shows
  // on the screen as the built-in picture of the running system's set.
  static void ServeTheSite() {
    sim::SetHttpAnswer(ProbeAddress(), {"<p>" + support::CurrentSite().probeMarkerUtf8 + "</p>"});
    sim::ServePage(ParkingLoginAddress(), kVendorLoginPage);
    sim::SetHttpAnswer(ParkingLoginAddress(), {"<html>vendor</html>"});
    sim::ServePage(CameraPageAddress(), "<input name=\"user\"><input name=\"password\">");
    sim::SetHttpAnswer(CameraPageAddress(), {"<html>camera</html>"});
    sim::DrawOnScreen(kLoginButtonLeft, kLoginButtonTop, Decoded(page::Win7LoginPictures().loginButton));
  }

  // The site's lines: those after the engine's, before the machine's last line.
  static std::vector<std::string> SiteLines() {
    const std::vector<std::string> lines = ReportLines();
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.find(" site file: ") == 4; });
    const auto machine = std::find(first, lines.end(), kKeepAwakeLine);
    return {first, machine};
  }

  // Where the login button's picture has its centre, relative to the parking pane of the window
  // laid out for the login: 1910 x 980 centred on the 1920 x 1080 screen, at (5, 50).
  static std::string LoginButtonSeenAt() {
    const platform::RgbImage button = Decoded(page::Win7LoginPictures().loginButton);
    return std::to_string(kLoginButtonLeft + button.width / 2 - (5 + sim::kFrameLeft)) + ", " +
           std::to_string(kLoginButtonTop + button.height / 2 - (50 + sim::kFrameTop));
  }

  static std::vector<std::string> PassingSiteLines() {
    const support::Site& site = support::BuiltInSite();
    return {
        "PASS site file: built-in values (no site.ini beside the program)",
        "PASS probe site: " + site.probeSite + " reached, marker \"" + platform::Utf8ToGbk(site.probeMarkerUtf8) +
            "\" found",
        "PASS intranet parking server: " + ParkingLoginAddress() +
            " shows 北京蓝卡科技股份有限公司 in the pane after 300 ms",
        "PASS camera page: " + CameraPageAddress() + " loaded in the pane in 200 ms",
        "PASS intranet gate server: " + site.intranetGate + " answered a ping in 1 ms",
        "PASS login pictures: the Windows 7 set (this system: \"Windows 7\"), built in",
        "PASS login button: found on the login page at " + LoginButtonSeenAt() + " of the pane",
        "PASS site texts: " + support::SiteTextsAsShown(site),
    };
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
  for (const std::string& line : PassingSiteLines()) expected.push_back(line);
  expected.push_back(kKeepAwakeLine);
  EXPECT_EQ(lines, expected);
  // Taken for the check and given back: a report is no reason to keep the machine up.
  EXPECT_EQ(sim::KeepAwakeTakenCount(), 1);
  EXPECT_FALSE(sim::KeepAwakeHeld());

  // One load for the checks on the page itself, one per finder case, then the login page, in
  // the pane laid out as start-up lays it out for the login at 1920 pixels.
  EXPECT_EQ(sim::PaneOf(Pane::kParking).navigations.size(), 2 + page::FinderCases().size());
  EXPECT_EQ(sim::PaneOf(Pane::kParking).navigations.back(), ParkingLoginAddress());
  EXPECT_EQ(sim::PaneOf(Pane::kParking).width, 1910);
  EXPECT_EQ(sim::PaneOf(Pane::kParking).height, 930);
  const auto& log = sim::WindowLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "move 5,50 1910x980"), log.end());
  EXPECT_TRUE(sim::Window().alwaysOnTop);
  EXPECT_EQ(sim::PaneOf(Pane::kCamera).navigations, std::vector<std::string>{CameraPageAddress()});
  // The requests are bounded, so a silent server cannot hold the check.
  for (const auto& request : sim::HttpTransferLog()) EXPECT_EQ(request.timeoutMs, 10000) << request.url;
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
  Serve({.mode = "9", .logicalDpi = "144", .deviceDpi = "180"});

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
  Serve({"none", "none", "none", "none", "none", "none"});

  EXPECT_EQ(Run(), 1);

  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "FAIL document mode: not reported (\"none\"): the page's script did not run");
  EXPECT_EQ(lines[3], "FAIL DPI scale: not reported (\"none\")");
  EXPECT_EQ(lines[4], "FAIL page zoom: not reported (\"none\" / \"none\")");
}

TEST_F(SelfCheckTest, NoDocumentCompletingEndsTheEngineLinesAndTheSiteLinesStillReport) {
  sim::SetPageLoadTime(24 * 60 * 60 * 1000);

  EXPECT_EQ(Run(), 1);

  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "FAIL HTML engine: no HTML engine available (no document completed within 15 s)");
  // The servers are asked all the same; only what needs a pane to show a page is left out.
  const std::vector<std::string> site = SiteLines();
  ASSERT_EQ(lines.size(), 3 + site.size());
  EXPECT_EQ(lines.back(), kKeepAwakeLine);
  const std::vector<std::string> passing = PassingSiteLines();
  EXPECT_EQ(site, (std::vector<std::string>{
                      passing[0], passing[1],
                      "FAIL intranet parking server: " + ParkingLoginAddress() +
                          " answers, but the pane cannot show it: no HTML engine",
                      "FAIL camera page: " + CameraPageAddress() + " answers, but the pane cannot show it: no HTML engine",
                      passing[4], passing[5],
                      "FAIL login button: not searched: the pane does not show the login page",
                      passing[7],
                  }));
  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_TRUE(sim::Notices()[0].text.starts_with(
      "自检未通过：10 项检查中 4 项失败。\r\nFAIL HTML engine: no HTML engine available (no document completed "
      "within 15 s)\r\n"))
      << sim::Notices()[0].text;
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
  ASSERT_EQ(lines.size(), 8 + SiteLines().size());
  EXPECT_EQ(lines[5].substr(0, 20), "PASS picture search:");
  EXPECT_EQ(lines[6], std::string("FAIL finder: ") + page::FinderCases()[0].what +
                          ": the page did not load again within 15 s; the rest were not run");
  // The engine's part ended at once; the login page and the camera page then had their own
  // 20 s each to show.
  EXPECT_EQ(lines[9], "FAIL intranet parking server: " + ParkingLoginAddress() +
                          " answers, but the pane does not show 北京蓝卡科技股份有限公司 within 20 s");
  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_LT(sim::Notices()[0].openedAt, 60000u);
}

// Each fault of the car park fails its own line, with the reason, and nothing else; the login
// button cannot be searched without its page.
TEST_F(SelfCheckTest, EachSiteFaultFailsItsLineWithTheReason) {
  using platform::TransferFailure;
  const support::Site& site = support::BuiltInSite();
  const std::string marker = platform::Utf8ToGbk(site.probeMarkerUtf8);
  const std::string parking = "FAIL intranet parking server: " + ParkingLoginAddress() + ": ";
  const std::string noLoginPage = "FAIL login button: not searched: the pane does not show the login page";
  struct Fault {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::pair<int, std::string>> failing;  // site line index, the line
  };
  const std::vector<Fault> faults = {
      {"probe site refuses",
       [] { sim::SetHttpAnswer(ProbeAddress(), Failing(TransferFailure::kRefused)); },
       {{1, "FAIL probe site: " + site.probeSite + ": connection refused by " + site.probeSite.substr(8)}}},
      {"probe page without the marker (a portal)",
       [] { sim::SetHttpAnswer(ProbeAddress(), {"<p>请先登录上网</p>"}); },
       {{1, "FAIL probe site: " + site.probeSite + " reached, marker \"" + marker + "\" not found in the page"}}},
      {"probe name does not resolve",
       [] { sim::SetHttpAnswer(ProbeAddress(), Failing(TransferFailure::kNameNotResolved)); },
       {{1, "FAIL probe site: " + site.probeSite + ": the name 127.0.0.1 does not resolve"}}},
      {"parking server silent",
       [] { sim::SetHttpAnswer(ParkingLoginAddress(), Failing(TransferFailure::kTimedOut)); },
       {{2, parking + "no answer from " + site.intranetParking + " within 10 s"}, {6, noLoginPage}}},
      {"parking server answers 404",
       [] { sim::SetHttpAnswer(ParkingLoginAddress(), {"", "HTTP/1.1 404 Not Found\r\n\r\n"}); },
       {{2, parking + "answered HTTP/1.1 404 Not Found"}, {6, noLoginPage}}},
      {"parking page without the vendor's name",
       [] { sim::ServePage(ParkingLoginAddress(), "<div>Apache 默认页</div>"); },
       {{2, "FAIL intranet parking server: " + ParkingLoginAddress() +
                " answers, but the pane does not show 北京蓝卡科技股份有限公司 within 20 s"},
        {6, noLoginPage}}},
      {"camera stopped",
       [] { sim::SetHttpAnswer(CameraPageAddress(), Failing(TransferFailure::kRefused)); },
       {{3, "FAIL camera page: " + CameraPageAddress() + ": connection refused by " + site.camera}}},
      {"gate silent",
       [] { sim::SetPingAnswer(support::BuiltInSite().intranetGate, -1); },
       {{4, "FAIL intranet gate server: " + site.intranetGate + ": no answer to a ping within 10 s"}}},
      {"login button drawn otherwise on this machine",
       [] { sim::FillScreen({255, 255, 255}); },
       {{6, "FAIL login button: not found on the login page as this machine draws it (searched 5 s; take the "
            "pictures at this booth)"}}},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    SetUp();
    fault.arrange();

    EXPECT_EQ(Run(), 1);

    std::vector<std::string> expected = PassingSiteLines();
    for (const auto& [index, line] : fault.failing) expected[static_cast<std::size_t>(index)] = line;
    const std::vector<std::string> site = SiteLines();
    ASSERT_EQ(site.size(), expected.size());
    for (std::size_t i = 0; i < site.size(); ++i) {
      // A failing parking line changes no timing of the others; compare the passing ones whole.
      EXPECT_EQ(site[i], expected[i]) << "site line " << i;
    }
    ExpectNothingOfTheProgramKept();
  }
}

TEST_F(SelfCheckTest, EverythingSilentStillEndsWithinAMinute) {
  using platform::TransferFailure;
  for (const std::string& address : {ProbeAddress(), ParkingLoginAddress(), CameraPageAddress()}) {
    sim::SetHttpAnswer(address, Failing(TransferFailure::kTimedOut));
  }
  sim::SetPingAnswer(support::BuiltInSite().intranetGate, -1);

  EXPECT_EQ(Run(), 1);

  const std::vector<std::string> site = SiteLines();
  ASSERT_EQ(site.size(), 8u);
  EXPECT_TRUE(site[1].ends_with(" within 10 s")) << site[1];
  EXPECT_TRUE(site[2].ends_with(" within 10 s")) << site[2];
  EXPECT_TRUE(site[3].ends_with(" within 10 s")) << site[3];
  EXPECT_TRUE(site[4].ends_with(" within 10 s")) << site[4];
  ASSERT_EQ(sim::Notices().size(), 1u);
  EXPECT_LT(sim::Notices()[0].openedAt, 60000u);
}

TEST_F(SelfCheckTest, ANarrowScreenDoesNotUseTheLoginButtonAndKeepsTheWindowSmall) {
  sim::SetScreen(1366, 768);
  ServeTheSite();

  EXPECT_EQ(Run(), 0);

  const std::vector<std::string> site = SiteLines();
  ASSERT_EQ(site.size(), 8u);
  EXPECT_EQ(site[6], "PASS login button: not used at this width (1366 pixels; the operator logs in by hand)");
  EXPECT_EQ(sim::PaneOf(Pane::kParking).width, 800);
}

TEST_F(SelfCheckTest, TheExtranetOfRezIniIsCheckedWithoutTheCameraAndRezIniStaysAsItWas) {
  const std::string settings = "[配置]\r\n网络类型=外网\r\n";
  sim::PutFile("/sim/run/rez.ini", settings);
  sim::ServePage(ParkingLoginAddress(page::Network::kExtranet), kVendorLoginPage);
  sim::SetHttpAnswer(ParkingLoginAddress(page::Network::kExtranet), {"<html>vendor</html>"});

  EXPECT_EQ(Run(), 0);

  const std::vector<std::string> site = SiteLines();
  ASSERT_EQ(site.size(), 8u);
  EXPECT_EQ(site[2], "PASS extranet parking server: " + ParkingLoginAddress(page::Network::kExtranet) +
                         " shows 北京蓝卡科技股份有限公司 in the pane after 300 ms");
  EXPECT_EQ(site[3], "PASS camera page: not loaded on the extranet");
  EXPECT_EQ(site[4], "PASS extranet gate server: " + support::BuiltInSite().extranetGate + " answered a ping in 1 ms");
  EXPECT_TRUE(sim::PaneOf(Pane::kCamera).navigations.empty());
  EXPECT_EQ(sim::PeekFile("/sim/run/rez.ini")->bytes, settings);
}

TEST_F(SelfCheckTest, ARefusedSiteFileFailsWithItsReasonAndLeavesTheServersUnasked) {
  const std::string text = "[site]\r\nintranet_gate = 10.1.2.3\r\nintranet_gtae = 10.1.2.4\r\n";
  sim::PutFile("/sim/run/site.ini", text);
  const std::string refusal = support::ParseSiteText(text, support::BuiltInSite(), "/sim/run/site.ini").refusal;
  ASSERT_FALSE(refusal.empty());

  EXPECT_EQ(Run(), 1);

  const std::string notChecked = ": not checked: site.ini was refused (see its line)";
  EXPECT_EQ(SiteLines(), (std::vector<std::string>{
                             "FAIL site file: " + refusal,
                             "FAIL probe site" + notChecked,
                             "FAIL intranet parking server" + notChecked,
                             "FAIL camera page" + notChecked,
                             "FAIL intranet gate server" + notChecked,
                             PassingSiteLines()[5],
                             "FAIL login button" + notChecked,
                         }));
  // The build's values are no car park's: nothing was asked of them.
  EXPECT_TRUE(sim::HttpTransferLog().empty());
  EXPECT_TRUE(sim::PingLog().empty());
}

TEST_F(SelfCheckTest, ASiteFileAndPictureFilesInForceAreWhatIsChecked) {
  sim::PutFile("/sim/run/site.ini",
               "[site]\r\nintranet_gate=10.1.2.3\r\npassword=p4ss-booth\r\ncamera_password=c4m-booth\r\n"
               "south_exit_name=西门出口\r\n");
  const std::string_view button = page::Win7LoginPictures().loginButton;
  sim::PutFile(std::string("/sim/run/pictures/") + page::LoginPictureFilesFor(true).loginButton,
               std::string(button));

  EXPECT_EQ(Run(), 0);

  const std::vector<std::string> site = SiteLines();
  ASSERT_EQ(site.size(), 8u);
  EXPECT_EQ(site[0], "PASS site file: read from /sim/run/site.ini");
  EXPECT_EQ(site[4], "PASS intranet gate server: 10.1.2.3 answered a ping in 1 ms");
  EXPECT_EQ(site[5], "PASS login pictures: the Windows 7 set (this system: \"Windows 7\"), 1 of 3 from the folder "
                     "pictures, the others built in");
  EXPECT_EQ(site[6], PassingSiteLines()[6]);
  // The texts in force, the passwords named but not shown, in the report and the notice alike.
  EXPECT_EQ(site[7], "PASS site texts: probe_marker=\"立即体验\", user=\"admin\", password=(值未显示), "
                     "camera_user=\"admin\", camera_password=(值未显示), south_exit_name=\"西门出口\", "
                     "east_exit_name=\"东区出口\", login_page_text=\"北京蓝卡科技股份有限公司\", welcome_text=\"欢迎您\", car_park=\"\"");
  for (const std::string& shown : {sim::PeekFile(kReportPath)->bytes, sim::Notices().at(0).text}) {
    EXPECT_EQ(shown.find("4ss-booth"), std::string::npos);
    EXPECT_EQ(shown.find("4m-booth"), std::string::npos);
  }
}

// The evader list's lines come from the library the program links; here a stand-in gives two.
int gEvaderListChecks = 0;
std::vector<SelfCheckLine> TwoEvaderListLines() {
  ++gEvaderListChecks;
  return {{true, "evader list server", "connected in 5 ms, SELECT 1 answered in 1 ms"},
          {false, "evader list rights", "not checked"}};
}

TEST_F(SelfCheckTest, TheEvaderListsLinesFollowTheSiteTextsOnlyWhenSiteIniNamesAList) {
  struct Case {
    const char* what;
    std::string siteIni;
    int checks;
    std::vector<std::string> lastLines;
  };
  const std::string carPark = "car_park=甲停车场\r\n";
  const std::string list = "evader_list=Driver={PostgreSQL Unicode};Server=10.0.0.5;Uid=booth;Pwd=s3cret-list\r\n";
  const Case cases[] = {
      {"a list named", "[site]\r\n" + carPark + list, 1,
       {"PASS evader list server: connected in 5 ms, SELECT 1 answered in 1 ms",
        "FAIL evader list rights: not checked"}},
      {"no list", "[site]\r\n" + carPark, 0, {}},
      {"site.ini refused", "[site]\r\n" + list + "no_such_key=1\r\n", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    gEvaderListChecks = 0;
    SetEvaderListCheck(TwoEvaderListLines);
    sim::PutFile("/sim/run/site.ini", c.siteIni);
    Run();
    SetEvaderListCheck(nullptr);
    EXPECT_EQ(gEvaderListChecks, c.checks);
    const std::vector<std::string> site = SiteLines();
    ASSERT_GE(site.size(), c.lastLines.size() + 1);
    EXPECT_EQ(std::vector<std::string>(site.end() - c.lastLines.size(), site.end()), c.lastLines);
    if (c.checks == 0) EXPECT_EQ(site.back().find("evader list"), std::string::npos) << site.back();
    EXPECT_EQ(sim::PeekFile(kReportPath)->bytes.find("s3cret"), std::string::npos);
    TearDown();
  }
}

TEST_F(SelfCheckTest, APictureFileThatCannotBeUsedFailsAndTheButtonIsNotSearched) {
  const std::string path = std::string("/sim/run/pictures/") + page::LoginPictureFilesFor(true).loginButton;
  sim::PutFile(path, "BM not a picture");

  EXPECT_EQ(Run(), 1);

  const std::vector<std::string> site = SiteLines();
  ASSERT_EQ(site.size(), 8u);
  EXPECT_TRUE(site[5].starts_with("FAIL login pictures: ")) << site[5];
  EXPECT_NE(site[5].find("win7_login_button.bmp"), std::string::npos) << site[5];
  EXPECT_EQ(site[6], "FAIL login button: not searched: the login pictures were refused (see their line)");
}

// WebKit has no document modes and no screen DPI values: its lines say so, or measure what it
// has instead (the device pixel ratio, the pane's zoom level).
TEST_F(SelfCheckTest, WebKitsScaleAndZoomAreItsOwnValues) {
  struct Case {
    EngineFacts facts;
    std::vector<std::string> lines;  // document mode, DPI scale, page zoom
  };
  EngineFacts scaled = kWebKit;
  scaled.pixelRatio = "1.5";
  scaled.viewZoom = "1.25";
  EngineFacts unreported = kWebKit;
  unreported.viewZoom = "none";
  unreported.pixelRatio = "";
  const std::string noModes = "PASS document mode: none in WebKit (a feature of the Windows control only)";
  const Case cases[] = {
      {kWebKit, {noModes, "PASS DPI scale: device pixel ratio 1 (100%)", "PASS page zoom: 100% (the pane's zoom level 1)"}},
      {scaled,
       {noModes, "FAIL DPI scale: device pixel ratio 1.5 (150%): the login's pictures are drawn at 100%",
        "FAIL page zoom: 125% (the pane's zoom level 1.25): the login's pictures are drawn at 100%"}},
      {unreported, {noModes, "FAIL DPI scale: not reported (\"\")", "FAIL page zoom: not reported (\"none\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facts.pixelRatio + " / " + c.facts.viewZoom);
    SetUp();
    Serve(c.facts);
    Run();
    const std::vector<std::string> lines = ReportLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 5), c.lines);
  }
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
