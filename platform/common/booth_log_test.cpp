// exitwatch.log on the sim's files: the line format, and the rotation that keeps two files.
#include "platform/booth_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_reset.h"

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

const std::string kLog = std::string(sim::kRunDirectory) + "/exitwatch.log";
const std::string kOlderLog = std::string(sim::kRunDirectory) + "/exitwatch.log.1";

std::string Bytes(const std::string& path) {
  const auto file = sim::PeekFile(path);
  return file ? file->bytes : "(none)";
}

class BoothLog : public ::testing::Test {
 protected:
  void SetUp() override { sim::ResetAll(); }  // 8 March 2024 14:05:09
  void TearDown() override { EXPECT_EQ(sim::OpenSharedFileCount(), 0u); }
};

TEST_F(BoothLog, OneUtf8LinePerEventWithItsTime) {
  EXPECT_TRUE(platform::WriteBoothLogGbk("switch-failed 窗口热键：设置不能保存"));
  EXPECT_TRUE(platform::WriteBoothLog(U8(u8"notice {\"title\":\"发现不开闸事件！\"}")));
  // Line breaks of any kind inside one event keep it on one line.
  EXPECT_TRUE(platform::WriteBoothLogGbk("error 第一行\r\n第二行\n第三行\r第四行"));
  EXPECT_EQ(Bytes(kLog), U8(u8"2024-03-08 14:05:09 switch-failed 窗口热键：设置不能保存\r\n"
                            u8"2024-03-08 14:05:09 notice {\"title\":\"发现不开闸事件！\"}\r\n"
                            u8"2024-03-08 14:05:09 error 第一行 / 第二行 / 第三行 / 第四行\r\n"));
}

TEST_F(BoothLog, AFullFileBecomesTheOlderOneAndTwoFilesAreKept) {
  const std::string stamp = "2024-03-08 14:05:09 ";
  const std::string line = "relogin done";
  const std::uint64_t lineBytes = stamp.size() + line.size() + 2;
  // A file with exactly room for one more line takes it.
  const std::string nearlyFull = std::string(platform::kBoothLogLimit - lineBytes - 2, 'a') + "\r\n";
  sim::PutFile(kLog, nearlyFull);
  ASSERT_TRUE(platform::WriteBoothLog(line));
  EXPECT_EQ(Bytes(kLog).size(), platform::kBoothLogLimit);
  EXPECT_EQ(Bytes(kOlderLog), "(none)");
  // One byte more does not fit: the full file becomes exitwatch.log.1, the line starts a new one.
  ASSERT_TRUE(platform::WriteBoothLog(line));
  EXPECT_EQ(Bytes(kOlderLog), nearlyFull + stamp + line + "\r\n");
  EXPECT_EQ(Bytes(kLog), stamp + line + "\r\n");
  // The next rotation replaces the older file: never more than two.
  const std::string secondFill = std::string(platform::kBoothLogLimit - 12, 'b') + "\r\n";
  sim::PutFile(kLog, secondFill);
  ASSERT_TRUE(platform::WriteBoothLog(line));
  EXPECT_EQ(Bytes(kOlderLog), secondFill);
  EXPECT_EQ(Bytes(kLog), stamp + line + "\r\n");
  int logFiles = 0;
  for (const std::string& path : sim::ListFiles()) logFiles += path.find("exitwatch.log") != std::string::npos;
  EXPECT_EQ(logFiles, 2);
}

TEST_F(BoothLog, AFileThatCannotBeWrittenOrRotatedLosesNoLineItCouldKeep) {
  // The run directory takes no new file: no log to start, and nothing breaks.
  sim::RefuseNewFiles(sim::kRunDirectory);
  EXPECT_FALSE(platform::WriteBoothLog("start"));
  EXPECT_EQ(Bytes(kLog), "(none)");
  // A full log whose older file cannot be made keeps growing rather than drop the line.
  const std::string full(platform::kBoothLogLimit, 'a');
  sim::PutFile(kLog, full);
  EXPECT_TRUE(platform::WriteBoothLog("login"));
  EXPECT_EQ(Bytes(kLog), full + "\r\n2024-03-08 14:05:09 login\r\n");
  EXPECT_EQ(Bytes(kOlderLog), "(none)");
  // A log whose writes fail (a full disk) reports it.
  sim::RefuseNewFiles(sim::kRunDirectory, false);
  sim::PutFile(kLog, "");
  sim::FailWrites(kLog);
  EXPECT_FALSE(platform::WriteBoothLog("error"));
}

}  // namespace
