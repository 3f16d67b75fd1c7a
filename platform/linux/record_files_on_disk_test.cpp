// The record files on a real disk through the Linux file operations: a disk that fails or fills
// at any write, a writer killed at random moments, and two writers at once. Every line stays
// whole, every line reported as written is there, and a line not written is reported so.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/linux/linux_files_seams.h"
#include "platform/text_encoding.h"
#include "records/record_files.h"

namespace records {
namespace {

// Plates of the form 粤K and seven digits, numbered so that each sighting has a plate of its own.
std::string Plate(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07d", number);
  return std::string("粤K") + digits;
}

SightingOutcome RecordNumbered(RecordFile file, int number) {
  const std::string plate = Plate(number);
  return RecordSighting(file, file == RecordFile::kFeeDue ? Sighting{plate, "应收:5元", "南门出口"}
                                                          : Sighting{plate, "", "东区出口"});
}

bool Written(const SightingOutcome& outcome) {
  return outcome.kind == SightingOutcome::kFirstSighting || outcome.kind == SightingOutcome::kRepeatSighting;
}

// A line with every ASCII digit made '0', so that one form stands for every date, time and plate
// number (no GBK trail byte is an ASCII digit).
std::string Shape(std::string_view line) {
  std::string shape(line);
  for (char& c : shape) {
    if (c >= '0' && c <= '9') c = '0';
  }
  return shape;
}

// The forms of the lines these tests write: the day separator and a first sighting.
std::vector<std::string> FormsOf(RecordFile file) {
  if (file == RecordFile::kFeeDue) {
    return {"===================0000年00月00日=====================",
            "粤K0000000发现时间：0000年00月00日 00时00分00秒应收:0元 南门出口"};
  }
  return {"==============0000年00月00日================",
          "粤K0000000发现时间：0000年00月00日 00时00分00秒 东区出口"};
}

bool IsWholeLineOf(RecordFile file, std::string_view line) {
  const std::vector<std::string> forms = FormsOf(file);
  return std::find(forms.begin(), forms.end(), Shape(line)) != forms.end();
}

// The start of a line of the file's forms without the rest, what a writer killed in the middle
// of a write leaves: at the end of the file (`last`) it may lack no more than its line end, or
// the "\n" of it; inside the file, where the next line's writer ended it, it lacks more.
bool IsPartLineOf(RecordFile file, std::string_view line, bool last) {
  const std::string shape = Shape(line);
  for (const std::string& form : FormsOf(file)) {
    const std::string whole = last ? form + "\r\n" : form;
    if (!shape.empty() && shape.size() < whole.size() && whole.starts_with(shape)) return true;
  }
  return false;
}

struct FileCheck {
  bool whole = true;            // the header, then whole lines of the file's forms (or part-lines)
  std::string problem;          // what is not whole, when something is not
  int lines = 0;                // whole lines after the header
  bool endsInPartLine = false;  // the file ends with a part-line (where they are allowed)
  std::set<int> plates;         // the plate numbers of its whole sighting lines
};

// Checks that `bytes` is a record file of `file` made only of whole lines. Where a writer was
// killed, part-lines are allowed too: the kernel may stop a write that is killed between two
// pages of the file, which leaves the start of a line (never a line reported as written).
FileCheck CheckWholeLines(RecordFile file, const std::string& bytes, bool partLinesAllowed = false) {
  FileCheck check;
  const std::string header = RecordFileHeader(file);
  if (!bytes.starts_with(header)) {
    check.whole = false;
    check.problem = "the header is not whole: " + bytes.substr(0, header.size());
    return check;
  }
  for (size_t start = header.size(); start < bytes.size();) {
    const size_t end = bytes.find("\r\n", start);
    const bool last = end == std::string::npos;
    const std::string_view line = std::string_view(bytes).substr(start, last ? std::string::npos : end - start);
    if (partLinesAllowed && IsPartLineOf(file, line, last)) {
      if (last) {
        check.endsInPartLine = true;
        break;
      }
      start = end + 2;
      continue;
    }
    if (last || !IsWholeLineOf(file, line)) {
      check.whole = false;
      check.problem = "line " + std::to_string(check.lines + 1) + " is not whole: " + std::string(line);
      return check;
    }
    ++check.lines;
    if (line.starts_with("粤K")) check.plates.insert(std::atoi(std::string(line.substr(3, 7)).c_str()));
    start = end + 2;
  }
  return check;
}

class RecordFilesOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/exitwatch-records-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    nativeDir_ = pattern;
    UseRunDirectory(nativeDir_);
  }
  void TearDown() override {
    platform::seams::ClearWriteFault();
    platform::seams::SetRunDirectory("");
    if (!mountPoint_.empty()) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    std::filesystem::remove_all(nativeDir_);
  }

