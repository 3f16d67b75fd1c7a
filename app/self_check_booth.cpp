// The booth check's own lines for the machine beside its pages: the chain's evader list (checked
// by the library the program links, through its hook) and the machine held awake.
#include <utility>
#include <vector>

#include "app/self_check.h"
#include "app/self_check_groups.h"
#include "platform/system.h"
#include "support/site_file.h"

namespace app {
namespace {

EvaderListCheck gEvaderListCheck = nullptr;

}  // namespace

void SetEvaderListCheck(EvaderListCheck check) { gEvaderListCheck = check; }

namespace booth_check {

// The chain's evader list, when site.ini names one (and was not refused).
void CheckEvaderList(SelfCheckRun& run) {
  if (run.siteUsable && !support::CurrentSite().evaderList.empty() && gEvaderListCheck != nullptr) {
    for (SelfCheckLine& line : gEvaderListCheck()) run.lines.push_back(std::move(line));
  }
}

// The machine held awake as the program holds it while it watches (taken and given back here):
// a booth that sleeps or locks its screen at night watches nothing.
void CheckKeepAwake(SelfCheckRun& run) {
  const platform::KeepAwakeState state = platform::KeepAwake();
  platform::ReleaseKeepAwake();
  run.lines.push_back({state.taken, "keep awake", state.description});
}

}  // namespace booth_check
}  // namespace app
