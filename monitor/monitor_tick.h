// How deep monitor ticks nest. A tick that pauses for an event is joined by the next tick inside
// its pause; while a vehicle stays at a lane each tick nests one level deeper, every 10 s.
#pragma once

namespace monitor {

// The deepest nesting a tick may start at. A tick that finds this many ticks already running
// below it returns at once, doing nothing; the waiting ticks then finish their pauses one after
// the other, the stack unwinds, and the next tick ten seconds later starts afresh at depth 1.
//
// Three levels. The rhythm itself needs two: a case takes at least 13 s (a notice and the
// pause) and is always joined by the next tick. The third lets a vehicle that stays, or a second
// event ten seconds after the first, be handled as usual once more. Every further level keeps
// everything that follows in the ticks below it waiting ten seconds longer: their hides, and
// their east lane, which each tick reads only after its south case has paused. At three, a
// vehicle that stays is told of at three ticks out of four, the stack unwinds every 40 s, and a
// car at the other exit is looked at no later than about 43 s after the first event; the GUI
// thread holds at most three monitor pauses and their notices on its stack.
inline constexpr int kMaxNestedTicks = 3;

// How many monitor ticks are running now, the outermost included (0 outside any tick).
int ActiveTickDepth();

}  // namespace monitor
