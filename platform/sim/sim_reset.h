// One call that puts every part of the simulated machine back to its start, for scenario tests
// that run the whole program.
#pragma once

namespace sim {

// A new desktop (1920 x 1080, clock at 8 March 2024 14:05:09), no files but the run and
// temporary directories, the network online with pings answered, no other copy running.
void ResetAll();

}  // namespace sim
