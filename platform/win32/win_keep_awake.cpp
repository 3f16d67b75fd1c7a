// Keeping the machine awake on Windows: the GUI thread's execution state says that the system
// and the display are required, until it is released or the thread ends with the program.
#include <windows.h>

#include <string>

#include "platform/system.h"
#include "platform/win32/win_log.h"

namespace platform {
namespace {

constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
bool gHeld = false;

}  // namespace

KeepAwakeState KeepAwake() {
  static KeepAwakeState current;
  if (gHeld) return current;
  // The state belongs to the calling thread; the program calls this on its one GUI thread,
  // which lives as long as the program.
  if (SetThreadExecutionState(kAwake) == 0) {
    const DWORD error = GetLastError();
    win32::LogLine("the system could not be kept awake: " + win32::SystemErrorText(error));
    return {false, "SetThreadExecutionState refused (error " + std::to_string(error) + ")"};
  }
  gHeld = true;
  current = {true, "system and display kept awake (SetThreadExecutionState)"};
  return current;
}

void ReleaseKeepAwake() {
  if (!gHeld) return;
  SetThreadExecutionState(ES_CONTINUOUS);  // back to the system's own idle rules
  gHeld = false;
}

}  // namespace platform
