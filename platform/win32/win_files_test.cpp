// The Win32 file operations under Wine: GBK names through code page 936, the attribute marks,
// whole-or-nothing writes, and appends of two processes to one shared file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/win32/win_files_seams.h"
#include "platform/win32/win_reparse.h"
#include "platform/win32/win_test_support.h"
#include "platform/win32/win_text.h"

namespace platform {
namespace {

using win32::test::ScratchFolder;

DWORD RawAttributes(const std::string& path) { return GetFileAttributesW(win32::GbkToWide(path).c_str()); }

// Wine shows every file with the archive mark, whatever was set; Windows keeps it as set. Where
// the mark cannot be cleared, the comparisons leave it out: that the backend clears and carries
// it is then proven only on Windows.
bool ArchiveMarkCanBeCleared() {
  static const bool clearable = [] {
    ScratchFolder scratch;
    const std::string probe = scratch.Path("probe");
    if (!WriteWholeFile(probe, "x")) return true;
    SetFileAttributesW(win32::GbkToWide(probe).c_str(), FILE_ATTRIBUTE_NORMAL);
    return (RawAttributes(probe) & FILE_ATTRIBUTE_ARCHIVE) == 0;
  }();
  return clearable;
}

// The marks as the test can compare them here.
std::optional<unsigned> Marks(const std::string& path) {
  std::optional<unsigned> bits = GetFileAttributeBits(path);
  if (bits && !ArchiveMarkCanBeCleared()) *bits &= ~unsigned{kAttributeArchive};
  return bits;
}
unsigned Comparable(unsigned bits) { return ArchiveMarkCanBeCleared() ? bits : bits & ~unsigned{kAttributeArchive}; }

TEST(Win32Files, JoinPathStepsOverTwoByteCharacters) {
  struct Case {
    const char* why;
    std::string directory;
    std::string joined;
  } cases[] = {
      {"plain folder", "C:\\park", "C:\\park\\rez.ini"},
      {"folder with its separator", "C:\\", "C:\\rez.ini"},
      {"forward slash counts too", "C:/park/", "C:/park/rez.ini"},
      // 0x81 0x5C is one character whose second byte is the backslash: not a separator.
      {"last character has trail byte 0x5C", "C:\\\x81\x5C", "C:\\\x81\x5C\\rez.ini"},
      {"trail byte 0x5C then a real separator", "C:\\\x82\x5C\\", "C:\\\x82\x5C\\rez.ini"},
      {"Chinese folder", "C:\\停车", "C:\\停车\\rez.ini"},
      {"empty folder names the root", "", "\\rez.ini"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.directory, "rez.ini"), c.joined) << c.why;
}

TEST(Win32Files, FolderWhoseNameEndsInTrailByte0x5CHoldsFiles) {
  // "\x81\x5C" in code page 936 is a character of its own (U+4E42); were its second byte taken
  // for a separator, the file would land in the parent folder under another name.
  ScratchFolder scratch;
  const std::string folder = scratch.Path("\x81\x5C");
  ASSERT_TRUE(CreateDirectoryW(win32::GbkToWide(folder).c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(JoinPath(folder, "a.txt"), "x"));
  const auto inside = ListDirectory(folder);
  ASSERT_TRUE(inside.has_value());
  ASSERT_EQ(inside->size(), 1u);
  EXPECT_EQ((*inside)[0].name, "a.txt");
}

TEST(Win32Files, GbkNamesAreCreatedAndListedBackWithTheSameBytes) {
  ScratchFolder scratch;
  const std::string name = "无入场记录车牌信息.txt";
  ASSERT_TRUE(WriteWholeFile(scratch.Path(name), "x"));
  // On disk the name is the Unicode text, not the GBK bytes read as another code page.
  EXPECT_NE(GetFileAttributesW((win32::GbkToWide(scratch.gbk()) + L"\\无入场记录车牌信息.txt").c_str()),
            INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(CreateDirectoryW(win32::GbkToWide(scratch.Path("子目录")).c_str(), nullptr));
  auto entries = ListDirectory(scratch.gbk());
  ASSERT_TRUE(entries.has_value());
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, name);
  EXPECT_FALSE((*entries)[0].isDirectory);
  EXPECT_EQ((*entries)[1].name, "子目录");
  EXPECT_TRUE((*entries)[1].isDirectory);
  EXPECT_EQ(ReadWholeFile(scratch.Path(name)), "x");
  EXPECT_FALSE(ListDirectory(scratch.Path("missing")).has_value());
}

TEST(Win32Files, AttributeMarksRoundTrip) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("marks.txt");
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  for (unsigned bits : {0u, 2u, 34u, 3u, 32u, 35u, 0u}) {
    ASSERT_TRUE(SetFileAttributeBits(path, bits)) << bits;
    EXPECT_EQ(Marks(path), Comparable(bits));
  }
  // The system mark is none of ours and stays.
  ASSERT_TRUE(SetFileAttributesW(win32::GbkToWide(path).c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeHidden));
  EXPECT_EQ(Comparable(RawAttributes(path)), DWORD{FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN});
  EXPECT_FALSE(GetFileAttributeBits(scratch.Path("missing")).has_value());
  EXPECT_FALSE(SetFileAttributeBits(scratch.Path("missing"), 2));
}

TEST(Win32Files, WholeFileWriteOverAHiddenFileKeepsItsMarks) {
  // Windows refuses CREATE_ALWAYS (and TRUNCATE_EXISTING) over a hidden file unless the same
  // marks are asked for; Wine lets it through, so passing here proves only the outcome. That the
  // code never asks for an overwriting open is what holds on Windows.
  ScratchFolder scratch;
  const std::string path = scratch.Path("rez.ini");
  ASSERT_TRUE(WriteWholeFile(path, "old content, longer than the new"));
  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeHidden | kAttributeArchive));
  ASSERT_TRUE(WriteWholeFile(path, "new"));
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_EQ(Marks(path), Comparable(kAttributeHidden | kAttributeArchive));

  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeReadOnly));
  EXPECT_FALSE(WriteWholeFile(path, "refused"));
  EXPECT_EQ(ReadWholeFile(path), "new");
}

