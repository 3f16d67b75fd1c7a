// The handlers of both menus' items. A switch's caption is its state: each handler reads the
// caption, acts, and sets the other caption.
#pragma once

#include <string_view>

namespace app {

// Writes a switch's choice to rez.ini after the switch has taken effect in the running program.
// When the file cannot be written the switch stays switched: one notice tells the operator that
// the choice will not hold after a restart, with the file and the system's reason, and the watch
// log keeps it. True when written.
bool KeepSwitchChoice(std::string_view key, std::string_view value);

// Runs the handler of a menu item (from the menu bar or the tray menu).
void OnMenuCommand(int command);

// Item "查看出口监控" / "返回停车系统页面", also the F2 hot-key: shows the camera pane or the
// parking pane. The camera page is loaded the first time it is shown if nothing loaded it.
void ToggleExitCameraView();

}  // namespace app
