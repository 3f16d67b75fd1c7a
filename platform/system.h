// Where the system touches the machine around it: auto-start, the browser emulation value, the
// browser cache folder, the vendor's monitoring client, and programs started through the shell.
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

// Deletes the entries of the browser cache the panes load pages through, with the system's own
// cache functions, which reach nothing but the cache (no folder is searched, so no file outside
// it can be hit, and the cache's subfolders are emptied too). True when at least one entry went;
// one in use stays.
bool ClearBrowserCacheEntries();

// Takes the vendor's monitoring client window (class "TSSJK_Frm", title "实时监控") out of the
// always-on-top band, keeping its place and size. Nothing happens when it is not running.
void ReleaseMonitoringClientWindow();

// Opens `url` in the user's default browser. Nothing is checked.
void OpenInDefaultBrowser(const std::string& url);
// Shows a record file (GBK text) to the operator in an editor or viewer that reads GBK.
void OpenRecordViewer(const std::string& path);

}  // namespace platform
