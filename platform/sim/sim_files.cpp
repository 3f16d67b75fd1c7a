// The sim's in-memory file system: platform/files.h for the tests, with Windows' rules on
// read-only files, sharing and exclusive holds.
#include "platform/sim/sim_files.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace sim {
namespace {

// Only the read-only, hidden and archive bits survive PutFile and SetFileAttributeBits; any other
// bit passed in is dropped and never reads back.
constexpr unsigned kKeptAttributes =
    platform::kAttributeReadOnly | platform::kAttributeHidden | platform::kAttributeArchive;

// A regular file's bytes and kept attribute bits; directories and special files are not entries
// here.
struct FileEntry {
  std::string bytes;
  unsigned attributes = 0;
};

// All state of the sim's files, held in the single global gFs, which ResetFiles replaces whole.
// Paths are compared exactly as given, so "/sim/run/a" and "/sim/run//a" are different files.
struct FileSystem {
  // Keyed by full path and sorted, which gives ListFiles its order; std::less<> lets lookups take
  // a string_view without building a string.
  std::map<std::string, FileEntry, std::less<>> files;
  std::string runDirectoryUtf8;  // SetRunDirectoryUtf8; empty: the run directory's own name
  // A file or directory can only be created whose parent is in this set (CanCreateIn), so the run
  // and temporary directories are usable right after a reset.
  std::set<std::string, std::less<>> directories{"/", "/sim", std::string(kRunDirectory),
                                                 std::string(kTemporaryDirectory)};
  // Conditions a test sets on a path; they stay until cleared or reset, also across the file
  // being deleted and created again.
  std::set<std::string, std::less<>> heldExclusively;
  std::set<std::string, std::less<>> writesFail;
  std::set<std::string, std::less<>> deletionFails;
  std::set<std::string, std::less<>> refusingNewFiles;
  // Paths that exist for FileExists and read as kNotRegular, but have no entry in files, so no
  // call here finds bytes or attributes for them.
  std::set<std::string, std::less<>> specialFiles;
  // Handle id to path for each open OpenSharedExisting handle; any entry for a path blocks
  // deleting or replacing that file.
  std::map<std::intptr_t, std::string> sharedHandles;
  // Starts at 1 and only grows until a reset, so ids are not reused and no open handle has id 0.
  std::intptr_t nextHandle = 1;
  // Only Refused writes this; a call that returns false without going through Refused leaves the
  // previous reason in place.
  std::string lastError;  // the reason of the last refusal, in the words Windows uses
};
FileSystem gFs;

// Adding a path twice or removing an absent one changes nothing, so the test setters can be called
// repeatedly.
void SetMember(std::set<std::string, std::less<>>& set, std::string_view path, bool member) {
  if (member) {
    set.emplace(path);
  } else if (auto it = set.find(path); it != set.end()) {
    set.erase(it);
  }
}

bool Has(const std::set<std::string, std::less<>>& set, std::string_view path) {
  return set.find(path) != set.end();
}

// "/sim/run/a.txt" gives "/sim/run", "/a" and "/" both give "/", and a name without a slash gives
// "", which is never a directory, so CanCreateIn refuses relative names.
std::string_view ParentOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// A path ending in '/' gives an empty name, which CanCreateIn refuses.
std::string_view NameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The pointer stays valid until that entry is erased or gFs is reset, since std::map never moves
// its elements.
FileEntry* Find(std::string_view path) {
  auto it = gFs.files.find(path);
  return it == gFs.files.end() ? nullptr : &it->second;
}

// Linear over all open handles; several handles on one path each keep it open.
bool IsOpenShared(std::string_view path) {
  return std::any_of(gFs.sharedHandles.begin(), gFs.sharedHandles.end(),
                     [&](const auto& handle) { return handle.second == path; });
}

// Keeps `reason` for LastFileError; false.
bool Refused(const char* reason) {
  gFs.lastError = reason;
  return false;
}

// First the parent must exist and the name be non-empty, then the parent must accept new files and
// the path must not already be a directory; "/sim/run/x/a" without "/sim/run/x" fails the first
// check. Whether a file already exists is left to the callers.
bool CanCreateIn(std::string_view path) {
  const std::string_view parent = ParentOf(path);
  if (NameOf(path).empty() || !Has(gFs.directories, parent)) return Refused("系统找不到指定的路径。");
  if (Has(gFs.refusingNewFiles, parent) || Has(gFs.directories, path)) return Refused("拒绝访问。");
  return true;
}

// Whether an existing file may be opened for writing.
bool Writable(std::string_view path, const FileEntry& file) {
  // The checks run in this order, so a read-only file that is also held exclusively reports the
  // read-only reason.
  if (file.attributes & platform::kAttributeReadOnly) return Refused("拒绝访问。");
  if (Has(gFs.heldExclusively, path)) return Refused("另一个程序正在使用此文件，进程无法访问。");
  if (Has(gFs.writesFail, path)) return Refused("磁盘空间不足。");
  return true;
}

// Null for an id never issued or already closed.
const std::string* SharedPath(platform::SharedFile file) {
  auto it = gFs.sharedHandles.find(file.id);
  return it == gFs.sharedHandles.end() ? nullptr : &it->second;
}

}  // namespace