TEST(Win32Files, ReplaceKeepsHiddenAndArchiveAndRefusesReadOnly) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("rez.ini");
  ASSERT_TRUE(ReplaceFileAtomically(path, "first"));  // a missing file is created, with no marks
  EXPECT_EQ(ReadWholeFile(path), "first");
  EXPECT_EQ(Marks(path), 0u);

  for (unsigned marks : {unsigned{kAttributeHidden}, kAttributeHidden | kAttributeArchive}) {
    ASSERT_TRUE(SetFileAttributeBits(path, marks));
    ASSERT_TRUE(ReplaceFileAtomically(path, "content " + std::to_string(marks)));
    EXPECT_EQ(ReadWholeFile(path), "content " + std::to_string(marks));
    EXPECT_EQ(Marks(path), Comparable(marks)) << "the marks are carried onto the new file";
  }

  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeReadOnly | kAttributeHidden));
  EXPECT_FALSE(ReplaceFileAtomically(path, "refused"));
  EXPECT_EQ(ReadWholeFile(path), "content 34");
  EXPECT_EQ(Marks(path), kAttributeReadOnly | kAttributeHidden);

  // No temporary file is left beside it.
  const auto entries = ListDirectory(scratch.gbk());
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), 1u);
}

// Whether the system names a handle opened through `link` by the file it leads to.
bool SystemSeesThroughLinks(const std::string& link) {
  const HANDLE file = CreateFileW(win32::GbkToWide(link).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  wchar_t name[MAX_PATH * 2] = {};
  const DWORD length = GetFinalPathNameByHandleW(file, name, MAX_PATH * 2, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  const std::wstring linkName = win32::GbkToWide(link);
  const std::wstring finalName(name, length);
  return length > 0 && !finalName.ends_with(linkName.substr(linkName.find_last_of(L'\\')));
}

TEST(Win32Files, ReplaceThroughASymbolicLinkReplacesItsTarget) {
  ScratchFolder scratch;
  const std::string target = scratch.Path("target.ini");
  const std::string link = scratch.Path("link.ini");
  ASSERT_TRUE(WriteWholeFile(target, "old"));
  if (!CreateSymbolicLinkW(win32::GbkToWide(link).c_str(), win32::GbkToWide(target).c_str(), 0)) {
    // Windows gives symbolic links to administrators (or in developer mode) only.
    GTEST_SKIP() << "no symbolic links here: error " << GetLastError();
  }
  ASSERT_NE(RawAttributes(link) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  if (!SystemSeesThroughLinks(link)) {
    // Wine 8 names a handle by the path it was opened with (and its links vanish once opened
    // through), so replacing a link's target is proven only on Windows.
    GTEST_SKIP() << "the system does not see through symbolic links here";
  }
  ASSERT_TRUE(ReplaceFileAtomically(link, "new"));
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_NE(RawAttributes(link) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays a link";
}

// The reparse data of a symbolic link, as FSCTL_GET_REPARSE_POINT gives it.
std::vector<unsigned char> SymbolicLinkData(const std::wstring& substitute, const std::wstring& print, bool relative,
                                            ULONG tag = IO_REPARSE_TAG_SYMLINK) {
  std::vector<unsigned char> data(20 + (substitute.size() + print.size()) * 2);
  const auto put16 = [&](std::size_t at, std::size_t value) {
    data[at] = static_cast<unsigned char>(value & 0xFF);
    data[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  data[0] = static_cast<unsigned char>(tag & 0xFF);
  data[1] = static_cast<unsigned char>(tag >> 8 & 0xFF);
  data[2] = static_cast<unsigned char>(tag >> 16 & 0xFF);
  data[3] = static_cast<unsigned char>(tag >> 24 & 0xFF);
  put16(4, data.size() - 8);
  put16(8, 0);
  put16(10, substitute.size() * 2);
  put16(12, substitute.size() * 2);
  put16(14, print.size() * 2);
  data[16] = relative ? 1 : 0;
  std::memcpy(data.data() + 20, substitute.data(), substitute.size() * 2);
  std::memcpy(data.data() + 20 + substitute.size() * 2, print.data(), print.size() * 2);
  return data;
}

TEST(Win32Files, ADanglingSymbolicLinksTargetIsReadFromItsReparseData) {
  const std::wstring link = L"C:\\park\\rez.ini";
  struct Case {
    const char* what;
    std::vector<unsigned char> data;
    std::wstring target;
  } cases[] = {
      {"absolute", SymbolicLinkData(L"\\??\\D:\\data\\rez.ini", L"D:\\data\\rez.ini", false), L"D:\\data\\rez.ini"},
      {"on a share", SymbolicLinkData(L"\\??\\UNC\\server\\park\\rez.ini", L"", false), L"\\\\server\\park\\rez.ini"},
      {"relative to the link's folder", SymbolicLinkData(L"settings\\rez.ini", L"settings\\rez.ini", true),
       L"C:\\park\\settings\\rez.ini"},
      {"relative, one folder up", SymbolicLinkData(L"..\\shared\\rez.ini", L"..\\shared\\rez.ini", true),
       L"C:\\shared\\rez.ini"},
      {"on a volume without a drive letter", SymbolicLinkData(L"\\??\\Volume{8d5c0b2e-1f00-11ef-9a3b-806e6f6e6963}\\park\\rez.ini", L"", false),
       L"\\\\?\\Volume{8d5c0b2e-1f00-11ef-9a3b-806e6f6e6963}\\park\\rez.ini"},
      {"a junction is no file's link", SymbolicLinkData(L"\\??\\D:\\data", L"D:\\data", false, IO_REPARSE_TAG_MOUNT_POINT),
       L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32::SymbolicLinkTargetOf(c.data.data(), c.data.size(), link), c.target) << c.what;
  }
  // Cut short: nothing.
  const auto whole = SymbolicLinkData(L"\\??\\D:\\data\\rez.ini", L"", false);
  EXPECT_EQ(win32::SymbolicLinkTargetOf(whole.data(), whole.size() - 2, link), L"");
  EXPECT_EQ(win32::SymbolicLinkTargetOf(whole.data(), 10, link), L"");
  EXPECT_EQ(win32::SymbolicLinkTargetOf(nullptr, 0, link), L"");
}

// The program's folder on a volume reached through the volume's own name ("\\?\Volume{...}\",
// as a volume without a drive letter is, and what a mount point or junction leads to): the
// record files and rez.ini are made, appended to, replaced, listed and read there as anywhere.
TEST(Win32Files, AFolderReachedThroughItsVolumesNameHoldsTheRecordsAndSettings) {
  ScratchFolder scratch;
  const std::wstring folder = win32::GbkToWide(scratch.gbk());
  wchar_t root[MAX_PATH] = {};
  wchar_t volume[MAX_PATH] = {};
  if (!GetVolumePathNameW(folder.c_str(), root, MAX_PATH) || !GetVolumeNameForVolumeMountPointW(root, volume, MAX_PATH)) {
    GTEST_SKIP() << "no volume name for " << win32::WideToUtf8(folder) << ": error " << GetLastError();
  }
  ASSERT_TRUE(std::wstring(volume).starts_with(L"\\\\?\\Volume{")) << win32::WideToUtf8(volume);
  const std::wstring wideByVolume = volume + folder.substr(wcslen(root));
  if (GetFileAttributesW(wideByVolume.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Wine 8 names its drives' volumes but opens nothing by those names: shown on Windows only
    // (README).
    GTEST_SKIP() << "the system opens no folder by its volume's name here: error " << GetLastError();
  }
  const std::string byVolume = win32::WideToGbk(wideByVolume);

  const std::string record = JoinPath(byVolume, "应收费记录.txt");
  const std::string settings = JoinPath(byVolume, "rez.ini");
  ASSERT_TRUE(CreateFileWithContent(record, "")) << LastFileError();
  SharedFile shared = OpenSharedExisting(record);
  ASSERT_TRUE(shared);
  EXPECT_TRUE(AppendLineShared(shared, "粤B12345"));
  CloseShared(shared);
  ASSERT_TRUE(ReplaceFileAtomically(settings, "[配置]\r\n")) << LastFileError();
  ASSERT_TRUE(ReplaceFileAtomically(settings, "[配置]\r\n网络类型=外网\r\n")) << LastFileError();
  ASSERT_TRUE(SetFileAttributeBits(settings, kAttributeHidden));

  EXPECT_TRUE(FileExists(record));
  EXPECT_EQ(ReadWholeFile(record), "粤B12345\r\n");
  // The same files through the folder's usual path.
  EXPECT_EQ(ReadWholeFile(scratch.Path("应收费记录.txt")), "粤B12345\r\n");
  EXPECT_EQ(ReadWholeFile(scratch.Path("rez.ini")), "[配置]\r\n网络类型=外网\r\n");
  EXPECT_EQ(Marks(scratch.Path("rez.ini")), Comparable(kAttributeHidden));
  const auto listed = ListDirectory(byVolume);
  ASSERT_TRUE(listed.has_value());
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : *listed) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"rez.ini", "应收费记录.txt"}));
  EXPECT_TRUE(DeleteFileAt(record));
}

// A rez.ini that is a symbolic link to a file not made yet: the file is made where the link
// points, and the link stays, as WritePrivateProfileString does and as on Linux.
TEST(Win32Files, ReplaceThroughADanglingSymbolicLinkMakesItsTarget) {
  ScratchFolder scratch;
  const std::string target = scratch.Path("later.ini");
  const std::string link = scratch.Path("rez.ini");
  if (!CreateSymbolicLinkW(win32::GbkToWide(link).c_str(), win32::GbkToWide(target).c_str(), 0)) {
    // Windows gives symbolic links to administrators (or in developer mode) only.
    GTEST_SKIP() << "no symbolic links here: error " << GetLastError();
  }
  if (win32::ReadSymbolicLinkTarget(win32::GbkToWide(link)).empty()) {
    // Wine 8 keeps no reparse data it could give back: shown on Windows only (README).
    GTEST_SKIP() << "the system gives no reparse data here";
  }
  // Not there yet, so the settings file's first write makes it (the link's own attributes would
  // say it is there, and then nothing would ever be written).
  EXPECT_FALSE(FileExists(link));
  ASSERT_TRUE(ReplaceFileAtomically(link, "made"));
  EXPECT_EQ(ReadWholeFile(target), "made");
  EXPECT_TRUE(FileExists(link));
  EXPECT_NE(RawAttributes(link) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays a link";
}

// A link whose open fails leads to nothing only when the system says nothing is there; a
// target that is held or refused is there, and must not be written over as a new file.
TEST(Win32Files, ALinkIsThereUnlessItsOpenFindsNothing) {
  const struct {
    DWORD error;
    bool nothingThere;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, true},       {ERROR_PATH_NOT_FOUND, true},    {ERROR_BAD_NETPATH, true},
      {ERROR_BAD_NET_NAME, true},         {ERROR_INVALID_DRIVE, true},     {ERROR_NOT_READY, true},
      {ERROR_ACCESS_DENIED, false},       {ERROR_SHARING_VIOLATION, false}, {ERROR_LOCK_VIOLATION, false},
      {ERROR_CANT_RESOLVE_FILENAME, false},  // a loop of links: refused by the write, not made anew
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seams::OpenErrorMeansNothingThere(c.error), c.nothingThere) << "error " << c.error;
  }
}

TEST(Win32Files, CreateWithContentRefusesAnExistingFileAndLeavesNoTemporary) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("应收费车牌信息.txt");
  ASSERT_TRUE(CreateFileWithContent(path, "header\r\n"));
  EXPECT_EQ(ReadWholeFile(path), "header\r\n");
  EXPECT_FALSE(CreateFileWithContent(path, "other"));
  EXPECT_EQ(ReadWholeFile(path), "header\r\n");
  EXPECT_FALSE(CreateFileWithContent(scratch.Path("no such folder\\x.txt"), "x"));
  const auto entries = ListDirectory(scratch.gbk());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "应收费车牌信息.txt");
}

