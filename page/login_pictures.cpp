// The login's button pictures: captures of the demo vendor site's login button, menu head and
// menu entry as the program's own browser draws them at 1920 x 1080, carried as whole BMP files
// (page/login_pictures_data.inc, made by scripts/capture-login-pictures.sh).
#include "page/login_pictures.h"

namespace page {

namespace {

#include "page/login_pictures_data.inc"

template <std::size_t N>
std::string_view Bytes(const unsigned char (&data)[N]) {
  return {reinterpret_cast<const char*>(data), N};
}

}  // namespace

const LoginPictureSet& Win7LoginPictures() {
  static const LoginPictureSet set{Bytes(kWin7LoginButtonBmp), Bytes(kWin7RunStatusBmp), Bytes(kWin7ChannelMonitorBmp)};
  return set;
}

const LoginPictureSet& OtherLoginPictures() {
  static const LoginPictureSet set{Bytes(kLoginButtonBmp), Bytes(kRunStatusBmp), Bytes(kChannelMonitorBmp)};
  return set;
}

const LoginPictureSet& LoginPicturesFor(std::string_view osName) {
  return osName == "Windows 7" ? Win7LoginPictures() : OtherLoginPictures();
}

}  // namespace page
