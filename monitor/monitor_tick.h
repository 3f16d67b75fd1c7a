// How deep monitor ticks nest. A tick that pauses for an event is joined by the next tick inside
// its pause; while a vehicle stays at a lane each tick nests one level deeper, every 10 s.
#pragma once

namespace monitor {

// The deepest nesting a tick may start at. A tick that finds this many ticks already running
// below it returns at once, doing nothing; the waiting ticks then finish their pauses one after
// the other, the stack unwinds, and the next tick ten seconds later starts afresh at depth 1.
//
// Six levels are one minute of a vehicle standing at a lane with a notice every ten seconds; in
// the seventh ten-second slot the ticks unwind and the window is hidden, and then the rhythm
// starts over. Deeper nesting would show the operator nothing new (every level reads the same
// page) and only hold more message loops on the GUI thread's stack: each level is a notice or a
// pause with its dispatch loop, so six levels stay far below any thread's stack.
inline constexpr int kMaxNestedTicks = 6;

// How many monitor ticks are running now, the outermost included (0 outside any tick).
int ActiveTickDepth();

}  // namespace monitor
