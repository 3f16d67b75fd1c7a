// The booth check's site lines: asks the car park's servers, in the form start-up, the login and
// the link check use, whether they answer from this booth (site.ini, the probe, the parking
// server, the camera, the gate, the login pictures and button), each saying why when it fails.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/self_check.h"
#include "app/self_check_groups.h"
#include "design/main_window_design.h"
#include "page/browser_panes.h"
#include "page/login_pictures.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/network.h"
#include "platform/screen.h"
#include "platform/text_encoding.h"
#include "settings/setting_values.h"
#include "settings/settings_file.h"
#include "support/os_name.h"
#include "support/site_file.h"
#include "support/template_image_locator.h"
#include "support/web_request.h"

namespace app::booth_check {
namespace {

// How long each server gets to connect or to send its next bytes, and each pane to show its
// page: with every server silent the whole check still ends within about a minute.
constexpr int kSiteRequestTimeoutMs = 10000;
constexpr int kSitePageTimeoutMs = 20000;
constexpr int kGatePingTimeoutMs = 10000;
constexpr int kWideScreen = 1920;
// How long the login button is searched for on the shown login page (the page may still paint).
constexpr int kLoginButtonSearchMs = 5000;
constexpr int kSearchStepMs = 500;

// A refusal's text on one report line.
std::string OneLine(std::string text) {
  for (std::size_t at = text.find_first_of("\r\n"); at != std::string::npos; at = text.find_first_of("\r\n", at)) {
    const std::size_t end = text.find_first_not_of("\r\n", at);
    text.replace(at, (end == std::string::npos ? text.size() : end) - at, " ");
  }
  return text;
}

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

// The document mode the vendor's page runs in, which the page chooses itself (its DOCTYPE, under
// the emulation value every start writes): the program works in every mode; the report says which
// one this booth gets. Nothing where the engine has no modes.
std::string VendorPageMode() {
  const int mode = platform::PaneDocumentMode(kPane);
  return mode > 0 ? ", document mode " + std::to_string(mode) : std::string();
}

}  // namespace

void CheckSiteFile(SelfCheckRun& run) {
  std::vector<SelfCheckLine>& lines = run.lines;
  const support::SiteReading reading = support::LoadSiteFile();
  run.siteUsable = reading.refusal.empty();
  const std::string path = platform::JoinPath(platform::RunDirectory(), support::kSiteFileName);
  if (!run.siteUsable) {
    lines.push_back({false, "site file", OneLine(reading.refusal)});
  } else if (reading.fileFound) {
    lines.push_back({true, "site file", "read from " + path});
  } else {
    lines.push_back({true, "site file", "built-in values (no " + std::string(support::kSiteFileName) +
                                            " beside the program)"});
  }
}

// The probe start-up waits on: a connection to the site, its home page, the marker in it.
void CheckProbe(SelfCheckRun& run) {
  std::vector<SelfCheckLine>& lines = run.lines;
  if (!run.siteUsable) {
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

// The vendor's login page of the current network type: first a request says whether the
// server answers at all (and why not), then the pane must show the text start-up waits for.
void CheckParkingServer(SelfCheckRun& run) {
  std::vector<SelfCheckLine>& lines = run.lines;
  const std::string check = NetworkName() + " parking server";
  if (!run.siteUsable) {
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
  if (!run.panesShowPages) {
    lines.push_back({false, check, address + " answers, but the pane cannot show it: no HTML engine"});
    return;
  }
  if (platform::ScreenWidth() == kWideScreen) LayOutAsForTheLogin();
  const std::uint64_t start = platform::MonotonicMilliseconds();
  platform::Navigate(kPane, address);
  page::PageDriver driver;
  run.loginPageShown = driver.WaitForPageText(platform::PaneWindow(kPane), support::CurrentSite().loginPageText, kSitePageTimeoutMs);
  if (!run.loginPageShown) {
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
void CheckCamera(SelfCheckRun& run) {
  std::vector<SelfCheckLine>& lines = run.lines;
  if (OnExtranet()) {
    lines.push_back({true, "camera page", "not loaded on the extranet"});
    return;
  }
  if (!run.siteUsable) {
    lines.push_back({false, "camera page", kNotCheckedSiteRefused});
    return;
  }
  const std::string address = page::CameraAddress("");
  const std::string problem = RequestProblem(SiteRequest(address), address);
  if (!problem.empty()) {
    lines.push_back({false, "camera page", address + ": " + problem});
    return;
  }
  if (!run.panesShowPages) {
    lines.push_back({false, "camera page", address + " answers, but the pane cannot show it: no HTML engine"});
    return;
  }
  const platform::Pane camera = platform::Pane::kCamera;
  const int before = CompletedLoads(camera);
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
void CheckGate(SelfCheckRun& run) {
  std::vector<SelfCheckLine>& lines = run.lines;
  const std::string check = NetworkName() + " gate server";
  if (!run.siteUsable) {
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

void CheckLoginPictures(SelfCheckRun& run) {
  std::vector<SelfCheckLine>& lines = run.lines;
  const std::string refusal = page::LoadLoginPictureFiles();
  run.picturesUsable = refusal.empty();
  if (!run.picturesUsable) {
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
void CheckLoginButton(SelfCheckRun& run) {
  std::vector<SelfCheckLine>& lines = run.lines;
  const int width = platform::ScreenWidth();
  if (width != kWideScreen) {
    lines.push_back({true, "login button", "not used at this width (" + std::to_string(width) +
                                               " pixels; the operator logs in by hand)"});
    return;
  }
  if (!run.siteUsable) {
    lines.push_back({false, "login button", kNotCheckedSiteRefused});
    return;
  }
  if (!run.picturesUsable) {
    lines.push_back({false, "login button", "not searched: the login pictures were refused (see their line)"});
    return;
  }
  if (!run.loginPageShown) {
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

// Last, for reference: the logins, the exit names and the page texts in force, the passwords
// not shown. Nothing of them is in force when site.ini was refused.
void ShowSiteTexts(SelfCheckRun& run) {
  if (run.siteUsable) run.lines.push_back({true, "site texts", support::SiteTextsAsShown(support::CurrentSite())});
}

}  // namespace app::booth_check
