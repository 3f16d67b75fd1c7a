// Scenario tests of the shell share one machine: the internet answers the probe, the vendor's
// login page is served on both networks, and the program runs from its entry to a set time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/program.h"
#include "page/browser_panes.h"
#include "platform/desktop.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_page.h"
#include "platform/sim/sim_reset.h"
#include "settings/settings_file.h"
#include "page/login_pictures.h"
#include "page/vendor_site_test.h"
#include "support/build_configuration.h"
#include "support/site_file.h"

namespace scenario {

using vendor_site::kLoginPage;
// What the parking pane shows once the operator has clicked the login button.
inline constexpr const char* kChannelPage = "<div>场库平台</div><div>欢迎您</div>";

inline const std::string kSettingsPath = "/sim/run/rez.ini";

inline std::string IntranetLogin() { return page::ParkingAddress(page::Network::kIntranet, "/webpark/"); }
inline std::string ExtranetLogin() { return page::ParkingAddress(page::Network::kExtranet, "/webpark/"); }
inline std::string CameraPage() { return page::CameraAddress(""); }

// A new machine at 8 March 2024 14:05:09, 1920 x 1080, the internet reachable, the vendor's
// login page on both parking servers.
inline void ResetMachine() {
  sim::ResetAll();
  support::UseSite(support::BuiltInSite());
  page::UseBuiltInLoginPictures();
  sim::SetHttpAnswer(std::string(config::kProbeSite) + "/", {"<html>" + config::ProbeMarker() + "</html>"});
  sim::ServePage(IntranetLogin(), kLoginPage);
  sim::ServePage(ExtranetLogin(), kLoginPage);
}

// Starts the program and lets it run until `endMs` of virtual time.
inline int RunProgramUntil(std::uint64_t endMs) {
  sim::EndRunAt(endMs);
  return app::RunProgram();
}

// Below 1920 pixels the login fills the form and asks the operator to click the login button
// (a notice without time-out). At `ms` the operator does so and the channel page shows.
inline void OperatorLogsInAt(std::uint64_t ms) {
  sim::At(ms, [] {
    sim::ShowPage(platform::Pane::kParking, kChannelPage);
    sim::AnswerNotice();
  });
}

inline std::string SettingsBytes() {
  auto file = sim::PeekFile(kSettingsPath);
  return file ? file->bytes : "<missing>";
}

inline std::vector<std::string> NoticeTitles() {
  std::vector<std::string> titles;
  for (const auto& notice : sim::Notices()) titles.push_back(notice.title);
  return titles;
}

// The notices whose title is `title`, in order.
inline std::vector<sim::Notice> NoticesTitled(const std::string& title) {
  std::vector<sim::Notice> found;
  for (const auto& notice : sim::Notices()) {
    if (notice.title == title) found.push_back(notice);
  }
  return found;
}

}  // namespace scenario
