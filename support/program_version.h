// The program's version ("1.0"), from the project's version in CMakeLists.txt.
#pragma once

#include <string_view>

namespace config {

inline constexpr std::string_view kVersion = EXITWATCH_VERSION;

}  // namespace config
