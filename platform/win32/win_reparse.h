// Where a symbolic link points, read from its reparse data: for a link whose target is not there
// (yet), which no open can see through. The system's profile functions write such a link's
// target, creating it, and so does the settings file (as on Linux).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win32 {

// The target named by the reparse data of the symbolic link at `linkPath` (the bytes
// FSCTL_GET_REPARSE_POINT gives): a full path, a relative target taken from the link's folder.
// Empty for any other kind of reparse point (a junction, a placeholder) and for data that does
// not hold a whole symbolic link.
std::wstring SymbolicLinkTargetOf(const void* data, std::size_t size, std::wstring_view linkPath);

// Reads the reparse data of `linkPath` and gives its target as above; empty when it cannot be read.
std::wstring ReadSymbolicLinkTarget(const std::wstring& linkPath);

}  // namespace win32
