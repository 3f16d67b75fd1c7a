// The handlers of both menus' items. A switch's caption is its state: each handler reads the
// caption, acts, and sets the other caption.
#pragma once

namespace app {

// Runs the handler of a menu item (from the menu bar or the tray menu).
void OnMenuCommand(int command);

// Item "查看出口监控" / "返回停车系统页面", also the F2 hot-key: shows the camera pane or the
// parking pane. The camera page is loaded the first time it is shown if nothing loaded it.
void ToggleExitCameraView();

}  // namespace app
