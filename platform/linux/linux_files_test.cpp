// The Linux file operations: GBK paths as UTF-8 on disk, the attribute marks, atomic replace,
// shared handles that never create, and the well-known directories.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/files.h"
#include "platform/linux/linux_files_seams.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

class LinuxFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/exitwatch-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    nativeDir_ = pattern;
    dir_ = Utf8ToGbk(nativeDir_);
  }
  void TearDown() override { std::filesystem::remove_all(nativeDir_); }

  std::string Path(std::string_view gbkName) const { return JoinPath(dir_, gbkName); }
  std::string Native(std::string_view gbkName) const { return nativeDir_ + "/" + GbkToUtf8(gbkName); }
  mode_t Mode(std::string_view gbkName) const {
    struct stat st {};
    EXPECT_EQ(::stat(Native(gbkName).c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  bool FileSystemKeepsMarks() const {
    const std::string probe = nativeDir_ + "/probe";
    std::ofstream(probe).put('x');
    const bool kept = ::setxattr(probe.c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
    std::filesystem::remove(probe);
    return kept;
  }

  std::string nativeDir_;
  std::string dir_;
};

TEST_F(LinuxFilesTest, GbkNamesAreUtf8OnDiskAndListedBackInGbk) {
  const std::string name = "应收费车牌信息.txt";
  ASSERT_TRUE(WriteWholeFile(Path(name), "x"));
  struct stat st {};
  EXPECT_EQ(::stat((nativeDir_ + "/" + reinterpret_cast<const char*>(u8"应收费车牌信息.txt")).c_str(), &st), 0);
  ASSERT_EQ(::mkdir((nativeDir_ + "/sub").c_str(), 0755), 0);

  auto entries = ListDirectory(dir_);
  ASSERT_TRUE(entries);
  std::sort(entries->begin(), entries->end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "sub");
  EXPECT_TRUE((*entries)[0].isDirectory);
  EXPECT_EQ((*entries)[1].name, name);
  EXPECT_FALSE((*entries)[1].isDirectory);
  EXPECT_FALSE(ListDirectory(Path("missing")));
  EXPECT_EQ(ReadWholeFile(Path(name)), "x");
  EXPECT_FALSE(ReadWholeFile(Path("missing")));
}

TEST_F(LinuxFilesTest, AttributeMarksRoundTrip) {
  const bool marksKept = FileSystemKeepsMarks();
  const std::string path = Path("rez.ini");
  ASSERT_TRUE(WriteWholeFile(path, "[配置]\r\n"));
  EXPECT_EQ(GetFileAttributeBits(path), 0u);
  for (unsigned bits : {2u, 34u, 3u, 32u, 35u, 1u, 0u}) {
    ASSERT_TRUE(SetFileAttributeBits(path, bits)) << bits;
    const unsigned expected = marksKept ? bits : (bits & kAttributeReadOnly);
    EXPECT_EQ(GetFileAttributeBits(path), expected) << bits;
    // Read-only is the absence of every write permission bit; clearing it lets the owner write.
    EXPECT_EQ((Mode("rez.ini") & 0222) == 0, (bits & kAttributeReadOnly) != 0) << bits;
  }
  if (marksKept) {
    ASSERT_TRUE(SetFileAttributeBits(path, 34));
    char value[16] = {};
    ASSERT_EQ(::getxattr(Native("rez.ini").c_str(), "user.DOSATTRIB", value, sizeof value), 4);
    EXPECT_STREQ(value, "0x22");
  }
  EXPECT_FALSE(SetFileAttributeBits(Path("missing"), 2));
  EXPECT_FALSE(GetFileAttributeBits(Path("missing")));
}

TEST_F(LinuxFilesTest, AtomicReplaceKeepsMarksAndModeAndFailsWithoutHarm) {
  const bool marksKept = FileSystemKeepsMarks();
  const std::string path = Path("rez.ini");

  // A missing file is created, with no marks.
  ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
  EXPECT_EQ(GetFileAttributeBits(path), 0u);

  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeHidden));
  ASSERT_EQ(::chmod(Native("rez.ini").c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFileAtomically(path, "new content"));
  EXPECT_EQ(ReadWholeFile(path), "new content");
  EXPECT_EQ(GetFileAttributeBits(path), marksKept ? 2u : 0u);
  EXPECT_EQ(Mode("rez.ini"), 0640u);

  // Read-only: refused even for root, who could write anyway.
  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeReadOnly | kAttributeHidden));
  EXPECT_FALSE(ReplaceFileAtomically(path, "lost"));
  EXPECT_FALSE(WriteWholeFile(path, "lost"));
  EXPECT_EQ(ReadWholeFile(path), "new content");

  // A directory in the way, or a missing directory: nothing written anywhere.
  ASSERT_EQ(::mkdir(Native("dir").c_str(), 0755), 0);
  EXPECT_FALSE(ReplaceFileAtomically(Path("dir"), "x"));
  EXPECT_FALSE(ReplaceFileAtomically(Path("nowhere/rez.ini"), "x"));

  // No temporary file is left behind by either outcome.
  auto entries = ListDirectory(dir_);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 2u);
}

