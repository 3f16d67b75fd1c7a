// The copies of the test program that other tests start as second processes, and the helpers of
// win_test_support.h. A copy started with a job in its environment does that job before the
// tests' main runs and ends with the job's exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/win32/win_test_support.h"
#include "platform/win32/win_text.h"

namespace win32::test {
namespace {

std::vector<std::wstring> SplitJob(const std::wstring& job) {
  std::vector<std::wstring> words;
  size_t begin = 0;
  for (;;) {
    const size_t bar = job.find(L'|', begin);
    words.push_back(job.substr(begin, bar == std::wstring::npos ? std::wstring::npos : bar - begin));
    if (bar == std::wstring::npos) return words;
    begin = bar + 1;
  }
}

HANDLE OpenNamedEvent(const std::wstring& name) { return OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()); }

// append|path|tag|count|go-event: waits for the go event, then appends `count` lines of its own,
// each long enough that two writers' bytes would show mixed if appends were not single steps.
int AppendLines(const std::vector<std::wstring>& words) {
  if (words.size() != 5) return 90;
  const HANDLE go = OpenNamedEvent(words[4]);
  if (go == nullptr || WaitForSingleObject(go, 30000) != WAIT_OBJECT_0) return 91;
  const std::string tag = WideToGbk(words[2]);
  const int count = std::stoi(words[3]);
  for (int i = 0; i < count; ++i) {
    platform::SharedFile file = platform::OpenSharedExisting(WideToGbk(words[1]));
    if (!file) return 92;
    const std::string line = tag + "-" + std::to_string(i) + "-" + std::string(3000, tag[0]);
    const bool ok = platform::AppendLineShared(file, line);
    platform::CloseShared(file);
    if (!ok) return 93;
  }
  return 0;
}

// lock-hold|name|ready-event|quit-event: takes the lock, says so, and keeps it until told to end.
int HoldLock(const std::vector<std::wstring>& words) {
  if (words.size() != 4) return 90;
  if (!platform::AcquireInstanceLock(WideToGbk(words[1]))) return 1;
  const HANDLE ready = OpenNamedEvent(words[2]);
  const HANDLE quit = OpenNamedEvent(words[3]);
  if (ready == nullptr || quit == nullptr || !SetEvent(ready)) return 91;
  return WaitForSingleObject(quit, 60000) == WAIT_OBJECT_0 ? 0 : 92;
}

// end-program|marker-path: a static object whose destructor would write the marker file, then
// EndProgram(7). The marker must never appear.
struct WritesMarkerWhenDestroyed {
  std::string path;
  ~WritesMarkerWhenDestroyed() { platform::WriteWholeFile(path, "destructor ran"); }
};

int EndTheProgram(const std::vector<std::wstring>& words) {
  if (words.size() != 2) return 90;
  static WritesMarkerWhenDestroyed marker{WideToGbk(words[1])};
  platform::EndProgram(7);
}

int RunJob(const std::wstring& job) {
  const std::vector<std::wstring> words = SplitJob(job);
  if (words[0] == L"append") return AppendLines(words);
  if (words[0] == L"lock-try") return words.size() == 2 && platform::AcquireInstanceLock(WideToGbk(words[1])) ? 0 : 1;
  if (words[0] == L"lock-hold") return HoldLock(words);
  if (words[0] == L"end-program") return EndTheProgram(words);
  return 99;
}

// Runs while the program's globals are constructed, before GoogleTest sees the command line.
const bool gChildJobDone = [] {
  wchar_t job[4096] = {};
  const DWORD length = GetEnvironmentVariableW(kChildJobVariable, job, 4096);
  if (length == 0 || length >= 4096) return false;
  ExitProcess(static_cast<UINT>(RunJob(job)));
}();

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

ScratchFolder::ScratchFolder() {
  static unsigned counter = 0;
  for (;;) {
    gbk_ = platform::JoinPath(platform::TemporaryDirectory(), "exitwatch-test-" + std::to_string(GetCurrentProcessId()) +
                                                                  "-" + std::to_string(++counter));
    if (CreateDirectoryW(GbkToWide(gbk_).c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create " << gbk_;
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() { RemoveTree(GbkToWide(gbk_)); }

std::string ScratchFolder::Path(std::string_view name) const { return platform::JoinPath(gbk_, name); }

HANDLE StartChild(const std::wstring& job) {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  SetEnvironmentVariableW(kChildJobVariable, job.c_str());
  const BOOL started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, &process);
  SetEnvironmentVariableW(kChildJobVariable, nullptr);
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

int WaitForChild(HANDLE child, DWORD milliseconds) {
  if (child == nullptr) return -1;
  DWORD code = 0;
  const bool ended = WaitForSingleObject(child, milliseconds) == WAIT_OBJECT_0 && GetExitCodeProcess(child, &code);
  if (!ended) TerminateProcess(child, 98);
  CloseHandle(child);
  return ended ? static_cast<int>(code) : -1;
}

int RunChild(const std::wstring& job) { return WaitForChild(StartChild(job)); }

}  // namespace win32::test
