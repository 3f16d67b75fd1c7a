// Process-level services: the single-instance lock, ending the program, and the raw inputs
// from which the Windows version is named.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Takes the per-user, per-session lock named `name` and keeps it for the life of the process;
// the system releases it when the process ends, however it ends. False when another running
// process holds it. A lock that cannot be created at all counts as free (the copy runs).
bool AcquireInstanceLock(std::string_view name);

// Ends the program at once with `exitCode`, from any depth of nested waits. The tray icon is
// the caller's business. On the sim this unwinds to RunApplication (see platform/sim).
[[noreturn]] void EndProgram(int exitCode);

// Writes `gbkLine` and a line end where the person who started the program from a command line
// reads it: the standard output (a terminal, or the file or pipe it was sent to). A windowed
// Windows program started from a command prompt has no standard output of its own: it writes to
// the prompt's console instead. Nothing is written when there is neither (started by a
// double click). For commands that report as they go (--upload-records).
void WriteCommandLineOutput(std::string_view gbkLine);

// The executable's own file name, without directory (GBK).
std::string ExecutableFileName();

// What the Windows version is named from. `known` is false on a platform without a Windows
// version (Linux), where the name is "".
struct OsVersionInputs {
  bool known = false;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned productType = 0;  // 1 workstation, 2 domain controller, 3 server
  unsigned suiteMask = 0;
  unsigned processorArchitecture = 0;  // 9 is AMD64
  bool serverR2 = false;               // GetSystemMetrics(SM_SERVERR2) != 0
};
OsVersionInputs ReadOsVersionInputs();
// The product kind number for major 6 and above (RtlGetProductInfo).
unsigned ReadProductKind(unsigned major, unsigned minor);
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion "ProductName", nullopt when absent.
std::optional<std::string> ReadProductName();

}  // namespace platform
