// platform/files.h on Linux: GBK paths converted to UTF-8 here, read-only as the absence of
// write permission bits, hidden and archive in the extended attribute "user.DOSATTRIB".
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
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

// Writes all of `bytes` at the position, or from `offset` on when it is not negative.
bool WriteAll(int fd, std::string_view bytes, off_t offset = -1) {
  while (!bytes.empty()) {
    const ssize_t n = offset < 0 ? ::write(fd, bytes.data(), bytes.size()) : ::pwrite(fd, bytes.data(), bytes.size(), offset);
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
// Not atomic: a crash in the middle can leave old and new mixed; a write that fails puts the old
// content back as far as the disk lets it.
bool RewriteInPlace(const std::string& native, std::string_view bytes) {
  const int fd = OpenCloexec(native, O_RDWR);
  if (fd < 0) return false;
  std::string old;
  bool ok = ReadAll(fd, old);
  if (ok) {
    ok = WriteAll(fd, bytes, 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    if (!ok) {
      [[maybe_unused]] const bool restored =
          WriteAll(fd, old, 0) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0;
    }
  }
  ok = (::close(fd) == 0) && ok;
  return ok;
}

int SharedFd(SharedFile file) { return static_cast<int>(file.id - 1); }

}  // namespace

std::string RunDirectory() {
  std::string exe = ExecutablePathUtf8();
  if (exe.empty()) return ".";
  return Utf8ToGbk(DirectoryOf(exe));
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

bool WriteWholeFile(std::string_view path, std::string_view bytes) {
  const std::string native = NativePath(path);
  struct stat st;
  if (StatPath(native, st) && (IsReadOnly(st) || !S_ISREG(st.st_mode))) return false;
  const int fd = OpenCloexec(native, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  return ::close(fd) == 0 && ok;
}

bool ReplaceFileAtomically(std::string_view path, std::string_view bytes) {
  const std::string target = FinalTarget(NativePath(path));
  if (target.empty()) return false;
  struct stat st;
  const bool exists = StatPath(target, st);
  if (exists && (IsReadOnly(st) || !S_ISREG(st.st_mode))) return false;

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

bool DeleteFileAt(std::string_view path) {
  const std::string native = NativePath(path);
  struct stat st;
  // Read-only files are not deleted, as on Windows: callers clear the mark first.
  if (!StatPath(native, st) || IsReadOnly(st) || S_ISDIR(st.st_mode)) return false;
  return ::unlink(native.c_str()) == 0;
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

bool AppendShared(SharedFile file, std::string_view bytes) {
  if (!file) return false;
  const int fd = SharedFd(file);
  struct stat before;
  if (::fstat(fd, &before) != 0) return false;
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(bytes.size())) return true;
  // A short write (a full disk) would leave half a line behind: take it back, unless someone
  // else has appended since.
  struct stat after;
  if (n > 0 && ::fstat(fd, &after) == 0 && after.st_size == before.st_size + n) {
    [[maybe_unused]] const int undone = ::ftruncate(fd, before.st_size);
  }
  return false;
}

void CloseShared(SharedFile& file) {
  if (file) ::close(SharedFd(file));
  file = {};
}

}  // namespace platform