// ---- A file held for a moment by another program (a virus scanner, the search indexer) ----

// The folder holds only these names: no temporary file is left behind.
std::vector<std::string> Names(const ScratchFolder& scratch) {
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : ListDirectory(scratch.gbk()).value_or(std::vector<DirectoryEntry>{})) {
    names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct RefusalsCleared {
  ~RefusalsCleared() { seams::ClearRenameRefusals(); }
};

// NTFS answers "access denied", not a sharing violation, when another process holds the target
// open without letting it be deleted; both pass, and are waited out for about two seconds.
TEST(Win32Files, AReplaceHeldForAMomentIsTriedAgainUntilItGoesThrough) {
  RefusalsCleared cleared;
  ScratchFolder scratch;
  const std::string path = scratch.Path("rez.ini");
  ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeHidden));
  for (const DWORD error : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SHARING_VIOLATION}}) {
    seams::SetRenameRefusals(error, 10);
    const std::string content = "new " + std::to_string(error);
    EXPECT_TRUE(ReplaceFileAtomically(path, content)) << error;
    EXPECT_EQ(seams::RenameAttempts(), 11) << "renamed once the holder let go";
    EXPECT_EQ(ReadWholeFile(path), content);
    EXPECT_EQ(Marks(path), Comparable(kAttributeHidden));
    EXPECT_EQ(Names(scratch), std::vector<std::string>{"rez.ini"});
  }
}

