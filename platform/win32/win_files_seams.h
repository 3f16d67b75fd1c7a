// Test seams of the Windows file operations: renames refused as while another program (a virus
// scanner, the search indexer) holds the file, and a dangling link's open error, which Wine
// cannot be made to give at will.
#pragma once

#include <windows.h>

namespace platform::seams {

// The renames that give a written file its name (over an old file, or a new one) fail with
// `error` from now on, `refusals` times (-1: every time), before the system is asked.
void SetRenameRefusals(DWORD error, int refusals);
void ClearRenameRefusals();
// Renames tried since the last SetRenameRefusals, refused or not.
int RenameAttempts();

// Whether a symbolic link whose open failed with `error` leads to nothing (a dangling link: the
// file is still to be made at its target) rather than to a file that is there but refused this
// open (held, or not ours to read). Wine shows no dangling link to open (README).
bool OpenErrorMeansNothingThere(DWORD error);

}  // namespace platform::seams
