// exitwatch --self-check: what a technician runs on a booth machine to learn whether its browser
// engine shows the pages as the program needs them (the finders' answers, the picture search,
// the document mode, the DPI scale and the page zoom) and whether the car park's site works
// from it (site.ini, the probe, the parking server's login page, the camera page, the gate's
// ping, the login pictures and the login button on the vendor's page). Nothing of the program's
// state is touched: no settings file is created, no records, no tray icon, no instance lock.
#pragma once

#include <string>
#include <vector>

#include "platform/screen.h"

namespace app {

// The page carried in the program that the check loads. It holds DIVs the page's script fills
// in ("selfcheck_engine": "MSHTML", "WebKit" or the user agent; "selfcheck_mode":
// document.documentMode; "selfcheck_logical_dpi": screen.logicalXDPI; "selfcheck_device_dpi":
// screen.deviceXDPI; "selfcheck_pixel_ratio": window.devicePixelRatio; "none" where the engine
// has no such value), a DIV "selfcheck_view_zoom" that a backend serving the page writes the
// pane's zoom level into, a hidden INPUT "selfcheck_stage" and a BUTTON "selfcheck_show" whose
// click replaces the whole body with the stage's value. The check stages each page it needs
// through them.
inline constexpr const char* kSelfCheckPageName = "SELFCHECK.HTML";

// The report beside the executable.
inline constexpr const char* kSelfCheckReportName = "self_check.txt";

// The picture the check stages as coloured DIV blocks and then searches on the screen: what
// the login's picture search needs from the engine (pixels drawn 1:1 at known places).
platform::RgbImage SelfCheckPicture();
// The staged HTML that draws SelfCheckPicture.
std::string SelfCheckPictureHtml();

// One line of the report: "PASS <check>: <seen>" or "FAIL <check>: <seen>".
struct SelfCheckLine {
  bool passed = false;
  std::string check;  // GBK
  std::string seen;   // GBK
};

// The lines of the chain's evader list, which a library the program links checks. Asked only
// when site.ini names a list (evader_list) and was not refused; none by default.
using EvaderListCheck = std::vector<SelfCheckLine> (*)();
void SetEvaderListCheck(EvaderListCheck check);

// Runs the check in a window of its own, writes the report beside the executable, shows it in
// a notice and returns the exit code: 0 only when every check passed.
int RunSelfCheck();

}  // namespace app
