// The single-instance guard on the sim: a second copy ends with exit code 0 and says nothing.
#include "support/single_instance_guard.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_process.h"

namespace support {
namespace {

TEST(SingleInstanceGuard, SecondCopyEndsSilentlyFirstRuns) {
  sim::ResetDesktop();
  sim::ResetProcess();
  SingleInstanceGuard("RORO");
  EXPECT_TRUE(sim::HoldsInstanceLock("RORO"));

  sim::ResetProcess();
  sim::SetInstanceLockHeldElsewhere("RORO");
  try {
    SingleInstanceGuard("RORO");
    ADD_FAILURE() << "the guard returned although another copy holds the lock";
  } catch (const sim::ProgramEnded& ended) {
    EXPECT_EQ(ended.exitCode, 0);
  }
  EXPECT_FALSE(sim::HoldsInstanceLock("RORO"));
  EXPECT_TRUE(sim::Notices().empty());
  sim::ResetProcess();
}

}  // namespace
}  // namespace support
