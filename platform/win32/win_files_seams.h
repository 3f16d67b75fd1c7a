// Test seams of the Windows file operations: renames refused as while another program (a virus
// scanner, the search indexer) holds the file, which Wine cannot be made to do at will.
#pragma once

#include <windows.h>

namespace platform::seams {

// The renames that give a written file its name (over an old file, or a new one) fail with
// `error` from now on, `refusals` times (-1: every time), before the system is asked.
void SetRenameRefusals(DWORD error, int refusals);
void ClearRenameRefusals();
// Renames tried since the last SetRenameRefusals, refused or not.
int RenameAttempts();

}  // namespace platform::seams
