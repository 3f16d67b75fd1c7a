// Keeps a second copy of the program from running beside the first on one desktop.
#pragma once

#include <string_view>

namespace support {

// Takes the instance lock named `identifier` ("RORO") for the rest of the process's life and
// returns. When another running copy holds it, ends this process at once with exit code 0,
// silently: no notice, and the other copy's window is not touched. A lock that cannot be made
// at all lets this copy run.
void SingleInstanceGuard(std::string_view identifier);

}  // namespace support