TEST(Win32Files, AReplaceHeldLongerIsWrittenInPlaceAfterAboutTwoSeconds) {
  RefusalsCleared cleared;
  ScratchFolder scratch;
  const std::string path = scratch.Path("rez.ini");
  ASSERT_TRUE(ReplaceFileAtomically(path, "[配置]\r\n窗口热键=否\r\n"));
  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeHidden));
  seams::SetRenameRefusals(ERROR_ACCESS_DENIED, -1);
  const ULONGLONG start = GetTickCount64();
  EXPECT_TRUE(ReplaceFileAtomically(path, "[配置]\r\n窗口热键=是\r\n")) << "the setting must not be lost";
  const ULONGLONG took = GetTickCount64() - start;
  EXPECT_GE(took, 1900u);
  EXPECT_LT(took, 5000u);
  EXPECT_GT(seams::RenameAttempts(), 10);
  EXPECT_EQ(ReadWholeFile(path), "[配置]\r\n窗口热键=是\r\n");
  EXPECT_EQ(Marks(path), Comparable(kAttributeHidden));
  EXPECT_EQ(Names(scratch), std::vector<std::string>{"rez.ini"});

  // A refusal that is no holder's (the target vanished from under the rename, say) is not waited out.
  seams::SetRenameRefusals(ERROR_PATH_NOT_FOUND, -1);
  const ULONGLONG again = GetTickCount64();
  ReplaceFileAtomically(path, "x");
  EXPECT_LT(GetTickCount64() - again, 1000u);
  EXPECT_EQ(seams::RenameAttempts(), 1);
}