// Test setup: makes the parent directories, then overwrites bytes and attributes regardless of
// read-only marks, holds or refused directories.
void PutFile(std::string_view path, std::string_view bytes, unsigned attributes) {
  MakeDirectory(ParentOf(path));
  gFs.files[std::string(path)] = FileEntry{std::string(bytes), attributes & kKeptAttributes};
}

std::optional<SimFile> PeekFile(std::string_view path) {
  const FileEntry* file = Find(path);
  if (!file) return std::nullopt;
  return SimFile{file->bytes, file->attributes};
}

// Only regular files, in byte-wise path order; directories and special files are not listed.
std::vector<std::string> ListFiles() {
  std::vector<std::string> paths;
  for (const auto& [path, file] : gFs.files) paths.push_back(path);
  return paths;
}

// These only record the path; every file call checks the sets at call time, so a mark set before a
// file exists applies once it is created.
void HoldExclusively(std::string_view path, bool held) { SetMember(gFs.heldExclusively, path, held); }
void FailWrites(std::string_view path, bool fail) { SetMember(gFs.writesFail, path, fail); }
void FailDeletion(std::string_view path, bool fail) { SetMember(gFs.deletionFails, path, fail); }
void RefuseNewFiles(std::string_view directory, bool refuse) {
  SetMember(gFs.refusingNewFiles, directory, refuse);
}

void MakeDirectory(std::string_view path) {
  // Walks up from `path`, adding each missing ancestor until one already exists; with only "/"
  // present, "/a/b/c" adds "/a/b/c", "/a/b" and "/a". An empty path adds nothing.
  for (std::string_view dir = path; !dir.empty() && !Has(gFs.directories, dir); dir = ParentOf(dir)) {
    gFs.directories.emplace(dir);
  }
}

std::size_t OpenSharedFileCount() { return gFs.sharedHandles.size(); }

void MakeSpecialFile(std::string_view path) {
  MakeDirectory(ParentOf(path));
  // Not added to files, so it has no size or attributes here.
  gFs.specialFiles.emplace(path);
}

// Changes only what RunDirectoryUtf8 answers; RunDirectory and file paths stay on kRunDirectory,
// and an empty string restores the converted default.
void SetRunDirectoryUtf8(std::string utf8) { gFs.runDirectoryUtf8 = std::move(utf8); }

// Also drops open handles, lastError and the run-directory name, and restarts handle ids at 1.
void ResetFiles() { gFs = FileSystem{}; }

}  // namespace sim

