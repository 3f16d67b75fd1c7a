// The program entry: MainWindow's design and the table of its event handlers, handed to the
// desktop backend, which runs until the program ends.
#pragma once

#include "platform/desktop.h"

namespace app {

// Returns the exit code when the program ends.
int RunProgram();

// A timer's tick: the monitor's or the link check's work, then the notices other threads
// posted for the operator meanwhile.
void OnTimerTick(platform::Timer timer);

}  // namespace app
