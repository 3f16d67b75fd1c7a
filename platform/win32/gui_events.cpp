// The main window's two timers, its system-wide hot-keys and the message-dispatching wait.
#include <windows.h>

#include <vector>

#include "platform/desktop.h"
#include "platform/win32/gui_backend.h"

namespace win32 {
namespace {

// Timer ids of the main window: the index of the timer + 1 (0 is no timer).
struct TimerSlot {
  int period = 0;
};

TimerSlot gTimers[2];
std::vector<int> gHotkeyIds;
int gLastHotkeyId = 0;
int gBlockingWaits = 0;

// How often a blocking call's wait looks at the queue even when nothing woke it: Windows takes a
// thread that has not looked at its queue for five seconds for hung.
constexpr DWORD kBlockingPollMs = 200;

int IndexOf(platform::Timer timer) { return timer == platform::Timer::kGateWatch ? 0 : 1; }
UINT_PTR IdOf(int index) { return static_cast<UINT_PTR>(index + 1); }

void Arm(HWND window, int index) {
  if (SetTimer(window, IdOf(index), static_cast<UINT>(gTimers[index].period), nullptr) == 0) {
    LogLine("timer " + std::to_string(index + 1) + " not set: " + SystemErrorText(GetLastError()));
  }
}

}  // namespace

void ArmTimers(HWND window) {
  gHotkeyIds.clear();
  gLastHotkeyId = 0;
  for (int index = 0; index < 2; ++index) {
    if (gTimers[index].period > 0) Arm(window, index);
  }
}

void DeliverTimerTick(UINT_PTR timerId) {
  if (timerId != 1 && timerId != 2) return;
  const int index = static_cast<int>(timerId) - 1;
  // A tick taken from the queue after its timer was stopped is dropped.
  if (gTimers[index].period == 0) return;
  const platform::Timer timer = index == 0 ? platform::Timer::kGateWatch : platform::Timer::kLinkTest;
  if (Gui().handlers.timerTick) CallApplication("the timer handler", [timer] { Gui().handlers.timerTick(timer); });
}

bool InBlockingCall() { return gBlockingWaits > 0; }

void WaitAnsweringTheSystem(HANDLE finished) {
  ++gBlockingWaits;
  for (;;) {
    // Paint messages only (WM_PAINT; the frame's and the background's come sent from it); every
    // PeekMessage also answers the messages other threads and programs sent to our windows.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE)) {
      DispatchMessageW(&message);
    }
    EndTimedOutBoxes();
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &finished, kBlockingPollMs, QS_PAINT | QS_SENDMESSAGE, 0);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
  }
  --gBlockingWaits;
}

void ReleaseTimersAndHotkeys(HWND window) {
  for (int index = 0; index < 2; ++index) {
    KillTimer(window, IdOf(index));
    gTimers[index].period = 0;
  }
  for (int id : gHotkeyIds) UnregisterHotKey(window, id);
  gHotkeyIds.clear();
}

}  // namespace win32

namespace platform {

// ---- Timers ----

void SetTimerPeriod(Timer timer, int milliseconds) {
  const int index = win32::IndexOf(timer);
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds == win32::gTimers[index].period) return;
  win32::gTimers[index].period = milliseconds;
  const HWND window = win32::Gui().mainWindow;
  if (window == nullptr) return;  // armed when the window is created
  if (milliseconds == 0) {
    KillTimer(window, win32::IdOf(index));
  } else {
    win32::Arm(window, index);  // the same id again restarts it: the first tick a period later
  }
}

int TimerPeriod(Timer timer) { return win32::gTimers[win32::IndexOf(timer)].period; }

// ---- Hot-keys ----

int RegisterHotkey(int virtualKey) {
  const HWND window = win32::Gui().mainWindow;
  if (window == nullptr) return 0;
  const int id = win32::gLastHotkeyId + 1;
  // MOD_NOREPEAT: a key held down gives one event, not one per keyboard repeat (Home held would
  // show and hide the window over and over).
  if (!RegisterHotKey(window, id, MOD_NOREPEAT, static_cast<UINT>(virtualKey))) {
    // Most often another program holds the key.
    win32::LogLine("hot-key " + std::to_string(virtualKey) + " not registered: " +
                   win32::SystemErrorText(GetLastError()));
    return 0;
  }
  win32::gLastHotkeyId = id;
  win32::gHotkeyIds.push_back(id);
  return id;
}

// ---- The wait ----

// Every message that arrives while it waits is dispatched, so timers, hot-keys, menu choices
// and tray clicks run inside it; a handler that waits in turn nests another one.
void DelayWithMessages(int milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds > 0 ? milliseconds : 0);
  MSG message;
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!win32::HandleMessage(message)) {
        // The program is ending: the loops around this wait must see the quit message too.
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      // A timer whose handler outlasts its period is always due again: the wait still ends.
      if (GetTickCount64() >= deadline) return;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

}  // namespace platform
