// The Win32 process services under Wine: the instance lock between two processes, ending the
// program, the version inputs, and the clock.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win32/win_clock.h"
#include "platform/win32/win_module.h"
#include "platform/win32/win_system_libraries.h"
#include "platform/win32/win_test_support.h"
#include "platform/win32/win_text.h"
#include "support/os_name.h"

namespace platform {
namespace {

using win32::test::RunChild;
using win32::test::StartChild;
using win32::test::WaitForChild;

std::string UniqueName(const char* stem) { return stem + std::to_string(GetCurrentProcessId()); }

TEST(Win32Process, InstanceLockHeldHereRefusesASecondProcess) {
  const std::string name = UniqueName("exitwatch-test-lock-");
  ASSERT_TRUE(AcquireInstanceLock(name));
  EXPECT_TRUE(AcquireInstanceLock(name)) << "taking it again in the same process";
  EXPECT_EQ(RunChild(L"lock-try|" + win32::GbkToWide(name)), 1) << "a second process must be refused";
  EXPECT_EQ(RunChild(L"lock-try|" + win32::GbkToWide(name + "-other")), 0) << "another name is free";
}

TEST(Win32Process, InstanceLockIsFreeAgainOnceItsHolderEnded) {
  const std::string name = UniqueName("RORO-test-");
  const std::wstring ready = L"exitwatch-test-ready-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring quit = L"exitwatch-test-quit-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
  const HANDLE quitEvent = CreateEventW(nullptr, TRUE, FALSE, quit.c_str());
  ASSERT_NE(readyEvent, nullptr);
  ASSERT_NE(quitEvent, nullptr);
  const HANDLE holder = StartChild(L"lock-hold|" + win32::GbkToWide(name) + L"|" + ready + L"|" + quit);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(WaitForSingleObject(readyEvent, 30000), WAIT_OBJECT_0);
  EXPECT_FALSE(AcquireInstanceLock(name)) << "held by the other process";
  SetEvent(quitEvent);
  EXPECT_EQ(WaitForChild(holder), 0);
  EXPECT_TRUE(AcquireInstanceLock(name)) << "released when its holder ended";
  CloseHandle(readyEvent);
  CloseHandle(quitEvent);
}

TEST(Win32Process, InstanceLockNotOursToOpenCountsAsHeld) {
  // A copy running elevated in the same session makes the event with a security descriptor this
  // copy may not open: the event exists, so that copy runs and this one must not.
  const std::string name = UniqueName("exitwatch-test-guarded-");
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ACL emptyList;
  ASSERT_TRUE(InitializeAcl(&emptyList, sizeof emptyList, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyList, FALSE));  // nobody may open it
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  const HANDLE event = CreateEventW(&attributes, FALSE, FALSE, (L"Local\\" + win32::GbkToWide(name)).c_str());
  ASSERT_NE(event, nullptr);
  if (HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, (L"Local\\" + win32::GbkToWide(name)).c_str())) {
    CloseHandle(opened);
    CloseHandle(event);
    GTEST_SKIP() << "this system lets the creator's process open it anyway";
  }
  EXPECT_FALSE(AcquireInstanceLock(name));
  CloseHandle(event);
}

TEST(Win32Process, EndProgramRunsNoStaticDestructor) {
  win32::test::ScratchFolder scratch;
  const std::string marker = scratch.Path("destructor-ran.txt");
  EXPECT_EQ(RunChild(L"end-program|" + win32::GbkToWide(marker)), 7);
  EXPECT_FALSE(FileExists(marker));
}

TEST(Win32Process, ExecutableFileNameIsTheProgramsName) {
  EXPECT_EQ(ExecutableFileName(), "exitwatch_win32_tests.exe");
}

TEST(Win32Process, VersionInputsAreRead) {
  // Wine says Windows 7 (6.1) unless its prefix is set to another version, so only what holds
  // on every Windows is checked, and then that the naming reads these very inputs.
  const OsVersionInputs inputs = ReadOsVersionInputs();
  ASSERT_TRUE(inputs.known);
  EXPECT_GE(inputs.major, 5u);
  EXPECT_LE(inputs.major, 10u);
  EXPECT_GE(inputs.productType, 1u);
  EXPECT_LE(inputs.productType, 3u);
  EXPECT_EQ(inputs.processorArchitecture, 9u) << "a 64-bit program runs on AMD64 only";
  const std::string name = support::GetOsName();
  EXPECT_EQ(name, support::NameOsVersion(inputs));
  if (inputs.major == 6 && inputs.minor == 1 && inputs.productType == 1) {
    EXPECT_EQ(ReadProductKind(6, 1), 28u) << "Wine's answer for Windows 7";
    EXPECT_EQ(name, "获取失败，请检查版本:6.1") << "28 is not in the list of known product kinds";
  }
}

TEST(Win32Process, ProductNameIsTheRegistryText) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_QUERY_VALUE,
                          &key),
            ERROR_SUCCESS);
  wchar_t expected[256] = {};
  DWORD size = sizeof expected;
  const bool present = RegQueryValueExW(key, L"ProductName", nullptr, nullptr, reinterpret_cast<BYTE*>(expected),
                                        &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  const std::optional<std::string> name = ReadProductName();
  ASSERT_EQ(name.has_value(), present);
  if (present) {
    EXPECT_EQ(*name, win32::WideToGbk(expected));
  }
}

