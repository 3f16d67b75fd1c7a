// The six button pictures the automatic login looks for on the screen: the login button, the
// menu head 运行状态 and its entry 通道监控, in one set for Windows 7 and one for every other
// system. Each is a whole BMP file image (24 bits per pixel, uncompressed, bottom-up) held in
// memory, so no picture ever goes through a file.
#pragma once

#include <string_view>

namespace page {

struct LoginPictureSet {
  std::string_view loginButton;     // the login form's button 登 录
  std::string_view runStatus;       // the main page's menu head 运行状态
  std::string_view channelMonitor;  // its entry 通道监控
};

// "Windows 7" (exactly) gets the first set, every other name the second.
const LoginPictureSet& LoginPicturesFor(std::string_view osName);
const LoginPictureSet& Win7LoginPictures();
const LoginPictureSet& OtherLoginPictures();

}  // namespace page