  static void UseRunDirectory(const std::string& native) {
    platform::seams::SetRunDirectory(platform::Utf8ToGbk(native));
  }
  static std::optional<std::string> Bytes(RecordFile file) { return platform::ReadWholeFile(RecordFilePath(file)); }
  static void DeleteRecordFiles() {
    for (RecordFile file : {RecordFile::kFeeDue, RecordFile::kNoEntry}) {
      std::filesystem::remove(platform::GbkToUtf8(RecordFilePath(file)));
    }
  }

  // A tmpfs of `bytes` on a new folder, mounted in a mount namespace of this process's own so
  // that nothing outside sees it and it goes with the process. Empty when this process may not
  // mount one (it is not root).
  std::string MountTinyDisk(size_t bytes) {
    static const bool privateMounts =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!privateMounts) return {};
    const std::string point = nativeDir_ + "/tiny";
    std::filesystem::create_directory(point);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return {};
    mountPoint_ = point;
    return point;
  }

  std::string nativeDir_;
  std::string mountPoint_;
};

// Fills a file system to the last byte with the file `filler`; deleting it gives the space back.
void FillDisk(const std::string& filler) {
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial write may have left a few bytes of a block free.
  while (::write(fd, "f", 1) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
}

// The ways a write can fail: nothing written and an error, or cut short after some bytes (a disk
// that fills in the middle of it), the rest of it and every later write failing.
struct WriteFailure {
  size_t bytesThrough;
  int error;
};

TEST_F(RecordFilesOnDiskTest, IoErrorOrFullDiskAtAnyWriteLeavesWholeLinesAndSaysSo) {
  // One day's first events in both files: 7 writes when nothing fails (two headers, two
  // separators, three sightings).
  struct Step {
    RecordFile file;
    enum { kPrepare, kSeparator, kSighting } action;
  };
  const Step steps[] = {
      {RecordFile::kFeeDue, Step::kPrepare},   {RecordFile::kFeeDue, Step::kSeparator},
      {RecordFile::kFeeDue, Step::kSighting},  {RecordFile::kNoEntry, Step::kPrepare},
      {RecordFile::kNoEntry, Step::kSeparator}, {RecordFile::kNoEntry, Step::kSighting},
      {RecordFile::kFeeDue, Step::kSighting},
  };
  // Nothing written; cut after 1 or 2 bytes or inside a line; cut one or two bytes before the
  // end of a line (separators are 56 and 46 bytes, sightings 66 and 58, line end included).
  const WriteFailure failures[] = {
      {0, EIO},     {0, ENOSPC}, {1, ENOSPC},  {2, EIO},     {20, ENOSPC}, {44, ENOSPC}, {45, EIO},
      {54, ENOSPC}, {55, EIO},   {56, ENOSPC}, {57, ENOSPC}, {64, EIO},    {65, ENOSPC},
  };
  int cases = 0;
  int plate = 0;
  for (int nth = 1; nth <= 7; ++nth) {
    for (const WriteFailure& failure : failures) {
      const std::string name = "write " + std::to_string(nth) + " cut after " + std::to_string(failure.bytesThrough) +
                               " bytes, " + std::strerror(failure.error);
      DeleteRecordFiles();
      std::set<int> reported[2];
      platform::seams::SetWriteFault({nth, failure.bytesThrough, failure.error});
      for (const Step& step : steps) {
        const std::optional<std::string> before = Bytes(step.file);
        bool saysWritten = false;
        switch (step.action) {
          case Step::kPrepare:
            PrepareRecordFile(step.file);
            saysWritten = !before && Bytes(step.file).has_value();
            break;
          case Step::kSeparator:
            saysWritten = EnsureDaySeparator(step.file) == AppendResult::kAppended;
            break;
          case Step::kSighting:
            ++plate;
            saysWritten = Written(RecordNumbered(step.file, plate));
            if (saysWritten) reported[static_cast<int>(step.file)].insert(plate);
            break;
        }
        const std::optional<std::string> after = Bytes(step.file);
        if (!before) {
          // A file is made with its whole header or not at all.
          EXPECT_TRUE(!after || *after == RecordFileHeader(step.file)) << name;
        } else if (saysWritten) {
          ASSERT_TRUE(after && after->starts_with(*before)) << name;
          EXPECT_EQ(CheckWholeLines(step.file, *after).lines, CheckWholeLines(step.file, *before).lines + 1) << name;
        } else {
          EXPECT_EQ(after, before) << name;  // nothing written, as reported
        }
      }

      // Space back, errors gone: the next sighting of each file is written whole.
      platform::seams::ClearWriteFault();
      for (RecordFile file : {RecordFile::kFeeDue, RecordFile::kNoEntry}) {
        PrepareRecordFile(file);
        ++plate;
        EXPECT_EQ(RecordNumbered(file, plate).kind, SightingOutcome::kFirstSighting) << name;
        reported[static_cast<int>(file)].insert(plate);
        const FileCheck check = CheckWholeLines(file, Bytes(file).value_or(""));
        EXPECT_TRUE(check.whole) << name << ": " << check.problem;
        EXPECT_EQ(check.plates, reported[static_cast<int>(file)]) << name;
      }
      ++cases;
    }
  }
  std::printf("I/O-error and full-disk cases at each write: %d\n", cases);
}

TEST_F(RecordFilesOnDiskTest, RealFullDiskTakesBackWhatItCutAndWritesWholeOnceThereIsSpace) {
  const std::string disk = MountTinyDisk(16 * 4096);
  if (disk.empty()) GTEST_SKIP() << "mounting a tmpfs needs root";
  UseRunDirectory(disk);
  const std::string filler = nativeDir_ + "/tiny/filler";
  const RecordFile file = RecordFile::kFeeDue;

  // No room for even the header: no file, no line, and the sighting says it was not written.
  FillDisk(filler);
  PrepareRecordFile(file);
  EXPECT_FALSE(Bytes(file));
  EXPECT_EQ(EnsureDaySeparator(file), AppendResult::kFailed);
  EXPECT_EQ(RecordNumbered(file, 1).kind, SightingOutcome::kNotWritten);
  std::filesystem::remove(filler);
  PrepareRecordFile(file);
  EXPECT_EQ(Bytes(file), RecordFileHeader(file));

  // The file ends `room` bytes before the end of its last block and no other block is free, so
  // the disk takes only `room` bytes of the 66 of the next line (none when room is 0).
  int cases = 0;
  for (const int room : {0, 1, 2, 10, 33, 56, 64, 65}) {
    const std::string name = "room for " + std::to_string(room) + " bytes";
    const size_t size = 2 * 4096 - room;
    std::string prefill = RecordFileHeader(file);
    while (size - prefill.size() > 102) prefill += std::string(98, 'x') + "\r\n";
    prefill += std::string(size - prefill.size() - 2, 'x') + "\r\n";
    std::filesystem::remove(filler);
    ASSERT_TRUE(platform::WriteWholeFile(RecordFilePath(file), prefill)) << name;
    FillDisk(filler);

    EXPECT_EQ(RecordNumbered(file, 100 + room).kind, SightingOutcome::kNotWritten) << name;
    EXPECT_EQ(Bytes(file), prefill) << name;

    std::filesystem::remove(filler);
    EXPECT_EQ(RecordNumbered(file, 200 + room).kind, SightingOutcome::kFirstSighting) << name;
    const std::string after = Bytes(file).value_or("");
    ASSERT_TRUE(after.starts_with(prefill)) << name;
    EXPECT_TRUE(IsWholeLineOf(file, after.substr(prefill.size(), after.size() - prefill.size() - 2)) &&
                after.ends_with("\r\n"))
        << name << ": " << after.substr(prefill.size());
    ++cases;
  }
  std::printf("full-disk cases on a real tmpfs: %d (plus the header on an empty disk)\n", cases);
}

// The writer of the kill test, in a child process: writes sightings of plates first, first + 1,
// ... to both files as the monitor does, and tells the parent each one written, until it dies.
[[noreturn]] void WriteSightingsUntilKilled(int reportFd, int first) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int number = first; number < first + 10000; ++number) {
    for (RecordFile file : {RecordFile::kFeeDue, RecordFile::kNoEntry}) {
      PrepareRecordFile(file);
      EnsureDaySeparator(file);
      if (Written(RecordNumbered(file, number))) {
        const std::string report = (file == RecordFile::kFeeDue ? "F" : "N") + std::to_string(number) + "\n";
        if (::write(reportFd, report.data(), report.size()) < 0) ::_exit(1);
      }
    }
  }
  ::_exit(0);
}

