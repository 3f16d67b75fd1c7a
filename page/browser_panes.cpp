// Browser pane events: camera page login, right-click hooks, new-window redirection.
#include "page/browser_panes.h"

#include "design/menu_items.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"
#include "settings/setting_values.h"
#include "settings/settings_file.h"
#include "support/site_file.h"

namespace page {
namespace {

constexpr std::string_view kChoicePagePath = "/webpark/view/inandoutpark/choiceinandout2.jsp";

// The camera login waits twice for a second; a camera page that completes again inside those
// waits (one that reloads itself, or the operator reopening it) would start a login inside the
// login, one level deeper per reload. One login runs at a time, and a completion during it runs
// the login once more afterwards, on the page the pane shows then.
bool gCameraLoginRunning = false;
bool gCameraLoginAgain = false;

void RunCameraLoginOnce() {
  if (gCameraLoginRunning) {
    gCameraLoginAgain = true;
    return;
  }
  struct Running {
    Running() { gCameraLoginRunning = true; }
    ~Running() { gCameraLoginRunning = gCameraLoginAgain = false; }  // also when a wait unwinds
  } running;
  do {
    gCameraLoginAgain = false;
    CameraPageLogin();
  } while (gCameraLoginAgain);
}

}  // namespace

std::string ParkingAddress(Network network, std::string_view path) {
  std::string address = "http://";
  address += network == Network::kExtranet ? support::CurrentSite().extranetParking : support::CurrentSite().intranetParking;
  address += path;
  return address;
}

std::string CameraAddress(std::string_view path) {
  std::string address = "http://";
  address += support::CurrentSite().camera;
  address += path;
  return address;
}

void CameraPageLogin() {
  platform::FocusPane(platform::Pane::kCamera);
  BoundDriver driver(platform::Pane::kCamera);
  driver->FocusTextBox("username", 0);
  driver->SetTextBoxValue("username", support::CurrentSite().cameraUser, 0);
  driver->FocusTextBox("", 2);
  driver->SetTextBoxValue("", support::CurrentSite().cameraPassword, 2);
  platform::DelayWithMessages(1000);
  driver->ClickButton("1", 0);
  platform::DelayWithMessages(1000);
  driver->ClickButton("14", 0);
  driver->ClickDiv("161", 0);
}

void RedirectNewWindow(const std::string& address, bool& cancel) {
  const Network network = settings::ReadSetting(settings::kSettingNetworkType) == settings::kNetworkTypeExtranet
                              ? Network::kExtranet
                              : Network::kIntranet;
  if (platform::MenuCaption(design::kCommandFileDownload) == design::kFileDownloadOn) {
    platform::Navigate(platform::Pane::kParking, address);
  } else {
    platform::Navigate(platform::Pane::kParking, ParkingAddress(network, kChoicePagePath));
  }
  cancel = true;
}

void OnDocumentCompleted(platform::Pane pane, const std::string&) {
  if (pane == platform::Pane::kCamera) RunCameraLoginOnce();
  platform::HookRightClicks(pane);
}

void OnNewWindowRequested(platform::Pane pane, const std::string& address, bool& cancel) {
  // The camera pane's requests are left to the browser.
  if (pane == platform::Pane::kParking) RedirectNewWindow(address, cancel);
}

}  // namespace page
