// The exit event monitor's entry points: the two timer handlers and the two menu toggles that
// govern it.
#pragma once

namespace monitor {

// Every GateWatchTimer tick: reads both exit lanes and handles what stands there.
void MonitorTick();
// Every LinkTestTimer tick: the duplicate-run warning or the gate server ping.
void LinkCheck();
// Menu: automatic handling on/off (caption only).
void ToggleAutomaticHandling();
// Menu: gate watch on/off (GateWatchTimer period, notice, caption).
void ToggleGateWatch();

}  // namespace monitor