// Both files' lines after writers were killed, and the sightings reported written so far.
struct KillTally {
  std::set<int> reported[2];
  long linesChecked = 0;
  long linesLost = 0;
  long partLinesLeft = 0;    // kills that left the start of a line at the end of a file
  int writersWithLines = 0;  // writers killed after they had reported a line
};

// Starts a writer from plate `first` and lets it die: killed by this process `delayUs` after
// it starts (after its first reported line when `afterFirstLine`), or by the `crash` set in it.
// What it reported goes into the tally.
void RunWriterUntilKilled(int first, const std::optional<platform::seams::WriteFault>& crash, bool afterFirstLine,
                          int delayUs, KillTally& tally) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    if (crash) platform::seams::SetWriteFault(*crash);
    WriteSightingsUntilKilled(pipeFds[1], first);
  }
  ::close(pipeFds[1]);
  if (!crash) {
    pollfd firstLine{pipeFds[0], POLLIN, 0};
    if (afterFirstLine) ::poll(&firstLine, 1, 2000);
    ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended before it was killed";

  // A report cut off by the kill does not count.
  std::string reports;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    reports.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  tally.writersWithLines += reports.find('\n') != std::string::npos ? 1 : 0;
  for (size_t start = 0, end; (end = reports.find('\n', start)) != std::string::npos; start = end + 1) {
    tally.reported[reports[start] == 'F' ? 0 : 1].insert(std::atoi(reports.c_str() + start + 1));
  }
}

