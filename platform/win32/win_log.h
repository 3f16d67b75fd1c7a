// Diagnostic lines of the Windows program: what it did and why a system call failed, for a
// technician and for the tests that read them.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

// Writes "exitwatch: <line>" in UTF-8 to the standard error handle when the process has one
// (a console, a pipe of the test that started it, Wine's terminal) and to the debugger, and
// the line to exitwatch.log beside the program (booth_log.h), which a booth keeps.
void LogLine(std::string_view utf8Line);
// Writes "exitwatch: <what> {"time":"hh:mm:ss.mmm",<jsonFields>}". The operator sees notices and
// questions only on the screen; each one is also written so, when it goes up and when it goes
// away, so that a technician (and the end-to-end tests) can tell what the program said without a
// screenshot.
void LogEvent(const char* what, const std::string& jsonFields);
// The system's text for `error` (GetLastError), in UTF-8, without the trailing line end;
// "error <n>" when there is none. `table`: a module whose message table holds the code
// (wininet.dll for WinINet's), the system's when null.
std::string SystemErrorText(DWORD error, HMODULE table = nullptr);

}  // namespace win32