// The day's first record gives its new file a name the same way.
TEST(Win32Files, ANewFilesNameIsGivenOnceTheHolderLetsGo) {
  RefusalsCleared cleared;
  ScratchFolder scratch;
  const std::string path = scratch.Path("应收费车牌信息.txt");
  seams::SetRenameRefusals(ERROR_ACCESS_DENIED, 5);
  EXPECT_TRUE(CreateFileWithContent(path, "header\r\n"));
  EXPECT_EQ(seams::RenameAttempts(), 6);
  EXPECT_EQ(ReadWholeFile(path), "header\r\n");
  EXPECT_EQ(Names(scratch), std::vector<std::string>{"应收费车牌信息.txt"});

  // Held for good: no file, and no temporary either.
  const std::string other = scratch.Path("无入场记录车牌信息.txt");
  seams::SetRenameRefusals(ERROR_SHARING_VIOLATION, -1);
  EXPECT_FALSE(CreateFileWithContent(other, "header\r\n"));
  EXPECT_FALSE(FileExists(other));
  EXPECT_EQ(Names(scratch), std::vector<std::string>{"应收费车牌信息.txt"});
}

// A real holder: another handle on the file that lets it be read and written but not deleted,
// as a scanner's, for most of a second. (Wine may let the rename through where Windows refuses
// it; the seams above show the retries either way.)
TEST(Win32Files, AReplaceWhileAnotherHandleHoldsTheFileGoesThrough) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("rez.ini");
  ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
  const HANDLE holder = CreateFileW(win32::GbkToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::thread release([holder] {
    Sleep(700);
    CloseHandle(holder);
  });
  EXPECT_TRUE(ReplaceFileAtomically(path, "new"));
  release.join();
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_EQ(Names(scratch), std::vector<std::string>{"rez.ini"});
}

