// Test control of the sim's in-memory file system (platform/files.h on the sim).
//
// Deterministic and private to the process: paths are GBK text joined with "/", the run
// directory is "/sim/run" and the temporary directory "/sim/tmp" (both exist from the start).
// It behaves as Windows does where the system relies on it:
// - read-only (attribute 1) files cannot be opened for writing (OpenSharedExisting,
//   WriteWholeFile), replaced (ReplaceFileAtomically) or deleted; they can be read;
// - a file opened through OpenSharedExisting cannot be deleted or replaced until it is closed
//   (the record files share reading and writing, not deletion);
// - a file held exclusively by another program cannot be opened, read, written, replaced or
//   deleted; its existence and attributes can still be queried and set;
// - a file can only be created in a directory that exists;
// - an empty directory name is the root, as the search pattern "" + "\\*.*" is on Windows:
//   ListDirectory("") lists "/" and JoinPath("", name) is "/name".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr std::string_view kRunDirectory = "/sim/run";
inline constexpr std::string_view kTemporaryDirectory = "/sim/tmp";

// Creates or overwrites a file with these bytes and marks, making its directories. Holds and
// failures a test set on the path stay as they are.
void PutFile(std::string_view path, std::string_view bytes, unsigned attributes = 0);

// A file as it is, bypassing every hold and mark (for tests to look at).
struct SimFile {
  std::string bytes;
  unsigned attributes = 0;
};
std::optional<SimFile> PeekFile(std::string_view path);

// Every file's path, sorted.
std::vector<std::string> ListFiles();

// Another program holds the file open exclusively (or lets it go again).
void HoldExclusively(std::string_view path, bool held = true);
// The file can be opened and read, but every write to it fails (a full disk, say).
void FailWrites(std::string_view path, bool fail = true);
// Deleting the file fails even when nothing else stands in the way.
void FailDeletion(std::string_view path, bool fail = true);
// New files cannot be created in the directory (an unwritable run directory, say).
void RefuseNewFiles(std::string_view directory, bool refuse = true);

void MakeDirectory(std::string_view path);
// Something that is no regular file (a FIFO or a device) at `path`: it exists, and reading it
// would never end.
void MakeSpecialFile(std::string_view path);

// How many handles of OpenSharedExisting are open now.
std::size_t OpenSharedFileCount();

// Back to the start: no files, only the run and temporary directories, no holds.
// The run directory's whole name as the system gives it (platform::RunDirectoryUtf8), for a
// folder whose name code page 936 cannot hold all of; the files stay under kRunDirectory.
void SetRunDirectoryUtf8(std::string utf8);
void ResetFiles();

}  // namespace sim
