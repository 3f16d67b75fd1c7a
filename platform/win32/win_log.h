// Diagnostic lines of the Windows program: what it did and why a system call failed, for a
// technician and for the tests that read them.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

// Writes "exitwatch: <line>" in UTF-8 to the standard error handle when the process has one
// (a console, a pipe of the test that started it, Wine's terminal) and to the debugger.
void LogLine(std::string_view utf8Line);
// The system's text for `error` (GetLastError), in UTF-8, without the trailing line end.
std::string SystemErrorText(DWORD error);

}  // namespace win32
