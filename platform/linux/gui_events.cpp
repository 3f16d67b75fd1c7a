// The backend's one road into the application: the event queue, its hold-back during DOM
// calls, the two timers and the message-dispatching wait.
#include <deque>
#include <string>

#include "platform/desktop.h"
#include "platform/linux/gui_backend.h"
#include "platform/linux/linux_network.h"
#include "platform/text_encoding.h"

namespace platform {
namespace gui {
namespace {

struct EventQueue {
  std::deque<std::function<void()>> pending;
  bool pumpScheduled = false;
  int domWaits = 0;  // DOM calls waiting for their reply (nested only through other panes)
};

struct TimerSlot {
  guint source = 0;
  int period = 0;
  unsigned generation = 0;  // a tick queued under an older setting is dropped
  bool tickQueued = false;  // like WM_TIMER, at most one tick waits at a time
};

EventHandlers gHandlers;
EventQueue gQueue;
TimerSlot gTimers[2];
int gExitCode = 0;
unsigned gEpoch = 0;

// A source that is never ready: its prepare step runs at the start of every main-loop
// iteration and counts those made outside DOM calls.
gboolean PrepareEpoch(GSource*, gint* timeout) {
  *timeout = -1;
  if (gQueue.domWaits == 0) ++gEpoch;
  return FALSE;
}
gboolean CheckEpoch(GSource*) { return FALSE; }
gboolean DispatchNothing(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }
GSourceFuncs gEpochFuncs = {PrepareEpoch, CheckEpoch, DispatchNothing, nullptr, nullptr, nullptr};

void EnsureEpochSource() {
  static GSource* source = [] {
    GSource* s = g_source_new(&gEpochFuncs, sizeof(GSource));
    g_source_attach(s, nullptr);
    return s;
  }();
  (void)source;
}

void SchedulePump();

gboolean PumpOne(gpointer) {
  gQueue.pumpScheduled = false;
  if (gQueue.domWaits > 0 || gQueue.pending.empty()) return G_SOURCE_REMOVE;
  std::function<void()> event = std::move(gQueue.pending.front());
  gQueue.pending.pop_front();
  // The next event gets its own dispatch now, so that it can run inside this one's waits, as
  // queued window messages run inside a nested message loop.
  SchedulePump();
  event();
  return G_SOURCE_REMOVE;
}

void SchedulePump() {
  if (gQueue.pumpScheduled || gQueue.domWaits > 0 || gQueue.pending.empty()) return;
  gQueue.pumpScheduled = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, PumpOne, nullptr, nullptr);
}

TimerSlot& SlotOf(Timer timer) { return gTimers[timer == Timer::kGateWatch ? 0 : 1]; }

gboolean OnTimerSource(gpointer data) {
  const Timer timer = static_cast<Timer>(GPOINTER_TO_INT(data));
  TimerSlot& slot = SlotOf(timer);
  if (!slot.tickQueued) {
    slot.tickQueued = true;
    const unsigned generation = slot.generation;
    PostAppEvent([timer, generation] {
      TimerSlot& current = SlotOf(timer);
      if (current.generation != generation) return;  // stopped or re-armed since
      current.tickQueued = false;
      if (gHandlers.timerTick) gHandlers.timerTick(timer);
    });
  }
  return G_SOURCE_CONTINUE;
}

gboolean SetFlag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

const EventHandlers& Handlers() { return gHandlers; }
void SetHandlers(const EventHandlers& handlers) {
  gHandlers = handlers;
  EnsureEpochSource();
}

unsigned DispatchEpoch() {
  EnsureEpochSource();
  return gEpoch;
}

void PostAppEvent(std::function<void()> event) {
  gQueue.pending.push_back(std::move(event));
  SchedulePump();
}

DomWaitScope::DomWaitScope() { ++gQueue.domWaits; }
DomWaitScope::~DomWaitScope() {
  if (--gQueue.domWaits == 0) SchedulePump();
}

bool IterateUntil(const bool& done, int timeoutMs) {
  bool expired = false;
  const guint timeout = g_timeout_add(static_cast<guint>(timeoutMs), SetFlag, &expired);
  while (!done && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timeout);
  return done;
}

namespace {

void WaitHoldingEvents(const std::atomic<bool>& finished) {
  DomWaitScope holdEvents;
  while (!finished) g_main_context_iteration(nullptr, TRUE);
}

// From the worker's thread: GLib's main context may be woken from any thread.
void WakeMainLoop() { g_main_context_wakeup(nullptr); }

const linux_network::BlockingCallWaiter kMainLoopWaiter{WaitHoldingEvents, WakeMainLoop};

}  // namespace

void InstallBlockingCallWaiter(bool installed) {
  linux_network::SetBlockingCallWaiter(installed ? &kMainLoopWaiter : nullptr);
}

void QuitApplication(int exitCode) {
  gExitCode = exitCode;
  if (gtk_main_level() > 0) gtk_main_quit();
}

int ApplicationExitCode() { return gExitCode; }

}  // namespace gui

// ---- Timers ----

void SetTimerPeriod(Timer timer, int milliseconds) {
  gui::TimerSlot& slot = gui::SlotOf(timer);
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds == slot.period) return;
  if (slot.source != 0) g_source_remove(slot.source);
  slot.source = 0;
  slot.period = milliseconds;
  ++slot.generation;
  slot.tickQueued = false;
  if (milliseconds > 0) {
    slot.source = g_timeout_add(static_cast<guint>(milliseconds), gui::OnTimerSource,
                                GINT_TO_POINTER(static_cast<int>(timer)));
  }
}

int TimerPeriod(Timer timer) { return gui::SlotOf(timer).period; }

// ---- The wait ----

void DelayWithMessages(int milliseconds) {
  bool due = false;
  g_timeout_add(static_cast<guint>(milliseconds < 0 ? 0 : milliseconds), gui::SetFlag, &due);
  while (!due) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace platform
