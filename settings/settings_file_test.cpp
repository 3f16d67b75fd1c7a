// rez.ini on the sim: creation with its defaults, reads, writes that keep everything else, and
// files that cannot be written.
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_files.h"

namespace settings {
namespace {

const std::string kPath = "/sim/run/rez.ini";

class SettingsFileTest : public ::testing::Test {
 protected:
  // Each test starts from an empty sim file system, so a file left by one test cannot make
  // EnsureSettingsFile skip creation in the next.
  void SetUp() override { sim::ResetFiles(); }
  static std::string Bytes() {
    auto file = sim::PeekFile(kPath);
    // An absent file reads as "<missing>", which no expected text in these tests equals.
    return file ? file->bytes : "<missing>";
  }
  // Dereferences the file without a check, so call it only once the file exists.
  static unsigned Attributes() { return sim::PeekFile(kPath)->attributes; }
};

TEST_F(SettingsFileTest, MissingFileIsCreatedHiddenWithTheTwoDefaults) {
  EXPECT_EQ(SettingsFilePath(), kPath);
  EnsureSettingsFile();
  EXPECT_EQ(Bytes(), "[配置]\r\n窗口热键=否\r\n网络类型=内网\r\n");
  // The test name says the created file is hidden; 2 is the only attribute value expected here.
  EXPECT_EQ(Attributes(), 2u);
  EXPECT_EQ(ReadSetting(kSettingWindowHotkey), "否");
  EXPECT_EQ(ReadSetting(kSettingNetworkType), "内网");
  EXPECT_EQ(ReadSetting(kSettingWindowOnTop), "");
}

TEST_F(SettingsFileTest, ExistingFileIsLeftAsItIs) {
  sim::PutFile(kPath, "[配置]\n窗口热键=是\n", 32);
  EnsureSettingsFile();
  EXPECT_EQ(Bytes(), "[配置]\n窗口热键=是\n");
  EXPECT_EQ(Attributes(), 32u);
}

TEST_F(SettingsFileTest, WritesKeepOtherKeysSectionsCommentsAndTheHiddenMark) {
  const std::string before =
      "; written by hand\r\n"
      "[配置]\r\n"
      "窗口热键=是 \r\n"
      "网络类型=内网\r\n"
      "\r\n"
      "[其他]\r\n"
      "自动监控=开启\r\n";
  sim::PutFile(kPath, before, 2);

  EXPECT_EQ(ReadSetting(kSettingWindowHotkey), "是");  // surrounding blanks removed
  EXPECT_TRUE(WriteSetting(kSettingNetworkType, "外网"));
  // An empty value still adds the key, as "窗口置顶=", after 网络类型 (the section's last key) and above
  // the blank line that ends 配置.
  EXPECT_TRUE(WriteSetting(kSettingWindowOnTop, ""));
  // 自动监控 exists only in [其他], so this adds a new line to 配置 and leaves that other section's line
  // alone.
  EXPECT_TRUE(WriteSetting(kSettingAutoMonitor, "关闭"));

  // The blank after "是" survives because only the lines that were written change.
  EXPECT_EQ(Bytes(),
            "; written by hand\r\n"
            "[配置]\r\n"
            "窗口热键=是 \r\n"
            "网络类型=外网\r\n"
            "窗口置顶=\r\n"
            "自动监控=关闭\r\n"
            "\r\n"
            "[其他]\r\n"
            "自动监控=开启\r\n");
  EXPECT_EQ(Attributes(), 2u);
  EXPECT_EQ(ReadSetting(kSettingWindowOnTop), "");
  EXPECT_EQ(ReadSetting(kSettingAutoMonitor), "关闭");
}

TEST_F(SettingsFileTest, UnwritableFileChangesNothing) {
  const std::string before = "[配置]\r\n窗口热键=否\r\n";
  struct Case {
    const char* name;
    unsigned attributes;
    bool held;
  } cases[] = {
      {"read-only", 1 | 2, false},
      {"held by another program", 2, true},
  };
  for (const Case& c : cases) {
    sim::ResetFiles();
    sim::PutFile(kPath, before, c.attributes);
    // The held case makes the file exist but fail to read, so WriteSetting returns false rather
    // than replacing it with a file holding one key.
    sim::HoldExclusively(kPath, c.held);
    EXPECT_FALSE(WriteSetting(kSettingWindowHotkey, "是")) << c.name;
    EXPECT_FALSE(WriteSetting(kSettingPictureHotkey, "是")) << c.name;
    EXPECT_EQ(Bytes(), before) << c.name;
    EXPECT_EQ(Attributes(), c.attributes) << c.name;
  }
  // A read-only file still reads.
  sim::ResetFiles();
  sim::PutFile(kPath, before, 1);
  EXPECT_EQ(ReadSetting(kSettingWindowHotkey), "否");
}

TEST_F(SettingsFileTest, MissingFileReadsEmptyAndTheNextWriteCreatesItNotHidden) {
  EXPECT_EQ(ReadSetting(kSettingNetworkType), "");
  EXPECT_TRUE(WriteSetting(kSettingPictureHotkey, "是"));
  EXPECT_EQ(Bytes(), "[配置]\r\n画面热键=是\r\n");
  // WriteSetting alone sets no attributes; only EnsureSettingsFile marks the file hidden.
  EXPECT_EQ(Attributes(), 0u);
}

TEST_F(SettingsFileTest, ValueWithALineBreakIsRefused) {
  // A value that would smuggle in a line is refused rather than written.
  sim::PutFile(kPath, "[配置]\r\n网络类型=内网\r\n");
  // WithIniValue refuses any value containing '\r' or '\n', so the call fails before the file is
  // touched.
  EXPECT_FALSE(WriteSetting(kSettingNetworkType, "外网\r\n窗口置顶=是"));
  EXPECT_EQ(Bytes(), "[配置]\r\n网络类型=内网\r\n");
  EXPECT_EQ(ReadSetting(kSettingWindowOnTop), "");
}

}  // namespace
}  // namespace settings
