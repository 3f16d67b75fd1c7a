// Where the running program's own file lies (the run directory, the executable's name and the
// address of the pages it carries all come from it), and where the system's own libraries lie.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// The full path of the running executable, however long; empty when the system gives none.
std::wstring ModulePath();

// `path` in its short (8.3) form when it holds characters beyond ASCII and the volume keeps short
// names for them; otherwise `path` itself.
std::wstring AsciiFormOfPath(const std::wstring& path);

// Loads a library of the system (`name`, such as L"oleacc.dll") from the system folder only. A
// plain LoadLibrary looks in the program's own folder first, which the operator may write to: a
// file of that name put there would run inside the program.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace win32