// Both files hold their whole header, whole lines (or part-lines a kill left) and every line
// reported as written.
void CheckAfterKill(KillTally& tally, const std::string& where) {
  for (RecordFile file : {RecordFile::kFeeDue, RecordFile::kNoEntry}) {
    const std::optional<std::string> bytes = platform::ReadWholeFile(RecordFilePath(file));
    const std::set<int>& wanted = tally.reported[static_cast<int>(file)];
    if (!bytes) {
      ASSERT_TRUE(wanted.empty()) << where << ": a file with reported lines is gone";
      continue;
    }
    const FileCheck check = CheckWholeLines(file, *bytes, true);
    ASSERT_TRUE(check.whole) << where << ": " << check.problem;
    tally.linesChecked += check.lines;
    tally.partLinesLeft += check.endsInPartLine ? 1 : 0;
    for (int number : wanted) tally.linesLost += check.plates.count(number) ? 0 : 1;
  }
  ASSERT_EQ(tally.linesLost, 0) << where;
}

TEST_F(RecordFilesOnDiskTest, KilledWriterLeavesWholeLinesAndLosesNothingReported) {
  int nextPlate = 1;
  KillTally tally;

  // Killed at a chosen write on fresh files (1 and 4 make the files, 2 and 5 write the day's
  // separators, the others sightings), before it writes or part-way through; then this process
  // records the next sighting of each file, which must come out whole.
  int crashes = 0;
  long crashPartLines = 0;
  int crashWritersWithLines = 0;
  int parentPlate = 9000000;
  for (int nth = 1; nth <= 8; ++nth) {
    for (const size_t bytesThrough : {0u, 1u, 20u, 45u, 65u}) {
      const std::string where =
          "killed at write " + std::to_string(nth) + " after " + std::to_string(bytesThrough) + " bytes";
      DeleteRecordFiles();
      tally.reported[0].clear();
      tally.reported[1].clear();
      const platform::seams::WriteFault crash{nth, bytesThrough, EIO, true};
      ASSERT_NO_FATAL_FAILURE(RunWriterUntilKilled(nextPlate, crash, false, 0, tally));
      nextPlate += 10000;
      ++crashes;
      ASSERT_NO_FATAL_FAILURE(CheckAfterKill(tally, where));
      crashPartLines = tally.partLinesLeft;
      crashWritersWithLines = tally.writersWithLines;
      for (RecordFile file : {RecordFile::kFeeDue, RecordFile::kNoEntry}) {
        PrepareRecordFile(file);
        EnsureDaySeparator(file);
        ASSERT_EQ(RecordNumbered(file, ++parentPlate).kind, SightingOutcome::kFirstSighting) << where;
        tally.reported[static_cast<int>(file)].insert(parentPlate);
      }
      ASSERT_NO_FATAL_FAILURE(CheckAfterKill(tally, where + ", then one sighting each"));
    }
  }

  // Killed at random moments; most rounds wait for the writer's first line, so that the kill
  // lands while it writes rather than while it starts.
  constexpr int kKills = 500;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayUs(0, 2000);
  for (int round = 0; round < kKills; ++round) {
    // Now and then the files go, as the clearing command removes them, so that kills also land
    // while a file is being made.
    if (round % 50 == 0) {
      DeleteRecordFiles();
      tally.reported[0].clear();
      tally.reported[1].clear();
    }
    ASSERT_NO_FATAL_FAILURE(RunWriterUntilKilled(nextPlate, std::nullopt, round % 5 != 0, delayUs(random), tally));
    nextPlate += 10000;
    ASSERT_NO_FATAL_FAILURE(CheckAfterKill(tally, "round " + std::to_string(round)));
  }
  std::printf("kills: %d at chosen writes (%ld left a part-line, each followed by whole lines) + %d at random "
              "moments (%d after the writer had reported lines, %ld left a part-line); lines checked after "
              "the kills: %ld, lines lost: %ld\n",
              crashes, crashPartLines, kKills, tally.writersWithLines - crashWritersWithLines,
              tally.partLinesLeft - crashPartLines, tally.linesChecked, tally.linesLost);
}