// Runs `action` in a child process for whom a folder's permission bits count, and answers its
// result. Root passes every permission check, so a root child takes the identity of nobody
// first; a folder of mode 0555 then really refuses new files, as it does for an operator.
bool AsUnprivileged(const std::function<bool()>& action) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    ::_exit(action() ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not drop root";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LinuxFilesTest, ReplaceWritesInPlaceWhereTheFolderTakesNoNewFiles) {
  const bool marksKept = FileSystemKeepsMarks();
  ASSERT_EQ(::chmod(nativeDir_.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Native("locked").c_str(), 0755), 0);
  const std::string path = Path("locked/rez.ini");
  ASSERT_TRUE(WriteWholeFile(path, "[配置]\r\n窗口热键=否\r\n网络类型=内网\r\n"));
  ASSERT_TRUE(SetFileAttributeBits(path, kAttributeHidden));
  ASSERT_EQ(::chmod(Native("locked/rez.ini").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(Native("locked").c_str(), 0555), 0);

  // The folder really refuses new files to the child.
  EXPECT_FALSE(AsUnprivileged([&] { return WriteWholeFile(Path("locked/new"), "x"); }));

  // Longer than before, then shorter: nothing of the earlier content is left behind.
  for (const std::string content : {"[配置]\r\n窗口热键=是\r\n网络类型=外网\r\n窗口置顶=是\r\n", "[配置]\r\n"}) {
    EXPECT_TRUE(AsUnprivileged([&] { return ReplaceFileAtomically(path, content); }));
    EXPECT_EQ(ReadWholeFile(path), content);
  }
  EXPECT_EQ(GetFileAttributeBits(path), marksKept ? 2u : 0u);
  EXPECT_EQ(Mode("locked/rez.ini"), 0666u);
  // A disk that fills part-way through puts the old content back.
  EXPECT_FALSE(AsUnprivileged([&] {
    seams::SetWriteFault({.nth = 1, .bytesThrough = 12, .error = ENOSPC});
    return ReplaceFileAtomically(path, "[配置]\r\n窗口热键=是\r\n");
  }));
  EXPECT_EQ(ReadWholeFile(path), "[配置]\r\n");
  // A file that is not there cannot be made in such a folder.
  EXPECT_FALSE(AsUnprivileged([&] { return ReplaceFileAtomically(Path("locked/other.ini"), "x"); }));
  auto entries = ListDirectory(Path("locked"));
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 1u);
  ASSERT_EQ(::chmod(Native("locked").c_str(), 0755), 0);
}

TEST_F(LinuxFilesTest, ReplaceWritesThroughLinksAndKeepsThem) {
  const bool marksKept = FileSystemKeepsMarks();
  // rez.ini -> elsewhere/hop -> real.ini (relative links, each from its own folder).
  ASSERT_EQ(::mkdir(Native("elsewhere").c_str(), 0755), 0);
  ASSERT_TRUE(WriteWholeFile(Path("elsewhere/real.ini"), "old"));
  ASSERT_TRUE(SetFileAttributeBits(Path("elsewhere/real.ini"), kAttributeHidden));
  ASSERT_EQ(::chmod(Native("elsewhere/real.ini").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real.ini", Native("elsewhere/hop").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere/hop", Native("rez.ini").c_str()), 0);

  ASSERT_TRUE(ReplaceFileAtomically(Path("rez.ini"), "new"));
  ASSERT_TRUE(std::filesystem::is_symlink(Native("rez.ini")));
  EXPECT_EQ(std::filesystem::read_symlink(Native("rez.ini")), "elsewhere/hop");
  EXPECT_EQ(std::filesystem::read_symlink(Native("elsewhere/hop")), "real.ini");
  EXPECT_EQ(ReadWholeFile(Path("elsewhere/real.ini")), "new");
  EXPECT_EQ(GetFileAttributeBits(Path("elsewhere/real.ini")), marksKept ? 2u : 0u);
  EXPECT_EQ(Mode("elsewhere/real.ini"), 0640u);

  // A link to a file not made yet (absolute this time): the file is made where it points.
  ASSERT_EQ(::symlink(Native("elsewhere/later.ini").c_str(), Native("dangling.ini").c_str()), 0);
  ASSERT_TRUE(ReplaceFileAtomically(Path("dangling.ini"), "made"));
  EXPECT_TRUE(std::filesystem::is_symlink(Native("dangling.ini")));
  EXPECT_EQ(ReadWholeFile(Path("elsewhere/later.ini")), "made");

  // A loop of links names no file.
  ASSERT_EQ(::symlink("b.ini", Native("a.ini").c_str()), 0);
  ASSERT_EQ(::symlink("a.ini", Native("b.ini").c_str()), 0);
  EXPECT_FALSE(ReplaceFileAtomically(Path("a.ini"), "x"));

  // No temporary file is left behind anywhere.
  EXPECT_EQ(ListDirectory(dir_)->size(), 5u);  // elsewhere, rez.ini, dangling.ini, a.ini, b.ini
  EXPECT_EQ(ListDirectory(Path("elsewhere"))->size(), 3u);
}

