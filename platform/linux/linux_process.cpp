// platform/process.h on Linux: the instance lock as flock on a per-user file, ending the
// program, the command line's output, the executable's name; there is no Windows version to name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

// Locks this process holds, by name; their descriptors stay open until the process ends, and
// the kernel drops the locks with them however it ends.
std::map<std::string, int, std::less<>> gHeldLocks;

// The lock file for `name`: in $XDG_RUNTIME_DIR, which is private to the user's session, else in
// the temporary directory with the user id in the file name. Slashes in the name cannot make it
// leave that directory.
std::string LockFilePath(std::string_view name) {
  std::string fileName = GbkToUtf8(name);
  for (char& c : fileName) {
    if (c == '/') c = '_';
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/exitwatch-" + fileName + ".lock";
  return GbkToUtf8(TemporaryDirectory()) + "/exitwatch-" + std::to_string(::getuid()) + "-" + fileName + ".lock";
}

}  // namespace

bool AcquireInstanceLock(std::string_view name) {
  if (gHeldLocks.find(name) != gHeldLocks.end()) return true;
  const std::string path = LockFilePath(name);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return true;  // no lock can be made: this copy runs unguarded
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
    // Someone else's file in a shared directory says nothing about this user's copies.
    ::close(fd);
    return true;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
  }
  gHeldLocks.emplace(std::string(name), fd);
  return true;
}

void EndProgram(int exitCode) {
  std::fflush(nullptr);
  std::exit(exitCode);
}

void WriteCommandLineOutput(std::string_view gbkLine) {
  const std::string line = GbkToUtf8(gbkLine) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string ExecutableFileName() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  const std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return Utf8ToGbk(slash == std::string::npos ? path : path.substr(slash + 1));
}

OsVersionInputs ReadOsVersionInputs() { return {}; }

unsigned ReadProductKind(unsigned, unsigned) { return 0; }

std::optional<std::string> ReadProductName() { return std::nullopt; }

}  // namespace platform
