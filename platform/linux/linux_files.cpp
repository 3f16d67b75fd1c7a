// platform/files.h on Linux: GBK paths converted to UTF-8 here, read-only as the absence of
// write permission bits, hidden and archive in the extended attribute "user.DOSATTRIB".
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/linux/linux_files_seams.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr const char* kDosAttributeName = "user.DOSATTRIB";
constexpr unsigned kXattrBits = kAttributeHidden | kAttributeArchive;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

std::string NativePath(std::string_view path) { return GbkToUtf8(path); }

// Read-only is "nobody may write". The permission bits are checked here rather than left to
// open(2), because root (as CI runs) may write to any file whatever its bits say.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & kAnyWrite) == 0; }

bool StatPath(const std::string& native, struct stat& st) { return ::stat(native.c_str(), &st) == 0; }

int OpenCloexec(const std::string& native, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(native.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The seams of linux_files_seams.h; both unset outside tests.
std::string gRunDirectoryOverride;
struct {
  bool armed = false;
  int writesBeforeFault = 0;  // writes still to pass untouched
  bool cutting = false;       // the first faulty write is still to come
  size_t bytesThrough = 0;
  int error = 0;
  bool killed = false;
} gWriteFault;

platform::seams::NamingRefusals gNamingRefusals;

// ---- Giving a new file its name, as the file system lets one ----

int Refused(int error) {
  errno = error;
  return -1;
}

// Links the unnamed file `fd` under `native`: by the descriptor itself where the process has the
// privilege for it, else through /proc/self/fd, which needs none but needs /proc.
int LinkUnnamed(int fd, const std::string& native) {
  if (gNamingRefusals.links) return Refused(EPERM);
  if (gNamingRefusals.proc) return Refused(ENOENT);  // an unprivileged process without /proc
  if (::linkat(fd, "", AT_FDCWD, native.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, native.c_str(), AT_SYMLINK_FOLLOW);
}

int LinkNamed(const std::string& from, const std::string& to) {
  if (gNamingRefusals.links) return Refused(EPERM);
  return ::link(from.c_str(), to.c_str());
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (gNamingRefusals.noReplaceRename) return Refused(EINVAL);
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

ssize_t RawWrite(int fd, const char* data, size_t size, off_t offset) {
  return offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
}

// One write(2), or pwrite(2) at `offset` when it is not negative. Every write of this file goes
// through here, so a test's fault reaches all of them.
ssize_t WriteOnce(int fd, const char* data, size_t size, off_t offset) {
  if (gWriteFault.armed) {
    if (gWriteFault.writesBeforeFault > 0) {
      --gWriteFault.writesBeforeFault;
    } else if (gWriteFault.cutting) {
      gWriteFault.cutting = false;
      const size_t through = std::min(size, gWriteFault.bytesThrough);
      if (gWriteFault.killed) {
        if (through > 0) {
          [[maybe_unused]] const ssize_t written = RawWrite(fd, data, through, offset);
        }
        ::raise(SIGKILL);
      }
      if (through == 0) {
        errno = gWriteFault.error;
        return -1;
      }
      size = through;
    } else {
      errno = gWriteFault.error;
      return -1;
    }
  }
  return RawWrite(fd, data, size, offset);
}

// Writes all of `bytes` at the position, or from `offset` on when it is not negative.
bool WriteAll(int fd, std::string_view bytes, off_t offset = -1) {
  while (!bytes.empty()) {
    const ssize_t n = WriteOnce(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    if (offset >= 0) offset += n;
  }
  return true;
}

bool ReadAll(int fd, std::string& out) {
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
  }
}

// The hidden and archive marks from the extended attribute; 0 when it is absent or unreadable.
unsigned ReadDosBits(const std::string& native) {
  char value[32] = {};
  const ssize_t n = ::getxattr(native.c_str(), kDosAttributeName, value, sizeof value - 1);
  if (n <= 0) return 0;
  value[n] = '\0';
  // The text form Samba also writes ("0x22"); anything else counts as no marks.
  if (std::strncmp(value, "0x", 2) != 0 && std::strncmp(value, "0X", 2) != 0) return 0;
  char* end = nullptr;
  const unsigned long bits = std::strtoul(value + 2, &end, 16);
  if (end == value + 2) return 0;
  return static_cast<unsigned>(bits) & kXattrBits;
}

// Stores the hidden and archive marks. A file system without extended attributes keeps none,
// which is no failure: the marks are a courtesy to Windows tools reading the same files.
bool WriteDosBits(const std::string& native, unsigned bits) {
  bits &= kXattrBits;
  int result;
  if (bits == 0) {
    result = ::removexattr(native.c_str(), kDosAttributeName);
    if (result != 0 && errno == ENODATA) result = 0;
  } else {
    char value[16];
    const int length = std::snprintf(value, sizeof value, "0x%x", bits);
    result = ::setxattr(native.c_str(), kDosAttributeName, value, static_cast<size_t>(length), 0);
  }
  return result == 0 || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EPERM;
}

std::string DirectoryOf(const std::string& native) {
  const size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

std::string BaseNameOf(const std::string& native) {
  const size_t slash = native.rfind('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

std::string ExecutablePathUtf8() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

// The file a path finally names: symbolic links in its last part are followed (relative ones
// from the folder of the link), so that replacing the file replaces the link's target and the
// link stays a link. The path itself when it is no link; empty for a loop of links.
std::string FinalTarget(const std::string& native) {
  std::string current = native;
  for (int hop = 0; hop < 40; ++hop) {
    char buffer[4096];
    const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
    if (n < 0) return current;  // no link (or nothing there): the path itself
    if (n == static_cast<ssize_t>(sizeof buffer)) return {};
    const std::string target(buffer, static_cast<size_t>(n));
    current = target.starts_with('/') ? target : DirectoryOf(current) + "/" + target;
  }
  return {};
}

// Creates a new, empty file beside `native` under a name no one else uses; its descriptor, or
// -1.
int CreateTemporaryBeside(const std::string& native, std::string& temporary) {
  static unsigned counter = 0;
  const std::string stem = DirectoryOf(native) + "/." + BaseNameOf(native) + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = stem + std::to_string(++counter);
    const int fd = OpenCloexec(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes `bytes` over the content of an existing file, for a file whose folder takes no new
// files, so that no new copy can be made beside it. The file keeps its marks, mode and owner.
// Not atomic: a crash in the middle can leave old and new mixed. The part beyond the old end,
// the one that needs room on the disk, goes first: when the disk is full the old content is
// still untouched and is simply cut back to its length. A later failure puts the old content
// back as far as the disk lets it.
bool RewriteInPlace(const std::string& native, std::string_view bytes) {
  const int fd = OpenCloexec(native, O_RDWR);
  if (fd < 0) return false;
  std::string old;
  bool ok = ReadAll(fd, old);
  if (ok) {
    const size_t overlap = std::min(old.size(), bytes.size());
    ok = WriteAll(fd, bytes.substr(overlap), static_cast<off_t>(overlap));
    if (!ok) {
      [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(old.size()));
    } else {
      ok = WriteAll(fd, bytes.substr(0, overlap), 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
           ::fsync(fd) == 0;
      if (!ok) {
        [[maybe_unused]] const bool restored = WriteAll(fd, old, 0);
        [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(old.size()));
      }
    }
  }
  ok = (::close(fd) == 0) && ok;
  return ok;
}

// Appends take turns between the processes that write through AppendLineShared (an advisory
// lock on the file), so that one whose write was cut short can take its bytes back before
// anyone appends behind them, and each sees the file end with the others' lines whole. A holder
// keeps the lock for one write; one that keeps it for over a second (a stopped process) is
// waited for no longer, and the append goes ahead without it.
bool LockForAppend(int fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(1000);
  }
  return false;
}

int SharedFd(SharedFile file) { return static_cast<int>(file.id - 1); }

}  // namespace

std::string RunDirectory() {
  if (!gRunDirectoryOverride.empty()) return gRunDirectoryOverride;
  std::string exe = ExecutablePathUtf8();
  if (exe.empty()) return ".";
  return Utf8ToGbk(DirectoryOf(exe));
}

std::string RunDirectoryUtf8() {
  if (!gRunDirectoryOverride.empty()) return GbkToUtf8(gRunDirectoryOverride);
  const std::string exe = ExecutablePathUtf8();
  return exe.empty() ? "." : DirectoryOf(exe);
}

std::string TemporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string dir = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return Utf8ToGbk(dir);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

bool FileExists(std::string_view path) {
  struct stat st;
  return StatPath(NativePath(path), st);
}

std::optional<std::uint64_t> FileSize(std::string_view path) {
  struct stat st;
  if (!StatPath(NativePath(path), st) || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<unsigned> GetFileAttributeBits(std::string_view path) {
  const std::string native = NativePath(path);
  struct stat st;
  if (!StatPath(native, st)) return std::nullopt;
  unsigned bits = ReadDosBits(native);
  if (IsReadOnly(st)) bits |= kAttributeReadOnly;
  return bits;
}

bool SetFileAttributeBits(std::string_view path, unsigned bits) {
  const std::string native = NativePath(path);
  struct stat st;
  if (!StatPath(native, st)) return false;
  mode_t mode = st.st_mode & 07777;
  if (bits & kAttributeReadOnly) {
    mode &= ~kAnyWrite;
  } else if (IsReadOnly(st)) {
    mode |= S_IWUSR;  // writable again for the owner, as clearing read-only does on Windows
  }
  if (mode != (st.st_mode & 07777) && ::chmod(native.c_str(), mode) != 0) return false;
  return WriteDosBits(native, bits);
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
  const int fd = OpenCloexec(NativePath(path), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  const bool ok = ReadAll(fd, bytes);
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

CappedRead ReadRegularFile(std::string_view path, std::uint64_t maxBytes) {
  CappedRead read;
  const std::string native = NativePath(path);
  struct stat st;
  if (!StatPath(native, st)) {
    read.outcome = errno == ENOENT || errno == ENOTDIR ? CappedReadOutcome::kMissing : CappedReadOutcome::kUnreadable;
    return read;
  }
  // Decided on the name, before any open: opening a FIFO for reading waits for a writer.
  if (!S_ISREG(st.st_mode)) {
    read.outcome = CappedReadOutcome::kNotRegular;
    return read;
  }
  read.size = static_cast<std::uint64_t>(st.st_size);
  if (read.size > maxBytes) {
    read.outcome = CappedReadOutcome::kTooLarge;
    return read;
  }
  // O_NONBLOCK: should a FIFO have taken the name since, the open does not wait for a writer.
  const int fd = OpenCloexec(native, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    read.outcome = CappedReadOutcome::kUnreadable;
    return read;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    read.outcome = CappedReadOutcome::kNotRegular;
    return read;
  }
  // At most one byte past the cap: a file that grew since is too large, however large.
  std::string bytes;
  char buffer[65536];
  bool ok = true;
  while (bytes.size() <= maxBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) {
    read.outcome = CappedReadOutcome::kUnreadable;
  } else if (bytes.size() > maxBytes) {
    read.outcome = CappedReadOutcome::kTooLarge;
    read.size = bytes.size();
  } else {
    read.outcome = CappedReadOutcome::kRead;
    read.size = bytes.size();
    read.bytes = std::move(bytes);
  }
  return read;
}

bool WriteWholeFile(std::string_view path, std::string_view bytes) {
  const std::string native = NativePath(path);
  struct stat st;
  if (StatPath(native, st) && (IsReadOnly(st) || !S_ISREG(st.st_mode))) return false;
  const int fd = OpenCloexec(native, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

namespace {

// Gives the complete file `temporary` the name `native` unless something has that name, by
// the first way the file system offers: a hard link (then the temporary goes), a rename that
// never replaces, or, where neither exists (FAT or exFAT without RENAME_NOREPLACE), a rename
// made while the folder is locked against the other creators of this program, with the name
// looked at under the lock. The temporary is gone afterwards either way.
bool NameCompleteFile(const std::string& temporary, const std::string& native) {
  if (LinkNamed(temporary, native) == 0) {
    ::unlink(temporary.c_str());
    return true;
  }
  if (errno == EEXIST || errno == ENOSPC || errno == EIO) {
    ::unlink(temporary.c_str());
    return false;
  }
  if (RenameNoReplace(temporary, native) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    ::unlink(temporary.c_str());
    return false;
  }
  bool named = false;
  const int folder = OpenCloexec(DirectoryOf(native), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    int locked;
    do {
      locked = ::flock(folder, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat st;
    named = locked == 0 && ::lstat(native.c_str(), &st) != 0 && errno == ENOENT &&
            ::rename(temporary.c_str(), native.c_str()) == 0;
    ::close(folder);  // and with it the lock
  }
  if (!named) ::unlink(temporary.c_str());
  return named;
}

}  // namespace

bool CreateFileWithContent(std::string_view path, std::string_view bytes) {
  const std::string native = NativePath(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) == 0) return false;

  // An unnamed file in the folder, given its name only once it holds every byte: a process that
  // dies, or a disk that fills, on the way leaves no file at all.
  int fd = OpenCloexec(DirectoryOf(native), O_TMPFILE | O_WRONLY, 0666);
  if (fd >= 0) {
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool linked = written && LinkUnnamed(fd, native) == 0;
    const int error = errno;
    ::close(fd);
    if (linked) return true;
    // Not written (a full disk), or the name is taken: done. A link the file system or the
    // missing /proc refuses: the named way below.
    if (!written || error == EEXIST || error == ENOSPC || error == EIO) return false;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return false;
  }
  // A named file beside it, which gets the final name only once it holds every byte. A crash can
  // leave that hidden temporary behind, never a part-written file under the name.
  std::string temporary;
  fd = CreateTemporaryBeside(native, temporary);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  return NameCompleteFile(temporary, native);
}

bool ReplaceFileAtomically(std::string_view path, std::string_view bytes) {
  const std::string target = FinalTarget(NativePath(path));
  if (target.empty()) return false;
  struct stat st;
  const bool exists = StatPath(target, st);
  if (exists && (IsReadOnly(st) || !S_ISREG(st.st_mode))) {
    errno = IsReadOnly(st) ? EACCES : EISDIR;
    return false;
  }

  // The new content goes to a hidden file in the same directory, so the rename stays on one
  // file system and is atomic. Created 0666 less the umask, like any new file. Where the folder
  // takes no new file but the file itself may be written, it is written in place instead.
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  if (fd < 0) return exists && RewriteInPlace(target, bytes);
  bool ok = WriteAll(fd, bytes);
  if (exists) {
    ok = ok && ::fchmod(fd, st.st_mode & 07777) == 0;
    // Keep the owner where we may (root replacing another user's file); when we may not, the
    // file is simply ours now.
    [[maybe_unused]] const int ownerKept = ::fchown(fd, st.st_uid, st.st_gid);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && exists) ok = WriteDosBits(temporary, ReadDosBits(target));
  if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

std::string LastFileError() { return errno != 0 ? Utf8ToGbk(std::strerror(errno)) : std::string(); }

bool DeleteFileAt(std::string_view path) {
  const std::string native = NativePath(path);
  struct stat st;
  // Read-only files are not deleted, as on Windows: callers clear the mark first.
  if (!StatPath(native, st) || IsReadOnly(st) || S_ISDIR(st.st_mode)) return false;
  return ::unlink(native.c_str()) == 0;
}

bool EnsureDirectory(std::string_view path) {
  const std::string native = NativePath(path);
  if (::mkdir(native.c_str(), 0777) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(std::string_view directory) {
  const std::string native = NativePath(directory);
  DIR* dir = ::opendir(native.c_str());  // glibc opens directories close-on-exec
  if (!dir) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isDirectory = StatPath(native + "/" + name, st) && S_ISDIR(st.st_mode);
    }
    entries.push_back({Utf8ToGbk(name), isDirectory});
  }
  ::closedir(dir);
  return entries;
}

SharedFile OpenSharedExisting(std::string_view path) {
  const std::string native = NativePath(path);
  struct stat st;
  if (!StatPath(native, st) || IsReadOnly(st) || !S_ISREG(st.st_mode)) return {};
  // Never O_CREAT; O_APPEND so that each append lands at the end even when another process
  // appended since we read.
  const int fd = OpenCloexec(native, O_RDWR | O_APPEND);
  if (fd < 0) return {};
  return {static_cast<std::intptr_t>(fd) + 1};
}

bool ReadAllShared(SharedFile file, std::string& out) {
  if (!file) return false;
  const int fd = SharedFd(file);
  if (::lseek(fd, 0, SEEK_SET) < 0) return false;
  return ReadAll(fd, out);
}

bool AppendLineShared(SharedFile file, std::string_view line) {
  if (!file) return false;
  const int fd = SharedFd(file);
  const bool locked = LockForAppend(fd);
  // The file's last byte, read after the lock is ours: the lines of the others who take it are
  // whole by then, so a file that ends inside a line holds one whose writer died.
  struct stat st;
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
  std::string bytes(LineBreakBefore(std::string_view(&last, 1)));
  bytes.append(line).append("\r\n");
  ssize_t n;
  do {
    n = WriteOnce(fd, bytes.data(), bytes.size(), -1);
  } while (n < 0 && errno == EINTR);
  const bool ok = n == static_cast<ssize_t>(bytes.size());
  if (!ok && n > 0) {
    // Cut short (a full disk, a failing one): the bytes that got through would stay as half a
    // line. O_APPEND left the position at their end; while the file still ends there, nobody
    // appended behind them and they are cut off again. A writer that takes no lock could still
    // append in the instant between the check and the cut and lose its bytes with ours; one
    // that appended first keeps our part-line, as nothing can be taken out of the middle.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= n && ::fstat(fd, &st) == 0 && st.st_size == end) {
      [[maybe_unused]] const int undone = ::ftruncate(fd, end - n);
    }
  }
  if (locked) ::flock(fd, LOCK_UN);
  return ok;
}

void CloseShared(SharedFile& file) {
  if (file) ::close(SharedFd(file));
  file = {};
}

}  // namespace platform

namespace platform::seams {

void SetRunDirectory(std::string gbkDirectory) { gRunDirectoryOverride = std::move(gbkDirectory); }

void SetWriteFault(const WriteFault& fault) {
  gWriteFault = {true, std::max(fault.nth, 1) - 1, true, fault.bytesThrough, fault.error, fault.killed};
}

void ClearWriteFault() { gWriteFault = {}; }

void SetNamingRefusals(const NamingRefusals& refusals) { gNamingRefusals = refusals; }

}  // namespace platform::seams
