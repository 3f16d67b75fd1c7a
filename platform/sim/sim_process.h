// Test control of the sim's process services (platform/process.h on the sim): the instance lock,
// the command line's output, the executable's name and the Windows version inputs.
// platform::EndProgram belongs to the sim desktop (sim_desktop.h), which unwinds to
// RunApplication.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace sim {

inline constexpr std::string_view kExecutableFileName = "exitwatch.exe";

// Another copy of the program holds (or no longer holds) the instance lock `name`.
void SetInstanceLockHeldElsewhere(std::string_view name, bool held = true);
// Whether this process took the lock `name` through AcquireInstanceLock.
bool HoldsInstanceLock(std::string_view name);

// What the Windows version inputs read as. By default the version is unknown, the product kind
// is 0 and there is no product name.
struct OsVersion {
  platform::OsVersionInputs inputs;
  unsigned productKind = 0;
  std::optional<std::string> productName;
};
void SetOsVersion(const OsVersion& version);
// How often the product kind and the product name were read since the last reset.
int ProductKindReads();
int ProductNameReads();

// The lines written through WriteCommandLineOutput since the last reset, each with "\n" after it.
const std::string& CommandLineOutput();

// Back to the defaults: no locks held, unknown version, counters at 0, no output.
void ResetProcess();

}  // namespace sim
