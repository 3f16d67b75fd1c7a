// The opaque name of a window: a pane, the main window, a window of another program.
#pragma once

#include <cstdint>

namespace platform {

// 0 names no window. Backends map it to their own handles; the core only passes it around.
using WindowId = std::uint64_t;
inline constexpr WindowId kNoWindow = 0;

}  // namespace platform
