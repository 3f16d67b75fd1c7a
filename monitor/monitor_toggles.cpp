// The two menu switches that govern the exit event monitor: automatic handling and the gate watch.
#include "design/menu_items.h"
#include "monitor/blind_watch.h"
#include "monitor/exit_event_monitor.h"
#include "platform/desktop.h"

namespace monitor {

namespace {
constexpr int kGateWatchPeriodMs = 10000;
constexpr const char* kGateWatchNoticeTitle = "不开闸事件监视！";
}  // namespace

void ToggleAutomaticHandling() {
  // The caption is the switch's only state; the cases read it when they decide.
  bool releaseIsOn = platform::MenuCaption(design::kCommandAutomaticHandling) == design::kAutomaticHandlingOn;
  platform::SetMenuCaption(design::kCommandAutomaticHandling,
                           releaseIsOn ? design::kAutomaticHandlingOff : design::kAutomaticHandlingOn);
}

void ToggleGateWatch() {
  if (platform::MenuCaption(design::kCommandGateWatch) == design::kGateWatchOn) {
    platform::SetTimerPeriod(platform::Timer::kGateWatch, 0);
    ForgetBlindSpell();
    platform::ShowTimedNotice(kGateWatchNoticeTitle, "已关闭不开闸事件监视，软件将不在弹窗提醒！", 5000, 64);
    platform::SetMenuCaption(design::kCommandGateWatch, design::kGateWatchOff);
  } else {
    platform::SetTimerPeriod(platform::Timer::kGateWatch, kGateWatchPeriodMs);
    platform::ShowTimedNotice(kGateWatchNoticeTitle, "已开启不开闸事件监视，软件将弹窗提醒！", 5000, 64);
    platform::SetMenuCaption(design::kCommandGateWatch, design::kGateWatchOn);
  }
}

}  // namespace monitor