namespace platform {

std::string RunDirectory() { return std::string(sim::kRunDirectory); }
std::string RunDirectoryUtf8() {
  return sim::gFs.runDirectoryUtf8.empty() ? GbkToUtf8(sim::kRunDirectory) : sim::gFs.runDirectoryUtf8;
}
std::string TemporaryDirectory() { return std::string(sim::kTemporaryDirectory); }

// "/sim/run" and "a" give "/sim/run/a"; "/" and "a" give "/a", because a trailing slash is not
// doubled. The name is not checked.
std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // An empty directory gives "/name", as "" + "\\" + name names a file in the root on Windows.
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool FileExists(std::string_view path) {
  return sim::Find(path) != nullptr || sim::Has(sim::gFs.directories, path) || sim::Has(sim::gFs.specialFiles, path);
}

// Holds do not apply; directories and special files give nullopt.
std::optional<std::uint64_t> FileSize(std::string_view path) {
  if (const sim::FileEntry* file = sim::Find(path)) return file->bytes.size();
  return std::nullopt;
}

// Directories report 0 and special files nullopt; holds do not apply, as the header allows
// querying held files.
std::optional<unsigned> GetFileAttributeBits(std::string_view path) {
  if (const sim::FileEntry* file = sim::Find(path)) return file->attributes;
  if (sim::Has(sim::gFs.directories, path)) return 0u;
  return std::nullopt;
}

// Works on held and read-only files alike and leaves lastError untouched.
bool SetFileAttributeBits(std::string_view path, unsigned bits) {
  sim::FileEntry* file = sim::Find(path);
  if (!file) return false;
  file->attributes = bits & sim::kKeptAttributes;
  return true;
}

// Neither the read-only mark, failing writes nor open shared handles stop a read; only a missing
// file or an exclusive hold does.
std::optional<std::string> ReadWholeFile(std::string_view path) {
  const sim::FileEntry* file = sim::Find(path);
  if (!file) {
    sim::Refused("系统找不到指定的文件。");
    return std::nullopt;
  }
  if (sim::Has(sim::gFs.heldExclusively, path)) {
    sim::Refused("另一个程序正在使用此文件，进程无法访问。");
    return std::nullopt;
  }
  return file->bytes;
}

CappedRead ReadRegularFile(std::string_view path, std::uint64_t maxBytes) {
  CappedRead read;
  // Directories and special files are recognised before the file lookup, so reading one never
  // touches files.
  if (sim::Has(sim::gFs.directories, path) || sim::Has(sim::gFs.specialFiles, path)) {
    read.outcome = CappedReadOutcome::kNotRegular;
    return read;
  }
  const sim::FileEntry* file = sim::Find(path);
  // A missing path returns the CappedRead as default-constructed.
  if (!file) return read;
  read.size = file->bytes.size();
  // The size is checked before the hold: with maxBytes 10, an 11-byte held file reports kTooLarge
  // with size 11, and a 10-byte file is read.
  if (read.size > maxBytes) {
    read.outcome = CappedReadOutcome::kTooLarge;
  } else if (sim::Has(sim::gFs.heldExclusively, path)) {
    read.outcome = CappedReadOutcome::kUnreadable;
  } else {
    read.outcome = CappedReadOutcome::kRead;
    read.bytes = file->bytes;
  }
  return read;
}

bool WriteWholeFile(std::string_view path, std::string_view bytes) {
  // An existing file keeps its attributes and has only its bytes replaced; open shared handles do
  // not block this, unlike ReplaceFileAtomically.
  if (sim::FileEntry* file = sim::Find(path)) {
    if (!sim::Writable(path, *file)) return false;
    file->bytes.assign(bytes);
    return true;
  }
  // A new file needs CanCreateIn to pass and no write-failure mark on its own path, and starts
  // with no attributes.
  if (!sim::CanCreateIn(path) || sim::Has(sim::gFs.writesFail, path)) return false;
  sim::gFs.files[std::string(path)] = sim::FileEntry{std::string(bytes), 0};
  return true;
}

bool CreateFileWithContent(std::string_view path, std::string_view bytes) {
  // Fails when anything exists at the path, directory and special file included, so it never
  // overwrites.
  if (FileExists(path) || !sim::CanCreateIn(path) || sim::Has(sim::gFs.writesFail, path)) return false;
  sim::gFs.files[std::string(path)] = sim::FileEntry{std::string(bytes), 0};
  return true;
}

bool ReplaceFileAtomically(std::string_view path, std::string_view bytes) {
  if (sim::FileEntry* file = sim::Find(path)) {
    // Beyond WriteWholeFile's checks, an existing file with any open shared handle is refused; a
    // missing file falls through to WriteWholeFile's creation path.
    if (!sim::Writable(path, *file) || sim::IsOpenShared(path)) return false;
    file->bytes.assign(bytes);
    return true;
  }
  return WriteWholeFile(path, bytes);
}

std::string LastFileError() { return sim::gFs.lastError; }

// Only regular files can be deleted here; a directory or special file path returns false at the
// lookup.
bool DeleteFileAt(std::string_view path) {
  auto it = sim::gFs.files.find(path);
  if (it == sim::gFs.files.end()) return false;
  if ((it->second.attributes & kAttributeReadOnly) || sim::Has(sim::gFs.heldExclusively, path) ||
      sim::Has(sim::gFs.deletionFails, path) || sim::IsOpenShared(path)) {
    return false;
  }
  sim::gFs.files.erase(it);
  return true;
}

// Creates one level only, unlike MakeDirectory: "/sim/run/a/b" fails while "/sim/run/a" is
// missing. A regular file at the path also fails.
bool EnsureDirectory(std::string_view path) {
  if (sim::Has(sim::gFs.directories, path)) return true;
  if (sim::Find(path) != nullptr || !sim::CanCreateIn(path)) return false;
  sim::gFs.directories.emplace(path);
  return true;
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(std::string_view directory) {
  // Searching "" + "\\*.*" on Windows lists the root of the current drive.
  if (directory.empty()) directory = "/";
  if (!sim::Has(sim::gFs.directories, directory)) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  for (const auto& dir : sim::gFs.directories) {
    // ParentOf("/") is "/", so without the first test the root would list itself.
    if (dir != directory && sim::ParentOf(dir) == directory) {
      entries.push_back({std::string(sim::NameOf(dir)), true});
    }
  }
  for (const auto& [path, file] : sim::gFs.files) {
    if (sim::ParentOf(path) == directory) entries.push_back({std::string(sim::NameOf(path)), false});
  }
  // Sorted by name only, directories and files mixed; special files are not listed.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

SharedFile OpenSharedExisting(std::string_view path) {
  const sim::FileEntry* file = sim::Find(path);
  // Failing writes do not block opening, as the header says; each call issues a new id, so one
  // path can be opened several times.
  if (!file || (file->attributes & kAttributeReadOnly) || sim::Has(sim::gFs.heldExclusively, path)) {
    return {};
  }
  const std::intptr_t id = sim::gFs.nextHandle++;
  sim::gFs.sharedHandles.emplace(id, std::string(path));
  return {id};
}

bool ReadAllShared(SharedFile file, std::string& out) {
  const std::string* path = sim::SharedPath(file);
  // The hold and the file are looked up again at each read, so a hold set after opening blocks
  // later reads.
  if (!path || sim::Has(sim::gFs.heldExclusively, *path)) return false;
  const sim::FileEntry* entry = sim::Find(*path);
  if (!entry) return false;
  out = entry->bytes;
  return true;
}

bool AppendLineShared(SharedFile file, std::string_view line) {
  const std::string* path = sim::SharedPath(file);
  if (!path || sim::Has(sim::gFs.heldExclusively, *path) || sim::Has(sim::gFs.writesFail, *path)) {
    return false;
  }
  sim::FileEntry* entry = sim::Find(*path);
  if (!entry) return false;
  // Adds whatever LineBreakBefore gives for the current content, then the line and "\r\n"; a
  // read-only mark set after opening does not stop it.
  entry->bytes.append(LineBreakBefore(entry->bytes)).append(line).append("\r\n");
  return true;
}

void CloseShared(SharedFile& file) {
  // Erasing an id that is already gone changes nothing, and the handle is emptied, so closing
  // twice is harmless.
  if (file) sim::gFs.sharedHandles.erase(file.id);
  file = {};
}

}  // namespace platform
