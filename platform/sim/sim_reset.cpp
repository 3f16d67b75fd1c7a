// Resets every part of the sim.
#include "platform/sim/sim_reset.h"

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_process.h"

namespace sim {

void ResetAll() {
  ResetDesktop();  // also the clock
  ResetFiles();
  ResetNetwork();
  ResetProcess();
}

}  // namespace sim