TEST_F(LinuxFilesTest, CreateWithContentMakesNewFilesWhole) {
  const std::string path = Path("应收费车牌信息.txt");
  ASSERT_TRUE(CreateFileWithContent(path, "header\r\n"));
  EXPECT_EQ(ReadWholeFile(path), "header\r\n");
  EXPECT_EQ(GetFileAttributeBits(path), 0u);
  // Never over something already there: a file, a directory, a link.
  EXPECT_FALSE(CreateFileWithContent(path, "other\r\n"));
  EXPECT_EQ(ReadWholeFile(path), "header\r\n");
  ASSERT_EQ(::mkdir(Native("dir").c_str(), 0755), 0);
  EXPECT_FALSE(CreateFileWithContent(Path("dir"), "x"));
  ASSERT_EQ(::symlink("gone", Native("link").c_str()), 0);
  EXPECT_FALSE(CreateFileWithContent(Path("link"), "x"));
  EXPECT_FALSE(CreateFileWithContent(Path("nowhere/x.txt"), "x"));
  EXPECT_EQ(ListDirectory(dir_)->size(), 3u);
}

// On FAT or exFAT (a USB stick) no file has two names, and without /proc an unnamed file cannot
// be given one: a new record file is still made whole under its name, never over another, and
// nothing is left beside it.
TEST_F(LinuxFilesTest, CreateWithContentWorksWhereLinksOrProcAreMissing) {
  struct Case {
    const char* what;
    seams::NamingRefusals refusals;
  } cases[] = {
      {"no /proc", {.proc = true}},
      {"no hard links (FAT, exFAT)", {.links = true}},
      {"no hard links and no rename that never replaces", {.links = true, .noReplaceRename = true}},
      {"none of them", {.links = true, .proc = true, .noReplaceRename = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(nativeDir_);
    std::filesystem::create_directory(nativeDir_);
    seams::SetNamingRefusals(c.refusals);
    const std::string path = Path("应收费车牌信息.txt");
    EXPECT_TRUE(CreateFileWithContent(path, "header\r\n"));
    EXPECT_EQ(ReadWholeFile(path), "header\r\n");
    EXPECT_FALSE(CreateFileWithContent(path, "other\r\n"));
    EXPECT_EQ(ReadWholeFile(path), "header\r\n");
    // A disk that fills on the way leaves no file at all.
    seams::SetWriteFault({.nth = 1, .bytesThrough = 3, .error = ENOSPC});
    EXPECT_FALSE(CreateFileWithContent(Path("无入场记录车牌信息.txt"), "header\r\n"));
    seams::ClearWriteFault();
    EXPECT_FALSE(FileExists(Path("无入场记录车牌信息.txt")));
    const auto names = ListDirectory(dir_);
    ASSERT_TRUE(names.has_value());
    ASSERT_EQ(names->size(), 1u) << "no temporary is left";
    EXPECT_EQ((*names)[0].name, "应收费车牌信息.txt");
    seams::SetNamingRefusals({});
  }
}

// Two creators of the same new file where only the locked rename is left: one of them makes it,
// whole; the other is refused, and leaves nothing.
TEST_F(LinuxFilesTest, CreateWithContentUnderTheFolderLockNeverReplaces) {
  seams::SetNamingRefusals({.links = true, .proc = true, .noReplaceRename = true});
  const std::string path = Path("应收费车牌信息.txt");
  for (int round = 0; round < 20; ++round) {
    std::filesystem::remove(Native("应收费车牌信息.txt"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::_Exit(CreateFileWithContent(path, "child\r\n") ? 1 : 0);
    const bool mine = CreateFileWithContent(path, "parent\r\n");
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool theirs = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    EXPECT_NE(mine, theirs) << "exactly one creator makes the file";
    EXPECT_EQ(ReadWholeFile(path), mine ? "parent\r\n" : "child\r\n");
    EXPECT_EQ(ListDirectory(dir_)->size(), 1u);
  }
  seams::SetNamingRefusals({});
}

TEST_F(LinuxFilesTest, OnlyARegularFileWithinTheCapIsRead) {
  // A FIFO with no writer: opening it for reading would wait for good, so this test would hang
  // were it opened.
  ASSERT_EQ(::mkfifo(Native("login_button.bmp").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(Native("folder.bmp").c_str(), 0755), 0);
  ASSERT_TRUE(WriteWholeFile(Path("site.ini"), std::string(100, 'x')));
  ASSERT_EQ(::symlink(Native("site.ini").c_str(), Native("link.ini").c_str()), 0);
  ASSERT_EQ(::symlink(Native("login_button.bmp").c_str(), Native("link.bmp").c_str()), 0);
  const struct {
    std::string path;
    std::uint64_t cap;
    CappedReadOutcome outcome;
    std::uint64_t size;
  } cases[] = {
      {Path("login_button.bmp"), 100, CappedReadOutcome::kNotRegular, 0},
      {Path("link.bmp"), 100, CappedReadOutcome::kNotRegular, 0},  // a link to a FIFO
      {Path("folder.bmp"), 100, CappedReadOutcome::kNotRegular, 0},
      {"/dev/zero", 100, CappedReadOutcome::kNotRegular, 0},  // a device that never ends
      {Path("missing.ini"), 100, CappedReadOutcome::kMissing, 0},
      {Path("site.ini"), 99, CappedReadOutcome::kTooLarge, 100},
      {Path("site.ini"), 100, CappedReadOutcome::kRead, 100},
      {Path("link.ini"), 100, CappedReadOutcome::kRead, 100},  // a link to a regular file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " cap " + std::to_string(c.cap));
    const CappedRead read = ReadRegularFile(c.path, c.cap);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.size, c.size);
    EXPECT_EQ(read.bytes, c.outcome == CappedReadOutcome::kRead ? std::string(100, 'x') : "");
  }
}

TEST_F(LinuxFilesTest, SharedHandlesNeverCreateAndAppendAtTheEnd) {
  const std::string path = Path("无入场记录车牌信息.txt");
  SharedFile missing = OpenSharedExisting(path);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(FileExists(path));

  ASSERT_TRUE(WriteWholeFile(path, "header\r\n"));
  SharedFile file = OpenSharedExisting(path);
  ASSERT_TRUE(file);
  std::string text;
  ASSERT_TRUE(ReadAllShared(file, text));
  EXPECT_EQ(text, "header\r\n");
  // Another program appends meanwhile; our line still goes after it, overwriting nothing.
  std::ofstream(Native("无入场记录车牌信息.txt"), std::ios::app) << "theirs\r\n";
  ASSERT_TRUE(AppendLineShared(file, "ours"));
  CloseShared(file);
  EXPECT_FALSE(file);
  CloseShared(file);  // closing an empty handle does nothing
  EXPECT_EQ(ReadWholeFile(path), "header\r\ntheirs\r\nours\r\n");

  // Read-only files are not opened for writing, and not deleted until the mark is cleared.
  ASSERT_TRUE(SetFileAttributeBits(path, 3));
  EXPECT_FALSE(OpenSharedExisting(path));
  EXPECT_FALSE(DeleteFileAt(path));
  ASSERT_TRUE(SetFileAttributeBits(path, 34));
  EXPECT_TRUE(DeleteFileAt(path));
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(DeleteFileAt(path));
}

TEST_F(LinuxFilesTest, EnsureDirectoryMakesAFolderOrFindsOneButNeverTakesAFilesName) {
  EXPECT_TRUE(EnsureDirectory(Path("图片")));
  EXPECT_TRUE(std::filesystem::is_directory(Native("图片")));
  ASSERT_TRUE(WriteWholeFile(Path("图片/a.bmp"), "x"));
  EXPECT_TRUE(EnsureDirectory(Path("图片"))) << "there already";
  EXPECT_EQ(ReadWholeFile(Path("图片/a.bmp")), "x");
  ASSERT_TRUE(WriteWholeFile(Path("pictures"), "not a folder"));
  EXPECT_FALSE(EnsureDirectory(Path("pictures")));
  EXPECT_FALSE(EnsureDirectory(Path("missing/pictures"))) << "the parent must exist";
}

TEST(LinuxDirectories, RunAndTemporaryDirectories) {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(RunDirectory(), Utf8ToGbk(exe.parent_path().string()));
  EXPECT_EQ(ExecutableFileName(), Utf8ToGbk(exe.filename().string()));
  EXPECT_EQ(JoinPath("/a/b", "rez.ini"), "/a/b/rez.ini");

  const char* saved = std::getenv("TMPDIR");
  const std::string restore = saved ? saved : "";
  ::setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(TemporaryDirectory(), "/var/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TemporaryDirectory(), "/tmp");
  if (saved) ::setenv("TMPDIR", restore.c_str(), 1);
}

}  // namespace
}  // namespace platform
