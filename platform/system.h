// Where the system touches the machine around it: auto-start, the browser emulation value, the
// browser cache folder, the vendor's monitoring client, keeping the machine awake, and programs
// started through the shell.
#pragma once

#include <string>

namespace platform {

// Auto-start for every user of the machine ("停车管理" under the machine-wide Run key on
// Windows; an XDG autostart entry in /etc/xdg/autostart on Linux). Writing needs admin rights.
bool IsAutoStartRegistered();
void WriteAutoStart(const std::string& commandPath);
void DeleteAutoStart();

// The browser emulation value named after the executable (Windows). WebKit has no equivalent.
void WriteBrowserEmulation(const std::string& executableName, unsigned value);

// What clearing the browser cache did. Where the system lists the cache's entries (WinINet), how
// many went and how many stayed in use is known; where it only removes the cache's data whole
// (WebKit), only whether there was any to remove.
struct CacheClearing {
  bool reached = false;     // the cache could be reached at all
  bool counted = false;     // `deleted` and `kept` are the system's own counts
  int deleted = 0;          // entries deleted (when counted; else 1 when anything was removed)
  int kept = 0;             // entries in use, which stay (when counted)
};
// Deletes the entries of the browser cache the panes load pages through, with the system's own
// cache functions, which reach nothing but the cache (no folder is searched, so no file outside
// it can be hit, and the cache's subfolders are emptied too). An entry in use stays.
CacheClearing ClearBrowserCacheEntries();

// Takes the vendor's monitoring client window (class "TSSJK_Frm", title "实时监控") out of the
// always-on-top band, keeping its place and size. Nothing happens when it is not running.
void ReleaseMonitoringClientWindow();

// Keeps the machine and its display awake while the program watches the exits: a booth that
// sleeps at night watches nothing, and a locked or blanked screen defeats the login by picture.
// Windows: the thread's execution state (system and display required). Linux: the session's
// screensaver inhibit where a session bus offers one, and the X screen saver and DPMS off.
// Taking it again while held changes nothing.
struct KeepAwakeState {
  bool taken = false;       // at least one way holds the machine awake
  std::string description;  // what was taken and what was not, one line for the booth check
};
KeepAwakeState KeepAwake();
// Gives back what KeepAwake took and restores the settings it changed; the program's end does
// it too. Nothing happens when nothing is held.
void ReleaseKeepAwake();

// Opens `url` in the user's default browser. Nothing is checked.
void OpenInDefaultBrowser(const std::string& url);
// Shows a record file (GBK text) to the operator in an editor or viewer that reads GBK.
void OpenRecordViewer(const std::string& path);

}  // namespace platform
