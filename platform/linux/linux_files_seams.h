// Test seams of the Linux file operations: the run directory moved to a folder of the test's
// choosing, and writes that fail as they do on a full or failing disk.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace platform::seams {

// RunDirectory() answers `gbkDirectory` instead of the executable's directory; "" undoes it.
void SetRunDirectory(std::string gbkDirectory);

// The file operations' writes fail from the `nth` write on (1 = the next one). That write still
// puts at most `bytesThrough` bytes into the file and reports them, as a nearly full disk cuts
// a write short; with bytesThrough 0 it writes nothing and fails with `error`. Every later write
// fails with `error` until the fault is cleared. With `killed`, the process is killed (SIGKILL)
// at that write instead, once its bytesThrough bytes are in the file: a crash, or a kill that
// stops a write between two pages of the file, as the kernel lets one do.
struct WriteFault {
  int nth = 1;
  std::size_t bytesThrough = 0;
  int error = EIO;
  bool killed = false;
};
void SetWriteFault(const WriteFault& fault);
void ClearWriteFault();

// What a file system or a machine without /proc refuses when a new file gets its name: hard
// links (link, linkat: FAT and exFAT on a USB stick answer EPERM), the link of an unnamed file
// through /proc/self/fd (no /proc: ENOENT; linkat with AT_EMPTY_PATH needs a privilege), and the
// rename that never replaces (renameat2 with RENAME_NOREPLACE: EINVAL where unsupported). Each
// refusal stays until cleared.
struct NamingRefusals {
  bool links = false;
  bool proc = false;
  bool noReplaceRename = false;
};
void SetNamingRefusals(const NamingRefusals& refusals);


}  // namespace platform::seams
