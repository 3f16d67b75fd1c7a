// exitwatch --self-check: loads the page carried in the program into a pane, stages the finder
// table's pages and a drawn picture on it, and reports what the engine made of them; then asks
// the car park's servers, in the same form, what start-up, the login and the link check need.
#include "app/self_check.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "app/system_integration.h"
#include "design/main_window_design.h"
#include "page/auto_login.h"
#include "page/browser_panes.h"
#include "page/finder_cases.h"
#include "page/login_pictures.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dom.h"
#include "platform/files.h"
#include "platform/network.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/text_encoding.h"
#include "settings/setting_values.h"
#include "settings/settings_file.h"
#include "support/program_version.h"
#include "support/os_name.h"
#include "support/site_file.h"
#include "support/template_image_locator.h"
#include "support/web_request.h"

namespace app {
namespace {

constexpr platform::Pane kPane = platform::Pane::kParking;
constexpr int kPaneWidth = 800;
constexpr int kPaneHeight = 600;
constexpr int kPollMs = 100;
// Time for the engine to paint a staged page before the screen is captured.
constexpr int kPaintMs = 500;
// The notice closes itself, so an unattended run (or a test) never waits on it.
constexpr int kNoticeTimeoutMs = 20000;
constexpr int kStopSign = 16;
constexpr int kInformation = 64;
// The document mode the browser emulation value the program writes (11000) asks for.
constexpr int kWantedDocumentMode = 11;
constexpr int kStandardDpi = 96;
// How long the check waits for each document to complete before it gives up on the engine.
constexpr int kSelfCheckLoadTimeoutMs = 15000;

EvaderListCheck gEvaderListCheck = nullptr;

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

// The picture: 4 x 4 cells of 8 x 8 pixels in colours the palette holds exactly, so the search's
// reduction keeps every cell apart. Placed 40 pixels from the page's top-left corner.
constexpr int kCell = 8;
constexpr int kCells = 4;
constexpr int kPictureLeft = 40;
constexpr int kPictureTop = 40;
constexpr std::uint32_t kCellColours[kCells * kCells] = {
    0xE00000, 0x00A000, 0x0000C0, 0xE0E000,  //
    0x000000, 0xE000C0, 0x00E0C0, 0x606040,  //
    0x20C040, 0xA02080, 0xC0C0C0, 0x4000C0,  //
    0xE08000, 0x002040, 0x80E000, 0x200000,
};

// Documents completed so far in each pane (indexed by platform::Pane).
int g_completedLoads[2] = {0, 0};

// The whole BMP file image of `image`: 32 bits per pixel, top row first.
std::string EncodeBmp(const platform::RgbImage& image) {
  auto put = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(image.pixels.size()) * 4;
  std::string bmp = "BM";
  put(bmp, 14 + 40 + pixelBytes, 4);
  put(bmp, 0, 4);
  put(bmp, 14 + 40, 4);
  put(bmp, 40, 4);
  put(bmp, static_cast<std::uint32_t>(image.width), 4);
  put(bmp, static_cast<std::uint32_t>(-image.height), 4);  // negative: top row first
  put(bmp, 1, 2);
  put(bmp, 32, 2);
  put(bmp, 0, 4);
  put(bmp, pixelBytes, 4);
  bmp.append(16, '\0');  // resolution and colour table counts: none
  for (std::uint32_t pixel : image.pixels) put(bmp, pixel, 4);
  return bmp;
}

// Waits until the pane completes a document after `before` completions; false after the time-out.
bool AwaitDocument(platform::Pane pane, int before, int timeoutMs) {
  const std::uint64_t start = platform::MonotonicMilliseconds();
  while (g_completedLoads[static_cast<int>(pane)] == before) {
    if (platform::MonotonicMilliseconds() - start >= static_cast<std::uint64_t>(timeoutMs)) return false;
    platform::DelayWithMessages(kPollMs);
  }
  return true;
}

// A refusal's text on one report line.
std::string OneLine(std::string text) {
  for (std::size_t at = text.find_first_of("\r\n"); at != std::string::npos; at = text.find_first_of("\r\n", at)) {
    const std::size_t end = text.find_first_not_of("\r\n", at);
    text.replace(at, (end == std::string::npos ? text.size() : end) - at, " ");
  }
  return text;
}

// Loads the self-check page afresh and waits for its document; false when none completed in time.
bool LoadSelfCheckPage(const std::string& address) {
  const int before = g_completedLoads[static_cast<int>(kPane)];
  platform::Navigate(kPane, address);
  return AwaitDocument(kPane, before, kSelfCheckLoadTimeoutMs);
}

// Replaces the loaded page's body with `html` through its stage and button. The page is
// written by its own script rather than through a new call of the document model (a body
// writer there would serve this check alone, in every backend): setting a value and clicking
// are calls the program makes anyway, and the pages come from the program's own table without a
// file or a network.
bool Stage(page::PageDriver& driver, const std::string& html) {
  const platform::DomDocument document = platform::LookupDocument(platform::PaneWindow(kPane)).document;
  const platform::DomElement stage = document.ElementAt("input", 0);
  const platform::DomElement show = document.ElementAt("button", 0);
  if (stage.Get("id") != "selfcheck_stage" || show.Get("id") != "selfcheck_show") return false;
  if (!stage.Set("value", html) || !show.Call("click")) return false;
  return driver.Attach(platform::PaneWindow(kPane));
}

// What the page's script wrote into its report DIVs ("none" where the engine has no such value).
struct EngineFacts {
  std::string engine;      // "MSHTML" (the Windows control), "WebKit", or what else the script saw
  std::string mode;        // document.documentMode
  std::string logicalDpi;  // screen.logicalXDPI
  std::string deviceDpi;   // screen.deviceXDPI
  std::string pixelRatio;  // window.devicePixelRatio
  std::string viewZoom;    // the pane's zoom level, where the backend writes it into the page
};

EngineFacts ReadEngineFacts(page::PageDriver& driver) {
  return {driver.ReadDivText("selfcheck_engine"),      driver.ReadDivText("selfcheck_mode"),
          driver.ReadDivText("selfcheck_logical_dpi"), driver.ReadDivText("selfcheck_device_dpi"),
          driver.ReadDivText("selfcheck_pixel_ratio"), driver.ReadDivText("selfcheck_view_zoom")};
}

bool IsWebKit(const EngineFacts& facts) { return facts.engine == "WebKit"; }

// A positive decimal number as the page wrote it ("1", "1.25"); 0 when it is none.
double DecimalValue(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

void CheckDocumentMode(const EngineFacts& facts, std::vector<SelfCheckLine>& lines) {
  if (IsWebKit(facts)) {
    // Document modes belong to the Windows control, which the emulation value steers; WebKit
    // has one way of showing a page.
    lines.push_back({true, "document mode", "none in WebKit (a feature of the Windows control only)"});
    return;
  }
  const int value = page::PositionValue(facts.mode);
  if (value == 0) {
    lines.push_back(
        {false, "document mode", "not reported (\"" + facts.mode + "\"): the page's script did not run"});
  } else if (value != kWantedDocumentMode) {
    lines.push_back({false, "document mode",
                     facts.mode + " (the program asks for " + std::to_string(kWantedDocumentMode) + ")"});
  } else {
    lines.push_back({true, "document mode", facts.mode});
  }
}

std::string Percent(int part, int whole) { return std::to_string((part * 100 + whole / 2) / whole) + "%"; }
std::string Percent(double ratio) { return std::to_string(static_cast<int>(ratio * 100 + 0.5)) + "%"; }

constexpr const char* kPicturesAt100 = ": the login's pictures are drawn at 100%";

// WebKit's scale is window.devicePixelRatio; its page zoom is the pane's zoom level, which the
// backend writes into the page as it serves it (a page's script cannot see it).
void CheckWebKitScaling(const EngineFacts& facts, std::vector<SelfCheckLine>& lines) {
  const double ratio = DecimalValue(facts.pixelRatio);
  if (ratio == 0) {
    lines.push_back({false, "DPI scale", "not reported (\"" + facts.pixelRatio + "\")"});
  } else {
    const std::string seen = "device pixel ratio " + facts.pixelRatio + " (" + Percent(ratio) + ")";
    lines.push_back({ratio == 1, "DPI scale", ratio == 1 ? seen : seen + kPicturesAt100});
  }
  const double zoom = DecimalValue(facts.viewZoom);
  if (zoom == 0) {
    lines.push_back({false, "page zoom", "not reported (\"" + facts.viewZoom + "\")"});
  } else {
    const std::string seen = Percent(zoom) + " (the pane's zoom level " + facts.viewZoom + ")";
    lines.push_back({zoom == 1, "page zoom", zoom == 1 ? seen : seen + kPicturesAt100});
  }
}

// The system's DPI scale is screen.logicalXDPI against 96; the page zoom is screen.deviceXDPI
// against screen.logicalXDPI. The login's pictures are drawn at 100% of both. This reading of
// the two values is the engine's documented one, which only a real booth can confirm; the raw
// figures go into the report so that a booth that disagrees still tells what it saw.
void CheckScaling(const EngineFacts& facts, std::vector<SelfCheckLine>& lines) {
  if (IsWebKit(facts)) {
    CheckWebKitScaling(facts, lines);
    return;
  }
  const int logical = page::PositionValue(facts.logicalDpi);
  const int device = page::PositionValue(facts.deviceDpi);
  if (logical == 0) {
    lines.push_back({false, "DPI scale", "not reported (\"" + facts.logicalDpi + "\")"});
  } else {
    const std::string seen = std::to_string(logical) + " dpi (" + Percent(logical, kStandardDpi) + ")";
    lines.push_back({logical == kStandardDpi, "DPI scale", logical == kStandardDpi ? seen : seen + kPicturesAt100});
  }
  if (logical == 0 || device == 0) {
    lines.push_back(
        {false, "page zoom", "not reported (\"" + facts.deviceDpi + "\" / \"" + facts.logicalDpi + "\")"});
  } else {
    const std::string seen = Percent(device, logical) + " (" + std::to_string(device) + " / " +
                             std::to_string(logical) + " dpi)";
    lines.push_back({device == logical, "page zoom", device == logical ? seen : seen + kPicturesAt100});
  }
}

void CheckPicture(page::PageDriver& driver, std::vector<SelfCheckLine>& lines) {
  if (!Stage(driver, SelfCheckPictureHtml())) {
    lines.push_back({false, "picture search", "the picture could not be staged on the page"});
    return;
  }
  platform::BringMainWindowToForeground();
  platform::DelayWithMessages(kPaintMs);
  const platform::WindowId window = platform::PaneWindow(kPane);
  const platform::Rect client = platform::ClientAreaOnScreen(window);
  support::TemplateImageLocator locator;
  const platform::Point found = locator.FindPicture(window, EncodeBmp(SelfCheckPicture()));
  if (found.x < 0) {
    lines.push_back({false, "picture search",
                     "not found in the pane's " + std::to_string(client.width) + "x" + std::to_string(client.height) +
                         " capture (drawn at " + std::to_string(kPictureLeft) + ", " + std::to_string(kPictureTop) +
                         ", " + std::to_string(kCell * kCells) + " pixels square)"});
    return;
  }
  // Where the login would click: the centre the search gives, relative to the pane.
  lines.push_back({true, "picture search",
                   "centre found at " + std::to_string(found.x - client.left) + ", " +
                       std::to_string(found.y - client.top) + " of the pane (drawn at " + std::to_string(kPictureLeft) +
                       ", " + std::to_string(kPictureTop) + ", " + std::to_string(kCell * kCells) + " pixels square)"});
}

// False when the engine stopped completing pages and the rest were not run.
bool CheckFinders(page::PageDriver& driver, const std::string& address, std::vector<SelfCheckLine>& lines) {
  for (const page::FinderCase& finderCase : page::FinderCases()) {
    const std::string check = std::string("finder: ") + finderCase.what;
    if (!LoadSelfCheckPage(address)) {
      lines.push_back({false, check, "the page did not load again within " +
                                         std::to_string(kSelfCheckLoadTimeoutMs / 1000) + " s; the rest were not run"});
      return false;
    }
    if (!Stage(driver, finderCase.html)) {
      lines.push_back({false, check, "the case's page could not be staged"});
      continue;
    }
    const platform::DomElement chosen = driver.Find(finderCase.kind, finderCase.identifier, finderCase.skip);
    const std::string id = chosen.IsEmpty() ? "none" : chosen.Get("id");
    if (id == finderCase.expected) {
      lines.push_back({true, check, "chose " + id});
    } else {
      lines.push_back({false, check, "chose " + id + ", expected " + finderCase.expected});
    }
  }
  return true;
}

// The document mode of the vendor's own login page (the intranet server's), which the page
// chooses itself (without a DOCTYPE it runs in mode 5): the program works in every mode, and the
// line tells which one the booth's pages get. Last, as it leaves the check's own page.
// The document mode the vendor's page runs in, which the page chooses itself (its DOCTYPE, under
// the emulation value every start writes): the program works in every mode; the report says which
// one this booth gets. Nothing where the engine has no modes.
std::string VendorPageMode() {
  const int mode = platform::PaneDocumentMode(kPane);
  return mode > 0 ? ", document mode " + std::to_string(mode) : std::string();
}

// ---- The site's lines: site.ini, the probe, the parking server, the camera, the gate, the
// login pictures. They need the car park's network; each says why when it fails. ----

// How long each server gets to connect or to send its next bytes, and each pane to show its
// page: with every server silent the whole check still ends within about a minute.
constexpr int kSiteRequestTimeoutMs = 10000;
constexpr int kSitePageTimeoutMs = 20000;
constexpr int kGatePingTimeoutMs = 10000;
constexpr int kWideScreen = 1920;
// How long the login button is searched for on the shown login page (the page may still paint).
constexpr int kLoginButtonSearchMs = 5000;
constexpr int kSearchStepMs = 500;

struct SiteState {
  bool siteUsable = false;      // site.ini was read or is absent: its values are in force
  bool picturesUsable = false;  // every picture file present could be used
  bool loginPageShown = false;  // the parking pane shows the vendor's login page
};

std::string HostAndPort(const std::string& address) {
  return support::UrlHost(address) + ":" + std::to_string(support::UrlPort(address));
}

// The status line of raw response headers ("HTTP/1.1 404 Not Found"), and its code.
std::string StatusLine(const std::string& headers) { return headers.substr(0, headers.find("\r\n")); }
int StatusCode(const std::string& headers) {
  const std::string line = StatusLine(headers);
  const std::size_t space = line.find(' ');
  if (space == std::string::npos) return 0;
  int code = 0;
  std::from_chars(line.data() + space + 1, line.data() + line.size(), code);
  return code;
}

// What a request to `address` showed, in the words a technician acts on; "" when the server
// answered with a page.
std::string RequestProblem(const support::WebResponse& response, const std::string& address) {
  switch (response.failure) {
    case platform::TransferFailure::kRefused:
      return "connection refused by " + HostAndPort(address);
    case platform::TransferFailure::kTimedOut:
      return "no answer from " + HostAndPort(address) + " within " + std::to_string(kSiteRequestTimeoutMs / 1000) +
             " s";
    case platform::TransferFailure::kNameNotResolved:
      return "the name " + support::UrlHost(address) + " does not resolve";
    case platform::TransferFailure::kOther:
      return HostAndPort(address) + ": " + (response.error.empty() ? "no answer" : response.error);
    case platform::TransferFailure::kNone:
      break;
  }
  if (response.headers.empty()) return HostAndPort(address) + " sent no answer";
  if (StatusCode(response.headers) >= 400) return "answered " + StatusLine(response.headers);
  return {};
}

support::WebResponse SiteRequest(const std::string& address) {
  support::WebRequestOptions options;
  options.timeoutMs = kSiteRequestTimeoutMs;
  return support::WebRequest(address, options);
}

// Lines that need the site's values when site.ini was refused: the build's values are no
// car park's, and a line about them would only mislead.
constexpr const char* kNotCheckedSiteRefused = "not checked: site.ini was refused (see its line)";

void CheckSiteFile(SiteState& state, std::vector<SelfCheckLine>& lines) {
  const support::SiteReading reading = support::LoadSiteFile();
  state.siteUsable = reading.refusal.empty();
  const std::string path = platform::JoinPath(platform::RunDirectory(), support::kSiteFileName);
  if (!state.siteUsable) {
    lines.push_back({false, "site file", OneLine(reading.refusal)});
  } else if (reading.fileFound) {
    lines.push_back({true, "site file", "read from " + path});
  } else {
    lines.push_back({true, "site file", "built-in values (no " + std::string(support::kSiteFileName) +
                                            " beside the program)"});
  }

}

// The probe start-up waits on: a connection to the site, its home page, the marker in it.
void CheckProbe(const SiteState& state, std::vector<SelfCheckLine>& lines) {
  if (!state.siteUsable) {
    lines.push_back({false, "probe site", kNotCheckedSiteRefused});
    return;
  }
  const support::Site& site = support::CurrentSite();
  const std::string marker = "\"" + platform::Utf8ToGbk(site.probeMarkerUtf8) + "\"";
  const bool connects = platform::CheckConnection(support::UrlHost(site.probeSite), support::UrlPort(site.probeSite));
  // The request runs even when the connection check failed: it tells why.
  const support::WebResponse response = SiteRequest(site.probeSite + "/");
  std::string problem = RequestProblem(response, site.probeSite);
  if (problem.empty() && !connects) problem = "the connection check to " + HostAndPort(site.probeSite) + " failed";
  if (!problem.empty()) {
    lines.push_back({false, "probe site", site.probeSite + ": " + problem});
  } else if (response.body.find(site.probeMarkerUtf8) == std::string::npos) {
    lines.push_back({false, "probe site", site.probeSite + " reached, marker " + marker + " not found in the page"});
  } else {
    lines.push_back({true, "probe site", site.probeSite + " reached, marker " + marker + " found"});
  }
}

bool OnExtranet() {
  return settings::ReadSetting(settings::kSettingNetworkType) == settings::kNetworkTypeExtranet;
}
std::string NetworkName() { return OnExtranet() ? "extranet" : "intranet"; }

// At 1920 pixels the login's pictures are searched over the pane as start-up lays it out: the
// window at its designed size centred on the screen, the pane at its designed size, shown and
// on top. The page is loaded after this, so it is laid out for that pane.
void LayOutAsForTheLogin() {
  const int width = platform::ScreenWidth(), height = platform::ScreenHeight();
  platform::ShowMainWindow();
  platform::MoveMainWindow({(width - design::kMainWindowWidth) / 2, (height - design::kMainWindowHeight) / 2,
                            design::kMainWindowWidth, design::kMainWindowHeight});
  platform::SetPaneSize(kPane, design::kPaneWidth, design::kPaneHeight);
  platform::SetAlwaysOnTop(true);
  platform::BringMainWindowToForeground();
}

// The vendor's login page of the current network type: first a request says whether the
// server answers at all (and why not), then the pane must show the text start-up waits for.
void CheckParkingServer(bool panesShowPages, SiteState& state, std::vector<SelfCheckLine>& lines) {
  const std::string check = NetworkName() + " parking server";
  if (!state.siteUsable) {
    lines.push_back({false, check, kNotCheckedSiteRefused});
    return;
  }
  const std::string address =
      page::ParkingAddress(OnExtranet() ? page::Network::kExtranet : page::Network::kIntranet, "/webpark/");
  const std::string problem = RequestProblem(SiteRequest(address), address);
  if (!problem.empty()) {
    lines.push_back({false, check, address + ": " + problem});
    return;
  }
  if (!panesShowPages) {
    lines.push_back({false, check, address + " answers, but the pane cannot show it: no HTML engine"});
    return;
  }
  if (platform::ScreenWidth() == kWideScreen) LayOutAsForTheLogin();
  const std::uint64_t start = platform::MonotonicMilliseconds();
  platform::Navigate(kPane, address);
  page::PageDriver driver;
  state.loginPageShown = driver.WaitForPageText(platform::PaneWindow(kPane), support::CurrentSite().loginPageText, kSitePageTimeoutMs);
  if (!state.loginPageShown) {
    lines.push_back({false, check, address + " answers, but the pane does not show " + std::string(support::CurrentSite().loginPageText) +
                                       " within " + std::to_string(kSitePageTimeoutMs / 1000) + " s"});
    return;
  }
  lines.push_back({true, check, address + " shows " + support::CurrentSite().loginPageText + " in the pane after " +
                                    std::to_string(platform::MonotonicMilliseconds() - start) + " ms" +
                                    VendorPageMode()});
}

// The exit camera's page, loaded into the camera pane (hidden, as at start-up). Start-up loads
// it on the intranet only.
void CheckCamera(bool panesShowPages, const SiteState& state, std::vector<SelfCheckLine>& lines) {
  if (OnExtranet()) {
    lines.push_back({true, "camera page", "not loaded on the extranet"});
    return;
  }
  if (!state.siteUsable) {
    lines.push_back({false, "camera page", kNotCheckedSiteRefused});
    return;
  }
  const std::string address = page::CameraAddress("");
  const std::string problem = RequestProblem(SiteRequest(address), address);
  if (!problem.empty()) {
    lines.push_back({false, "camera page", address + ": " + problem});
    return;
  }
  if (!panesShowPages) {
    lines.push_back({false, "camera page", address + " answers, but the pane cannot show it: no HTML engine"});
    return;
  }
  const platform::Pane camera = platform::Pane::kCamera;
  const int before = g_completedLoads[static_cast<int>(camera)];
  const std::uint64_t start = platform::MonotonicMilliseconds();
  platform::Navigate(camera, address);
  if (!AwaitDocument(camera, before, kSitePageTimeoutMs)) {
    lines.push_back({false, "camera page", address + " answers, but the pane completes no document within " +
                                               std::to_string(kSitePageTimeoutMs / 1000) + " s"});
    return;
  }
  lines.push_back({true, "camera page", address + " loaded in the pane in " +
                                            std::to_string(platform::MonotonicMilliseconds() - start) + " ms"});
}

// The gate server the link check pings every minute, with the same time-out.
void CheckGate(const SiteState& state, std::vector<SelfCheckLine>& lines) {
  const std::string check = NetworkName() + " gate server";
  if (!state.siteUsable) {
    lines.push_back({false, check, kNotCheckedSiteRefused});
    return;
  }
  const std::string& gate = OnExtranet() ? support::CurrentSite().extranetGate : support::CurrentSite().intranetGate;
  const int ms = platform::Ping(gate, kGatePingTimeoutMs);
  if (ms < 0) {
    lines.push_back({false, check, gate + ": no answer to a ping within " +
                                       std::to_string(kGatePingTimeoutMs / 1000) + " s"});
  } else {
    lines.push_back({true, check, gate + " answered a ping in " + std::to_string(ms) + " ms"});
  }
}

void CheckLoginPictures(SiteState& state, std::vector<SelfCheckLine>& lines) {
  const std::string refusal = page::LoadLoginPictureFiles();
  state.picturesUsable = refusal.empty();
  if (!state.picturesUsable) {
    lines.push_back({false, "login pictures", OneLine(refusal)});
    return;
  }
  const std::string os = support::GetOsName();
  const bool win7Set = page::UsesWin7Pictures(os);
  const int fromFiles = page::LoginPicturesFromFiles(win7Set);
  std::string seen = std::string(win7Set ? "the Windows 7 set" : "the set for systems other than Windows 7") +
                     " (this system: " + (os.empty() ? std::string("unnamed") : "\"" + os + "\"") + "), ";
  if (fromFiles == 0) {
    seen += "built in";
  } else {
    seen += std::to_string(fromFiles) + " of 3 from the folder " + page::kPictureFolderName +
            (fromFiles < 3 ? ", the others built in" : "");
  }
  lines.push_back({true, "login pictures", seen});
}

// The login button's picture searched over the vendor's login page as this machine draws it,
// where the login searches it: only a screen 1920 pixels wide logs in by picture.
void CheckLoginButton(const SiteState& state, std::vector<SelfCheckLine>& lines) {
  const int width = platform::ScreenWidth();
  if (width != kWideScreen) {
    lines.push_back({true, "login button", "not used at this width (" + std::to_string(width) +
                                               " pixels; the operator logs in by hand)"});
    return;
  }
  if (!state.siteUsable) {
    lines.push_back({false, "login button", kNotCheckedSiteRefused});
    return;
  }
  if (!state.picturesUsable) {
    lines.push_back({false, "login button", "not searched: the login pictures were refused (see their line)"});
    return;
  }
  if (!state.loginPageShown) {
    lines.push_back({false, "login button", "not searched: the pane does not show the login page"});
    return;
  }
  const std::string_view picture = page::LoginPicturesFor(support::GetOsName()).loginButton;
  const platform::WindowId window = platform::PaneWindow(kPane);
  support::TemplateImageLocator locator;
  platform::Point found{-1, -1};
  for (int waited = 0; found.x < 0 && waited < kLoginButtonSearchMs; waited += kSearchStepMs) {
    platform::DelayWithMessages(kSearchStepMs);
    found = locator.FindPicture(window, picture);
  }
  if (found.x < 0) {
    lines.push_back({false, "login button", "not found on the login page as this machine draws it (searched " +
                                                std::to_string(kLoginButtonSearchMs / 1000) +
                                                " s; take the pictures at this booth)"});
    return;
  }
  const platform::Rect client = platform::ClientAreaOnScreen(window);
  lines.push_back({true, "login button", "found on the login page at " + std::to_string(found.x - client.left) + ", " +
                                             std::to_string(found.y - client.top) + " of the pane"});
}

// The site's lines in the order a technician fixes them: the file first, the pictures last.
void RunSiteChecks(bool panesShowPages, std::vector<SelfCheckLine>& lines) {
  SiteState state;
  CheckSiteFile(state, lines);
  CheckProbe(state, lines);
  CheckParkingServer(panesShowPages, state, lines);
  CheckCamera(panesShowPages, state, lines);
  CheckGate(state, lines);
  CheckLoginPictures(state, lines);
  CheckLoginButton(state, lines);
  // Last, for reference: the logins, the exit names and the page texts in force, the passwords
  // not shown. Nothing of them is in force when site.ini was refused.
  if (state.siteUsable) lines.push_back({true, "site texts", support::SiteTextsAsShown(support::CurrentSite())});
  // The chain's evader list, when site.ini names one.
  if (state.siteUsable && !support::CurrentSite().evaderList.empty() && gEvaderListCheck != nullptr) {
    for (SelfCheckLine& line : gEvaderListCheck()) lines.push_back(std::move(line));
  }
}

// The engine's lines: the page carried in the program, then what the engine makes of it. False
// when no document completed, so the site's lines know the panes cannot show their pages.
bool RunEngineChecks(std::vector<SelfCheckLine>& lines) {
  const std::string address = platform::ProgramPageAddress(kSelfCheckPageName);
  if (address.empty()) {
    lines.push_back({false, "HTML engine", "this build carries no self-check page"});
    return false;
  }
  const std::uint64_t start = platform::MonotonicMilliseconds();
  if (!LoadSelfCheckPage(address)) {
    lines.push_back({false, "HTML engine", "no HTML engine available (no document completed within " +
                                               std::to_string(kSelfCheckLoadTimeoutMs / 1000) + " s)"});
    return false;
  }
  lines.push_back({true, "HTML engine", "the page carried in the program completed in " +
                                            std::to_string(platform::MonotonicMilliseconds() - start) + " ms"});
  page::PageDriver driver;
  if (!driver.Attach(platform::PaneWindow(kPane)) || !driver.HoldsDocument()) {
    lines.push_back({false, "document model", "the pane did not hand over its document"});
    return true;
  }
  const EngineFacts facts = ReadEngineFacts(driver);
  CheckDocumentMode(facts, lines);
  CheckScaling(facts, lines);
  CheckPicture(driver, lines);
  CheckFinders(driver, address, lines);
  return true;
}

// The machine held awake as the program holds it while it watches (taken and given back here):
// a booth that sleeps or locks its screen at night watches nothing.
void CheckKeepAwake(std::vector<SelfCheckLine>& lines) {
  const platform::KeepAwakeState state = platform::KeepAwake();
  platform::ReleaseKeepAwake();
  lines.push_back({state.taken, "keep awake", state.description});
}

std::vector<SelfCheckLine> RunChecks() {
  std::vector<SelfCheckLine> lines;
  const bool panesShowPages = RunEngineChecks(lines);
  RunSiteChecks(panesShowPages, lines);
  CheckKeepAwake(lines);
  return lines;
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

platform::RgbImage SelfCheckPicture() {
  platform::RgbImage image{kCell * kCells, kCell * kCells, {}};
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = kCellColours[(y / kCell) * kCells + x / kCell];
    }
  }
  return image;
}

std::string SelfCheckPictureHtml() {
  std::string html;
  for (int i = 0; i < kCells * kCells; ++i) {
    char cell[200];
    std::snprintf(cell, sizeof cell,
                  "<div style=\"position:absolute;left:%dpx;top:%dpx;width:%dpx;height:%dpx;overflow:hidden;"
                  "font-size:0;background:#%06X\"></div>",
                  kPictureLeft + (i % kCells) * kCell, kPictureTop + (i / kCells) * kCell, kCell, kCell,
                  static_cast<unsigned>(kCellColours[i]));
    html += cell;
  }
  return html;
}

void SetEvaderListCheck(EvaderListCheck check) { gEvaderListCheck = check; }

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
