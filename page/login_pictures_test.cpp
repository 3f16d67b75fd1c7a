// The booth's own login pictures: a file in "pictures" replaces the built-in picture of its name,
// and one that does not decode replaces nothing and names itself.
#include "page/login_pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_reset.h"
#include "support/bmp_writer_test.h"
#include "support/os_name.h"

namespace page {
namespace {

class LoginPictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetAll();
    UseBuiltInLoginPictures();
  }
  void TearDown() override { UseBuiltInLoginPictures(); }
};

// A black 24-bit BMP of the given size.
std::string BlackBmp(int width, int height) {
  return bmp_test::EncodeBmp({width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))});
}

// A 2 x 1 24-bit BMP: one blue and one red pixel.
std::string TinyBmp() { return bmp_test::EncodeBmp({2, 1, {0x0000FF, 0xFF0000}}); }

TEST_F(LoginPictureFiles, AFilePresentReplacesOnlyThePictureOfItsName) {
  const std::string builtInLogin(OtherLoginPictures().loginButton);
  const std::string builtInWin7Entry(Win7LoginPictures().channelMonitor);
  sim::PutFile("/sim/run/pictures/run_status.bmp", TinyBmp());
  sim::PutFile("/sim/run/pictures/win7_login_button.bmp", TinyBmp());

  EXPECT_EQ(LoadLoginPictureFiles(), "");

  EXPECT_EQ(OtherLoginPictures().runStatus, TinyBmp());
  EXPECT_EQ(OtherLoginPictures().loginButton, builtInLogin);
  EXPECT_EQ(Win7LoginPictures().loginButton, TinyBmp());
  EXPECT_EQ(Win7LoginPictures().channelMonitor, builtInWin7Entry);
  EXPECT_EQ(LoginPicturesFromFiles(false), 1);
  EXPECT_EQ(LoginPicturesFromFiles(true), 1);
}

TEST_F(LoginPictureFiles, APictureThatDoesNotDecodeReplacesNothingAndIsNamed) {
  const std::string builtInRunStatus(Win7LoginPictures().runStatus);
  std::string cut = TinyBmp();
  cut.resize(cut.size() - 3);  // the pixel rows the header promises are not all there
  sim::PutFile("/sim/run/pictures/win7_run_status.bmp", TinyBmp());
  sim::PutFile("/sim/run/pictures/channel_monitor.bmp", cut);

  EXPECT_EQ(LoadLoginPictureFiles(),
            "登录图片 /sim/run/pictures/channel_monitor.bmp 不是可用的 BMP 图片（文件损坏或格式不支持），"
            "请重新截取。");
  EXPECT_EQ(Win7LoginPictures().runStatus, builtInRunStatus);
  EXPECT_EQ(LoginPicturesFromFiles(true), 0);
}

TEST_F(LoginPictureFiles, OnlyRegularFilesWithinTheCapsAndTheScreenAreTaken) {
  // This system is not Windows 7: the other set is in use. A file of the set in use that cannot
  // be used refuses the start, naming it; the same file in the Windows 7 set stops nothing and
  // leaves that set built in.
  sim::SetScreen(1366, 768);
  ASSERT_FALSE(UsesWin7Pictures(support::GetOsName()));
  const struct {
    const char* what;
    void (*put)(const std::string& path);
    const char* problem;  // after "登录图片 " + path
  } cases[] = {
      {"a FIFO or device", [](const std::string& path) { sim::MakeSpecialFile(path); },
       " 不是普通文件（是文件夹、管道或设备），没有读取。"},
      {"a folder", [](const std::string& path) { sim::MakeDirectory(path); },
       " 不是普通文件（是文件夹、管道或设备），没有读取。"},
      {"one byte over 4 MiB", [](const std::string& path) { sim::PutFile(path, std::string(4 * 1024 * 1024 + 1, 'x')); },
       " 太大（4194305 字节，最多 4194304 字节）。"},
      {"wider than the screen", [](const std::string& path) { sim::PutFile(path, BlackBmp(1367, 2)); },
       " 的大小 1367x2 超出屏幕 1366x768，请在本机重新截取。"},
      {"taller than the screen", [](const std::string& path) { sim::PutFile(path, BlackBmp(2, 769)); },
       " 的大小 2x769 超出屏幕 1366x768，请在本机重新截取。"},
      {"held by another program",
       [](const std::string& path) {
         sim::PutFile(path, TinyBmp());
         sim::HoldExclusively(path);
       },
       " 无法读取（可能被其他程序占用或没有读取权限）。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool win7Set : {false, true}) {
      sim::ResetFiles();
      sim::SetScreen(1366, 768);
      const std::string folder = "/sim/run/pictures/";
      const std::string bad = folder + LoginPictureFilesFor(win7Set).runStatus;
      sim::PutFile(folder + LoginPictureFilesFor(win7Set).loginButton, TinyBmp());
      sim::PutFile(folder + LoginPictureFilesFor(!win7Set).channelMonitor, TinyBmp());
      c.put(bad);
      const std::string refusal = LoadLoginPictureFiles();
      if (!win7Set) {
        EXPECT_EQ(refusal, "登录图片 " + bad + c.problem);
        EXPECT_EQ(LoginPicturesFromFiles(false) + LoginPicturesFromFiles(true), 0);  // nothing replaced
      } else {
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(LoginPicturesFromFiles(true), 0);   // the unused set stays built in whole
        EXPECT_EQ(LoginPicturesFromFiles(false), 1);  // the set in use takes its file
        EXPECT_EQ(OtherLoginPictures().channelMonitor, TinyBmp());
      }
    }
  }
  // A picture exactly as large as the screen is taken.
  sim::ResetFiles();
  sim::PutFile("/sim/run/pictures/login_button.bmp", BlackBmp(1366, 768));
  EXPECT_EQ(LoadLoginPictureFiles(), "");
  EXPECT_EQ(LoginPicturesFromFiles(false), 1);
}

}  // namespace
}  // namespace page