// True when `module` was loaded from the system folder.
bool FromSystemFolder(HMODULE module) {
  wchar_t system[MAX_PATH + 1] = L"";
  const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
  wchar_t loaded[MAX_PATH * 2] = L"";
  if (length == 0 || GetModuleFileNameW(module, loaded, MAX_PATH * 2) == 0) return false;
  return CompareStringOrdinal(loaded, static_cast<int>(length), system, static_cast<int>(length), TRUE) == CSTR_EQUAL &&
         loaded[length] == L'\\';
}

// A library of the system is loaded from the system folder, never from the program's own
// folder, which the operator may write to: the ones the backend loads itself by full path, and,
// since the search is confined before main, any other the program or the system loads by name.
TEST(Win32Process, SystemLibrariesComeFromTheSystemFolderOnly) {
  const HMODULE oleacc = win32::LoadSystemLibrary(L"oleacc.dll");
  ASSERT_NE(oleacc, nullptr);
  EXPECT_TRUE(FromSystemFolder(oleacc));
  ASSERT_NE(win32::WinInet(), nullptr);
  ASSERT_NE(win32::Icmp(), nullptr);
  for (const wchar_t* name : {L"wininet.dll", L"iphlpapi.dll"}) {
    EXPECT_TRUE(FromSystemFolder(GetModuleHandleW(name))) << win32::WideToUtf8(name);
  }

  // A module planted beside the program is found neither by the backend's loads nor by a plain
  // load by name (the search without the restriction would look in the program's folder first).
  const std::wstring exe = win32::ModulePath();
  const std::wstring planted = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"exitwatch_planted_test.dll";
  ASSERT_TRUE(CopyFileW(exe.c_str(), planted.c_str(), FALSE));
  const HMODULE plain = LoadLibraryExW(L"exitwatch_planted_test.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  const HMODULE fromSystem = win32::LoadSystemLibrary(L"exitwatch_planted_test.dll");
  const HMODULE searchedThere =
      LoadLibraryExW(L"exitwatch_planted_test.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  if (plain != nullptr) FreeLibrary(plain);
  if (searchedThere != nullptr) FreeLibrary(searchedThere);
  DeleteFileW(planted.c_str());
  EXPECT_EQ(plain, nullptr) << "a plain load still searches the program's folder";
  EXPECT_EQ(fromSystem, nullptr);
  EXPECT_NE(searchedThere, nullptr) << "the planted file was not where a search of the program's folder finds it";
}

// A path with a Chinese folder name is handed to the browser in a form of ASCII characters
// only that names the same folder; an ASCII path, and a path that is not there, stay as they are.
TEST(Win32Process, APathWithChineseNamesHasAnAsciiFormForTheBrowser) {
  wchar_t temp[MAX_PATH + 1] = L"";
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"出口值守 程序";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring ascii = win32::AsciiFormOfPath(folder);
  for (wchar_t c : ascii) EXPECT_LE(c, 0x7E) << win32::WideToUtf8(ascii);
  wchar_t longForm[MAX_PATH * 2] = L"";
  ASSERT_GT(GetLongPathNameW(ascii.c_str(), longForm, MAX_PATH * 2), 0u);
  EXPECT_EQ(CompareStringOrdinal(longForm, -1, folder.c_str(), -1, TRUE), CSTR_EQUAL) << win32::WideToUtf8(longForm);
  RemoveDirectoryW(folder.c_str());

  EXPECT_EQ(win32::AsciiFormOfPath(L"C:\\park\\exitwatch.exe"), L"C:\\park\\exitwatch.exe");
  EXPECT_EQ(win32::AsciiFormOfPath(L"C:\\没有的文件夹\\exitwatch.exe"), L"C:\\没有的文件夹\\exitwatch.exe");
}

TEST(Win32Clock, LocalTimeAndTicks) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  const LocalDateTime now = LocalNow();
  EXPECT_EQ(now.year, before.wYear);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.hour, 23);
  const std::uint64_t first = MonotonicMilliseconds();
  Sleep(50);
  const std::uint64_t second = MonotonicMilliseconds();
  EXPECT_GE(second - first, 40u);
  EXPECT_LT(second - first, 10000u);
}

TEST(Win32Clock, TimeFormatDecidesTheClock) {
  const struct {
    const wchar_t* format;
    bool is24Hour;
  } cases[] = {
      {L"H:mm:ss", true},
      {L"HH:mm:ss", true},
      {L"h:mm:ss tt", false},
      {L"tt hh:mm", false},
      {L"'h'H:mm", true},           // quoted text says nothing
      {L"H'h'mm'm'", true},
      {L"'Uhr' h:mm", false},
      {L"mm:ss", true},             // no hour at all
      {L"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::TimeFormatIs24Hour(c.format), c.is24Hour) << win32::WideToGbk(c.format);
  }
  // The Wine prefix runs zh-CN, whose format is "H:mm:ss".
  EXPECT_TRUE(UserPrefers24HourClock());
}

}  // namespace
}  // namespace platform
