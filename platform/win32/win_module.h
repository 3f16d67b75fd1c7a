// Where the running program's own file lies: the run directory, the executable's name and the
// address of the pages it carries all come from it.
#pragma once

#include <string>

namespace win32 {

// The full path of the running executable, however long; empty when the system gives none.
std::wstring ModulePath();

}  // namespace win32
