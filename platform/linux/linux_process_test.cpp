// The single-instance guard across real processes: a second copy ends with exit code 0 and no
// output while the first runs, and a copy started after the first ended runs.
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "support/single_instance_guard.h"

namespace {

constexpr int kHolderExit = 3;
constexpr int kRanExit = 7;

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Runs `body` in a child process and returns its pid. Buffered output is flushed first so the
// child never repeats the parent's.
pid_t StartChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    std::_Exit(100);
  }
  return pid;
}

std::optional<int> ExitCodeOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// Reads until end of file or until `timeoutMs` passes without data.
std::string ReadAll(int fd, int timeoutMs = 10000) {
  std::string out;
  char buffer[256];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return out;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return out;
    out.append(buffer, static_cast<size_t>(n));
  }
}

// A copy of the program: the guard, then (if it returns) a line of output and kRanExit.
void RunCopy(int outputFd) {
  ::dup2(outputFd, STDOUT_FILENO);
  ::dup2(outputFd, STDERR_FILENO);
  support::SingleInstanceGuard("RORO");
  std::printf("running\n");
  std::fflush(stdout);
  std::_Exit(kRanExit);
}

class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/exitwatch-guard-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    Save("XDG_RUNTIME_DIR", savedRuntime_);
    Save("TMPDIR", savedTmp_);
  }
  void TearDown() override {
    Restore("XDG_RUNTIME_DIR", savedRuntime_);
    Restore("TMPDIR", savedTmp_);
    std::filesystem::remove_all(dir_);
  }

  // First copy holds the guard; a second ends silently with 0; after the first ends, a third runs.
  void ExpectOneCopyAtATime() {
    Pipe ready;
    Pipe release;
    Pipe holderOutput;
    const pid_t holder = StartChild([&] {
      ::close(ready.read);
      ::close(release.write);
      ::dup2(holderOutput.write, STDOUT_FILENO);
      support::SingleInstanceGuard("RORO");
      const char held = 'H';
      if (::write(ready.write, &held, 1) != 1) std::_Exit(101);
      char go;
      [[maybe_unused]] const ssize_t n = ::read(release.read, &go, 1);
      std::_Exit(kHolderExit);
    });
    ASSERT_GT(holder, 0);
    ready.CloseWrite();
    release.CloseRead();
    holderOutput.CloseWrite();
    pollfd signal{ready.read, POLLIN, 0};
    char held = 0;
    ASSERT_TRUE(::poll(&signal, 1, 10000) == 1 && ::read(ready.read, &held, 1) == 1 && held == 'H')
        << "the first copy did not get past the guard";

    Pipe secondOutput;
    const pid_t second = StartChild([&] { RunCopy(secondOutput.write); });
    secondOutput.CloseWrite();
    EXPECT_EQ(ExitCodeOf(second), 0);
    EXPECT_EQ(ReadAll(secondOutput.read), "");

    release.CloseWrite();  // the first copy ends
    EXPECT_EQ(ExitCodeOf(holder), kHolderExit);
    EXPECT_EQ(ReadAll(holderOutput.read), "");

    Pipe thirdOutput;
    const pid_t third = StartChild([&] { RunCopy(thirdOutput.write); });
    thirdOutput.CloseWrite();
    EXPECT_EQ(ExitCodeOf(third), kRanExit);
    EXPECT_EQ(ReadAll(thirdOutput.read), "running\n");
  }

  static void Save(const char* name, std::optional<std::string>& saved) {
    const char* value = std::getenv(name);
    if (value) saved = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
      ::setenv(name, saved->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::string dir_;
  std::optional<std::string> savedRuntime_;
  std::optional<std::string> savedTmp_;
};

TEST_F(InstanceGuardTest, OneCopyPerSessionRuntimeDirectory) {
  ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  ExpectOneCopyAtATime();
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/exitwatch-RORO.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InstanceGuardTest, WithoutRuntimeDirectoryTheLockIsPerUserInTheTemporaryDirectory) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir_.c_str(), 1);
  ExpectOneCopyAtATime();
  struct stat st {};
  const std::string lock = dir_ + "/exitwatch-" + std::to_string(::getuid()) + "-RORO.lock";
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
