// The booth's own login pictures: a file in "pictures" replaces the built-in picture of its name,
// and one that does not decode replaces nothing and names itself.
#include "page/login_pictures.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_files.h"
#include "platform/sim/sim_reset.h"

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

// A 2 x 1 24-bit BMP, bottom-up: one blue and one red pixel, the row padded to 8 bytes.
std::string TinyBmp() {
  std::string bmp = "BM";
  auto put = [&](unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  put(14 + 40 + 8, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(2, 4);
  put(1, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(8, 4);
  bmp.append(16, '\0');  // resolution and colour counts: none
  bmp += std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00", 8);
  return bmp;
}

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
  const std::string builtInRunStatus(OtherLoginPictures().runStatus);
  std::string cut = TinyBmp();
  cut.resize(cut.size() - 3);  // the pixel rows the header promises are not all there
  sim::PutFile("/sim/run/pictures/run_status.bmp", TinyBmp());
  sim::PutFile("/sim/run/pictures/win7_channel_monitor.bmp", cut);

  EXPECT_EQ(LoadLoginPictureFiles(),
            "登录图片 /sim/run/pictures/win7_channel_monitor.bmp 不是可用的 BMP 图片（文件损坏或格式不支持），"
            "请重新截取。");
  EXPECT_EQ(OtherLoginPictures().runStatus, builtInRunStatus);
  EXPECT_EQ(LoginPicturesFromFiles(false), 0);
}

}  // namespace
}  // namespace page
