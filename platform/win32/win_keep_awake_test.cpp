// Keeping the machine awake under Wine: the thread's execution state while held, and the
// system's own rules back once released. Wine keeps the state a call sets and answers it as the
// previous state to the next call, as Windows does for the calling thread.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/system.h"

namespace platform {
namespace {

constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;

// The state in force, read by setting `next` (the only way the system answers it).
EXECUTION_STATE StateInForceThenSet(EXECUTION_STATE next) { return SetThreadExecutionState(next); }

TEST(Win32KeepAwake, SystemAndDisplayAreRequiredWhileHeldAndReleasedAfter) {
  StateInForceThenSet(ES_CONTINUOUS);
  const KeepAwakeState state = KeepAwake();
  EXPECT_TRUE(state.taken);
  EXPECT_EQ(state.description, "system and display kept awake (SetThreadExecutionState)");
  EXPECT_EQ(StateInForceThenSet(kAwake), kAwake);
  // Taken again while held: the same answer, nothing changed.
  EXPECT_EQ(KeepAwake().description, state.description);

  ReleaseKeepAwake();
  EXPECT_EQ(StateInForceThenSet(kAwake), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
  // Released twice: the second time touches nothing (the state set just above stays).
  ReleaseKeepAwake();
  EXPECT_EQ(StateInForceThenSet(ES_CONTINUOUS), kAwake);
}

}  // namespace
}  // namespace platform