TEST(Win32Files, DeleteRefusesReadOnlyFilesAndFolders) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("a.txt");
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeReadOnly));
  EXPECT_FALSE(DeleteFileAt(path));
  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeArchive));
  EXPECT_TRUE(DeleteFileAt(path));
  EXPECT_FALSE(FileExists(path));
  ASSERT_TRUE(CreateDirectoryW(win32::GbkToWide(scratch.Path("sub")).c_str(), nullptr));
  EXPECT_FALSE(DeleteFileAt(scratch.Path("sub")));
}

TEST(Win32Files, EnsureDirectoryMakesAFolderOrFindsOneButNeverTakesAFilesName) {
  ScratchFolder scratch;
  EXPECT_TRUE(EnsureDirectory(scratch.Path("图片")));
  ASSERT_TRUE(WriteWholeFile(scratch.Path("图片\\a.bmp"), "x"));
  EXPECT_TRUE(EnsureDirectory(scratch.Path("图片"))) << "there already";
  EXPECT_EQ(ReadWholeFile(scratch.Path("图片\\a.bmp")), "x");
  ASSERT_TRUE(WriteWholeFile(scratch.Path("pictures"), "not a folder"));
  EXPECT_FALSE(EnsureDirectory(scratch.Path("pictures")));
  EXPECT_FALSE(EnsureDirectory(scratch.Path("missing\\pictures"))) << "the parent must exist";
}

TEST(Win32Files, SharedFileNeverCreatesAndReadsFromTheStart) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("records.txt");
  EXPECT_FALSE(OpenSharedExisting(path));
  EXPECT_FALSE(FileExists(path));
  ASSERT_TRUE(WriteWholeFile(path, "header\r\n"));
  SharedFile file = OpenSharedExisting(path);
  ASSERT_TRUE(file);
  // Another program may read and append meanwhile.
  SharedFile other = OpenSharedExisting(path);
  ASSERT_TRUE(other);
  EXPECT_TRUE(AppendLineShared(other, "line 1"));
  CloseShared(other);
  std::string text;
  ASSERT_TRUE(ReadAllShared(file, text));
  EXPECT_EQ(text, "header\r\nline 1\r\n");
  ASSERT_TRUE(AppendLineShared(file, "line 2"));
  ASSERT_TRUE(ReadAllShared(file, text));
  EXPECT_EQ(text, "header\r\nline 1\r\nline 2\r\n");
  CloseShared(file);
  EXPECT_FALSE(file);
  CloseShared(file);  // closing an empty handle does nothing

  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeReadOnly | kAttributeHidden));
  EXPECT_FALSE(OpenSharedExisting(path)) << "a read-only record file takes no lines";
}

