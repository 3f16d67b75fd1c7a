// File operations the system needs: existence, the three attribute marks, whole-file reads and
// writes, shared read/append handles, deletion, directory listing and the two well-known
// directories. Paths are GBK text; the Linux backend converts them to UTF-8 at this edge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The Windows attribute bits the system uses. On Linux read-only is the absence of the write
// permission bits; hidden and archive live in the extended attribute "user.DOSATTRIB" and are
// simply not kept where the file system has no extended attributes.
enum FileAttribute : unsigned {
  kAttributeReadOnly = 1,
  kAttributeHidden = 2,
  kAttributeArchive = 32,
};

// The directory of the executable, without a trailing separator.
std::string RunDirectory();
// The same directory in UTF-8, whole: RunDirectory() has '?' for each character of its name
// that code page 936 cannot hold, which this one keeps.
std::string RunDirectoryUtf8();
// The user's temporary directory, without a trailing separator.
std::string TemporaryDirectory();
// directory + separator + name.
std::string JoinPath(std::string_view directory, std::string_view name);

bool FileExists(std::string_view path);
// The size in bytes of the regular file at `path`; nullopt when there is none.
std::optional<std::uint64_t> FileSize(std::string_view path);
std::optional<unsigned> GetFileAttributeBits(std::string_view path);
// Replaces the read-only, hidden and archive marks with `bits`.
bool SetFileAttributeBits(std::string_view path, unsigned bits);

std::optional<std::string> ReadWholeFile(std::string_view path);

// A file read only when it is a regular file of at most a given size, for what a booth puts
// beside the program (site.ini, pictures): a FIFO named like the file would block the read for
// good, and a device or a huge file would be read without end.
enum class CappedReadOutcome {
  kRead,        // `bytes` holds the file
  kMissing,     // nothing at the path
  kNotRegular,  // a folder, FIFO, socket or device: refused without opening it for reading
  kTooLarge,    // larger than the cap; `size` says how large
  kUnreadable,  // there, but it cannot be opened or read (held by another program, no permission)
};
struct CappedRead {
  CappedReadOutcome outcome = CappedReadOutcome::kMissing;
  std::string bytes;
  std::uint64_t size = 0;
};
CappedRead ReadRegularFile(std::string_view path, std::uint64_t maxBytes);
// Creates the file, or truncates an existing one, and writes `bytes`.
bool WriteWholeFile(std::string_view path, std::string_view bytes);
// Creates a new file holding `bytes`. The file appears whole or not at all, also when the
// process dies or the disk fills while it is written. False when something exists at `path`
// already or the file cannot be made whole.
bool CreateFileWithContent(std::string_view path, std::string_view bytes);
// Writes `bytes` to a new file beside `path` and renames it over `path`, so that a crash leaves
// either the old or the new content, never a truncated file. An existing file's attribute marks
// are carried over; a missing file is created with none. A symbolic link stays a link: the file
// it finally points to is the one replaced (or created). Where the folder takes no new file but
// the existing file may be written, the file is written in place instead, keeping its marks;
// a failed write then puts the old content back. Fails, leaving `path` untouched, when `path`
// exists and is read-only.
bool ReplaceFileAtomically(std::string_view path, std::string_view bytes);
bool DeleteFileAt(std::string_view path);
// The system's text (GBK) for why the file operation that failed last on this thread failed:
// errno's on Linux, GetLastError's on Windows. Read it right after the failing call; "" when
// the system gave no reason.
std::string LastFileError();
// Makes the folder `path` (its parent must exist). True when a folder stands at `path`
// afterwards, made now or there before; false when it cannot be made or a file has the name.
bool EnsureDirectory(std::string_view path);

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
};
// Entries directly in `directory` (no "." or ".."), in the order the system returns them;
// nullopt when the directory cannot be read.
std::optional<std::vector<DirectoryEntry>> ListDirectory(std::string_view directory);

// An existing file opened for reading and appending, without creating or truncating it, sharing
// reading and writing with other processes. Empty (false) when the open failed.
struct SharedFile {
  std::intptr_t id = 0;
  explicit operator bool() const { return id != 0; }
};
SharedFile OpenSharedExisting(std::string_view path);
// Reads the whole file from its start; the position is then at the end.
bool ReadAllShared(SharedFile file, std::string& out);
// Appends `line` and its line end "\r\n" with one write at the end of the file, so that lines of
// several processes never mix inside one another. All or nothing: a write the disk cuts short
// (full, failing) is taken back and the call fails. A file that does not end with a line end
// holds the start of a line whose writer died in the middle of it (or an editor saved it so):
// the line then starts on a line of its own, after LineBreakBefore of the file's end, written
// in the same write.
bool AppendLineShared(SharedFile file, std::string_view line);
// What goes before a line appended to a file ending in `fileEnd` so that it starts on a line of
// its own: nothing in an empty file or after "\n", "\n" after a lone "\r", else "\r\n".
inline std::string_view LineBreakBefore(std::string_view fileEnd) {
  if (fileEnd.empty() || fileEnd.back() == '\n') return "";
  return fileEnd.back() == '\r' ? "\n" : "\r\n";
}
// Closes the file and empties the handle; closing an empty handle does nothing.
void CloseShared(SharedFile& file);

}  // namespace platform