TEST_F(RecordFilesOnDiskTest, TwoWritersAtOnceNeverMixInsideALine) {
  constexpr int kLinesEach = 2000;
  const RecordFile file = RecordFile::kNoEntry;
  PrepareRecordFile(file);
  int start[2];
  ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
  pid_t writers[2];
  for (int writer = 0; writer < 2; ++writer) {
    writers[writer] = ::fork();
    ASSERT_GE(writers[writer], 0);
    if (writers[writer] == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(start[1]);
      char byte;
      [[maybe_unused]] const ssize_t go = ::read(start[0], &byte, 1);  // end of file: both go at once
      int written = 0;
      for (int i = 1; i <= kLinesEach; ++i) written += Written(RecordNumbered(file, (writer + 1) * 1000000 + i));
      ::_exit(written == kLinesEach ? 0 : 1);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer did not write every line";
  }

  const std::string bytes = Bytes(file).value_or("");
  const FileCheck check = CheckWholeLines(file, bytes);
  ASSERT_TRUE(check.whole) << check.problem;
  EXPECT_EQ(check.lines, 2 * kLinesEach);
  EXPECT_EQ(check.plates.size(), 2u * kLinesEach);
  // How often the writers took turns: lines of one following lines of the other.
  int turns = 0;
  char last = 0;
  for (size_t at = bytes.find("粤K"); at != std::string::npos; at = bytes.find("粤K", at + 1)) {
    const char writer = bytes[at + 3];
    turns += (last != 0 && writer != last) ? 1 : 0;
    last = writer;
  }
  std::printf("two writers: %d lines, all whole; they took turns %d times\n", check.lines, turns);
}

}  // namespace
}  // namespace records
