// The window moves the monitor's cases share: bringing a minimised window back, raising the
// window for an event, and the pause that ends a handled event.
#pragma once

namespace monitor {

// A minimised MainWindow (hidden or not) is shown and restored; any other state is left alone,
// so a window hidden without being minimised stays hidden.
void RestoreIfMinimised();

// Lifts a visible window above the others without keeping it there, unless the operator keeps
// it on top. Never shows a hidden window.
void LiftAboveOthers();

// Back from the camera page to the parking page, the way the camera view's menu item does when
// the camera page shows; nothing when the parking page shows.
void BackToParkingPage();

// LiftAboveOthers, then back from the camera page to the parking page, as the camera view's
// menu item does when the camera page shows.
void RaiseForEvent();

// The pause after a handled event: ten seconds of waiting that dispatches events, then the
// window is hidden. The minimise request that follows is dropped by a hidden window, so the
// window ends hidden and not minimised unless it was minimised already.
void EventPause();

}  // namespace monitor