TEST(Win32Files, AppendStartsOnALineOfItsOwnAfterACutOffLine) {
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "new\r\n"},
      {"a\r\n", "a\r\nnew\r\n"},
      {"a\n", "a\nnew\r\n"},
      {"half a li", "half a li\r\nnew\r\n"},
      {"a\r", "a\r\nnew\r\n"},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    const std::string path = scratch.Path("records.txt");
    ASSERT_TRUE(WriteWholeFile(path, c.before));
    SharedFile file = OpenSharedExisting(path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(AppendLineShared(file, "new"));
    CloseShared(file);
    EXPECT_EQ(ReadWholeFile(path), c.after) << "file ending " << c.before;
  }
}

TEST(Win32Files, AppendsOfTwoProcessesNeverMix) {
  // Two copies of this program append long lines to one file at the same moment. Every line
  // must come out whole. Wine appends through the host's O_APPEND writes; on Windows the handle's
  // append-only access gives the same single-step writes, which only a run there can show.
  ScratchFolder scratch;
  const std::string path = scratch.Path("无入场记录车牌信息.txt");
  ASSERT_TRUE(WriteWholeFile(path, "header\r\n"));
  const std::wstring go = L"exitwatch-test-go-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE goEvent = CreateEventW(nullptr, TRUE, FALSE, go.c_str());
  ASSERT_NE(goEvent, nullptr);
  constexpr int kLinesEach = 150;
  const std::wstring widePath = win32::GbkToWide(path);
  const HANDLE first = win32::test::StartChild(L"append|" + widePath + L"|A|" + std::to_wstring(kLinesEach) + L"|" + go);
  const HANDLE second = win32::test::StartChild(L"append|" + widePath + L"|B|" + std::to_wstring(kLinesEach) + L"|" + go);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Sleep(300);  // both are waiting at the gate by now, or come to an open one
  SetEvent(goEvent);
  EXPECT_EQ(win32::test::WaitForChild(first), 0);
  EXPECT_EQ(win32::test::WaitForChild(second), 0);
  CloseHandle(goEvent);

  const std::optional<std::string> text = ReadWholeFile(path);
  ASSERT_TRUE(text.has_value());
  ASSERT_TRUE(text->starts_with("header\r\n"));
  std::map<char, int> nextOf{{'A', 0}, {'B', 0}};
  size_t begin = 8;
  int lines = 0;
  while (begin < text->size()) {
    const size_t end = text->find("\r\n", begin);
    ASSERT_NE(end, std::string::npos) << "the file ends inside a line";
    const std::string line = text->substr(begin, end - begin);
    const char tag = line.empty() ? '?' : line[0];
    ASSERT_TRUE(nextOf.count(tag)) << "line " << lines << " starts with " << tag;
    const std::string expected =
        std::string(1, tag) + "-" + std::to_string(nextOf[tag]) + "-" + std::string(3000, tag);
    ASSERT_EQ(line, expected) << "line " << lines << " is mixed";
    ++nextOf[tag];
    ++lines;
    begin = end + 2;
  }
  EXPECT_EQ(nextOf['A'], kLinesEach);
  EXPECT_EQ(nextOf['B'], kLinesEach);
}

TEST(Win32Files, WellKnownDirectories) {
  const std::string run = RunDirectory();
  const std::string temporary = TemporaryDirectory();
  for (const std::string& folder : {run, temporary}) {
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\') << folder;
    EXPECT_NE(RawAttributes(folder) & FILE_ATTRIBUTE_DIRECTORY, 0u) << folder;
  }
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  EXPECT_TRUE(FileExists(JoinPath(run, win32::WideToGbk(wcsrchr(program, L'\\') + 1))));
}

}  // namespace
}  // namespace platform
