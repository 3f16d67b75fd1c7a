// Where the program changes the machine around it: auto-start, the browser emulation value,
// the intranet/extranet switch and clearing the browser cache; and the task bar's thickness
// that the narrow-screen layout needs.
#pragma once

namespace app {

// True when the auto-start value exists.
bool IsAutoStartRegistered();
// Menu: registers the program to start with the machine, or removes it. The write is read
// back; when it did not take (no admin rights) the caption goes back and the operator is told.
void ToggleAutoStart();
// Tells the browser engine which version the panes emulate (written every time).
void SetBrowserEmulation();
// Menu and start-up: switches between the intranet and the extranet pages and servers, keeping
// the choice in the settings file. The network item's caption holds the state.
void SwitchNetworkType();
// Menu: deletes the browser cache's entries through the system's cache functions, which reach
// nothing but the cache, and tells the operator what went (how many, where the system counts).
// True when at least one entry was deleted.
bool ClearBrowserCache();

// The task bar's thickness: its width when docked left or right, its height when docked at the
// top or bottom, 0 when the shell reports no usable edge.
int GetTaskbarThickness();

}  // namespace app
