// The watch that never goes blind without a word: what the parking pane shows when it is not the
// exit page, the notices when monitoring pauses and comes back, and the login run again when the
// vendor has ended the session.
#pragma once

#include <optional>
#include <string>

#include "platform/desktop.h"

namespace page {
class PageDriver;
}

namespace monitor {

enum class PaneShows {
  kExitPage,   // the lanes' fields are where the monitor reads them
  kLoginPage,  // the vendor's login page, with the form the login fills
  kOtherPage,  // an error page or any other page
  kNoPage,     // no document, or one without text
};

struct PaneView {
  PaneShows shows = PaneShows::kNoPage;
  std::string heading;  // another page's first line of text, shortened, for the operator
};

// What the document the driver holds is, from several hints. The exit page has both lanes'
// amount DIVs and one of: the greeting "欢迎您", a lane's free-exit button, an amount due ("应收…")
// at a lane; the login page shows the vendor's name and has the password box the login fills.
// The tick handles the lanes whatever this says; it only decides whether the watch is blind.
PaneView LookAtParkingPane(page::PageDriver& driver);

// A monitor tick that found no exit page. Counts the blind spell; logs in again when the pane
// shows the vendor's login page and the watch may; after a minute blind, tells the operator that
// monitoring is paused (again at most every ten minutes while it lasts).
void WatchBlindTick(const PaneView& view);

// A monitor tick that read the exit page ends a blind spell. When the operator was told of the
// pause, the text of the notice that monitoring is back, which the tick shows once it has handled
// the lanes (a vehicle standing there comes first).
std::optional<std::string> EndBlindSpell();
void ShowMonitoringBackNotice(const std::string& text);

// The gate watch was stopped by the operator: a pause the operator made is no blind spell.
void ForgetBlindSpell();

// Whether the watch logs in again by itself when the vendor ends the session: the site file's
// "relogin", on unless the technician turned it off. Bounded, see below.
bool ReloginOn();

// The watch logs in again by itself only once the start-up login has finished: before, the
// login page is start-up's to wait on. Back to the state of a program that has just started: no
// blind spell, no login tried, the start-up login not finished, logging in again not stopped.
void StartupLoginFinished();
void ResetBlindWatch();

// Logging in again stops after two failed logins in a row, or after three sessions within an
// hour that the vendor ended after the watch's own logins; a notice and the watch log say why.
// It resumes when the operator logs in by hand (the exit page back after a session end that no
// login of the watch mended) or the program restarts.

// The hidden log of the watch's pauses, returns and logins, beside the record files.
std::string WatchLogPath();
// Appends a line with the local time to that log (and to exitwatch.log), for events beside the
// watch's own that a technician looks for there.
void WriteWatchLog(const std::string& what);

// A page in a pane ran window.close(), which the backend refused: noted in the watch log.
void OnPaneCloseRefused(platform::Pane pane);

}  // namespace monitor
