// What the Win32 backend's tests share: a fresh folder of their own, and copies of the test
// program started as child processes that do one job (see win_child_test.cpp).
#pragma once

#include <windows.h>

#include <string>

namespace win32::test {

// A new, empty folder under the temporary directory, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& gbk() const { return gbk_; }
  // The GBK path of `name` in the folder.
  std::string Path(std::string_view name) const;

 private:
  std::string gbk_;
};

// Starts a copy of the test program that does the job `job` (a line of words separated by '|',
// the first naming the job) instead of running the tests; its process handle, or nullptr.
HANDLE StartChild(const std::wstring& job);
// Waits for the child to end and answers its exit code (closing the handle); -1 on time-out.
int WaitForChild(HANDLE child, DWORD milliseconds = 60000);
int RunChild(const std::wstring& job);

// The environment variable that carries the job to the child.
inline constexpr const wchar_t* kChildJobVariable = L"EXITWATCH_WIN32_TEST_CHILD";

}  // namespace win32::test
