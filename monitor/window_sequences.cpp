// Restore-if-minimised, the raise for an event and the event pause.
#include "monitor/window_sequences.h"

#include "design/menu_items.h"
#include "platform/browser_pane.h"
#include "platform/desktop.h"

namespace monitor {

namespace {
constexpr int kEventPauseMs = 10000;
}

void RestoreIfMinimised() {
  if (platform::GetPlacement() != platform::Placement::kMinimised) return;
  platform::ShowMainWindow();
  platform::SetPlacement(platform::Placement::kNormal);
}

void LiftAboveOthers() {
  // On and off again lifts the window above the others; it stays in the top band only when the
  // operator asked for that.
  platform::SetAlwaysOnTop(true);
  platform::SetAlwaysOnTop(false);
  if (platform::MenuCaption(design::kCommandWindowOnTop) == design::kWindowOnTopOn) platform::SetAlwaysOnTop(true);
}

void BackToParkingPage() {
  if (platform::MenuCaption(design::kCommandExitCameraView) != design::kCameraViewOn) return;
  platform::SetPaneVisible(platform::Pane::kCamera, false);
  platform::SetPaneVisible(platform::Pane::kParking, true);
  platform::BringPaneToTop(platform::Pane::kParking);
  platform::SetMenuCaption(design::kCommandExitCameraView, design::kCameraViewOff);
}

void RaiseForEvent() {
  LiftAboveOthers();
  // The operator must see the parking page the event happened on.
  BackToParkingPage();
}

void EventPause() {
  platform::DelayWithMessages(kEventPauseMs);
  platform::HideMainWindow();
  platform::SetPlacement(platform::Placement::kMinimised);
}

}  // namespace monitor
