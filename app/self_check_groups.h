// What the booth check's groups of lines share: the run each check writes its lines into, the
// pane helpers, and every check that the table in self_check.cpp lists in the report's order.
#pragma once

#include <string>
#include <vector>

#include "app/self_check.h"
#include "page/page_driver.h"
#include "platform/browser_pane.h"

namespace app::booth_check {

// The pane the check loads its own page into and the vendor's login page after it.
inline constexpr platform::Pane kPane = platform::Pane::kParking;

// What the page's script wrote into its report DIVs ("none" where the engine has no such value).
struct EngineFacts {
  std::string engine;      // "MSHTML" (the Windows control), "WebKit", or what else the script saw
  std::string mode;        // document.documentMode
  std::string logicalDpi;  // screen.logicalXDPI
  std::string deviceDpi;   // screen.deviceXDPI
  std::string pixelRatio;  // window.devicePixelRatio
  std::string viewZoom;    // the pane's zoom level, where the backend writes it into the page
};

// One run of the check: the report's lines so far and what a later check needs to know of an
// earlier one (a check that cannot run says why in its line, or leaves its group's rest unsaid).
struct SelfCheckRun {
  std::vector<SelfCheckLine> lines;

  // The engine's group.
  std::string pageAddress;      // where the page carried in the program is served from
  bool panesShowPages = false;  // a document completed in the pane: the site's pages can be shown
  bool documentHeld = false;    // the driver holds the document of the check's own page
  page::PageDriver driver;      // bound to the check's own page
  EngineFacts facts;

  // The site's group.
  bool siteUsable = false;      // site.ini was read or is absent: its values are in force
  bool picturesUsable = false;  // every picture file present could be used
  bool loginPageShown = false;  // the parking pane shows the vendor's login page
};

// One row of the table: adds the check's lines (none when an earlier line already said why).
using SelfCheckStep = void (*)(SelfCheckRun& run);

// Documents the pane has completed since the check began.
int CompletedLoads(platform::Pane pane);
// Waits until the pane completes a document after `before` completions; false after the time-out.
bool AwaitDocument(platform::Pane pane, int before, int timeoutMs);

// The engine's lines (self_check_engine.cpp): the page carried in the program, then what the
// engine makes of it.
void CheckHtmlEngine(SelfCheckRun& run);
void CheckDocumentModel(SelfCheckRun& run);
void CheckDocumentMode(SelfCheckRun& run);
void CheckScaling(SelfCheckRun& run);
void CheckPicture(SelfCheckRun& run);
void CheckFinders(SelfCheckRun& run);

// The site's lines (self_check_site.cpp), in the order a technician fixes them: the file first,
// the pictures last, then the site's texts for reference.
void CheckSiteFile(SelfCheckRun& run);
void CheckProbe(SelfCheckRun& run);
void CheckParkingServer(SelfCheckRun& run);
void CheckCamera(SelfCheckRun& run);
void CheckGate(SelfCheckRun& run);
void CheckLoginPictures(SelfCheckRun& run);
void CheckLoginButton(SelfCheckRun& run);
void ShowSiteTexts(SelfCheckRun& run);

// The booth's own lines (self_check_booth.cpp): the chain's evader list through the hook the
// program sets, and the machine held awake.
void CheckEvaderList(SelfCheckRun& run);
void CheckKeepAwake(SelfCheckRun& run);

}  // namespace app::booth_check
